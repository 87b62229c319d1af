// Reply query: the replies received from numbers the user has sent to, between two dates,
// and their export as text or (导出Excel) as a workbook. Caption "回复查询".
#pragma once

#include "ReportWindow.h"

class QDateEdit;
class QProgressBar;

namespace tavrino {

class GridModel;

class Tfrmmo : public ReportWindow
{
    Q_OBJECT

public:
    explicit Tfrmmo(AppContext& context);

    void FormShow() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ButtonExcelClick();

private:
    void query();
    void listingFinished(Listing::Outcome outcome);
    enum class ExportKind { Text, Excel };
    void exportGrid(ExportKind kind);
    void enableExports(bool enabled);
    void exportFinished(reports::ExportJob::Outcome outcome);
    void setBusy(bool busy);

    GridModel* m_model = nullptr;
    Listing* m_listing = nullptr;
    reports::ExportJob* m_export = nullptr;
    QDateEdit* m_dt1 = nullptr;
    QDateEdit* m_dt2 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QPushButton* m_buttonExcel = nullptr; // usable whenever 导出 is
    QPushButton* m_button3 = nullptr;
    QPushButton* m_button4 = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QTableView* m_stringGrid1 = nullptr;
};

} // namespace tavrino
