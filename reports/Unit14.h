// Monthly statistics: the user's sent, successful, failed and undetermined counts per day
// of a month with their totals, and their export as text or (导出Excel) as a workbook.
// Caption "日发送量统计".
#pragma once

#include "ReportWindow.h"

class QComboBox;

namespace tavrino {

class GridModel;

class TFrmCount : public ReportWindow
{
    Q_OBJECT

public:
    explicit TFrmCount(AppContext& context);

    void FormShow() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ButtonExcelClick();

private:
    void count();
    bool listDays(db::DataSet& rows, const QString& monthKey);
    void addTotal(db::DataSet& rows, const QString& monthKey);
    void exportGrid();
    void enableExports(bool enabled);

    GridModel* m_model = nullptr;
    QComboBox* m_comboBox1 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button3 = nullptr;
    QPushButton* m_buttonExcel = nullptr; // usable whenever 导出 is
    QPushButton* m_button2 = nullptr;
    QTableView* m_stringGrid1 = nullptr;
};

} // namespace tavrino
