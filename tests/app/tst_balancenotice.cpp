// The low-balance notice in the main window's status bar: read at the login and after a
// send or a transfer, shown in red below the threshold of the settings, never in a box.
#include "TestPlatform.h"

#include "Program.h"
#include "Settings.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

using namespace tavrino;

namespace {

const QString kBalanceRead = QStringLiteral("select balance from t_user where username='boss'");

QString notice(int balance)
{
    return QStringLiteral("余额不足提醒:当前余额 %1 条").arg(balance);
}

} // namespace

class TestBalanceNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void atLogin_data();
    void atLogin();
    void afterSendAndTransfers();

private:
    void logIn(int balance);
    QLabel* label() { return m_platform.program().form1().findChild<QLabel*>("LabelBalance"); }
    QWidget* open(const QString& item, const char* windowName);

    test::TestPlatform m_platform;
};

void TestBalanceNotice::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestBalanceNotice::cleanup()
{
    m_platform.cleanup();
}

void TestBalanceNotice::logIn(int balance)
{
    QVERIFY(m_platform.exec({"delete from T_User_new", "delete from T_User", "delete from msg_NotSend",
                             "delete from t_SysTongzhi", "insert into t_SysTongzhi(msg) values ('notice')",
                             QStringLiteral("insert into T_User(username, userpsw, is_admin, balance) "
                                            "values ('boss', 'bb', 1, %1), ('kid', 'kk', 0, 5)")
                                 .arg(balance),
                             "update T_User set father_user = 'boss' where username = 'kid'"}));
    m_platform.startProgram();
    m_platform.server().clearJournal();
    test::typeLogin(m_platform.program().form2(), "boss", "bb");
    QVERIFY(m_platform.program().form1().isVisible());
}

QWidget* TestBalanceNotice::open(const QString& item, const char* windowName)
{
    m_platform.program().form1().findChild<QAction*>(item)->trigger();
    return m_platform.program().form1().findChild<QWidget*>(windowName);
}

void TestBalanceNotice::atLogin_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("balance");
    QTest::addColumn<QString>("shown");

    QTest::newRow("below") << 1000 << 999 << notice(999);
    QTest::newRow("at the threshold") << 1000 << 1000 << "";
    QTest::newRow("above") << 1000 << 5000 << "";
    QTest::newRow("own threshold") << 10 << 9 << notice(9);
    QTest::newRow("off") << 0 << 3 << "";
}

// The balance is read once after the login (not at all when the notice is off); a low
// one shows in red in the status bar and nothing is asked.
void TestBalanceNotice::atLogin()
{
    QFETCH(int, threshold);
    QFETCH(int, balance);
    QFETCH(QString, shown);

    settings::lowBalance.setValue(threshold);
    logIn(balance);

    QCOMPARE(label()->text(), shown);
    QVERIFY(label()->styleSheet().contains("color: red"));
    QCOMPARE(m_platform.program().form1().statusBar()->isVisible(), true);
    QCOMPARE(m_platform.server().journalTexts().count(kBalanceRead), threshold > 0 ? 1 : 0);
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

// A send and each transfer read the balance again once they end; the notice comes and goes
// with it. Reads coming from one action are made once.
void TestBalanceNotice::afterSendAndTransfers()
{
    settings::lowBalance.setValue(1000);
    logIn(1005);
    QCOMPARE(label()->text(), QString());

    QWidget* send = open("N7", "FrmSy1");
    send->findChild<QPlainTextEdit*>("Memo1")->setPlainText("abc");
    send->findChild<QPlainTextEdit*>("edit2")->setPlainText("13900000001\n13900000002\n13900000003\n"
                                                           "13900000004\n13900000005\n13900000006");
    m_platform.server().clearJournal();
    send->findChild<QPushButton*>("Button1")->click();
    QCOMPARE(m_platform.dialogs().messages().last().text, QString("短消息已成功发送!"));
    QTRY_COMPARE(label()->text(), notice(999));
    QCOMPARE(m_platform.server().journalTexts().count(kBalanceRead), 1);
    send->close();

    QWidget* transfer = open("N17", "FrmUserChong");
    auto* combo = transfer->findChild<QComboBox*>("ComboBox1");
    const auto move = [&](const char* option, const char* amountBox, const QString& amount) {
        combo->setFocus();
        QTest::keyClicks(combo, "kid");
        QTest::mouseClick(transfer->findChild<QRadioButton*>(option), Qt::LeftButton);
        transfer->findChild<QLineEdit*>(amountBox)->setText(amount);
        transfer->findChild<QPushButton*>("Button1")->click();
    };
    move("rb1", "Edit2", "100");
    QTRY_COMPARE(label()->text(), notice(899));
    move("rb2", "Edit3", "105");
    QTRY_COMPARE(label()->text(), QString());
    QCOMPARE(m_platform.dialogs().messages().size(), 3); // the three confirmations, nothing more
}

QTEST_MAIN(TestBalanceNotice)
#include "tst_balancenotice.moc"
