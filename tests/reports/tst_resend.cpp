// 重发未成功号码 against the local platform: the button follows the listing, the batch
// window opens with the numbers of the rows shown that were not delivered (each once, in
// listing order) and their text when they share one, nothing is written before 确定, and
// 确定 then sends what a plain batch of those numbers sends.
#include "ReportsTestSupport.h"

#include "Dialogs.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Settings.h"
#include "StatementKind.h"
#include "Unit5.h"
#include "Unit7.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

namespace {

const QString kSpring = "春季新品八折";
const QString kMembers = "会员日提醒";

// Today is 2026-03-14 (the fixture clock). Text 春季新品八折: delivered, failed, no report.
// Text 会员日提醒: failed to a number that also failed under the other text, a state
// counted nowhere, undetermined to the number delivered under the other text, delivered,
// and a row without a number. Rows of another user and of another day are not listed.
QStringList fixture()
{
    return {"delete from T_User_new", "delete from T_User", "delete from t_hassend_log", "delete from t_0760_report",
            "delete from t_pid", "delete from t_importtemp", "delete from t_importtemp_datesend",
            "delete from msg_NotSend", "insert into t_pid(pid) values (17)",
            "insert into T_User(username, userpsw, is_admin, balance) values ('alice', 'pw', 0, 100), "
            "('bob', 'pw', 0, 100)",
            "insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
            "('alice', '13800000001', 1, '" + kSpring + "', '2026-03-14 08:00:00'),"
            "('alice', '13800000002', 2, '" + kSpring + "', '2026-03-14 08:00:00'),"
            "('alice', '13800000003', 3, '" + kSpring + "', '2026-03-14 08:00:00'),"
            "('alice', '13800000002', 4, '" + kMembers + "', '2026-03-14 09:00:00'),"
            "('alice', '13800000004', 5, '" + kMembers + "', '2026-03-14 09:00:00'),"
            "('alice', '13800000001', 6, '" + kMembers + "', '2026-03-14 09:00:00'),"
            "('alice', '13800000005', 7, '" + kMembers + "', '2026-03-14 09:00:00'),"
            "('alice', NULL, 8, '" + kMembers + "', '2026-03-14 09:00:00'),"
            "('bob', '13800000008', 9, '" + kSpring + "', '2026-03-14 08:00:00'),"
            "('alice', '13800000009', 10, '" + kSpring + "', '2026-03-13 08:00:00')",
            "insert into t_0760_report(seq_id, mobile_no, recv_time, sms_stat) values "
            "(1, '13800000001', '2026-03-14 08:00:05', 'success'),"
            "(2, '13800000002', '2026-03-14 08:00:05', 'fail'),"
            "(4, '13800000002', '2026-03-14 09:00:05', 'fail'),"
            "(5, '13800000004', '2026-03-14 09:00:05', 'DELIVRD'),"
            "(6, '13800000001', '2026-03-14 09:00:05', '0'),"
            "(7, '13800000005', '2026-03-14 09:00:05', 'success'),"
            "(8, '', '2026-03-14 09:00:05', 'fail'),"
            "(9, '13800000008', '2026-03-14 08:00:05', 'fail'),"
            "(10, '13800000009', '2026-03-13 08:00:05', 'fail')"};
}

// The distinct numbers of the shown rows not delivered, in the order shown.
QStringList undeliveredShown(const QList<QStringList>& rows)
{
    QStringList numbers;
    for (const QStringList& row : rows) {
        if (row[3] != "success" && !row[2].isEmpty() && !numbers.contains(row[2]))
            numbers.append(row[2]);
    }
    return numbers;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestResend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonFollowsTheListing_data();
    void buttonFollowsTheListing();
    void batchWindowTakesTheNumbers_data();
    void batchWindowTakesTheNumbers();
    void stoppedListingGivesTheRowsShown();
    void confirmSendsAsAPlainBatch();
    void repeatGuardAsksOnlyAboutNumbersNotReportedFailed();
    void demoHistory();

private:
    TFrmLog* log() { return m_platform.program().window<TFrmLog>(); }
    TFrmsy2* batch() { return m_platform.program().window<TFrmsy2>(); }
    QPushButton* logButton(const char* name) { return log()->findChild<QPushButton*>(name); }
    QPushButton* resendButton() { return logButton("ButtonResend"); }
    QPlainTextEdit* batchMemo(const char* name) { return batch()->findChild<QPlainTextEdit*>(name); }
    QString batchLabel(const char* name) { return batch()->findChild<QLabel*>(name)->text(); }
    void query(const QString& text, const QString& mobile = {});
    // Clicks 重发未成功号码 and waits for the batch window; false when it does not open.
    bool resend();
    // The statements since the journal was cleared that write.
    QStringList writes();
    int value(const QString& sqliteSql) { return m_platform.engine().query(sqliteSql).value(0).value(0).toInt(); }

    TestPlatform m_platform;
};

void TestResend::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestResend::init()
{
    QString error;
    QVERIFY2(m_platform.exec(fixture(), &error), qPrintable(error));
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0)));
    logInAndOpen(m_platform, "alice", "N9");
    QVERIFY(log()->isVisible());
}

void TestResend::cleanup()
{
    m_platform.cleanup();
}

void TestResend::query(const QString& text, const QString& mobile)
{
    log()->findChild<QLineEdit*>("Edit1")->setText(text);
    log()->findChild<QLineEdit*>("Edit2")->setText(mobile);
    logButton("Button1")->click();
    QVERIFY(waitForListings(log()));
}

bool TestResend::resend()
{
    m_platform.server().clearJournal();
    m_platform.dialogs().reset();
    resendButton()->click();
    return QTest::qWaitFor([this] { return batch()->isVisible(); }, 60000);
}

QStringList TestResend::writes()
{
    QStringList found;
    for (const QString& text : m_platform.server().journalTexts()) {
        if (db::statementKind(text) != db::StatementKind::Read)
            found.append(text);
    }
    return found;
}

void TestResend::buttonFollowsTheListing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("failed, undetermined and other states") << QString() << QString() << true;
    QTest::newRow("only a state counted nowhere") << QString() << "13800000004" << true;
    QTest::newRow("all delivered") << QString() << "13800000005" << false;
    QTest::newRow("nothing listed") << QString() << "13800000008" << false;
}

void TestResend::buttonFollowsTheListing()
{
    QFETCH(QString, text);
    QFETCH(QString, mobile);
    QVERIFY(!resendButton()->isEnabled());
    QCOMPARE(resendButton()->text(), QString("重发未成功号码"));
    query(text, mobile);
    QTEST(resendButton()->isEnabled(), "enabled");

    // A query that fails leaves nothing to take.
    query(QString());
    QVERIFY(resendButton()->isEnabled());
    m_platform.server().failNext("^select a.mobile", 208, "Invalid object name 't_hassend_log'.");
    query(QString());
    QVERIFY(!resendButton()->isEnabled());
}

void TestResend::batchWindowTakesTheNumbers_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cost");

    QTest::newRow("two texts") << QString() << QStringList{"13800000001", "13800000002", "13800000003", "13800000004"}
                               << QString() << "收件人: 4 个号码 × 计费 0 条 = 0 条, 发送后余额 100 条";
    QTest::newRow("one text, no report") << kSpring << QStringList{"13800000002", "13800000003"} << kSpring
                                         << "收件人: 2 个号码 × 计费 1 条 = 2 条, 发送后余额 98 条";
    QTest::newRow("one text, a row without a number")
        << kMembers << QStringList{"13800000001", "13800000002", "13800000004"} << kMembers
        << "收件人: 3 个号码 × 计费 1 条 = 3 条, 发送后余额 97 条";
}

// The list, count, text and cost line as an import leaves them; the numbers in the order
// the rows are listed; the user told how many; only reads go to the server.
void TestResend::batchWindowTakesTheNumbers()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, numbers);
    QFETCH(QString, text);
    query(filter);
    const QList<QStringList> shown = gridRows(log());
    QVERIFY(!batch()->isVisible());

    QVERIFY(resend());
    const QStringList listed = batchMemo("RichEdit1")->toPlainText().split('\n');
    QCOMPARE(sorted(listed), numbers);
    QCOMPARE(listed, undeliveredShown(shown));
    QCOMPARE(batchLabel("Label6"), QString::number(numbers.size()));
    QTEST(batchMemo("Memo1")->toPlainText(), "text");
    QVERIFY(batch()->findChild<QPushButton*>("Button4")->isEnabled());
    QVERIFY(batch()->findChild<QPushButton*>("Button5")->isEnabled());
    QFETCH(QString, cost);
    QTRY_COMPARE(batchLabel("LabelCost"), cost);
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage notice = m_platform.dialogs().messages().first();
    QVERIFY2(notice.text.startsWith(QString("已取出 %1 个未成功的号码").arg(numbers.size())), qPrintable(notice.text));
    QCOMPARE(notice.icon, Dialogs::Information);

    QCOMPARE(writes(), QStringList());
    QVERIFY(statementsStartingWith(m_platform, "select a.mobile").isEmpty()); // the rows shown, not read again
    QCOMPARE(value("select pid from t_pid"), 17);
    QCOMPARE(value("select count(*) from t_importtemp") + value("select count(*) from t_importtemp_datesend"), 0);
    QVERIFY(log()->isVisible()); // behind the batch window, as it was
}

// The server sends three rows and stalls; after 停止 the numbers are those of the three.
void TestResend::stoppedListingGivesTheRowsShown()
{
    m_platform.server().holdResults("^select a.mobile", 3);
    auto release = qScopeGuard([this] { m_platform.server().holdResults("^select a.mobile", 0); });
    log()->findChild<QLineEdit*>("Edit1")->setText(kMembers);
    logButton("Button1")->click();
    QTRY_COMPARE(gridRows(log()).size(), 3);
    QVERIFY(!resendButton()->isEnabled());
    logButton("Button4")->click();
    QVERIFY(waitForListings(log()));
    const QList<QStringList> shown = gridRows(log());
    QCOMPARE(shown.size(), 3);
    // Of the five rows of that text one is delivered and one has no number: any three
    // hold a number to send to again.
    QVERIFY(resendButton()->isEnabled());
    QVERIFY(resend());
    QCOMPARE(batchMemo("RichEdit1")->toPlainText().split('\n'), undeliveredShown(shown));
    QCOMPARE(writes(), QStringList());
}

// 确定 after the resend sends exactly the statements that a plain batch of the same numbers
// and text sends: the batch number taken, the group, the completion.
void TestResend::confirmSendsAsAPlainBatch()
{
    query(kSpring);
    QVERIFY(resend());
    const QStringList numbers = batchMemo("RichEdit1")->toPlainText().split('\n');
    m_platform.server().clearJournal();
    batch()->findChild<QPushButton*>("Button4")->click();
    const QStringList resent = writes();
    QCOMPARE(resent.size(), 3);
    QCOMPARE(m_platform.dialogs().messages().last().text, QString("号码已成功提交!"));

    // The same numbers imported from a file and the same text typed, from the same state.
    QVERIFY(m_platform.exec(fixture()));
    m_platform.endProgram();
    logInAndOpen(m_platform, "alice", "N11");
    QTemporaryDir folder;
    QFile file(folder.filePath("numbers.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(numbers.join("\r\n").toLatin1() + "\r\n");
    file.close();
    m_platform.dialogs().queueFileName(file.fileName());
    batch()->findChild<QPushButton*>("Button3")->click();
    batchMemo("Memo1")->setPlainText(kSpring);
    m_platform.server().clearJournal();
    batch()->findChild<QPushButton*>("Button4")->click();
    QCOMPARE(writes(), resent);
}

// With the repeat-send guard on, 13800000002 (its send failed) is no repeat; 13800000003
// (no report yet) may have got the text, and the guard asks about it alone.
void TestResend::repeatGuardAsksOnlyAboutNumbersNotReportedFailed()
{
    settings::repeatGuard.setValue(true);
    query(kSpring);
    QVERIFY(resend());
    m_platform.dialogs().reset();
    m_platform.dialogs().queueAnswer(Dialogs::Cancel);
    batch()->findChild<QPushButton*>("Button4")->click();
    QCOMPARE(m_platform.dialogs().messages().first().text,
             QString("列表中有1个号码在24小时内已收到过相同内容的短信。\n是:不再发给这些号码\n否:全部发送\n取消:返回,不发送"));
    QCOMPARE(writes(), QStringList());
}

// The local server's demo account: the sends of the last days, listed and taken as they are.
void TestResend::demoHistory()
{
    TestPlatform demo(true);
    QString error;
    QVERIFY2(demo.start(&error), qPrintable(error));
    m_platform.writeConfig(QStringLiteral("demo\r\n127.0.0.1,%1\r\n\r\n").arg(demo.port()).toLatin1());
    auto restore = qScopeGuard([this] { m_platform.writeConfig(m_platform.configText().toLatin1()); });
    m_platform.clock().setNow(QDateTime::currentDateTime());
    Program& program = m_platform.startProgram();
    typeLogin(program.form2(), "demo_user", "Demo@2026");
    program.form1().findChild<QAction*>("N9")->trigger();
    const QDate today = m_platform.clock().now().date();
    log()->findChild<QLineEdit*>("starttime")->setText(today.addDays(-2).toString("yyyy-MM-dd 00:00:00"));
    query(QString());
    const QList<QStringList> shown = gridRows(log());
    const QStringList expected = undeliveredShown(shown);
    QVERIFY2(!expected.isEmpty(), qPrintable(QString("%1 rows listed").arg(shown.size())));
    qInfo("%lld rows listed, %lld numbers to send to again", qint64(shown.size()), qint64(expected.size()));

    QVERIFY(resend());
    QCOMPARE(batchMemo("RichEdit1")->toPlainText().split('\n'), expected);
    QCOMPARE(batchLabel("Label6"), QString::number(expected.size()));
    QTRY_VERIFY(batchLabel("LabelCost").contains(QString("%1 个号码").arg(expected.size())));
    QCOMPARE(writes(), QStringList());
}

QTEST_MAIN(TestResend)
#include "tst_resend.moc"
