// The windows on the user's own account against the local platform: account information,
// change password and the recharge log.
#include "AccountsFixture.h"

#include "AccountRules.h"
#include "DatabaseSession.h"
#include "Guard.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit15.h"
#include "Unit2.h"
#include "Unit8.h"
#include "Unit9.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// kNullString and kNullDate are the errors expected when a NULL field is read as text or as a
// date; the tests wrap them with generalErrorText to get the full dialog text.
const QString kNullString = QStringLiteral("Could not convert variant of type (Null) into type (String)");
const QString kNullDate = QStringLiteral("Could not convert variant of type (Null) into type (Date)");

} // namespace

// Each test runs against accounts reset to the same rows and a freshly started program, logs in,
// opens a window through its menu item and then checks the window's controls, the dialogs shown,
// the server's statement journal and the stored rows.
class TestOwnAccount : public QObject
{
    Q_OBJECT

private slots:
    // The platform is started once for all tests; if it fails to start, the test run stops with
    // the platform's own error text.
    void initTestCase();
    void init();
    void cleanup();

    void accountInformation_data();
    void accountInformation();
    void accountInformationFailureKeepsTheBoxes_data();
    void accountInformationFailureKeepsTheBoxes();

    void passwordRefusals_data();
    void passwordRefusals();
    void passwordChange();
    void passwordOfAnAccountOnlyInTUserIsNeverChanged();
    void passwordUpdateFailure();

    void rechargeLog();
    void rechargeLogEmpty();
    void rechargeLogStopsAtANull();

    void controls_data();
    void controls();

private:
    TfrmUserInfo* openAccountInformation();
    QStringList accountBoxes(QWidget* window);
    TFrmPwd* typePasswords(const QString& oldPassword, const QString& newPassword, const QString& confirmation);
    TFrmAddAmountLog* openRechargeLog();
    QStringList gridColumn(QTableView* grid, int column);
    void listRechargeLog(QWidget* window);

    // The local server, its database and the program under test; the tests reach all of them
    // through this member.
    TestPlatform m_platform;
};

void TestOwnAccount::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestOwnAccount::init()
{
    QString error;
    // The tables are reset before the program starts, so a row changed by one test (for example
    // alice's password set to "n'ew") never carries into the next test.
    QVERIFY2(resetAccounts(m_platform, &error), qPrintable(error));
    m_platform.startProgram();
}

void TestOwnAccount::cleanup()
{
    // Stops the program started by init, so each test function begins with a fresh one.
    m_platform.cleanup();
}

TfrmUserInfo* TestOwnAccount::openAccountInformation()
{
    // Menu item N3 opens the account information window; controls_data checks the same item
    // against frmUserInfo.
    triggerMenu(m_platform, QStringLiteral("N3"));
    return m_platform.program().window<TfrmUserInfo>();
}

// Edit1 ... Edit8 in the order of the window, top to bottom.
QStringList TestOwnAccount::accountBoxes(QWidget* window)
{
    QStringList texts;
    // Edit8 is read before Edit7, so the seventh text is the opening date and the eighth is the
    // balance; for alice that gives "2010-05-01" and then "30".
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit8", "Edit7"})
        texts << control<QLineEdit>(window, QString::fromLatin1(name))->text();
    return texts;
}

void TestOwnAccount::accountInformation_data()
{
    // setup runs before the login; boxes are the eight texts in accountBoxes order; statements is
    // the exact server journal the window is expected to produce.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("statements");

    // The window asks t_user_new first and queries t_user only when the first query finds no row:
    // "t_user only" expects both statements, and "both tables" expects just the first.
    const QString fromNew = QStringLiteral("select * from t_user_new where username='%1'");
    const QString fromOld = QStringLiteral("select * from t_user where username='%1'");
    QTest::newRow("t_user_new, time of day dropped")
        << "alice" << "pw1" << QStringList()
        << QStringList{"alice", "陈小姐", "乐学教育", "文三路5号", "0571-8", "0571-9", "2010-05-01", "30"}
        << QStringList{fromNew.arg("alice")};
    QTest::newRow("t_user only")
        << "boss" << "bb" << QStringList()
        << QStringList{"boss", "张经理", "云帆", "人民路1号", "0571-1", "0571-2", "2009-01-02", "100"}
        << QStringList{fromNew.arg("boss"), fromOld.arg("boss")};
    // The stored time '2011-12-31 23:59:59.000' shows as "2011-12-31", and the t_user_new row is
    // used even though boss also exists in T_User.
    QTest::newRow("both tables: t_user_new wins")
        << "boss" << "bb"
        << QStringList{"insert into T_User_new (username, userpsw, is_admin, chinese_name, company_name, address, "
                       "mobile_no, fax, balance, w_time) values ('boss', 'bb', 1, 'N', 'NC', 'NA', 'NM', 'NF', 77, "
                       "'2011-12-31 23:59:59.000')"}
        << QStringList{"boss", "N", "NC", "NA", "NM", "NF", "2011-12-31", "77"} << QStringList{fromNew.arg("boss")};
    // NULL optional texts show as empty boxes with no dialog, unlike a NULL opening date, which
    // fails in accountInformationFailureKeepsTheBoxes.
    QTest::newRow("optional texts NULL")
        << "alice" << "pw1"
        << QStringList{"update T_User_new set chinese_name = NULL, company_name = NULL, address = NULL, "
                       "mobile_no = NULL, fax = NULL"}
        << QStringList{"alice", "", "", "", "", "", "2010-05-01", "30"} << QStringList{fromNew.arg("alice")};
    // The quote is doubled inside both statements ('o''hara'), while the box shows the name
    // exactly as typed.
    QTest::newRow("quote in the name")
        << "o'hara" << "oh"
        << QStringList{"insert into T_User (username, userpsw, balance, w_time) values ('o''hara', 'oh', 3, "
                       "'2012-01-01 00:00:00.000')"}
        << QStringList{"o'hara", "", "", "", "", "", "2012-01-01", "3"}
        << QStringList{fromNew.arg("o''hara"), fromOld.arg("o''hara")};
}

void TestOwnAccount::accountInformation()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, setup);

    QVERIFY(m_platform.exec(setup));
    logIn(m_platform, user, password);
    TfrmUserInfo* window = openAccountInformation();

    QVERIFY(window->isVisible());
    // The window is application-modal, and no dialog may appear while it is shown.
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList());
    QTEST(accountBoxes(window), "boxes");
    QTEST(m_platform.server().journalTexts(), "statements");
    // The data set must be closed once the values have been read, so later statements on the
    // session start clean.
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
    // Every box is disabled, so the user can only read the account information.
    for (QLineEdit* box : window->findChildren<QLineEdit*>())
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));

    // Button1 is the window's only button, "关闭", and it hides the window.
    control<QPushButton>(window, "Button1")->click();
    QVERIFY(!window->isVisible());
}

void TestOwnAccount::accountInformationFailureKeepsTheBoxes_data()
{
    // fault is a statement run after one good showing; error is the text the second showing is
    // expected to report.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("NULL opening date") << "update T_User_new set w_time = NULL" << kNullDate;
    // Once the row is deleted, reading the first text field fails with the NULL-to-String error,
    // not with an empty window.
    QTest::newRow("account removed since the login") << "delete from T_User_new" << kNullString;
}

// Every value is read before any box is written; the data set is closed for the next
// statement, and the next showing after the fault is mended fills the boxes again.
void TestOwnAccount::accountInformationFailureKeepsTheBoxes()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);

    logIn(m_platform, "alice", "pw1");
    TfrmUserInfo* window = openAccountInformation();
    // This is the state from a good showing; the failed showing must leave the boxes exactly as
    // they are here.
    const QStringList before = accountBoxes(window);
    window->close();

    // The balance and the name are changed together with the fault, so any box written before the
    // failing read would differ from before.
    QVERIFY(m_platform.exec({"update T_User_new set balance = 31, chinese_name = 'changed'", fault}));
    openAccountInformation();
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{generalErrorText(error)});
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    // The same window object is shown again, so its boxes still hold the texts from the first
    // showing.
    QCOMPARE(accountBoxes(window), before);
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
    window->close();

    // With no error pointer, only the result of the reset is checked.
    QVERIFY(resetAccounts(m_platform, nullptr));
    QVERIFY(m_platform.exec({"update T_User_new set balance = 31"}));
    openAccountInformation();
    // Once the row is mended the boxes are filled again; the balance of 31 ends up last in the
    // list.
    QCOMPARE(accountBoxes(window).last(), QStringLiteral("31"));
    // Still only the one dialog from the failed showing; the good showing adds none.
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
}

TFrmPwd* TestOwnAccount::typePasswords(const QString& oldPassword, const QString& newPassword,
                                      const QString& confirmation)
{
    // Menu item N6 opens the change-password window.
    triggerMenu(m_platform, QStringLiteral("N6"));
    auto* window = m_platform.program().window<TFrmPwd>();
    control<QLineEdit>(window, "Edit1")->setText(oldPassword);
    control<QLineEdit>(window, "Edit2")->setText(newPassword);
    control<QLineEdit>(window, "Edit3")->setText(confirmation);
    // The window is returned after the press so the caller can check that the boxes kept their
    // texts.
    control<QPushButton>(window, "Button1")->click();
    return window;
}

void TestOwnAccount::passwordRefusals_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("contacted"); // the server was asked for the old password

    // The rows show the order of the checks: an empty old password, then an empty new one, then a
    // mismatched confirmation (case counts), then blanks at the edges, then characters outside
    // GBK. Only after all of these is the server asked for the stored password.
    QTest::newRow("all empty") << "" << "" << "" << "旧密码不能为空" << false;
    QTest::newRow("old empty, others wrong too") << "" << "a" << "b" << "旧密码不能为空" << false;
    QTest::newRow("new empty") << "pw1" << "" << "x" << "新密码不能为空" << false;
    QTest::newRow("confirmation differs in case") << "pw1" << "abc" << "ABC" << "两次输入的密码不一致!" << false;
    QTest::newRow("leading blank") << "pw1" << " abc" << " abc" << accounts::kEdgeBlankPassword << false;
    QTest::newRow("trailing blank") << "pw1" << "abc " << "abc " << accounts::kEdgeBlankPassword << false;
    QTest::newRow("blanks only") << "pw1" << "  " << "  " << accounts::kEdgeBlankPassword << false;
    QTest::newRow("new password outside GBK")
        << "pw1" << QString::fromUtf8("a😀") << QString::fromUtf8("a😀")
        << QString::fromUtf8("“新密码”中有无法保存的字符“😀”(U+1F600),请删除或改用其他字符。") << false;
    // " a" and " b" get the mismatch message rather than the blank message, so the comparison
    // comes before the blank check; the wrong old password is never looked at, because the server
    // is not contacted.
    QTest::newRow("mismatch before blanks") << "wrong" << " a" << " b" << "两次输入的密码不一致!" << false;
    QTest::newRow("wrong old password") << "pw2" << "new" << "new" << "旧密码输入不正确!" << true;
    // The old password is compared with the stored one only after it has been fetched, and the
    // comparison is case-sensitive: "PW1" does not match "pw1".
    QTest::newRow("old password in another case") << "PW1" << "new" << "new" << "旧密码输入不正确!" << true;
}

void TestOwnAccount::passwordRefusals()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(bool, contacted);

    logIn(m_platform, "alice", "pw1");
    TFrmPwd* window = typePasswords(oldPassword, newPassword, confirmation);

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{message});
    QCOMPARE(m_platform.dialogs().messages().first().caption, QStringLiteral("提示"));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    QCOMPARE(m_platform.server().journalTexts(),
             contacted ? QStringList{"select * from t_user_new where username='alice'"} : QStringList());
    // Every refusal leaves the stored password unchanged.
    QCOMPARE(columnTexts(m_platform, "select userpsw from T_User_new"), QStringList{"pw1"});
    QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), oldPassword);
    QCOMPARE(control<QLineEdit>(window, "Edit2")->text(), newPassword);
    QCOMPARE(control<QLineEdit>(window, "Edit3")->text(), confirmation);
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

// The new password is stored as typed (a quote included), the boxes keep their texts,
// so a second press compares the old text with the new password; the next login takes it.
void TestOwnAccount::passwordChange()
{
    logIn(m_platform, "alice", "pw1");
    // The quote in the new password checks the escaping in the update statement.
    TFrmPwd* window = typePasswords("pw1", "n'ew", "n'ew");

    QCOMPARE(m_platform.server().journalTexts(),
             (QStringList{"select * from t_user_new where username='alice'",
                          "update t_user_new set userpsw='n''ew' where username='alice'"}));
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"用户密码已成功修改!"});
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Information);
    QCOMPARE(columnTexts(m_platform, "select userpsw from T_User_new"), QStringList{"n'ew"});
    QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("pw1"));
    // Every password box masks its text with '*' as the style's password character.
    for (auto* box : window->findChildren<QLineEdit*>()) {
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
    }
    QVERIFY(!m_platform.program().session().ADODs1.isActive());

    control<QPushButton>(window, "Button1")->click();
    // The boxes still hold "pw1" as the old password, but the stored password is now "n'ew", so
    // the second press is refused.
    QCOMPARE(shownTexts(m_platform.dialogs()).last(), QStringLiteral("旧密码输入不正确!"));

    control<QPushButton>(window, "Button2")->click();
    QVERIFY(!window->isVisible());
    // A fresh program logs in with the new password; form1 becomes visible only after a successful
    // login.
    m_platform.startProgram();
    typeLogin(m_platform.program().form2(), "alice", "n'ew");
    QVERIFY(m_platform.program().form1().isVisible());
}

void TestOwnAccount::passwordOfAnAccountOnlyInTUserIsNeverChanged()
{
    // boss exists only in T_User; the select on t_user_new finds no row, so the old password
    // counts as wrong and T_User keeps "bb".
    logIn(m_platform, "boss", "bb");
    typePasswords("bb", "new", "new");

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"旧密码输入不正确!"});
    QCOMPARE(columnTexts(m_platform, "select userpsw from T_User where username = 'boss'"), QStringList{"bb"});
}

// A rejected update shows the server's error instead of the success message and leaves
// the data set closed for the next press.
void TestOwnAccount::passwordUpdateFailure()
{
    logIn(m_platform, "alice", "pw1");
    // Only the next statement matching "^update t_user_new" is failed; the later press in this
    // test succeeds.
    m_platform.server().failNext(QStringLiteral("^update t_user_new"), 229, QStringLiteral("permission denied"));
    TFrmPwd* window = typePasswords("pw1", "new", "new");

    QCOMPARE(shownTexts(m_platform.dialogs()).size(), 1);
    QVERIFY2(shownTexts(m_platform.dialogs()).first().contains("permission denied"),
             qPrintable(shownTexts(m_platform.dialogs()).first()));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    // The data set is closed after the failure too, which is why the second press can run its
    // select again.
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
    QCOMPARE(columnTexts(m_platform, "select userpsw from T_User_new"), QStringList{"pw1"});

    control<QPushButton>(window, "Button1")->click();
    QCOMPARE(shownTexts(m_platform.dialogs()).last(), QStringLiteral("用户密码已成功修改!"));
    QCOMPARE(columnTexts(m_platform, "select userpsw from T_User_new"), QStringList{"new"});
}

TFrmAddAmountLog* TestOwnAccount::openRechargeLog()
{
    // Menu item N20 opens the recharge log window.
    triggerMenu(m_platform, QStringLiteral("N20"));
    return m_platform.program().window<TFrmAddAmountLog>();
}

QStringList TestOwnAccount::gridColumn(QTableView* grid, int column)
{
    QStringList texts;
    // Reads each row's display text in one column through the grid's model.
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts << grid->model()->index(row, column).data().toString();
    return texts;
}

// The rows arrive off the window's thread; this waits for the listing's end.
void TestOwnAccount::listRechargeLog(QWidget* window)
{
    control<QPushButton>(window, "Button1")->click();
    // The click only starts the listing; the rows are compared only after waitForListings reports
    // its end.
    QVERIFY(waitForListings(window));
}

// Rows naming the user as the account operated on, each type as its text, once per
// showing; the next showing starts again from the title row.
void TestOwnAccount::rechargeLog()
{
    // Seven rows are inserted. The last one names alice only as the operator, so the listing shows
    // six. The types 1, 2, 3 and 9 show as "充值", "扣帐", "返还失败条数" and "其他".
    QVERIFY(m_platform.exec(
        {"insert into t_addamount_log (oper_user, opered_user, opered_balance, amount, oper_type, w_time) values "
         "('boss', 'alice', 10, 5, 1, '2010-05-01 14:03:09.000'), ('boss', 'alice', 15, 6, 1, '2010-05-02 00:00:00.000'), "
         "('boss', 'alice', 21, 7, 2, '2010-05-03 23:59:59.000'), ('boss', 'alice', 14, 8, 1, '2010-05-04 01:02:03.000'), "
         "('system', 'alice', 22, 2, 3, '2010-05-05 12:00:00.000'), ('boss', 'alice', 24, 1, 9, '2010-05-06 12:00:00.000'), "
         "('alice', 'kid_a', 5, 3, 1, '2010-05-07 12:00:00.000')"}));
    logIn(m_platform, "alice", "pw1");
    TFrmAddAmountLog* window = openRechargeLog();
    auto* grid = control<QTableView>(window, "StringGrid1");
    auto* button1 = control<QPushButton>(window, "Button1");
    // Unlike the account information window, the log is not modal.
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QCOMPARE(grid->model()->rowCount(), 0);
    const QStringList titles{"充值帐户", "被充值帐户", "充值前帐户条数", "充值条数", "充值类别", "操作时间"};
    // The expected column widths in pixels, checked column by column together with the titles.
    const QList<int> widths{100, 100, 100, 80, 100, 150};
    QCOMPARE(grid->model()->columnCount(), 6);
    for (int column = 0; column < 6; ++column) {
        QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(), titles.at(column));
        QCOMPARE(grid->columnWidth(column), widths.at(column));
    }

    listRechargeLog(window);
    QCOMPARE(m_platform.server().journalTexts(),
             QStringList{"select * from t_addamount_log where opered_user='alice'"});
    // The rows appear in the order they were inserted.
    QCOMPARE(gridColumn(grid, 0), (QStringList{"boss", "boss", "boss", "boss", "system", "boss"}));
    QCOMPARE(gridColumn(grid, 1), QStringList(6, "alice"));
    QCOMPARE(gridColumn(grid, 2), (QStringList{"10", "15", "21", "14", "22", "24"}));
    QCOMPARE(gridColumn(grid, 3), (QStringList{"5", "6", "7", "8", "2", "1"}));
    QCOMPARE(gridColumn(grid, 4), (QStringList{"充值", "充值", "扣帐", "充值", "返还失败条数", "其他"}));
    // Stored times lose their milliseconds: '2010-05-01 14:03:09.000' shows as "2010-05-01
    // 14:03:09".
    QCOMPARE(gridColumn(grid, 5).first(3),
             (QStringList{"2010-05-01 14:03:09", "2010-05-02 00:00:00", "2010-05-03 23:59:59"}));
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"查询完成!"});
    // The completion message uses the question icon, not the information icon.
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
    // After a successful listing, 查询 is disabled for the rest of this showing.
    QVERIFY(!button1->isEnabled());
    QVERIFY(!m_platform.program().session().ADODs1.isActive());

    button1->click(); // disabled: no second query in this showing
    QCOMPARE(m_platform.server().journalTexts().size(), 1);

    control<QPushButton>(window, "Button2")->click();
    QVERIFY(!window->isVisible());
    // Hiding and reopening the window empties the grid and enables 查询 again, so a second query
    // reaches the server.
    openRechargeLog();
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(button1->isEnabled());
    listRechargeLog(window);
    QCOMPARE(m_platform.server().journalTexts().size(), 2);
}

// Rows where the user only made the operation are not his log.
void TestOwnAccount::rechargeLogEmpty()
{
    // boss is only the operator on this row, so his own log is empty.
    QVERIFY(m_platform.exec({"insert into t_addamount_log (oper_user, opered_user, opered_balance, amount, "
                             "oper_type, w_time) values ('boss', 'kid_a', 5, 3, 1, '2010-05-07 12:00:00.000')"}));
    logIn(m_platform, "boss", "bb");
    TFrmAddAmountLog* window = openRechargeLog();
    listRechargeLog(window);

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"没有充值记录!"});
    QCOMPARE(control<QTableView>(window, "StringGrid1")->model()->rowCount(), 0);
    // After an empty result, 查询 stays enabled, unlike after a successful listing.
    QVERIFY(control<QPushButton>(window, "Button1")->isEnabled());
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

// A NULL stops the listing: the rows written stay, "查询" may run again.
void TestOwnAccount::rechargeLogStopsAtANull()
{
    // The second row has a NULL amount and the third a NULL type; the listing stops at the second
    // row.
    QVERIFY(m_platform.exec(
        {"insert into t_addamount_log (oper_user, opered_user, opered_balance, amount, oper_type, w_time) values "
         "('boss', 'alice', 10, 5, 1, '2010-05-01 14:03:09.000'), ('boss', 'alice', 15, NULL, 1, "
         "'2010-05-02 00:00:00.000'), ('boss', 'alice', 15, 6, NULL, '2010-05-02 00:00:00.000')"}));
    logIn(m_platform, "alice", "pw1");
    TFrmAddAmountLog* window = openRechargeLog();
    listRechargeLog(window);

    auto* grid = control<QTableView>(window, "StringGrid1");
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{generalErrorText(kNullString)});
    // The grid holds three rows even though only the first was written completely.
    QCOMPARE(grid->model()->rowCount(), 3);
    // The row with the NULL keeps the cells written before it; the next row stays empty.
    QCOMPARE(gridColumn(grid, 2), (QStringList{"10", "15", ""}));
    QCOMPARE(gridColumn(grid, 3), (QStringList{"5", "", ""}));
    QCOMPARE(gridColumn(grid, 5), (QStringList{"2010-05-01 14:03:09", "", ""}));
    QVERIFY(control<QPushButton>(window, "Button1")->isEnabled());
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

void TestOwnAccount::controls_data()
{
    // item is the menu entry and window the object name of the window it opens; texts list label
    // or button texts with the label's buddy; tabOrder's first control gets focus and Tab must
    // visit the rest in order.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("texts"); // "control|text|buddy" (no buddy: empty)
    QTest::addColumn<QStringList>("tabOrder");

    // Several windows share this pair of buttons, and the two child-user windows share recordTabs
    // after their first control.
    const QStringList closing{"Button1|确定|", "Button2|取消|"};
    const QStringList contact{"Label2|姓 名:|Edit2", "Label3|公司名:|Edit3", "Label4|公司地址:|Edit4",
                              "Label5|电 话:|Edit5", "Label6|传  真:|Edit6"};
    const QStringList recordTabs{"Edit7", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Button1", "Button2"};
    // Only Button1 is in the tab order, because every box in this window is disabled.
    QTest::newRow("account information")
        << "N3" << "frmUserInfo"
        << QStringList{"Label1|用户名:|Edit1", "Label8|开户日期:|Edit8", "Label7|帐户余额:|Edit7", "Button1|关闭|"}
               + contact
        << QStringList{"Button1"};
    QTest::newRow("change password")
        << "N6" << "FrmPwd"
        << QStringList{"Label1|旧密码:|Edit1", "Label2|新密码:|Edit2", "Label3|新密码确认:|Edit3"} + closing
        << QStringList{"Edit1", "Edit2", "Edit3", "Button1", "Button2"};
    QTest::newRow("add child user")
        << "N15" << "FrmAddUser"
        << QStringList{"Label1|用户名:|Edit1", "Label7|密 码:|Edit7",
                       "Label8|[必填项] 用户名为英文字母A-Z,或数字组成,不能超过15个字符|",
                       "Label9|[必填项] 密码为英文字母A-Z,或数字组成,不能超过15个字符|"}
               + contact + closing
        << QStringList{"Edit1"} + recordTabs;
    QTest::newRow("modify child user")
        << "N16" << "FrmChilduser"
        << QStringList{"Label8|请选择子用户:|ComboBox1", "Label1|用户名:|Edit1", "Label7|密 码:|Edit7",
                       "Label9|余　额:|Edit8", "Button1|修改|", "Button2|取消|"}
               + contact
        << QStringList{"ComboBox1"} + recordTabs;
    QTest::newRow("recharge and deduct")
        << "N17" << "FrmUserChong"
        << QStringList{"Label8|请选择子用户:|ComboBox1", "rb1|充值　　当前可用余额是：|",
                       "rb2|扣帐（从子帐号中扣除条数到父帐号）|", "Label1|请输入充值条数：|Edit2",
                       "Label3|当前可用余额：|Edit4", "Label2|请输入充值条数：|Edit3"}
               + closing
        << QStringList{"ComboBox1", "Edit2", "Edit3", "Button1", "Button2"};
    // In the recharge log, Tab moves from the buttons into the grid.
    QTest::newRow("recharge log") << "N20" << "FrmAddAmountLog" << QStringList{"Button1|查询|", "Button2|退出|"}
                                  << QStringList{"Button1", "Button2", "StringGrid1"};
}

// Captions, the labels' boxes, the place, and Tab through the controls the user can reach.
void TestOwnAccount::controls()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, tabOrder);

    logIn(m_platform, "boss", "bb");
    triggerMenu(m_platform, item);
    // The window is looked up by object name among form1's direct children.
    auto* opened = m_platform.program().form1().findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
    QVERIFY(opened && opened->isVisible());
    for (const QString& entry : texts) {
        const QStringList parts = entry.split(u'|');
        auto* widget = control<QWidget>(opened, parts.at(0));
        QVERIFY2(widget, qPrintable(entry));
        // Labels are checked for their text and their buddy's name; any other control is taken as
        // a button and only its text is compared.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), parts.at(1));
            QCOMPARE(label->buddy() ? label->buddy()->objectName() : QString(), parts.at(2));
        } else {
            QCOMPARE(qobject_cast<QAbstractButton*>(widget)->text(), parts.at(1));
        }
    }

    // Centred on the main window, the recharge log on the screen.
    const QRect area = window == "FrmAddAmountLog" ? opened->screen()->availableGeometry()
                                                   : m_platform.program().form1().frameGeometry();
    QCOMPARE(opened->frameGeometry().center(), area.center());

    // Waiting until the window is active makes sure the Tab key presses reach its controls.
    opened->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(opened));
    control<QWidget>(opened, tabOrder.first())->setFocus();
    for (const QString& next : tabOrder.mid(1)) {
        // Each Tab goes to whichever widget has focus now, and the widget that gets focus next
        // must carry the expected name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget(), qPrintable(next));
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
}

QTEST_MAIN(TestOwnAccount)
#include "tst_ownaccount.moc"
