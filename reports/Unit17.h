// Reply query: the replies received from numbers the user has sent to, between two dates,
// and their export. Caption "回复查询".
#pragma once

#include "ReportWindow.h"

class QDateEdit;

namespace tavrino {

namespace reports {
class GridModel;
}

class Tfrmmo : public ReportWindow
{
    Q_OBJECT

public:
    explicit Tfrmmo(AppContext& context);

    void FormShow() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    void query();
    void exportGrid();

    reports::GridModel* m_model = nullptr;
    QDateEdit* m_dt1 = nullptr;
    QDateEdit* m_dt2 = nullptr;
    QPushButton* m_button2 = nullptr;
    QTableView* m_stringGrid1 = nullptr;
};

} // namespace tavrino
