/*
 * Runs the login window: it builds a fixed layout of pictures, captions, two input boxes and
 * OK/Cancel, reads dbconfig.ini on the first shows the program triggers, and on OK checks the
 * typed user against the database before handing over to the main window. readConfiguration fills
 * the connection fields that checkConfiguration and logIn later use. A failed read is kept in
 * m_configError, so every later OK press repeats it instead of connecting. setMainForm must be
 * called before a login succeeds, because completeLogin drives m_form1. Closing the window closes
 * the shared connection and emits programEnded.
 */
#include "Unit2.h"

#include "DatabaseSession.h"
#include "DbConfig.h"
#include "Dialogs.h"
#include "FormWidgets.h"
#include "Guard.h"
#include "TypedValues.h"
#include "LoginLookup.h"
#include "PasswordEcho.h"
#include "Placement.h"
#include "Text.h"
#include "Unit1.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrino {

namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

// A label with no text that shows the resource picture, stretched to the label's size because of
// setScaledContents.
QLabel* addPicture(QWidget* parent, const QString& name, const QString& resource, const QRect& geometry)
{
    QLabel* picture = addLabel(parent, name, QString(), geometry);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(resource));
    return picture;
}

// Makes the text bold at the given point size and sets its colour through the WindowText role, the
// role a QLabel draws its text in.
void setTextStyle(QLabel* label, int pointSize, const QColor& colour)
{
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TForm2::TForm2(AppContext& context) : m_context(context)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("用户登录"));
    // Every control is placed at fixed coordinates in buildControls, so the window keeps one size
    // and nothing is laid out again.
    setFixedSize(557, 297);
    // Without auto-fill the Window colour set below would not be painted behind the controls.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kSkyBlue);
    setPalette(palette);
    buildControls();
}

void TForm2::buildControls()
{
    addPicture(this, QStringLiteral("Image1"), QStringLiteral(":/images/login_side.jpg"), QRect(0, 0, 170, 297));
    addPicture(this, QStringLiteral("Image2"), QStringLiteral(":/images/login_badge.jpg"), QRect(467, 14, 72, 72));
    setTextStyle(addLabel(this, QStringLiteral("Label3"), QStringLiteral("Tavrino平台"), QRect(196, 18, 260, 44)), 24,
                 QColor(0x00, 0x00, 0x80));
    setTextStyle(addLabel(this, QStringLiteral("Label5"), QStringLiteral("106 通 道"), QRect(200, 64, 200, 24)), 12,
                 Qt::red);

    QLabel* label1 = addLabel(this, QStringLiteral("Label1"), QStringLiteral("用户:"), QRect(220, 124, 48, 24));
    m_edit1 = addEdit(this, QStringLiteral("Edit1"), label1, QRect(272, 124, 180, 24));
    QLabel* label2 = addLabel(this, QStringLiteral("Label2"), QStringLiteral("密码:"), QRect(220, 164, 48, 24));
    m_edit2 = addEdit(this, QStringLiteral("Edit2"), label2, QRect(272, 164, 180, 24));
    showAsterisks(m_edit2);

    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("确定"), QRect(250, 222, 84, 30));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(362, 222, 84, 30));
    // Both handlers are also public, so they can be called without a click.
    connect(m_button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TForm2::Button2Click);

    // Tab moves from user to password to OK to Cancel.
    setTabOrder(m_edit1, m_edit2);
    setTabOrder(m_edit2, m_button1);
    setTabOrder(m_button1, m_button2);
}

void TForm2::setMainForm(TForm1* form1)
{
    m_form1 = form1;
}

void TForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example when the window is restored.
    // Returning here keeps centring and the config read to shows the program itself asks for.
    if (event->spontaneous())
        return;
    centreOnScreen(this);
    FormShow();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // The connection is shared with every window, so closing the login window drops it before
    // programEnded ends the program.
    db::Connection& connection = m_context.session().ADOCn1;
    if (connection.isOpen())
        connection.close();
    QWidget::closeEvent(event);
    emit programEnded();
}

void TForm2::FormShow()
{
    // A null session is passed because nothing is connected yet. Focus goes to the user box only
    // when guarded reports that the read threw nothing.
    const bool configured = guarded(this, nullptr, [this] { readConfiguration(); });
    if (configured)
        m_edit1->setFocus();
}

// Reads the server address from the first dbconfig.ini found and builds the connection
// string; the executable's folder becomes the current directory.
void TForm2::readConfiguration()
{
    // The current directory is set first, so relative paths used later resolve against the
    // executable's folder.
    QDir::setCurrent(m_context.locations().executableDir);
    DbConfig config;
    try {
        config = readDbConfig(m_context.locations().configFiles);
    } catch (const ConfigError& error) {
        // The text is kept for checkConfiguration, and the rethrow lets the guard around FormShow
        // report it now.
        m_configError = error.text();
        throw;
    }
    m_configFile = config.file;
    m_serverAddress = config.serverAddress;
    // Only the server address comes from the config file. The login name and password for the
    // server come from the built-in values.
    m_loginName = builtInLoginName();
    m_password = builtInPassword();
    m_connectionString = tavrino::connectionString(m_password, m_loginName, m_serverAddress);
}

void TForm2::Button1Click()
{
    // Both inputs are trimmed, so " bob " and "bob" are the same user, and input of only blanks
    // counts as empty below.
    guarded(this, &m_context.session(), [this] { logIn(trimBlanks(m_edit1->text()), trimBlanks(m_edit2->text())); });
}

void TForm2::Button2Click()
{
    close();
}

void TForm2::logIn(const QString& userName, const QString& password)
{
    // refuse returns void, so "return refuse(...)" shows the message and ends the login without an
    // exception.
    if (userName.isEmpty())
        return refuse(QStringLiteral("对不起,用户名不能为空!"));
    if (password.isEmpty())
        return refuse(QStringLiteral("对不起,密码不能为空!"));
    // The login stops here when typedValuesPass returns false.
    if (!typedValuesPass(this, {{QStringLiteral("用户名"), userName}}, Dialogs::Question))
        return;
    // This runs before connect, so a missing or bad config stops the login before any connection
    // attempt.
    checkConfiguration();
    // Each OK press reconnects: the session's connect closes its data sets and the connection,
    // then opens again with this string.
    m_context.session().connect(m_connectionString);
    try {
        checkUser(userName, password);
    } catch (const std::exception& error) {
        // Logged, and shown by the guard too: a failed login must not look like nothing.
        m_context.session().ADODs1.close();
        // The rethrow below lets the guard show the same error that is logged here.
        logError(errorText(error), [this](const QString& text) { m_context.addErrLog(text); });
        throw;
    }
}

void TForm2::checkUser(const QString& userName, const QString& password)
{
    db::DataSet& users = m_context.session().ADODs1;
    // ADODs1 is closed on every way out of checkUser, including refusals and after completeLogin
    // has returned.
    db::DataSetCloser closer(users);
    const std::optional<LoginUser> user = findLoginUser(users, userName);
    if (!user)
        return refuse(QStringLiteral("对不起,用户名不存在!"));
    // The stored password must match the trimmed input exactly, character for character.
    if (user->password != password)
        return refuse(QStringLiteral("对不起,密码错误,请重新输入"));
    completeLogin(*user);
}

// Shows the main window (its show handler loads the bulletin and reports its own
// errors), switches the keep-alive timer on for T_User logins, hides the login window,
// keeps the user and lets the main window check the balance.
void TForm2::completeLogin(const LoginUser& user)
{
    // Requires setMainForm to have been called, because m_form1 is used here without a check.
    m_form1->show();
    if (user.fromUserTable)
        m_form1->startTimer3();
    hide();
    m_currentUser = user.userName;
    // Only the value 1 opens the administrator menu; any other value leaves it hidden.
    if (user.isAdmin == 1)
        m_form1->showAdministratorMenu();
    m_form1->checkBalance();
}

// A connect without a usable server address fails with what is wrong in dbconfig.ini
// rather than with the driver's error.
void TForm2::checkConfiguration() const
{
    // A failed read takes precedence over the address check, because config then holds nothing
    // read from a file.
    if (!m_configError.isEmpty())
        throw ConfigError(m_configError);
    if (const std::optional<QString> error = serverAddressError({m_configFile, m_serverAddress}))
        throw ConfigError(*error);
}

void TForm2::refuse(const QString& text)
{
    // A refusal is a normal return, so the guard sees no error and the user can try again.
    Dialogs::prompt(this, text, Dialogs::Question);
}

} // namespace tavrino
