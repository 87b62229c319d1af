// The administrator's windows on child accounts against the local platform: add child
// user, modify child user, recharge and deduct.
#include "AccountsFixture.h"

#include "AccountRules.h"
#include "DatabaseSession.h"
#include "Guard.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit13.h"
#include "Unit8.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// This is the statement the child windows send when they open: the children of the logged-in
// administrator "boss". Tests compare the journal against it.
const QString kChildren = QStringLiteral("select * from t_user where father_user='boss'");
// The conversion message, with %1 for the refused text. In dialogs it appears wrapped by
// generalErrorText.
const QString kNotAnInteger = QStringLiteral("'%1' is not a valid integer value");

// Edit1, Edit7, Edit2 ... Edit6: the order the user procedures take.
const QStringList kRecordBoxes = {"Edit1", "Edit7", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"};

// Reads the texts of the named line edits in the order given, so it can be compared with a
// QStringList.
QStringList boxTexts(QWidget* window, const QStringList& names)
{
    QStringList texts;
    for (const QString& name : names)
        texts << control<QLineEdit>(window, name)->text();
    return texts;
}

// Sets each named box to the text at the same position. texts must have at least as many entries
// as names.
void typeInto(QWidget* window, const QStringList& names, const QStringList& texts)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        control<QLineEdit>(window, names.at(i))->setText(texts.at(i));
}

// Collects the list's entries in display order, so both the content and the order of the child
// list are checked.
QStringList comboEntries(QComboBox* combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

} // namespace

namespace {

// The read of the credit log before a transfer, which tells after a lost reply whether it was done.
QString transferLogCount(int type, int amount)
{
    // Builds the count query the window sends before the transfer procedure. The type is 1 for a
    // recharge and 2 for a deduct. For example, transferLogCount(1, 100) asks for recharge rows of
    // 100 from boss to kid_a.
    return QStringLiteral("select count(*) as kk from t_addamount_log where oper_user='boss' and opered_user='kid_a' "
                          "and oper_type=%1 and amount=%2")
        .arg(type)
        .arg(amount);
}

} // namespace

// The platform starts once for the whole case. Before each test, init resets the accounts,
// restarts the program and logs in as boss, so figures such as five users and balances of 100 for
// boss and 5 for kid_a hold in every test.
class TestChildUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addChild();
    void addChildRefusals_data();
    void addChildRefusals();
    void addChildRejectedByTheServer();

    void childList();
    void completion_data();
    void completion();
    void modifyChild();
    void modifyChildWithoutChildIsRefused();
    void modifyChildRefusals_data();
    void modifyChildRefusals();
    void loadingKeepsTheBoxesWhenNothingOrNullIsRead();

    void rechargeAmounts_data();
    void rechargeAmounts();
    void deduct_data();
    void deduct();
    void onlyTheChosenChildIsCredited();
    void choosingAnotherChildResetsTheOperation();
    void serverRefusalKeepsTheAmount();
    void rechargeShowsInTheAccountWindow();

private:
    QWidget* openAddUser();
    QComboBox* openChildWindow(const QString& menuItem, QWidget** window);
    void choose(QComboBox* combo, const QString& typed);
    void eraseByKeys(QComboBox* combo);
    void selectOption(QWidget* window, const QString& option, const QString& amountBox, const QString& amount);

    // The local platform gives the tests its server journal and failure injection, the recorded
    // dialogs, and the running program.
    TestPlatform m_platform;
};

void TestChildUsers::initTestCase()
{
    QString error;
    // If the platform cannot start, the whole case stops here and reports the error text.
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestChildUsers::init()
{
    QString error;
    // The reset must come before startProgram, so the program reads the fresh accounts when boss
    // logs in.
    QVERIFY2(resetAccounts(m_platform, &error), qPrintable(error));
    m_platform.startProgram();
    logIn(m_platform, "boss", "bb");
}

void TestChildUsers::cleanup()
{
    // Cleaning up after every test keeps windows and dialogs from one test out of the next.
    m_platform.cleanup();
}

QWidget* TestChildUsers::openAddUser()
{
    // Menu item N15 opens the add-user window, which is then fetched by its type.
    triggerMenu(m_platform, QStringLiteral("N15"));
    return m_platform.program().window<TFrmAddUser>();
}

QComboBox* TestChildUsers::openChildWindow(const QString& menuItem, QWidget** window)
{
    // "N16" opens the modify window, FrmChilduser. Any other item is taken to open FrmUserChong,
    // the recharge and deduct window. Either one is found by object name under form1 and returned
    // through the out-parameter.
    triggerMenu(m_platform, menuItem);
    *window = m_platform.program().form1().findChild<QWidget*>(
        menuItem == "N16" ? QStringLiteral("FrmChilduser") : QStringLiteral("FrmUserChong"));
    return control<QComboBox>(*window, "ComboBox1");
}

// Types into the list's edit field as the user would, key by key.
void TestChildUsers::choose(QComboBox* combo, const QString& typed)
{
    // The list needs focus so the key clicks reach its edit field and its completion runs as it
    // would for a keyboard user.
    combo->setFocus();
    QTest::keyClicks(combo, typed);
}

void TestChildUsers::eraseByKeys(QComboBox* combo)
{
    combo->setFocus();
    // Ctrl+A then Backspace empties the field through key events, so the window's edit handlers
    // run. setText would bypass them.
    QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(combo, Qt::Key_Backspace);
}

void TestChildUsers::selectOption(QWidget* window, const QString& option, const QString& amountBox,
                                  const QString& amount)
{
    // A real mouse click runs the window's click handler, which a plain setChecked would skip. The
    // amount is typed after the option is chosen.
    QTest::mouseClick(control<QRadioButton>(window, option), Qt::LeftButton);
    control<QLineEdit>(window, amountBox)->setText(amount);
}

// ---- add child user -------------------------------------------------------------------

// The seven texts go as typed, the optional ones empty, the administrator last; the new
// account is the administrator's child and the boxes are emptied.
void TestChildUsers::addChild()
{
    QWidget* window = openAddUser();
    QCOMPARE(window->windowModality(), Qt::NonModal);
    typeInto(window, kRecordBoxes, {"new'kid", "pw 1", "", "Co", "", "", "Fax"});
    control<QPushButton>(window, "Button1")->click();

    // The name is looked up in t_user and then in t_user_new before the procedure is called. The
    // quote in new'kid is doubled in all three statements.
    QCOMPARE(m_platform.server().journalTexts(),
             (QStringList{"select * from t_user where username='new''kid'",
                          "select * from t_user_new where username='new''kid'",
                          "exec pro_add_new_user 'new''kid','pw 1','','Co','','','Fax','boss'"}));
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"恭喜您,新用户添加成功!"});
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Information);
    // The columns are joined with || on the server, so one string checks the parent, the password
    // and the fax together.
    QCOMPARE(columnTexts(m_platform, "select father_user || '/' || userpsw || '/' || fax from T_User "
                                     "where username = 'new''kid'"),
             QStringList{"boss/pw 1/Fax"});
    QCOMPARE(boxTexts(window, kRecordBoxes), QStringList(7, QString()));
    // The data set must be closed once the add has finished.
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

void TestChildUsers::addChildRefusals_data()
{
    QTest::addColumn<QStringList>("typed"); // name, password, holder, company, address, telephone, fax
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lookups");

    const QStringList ok{"kid_c", "pw", "h", "c", "a", "t", "f"};
    // with(box, text) copies the valid row and replaces one box, so each row fails for a single
    // reason.
    const auto with = [&ok](int box, const QString& text) {
        QStringList typed = ok;
        typed[box] = text;
        return typed;
    };
    // The password is emptied and replaceInStrings also clears the name, so the name refusal must
    // win over the password refusal.
    QTest::newRow("empty name") << with(1, "").replaceInStrings("kid_c", "") << "对不起,用户名不能为空!" << 0;
    QTest::newRow("empty password") << with(1, "") << "对不起,密码不能为空!" << 0;
    QTest::newRow("name with a leading blank") << with(0, " kid_c") << accounts::kEdgeBlankName << 0;
    QTest::newRow("name with a trailing tab") << with(0, "kid_c\t") << accounts::kEdgeBlankName << 0;
    QTest::newRow("password blanks only") << with(1, "   ") << accounts::kEdgeBlankPassword << 0;
    QTest::newRow("password trailing blank") << with(1, "pw ") << accounts::kEdgeBlankPassword << 0;
    QTest::newRow("password outside GBK")
        << with(1, QString::fromUtf8("p😀w")) << QString::fromUtf8("“密码”中有无法保存的字符“😀”(U+1F600),请删除或改用其他字符。") << 0;
    QTest::newRow("holder with a NUL") << with(2, QString("a") + QChar(0) + "b")
                                       << "“姓名”中有控制字符(U+0000),请删除后再试。" << 0;
    QTest::newRow("company with a line break") << with(3, "c\nd") << "“公司名”只能填一行,请删除其中的换行。" << 0;
    QTest::newRow("address outside GBK") << with(4, QString::fromUtf8("路\u20A9")) 
                                         << QString::fromUtf8("“公司地址”中有无法保存的字符“\u20A9”(U+20A9),请删除或改用其他字符。")
                                         << 0;
    QTest::newRow("telephone with a tab") << with(5, "1\t2") << "“电话”中有控制字符(U+0009),请删除后再试。" << 0;
    QTest::newRow("fax with a C1 control") << with(6, QString("1") + QChar(0x85))
                                           << "“传真”中有控制字符(U+0085),请删除后再试。" << 0;
    // lookups counts the statements sent before the refusal: 0 for local checks, 1 when t_user
    // already holds the name, and 2 when only t_user_new does. "KID_A" matches kid_a regardless of
    // case.
    QTest::newRow("in t_user, other case") << with(0, "KID_A") << "对不起,该用户名已存在!" << 1;
    QTest::newRow("in t_user_new only") << with(0, "alice") << "对不起,该用户名已存在!" << 2;
}

// Refusals in order, each after the lookups it needs; nothing is created or emptied.
void TestChildUsers::addChildRefusals()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(int, lookups);

    QWidget* window = openAddUser();
    typeInto(window, kRecordBoxes, typed);
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{message});
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
    QCOMPARE(m_platform.server().journalTexts().size(), lookups);
    // Five users is the count after the reset, which shows nothing was created.
    QCOMPARE(columnTexts(m_platform, "select count(*) from T_User"), QStringList{"5"});
    QCOMPARE(boxTexts(window, kRecordBoxes), typed);
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

void TestChildUsers::addChildRejectedByTheServer()
{
    // failNext makes the next statement matching the pattern fail with code 50000 and the given
    // text. The server's text must reach the dialog with the Stop icon.
    m_platform.server().failNext(QStringLiteral("^exec pro_add_new_user"), 50000, QStringLiteral("no room"));
    QWidget* window = openAddUser();
    const QStringList typed{"kid_c", "pw", "", "", "", "", ""};
    typeInto(window, kRecordBoxes, typed);
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()).size(), 1);
    QVERIFY(shownTexts(m_platform.dialogs()).first().contains("no room"));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    QCOMPARE(boxTexts(window, kRecordBoxes), typed);
}

// ---- modify child user ----------------------------------------------------------------

// Only the administrator's own children, once each at every showing.
void TestChildUsers::childList()
{
    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N16", &window);
    QCOMPARE(window->windowModality(), Qt::NonModal);
    // Opening the window sends exactly one statement, the children query.
    QCOMPARE(m_platform.server().journalTexts(), QStringList{kChildren});
    QCOMPARE(comboEntries(combo), (QStringList{"kid_a", "Kid_b"}));
    QVERIFY(combo->currentText().isEmpty());

    choose(combo, "kid_a");
    // Choosing kid_a first gives Button2 something to empty, including the balance box Edit8.
    control<QPushButton>(window, "Button2")->click(); // "取消" empties the window
    QVERIFY(!window->isVisible());
    QCOMPARE(comboEntries(combo), QStringList());
    QCOMPARE(boxTexts(window, kRecordBoxes + QStringList{"Edit8"}), QStringList(8, QString()));
    // A child inserted directly on the server appears at the next opening, which shows the list is
    // read again rather than added to.
    QVERIFY(m_platform.exec({"insert into T_User (username, userpsw, father_user) values ('kid_c', 'kc', 'boss')"}));
    openChildWindow("N16", &window);
    QCOMPARE(comboEntries(combo), (QStringList{"kid_a", "Kid_b", "kid_c"}));
    QVERIFY(combo->currentText().isEmpty());

    choose(combo, "kid_c");
    // Closing the window keeps the name and the loaded record, and reopening neither duplicates
    // entries nor clears the choice.
    window->close(); // the close box keeps what the window holds
    openChildWindow("N16", &window);
    QCOMPARE(comboEntries(combo), (QStringList{"kid_a", "Kid_b", "kid_c"}));
    QCOMPARE(combo->currentText(), QStringLiteral("kid_c"));
    QCOMPARE(control<QLineEdit>(window, "Edit7")->text(), QStringLiteral("kc"));
}

void TestChildUsers::completion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");        // the edit field after typing
    // loads lists each child record the window requests, in order. The last one is the name left
    // in Edit1.
    QTest::addColumn<QStringList>("loads");   // the children loaded, in order

    QTest::newRow("prefix") << "kid_" << "kid_a" << QStringList{"kid_a"};
    QTest::newRow("whole name, loaded once") << "kid_a" << "kid_a" << QStringList{"kid_a"};
    QTest::newRow("prefix in upper case") << "KID_" << "kid_a" << QStringList{"kid_a"};
    QTest::newRow("second entry, other case") << "kid_B" << "Kid_b" << QStringList{"kid_a", "Kid_b"};
    QTest::newRow("no entry begins so") << "zed" << "zed" << QStringList();
    // keyClicks sends "\b" as Backspace, which removes the completed suffix. kid_a was already
    // loaded while the completion was shown.
    QTest::newRow("backspace takes the completion away") << "kid\b" << "kid" << QStringList{"kid_a"};
}

// Completing a typed prefix chooses the entry and loads it; text that begins no name
// stays as typed and loads nothing.
void TestChildUsers::completion()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QStringList, loads);

    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N16", &window);
    choose(combo, typed);

    QCOMPARE(combo->currentText(), text);
    QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), loads.isEmpty() ? QString() : loads.last());
    QStringList statements;
    for (const QString& child : loads)
        statements << "select * from t_user where username='" + child + "'";
    // mid(1) skips the children query sent at opening.
    QCOMPARE(m_platform.server().journalTexts().mid(1), statements);
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

// The record is loaded with the password in clear; the edited values go as they stand;
// the boxes are emptied, the name stays in the list.
void TestChildUsers::modifyChild()
{
    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N16", &window);
    // A NULL fax must load as an empty box rather than fail.
    QVERIFY(m_platform.exec({"update T_User set fax = NULL where username = 'kid_a'"}));
    choose(combo, "kid_a");
    // The eighth value is the balance in Edit8. Edit8 and the name box Edit1 are read-only, and
    // the password is shown in clear.
    QCOMPARE(boxTexts(window, kRecordBoxes + QStringList{"Edit8"}),
             (QStringList{"kid_a", "ka", "李小姐", "华东", "东路2号", "138", "", "5"}));
    QVERIFY(!control<QLineEdit>(window, "Edit1")->isEnabled());
    QVERIFY(!control<QLineEdit>(window, "Edit8")->isEnabled());
    QCOMPARE(control<QLineEdit>(window, "Edit7")->echoMode(), QLineEdit::Normal);

    control<QLineEdit>(window, "Edit7")->setText("new pw");
    control<QLineEdit>(window, "Edit3")->setText("华东's");
    // Clearing the journal here leaves only the procedure statement to compare. The procedure gets
    // seven values and no balance.
    m_platform.server().clearJournal();
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(m_platform.server().journalTexts(),
             QStringList{"exec pro_modify_user 'kid_a','new pw','李小姐','华东''s','东路2号','138',''"});
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"恭喜您,用户信息修改成功!"});
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Information);
    QCOMPARE(columnTexts(m_platform, "select userpsw || '/' || company_name || '/' || balance from T_User "
                                     "where username = 'kid_a'"),
             QStringList{"new pw/华东's/5"});
    QCOMPARE(boxTexts(window, kRecordBoxes + QStringList{"Edit8"}), QStringList(8, QString()));
    QCOMPARE(combo->currentText(), QStringLiteral("kid_a"));
}

// Mended: with no child loaded, seven empty values would be sent and reported as saved.
void TestChildUsers::modifyChildWithoutChildIsRefused()
{
    QWidget* window = nullptr;
    openChildWindow("N16", &window);
    control<QLineEdit>(window, "Edit2")->setText("typed without a child");
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"请选择子用户!"});
    // Only the children query was sent, so the refusal happens before any statement reaches the
    // server.
    QCOMPARE(m_platform.server().journalTexts(), QStringList{kChildren});
}

void TestChildUsers::modifyChildRefusals_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Each row changes one box of kid_a's loaded record before saving.
    QTest::newRow("emptied password") << "Edit7" << "" << "对不起,密码不能为空!";
    QTest::newRow("password with a leading blank") << "Edit7" << " ka" << accounts::kEdgeBlankPassword;
    QTest::newRow("password with a trailing blank") << "Edit7" << "ka " << accounts::kEdgeBlankPassword;
    QTest::newRow("password outside GBK") << "Edit7" << QString::fromUtf8("k\u20A9")
                                          << QString::fromUtf8("“密码”中有无法保存的字符“\u20A9”(U+20A9),请删除或改用其他字符。");
    QTest::newRow("address with a line break") << "Edit4" << "a\r\nb" << "“公司地址”只能填一行,请删除其中的换行。";
    QTest::newRow("telephone with a NUL") << "Edit5" << QString("1") + QChar(0) << "“电话”中有控制字符(U+0000),请删除后再试。";
}

// A password the login could never match, or a value the server cannot store, is refused
// before anything is sent; the boxes keep what was typed.
void TestChildUsers::modifyChildRefusals()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);

    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N16", &window);
    choose(combo, "kid_a");
    control<QLineEdit>(window, box)->setText(text);
    // The boxes are read after the edit, so the comparison checks that the refusal leaves them
    // exactly as typed.
    const QStringList typed = boxTexts(window, kRecordBoxes);
    m_platform.server().clearJournal();
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{message});
    QCOMPARE(m_platform.server().journalTexts(), QStringList());
    QCOMPARE(boxTexts(window, kRecordBoxes), typed);
    // The server still holds the old password "ka".
    QCOMPARE(columnTexts(m_platform, "select userpsw from T_User where username = 'kid_a'"), QStringList{"ka"});
}

// A child removed since the list was filled loads nothing; a NULL password fails the
// load before any box is written, and the data set is left closed.
void TestChildUsers::loadingKeepsTheBoxesWhenNothingOrNullIsRead()
{
    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N16", &window);
    choose(combo, "kid_a");
    const QStringList loaded = boxTexts(window, kRecordBoxes);

    // Kid_b is deleted on the server after the list was filled. Choosing it afterwards must load
    // nothing and leave kid_a's boxes in place.
    QVERIFY(m_platform.exec({"delete from T_User where username = 'Kid_b'"}));
    eraseByKeys(combo);
    choose(combo, "Kid_b");
    QCOMPARE(boxTexts(window, kRecordBoxes), loaded);
    QVERIFY(m_platform.dialogs().messages().isEmpty());

    // A NULL password makes the load throw. The conversion message is shown, no box changes, and
    // the data set is closed.
    QVERIFY(m_platform.exec({"update T_User set userpsw = NULL, chinese_name = 'x' where username = 'kid_a'"}));

    eraseByKeys(combo);
    choose(combo, "kid_a");
    QCOMPARE(shownTexts(m_platform.dialogs()),
             QStringList{generalErrorText("Could not convert variant of type (Null) into type (String)")});
    QCOMPARE(boxTexts(window, kRecordBoxes), loaded);
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

// ---- recharge and deduct --------------------------------------------------------------

void TestChildUsers::rechargeAmounts_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    // 0 means the window refuses locally and sends nothing.
    QTest::addColumn<int>("sent"); // the amount sent, or 0

    QTest::newRow("whole balance") << "100" << "充值成功!" << 100;
    // "007" is parsed to 7 and sent as plain 7.
    QTest::newRow("leading zeros sent plain") << "007" << "充值成功!" << 7;
    QTest::newRow("one more than the balance") << "101" << "充值条数不能大于可用余额!" << 0;
    QTest::newRow("zero") << "0" << "充值条数不能小于或为0!" << 0;
    QTest::newRow("empty") << "" << "请输入充值条数!!" << 0;
    QTest::newRow("decimal") << "1.5" << generalErrorText(kNotAnInteger.arg("1.5")) << 0;
    QTest::newRow("word") << "ten" << generalErrorText(kNotAnInteger.arg("ten")) << 0;
    QTest::newRow("control character") << "1\t0" << "“充值条数”中有控制字符(U+0009),请删除后再试。" << 0;
}

// The administrator's balance as read is shown and checked; an accepted recharge moves
// the credit on the server and logs it; a refused one keeps the typed amount.
void TestChildUsers::rechargeAmounts()
{
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(int, sent);

    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N17", &window);
    auto* rb1 = control<QRadioButton>(window, "rb1");
    // The recharge option stays disabled until a child is chosen.
    QVERIFY(!rb1->isEnabled());
    choose(combo, "kid_a");
    QVERIFY(rb1->isEnabled());
    QVERIFY(!rb1->isChecked());
    selectOption(window, "rb1", "Edit2", amount);
    // Edit1 shows boss's balance as read, 100, which the window checks the amount against.
    QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("100"));
    m_platform.server().clearJournal();
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{message});
    QVERIFY(rb1->isChecked());
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
    // On a local refusal, nothing is sent, the typed amount stays, and the balances stay at 100
    // and 5.
    if (sent == 0) {
        QVERIFY(m_platform.server().journalTexts().isEmpty());
        QCOMPARE(control<QLineEdit>(window, "Edit2")->text(), amount);
        QCOMPARE(columnTexts(m_platform, "select balance from T_User where username in ('boss', 'kid_a') "
                                         "order by username"),
                 (QStringList{"100", "5"}));
        return;
    }
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
    // The log count query is sent before the procedure call.
    QCOMPARE(m_platform.server().journalTexts(),
             (QStringList{transferLogCount(1, sent),
                          QStringLiteral("exec pro_Add_amount 'boss','kid_a','100','5',1,'%1',%1").arg(sent)}));
    QCOMPARE(columnTexts(m_platform, "select balance from T_User where username in ('boss', 'kid_a') "
                                     "order by username"),
             (QStringList{QString::number(100 - sent), QString::number(5 + sent)}));
    QCOMPARE(columnTexts(m_platform, "select oper_user || '/' || opered_user || '/' || opered_balance || '/' || "
                                     "amount || '/' || oper_type from t_addamount_log"),
             QStringList{QStringLiteral("boss/kid_a/5/%1/1").arg(sent)});
    // After a success the amounts and the name are cleared, but the list entries remain.
    QCOMPARE(boxTexts(window, {"Edit1", "Edit2", "Edit3", "Edit4"}), QStringList(4, QString()));
    QVERIFY(combo->currentText().isEmpty());
    QCOMPARE(comboEntries(combo), (QStringList{"kid_a", "Kid_b"}));
}

void TestChildUsers::deduct_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("sent");

    QTest::newRow("whole child balance") << "5" << "扣帐成功!" << 5;
    QTest::newRow("one more") << "6" << "扣帐条数不能大于可用余额!" << 0;
    QTest::newRow("zero") << "0" << "扣帐条数不能小于或为0!" << 0;
    QTest::newRow("empty") << "" << "请输入充值条数!!" << 0;
}

void TestChildUsers::deduct()
{
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(int, sent);

    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N17", &window);
    // "KID_A" completes to kid_a. The deduct option uses Edit3 for the amount and shows the
    // child's balance in Edit4, while Edit1 stays empty.
    choose(combo, "KID_A");
    selectOption(window, "rb2", "Edit3", amount);
    QCOMPARE(control<QLineEdit>(window, "Edit4")->text(), QStringLiteral("5"));
    QVERIFY(control<QLineEdit>(window, "Edit1")->text().isEmpty());
    m_platform.server().clearJournal();
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{message});
    // For example, sent 5 gives boss 105 and kid_a 0. Refused rows send nothing and leave the
    // balances unchanged.
    const QStringList sentStatements =
        sent ? QStringList{transferLogCount(2, sent),
                           QStringLiteral("exec pro_Add_amount 'boss','kid_a','100','5',2,'%1',%1").arg(sent)}
             : QStringList();
    QCOMPARE(m_platform.server().journalTexts(), sentStatements);
    QCOMPARE(columnTexts(m_platform, "select balance from T_User where username in ('boss', 'kid_a') "
                                     "order by username"),
             (QStringList{QString::number(100 + sent), QString::number(5 - sent)}));
    QCOMPARE(columnTexts(m_platform, "select oper_type from t_addamount_log"),
             sent ? QStringList{"2"} : QStringList());
}

// Mended: the balances belong to the child they were read for; a typed name that is not
// that child never receives the operation, nor does an emptied edit field after a success.
void TestChildUsers::onlyTheChosenChildIsCredited()
{
    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N17", &window);
    choose(combo, "kid_a");
    // End then "x" makes the text differ from the loaded child, so the refusal must come before
    // any statement.
    QTest::keyClick(combo, Qt::Key_End);
    QTest::keyClicks(combo, "x"); // "kid_ax" begins no name
    QCOMPARE(combo->currentText(), QStringLiteral("kid_ax"));
    QVERIFY(!control<QRadioButton>(window, "rb1")->isChecked());
    selectOption(window, "rb1", "Edit2", "10");
    QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("100"));
    m_platform.server().clearJournal();
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"请选择子用户!"});
    QVERIFY(m_platform.server().journalTexts().isEmpty());

    // The field is cleared by keys and kid_a chosen again, so a real recharge of 10 succeeds.
    eraseByKeys(combo);
    choose(combo, "kid_a");
    selectOption(window, "rb1", "Edit2", "10");
    control<QPushButton>(window, "Button1")->click();
    QCOMPARE(shownTexts(m_platform.dialogs()).last(), QStringLiteral("充值成功!"));

    // After a success the name is gone while the operation stays selected.
    control<QLineEdit>(window, "Edit2")->setText("10");
    control<QPushButton>(window, "Button1")->click();
    QCOMPARE(shownTexts(m_platform.dialogs()).last(), QStringLiteral("请选择子用户!"));
    // Clicking rb2 with no name is refused as well. The single log row shows only the one recharge
    // was made.
    QTest::mouseClick(control<QRadioButton>(window, "rb2"), Qt::LeftButton);
    QCOMPARE(shownTexts(m_platform.dialogs()).last(), QStringLiteral("请选择子用户!"));
    QCOMPARE(columnTexts(m_platform, "select count(*) from t_addamount_log"), QStringList{"1"});
}

void TestChildUsers::choosingAnotherChildResetsTheOperation()
{
    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N17", &window);
    choose(combo, "kid_a");
    selectOption(window, "rb2", "Edit3", "3");
    combo->setFocus();
    // The Down arrow moves to Kid_b. The operation, the option buttons and all four amount boxes
    // must reset.
    QTest::keyClick(combo, Qt::Key_Down); // the next entry, chosen with the arrow key

    QCOMPARE(combo->currentText(), QStringLiteral("Kid_b"));
    QVERIFY(!control<QRadioButton>(window, "rb1")->isChecked());
    QVERIFY(!control<QRadioButton>(window, "rb2")->isChecked());
    QVERIFY(control<QRadioButton>(window, "rb2")->isEnabled());
    QCOMPARE(boxTexts(window, {"Edit1", "Edit2", "Edit3", "Edit4"}), QStringList(4, QString()));

    selectOption(window, "rb2", "Edit3", "1");
    // Kid_b's balance is 0, so deducting 1 is refused as over the balance.
    QCOMPARE(control<QLineEdit>(window, "Edit4")->text(), QStringLiteral("0"));
    // Clicking the already-selected option must not clear the typed amount.
    QTest::mouseClick(control<QRadioButton>(window, "rb2"), Qt::LeftButton); // already selected: no reset
    QCOMPARE(control<QLineEdit>(window, "Edit3")->text(), QStringLiteral("1"));
    control<QPushButton>(window, "Button1")->click();
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"扣帐条数不能大于可用余额!"});

    // Button2 hides the window, and the next opening shows both children again with no name
    // chosen.
    control<QPushButton>(window, "Button2")->click();
    QVERIFY(!window->isVisible());
    openChildWindow("N17", &window);
    QCOMPARE(comboEntries(combo), (QStringList{"kid_a", "Kid_b"}));
    QVERIFY(combo->currentText().isEmpty());
}

// The server decides on the balances it holds: a recharge that passed the window's check
// on the figures read earlier is rejected, shown, and leaves the typed amount.
void TestChildUsers::serverRefusalKeepsTheAmount()
{
    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N17", &window);
    choose(combo, "kid_a");
    // The server balance of boss drops to 3 after the window has read 100. An amount of 50 passes
    // the window's check, and the server refuses it.
    QVERIFY(m_platform.exec({"update T_User set balance = 3 where username = 'boss'"}));
    selectOption(window, "rb1", "Edit2", "50");
    control<QPushButton>(window, "Button1")->click();

    QCOMPARE(shownTexts(m_platform.dialogs()).size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    QCOMPARE(control<QLineEdit>(window, "Edit2")->text(), QStringLiteral("50"));
    QCOMPARE(combo->currentText(), QStringLiteral("kid_a"));
    // No log row is written, so the refused recharge left no trace.
    QCOMPARE(columnTexts(m_platform, "select count(*) from t_addamount_log"), QStringList{"0"});
}

// The account window reads the balance again at its next opening; the child sees the
// credit it received.
void TestChildUsers::rechargeShowsInTheAccountWindow()
{
    // N3 opens the account window. Edit7 shows boss's balance, 100.
    triggerMenu(m_platform, "N3");
    auto* info = m_platform.program().window<TfrmUserInfo>();
    QCOMPARE(control<QLineEdit>(info, "Edit7")->text(), QStringLiteral("100"));
    info->close();

    QWidget* window = nullptr;
    QComboBox* combo = openChildWindow("N17", &window);
    choose(combo, "Kid_b");
    selectOption(window, "rb1", "Edit2", "40");
    control<QPushButton>(window, "Button1")->click();
    QCOMPARE(shownTexts(m_platform.dialogs()), QStringList{"充值成功!"});

    // The window must read the balance again at the next opening and show 60, not the 100 it held.
    triggerMenu(m_platform, "N3");
    QCOMPARE(control<QLineEdit>(info, "Edit7")->text(), QStringLiteral("60"));

    // After a restart and a log-in as Kid_b, the child sees the 40 it received.
    m_platform.startProgram();
    logIn(m_platform, "Kid_b", "kb");
    triggerMenu(m_platform, "N3");
    info = m_platform.program().window<TfrmUserInfo>();
    QCOMPARE(control<QLineEdit>(info, "Edit7")->text(), QStringLiteral("40"));
}

QTEST_MAIN(TestChildUsers)
#include "tst_childusers.moc"
