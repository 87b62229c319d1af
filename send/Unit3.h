// Single send: one marketing text to up to ten typed mobile numbers.
// Caption "商业广告发送[单一]".
#pragma once

#include "FunctionWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tavrino {

class TFrmSy1 : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmSy1(AppContext& context);

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Memo1Change();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void send();

    QPlainTextEdit* m_memo1 = nullptr;
    QPlainTextEdit* m_edit2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label7 = nullptr;
    QLabel* m_label13 = nullptr;
};

} // namespace tavrino
