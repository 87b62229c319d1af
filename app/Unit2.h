// The login window and the application's main window: the program runs as long as it
// exists. Reads dbconfig.ini when first shown, connects and checks the user on OK, and
// keeps the CurrentUser for the rest of the run. Caption "用户登录".
#pragma once

#include "AppContext.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tavrino {

struct LoginUser;
class TForm1;

class TForm2 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm2(AppContext& context);

    // The main window the login shows; it is created after the login window.
    void setMainForm(TForm1* form1);

    QString currentUser() const { return m_currentUser; }
    QString connectionString() const { return m_connectionString; }

    void FormShow();
    void Button1Click();
    void Button2Click();

signals:
    // The login window was closed (Cancel, its frame, or the main window's exit).
    void programEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void readConfiguration();
    void checkConfiguration() const;
    void logIn(const QString& userName, const QString& password);
    void checkUser(const QString& userName, const QString& password);
    void completeLogin(const LoginUser& user);
    void refuse(const QString& text);

    AppContext& m_context;
    TForm1* m_form1 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;

    // Connection settings, set when the window is first shown.
    QString m_serverAddress;
    QString m_loginName;
    QString m_password;
    QString m_connectionString;
    QString m_configFile;  // the dbconfig.ini read
    QString m_configError; // why dbconfig.ini could not be read; repeated at every connect

    QString m_currentUser;
};

} // namespace tavrino
