// The send windows' rules that need no widget: statement texts, number lists, batch
// groups, the balance, and number files.
#include "BatchPlan.h"
#include "DbError.h"
#include "NumberFile.h"
#include "Statements.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrino;
using namespace tavrino::send;

// Tests, without any window, the pieces the send windows rely on: the SQL text built for each kind
// of send with single quotes doubled, the comma-ended number list, the split of a count into
// groups of 400, the parse of a balance, and the reading of number files. Number files are read
// from bytes in a QBuffer through readNumberList, which either returns the LF-joined text with its
// entry count or throws NumberFileRefused. The same bytes are read at several chunk sizes to show
// that the result does not depend on where reads split. listDocumentText and withDefaultExtension
// are checked for how a list round-trips through the list box and how a file name gets its
// extension.
class TestSendRules : public QObject
{
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void numberLists_data();
    void numberLists();
    void groups_data();
    void groups();
    void balance_data();
    void balance();
    void numberFiles_data();
    void numberFiles();
    void numberFileLimits();
    void listDocument_data();
    void listDocument();
    void unreadableFileRaisesTheSystemText();
};

void TestSendRules::statements_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // The fifth argument lands after a fixed 1, as the last number before the trailing '0'. The
    // two rows show 1 and 5 in that place.
    QTest::newRow("single send") << singleSendStatement("u1", "NUM1,NUM2,", "abc", 17, 1)
                                 << "exec SendSms_SingleSend 'u1','NUM1,NUM2,','abc',17,1,1,'0'";
    QTest::newRow("single send, quotes doubled")
        << singleSendStatement("o'neil", "1'3,", "it's 'ok'", 2147483647, 5)
        << "exec SendSms_SingleSend 'o''neil','1''3,','it''s ''ok''',2147483647,1,5,'0'";
    // The fields are user, numbers, message, batch number, count, billing, mode and time. Now
    // becomes mode 1, with kImmediateTime as the time.
    QTest::newRow("group, now")
        << groupStatement({"u1", "NUM1,NUM2,", "abc", 17, 2, 1, SendMode::Now, kImmediateTime})
        << "exec SendSms_DateSend_Longsms 'u1','NUM1,NUM2,','abc',17,2,1,1,'2008-02-01 00:00:00'";
    // Scheduled becomes mode 2, and the typed time is passed as it was typed, blanks included.
    QTest::newRow("group, scheduled time as typed")
        << groupStatement({"u1", "N,", "a'b", 9, 1, 3, SendMode::Scheduled, " 2026-01-02 03:04:05 "})
        << "exec SendSms_DateSend_Longsms 'u1','N,','a''b',9,1,3,2,' 2026-01-02 03:04:05 '";
    // The mode picks the table the completion marks: t_importtemp for Now, t_importtemp_datesend
    // for Scheduled.
    QTest::newRow("completion, now") << completionStatement(SendMode::Now, "u1", 17, "abc")
                                     << "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='abc'";
    QTest::newRow("completion, scheduled")
        << completionStatement(SendMode::Scheduled, "u'1", 18, "x'y")
        << "update t_importtemp_datesend set is_ok=1 where username='u''1' and pid=18 and msg='x''y'";
    QTest::newRow("push") << pushStatement("u1", "NUM1", "ADDR1", "abc", "")
                          << "exec sms..proSend_Single_PUSH 'u1','NUM1','ADDR1','abc',''";
    // Every text argument has its quotes doubled, the address included, so the last argument 9'
    // becomes '9'''.
    QTest::newRow("push, quotes") << pushStatement("u1", "1'2", "a.b/c?d='e'", "it's", "9'")
                                  << "exec sms..proSend_Single_PUSH 'u1','1''2','a.b/c?d=''e''','it''s','9'''";
    QTest::newRow("balance") << balanceQuery("o'neil") << "select balance from t_user where username='o''neil'";
    // The statement raises the counter and returns its value from before the raise, through output
    // deleted.
    QTest::newRow("batch number") << takeBatchNumberStatement() << "update t_pid set pid=pid+1 output deleted.pid";
}

void TestSendRules::statements()
{
    QFETCH(QString, built);
    QTEST(built, "expected");
}

void TestSendRules::numberLists_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("list");
    // An empty list gives an empty string, not a lone comma.
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("three") << QStringList{"1", "2", "3"} << "1,2,3,";
    QTest::newRow("empty entry is a lone comma") << QStringList{"1", "", "3"} << "1,,3,";
    // Blanks, tabs and CR are trimmed from both ends of each entry while an inner blank stays, and
    // each entry is then ended with a comma.
    QTest::newRow("blanks and controls trimmed") << QStringList{" 1\t", "\r2 x "} << "1,2 x,";
}

void TestSendRules::numberLists()
{
    QFETCH(QStringList, entries);
    QTEST(numberList(entries), "list");
}

void TestSendRules::groups_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<bool>("large");
    // A group holds at most 400 entries, and zero entries give no group at all.
    QTest::newRow("none") << 0 << QList<int>{} << false;
    QTest::newRow("1") << 1 << QList<int>{1} << false;
    QTest::newRow("399") << 399 << QList<int>{399} << false;
    // 400 fills exactly one group with no empty group after it. It is also the smallest count here
    // that isLargeBatch calls large.
    QTest::newRow("400: no empty last group") << 400 << QList<int>{400} << true;
    QTest::newRow("401") << 401 << QList<int>{400, 1} << true;
    QTest::newRow("800") << 800 << QList<int>{400, 400} << true;
    // 1000 = 400 + 400 + 200.
    QTest::newRow("1000") << 1000 << QList<int>{400, 400, 200} << true;
}

void TestSendRules::groups()
{
    QFETCH(int, entries);
    QFETCH(QList<int>, counts);
    const QList<Group> groups = groupsOf(entries);
    QList<int> seen;
    int next = 0;
    for (const Group& group : groups) {
        // Groups must be contiguous: each begins where the previous one ended, and the first
        // begins at 0.
        QCOMPARE(group.first, next);
        next = group.end();
        seen << group.count;
    }
    QCOMPARE(seen, counts);
    // The last group's end equals the entry count, so no entry is left out.
    QCOMPARE(next, entries);
    QTEST(isLargeBatch(entries), "large");
}

void TestSendRules::balance_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");
    QTest::newRow("whole") << "1200" << true << qint64(1200);
    QTest::newRow("zero") << "0" << true << qint64(0);
    // A leading minus is accepted. Fractions, inner blanks and empty text are not.
    QTest::newRow("negative") << "-5" << true << qint64(-5);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("fraction") << "12.5" << false << qint64(0);
    QTest::newRow("text") << "abc" << false << qint64(0);
    QTest::newRow("blank inside") << "1 2" << false << qint64(0);
}

void TestSendRules::balance()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    try {
        // For invalid text balanceValue throws before QTEST compares, so the value column of those
        // rows is never read.
        QTEST(balanceValue(text), "value");
        QVERIFY(valid);
    } catch (const Error& error) {
        QVERIFY(!valid);
        // The error quotes the text as given: 'abc' gives "'abc' is not a valid integer value".
        QCOMPARE(error.text(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

namespace {

QByteArray utf16(const QString& text, QStringConverter::Encoding encoding)
{
    // WriteBom puts the byte order mark before the encoded text, which the rows 'with BOM' need.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// The list read from the bytes, or the refusal's first line.
QString readOutcome(const QByteArray& bytes, const NumberFileLimits& limits, qint64* entries)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // readNumberList reads from any open QIODevice; here the bytes sit in a read-only QBuffer. The
    // name appears at the end of each refusal text.
    buffer.open(QIODevice::ReadOnly);
    try {
        const NumberList list = readNumberList(buffer, QStringLiteral("号码.txt"), limits);
        *entries = list.entries;
        return list.text;
    } catch (const NumberFileRefused& refused) {
        *entries = -1;
        // Only the first line is kept; numberFileLimits shows that a refusal can have a second
        // line.
        return refused.text().section(QLatin1Char('\n'), 0, 0);
    }
}

} // namespace

void TestSendRules::numberFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxEntries");
    QTest::addColumn<QString>("text"); // the LF text, or the refusal's first line
    QTest::addColumn<qint64>("entries"); // -1 for a refusal

    const QString zhang = QString::fromUtf8("张三 139\n");
    const QString binary = QStringLiteral("这不是文本格式的号码文件(含有二进制内容),没有导入:号码.txt");
    const QString undecodable = QStringLiteral("无法识别号码文件的编码,没有导入:号码.txt");
    const QString empty = QStringLiteral("号码文件中没有号码,没有导入:号码.txt");
    const QString overThree = QStringLiteral("号码文件中的号码超过3个,没有导入:号码.txt");
    // Most rows take the real entry limit, so only the bytes decide the outcome.
    const qint64 many = kMaxNumberFileEntries;
    // Each CR LF counts as one break, and a final break adds no empty entry, so this gives two
    // entries.
    QTest::newRow("CR LF") << QByteArray("1\r\n2\r\n") << many << "1\n2\n" << qint64(2);
    QTest::newRow("LF, CR and CR LF mixed") << QByteArray("1\n2\r3\r\n4") << many << "1\n2\n3\n4" << qint64(4);
    // An empty line between two breaks is an entry of its own: 1, empty and 2 make three.
    QTest::newRow("empty line kept") << QByteArray("1\r\n\r\n2") << many << "1\n\n2" << qint64(3);
    QTest::newRow("a tab inside a line") << QByteArray("1\t2\n") << many << "1\t2\n" << qint64(1);
    QTest::newRow("GBK") << QByteArray("\xD5\xC5\xC8\xFD 139\r\n") << many << zhang << qint64(1);
    // The GBK bytes come after 15000 ASCII bytes and must still be decoded, giving 5001 entries.
    QTest::newRow("GBK after a long ASCII start")
        << QByteArray("1\r\n").repeated(5000) + "\xD5\xC5\xC8\xFD 139\r\n" << many
        << QString("1\n").repeated(5000) + zhang << qint64(5001);
    QTest::newRow("UTF-8 without BOM") << QByteArray("\xE5\xBC\xA0\xE4\xB8\x89 139\r\n") << many << zhang << qint64(1);
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF\xE5\xBC\xA0\xE4\xB8\x89 139\r\n") << many << zhang
                                    << qint64(1);
    QTest::newRow("UTF-16 LE with BOM") << utf16(QString::fromUtf8("张三 139\r\n"), QStringConverter::Utf16LE) << many
                                        << zhang << qint64(1);
    QTest::newRow("UTF-16 BE with BOM") << utf16(QString::fromUtf8("张三 139\r\n"), QStringConverter::Utf16BE) << many
                                        << zhang << qint64(1);
    // The zip header, the program header and the BOM-less UTF-16 each hold a zero byte, and each
    // is refused as binary.
    QTest::newRow("a spreadsheet (zip)") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << many << binary << qint64(-1);
    QTest::newRow("a program") << QByteArray("\x7F" "ELF\x02\x01\x01\x00", 8) << many << binary << qint64(-1);
    QTest::newRow("UTF-16 without BOM") << QByteArray("1\x00\r\x00\n\x00", 6) << many << binary << qint64(-1);
    QTest::newRow("no character in GBK") << QByteArray("139\r\n\xFF\xFF\r\n") << many << undecodable << qint64(-1);
    QTest::newRow("ends inside a GBK character") << QByteArray("139\r\n\xD5") << many << undecodable << qint64(-1);
    // The BOM fixes the encoding. The bytes after it are the same pair the GBK row reads, yet the
    // file is refused rather than read as GBK.
    QTest::newRow("BOM says UTF-8, bytes are not") << QByteArray("\xEF\xBB\xBF" "1\r\n\xD5\xC5\r\n") << many
                                                   << undecodable << qint64(-1);
    // An odd byte after UTF-16 LE text leaves half a code unit.
    QTest::newRow("UTF-16 cut in a code unit") << utf16("1\r\n", QStringConverter::Utf16LE) + "1" << many
                                               << undecodable << qint64(-1);
    // When the bytes hold two kinds of fault, the one that comes first picks the refusal.
    QTest::newRow("the first fault decides: NUL before a byte that is no UTF-8")
        << QByteArray("1\r\n\0\xE2\r\n", 7) << many << binary << qint64(-1);
    QTest::newRow("the first fault decides: a pair of GBK swallows a NUL")
        << QByteArray(">\xEF\xBB\xBF\0\0p\xE2\r\r\n", 11) << many << undecodable << qint64(-1);
    // No bytes at all, or a BOM with nothing after it, count as a file without numbers.
    QTest::newRow("empty file") << QByteArray() << many << empty << qint64(-1);
    QTest::newRow("only a BOM") << QByteArray("\xEF\xBB\xBF") << many << empty << qint64(-1);
    // The limit is inclusive: exactly maxEntries entries are read, with or without a final break.
    QTest::newRow("as many entries as allowed") << QByteArray("1\n2\n3\n") << qint64(3) << "1\n2\n3\n" << qint64(3);
    QTest::newRow("as many, no final break") << QByteArray("1\n2\n3") << qint64(3) << "1\n2\n3" << qint64(3);
    QTest::newRow("one entry more") << QByteArray("1\n2\n3\n4") << qint64(3) << overThree << qint64(-1);
    // A second break after the third entry makes an empty fourth entry, which counts against the
    // limit.
    QTest::newRow("an empty entry more") << QByteArray("1\n2\n3\n\n") << qint64(3) << overThree << qint64(-1);
    // The count passes the limit before the control byte is reached, so the limit refusal is the
    // one given.
    QTest::newRow("over the limit, then a control character")
        << QByteArray("1\n2\n3\n4\x01", 9) << qint64(3) << overThree << qint64(-1);
}

// Whatever the size of the pieces read, the outcome is the same: the CR LF pair, a
// character and a BOM split across reads are joined.
void TestSendRules::numberFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxEntries);
    QFETCH(QString, text);
    QFETCH(qint64, entries);
    // Chunks of 1 to 3 bytes split every CR LF, multi-byte character and BOM somewhere. Chunks of
    // 4096 bytes and 1 MiB read most of these files in one piece.
    for (const qint64 chunk : {qint64(1), qint64(2), qint64(3), qint64(4096), qint64(1) << 20}) {
        qint64 read = 0;
        // The limits are entry limit, byte limit and read chunk size, in that order.
        QCOMPARE(readOutcome(bytes, {maxEntries, kMaxNumberFileBytes, chunk}, &read), text);
        QCOMPARE(read, entries);
    }
}

// The limits themselves: 2,000,000 entries are read, one more is refused with the limit
// named; a file over the size limit is refused before it is read.
void TestSendRules::numberFileLimits()
{
    qint64 entries = 0;
    // 2,000,000 lines of '1' make 4,000,000 bytes. All are ASCII with LF breaks, so the text read
    // is as long as the bytes.
    const QByteArray allowed = QByteArray("1\n").repeated(int(kMaxNumberFileEntries));
    QCOMPARE(readOutcome(allowed, {}, &entries).size(), allowed.size());
    QCOMPARE(entries, kMaxNumberFileEntries);
    // One more entry, without a final break, is refused with the entry limit named in the text.
    QCOMPARE(readOutcome(allowed + "2", {}, &entries),
             QStringLiteral("号码文件中的号码超过2000000个,没有导入:号码.txt"));
    QCOMPARE(entries, qint64(-1));

    QBuffer big;
    // One byte over the 1 MiB that is passed below as the byte limit.
    big.setData(QByteArray((1 << 20) + 1, '1'));
    big.open(QIODevice::ReadOnly);
    try {
        readNumberList(big, QStringLiteral("大.txt"), {kMaxNumberFileEntries, 1 << 20, 1024});
        QFAIL("a file over the size limit was read");
    } catch (const NumberFileRefused& refused) {
        // The whole refusal is compared here, so its second line, which readOutcome drops, is
        // checked too.
        QCOMPARE(refused.text(), QStringLiteral("号码文件太大,没有导入:大.txt\n一个号码文件最大1 MB、最多2000000个号码,"
                                                "请分成几个文件导入。"));
    }
}

void TestSendRules::listDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("document");
    // QChar::LineSeparator (U+2028) breaks a line without ending the paragraph in a text document.
    const QString sep(QChar::LineSeparator);
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no break") << "1" << "1";
    QTest::newRow("breaks within a paragraph") << "1\n2\n" << "1" + sep + "2" + sep;
    // With 3 as the argument, breaks 3 and 6 stay LF and the others become separators: 1 sep sep 3
    // LF 4 sep 5 sep 6 LF 7.
    QTest::newRow("every third break ends a paragraph") << "1\n\n3\n4\n5\n6\n7"
                                                        << "1" + sep + sep + "3\n4" + sep + "5" + sep + "6\n7";
}

// Separators and paragraph breaks both read back as LF, so the list box gives back the text.
void TestSendRules::listDocument()
{
    QFETCH(QString, text);
    const QString document = listDocumentText(text, 3);
    QTEST(document, "document");
    // Turning every separator back into LF must give back the input, so no break is lost or added.
    QCOMPARE(QString(document).replace(QChar(QChar::LineSeparator), QLatin1Char('\n')), text);
}

void TestSendRules::unreadableFileRaisesTheSystemText()
{
    QTemporaryDir folder;
    QFile missing(folder.filePath("missing.txt"));
    // Opening the missing file fails, and errorString then holds the text that readNumberFile must
    // pass on in its IoError.
    QVERIFY(!missing.open(QIODevice::ReadOnly)); // the system's own text for it, on any system
    try {
        readNumberFile(missing.fileName());
        QFAIL("a missing file was read");
    } catch (const IoError& error) {
        QCOMPARE(error.text(), missing.errorString());
    }
    // A path without an extension gets .txt, while one with an extension keeps it.
    QCOMPARE(withDefaultExtension(folder.filePath("numbers")), folder.filePath("numbers.txt"));
    QCOMPARE(withDefaultExtension(folder.filePath("numbers.csv")), folder.filePath("numbers.csv"));
}

QTEST_GUILESS_MAIN(TestSendRules)
#include "tst_sendrules.moc"
