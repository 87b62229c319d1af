// The rules of the batch window's checks that need no widget: numbers normalised and
// classed, the valid list and the rejected file, the split by segment, the cost line, the
// text warnings and forbidden-word places, and the statements of the checks.
#include "CostLine.h"
#include "NumberCheck.h"
#include "Statements.h"
#include "TextCheck.h"
#include "TextRules.h"

#include <QTest>

using namespace tavrino;
using namespace tavrino::send;

namespace {

// One letter per class, in list order: v valid, d repeated, i invalid, o opted out.
QString classLetters(const ListCheck& check)
{
    QString letters;
    // Indexes "vdio" by the class value, so the class order must be valid, repeated, invalid,
    // opted out.
    for (qint64 i = 0; i < check.entries(); ++i)
        letters += QLatin1Char("vdio"[int(check.classOf(i))]);
    return letters;
}

// The rows at 07:59, 08:00, 20:59:59 and 21:00 show the start of this range is allowed and the end
// is not.
const TimeRange kHours{QTime(8, 0), QTime(21, 0)};
// A fixed noon inside kHours, for rows that expect no time warning.
const QDateTime kNoon(QDate(2026, 3, 2), QTime(12, 0));

} // namespace

// Each _data slot supplies the rows that the slot of the same name, without the suffix, checks
// with QFETCH and QTEST.
class TestBatchCheckRules : public QObject
{
    Q_OBJECT

private slots:
    void normalised_data();
    void normalised();
    void classes_data();
    void classes();
    void optOutsTakeFirstValidOccurrences();
    void validListAndRejectedFile();
    void progressAndStop();
    void split();
    void segmentsToAskSkipsKnownOnes();
    void costLines_data();
    void costLines();
    void textWarnings_data();
    void textWarnings();
    void forbiddenPlacesAgreeWithTheSendCheck_data();
    void forbiddenPlacesAgreeWithTheSendCheck();
    void statements_data();
    void statements();
};

void TestBatchCheckRules::normalised_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<bool>("mobile");

    // Separators and full-width forms are stripped. A 86, +86 or 0086 prefix is removed only when
    // eleven digits follow it; otherwise the stripped entry keeps the prefix, plus sign included.
    QTest::newRow("plain") << "13800138000" << "13800138000" << true;
    QTest::newRow("dashes") << "138-0013-8000" << "13800138000" << true;
    QTest::newRow("+86 and blanks") << "+86 138 0013 8000" << "13800138000" << true;
    QTest::newRow("86") << "8613800138000" << "13800138000" << true;
    QTest::newRow("0086, dots") << "0086.138.0013.8000" << "13800138000" << true;
    QTest::newRow("brackets, wide") << "（+86）１３８－００１３－８０００" << "13800138000" << true;
    QTest::newRow("tab, ideographic space") << "\t138\u30000013 8000 " << "13800138000" << true;
    QTest::newRow("86 not followed by 11 digits") << "86138001380" << "86138001380" << false;
    QTest::newRow("+86 and 10 digits") << "+861380013800" << "+861380013800" << false;
    QTest::newRow("12 digits") << "138001380001" << "138001380001" << false;
    QTest::newRow("second digit 2") << "12800138000" << "12800138000" << false;
    // A second digit of 9 is accepted as mobile, while a second digit of 2 is not.
    QTest::newRow("19x") << "19912345678" << "19912345678" << true;
    QTest::newRow("landline") << "0760-88886666" << "076088886666" << false;
    QTest::newRow("letters kept") << "1380013800O" << "1380013800O" << false;
    QTest::newRow("empty") << "" << "" << false;
    // An entry made only of separators normalises to empty, which is not a mobile number.
    QTest::newRow("only dashes") << "- - -" << "" << false;
}

void TestBatchCheckRules::normalised()
{
    QFETCH(QString, entry);
    QFETCH(QString, normalised);
    QCOMPARE(normalisedNumber(entry), normalised);
    // isMobileNumber is applied to normalisedNumber's output, never to the raw entry.
    QTEST(isMobileNumber(normalisedNumber(entry)), "mobile");
}

void TestBatchCheckRules::classes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("classes");
    QTest::addColumn<QString>("counts");

    // The counts text always lists all four classes, zeros included, separated by two spaces.
    QTest::newRow("empty list") << "" << "" << "有效 0  重复 0  无效 0  退订 0";
    QTest::newRow("last line break is no entry") << "13800138000\n" << "v" << "有效 1  重复 0  无效 0  退订 0";
    // Empty lines are entries of their own, classed invalid and never repeated. A trailing line
    // break adds no entry.
    QTest::newRow("empty entries are invalid, never repeated") << "\n\n13800138000\n\n"
                                                               << "iivi" << "有效 1  重复 0  无效 3  退订 0";
    // \r\n, \r and \n each end an entry. Repeats are found after normalisation, so entries 2 and 4
    // repeat entry 1.
    QTest::newRow("same number written three ways") << "13800138000\r\n+86 138-0013-8000\r139 0000 0000\r0086 13800138000"
                                                   << "vdvd" << "有效 2  重复 2  无效 0  退订 0";
    // Invalid entries can repeat each other too: 12345, 1-2345 and "12345 " all normalise to
    // 12345, so the second and third are repeats.
    QTest::newRow("invalid entry repeated") << "12345\n1-2345\n12345 \nabc" << "iddi" << "有效 0  重复 2  无效 2  退订 0";
    // 138001380001 is invalid and differs from 13800138000, so the second entry is the first valid
    // occurrence and the third repeats it.
    QTest::newRow("repeat after an invalid look-alike") << "138001380001\n13800138000\n13800138000"
                                                        << "ivd" << "有效 1  重复 1  无效 1  退订 0";
    // A 200-digit entry is invalid, yet its identical copy is still classed as a repeat.
    QTest::newRow("long entry") << QString(200, '1') + "\n" + QString(200, '1') << "id"
                                << "有效 0  重复 1  无效 1  退订 0";
}

void TestBatchCheckRules::classes()
{
    QFETCH(QString, list);
    const ListCheck check = ListCheck::of(list);
    QTEST(classLetters(check), "classes");
    QTEST(countsText(check.counts()), "counts");
    // The classes must cover exactly entryCount entries, so ListCheck and entryCount have to split
    // lines the same way.
    QCOMPARE(check.entries(), qint64(entryCount(list)));
}

// Only the first occurrence of an opted-out number turns; its repeats stay repeated.
void TestBatchCheckRules::optOutsTakeFirstValidOccurrences()
{
    ListCheck check = ListCheck::of(u"13800138000\n13900000000\n+8613800138000\n13700000000\nx");
    // 13700000000 and 13800138000 each turn their first valid occurrence to o. Entry 3,
    // +8613800138000, stays a repeat, and 15000000000 appears nowhere and changes nothing. That
    // leaves only 13900000000 among the valid numbers.
    check.applyOptOuts({13700000000ULL, 13800138000ULL, 15000000000ULL});
    QCOMPARE(classLetters(check), QString("ovdoi"));
    QCOMPARE(countsText(check.counts()), QString("有效 1  重复 1  无效 1  退订 2"));
    QCOMPARE(check.validNumbers(), std::vector<quint64>{13900000000ULL});
}

void TestBatchCheckRules::validListAndRejectedFile()
{
    const QString list = "138-0013-8000\r\n\r\n12345\r\n13800138000\r\n+86 139 0000 0000\r\n13700000000\r\n";
    ListCheck check = ListCheck::of(list);
    check.applyOptOuts({13700000000ULL});
    // Only numbers still valid are listed, in normalised form, each ending with \n.
    QCOMPARE(check.validListText(), QString("13800138000\n13900000000\n"));
    // Lines are numbered from 1 in the original list, after a header row. A repeat names the line
    // of its first occurrence, and an empty line gets the reason 无效(空行).
    QCOMPARE(check.rejectedLines(list), (QStringList{"行号|号码|原因", "2||无效(空行)", "3|12345|无效",
                                                     "4|13800138000|重复(同第1行)", "6|13700000000|退订"}));
}

void TestBatchCheckRules::progressAndStop()
{
    QString list;
    for (int i = 0; i < 200000; ++i)
        list += QString::number(13900000000LL + i) + '\n';
    WorkProgress progress;
    // Passing 400 as the third argument, the test expects permille to end at exactly 400, with all
    // 200000 entries valid.
    const ListCheck check = ListCheck::of(list, &progress, 400);
    QCOMPARE(progress.permille.load(), 400);
    QCOMPARE(check.counts().valid, 200000);

    // With stop already set, ListCheck::of throws CheckStopped instead of returning a result.
    progress.stop = true;
    QVERIFY_THROWS_EXCEPTION(CheckStopped, ListCheck::of(list, &progress));
}

void TestBatchCheckRules::split()
{
    SegmentTable table;
    table.setFound(1390100, "中国移动", "北京");
    table.setFound(1380210, "中国移动", "上海");
    table.setFound(1300000, "中国联通", "山东");
    table.setNotFound(1770000);
    // 1390100 covers 13901000001, 13901000002 and 13901009999, and 1380210 covers 13802100000,
    // which gives 中国移动 4. 17700000001 falls in the not-found segment and is counted as 号段未知.
    const std::vector<quint64> numbers{13901000001, 13901000002, 13802100000, 13000000001, 17700000001, 13901009999};
    const NumberSplit split = splitOf(numbers, table);
    QCOMPARE(splitText(split), QString("运营商: 中国移动 4, 中国联通 1, 号段未知 1\n"
                                       "省份: 北京 3, 上海 1, 山东 1, 号段未知 1"));
    // An empty number list gives an empty text rather than a line of zero counts.
    QCOMPARE(splitText(splitOf({}, table)), QString());
}

void TestBatchCheckRules::segmentsToAskSkipsKnownOnes()
{
    SegmentTable table;
    table.setFound(1390100, "中国移动", "北京");
    table.setNotFound(1770000);
    const std::vector<quint64> numbers{19999999999, 13901000001, 17700000001, 13000000001, 13000000002};
    // Known and not-found segments are skipped. The rest come back once each, in ascending order:
    // 1300000 for its two numbers, then 1999999.
    QCOMPARE(segmentsToAsk(numbers, table), (std::vector<int>{1300000, 1999999}));
    // After setComplete nothing is asked, and a segment never set is reported by find as absent.
    table.setComplete();
    QVERIFY(segmentsToAsk(numbers, table).empty());
    QVERIFY(table.find(1300000) == nullptr);
    QCOMPARE(table.find(1390100)->second, QString("北京"));
}

void TestBatchCheckRules::costLines_data()
{
    QTest::addColumn<int>("characters");
    QTest::addColumn<qint64>("recipients");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("overdrawn");

    // The data pins the billing counts: 70 characters bill 1, 71 and 133 bill 2, 134 bills 3, 300
    // bill 5, and 0 bills 0. The balance after is the balance minus recipients times count, and it
    // is marked 余额不足 and overdrawn when below zero.
    QTest::newRow("70 characters, balance exactly enough")
        << 70 << qint64(100) << "100" << "收件人: 100 个号码 × 计费 1 条 = 100 条, 发送后余额 0 条" << false;
    QTest::newRow("71 characters, one short") << 71 << qint64(100) << "199"
                                              << "收件人: 100 个号码 × 计费 2 条 = 200 条, 发送后余额 -1 条 余额不足"
                                              << true;
    QTest::newRow("133 characters") << 133 << qint64(3) << "10" << "收件人: 3 个号码 × 计费 2 条 = 6 条, 发送后余额 4 条"
                                    << false;
    QTest::newRow("134 characters") << 134 << qint64(3) << "10" << "收件人: 3 个号码 × 计费 3 条 = 9 条, 发送后余额 1 条"
                                    << false;
    QTest::newRow("300 characters, millions") << 300 << qint64(2000000) << "9999999"
                                              << "收件人: 2000000 个号码 × 计费 5 条 = 10000000 条, 发送后余额 -1 条 余额不足"
                                              << true;
    QTest::newRow("empty text") << 0 << qint64(5) << "0" << "收件人: 5 个号码 × 计费 0 条 = 0 条, 发送后余额 0 条" << false;
    // An empty balance string is unreadable: the line ends with 余额未知 and is never overdrawn.
    QTest::newRow("balance unreadable") << 10 << qint64(5) << "" << "收件人: 5 个号码 × 计费 1 条 = 5 条, 余额未知" << false;
}

void TestBatchCheckRules::costLines()
{
    QFETCH(int, characters);
    QFETCH(qint64, recipients);
    QFETCH(QString, balance);
    const CostLine line = costLine("收件人", recipients, billingCount(characters), shownBalance(balance));
    QTEST(line.text, "line");
    QTEST(line.overdrawn, "overdrawn");
}

void TestBatchCheckRules::textWarnings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("advice");
    QTest::addColumn<QDateTime>("sendTime"); // null: none to check
    QTest::addColumn<QStringList>("warnings");

    const QString good = "【云帆】周末全场八折,退订回T";
    const QDateTime none;
    QTest::newRow("all well") << good << "" << true << kNoon << QStringList{};
    QTest::newRow("signature at the end, 回T退订") << "周末八折 回T退订【云帆】" << "云帆" << true << kNoon << QStringList{};
    // A blank text gives no warnings at all, even at 23:00, outside the allowed hours.
    QTest::newRow("blank text") << "  \r\n " << "" << true << QDateTime(QDate(2026, 3, 2), QTime(23, 0)) << QStringList{};
    QTest::newRow("no signature, no hint")
        << "周末八折" << "" << true << kNoon << QStringList{"开头或结尾没有【签名】", "没有退订提示(如 退订回T)"};
    QTest::newRow("signature expected") << "周末八折 退订回T" << "云帆" << true << kNoon
                                        << QStringList{"开头或结尾没有签名【云帆】"};
    QTest::newRow("other signature") << "【海鸥】周末八折 退订回T" << "云帆" << true << kNoon
                                     << QStringList{"签名【海鸥】不是设置的【云帆】"};
    QTest::newRow("signature in the middle") << "周末【云帆】八折 退订回T" << "" << true << kNoon
                                             << QStringList{"开头或结尾没有【签名】"};
    QTest::newRow("at 07:59") << good << "" << true << QDateTime(QDate(2026, 3, 2), QTime(7, 59))
                              << QStringList{"发送时间 07:59 不在允许发送时段 08:00-21:00 内"};
    QTest::newRow("at 08:00") << good << "" << true << QDateTime(QDate(2026, 3, 2), QTime(8, 0)) << QStringList{};
    QTest::newRow("at 20:59:59") << good << "" << true << QDateTime(QDate(2026, 3, 2), QTime(20, 59, 59))
                                 << QStringList{};
    QTest::newRow("at 21:00") << good << "" << true << QDateTime(QDate(2026, 3, 2), QTime(21, 0))
                              << QStringList{"发送时间 21:00 不在允许发送时段 08:00-21:00 内"};
    // Month 13 makes the date invalid, so textWarnings receives a null QDateTime and answers with
    // the format warning.
    QTest::newRow("schedule unreadable") << good << "" << true << QDateTime(QDate(2026, 13, 1), QTime(1, 0))
                                         << QStringList{"定时时间应写作 YYYY-MM-DD HH:MM:SS"};
    QTest::newRow("no time to check") << good << "" << true << none << QStringList{};
    // Forbidden words are reported in table order, each once however often it occurs, and the
    // table's empty word never matches.
    QTest::newRow("forbidden words, in table order, once")
        << "【云帆】发票 gift 发票 退订回T" << "" << true << kNoon << QStringList{"含有禁用词: gift、发票"};
    // With advice off, no signature, opt-out hint or time warning appears, only the forbidden
    // words.
    QTest::newRow("advice off: forbidden words only")
        << "发票 at night" << "云帆" << false << QDateTime(QDate(2026, 3, 2), QTime(23, 0))
        << QStringList{"含有禁用词: 发票"};
}

void TestBatchCheckRules::textWarnings()
{
    QFETCH(QString, text);
    QFETCH(QString, signature);
    QFETCH(bool, advice);
    QFETCH(QDateTime, sendTime);
    // Every row uses the word table gift, empty, 发票. sendTime starts as nullopt, which means there
    // is no time to check.
    TextCheckInput input{text, {"gift", "", "发票"}, signature, kHours, advice, std::nullopt};
    // A null row time keeps nullopt, while an invalid date becomes a null QDateTime, so the
    // unreadable case stays distinct from the no-time case.
    if (!sendTime.isNull())
        input.sendTime = sendTime.date().isValid() ? sendTime : QDateTime();
    QTEST(send::textWarnings(input), "warnings");
}

void TestBatchCheckRules::forbiddenPlacesAgreeWithTheSendCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<int>>("places"); // start, length pairs

    QTest::newRow("none") << "abc" << QStringList{"x", ""} << QList<int>{};
    QTest::newRow("part of a longer word") << "发票据" << QStringList{"发票"} << QList<int>{0, 2};
    // Overlapping matches are all reported: aa in aaa at 0 and at 1.
    QTest::newRow("every occurrence, overlapping") << "aaa" << QStringList{"aa"} << QList<int>{0, 2, 1, 2};
    QTest::newRow("case matters") << "Gift gift" << QStringList{"gift"} << QList<int>{5, 4};
    // The \r\n counts as two characters, so the range covering a, \r\n and b has length 3.
    QTest::newRow("word across a line break") << "a\r\nb" << QStringList{"a\r\nb"} << QList<int>{0, 3};
    // "丂" is 0x81 0x40 in GBK: "@" matches its bytes, not its characters.
    QTest::newRow("byte inside a double-byte character") << "丂" << QStringList{"@"} << QList<int>{};
}

void TestBatchCheckRules::forbiddenPlacesAgreeWithTheSendCheck()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QList<int>, places);
    QList<TextRange> expected;
    // Pairs the flat list into start, length ranges.
    for (int i = 0; i + 1 < places.size(); i += 2)
        expected.append({places.at(i), places.at(i + 1)});
    QCOMPARE(forbiddenRanges(text, words), expected);
    // \r\n is folded to \n on both the text and the word before they are compared.
    const auto lf = [](QString t) { return t.replace(QLatin1String("\r\n"), QLatin1String("\n")); };
    for (const QString& word : words) {
        const bool marked = std::any_of(expected.cbegin(), expected.cend(), [&](const TextRange& r) {
            return lf(text).mid(r.start, r.length) == lf(word);
        });
        // A word counts as marked when some expected range holds exactly that word. The result
        // must equal containsWord's answer, so highlighting and the send check agree word by word.
        QCOMPARE(marked, containsWord(text, word));
    }
}

void TestBatchCheckRules::statements_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // The username's quote is doubled. Replies are stripped of CR, LF and tab, trimmed and
    // upper-cased before the IN match, and each keyword is quoted with its own quotes doubled.
    QTest::newRow("opt-outs") << optOutCallersQuery("o'neil", {"TD", "退订", "X'"})
                              << "select distinct caller from recvsms where caller in(select mobile from t_hassend_log "
                                 "where username='o''neil') and upper(ltrim(rtrim(replace(replace(replace(cast(cont as "
                                 "nvarchar(100)),char(13),''),char(10),''),char(9),'')))) in ('TD','退订','X''')";
    // Segments go into the IN list as quoted strings, and the table is named through
    // mobileno..t_mobileseg_china.
    QTest::newRow("segments") << segmentsQuery({1300000, 1390100})
                              << "select mobile_no, type, province from mobileno..t_mobileseg_china "
                                 "where mobile_no in ('1300000','1390100')";
    QTest::newRow("whole segment table") << allSegmentsQuery()
                                         << "select mobile_no, type, province from mobileno..t_mobileseg_china";
}

void TestBatchCheckRules::statements()
{
    QFETCH(QString, built);
    QTEST(built, "expected");
}

// Runs with a QCoreApplication and no GUI; no slot here creates a widget.
QTEST_GUILESS_MAIN(TestBatchCheckRules)
#include "tst_batchcheckrules.moc"
