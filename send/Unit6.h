// WAP push to every number of an imported file.
// Caption "WAP PUSH群发".
#pragma once

#include "FunctionWindow.h"
#include "SendWidgets.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tavrino {

// Button4Click runs send() under the session's guard; the other Click methods import, clear and
// close.
class TFrmPush2 : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmPush2(AppContext& context);

    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void addList(int top);
    void addButtons();
    void send();

    // The push content controls read by pushContent; portLineTop positions the import list below
    // them.
    send::PushFields m_fields;
    QPushButton* m_button3 = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QPlainTextEdit* m_richEdit1 = nullptr;
    QLabel* m_label6 = nullptr;
    // The send button, disabled until an import.
    QPushButton* m_button4 = nullptr;
};

} // namespace tavrino
