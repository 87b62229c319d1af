// The numbers taken for sending again from a send-log grid: which rows count, each number
// once in listing order, and the text kept only when those rows share it; the rows come
// in two blocks, each with its own list of states.
#include "ResendList.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrino;
using namespace tavrino::reports;

namespace {

struct Row
{
    QString state;
    QString mobile;
    QString message;
};

// The same indices go to gridOf and to collectResend, so the cells the test fills are the cells
// collectResend reads; the index written with setCode has to be the column the grid declares as
// CellKind::Code.
constexpr ResendColumns kColumns{0, 1, 2};

// The rows as a send-log grid holds them: the first half in one block, the rest in another.
GridRows gridOf(const QList<Row>& rows)
{
    // Three columns, two text and one code; every block below is built from grid.kinds(), so it
    // has the same columns as the grid it joins.
    GridRows grid({CellKind::Text, CellKind::Text, CellKind::Code});
    // With seven rows the blocks hold three and four rows, with one row they hold zero and one,
    // and with no rows both blocks are empty, so collectResend sees empty blocks as well as full
    // ones.
    const qsizetype half = rows.size() / 2;
    for (const QList<Row>& part : {rows.mid(0, half), rows.mid(half)}) {
        auto block = std::make_shared<GridBlock>(grid.kinds());
        for (const Row& row : part) {
            block->setText(kColumns.message, row.message);
            block->setText(kColumns.mobile, row.mobile);
            block->setCode(kColumns.state, row.state);
            // Closes the row after its three cells are set; each Row becomes exactly one grid row.
            block->endRow();
        }
        grid.add(block);
    }
    return grid;
}

} // namespace

// QTest::addColumn<QList<Row>> needs the type registered with the meta-type system.
Q_DECLARE_METATYPE(QList<Row>)

class TestResendList : public QObject
{
    Q_OBJECT

private slots:
    void collects_data();
    void collects();
    void jobTakesTheListOffTheWindowThread();
    void notice();
};

void TestResendList::collects_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("text");

    // Traced: 002 (fail) and 003 (0) are taken, the second 002 is a duplicate, 001 is taken from
    // its later "0" row even though an earlier row delivered it, both success rows are skipped and
    // DELIVRD counts as not delivered; the rows taken carry A and B, so there is no shared text.
    QTest::newRow("success, failed and undetermined over two texts, numbers repeated")
        << QList<Row>{{"success", "13900000001", "A"}, {"fail", "13900000002", "A"}, {"0", "13900000003", "B"},
                      {"fail", "13900000002", "B"},    {"0", "13900000001", "A"},    {"success", "13900000005", "B"},
                      {"DELIVRD", "13900000004", "A"}}
        << QStringList{"13900000002", "13900000003", "13900000001", "13900000004"} << false << QString();
    // The shared text is judged only on the rows taken: the delivered B and C rows do not stop A
    // from being kept.
    QTest::newRow("the rows not delivered share a text")
        << QList<Row>{{"success", "13900000001", "B"}, {"fail", "13900000002", "A"}, {"0", "13900000002", "A"},
                      {"success", "13900000003", "C"}}
        << QStringList{"13900000002"} << true << "A";
    QTest::newRow("everything delivered") << QList<Row>{{"success", "13900000001", "A"}, {"success", "13900000002", "A"}}
                                          << QStringList{} << false << QString();
    QTest::newRow("nothing listed") << QList<Row>{} << QStringList{} << false << QString();
    // The number is trimmed, so both 13900000005 rows give one entry, and a number that is only
    // blanks counts as having no number.
    QTest::newRow("blanks around a number, an empty number")
        << QList<Row>{{"fail", " 13900000005 ", "A"}, {"fail", "13900000005", "A"}, {"0", "  ", "A"}}
        << QStringList{"13900000005"} << true << "A";
    QTest::newRow("the text of a row without a number does not count")
        << QList<Row>{{"fail", "13900000005", "A"}, {"0", "", "B"}, {"fail", "13900000006", "A"}}
        << QStringList{"13900000005", "13900000006"} << true << "A";
    // States are compared without folding case or trimming, so "Success", "success " and an empty
    // state are all not delivered.
    QTest::newRow("only exactly success is delivered")
        << QList<Row>{{"Success", "13900000001", "A"}, {"success ", "13900000002", "A"}, {"", "13900000003", "A"}}
        << QStringList{"13900000001", "13900000002", "13900000003"} << true << "A";
    QTest::newRow("texts compared exactly") << QList<Row>{{"fail", "13900000001", "Hi"}, {"fail", "13900000002", "hi"}}
                                            << QStringList{"13900000001", "13900000002"} << false << QString();
    // An empty text shared by every row taken still counts as a shared text, so has_value() is
    // true while the value is empty.
    QTest::newRow("an empty text is a text") << QList<Row>{{"fail", "13900000001", ""}, {"0", "13900000002", ""}}
                                             << QStringList{"13900000001", "13900000002"} << true << QString();
}

void TestResendList::collects()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, hasText);
    const ResendList list = collectResend(gridOf(rows), kColumns);
    QTEST(list.numbers, "numbers");
    // lines is the numbers joined with newlines, which is an empty string when nothing is taken.
    QCOMPARE(list.lines, list.numbers.join('\n'));
    QCOMPARE(list.sharedText.has_value(), hasText);
    // With no shared text, value_or gives an empty QString, which matches the data's empty "text"
    // column.
    QTEST(list.sharedText.value_or(QString()), "text");
}

// The job reads rows the grid has let go of since, and reports on the thread that started it.
void TestResendList::jobTakesTheListOffTheWindowThread()
{
    GridRows grid = gridOf({{"fail", "13900000001", "A"}, {"success", "13900000002", "A"}, {"0", "13900000003", "A"}});
    ResendJob job;
    QSignalSpy finished(&job, &ResendJob::finished);
    // The job is started on the grid and the grid is cleared straight after, so the job can only
    // succeed on rows it kept hold of itself.
    job.start(grid, kColumns);
    grid.clear();
    // The job must still be running on return from start; a job that finished inside start would
    // fail here.
    QVERIFY(job.isRunning());
    // QSignalSpy::wait runs an event loop until finished arrives or its default timeout passes.
    QVERIFY(finished.wait());
    QVERIFY(!job.isRunning());
    // Traced: 001 (fail) and 003 (0) are taken and 002 (success) is skipped; all three rows carry
    // A.
    QCOMPARE(job.result().numbers, QStringList({"13900000001", "13900000003"}));
    QCOMPARE(job.result().sharedText, std::optional<QString>("A"));
}

void TestResendList::notice()
{
    // With a shared text, the notice says that the text has already been filled in.
    QCOMPARE(resendNotice({{"13900000001", "13900000002"}, {}, QString("A")}),
             QString("已取出 2 个未成功的号码,放入批量提交的号码列表。短信内容已填入,请核对后按“确定”发送。"));
    // Without a shared text, the notice asks the user to write the text before pressing 确定.
    QCOMPARE(resendNotice({{"13900000001"}, {}, std::nullopt}),
             QString("已取出 1 个未成功的号码,放入批量提交的号码列表。"
                     "这些号码收到的短信内容不止一种,请填写短信内容后按“确定”发送。"));
}

// No widgets are used, so a core application is enough for the job's signal and the spy's wait.
QTEST_GUILESS_MAIN(TestResendList)
#include "tst_resendlist.moc"
