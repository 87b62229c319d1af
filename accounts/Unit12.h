// Modify child user: password and contact data of one of the administrator's children.
// Caption "子用户信息修改".
#pragma once

#include "AccountStatements.h"
#include "AccountWindow.h"

class QLineEdit;

namespace tavrino {

namespace accounts {
class ChildComboBox;
}

class TFrmChilduser : public accounts::AccountWindow
{
    Q_OBJECT

public:
    explicit TFrmChilduser(AppContext& context);

    void FormShow();
    void ComboBox1Click();
    void Button1Click();
    void Button2Click();

private:
    void windowShown() override { FormShow(); }
    void loadChild(const QString& name);
    void modifyChild();
    void clearBoxes();
    bool isStored(const accounts::UserRecord& record);
    void refuse(const QString& text);

    accounts::ChildComboBox* m_comboBox1 = nullptr;
    QList<QLineEdit*> m_edits; // Edit1, Edit7, Edit2 ... Edit6: the procedure's argument order
    QLineEdit* m_edit8 = nullptr;
};

} // namespace tavrino
