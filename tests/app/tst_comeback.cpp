// After an outage of the server (restarted, or down for a while and back), the user's
// next action reconnects and works, whichever user table the account logged in from.
#include "Program.h"
#include "TestPlatform.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit8.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

class TestComeback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nextActionWorksAfterAnOutage_data();
    void nextActionWorksAfterAnOutage();

private:
    // Opens the account information window and gives the balance it shows.
    QString shownBalance();

    TestPlatform m_platform;
};

void TestComeback::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
    QVERIFY(m_platform.exec(
        {"delete from T_User_new", "delete from T_User",
         "insert into T_User_new (username, userpsw, is_admin, balance, w_time) values ('demo_new', 'pw', 0, 1000, '2010-01-01 00:00:00.000')",
         "insert into T_User (username, userpsw, is_admin, balance, w_time) values ('demo_user', 'pw', 0, 20000, '2010-01-01 00:00:00.000')"}));
}

void TestComeback::cleanup()
{
    m_platform.cleanup();
}

QString TestComeback::shownBalance()
{
    TfrmUserInfo* window = m_platform.program().window<TfrmUserInfo>();
    window->close();
    m_platform.program().form1().findChild<QAction*>("N3")->trigger();
    return window->findChild<QLineEdit*>("Edit7")->text();
}

void TestComeback::nextActionWorksAfterAnOutage_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<bool>("downForAWhile"); // an action is tried while the server is down
    QTest::newRow("T_User_new account, server restarted") << "demo_new" << "1000" << false;
    QTest::newRow("T_User account, server restarted") << "demo_user" << "20000" << false;
    QTest::newRow("T_User_new account, server down, then back") << "demo_new" << "1000" << true;
    QTest::newRow("T_User account, server down, then back") << "demo_user" << "20000" << true;
}

void TestComeback::nextActionWorksAfterAnOutage()
{
    QFETCH(QString, user);
    QFETCH(QString, balance);
    QFETCH(bool, downForAWhile);
    m_platform.startProgram();
    typeLogin(m_platform.program().form2(), user, "pw");
    QVERIFY(m_platform.program().form1().isVisible());
    QCOMPARE(shownBalance(), balance);

    // Killed: every link reset. Down: no new link is taken either.
    if (downForAWhile)
        m_platform.server().stopListening();
    m_platform.server().dropAllConnections();
    if (downForAWhile) {
        m_platform.dialogs().reset();
        shownBalance();
        QCOMPARE(m_platform.dialogs().messages().size(), 1);
        QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
        QVERIFY(!m_platform.program().session().ADOCn1.isOpen());
        QVERIFY(m_platform.server().resumeListening());
    }
    m_platform.dialogs().reset();
    QCOMPARE(shownBalance(), balance);
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

QTEST_MAIN(TestComeback)
#include "tst_comeback.moc"
