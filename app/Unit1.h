// The main window: the menu that opens every function window, the system bulletin, the
// 30-second keep-alive timer, exit with confirmation, and the daily error log; below the
// picture a status bar with the low-balance notice. It owns the DatabaseSession every
// window uses. Caption "Tavrino平台V2.0".
#pragma once

#include "AppContext.h"
#include "DatabaseSession.h"
#include "ResendList.h"

#include <QMainWindow>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;

namespace tavrino {

class FunctionWindow;

class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(AppContext& context);

    db::DatabaseSession& session() { return m_session; }

    // Steps of a successful login.
    void startTimer3();
    void showAdministratorMenu();

    // Appends an entry to today's error log; throws IoError.
    void add_errLog(const QString& text);

    // The low-balance notice: reads the user's balance and, while it is below the threshold
    // of the settings, shows it in red in the status bar; else the bar stays empty. A read
    // that fails empties the bar and goes to the error log; nothing is shown in a box.
    void checkBalance();
    // checkBalance() once the event loop runs; calls made before then cost one read.
    void checkBalanceSoon();

    void FormShow();
    void Timer3Timer();
    void N10Click();

    void N3Click();
    void N6Click();
    void N7Click();
    void N9Click();
    void N11Click();
    void N12Click();
    void N15Click();
    void N16Click();
    void N17Click();
    void N18Click();
    void N20Click();
    void N21Click();
    void N23Click();
    void N24Click();
    // The send log's 重发未成功号码: the batch window opens with the numbers and the text
    // they share, and tells how many were taken.
    void resendNumbers(const reports::ResendList& list);

    void WAPPUSH1Click();
    void WAPPUSH2Click();
    void NSettingsClick();

signals:
    // The window was closed (exit or its frame): the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using Handler = void (TForm1::*)();

    void buildContent();
    void buildMenu();
    QMenu* addSubmenu(const QString& name, const QString& caption);
    void addItem(QMenu* menu, const QString& name, const QString& caption, Handler handler);
    void runGuarded(Handler handler);

    template <typename W>
    W* window() const
    {
        return findChild<W*>(QString(), Qt::FindDirectChildrenOnly);
    }
    void openModal(FunctionWindow* window);
    void showBeside(FunctionWindow* window);

    AppContext& m_context;
    db::DatabaseSession m_session;
    QLabel* m_image2 = nullptr;
    QPlainTextEdit* m_memo1 = nullptr;
    QTimer* m_timer3 = nullptr;
    QMenu* m_n14 = nullptr;
    QLabel* m_labelBalance = nullptr;
    bool m_balanceCheckDue = false;
};

} // namespace tavrino
