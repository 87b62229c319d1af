// The send windows' test fixture: the local platform with the user u1, a scratch folder
// for number files, and a fresh program per test logged in as u1.
#pragma once

#include "Program.h"
#include "TestPlatform.h"

#include <QTemporaryDir>
#include <QTest>

namespace tavrino::test {

inline const QString kUser = QStringLiteral("u1");
inline constexpr qint64 kFirstPid = 17;

class SendFixture
{
public:
    // Starts the server; false (with the reason) when it cannot.
    bool start(QString* error);

    // Empty send tables, the user u1 with the balance, the forbidden words, t_pid at 17;
    // a fresh program logged in as u1 and an empty journal.
    bool reset(qint64 balance, const QStringList& forbiddenWords = {});

    // Opens a window by its menu item and empties the journal; the window's show handler
    // has run.
    template <typename W>
    W& open(const QString& item)
    {
        W* window = m_platform.program().template window<W>();
        triggerMenu(item);
        m_platform.server().clearJournal();
        return *window;
    }

    // The statements the client sent since the window was opened.
    QStringList journal() { return m_platform.server().journalTexts(); }
    // One value of the server's database.
    QVariant value(const QString& sqliteSql);
    qint64 pid() { return value(QStringLiteral("select pid from t_pid")).toLongLong(); }
    bool exec(const QStringList& statements);

    // A GBK number file in the scratch folder.
    QString writeFile(const QString& name, const QByteArray& content) const;
    // n distinct 11-digit numbers, 13900000000 upwards.
    static QStringList numbers(int n);

    TestPlatform& platform() { return m_platform; }
    DialogHook& dialogs() { return m_platform.dialogs(); }
    PlatformControl& server() { return m_platform.server(); }
    void cleanup() { m_platform.cleanup(); }

private:
    void triggerMenu(const QString& item);

    TestPlatform m_platform;
    QTemporaryDir m_files;
};

// The last box shown, its text, caption and icon.
QString lastMessage(const DialogHook& dialogs);

} // namespace tavrino::test
