// The numbers taken for sending again from a send-log listing: which rows count, each
// number once in listing order, and the text kept only when those rows share it.
#include "ResendList.h"

#include <QTest>

using namespace tavrino::reports;

namespace {

struct Row
{
    QString state;
    QString mobile;
    QString message;
};

} // namespace

Q_DECLARE_METATYPE(QList<Row>)

class TestResendList : public QObject
{
    Q_OBJECT

private slots:
    void collects_data();
    void collects();
    void notice();
};

void TestResendList::collects_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("text");

    QTest::newRow("success, failed and undetermined over two texts, numbers repeated")
        << QList<Row>{{"success", "13900000001", "A"}, {"fail", "13900000002", "A"}, {"0", "13900000003", "B"},
                      {"fail", "13900000002", "B"},    {"0", "13900000001", "A"},    {"success", "13900000005", "B"},
                      {"DELIVRD", "13900000004", "A"}}
        << QStringList{"13900000002", "13900000003", "13900000001", "13900000004"} << false << QString();
    QTest::newRow("the rows not delivered share a text")
        << QList<Row>{{"success", "13900000001", "B"}, {"fail", "13900000002", "A"}, {"0", "13900000002", "A"},
                      {"success", "13900000003", "C"}}
        << QStringList{"13900000002"} << true << "A";
    QTest::newRow("everything delivered") << QList<Row>{{"success", "13900000001", "A"}, {"success", "13900000002", "A"}}
                                          << QStringList{} << false << QString();
    QTest::newRow("nothing listed") << QList<Row>{} << QStringList{} << false << QString();
    QTest::newRow("blanks around a number, an empty number")
        << QList<Row>{{"fail", " 13900000005 ", "A"}, {"fail", "13900000005", "A"}, {"0", "  ", "A"}}
        << QStringList{"13900000005"} << true << "A";
    QTest::newRow("only exactly success is delivered")
        << QList<Row>{{"Success", "13900000001", "A"}, {"success ", "13900000002", "A"}, {"", "13900000003", "A"}}
        << QStringList{"13900000001", "13900000002", "13900000003"} << true << "A";
    QTest::newRow("texts compared exactly") << QList<Row>{{"fail", "13900000001", "Hi"}, {"fail", "13900000002", "hi"}}
                                            << QStringList{"13900000001", "13900000002"} << false << QString();
    QTest::newRow("an empty text is a text") << QList<Row>{{"fail", "13900000001", ""}, {"0", "13900000002", ""}}
                                             << QStringList{"13900000001", "13900000002"} << true << QString();
}

void TestResendList::collects()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, hasText);
    ResendCollector collector;
    for (const Row& row : rows)
        collector.add(row.state, row.mobile, row.message);
    const ResendList list = collector.result();
    QTEST(list.numbers, "numbers");
    QCOMPARE(list.sharedText.has_value(), hasText);
    QTEST(list.sharedText.value_or(QString()), "text");
}

void TestResendList::notice()
{
    QCOMPARE(resendNotice({{"13900000001", "13900000002"}, QString("A")}),
             QString("已取出 2 个未成功的号码,放入批量提交的号码列表。短信内容已填入,请核对后按“确定”发送。"));
    QCOMPARE(resendNotice({{"13900000001"}, std::nullopt}),
             QString("已取出 1 个未成功的号码,放入批量提交的号码列表。"
                     "这些号码收到的短信内容不止一种,请填写短信内容后按“确定”发送。"));
}

QTEST_APPLESS_MAIN(TestResendList)
#include "tst_resendlist.moc"
