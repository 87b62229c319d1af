// The single-send window against the local platform: the statement it sends, its checks
// in their order, and what each refusal leaves behind.
#include "SendFixture.h"

#include "DatabaseSession.h"
#include "Program.h"
#include "Unit3.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// These three statements make up the journal of a successful send, in order: the forbidden words
// are read, then a pid is taken from t_pid, then the send call runs with its arguments.
const QString kSendPrefix = QStringLiteral("exec SendSms_SingleSend ");
const QString kTakePid = QStringLiteral("update t_pid set pid=pid+1 output deleted.pid");
const QString kWords = QStringLiteral("select * from msg_NotSend");

QStringList lines(int n)
{
    return SendFixture::numbers(n);
}

} // namespace

// initTestCase() starts the fixture once. Every test then opens the window through openWindow(),
// which resets the balance and forbidden words, and cleanup() runs after each test.
class TestSingleSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sendsOneStatement_data();
    void sendsOneStatement();
    void refusals_data();
    void refusals();
    void balanceIsReadAtEveryOpening();
    void failedCallKeepsTheNumbersAndUsesThePid();

private:
    TFrmSy1& openWindow(qint64 balance, const QStringList& forbidden = {});
    void fill(TFrmSy1& window, const QString& text, const QString& numbers);
    QPlainTextEdit* edit2(TFrmSy1& window) { return window.findChild<QPlainTextEdit*>("edit2"); }
    void send(TFrmSy1& window) { window.findChild<QPushButton*>("Button1")->click(); }

    SendFixture m_fixture;
};

void TestSingleSend::initTestCase()
{
    QString error;
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void TestSingleSend::cleanup()
{
    m_fixture.cleanup();
}

TFrmSy1& TestSingleSend::openWindow(qint64 balance, const QStringList& forbidden)
{
    // Without a reset login no window can be opened, so the whole run stops here rather than
    // failing a single test.
    if (!m_fixture.reset(balance, forbidden))
        qFatal("no login");
    return m_fixture.open<TFrmSy1>("N7");
}

void TestSingleSend::fill(TFrmSy1& window, const QString& text, const QString& numbers)
{
    window.findChild<QPlainTextEdit*>("Memo1")->setPlainText(text);
    edit2(window)->setPlainText(numbers);
}

void TestSingleSend::sendsOneStatement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("arguments"); // after "exec SendSms_SingleSend "
    QTest::addColumn<QString>("shownBilling");

    // The numbers are sent as one string, each followed by a comma, as in "NUM1,NUM2,". Single
    // quotes in the text and the numbers are doubled. The sixth argument matches the billing shown
    // in Label13, except in the blank-lines case: 10 numbers with 300 characters show 5 and send
    // 5.
    QTest::newRow("the example") << "abc" << "NUM1\nNUM2" << "'u1','NUM1,NUM2,','abc',17,1,1,'0'" << "1";
    QTest::newRow("quotes doubled") << "it's" << "139'1" << "'u1','139''1,','it''s',17,1,1,'0'" << "1";
    // The window counts the blank lines (76: billing 2), the server is billed for the 70 sent.
    QTest::newRow("blank lines not billed") << "\n\n" + QString(70, 'a') + "\n" << "1"
                                            << "'u1','1,','" + QString(70, 'a') + "',17,1,1,'0'" << "2";
    // Numbers are trimmed, but the blank line stays as an empty entry, which gives "1,,3,".
    QTest::newRow("blank line and blanks in the list") << "x" << " 1 \n\n3"
                                                       << "'u1','1,,3,','x',17,1,1,'0'" << "1";
    QTest::newRow("ten numbers, 300 characters") << QString(300, 'z') << lines(10).join('\n')
                                                 << "'u1','" + lines(10).join(',') + ",','" + QString(300, 'z')
                                                        + "',17,1,5,'0'"
                                                 << "5";
    // Line breaks typed as "\n" are sent as "\r\n".
    QTest::newRow("inner line breaks as CR LF") << "a\nb" << "1" << "'u1','1,','a\r\nb',17,1,1,'0'" << "1";
}

// The balance shown may be 1: the client only checks that it is above 0 (the server bills).
void TestSingleSend::sendsOneStatement()
{
    QFETCH(QString, text);
    QFETCH(QString, numbers);
    QFETCH(QString, arguments);

    TFrmSy1& window = openWindow(1);
    QCOMPARE(window.findChild<QLabel*>("Label7")->text(), QStringLiteral("1"));
    // The server balance is raised after the window has shown 1. The label still reads 1 after the
    // send, so the window does not reread the balance when it sends.
    QVERIFY(m_fixture.exec({"update T_User set balance = 100000"}));
    fill(window, text, numbers);
    QTEST(window.findChild<QLabel*>("Label13")->text(), "shownBilling");
    send(window);

    QCOMPARE(m_fixture.journal(), QStringList({kWords, kTakePid, kSendPrefix + arguments}));
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("短消息已成功发送!"));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Question);
    QCOMPARE(m_fixture.dialogs().messages().last().caption, QStringLiteral("提示"));
    // A successful send takes exactly one pid, clears the numbers and keeps the text.
    QCOMPARE(m_fixture.pid(), kFirstPid + 1);
    QCOMPARE(edit2(window)->toPlainText(), QString());
    QCOMPARE(window.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), text);
    QCOMPARE(window.findChild<QLabel*>("Label7")->text(), QStringLiteral("1"));
    QVERIFY(!m_fixture.platform().program().session().ADODs1.isActive());
}

// "wordsRead" fixes the order of the checks. Empty text, missing numbers, a zero balance and
// characters that cannot be saved are refused before the forbidden words are read. The ten-number
// limit comes after that read, and a forbidden word is reported before the limit. Blank lines in
// the numbers still count toward the limit of ten.
void TestSingleSend::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("wordsRead"); // the forbidden-word check ran before the refusal

    const int stop = Dialogs::Stop;
    const int info = Dialogs::Information;
    const int plain = Dialogs::NoIcon;
    QTest::newRow("empty text") << "" << "1" << qint64(5) << "短信内容不能为空" << stop << false;
    QTest::newRow("blank text") << " \n\t " << "1" << qint64(5) << "短信内容不能为空" << stop << false;
    QTest::newRow("no numbers") << "abc" << "" << qint64(5) << "手机号码不能为空" << stop << false;
    QTest::newRow("balance 0") << "abc" << "1" << qint64(0) << "短信发送余额不足,请先充值!" << info << false;
    QTest::newRow("forbidden word") << QString::fromUtf8("特价发票代开") << "1" << qint64(5)
                                    << QString::fromUtf8("群发语中有非法字符:'发票'") << plain << true;
    QTest::newRow("eleven lines, some blank") << "abc" << lines(9).join('\n') + "\n\n\n" << qint64(5)
                                              << "快速发送不能超过10个号码!" << info << true;
    QTest::newRow("eleven lines and a forbidden word: the word first")
        << QString::fromUtf8("发票") << lines(11).join('\n') << qint64(5) << QString::fromUtf8("群发语中有非法字符:'发票'")
        << plain << true;
    QTest::newRow("number outside GBK, its line named")
        << "abc" << QString::fromUtf8("138\n13\u20A9") << qint64(5)
        << QString::fromUtf8("“手机号码”第2行中有无法保存的字符“\u20A9”(U+20A9),请删除或改用其他字符。") << stop << false;
    QTest::newRow("control character inside a number")
        << "abc" << "1\x02" "2" << qint64(5) << "“手机号码”中有控制字符(U+0002),请删除后再试。" << stop << false;
    QTest::newRow("emoji") << QString::fromUtf8("好😀") << "1" << qint64(5)
                           << QString::fromUtf8("“短信内容”中有无法保存的字符“😀”(U+1F600),请删除或改用其他字符。") << stop << false;
}

// Each refusal shows its box, sends nothing and leaves the typed texts and t_pid alone.
void TestSingleSend::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, numbers);
    QFETCH(qint64, balance);
    QFETCH(int, icon);
    QFETCH(bool, wordsRead);

    // The forbidden list holds "发票" and "gift". Each refusal must leave the pid counter unchanged
    // and the typed numbers in edit2.
    TFrmSy1& window = openWindow(balance, {QString::fromUtf8("发票"), "gift"});
    fill(window, text, numbers);
    send(window);

    QTEST(lastMessage(m_fixture.dialogs()), "message");
    QCOMPARE(int(m_fixture.dialogs().messages().last().icon), icon);
    QCOMPARE(m_fixture.journal(), wordsRead ? QStringList{kWords} : QStringList());
    QCOMPARE(m_fixture.pid(), kFirstPid);
    QCOMPARE(edit2(window)->toPlainText(), numbers);
    QVERIFY(!m_fixture.platform().program().session().adods2.isActive());
}

// The second opening is checked through the first reference, so the test expects the same window
// object to come back with the balance read again.
void TestSingleSend::balanceIsReadAtEveryOpening()
{
    TFrmSy1& window = openWindow(42);
    QCOMPARE(window.findChild<QLabel*>("Label7")->text(), QStringLiteral("42"));
    window.close();
    QVERIFY(m_fixture.exec({"update T_User set balance = 7"}));
    m_fixture.open<TFrmSy1>("N7");
    QCOMPARE(window.findChild<QLabel*>("Label7")->text(), QStringLiteral("7"));

    // A balance that is not a whole number stops the send with the general error.
    window.findChild<QLabel*>("Label7")->setText("7.5");
    fill(window, "abc", "1");
    send(window);
    // The balance is taken from the label text as a whole number. "7.5" stops the send with the
    // conversion error before any statement runs, which is why the journal is empty.
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("'7.5' is not a valid integer value."));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Stop);
    QVERIFY(m_fixture.journal().isEmpty());
}

// The next SendSms_SingleSend call fails with code 50000. The pid is taken before that call, so it
// still advances by one. Only the error box is shown, with no success box after it, and the
// numbers stay for another try.
void TestSingleSend::failedCallKeepsTheNumbersAndUsesThePid()
{
    TFrmSy1& window = openWindow(100);
    m_fixture.server().failNext("SendSms_SingleSend", 50000, "refused by the test");
    fill(window, "abc", "1\n2");
    send(window);

    QVERIFY(lastMessage(m_fixture.dialogs()).endsWith(QStringLiteral("refused by the test.")));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Stop);
    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
    QCOMPARE(edit2(window)->toPlainText(), QStringLiteral("1\n2"));
    QCOMPARE(m_fixture.pid(), kFirstPid + 1);
    QVERIFY(!m_fixture.platform().program().session().ADODs1.isActive());
}

QTEST_MAIN(TestSingleSend)
#include "tst_singlesend.moc"
