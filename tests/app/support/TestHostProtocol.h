// The test host's requests (tests/app/host), written and read the same way on both sides:
// the operation's name, then each argument as the hex digits of its UTF-8 text, so that no
// ODBC driver reads escapes or parameter markers into it. Header only: the Windows tests
// write requests, the host (a Linux program) reads them.
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino::test::testhost {

inline QString request(const QString& operation, const QStringList& arguments = {})
{
    QStringList words{operation};
    for (const QString& argument : arguments)
        words << QString::fromLatin1(argument.toUtf8().toHex());
    return words.join(QLatin1Char(' '));
}

// The operation, then the decoded arguments.
inline QStringList words(const QString& request)
{
    QStringList words = request.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < words.size(); ++i)
        words[i] = QString::fromUtf8(QByteArray::fromHex(words[i].toLatin1()));
    return words;
}

// A cell of a sqlite_query result: its type's letter, ':', its text.
inline constexpr char kInteger = 'i';
inline constexpr char kReal = 'd';
inline constexpr char kText = 's';

// A result's nvarchar cell holds at most this many characters; longer texts come in pieces.
inline constexpr qsizetype kCellCharacters = 4000;

} // namespace tavrino::test::testhost
