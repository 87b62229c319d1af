// Message text rules and number-list entries.
#include "Gbk.h"
#include "TextRules.h"

#include <QTest>

using namespace tavrino;
using namespace tavrino::send;

class TestTextRules : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void cut_data();
    void cut();
    void words_data();
    void words();
    void entries_data();
    void entries();
};

// The billing rows agree with a first part of 70 characters and 63 for each further part: 134 = 70
// + 63 + 1 gives 3 parts, 201 = 70 + 126 + 5 gives 4 parts, and an empty text bills 0.
void TestTextRules::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("billing");
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("70") << QString(70, QLatin1Char('a')) << 70 << 1;
    QTest::newRow("71") << QString(71, QLatin1Char('a')) << 71 << 2;
    QTest::newRow("133") << QString(133, QLatin1Char('a')) << 133 << 2;
    QTest::newRow("134") << QString(134, QLatin1Char('a')) << 134 << 3;
    QTest::newRow("201") << QString(201, QLatin1Char('a')) << 201 << 4;
    QTest::newRow("300") << QString(300, QLatin1Char('a')) << 300 << 5;
    QTest::newRow("chinese counts one each") << QString::fromUtf8("【签名】退订回T") << 8 << 1;
    // Thirty digits and two breaks give 34, so each break counts as two characters, whether it is
    // LF or CR LF.
    QTest::newRow("three lines of ten, LF") << "0123456789\n0123456789\n0123456789" << 34 << 1;
    QTest::newRow("three lines of ten, CRLF") << "0123456789\r\n0123456789\r\n0123456789" << 34 << 1;
    // The emoji takes two UTF-16 code units in the QString but counts as one character, so "a"
    // plus the emoji gives 2.
    QTest::newRow("emoji is one unknown character") << QString::fromUtf8("a😀") << 2 << 1;
}

// billingCount works from the count rather than from the text, so one row checks both functions.
void TestTextRules::counts()
{
    QFETCH(QString, text);
    QFETCH(int, characters);
    QCOMPARE(characterCount(text), characters);
    QTEST(billingCount(characters), "billing");
    // Without the round trip through GBK for a text it holds whole.
    if (gbk::firstUnencodable(text) < 0)
        QCOMPARE(encodableCharacterCount(text), characters);
}

// The limit is 300 characters and a break counts two. So 299 letters plus a break would make 301,
// and the break goes along with everything after it. With 298 letters the break makes exactly 300
// and stays.
void TestTextRules::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    const QString a300(300, QLatin1Char('a'));
    QTest::newRow("300 stays") << a300 << a300;
    QTest::newRow("301 cut") << a300 + QLatin1Char('b') << a300;
    QTest::newRow("break over the limit dropped") << QString(299, QLatin1Char('a')) + QLatin1String("\nxyz")
                                                  << QString(299, QLatin1Char('a'));
    QTest::newRow("break inside kept") << QString(298, QLatin1Char('a')) + QLatin1String("\nxyz")
                                       << QString(298, QLatin1Char('a')) + QLatin1Char('\n');
    QTest::newRow("chinese") << QString(301, QChar(0x4E2D)) << QString(300, QChar(0x4E2D));
}

void TestTextRules::cut()
{
    QFETCH(QString, text);
    const QString kept = cutToLimit(text);
    QTEST(kept, "kept");
    // Besides the exact text, the kept part must fit the limit as characterCount measures it.
    QVERIFY(characterCount(kept) <= kMaxCharacters);
}

// A word matches anywhere inside the text and is case-sensitive. An empty word never matches.
void TestTextRules::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("matches");
    QTest::newRow("inside a longer word") << QString::fromUtf8("欢迎光临发票代开") << QString::fromUtf8("发票") << true;
    QTest::newRow("case-sensitive") << "Free gift" << "free" << false;
    QTest::newRow("same case") << "free gift" << "free" << true;
    QTest::newRow("empty word") << "anything" << "" << false;
    QTest::newRow("absent") << QString::fromUtf8("正常内容") << QString::fromUtf8("赌博") << false;
    // "乂" is 81 56 in GBK: its second byte is the letter V, which must not match.
    QTest::newRow("letter hidden in a double-byte character") << QString::fromUtf8("乂乂") << "V" << false;
    // The same letter standing as its own character after 乂 is found, so a match may start only
    // where a character starts.
    QTest::newRow("letter beside a double-byte character") << QString::fromUtf8("乂V") << "V" << true;
}

void TestTextRules::words()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QTEST(containsWord(text, word), "matches");
}

// CR, LF and CR LF each end one entry. A single break at the very end adds no entry, but each
// earlier empty line does, so "1\n\n" gives "1" and one empty entry.
void TestTextRules::entries_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("one without break") << "13900000001" << QStringList{"13900000001"};
    QTest::newRow("last empty line not counted") << "1\r\n2\r\n" << QStringList{"1", "2"};
    QTest::newRow("inner empty line counted") << "1\n\n2" << QStringList{"1", "", "2"};
    QTest::newRow("CR only") << "1\r2\r3" << QStringList{"1", "2", "3"};
    QTest::newRow("mixed breaks") << "1\r\n2\n3\r" << QStringList{"1", "2", "3"};
    QTest::newRow("two trailing breaks") << "1\n\n" << QStringList{"1", ""};
}

void TestTextRules::entries()
{
    QFETCH(QString, list);
    QFETCH(QStringList, entries);
    QCOMPARE(listEntries(list), entries);
    // entryCount must agree with the number of entries that listEntries returns.
    QCOMPARE(entryCount(list), entries.size());
}

QTEST_GUILESS_MAIN(TestTextRules)
#include "tst_textrules.moc"
