/*
 * The main window builds a fixed 1024×654 picture with a hidden bulletin box and a status-bar
 * label, then the menu bar, whose every entry runs its handler through guarded with the session.
 * Function windows are looked up among its direct children by class and opened modal or beside. A
 * login calls startTimer3 and showAdministratorMenu; the timer then reopens a closed connection
 * every 30 seconds. Balance checks are coalesced: checkBalanceSoon queues one checkBalance.
 * Closing closes the connection, stops the timer and emits closed.
 */
#include "Unit1.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Guard.h"
#include "LogFolder.h"
#include "Placement.h"
#include "SendQueries.h"
#include "Settings.h"
#include "SettingsWindow.h"
#include "WaitCursor.h"

#include "Unit10.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit13.h"
#include "Unit14.h"
#include "Unit15.h"
#include "Unit16.h"
#include "Unit17.h"
#include "Unit18.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>

namespace tavrino {

namespace {

// The bulletin box starts with this line; FormShow appends the message below it.
const QString kBulletinTitle = QStringLiteral("                             系统公告");
// Milliseconds: one tick every 30 seconds.
constexpr int kKeepAliveInterval = 30000;

// The notice while the balance is below the threshold (0: never); empty otherwise.
QString lowBalanceNotice(const QString& balanceText, int threshold)
{
    bool ok = false;
    const qint64 balance = balanceText.trimmed().toLongLong(&ok);
    // Threshold 100: " 42 " trims to 42, below 100, giving "余额不足提醒:当前余额 42 条"; "150" gives empty,
    // as does text that is no number or a threshold of 0.
    if (threshold <= 0 || !ok || balance >= threshold)
        return QString();
    return QStringLiteral("余额不足提醒:当前余额 %1 条").arg(balance);
}

} // namespace

TForm1::TForm1(AppContext& context) : m_context(context)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tavrino平台V2.0"));
    // The frame gets a title, a system menu, minimize and close buttons, and no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildContent();
    buildMenu();
    // The window takes the size of its content and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_timer3 = new QTimer(this);
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    m_timer3->setInterval(kKeepAliveInterval);
    // Each tick runs through guarded without a session.
    connect(m_timer3, &QTimer::timeout, this, [this] { guarded(this, nullptr, [this] { Timer3Timer(); }); });
}

void TForm1::buildContent()
{
    m_image2 = new QLabel(this);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setFixedSize(1024, 654);
    // The picture is scaled to the label's fixed size.
    m_image2->setScaledContents(true);
    m_image2->setPixmap(QPixmap(QStringLiteral(":/images/main_background.jpg")));
    setCentralWidget(m_image2);

    // The bulletin box: loaded at every showing, never made visible.
    m_memo1 = new QPlainTextEdit(m_image2);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo1->setReadOnly(true);
    m_memo1->setGeometry(560, 60, 420, 260);
    QPalette palette = m_memo1->palette();
    palette.setColor(QPalette::Text, Qt::red);
    m_memo1->setPalette(palette);
    // Set once at build; each non-spontaneous show appends another message line, so lines
    // accumulate over repeated showings.
    m_memo1->setPlainText(kBulletinTitle);
    m_memo1->hide();

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    m_labelBalance = new QLabel(statusBar());
    m_labelBalance->setObjectName(QStringLiteral("LabelBalance"));
    m_labelBalance->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Stretch 1 lets the label take the width of the bar.
    statusBar()->addWidget(m_labelBalance, 1);
}

void TForm1::buildMenu()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* n1 = addSubmenu(QStringLiteral("N1"), QStringLiteral("用户"));
    addItem(n1, QStringLiteral("N6"), QStringLiteral("修改密码"), &TForm1::N6Click);
    addItem(n1, QStringLiteral("N3"), QStringLiteral("帐户信息"), &TForm1::N3Click);
    addItem(n1, QStringLiteral("NSettings"), QStringLiteral("设置"), &TForm1::NSettingsClick);

    QMenu* n19 = addSubmenu(QStringLiteral("N19"), QStringLiteral("充值记录"));
    addItem(n19, QStringLiteral("N20"), QStringLiteral("充值记录查询"), &TForm1::N20Click);

    m_n14 = addSubmenu(QStringLiteral("N14"), QStringLiteral("管理员"));
    addItem(m_n14, QStringLiteral("N15"), QStringLiteral("新增子用户"), &TForm1::N15Click);
    addItem(m_n14, QStringLiteral("N16"), QStringLiteral("修改子用户"), &TForm1::N16Click);
    addItem(m_n14, QStringLiteral("N17"), QStringLiteral("子用户充值"), &TForm1::N17Click);

    QMenu* n22 = addSubmenu(QStringLiteral("N22"), QStringLiteral("回复"));
    addItem(n22, QStringLiteral("N23"), QStringLiteral("回复查询"), &TForm1::N23Click);

    QMenu* n2 = addSubmenu(QStringLiteral("N2"), QStringLiteral("发送"));
    addItem(n2, QStringLiteral("N7"), QStringLiteral("单一发送"), &TForm1::N7Click);
    addItem(n2, QStringLiteral("N11"), QStringLiteral("批量提交"), &TForm1::N11Click);
    addItem(n2, QStringLiteral("WAPPUSH1"), QStringLiteral("WAP PUSH发送"), &TForm1::WAPPUSH1Click);
    addItem(n2, QStringLiteral("WAPPUSH2"), QStringLiteral("WAP PUSH群发"), &TForm1::WAPPUSH2Click);

    QMenu* n13 = addSubmenu(QStringLiteral("N13"), QStringLiteral("发送统计"));
    addItem(n13, QStringLiteral("N18"), QStringLiteral("月发送统计"), &TForm1::N18Click);
    addItem(n13, QStringLiteral("N21"), QStringLiteral("当日发送统计"), &TForm1::N21Click);
    addItem(n13, QStringLiteral("N24"), QStringLiteral("发送统计图"), &TForm1::N24Click);

    QMenu* n8 = addSubmenu(QStringLiteral("N8"), QStringLiteral("号码"));
    addItem(n8, QStringLiteral("N12"), QStringLiteral("号码归属查询"), &TForm1::N12Click);

    QMenu* n4 = addSubmenu(QStringLiteral("N4"), QStringLiteral("日志"));
    addItem(n4, QStringLiteral("N9"), QStringLiteral("日志导出"), &TForm1::N9Click);

    QMenu* n5 = addSubmenu(QStringLiteral("N5"), QStringLiteral("退出"));
    addItem(n5, QStringLiteral("N10"), QStringLiteral("系统退出"), &TForm1::N10Click);

    // Hidden entries: the administrator menu until an administrator logs in; the
    // password change and today's statistics for good.
    m_n14->menuAction()->setVisible(false);
    // Found by the object name addItem gave the action, so this must follow the creation of N6 and
    // N21.
    findChild<QAction*>(QStringLiteral("N6"))->setVisible(false);
    findChild<QAction*>(QStringLiteral("N21"))->setVisible(false);
}

// The submenu and its entry in the menu bar both carry the item's name.
QMenu* TForm1::addSubmenu(const QString& name, const QString& caption)
{
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

void TForm1::addItem(QMenu* menu, const QString& name, const QString& caption, Handler handler)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    // The member pointer is copied into the lambda; each trigger calls it on this window.
    connect(action, &QAction::triggered, this, [this, handler] { runGuarded(handler); });
}

void TForm1::runGuarded(Handler handler)
{
    // Handlers run with the session passed to guarded.
    guarded(this, &m_session, [this, handler] { (this->*handler)(); });
}

void TForm1::startTimer3()
{
    m_timer3->start();
}

void TForm1::showAdministratorMenu()
{
    m_n14->menuAction()->setVisible(true);
}

void TForm1::add_errLog(const QString& text)
{
    appendErrorLog(m_context.locations().logFolder, m_context.clock().now(), text);
}

void TForm1::checkBalance()
{
    // Cleared first, so a checkBalanceSoon made after this point queues a fresh check.
    m_balanceCheckDue = false;
    m_labelBalance->clear();
    const int threshold = settings::lowBalance.value();
    // Before a login the current user is empty and nothing is read.
    if (threshold <= 0 || m_context.currentUser().isEmpty())
        return;
    try {
        // Uses the shared data set adods2, the one FormShow also reads the bulletin with.
        m_labelBalance->setText(lowBalanceNotice(send::readBalance(m_session.adods2, m_context.currentUser()), threshold));
    } catch (const std::exception& error) {
        // add_errLog itself can throw; that failure is swallowed here.
        try {
            logError(errorText(error), [this](const QString& text) { add_errLog(text); });
        } catch (const std::exception&) {
            // neither read nor logged: the notice is advice, the user's work goes on
        }
    }
}

void TForm1::checkBalanceSoon()
{
    // Calls before the queued check runs add nothing: three calls in a row queue one read.
    if (m_balanceCheckDue)
        return;
    m_balanceCheckDue = true;
    QTimer::singleShot(0, this, &TForm1::checkBalance);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous shows, such as a restore by the window system, neither recentre nor reload the
    // bulletin.
    if (event->spontaneous())
        return;
    centreOnScreen(this);
    runGuarded(&TForm1::FormShow);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The connection closes before closed is emitted and the login window goes.
    m_session.ADOCn1.close();
    m_timer3->stop();
    QMainWindow::closeEvent(event);
    emit closed();
}

// Appends the first bulletin row's text to the bulletin box.
void TForm1::FormShow()
{
    db::DataSet& bulletin = m_session.adods2;
    db::DataSetCloser closer(bulletin);
    bulletin.setCommandText(QStringLiteral("select * from t_SysTongzhi"));
    bulletin.open();
    // Only the first row's msg column is read.
    m_memo1->appendPlainText(bulletin.asString(QStringLiteral("msg")));
}

// Keep-alive: reopens a closed connection; a failure is only logged, and the next tick
// tries again.
void TForm1::Timer3Timer()
{
    // An open connection needs nothing; only a closed one is reopened.
    if (m_session.ADOCn1.isOpen())
        return;
    try {
        // The wait cursor is shown only for the duration of the open.
        const WaitCursor wait;
        m_session.ADOCn1.open();
    } catch (const std::exception& error) {
        logError(errorText(error), [this](const QString& text) { add_errLog(text); });
        QCoreApplication::processEvents();
    }
}

void TForm1::N10Click()
{
    // Only Yes closes, and close() runs through closeEvent.
    if (Dialogs::prompt(this, QStringLiteral("你真的要退出本系统吗?"), Dialogs::Question, Dialogs::Yes | Dialogs::No)
        == Dialogs::Yes)
        close();
}

void TForm1::openModal(FunctionWindow* window)
{
    window->openModal();
}

void TForm1::showBeside(FunctionWindow* window)
{
    window->openBeside();
}

void TForm1::N3Click()
{
    openModal(window<TfrmUserInfo>());
}

void TForm1::N6Click()
{
    openModal(window<TFrmPwd>());
}

void TForm1::N7Click()
{
    openModal(window<TFrmSy1>());
}

void TForm1::N9Click()
{
    openModal(window<TFrmLog>());
}

void TForm1::N11Click()
{
    openModal(window<TFrmsy2>());
}

void TForm1::N12Click()
{
    openModal(window<TFrmhaoma>());
}

void TForm1::N15Click()
{
    showBeside(window<TFrmAddUser>());
}

void TForm1::N16Click()
{
    showBeside(window<TFrmChilduser>());
}

void TForm1::N17Click()
{
    showBeside(window<TFrmUserChong>());
}

void TForm1::N18Click()
{
    showBeside(window<TFrmCount>());
}

void TForm1::N20Click()
{
    showBeside(window<TFrmAddAmountLog>());
}

void TForm1::N21Click()
{
    showBeside(window<TFrmcount2>());
}

void TForm1::N23Click()
{
    showBeside(window<Tfrmmo>());
}

void TForm1::N24Click()
{
    // TFrmChart is none of Program's listed windows; it is found here because window<W>() searches
    // this window's direct children.
    showBeside(window<TFrmChart>());
}

void TForm1::resendNumbers(const reports::ResendList& list)
{
    guarded(this, nullptr, [this, &list] {
        TFrmsy2* batch = window<TFrmsy2>();
        openModal(batch);
        // The number count is narrowed to int; absent shared text becomes an empty text.
        batch->takeNumbers(list.lines, int(list.numbers.size()), list.sharedText.value_or(QString()));
        // The notice is parented to the batch window, so it appears over it.
        Dialogs::prompt(batch, reports::resendNotice(list), Dialogs::Information);
    });
}

void TForm1::WAPPUSH1Click()
{
    showBeside(window<TFrmPush1>());
}

void TForm1::WAPPUSH2Click()
{
    showBeside(window<TFrmPush2>());
}

// The settings window is made at its first opening: it is none of the windows the
// program creates at start.
void TForm1::NSettingsClick()
{
    // Null until a settings window exists among the direct children; then one is made with this
    // window's context.
    auto* settings = window<TFrmSettings>();
    openModal(settings ? settings : new TFrmSettings(m_context));
}

} // namespace tavrino
