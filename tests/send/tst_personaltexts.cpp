// Personal texts: column names in braces, rendering per row, and the plan of batches with
// their billing, the cost and the rows refused.
#include "CostLine.h"
#include "PersonalTexts.h"

#include <QTest>

using namespace tavrino;
using namespace tavrino::send;

namespace {

// Checks how a typed text with column names in braces is read against a sheet's header names, how
// one row renders, and how planPersonalTexts turns a whole sheet into batches of equal rendered
// texts with their billing, cost and refused rows. Each test builds a PersonalText from the text
// and kHeaders, whose order makes column 0 the number, 1 the name and 2 the points. Rows come from
// rowsOf. refusalsText and summedCostLine then turn a finished plan into the lines the user sees.
const QStringList kHeaders = {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("积分")};

// Rows written as "a|b|c/d|e|f".
SheetRows rowsOf(const QString& text)
{
    // Splits on '/' first and '|' second, so no cell can hold either character. An empty text
    // still gives one row with a single empty cell.
    SheetRows rows;
    for (const QString& row : text.split(QLatin1Char('/')))
        rows.append(row.split(QLatin1Char('|')));
    return rows;
}

// The first cell of each row. refusalsText shows it in parentheses as the row's number.
QStringList numbersOf(const SheetRows& rows)
{
    QStringList numbers;
    for (qsizetype row = 0; row < rows.rowCount(); ++row)
        numbers.append(rows.cell(row, 0));
    return numbers;
}

} // namespace

class TestPersonalTexts : public QObject
{
    Q_OBJECT

private slots:
    void rendering_data();
    void rendering();
    void plans_data();
    void plans();
    void refusals();
    void summedCost_data();
    void summedCost();
};

void TestPersonalTexts::rendering_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("personal");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QString>("rendered"); // of the row "13800138000| 王先生 |120"
    // The row's name cell is ' 王先生 ' with blanks around it, yet every expected text holds the name
    // without them, so rendering trims the cell value.
    QTest::newRow("two columns") << "【云帆】{姓名}您好,积分{积分}即将到期" << true << ""
                                 << "【云帆】王先生您好,积分120即将到期";
    QTest::newRow("blanks inside the braces") << "{ 姓名 }!" << true << "" << "王先生!";
    QTest::newRow("same column twice, at both ends") << "{姓名}{姓名}" << true << "" << "王先生王先生";
    QTest::newRow("no braces") << "您好" << false << "" << "您好";
    QTest::newRow("empty braces are text") << "a{}b" << false << "" << "a{}b";
    // Unknown names come back in order of first appearance, with repeats dropped. The rendered
    // column of this row is never compared, because rendering() returns before render when any
    // name is unknown.
    QTest::newRow("unknown names, each once") << "{年龄}{姓名}{城市}{年龄}" << true << "年龄|城市" << "王先生";
    // Only the innermost pair is read as a name, so the outer braces stay as text around the
    // value.
    QTest::newRow("nested braces: the inner pair") << "{{姓名}}" << true << "" << "{王先生}";
    QTest::newRow("line break inside braces is no name") << "{姓\n名}" << false << "" << "{姓\n名}";
}

void TestPersonalTexts::rendering()
{
    QFETCH(QString, typed);
    const PersonalText text(typed, kHeaders);
    QTEST(text.isPersonal(), "personal");
    QTEST(text.unknownNames().join(QLatin1Char('|')), "unknown");
    // Render is checked only for texts whose names all exist in kHeaders.
    if (!text.unknownNames().isEmpty())
        return;
    QTEST(text.render(rowsOf(QStringLiteral("13800138000| 王先生 |120")), 0), "rendered");
}

// Equal texts go together in list order; billing by each rendered text as typed.
void TestPersonalTexts::plans_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("batches"); // "message:billing:rows;..."
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("longest");
    QTest::addColumn<qint64>("cost");
    const QString tail = QString(60, QLatin1Char('x'));
    // Rows 0 and 2 both render 王好, so they share the first batch. firstTexts holds the first three
    // rows' texts with the duplicate kept, not the batch messages.
    QTest::newRow("same text for two rows")
        << "{姓名}好" << "1|王|1/2|李|2/3|王|3" << "王好:1:0,2;李好:1:1" << "王好|李好|王好" << 1 << qint64(3);
    // 王 plus 60 x is 61 characters and bills 1. 20 y plus 60 x is 80 characters and bills 2. So
    // longest is 2 and cost is 1 + 2 = 3.
    QTest::newRow("a long value bills more")
        << "{姓名}" + tail << "1|王|1/2|" + QString(20, QLatin1Char('y')) + "|2"
        << "王" + tail + ":1:0;" + QString(20, QLatin1Char('y')) + tail + ":2:1" << "王" + tail + "|" + QString(20, QLatin1Char('y')) + tail
        << 2 << qint64(3);
    QTest::newRow("blanks around the text are billed, not sent")
        << "  {积分}" << "1|王|5" << "5:1:0" << "5" << 1 << qint64(1);
}

void TestPersonalTexts::plans()
{
    QFETCH(QString, typed);
    QFETCH(QString, rows);
    const SheetRows sheet = rowsOf(rows);
    // The third argument gets the sheet's row count, which equals the entry count refusals()
    // passes. The last argument is the forbidden-word list, empty here.
    const PersonalPlan plan = planPersonalTexts(PersonalText(typed, kHeaders), sheet, sheet.rowCount(), {});
    QStringList batches;
    for (const PersonalBatch& batch : plan.batches) {
        QStringList indexes;
        for (const qint32 row : batch.rows)
            indexes.append(QString::number(row));
        // Each batch becomes 'message:billing:rows', with the sheet row indexes joined by commas,
        // to match the batches column.
        batches.append(QStringLiteral("%1:%2:%3").arg(batch.message).arg(batch.billing).arg(indexes.join(',')));
    }
    QTEST(batches.join(';'), "batches");
    QTEST(plan.firstTexts.join('|'), "first");
    QTEST(plan.longestBilling, "longest");
    QTEST(plan.cost, "cost");
    QCOMPARE(plan.refusedRows, 0);
}

// Each row whose text cannot go is refused with its row in the sheet's file (here under a
// header row, an empty row after the third) and its number; a row repeating a refused text
// is refused too; only the first ten are listed.
void TestPersonalTexts::refusals()
{
    // Sheet rows 1 to 4 are refused for an empty name, the word 发票, an emoji and 301 characters.
    // Row 6 repeats row 2's refused text. Rows 0 and 5 render 王 and 李.
    QString rows = QStringLiteral("13800000001|王|1/13800000002||2/13800000003|发票|3/13800000004|😀|4/13800000005|")
                 + QString(301, QLatin1Char('y')) + QStringLiteral("|5/13800000006|李|6/13800000007|发票|7");
    // Ten more rows with an empty name cell bring the refused count to 5 + 10 = 15, which is five
    // more than the ten listed.
    for (int i = 0; i < 10; ++i)
        rows += QStringLiteral("/139000000%1||x").arg(i, 2, 10, QLatin1Char('0'));
    const SheetRows sheet = rowsOf(rows);
    const QStringList entries = numbersOf(sheet);
    // '无关' appears in no row, so only '发票' causes refusals.
    const PersonalPlan plan = planPersonalTexts(PersonalText(QStringLiteral("{姓名}"), kHeaders), sheet, entries.size(),
                                                {QStringLiteral("无关"), QStringLiteral("发票")});
    QCOMPARE(plan.refusedRows, 15);
    QCOMPARE(plan.refusals.size(), kShownRefusals);
    QCOMPARE(plan.batches.size(), 2);
    // The two batches, 王 and 李, bill one message each.
    QCOMPARE(plan.cost, 2);
    // File row numbers per sheet row: 2, 3 and 4 for rows 0 to 2, then 6 onward after the empty
    // row. For example, sheet row 3 is file row 6 and sheet row 6 is file row 9.
    std::vector<qint64> rowNumbers{2, 3, 4};
    for (qint64 row = 6; qsizetype(rowNumbers.size()) < entries.size(); ++row)
        rowNumbers.push_back(row);
    // refusalsText takes the number from entries and the row label from rowNumbers, both by sheet
    // row index. It gives one line per listed refusal plus a closing count of the rest.
    const QStringList lines = refusalsText(plan, entries, rowNumbers).split('\n');
    QCOMPARE(lines.size(), kShownRefusals + 1);
    QCOMPARE(lines.at(0), QStringLiteral("第3行(13800000002):短信内容为空"));
    QCOMPARE(lines.at(1), QStringLiteral("第4行(13800000003):群发语中有非法字符:'发票'"));
    // The emoji line is checked only on its start and on the code point it names.
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("第6行(13800000004):")) && lines.at(2).contains("U+1F600"),
             qPrintable(lines.at(2)));
    QCOMPARE(lines.at(3), QStringLiteral("第7行(13800000005):短信内容301个字,超过300个字"));
    QCOMPARE(lines.at(4), QStringLiteral("第9行(13800000007):群发语中有非法字符:'发票'"));
    QCOMPARE(lines.last(), QStringLiteral("另有5行同样不能发送。"));
}

// The cost of a personal text: each row's rendered text billed by itself (70 characters one
// message, 71 two, 134 three), summed over the rows, and the line the batch window shows.
void TestPersonalTexts::summedCost_data()
{
    QTest::addColumn<QList<int>>("lengths"); // of the name cell; the text is "{姓名}"
    QTest::addColumn<QString>("balance");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<QString>("line");
    QTest::newRow("either side of the long-text boundary")
        << QList<int>{70, 71} << "3" << qint64(3) << "个性化短信: 2 个号码逐条计费合计 3 条, 发送后余额 0 条";
    // Rows 0 and 2 hold the same 71 'a' and share a text, yet each row bills 2: 2 + 1 + 2 = 5,
    // leaving 5 of 10.
    QTest::newRow("equal long texts each billed")
        << QList<int>{71, 5, 71} << "10" << qint64(5) << "个性化短信: 3 个号码逐条计费合计 5 条, 发送后余额 5 条";
    // 2 + 3 + 1 = 6 against a balance of 5 leaves -1, so the line ends with 余额不足.
    QTest::newRow("133 and 134 characters, one short")
        << QList<int>{133, 134, 1} << "5" << qint64(6)
        << "个性化短信: 3 个号码逐条计费合计 6 条, 发送后余额 -1 条 余额不足";
    // An empty balance text makes shownBalance unknown, so the line states only the cost.
    QTest::newRow("balance unknown") << QList<int>{300} << "" << qint64(5)
                                     << "个性化短信: 1 个号码逐条计费合计 5 条, 余额未知";
}

void TestPersonalTexts::summedCost()
{
    QFETCH(QList<int>, lengths);
    QFETCH(QString, balance);
    QFETCH(qint64, cost);
    SheetRows sheet;
    for (int i = 0; i < lengths.size(); ++i)
        sheet.append({QString::number(13800000000LL + i), QString(lengths.at(i), QChar(u'a' + i % 2))});
    const PersonalPlan plan = planPersonalTexts(PersonalText("{姓名}", kHeaders), sheet, sheet.rowCount(), {});
    QCOMPARE(plan.refusedRows, 0);
    QCOMPARE(plan.cost, cost);
    const CostLine line = summedCostLine("个性化短信", sheet.rowCount(), plan.cost, shownBalance(balance));
    QTEST(line.text, "line");
    // overdrawn must agree with the line's ending in every row, which makes it true only for the
    // -1 case.
    QCOMPARE(line.overdrawn, line.text.endsWith(QStringLiteral("余额不足")));
}

QTEST_GUILESS_MAIN(TestPersonalTexts)
#include "tst_personaltexts.moc"
