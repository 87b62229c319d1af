/*
 * Helpers for the account window tests: a fixed set of users, a login through the login window,
 * menu triggering, and reading back the boxes shown and the server's tables.
 */
#include "AccountsFixture.h"

#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>

namespace tavrino::test {

bool resetAccounts(TestPlatform& platform, QString* error)
{
    // All four tables are emptied before the inserts, so they hold only these rows whatever
    // earlier tests left; exec's result and error are passed back.
    return platform.exec(
        {"delete from T_User_new", "delete from T_User", "delete from t_addamount_log", "delete from t_SysTongzhi",
         "insert into t_SysTongzhi (msg) values ('notice')",
         "insert into T_User (username, userpsw, is_admin, chinese_name, company_name, address, mobile_no, fax, "
         "balance, w_time, father_user) values "
         "('boss', 'bb', 1, '张经理', '云帆', '人民路1号', '0571-1', '0571-2', 100, '2009-01-02 08:00:00.000', NULL), "
         "('kid_a', 'ka', 0, '李小姐', '华东', '东路2号', '138', '139', 5, '2010-02-03 09:00:00.000', 'boss'), "
         "('Kid_b', 'kb', 0, '王先生', '华南', '南路3号', '137', '136', 0, '2010-03-04 10:00:00.000', 'boss'), "
         "('chief', 'cc', 1, '', '', '', '', '', 50, '2010-03-04 10:00:00.000', NULL), "
         "('stranger', 'ss', 0, '', '', '', '', '', 7, '2010-03-04 10:00:00.000', 'chief')",
         "insert into T_User_new (username, userpsw, is_admin, chinese_name, company_name, address, mobile_no, fax, "
         "balance, w_time) values "
         "('alice', 'pw1', 0, '陈小姐', '乐学教育', '文三路5号', '0571-8', '0571-9', 30, '2010-05-01 14:03:09.000')"},
        error);
}

void logIn(TestPlatform& platform, const QString& name, const QString& password)
{
    typeLogin(platform.program().form2(), name, password);
    // Emptied after the login so the journal holds only what the test itself then causes.
    platform.server().clearJournal();
}

void triggerMenu(TestPlatform& platform, const QString& item)
{
    // A name with no matching action triggers nothing.
    if (auto* action = platform.program().form1().findChild<QAction*>(item))
        action->trigger();
}

QStringList shownTexts(const DialogHook& dialogs)
{
    QStringList texts;
    for (const ShownMessage& message : dialogs.messages())
        texts << message.text;
    return texts;
}

QStringList columnTexts(TestPlatform& platform, const QString& sqliteSelect)
{
    QStringList texts;
    for (const QVariantList& row : platform.engine().query(sqliteSelect))
        texts << (row.isEmpty() || row.first().isNull() ? QStringLiteral("<null>") : row.first().toString());
    return texts;
}

} // namespace tavrino::test
