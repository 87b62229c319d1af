// The numbers to send to again after a send-log listing: the distinct numbers of the rows
// whose state is anything but success (failed, undetermined or any other state text), in
// the order first listed, and the text when all those rows carry the same one.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrino::reports {

struct ResendList
{
    QStringList numbers;
    std::optional<QString> sharedText; // none when the rows carry different texts or there are none
};

// What the user is told when the numbers are put in the batch window.
QString resendNotice(const ResendList& list);

// Takes the listed rows one by one, so a long listing can be gone through in steps.
class ResendCollector
{
public:
    // One listed row: its shown state, mobile number (blanks around it ignored; an empty
    // number is skipped) and message text.
    void add(QStringView state, QStringView mobile, QStringView message);
    ResendList result() const;

private:
    enum class Texts { None, One, Several };

    QStringList m_numbers;
    QSet<QString> m_seen;
    Texts m_texts = Texts::None;
    QString m_text;
};

} // namespace tavrino::reports
