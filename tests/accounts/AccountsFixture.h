// What the account window tests share: the accounts every test starts from, the login,
// and short ways to reach a window's controls and what the server and the user saw.
#pragma once

#include "TestPlatform.h"

#include <QStringList>
#include <QWidget>

namespace tavrino::test {

// T_User: boss (administrator, password "bb", balance 100) with the children kid_a
// (password "ka", balance 5) and Kid_b (balance 0); chief (administrator) with the child
// stranger. T_User_new: alice ("pw1", balance 30, opened 2010-05-01 14:03:09).
// The credit log is emptied; the bulletin holds one notice.
bool resetAccounts(TestPlatform& platform, QString* error);

// Logs in through the login window and empties the server's journal.
void logIn(TestPlatform& platform, const QString& name, const QString& password);

// Triggers a menu item of the main window.
void triggerMenu(TestPlatform& platform, const QString& item);

// The control of the given name, or null.
template <typename T>
T* control(QWidget* window, const QString& name)
{
    return window->findChild<T*>(name);
}

// The texts of the boxes shown so far, in order.
QStringList shownTexts(const DialogHook& dialogs);

// One column of a table read on the server's database, as texts, row by row.
QStringList columnTexts(TestPlatform& platform, const QString& sqliteSelect);

} // namespace tavrino::test
