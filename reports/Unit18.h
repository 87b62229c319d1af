// The delivery chart: the user's sent, successful, failed and undetermined messages over a
// range of days, by day, by carrier or by province, with the delivery rate; saved as a PNG
// picture or copied to the clipboard. Caption "发送统计图".
#pragma once

#include "DeliveryChart.h"
#include "ReportWindow.h"

class QComboBox;
class QCustomPlot;
class QMouseEvent;

namespace tavrino {

class TFrmChart : public ReportWindow
{
    Q_OBJECT

public:
    explicit TFrmChart(AppContext& context);

    // Sets the last 30 days and draws them.
    void FormShow() override;
    void Button1Click(); // 统计
    void Button2Click(); // 保存图片
    void Button3Click(); // 复制图片
    void Button4Click(); // 退出

private:
    void addInputs();
    void addButtons();
    void addChart();
    void draw();
    reports::ChartSeries readSeries(db::DataSet& rows, reports::ChartSplit split, const reports::DaySpan& span) const;
    void showDrawn(const reports::ChartSeries& series, reports::ChartSplit split, const reports::DaySpan& span);
    void savePicture();
    void showPointTip(QMouseEvent* event);

    QDateEdit* m_dt1 = nullptr;
    QDateEdit* m_dt2 = nullptr;
    QComboBox* m_comboBox1 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QPushButton* m_button3 = nullptr;
    QCustomPlot* m_chart1 = nullptr;
    QLabel* m_label4 = nullptr;

    reports::ChartSeries m_series; // what the chart shows
    reports::DaySpan m_drawnSpan;
};

} // namespace tavrino
