// The program's own settings (QSettings, organisation and application "Tavrino"): typed
// entries with their defaults. The settings window edits them; the windows read them.
//
// Adding an entry: declare it below in its section, define it with its key and default in
// Settings.cpp, and give it a row in the settings window. A new value type needs a
// storedForm()/fromStored() pair in Settings.cpp and a text form in SettingRules.
#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>

class QSettings;

namespace tavrino {

// A part of the day from start up to end (end not included); start comes before end.
struct TimeRange
{
    QTime start;
    QTime end;

    bool contains(const QTime& time) const { return time >= start && time < end; }
    bool operator==(const TimeRange&) const = default;
};

namespace settings {

// The settings store: the user's own (organisation and application "Tavrino"), or the
// file given to useFile. Open it for each use; it reads what others stored meanwhile.
std::unique_ptr<QSettings> open();
// Tests keep the user's settings untouched: every store opened after this is the given
// INI file. An empty path returns to the user's store.
void useFile(const QString& iniPath);

} // namespace settings

// One entry: its key in the store and its default, read and written as a T. A stored
// value that is no T (a file edited by hand) reads as the default.
template <typename T>
class Setting
{
public:
    Setting(const char* key, T defaultValue) : m_key(QString::fromLatin1(key)), m_default(std::move(defaultValue)) {}

    const QString& key() const { return m_key; }
    const T& defaultValue() const { return m_default; }

    T value() const;
    void setValue(const T& value) const;

private:
    QString m_key;
    T m_default;
};

namespace settings {

// Checks before a batch is sent.
extern const Setting<QStringList> optOutWords; // a reply of one of these opts a number out
extern const Setting<TimeRange> sendingHours;  // a send outside these hours is warned about
extern const Setting<QString> signature;       // the signature a text should carry; empty: any
extern const Setting<bool> textWarnings;       // the text box warns as the user types
// Before a batch goes out: numbers that received the same text from this account within
// the last repeatHours hours are asked about.
extern const Setting<bool> repeatGuard;
extern const Setting<int> repeatHours;

// The main window warns while the balance is below this many messages; 0: never.
extern const Setting<int> lowBalance;

// The link to the database server, read at every connect.
extern const Setting<bool> encryptionRequired; // connect only with the whole session encrypted
extern const Setting<QString> caFile;          // with it: the CA file that verifies the server's certificate

} // namespace settings

} // namespace tavrino
