// Send log: the messages sent in a time range with their delivery states, and their export.
// Caption "群发日志导出".
#pragma once

#include "DeliveryState.h"
#include "ReportWindow.h"

class QProgressBar;

namespace tavrino {

namespace reports {
class GridModel;
}

class TFrmLog : public ReportWindow
{
    Q_OBJECT

public:
    explicit TFrmLog(AppContext& context);

    void FormShow() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    void buildConditions();
    void buildCounters();
    void query();
    reports::DeliveryCounts listRows(db::DataSet& rows);
    void exportGrid();
    void showProgress(int position);
    void showCounts(const reports::DeliveryCounts& counts);

    reports::GridModel* m_model = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_starttime = nullptr;
    QLineEdit* m_endtime = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QPushButton* m_button3 = nullptr;
    QLabel* m_label8 = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QTableView* m_stringGrid1 = nullptr;
    QLabel* m_label5 = nullptr;
    QLineEdit* m_edit3 = nullptr;
    QLineEdit* m_edit4 = nullptr;
    QLineEdit* m_edit5 = nullptr;
    QLineEdit* m_edit6 = nullptr;
};

} // namespace tavrino
