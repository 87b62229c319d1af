// Send log: the messages sent in a time range with their delivery states, and their export
// as text or (导出Excel) as a workbook; beside them 重发未成功号码, which hands the numbers
// not delivered to the batch window. Caption "群发日志导出".
#pragma once

#include "DeliveryState.h"
#include "ReportWindow.h"
#include "ResendList.h"

class QProgressBar;

namespace tavrino {

class GridModel;

class TFrmLog : public ReportWindow
{
    Q_OBJECT

public:
    explicit TFrmLog(AppContext& context);

    void FormShow() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ButtonExcelClick();
    // 重发未成功号码: the numbers of the rows listed that were not delivered, taken off
    // the window's thread and handed on by resendAsked(); nothing is sent here.
    void ButtonResendClick();

    // The grid's rows in the order they arrived; the state column holds the shown states.
    const GridModel& rows() const { return *m_model; }
    static constexpr int kMobileColumn = 2;
    static constexpr int kStateColumn = 3;

signals:
    // The numbers to put in the batch window, and their text when they share one.
    void resendAsked(const reports::ResendList& list);

private:
    void buildConditions();
    void buildCounters();
    void query();
    void listingStarted();
    void rowsArrived(const GridBlock& block);
    void listingFinished(Listing::Outcome outcome);
    enum class ExportKind { Text, Excel };
    void exportGrid(ExportKind kind);
    void enableExports(bool enabled);
    void exportFinished(reports::ExportJob::Outcome outcome);
    void setBusy(bool busy);
    void showRowCount(int rows);
    void showCounts(const reports::DeliveryCounts& counts);
    void clearCounts();
    void resendTaken();

    GridModel* m_model = nullptr;
    Listing* m_listing = nullptr;
    reports::ExportJob* m_export = nullptr;
    reports::ResendJob* m_resend = nullptr;
    reports::DeliveryCounts m_counts;
    qint64 m_undelivered = 0; // rows listed whose state is not success
    quint64 m_gridVersion = 0;   // advanced whenever the grid is emptied (a showing, a query)
    quint64 m_resendVersion = 0; // the grid the resend job reads
    QString m_statusBeforeResend;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_starttime = nullptr;
    QLineEdit* m_endtime = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QPushButton* m_buttonExcel = nullptr; // usable whenever 导出 is
    QPushButton* m_button3 = nullptr;
    QPushButton* m_button4 = nullptr;
    QPushButton* m_buttonResend = nullptr;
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
