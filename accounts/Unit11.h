// Add child user: a new account whose parent is the administrator's.
// Caption "新增子用户".
#pragma once

#include "AccountWindow.h"

class QLineEdit;

namespace tavrino {

class TFrmAddUser : public accounts::AccountWindow
{
    Q_OBJECT

public:
    explicit TFrmAddUser(AppContext& context);

    void Button1Click();
    void Button2Click();

private:
    void addUser();
    bool nameTaken(const QString& table, const QString& name);
    bool isChildOfMine(const QString& name);
    void refuse(const QString& text);

    QList<QLineEdit*> m_edits; // Edit1, Edit7, Edit2 ... Edit6: the procedure's argument order
};

} // namespace tavrino
