// The delivery chart window against the local platform: its menu entry, the statement of
// each split with the figures the server counted for a small fixture, "无数据" for an empty
// range, the PNG picture and the clipboard, and the tooltip of a point.
#include "ReportsTestSupport.h"

#include "DeliveryChart.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit18.h"
#include "Unit2.h"

#include <qcustomplot.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// Today is 2026-03-14; the default range is 2026-02-13 through 2026-03-14.
const QStringList kFixture = {
    "delete from T_User_new", "delete from T_User", "delete from t_send_count", "delete from t_hassend_log",
    "delete from t_0760_report", "delete from mobileno.t_mobileseg_china",
    "insert into T_User_new(username, userpsw) values ('alice', 'pw')",
    "insert into mobileno.t_mobileseg_china(mobile_no, type, province, city) values "
    "('1390100', '中国移动', '北京', '北京'), ('1390101', '中国移动', '北京', '北京'), ('1300000', '中国联通', '山东', '济南'),"
    "('1708000', '联通虚拟', '北京', '北京'), ('1891234', '中国电信', '江苏', '常州')",
    // Two whole days in the range, a month and a date with a time (left out), a day before it, bob's day.
    "insert into t_send_count(username, count_date, count_zendu, count_suc, count_fail, count_unknown) values "
    "('alice', '2026-03-01', 10, 8, 1, 1), ('alice', '2026-03-05', 4, 1, 1, 2), ('alice', '2026-03', 100, 90, 5, 5),"
    "('alice', '2026-03-10 00:00:00', 1, 1, 0, 0), ('alice', '2026-01-01', 9, 9, 0, 0), ('bob', '2026-03-01', 99, 99, 0, 0)",
    // In the range: success, fail, no report, success, "0" at its first moment, a state counted
    // nowhere at its last second, a number without segment; then one before, one after, bob's.
    "insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
    "('alice', '13901001234', 1, 'A', '2026-03-10 09:00:00'), ('alice', '13901009999', 2, 'A', '2026-03-11 09:00:00'),"
    "('alice', '13901011111', 3, 'B', '2026-03-12 09:00:00'), ('alice', '13000001111', 4, 'B', '2026-03-12 10:00:00'),"
    "('alice', '17080001111', 5, 'A', '2026-02-13 00:00:00'), ('alice', '18912340000', 6, 'A', '2026-03-14 23:59:59'),"
    "('alice', '12345', 7, 'A', '2026-03-13 09:00:00'), ('alice', '13901000000', 8, 'A', '2026-02-12 23:59:59'),"
    "('alice', '13901000001', 9, 'A', '2026-03-15 00:00:00'), ('bob', '13901000002', 10, 'A', '2026-03-10 09:00:00')",
    "insert into t_0760_report(seq_id, mobile_no, recv_time, sms_stat) values "
    "(1, '13901001234', '2026-03-10 09:00:05', 'success'), (2, '13901009999', '2026-03-11 09:00:05', 'fail'),"
    "(4, '13000001111', '2026-03-12 10:00:05', 'success'), (5, '17080001111', '2026-02-13 00:00:05', '0'),"
    "(6, '18912340000', '2026-03-15 00:00:05', 'DELIVRD'), (7, '12345', '2026-03-13 09:00:05', 'success'),"
    "(8, '13901000000', '2026-02-13 00:00:05', 'success'), (9, '13901000001', '2026-03-15 00:00:05', 'success'),"
    "(10, '13901000002', '2026-03-10 09:00:05', 'success')"};

// This is the range the window is expected to preset: the thirty days ending on the fixture's
// today. 13 Feb through 28 Feb is 16 days and 1 Mar through 14 Mar is 14, so 30 by-day positions.
const reports::DaySpan kDefaultSpan{QDate(2026, 2, 13), QDate(2026, 3, 14)};

// Matches by the plottable's name, the one shown in the legend; the first match wins, and the
// result is null when no plottable has that name.
QCPAbstractPlottable* plottable(QCustomPlot* plot, const QString& name)
{
    for (int i = 0; i < plot->plottableCount(); ++i) {
        if (plot->plottable(i)->name() == name)
            return plot->plottable(i);
    }
    return nullptr;
}

// Tries the name as bars (the figures) first, otherwise reads it as a graph (the sent markers and
// the rate line). The index is a data position, not an axis key.
double valueAt(QCustomPlot* plot, const QString& name, int index)
{
    if (auto* bars = qobject_cast<QCPBars*>(plottable(plot, name)))
        return bars->data()->at(index)->value;
    return qobject_cast<QCPGraph*>(plottable(plot, name))->data()->at(index)->value;
}

// The drawn points that hold a figure, as "label sent/success/failure/undetermined rate",
// read back from the plot: the axis label, the bars, the sent markers and the rate line.
QStringList drawnPoints(QCustomPlot* plot)
{
    const auto ticker = plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    QStringList points;
    // graph(0) sets how many positions are read. The same index is used across every plottable and
    // the ticker's labels.
    for (int i = 0; i < plot->graph(0)->dataCount(); ++i) {
        const QList<double> figures = {valueAt(plot, "发送", i), valueAt(plot, "成功", i), valueAt(plot, "失败", i),
                                       valueAt(plot, "未知", i)};
        // Positions where all four figures are zero are skipped, so of the 30 days in the default
        // range only 03-01 and 03-05 are kept.
        if (std::all_of(figures.cbegin(), figures.cend(), [](double f) { return f == 0; }))
            continue;
        // A NaN rate prints as "-"; any other rate gets two decimals, for example 8 delivered of
        // 10 sent gives 80.00.
        const double rate = valueAt(plot, "送达率", i);
        // ticks() maps tick positions to labels, so value(i) is the label at position i, or empty
        // when there is none.
        points << QString("%1 %2/%3/%4/%5 %6")
                      .arg(ticker->ticks().value(i))
                      .arg(figures[0])
                      .arg(figures[1])
                      .arg(figures[2])
                      .arg(figures[3])
                      .arg(std::isnan(rate) ? QString("-") : QString::number(rate, 'f', 2));
    }
    return points;
}

} // namespace

// Every test starts from the fixture reloaded in init, with the clock at 2026-03-14 09:30.
// m_platform is shared by all tests and started once; cleanup calls its cleanup after each test.
class TestChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuShowsTheLastThirtyDaysByDay();
    void drawsEachSplit_data();
    void drawsEachSplit();
    void emptyRangeShowsNoData_data();
    void emptyRangeShowsNoData();
    void startAfterEndIsRefused();
    void serverErrorIsShownAndTheWindowStaysUsable();
    void savesPngOfTheChartsSize();
    void saveFailureIsShown();
    void copiesToTheClipboard();
    void tooltipShowsExactFigures();

private:
    TFrmChart* open();
    // The window is looked up under form1 on every call, so this returns null until the chart has
    // been opened.
    TFrmChart* chart() { return m_platform.program().form1().findChild<TFrmChart*>(); }
    QCustomPlot* plot() { return chart()->findChild<QCustomPlot*>("Chart1"); }
    QPushButton* button(const QString& name) { return chart()->findChild<QPushButton*>(name); }
    QComboBox* split() { return chart()->findChild<QComboBox*>("ComboBox1"); }
    QDateEdit* date(const QString& name) { return chart()->findChild<QDateEdit*>(name); }
    QString note() { return chart()->findChild<QLabel*>("Label4")->text(); }
    // Returns null when the plot has no "NoData" text item; the tests use that to tell that the
    // no-data text is absent.
    QCPItemText* noData() { return plot()->findChild<QCPItemText*>("NoData"); }
    void draw(int splitIndex, const QDate& first, const QDate& last);

    TestPlatform m_platform;
};

void TestChart::initTestCase()
{
    // Test mode points QStandardPaths at test locations instead of the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QString error;
    // The platform is started once for the whole run; if it fails, the error text is reported and
    // no test runs.
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestChart::init()
{
    QString error;
    // The fixture runs before every test. Its deletes empty the tables first, so each test sees
    // the same rows whatever the previous one wrote.
    QVERIFY2(m_platform.exec(kFixture, &error), qPrintable(error));
    // Fixes today as 2026-03-14. The default range and the fixture's boundary rows (2026-02-12
    // 23:59:59, 2026-03-15 00:00:00) are built around that date.
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0)));
}

void TestChart::cleanup()
{
    m_platform.cleanup();
}

// Logs alice in and opens the chart from its menu entry; the journal holds what it ran.
TFrmChart* TestChart::open()
{
    Program& program = m_platform.startProgram();
    typeLogin(program.form2(), "alice", "pw");
    // The journal is cleared before the menu trigger, unlike logInAndOpen, so the statement the
    // window runs on opening stays in the journal.
    m_platform.server().clearJournal();
    m_platform.dialogs().reset();
    program.form1().findChild<QAction*>("N24")->trigger();
    return chart();
}

// Clears the journal just before clicking Button1, so the journal holds only the statements of
// this one redraw.
void TestChart::draw(int splitIndex, const QDate& first, const QDate& last)
{
    date("dt1")->setDate(first);
    date("dt2")->setDate(last);
    split()->setCurrentIndex(splitIndex);
    m_platform.server().clearJournal();
    button("Button1")->click();
}

void TestChart::menuShowsTheLastThirtyDaysByDay()
{
    open();
    TForm1& form1 = m_platform.program().form1();
    QAction* item = form1.findChild<QAction*>("N24");
    QCOMPARE(item->text(), QString("发送统计图"));
    QVERIFY(item->isVisible());
    // The item must be the third entry of the N13 menu.
    QCOMPARE(form1.findChild<QMenu*>("N13")->actions().indexOf(item), 2);

    QVERIFY(chart()->isVisible());
    QCOMPARE(chart()->windowTitle(), QString("发送统计图"));
    QCOMPARE(chart()->windowModality(), Qt::NonModal);
    QVERIFY(form1.isVisible());
    QCOMPARE(date("dt1")->date(), kDefaultSpan.first);
    QCOMPARE(date("dt2")->date(), kDefaultSpan.last);
    QCOMPARE(split()->currentText(), QString("按日"));
    // Opening must run exactly one select: the by-day statement for the default span.
    QCOMPARE(statementsStartingWith(m_platform, "select"),
             QStringList{reports::chartStatement("alice", kDefaultSpan, reports::ChartSplit::ByDay)});
    // By day draws one position for every day of the range, 30 here, even though only two of them
    // hold figures.
    QCOMPARE(plot()->graph(0)->dataCount(), 30);
    // 03-01 is alice's row 10/8/1/1, so 8 of 10 gives 80.00. 03-05 gives 1 of 4, so 25.00. The
    // 2026-01-01 row lies before the range, and bob's row belongs to another user.
    QCOMPARE(drawnPoints(plot()), QStringList({"03-01 10/8/1/1 80.00", "03-05 4/1/1/2 25.00"}));
    // The two rows counted here are "2026-03" and "2026-03-10 00:00:00", whose dates are not plain
    // whole dates.
    QCOMPARE(note(), QString("注: 另有 2 行统计的发送日期不是完整日期,未计入图中。"));
    QCOMPARE(plot()->xAxis->label(), QString("日期"));
    QCOMPARE(plot()->yAxis->label(), QString("短信条数"));
    QCOMPARE(plot()->yAxis2->label(), QString("送达率(%)"));
    QVERIFY(plot()->legend->visible());
    QVERIFY(button("Button2")->isEnabled());
    QVERIFY(button("Button3")->isEnabled());
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    // The dataset must be closed once the chart is drawn.
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

void TestChart::drawsEachSplit_data()
{
    QTest::addColumn<int>("splitIndex");
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QStringList>("points");

    QTest::newRow("by day") << 0 << "日期" << QStringList{"03-01 10/8/1/1 80.00", "03-05 4/1/1/2 25.00"};
    // Traced from the fixture's seven in-range sends of alice. The 1390100/1390101 numbers give
    // 中国移动 one success, one fail and one send without a report, which counts as undetermined:
    // 3/1/1/1 and 33.33. "0" for 17080001111 counts as undetermined. DELIVRD for 18912340000
    // counts only as sent. 12345 matches no segment and lands under 未知. Rows 8 and 9 fall just
    // outside the range.
    QTest::newRow("by carrier") << 1 << "运营商"
                                << QStringList{"中国移动 3/1/1/1 33.33", "中国电信 1/0/0/0 0.00", "中国联通 1/1/0/0 100.00",
                                               "未知 1/1/0/0 100.00", "联通虚拟 1/0/0/1 0.00"};
    // 北京 gathers the three 中国移动 sends and the 联通虚拟 one: 4 sent, 1 success, 1 fail and 2
    // undetermined, giving 25.00.
    QTest::newRow("by province") << 2 << "省份"
                                 << QStringList{"北京 4/1/1/2 25.00", "山东 1/1/0/0 100.00", "未知 1/1/0/0 100.00",
                                                "江苏 1/0/0/0 0.00"};
}

void TestChart::drawsEachSplit()
{
    QFETCH(int, splitIndex);
    open();
    draw(splitIndex, kDefaultSpan.first, kDefaultSpan.last);
    const auto chosen = reports::ChartSplit(splitIndex);
    QCOMPARE(statementsStartingWith(m_platform, "select"), QStringList{reports::chartStatement("alice", kDefaultSpan, chosen)});
    QTEST(drawnPoints(plot()), "points");
    QTEST(plot()->xAxis->label(), "axis");
    // Only the by-day split shows the note about rows whose date is not a whole date.
    QCOMPARE(note().isEmpty(), chosen != reports::ChartSplit::ByDay);
    QVERIFY(!noData());
}

void TestChart::emptyRangeShowsNoData_data()
{
    QTest::addColumn<int>("splitIndex");
    QTest::newRow("by day") << 0;
    QTest::newRow("by carrier") << 1;
    QTest::newRow("by province") << 2;
}

void TestChart::emptyRangeShowsNoData()
{
    QFETCH(int, splitIndex);
    open();
    draw(splitIndex, QDate(2025, 1, 1), QDate(2025, 1, 31));
    // Exactly one select runs even when nothing comes back.
    QCOMPARE(statementsStartingWith(m_platform, "select").size(), 1);
    QVERIFY(noData());
    QCOMPARE(noData()->text(), QString("无数据"));
    // This is the offset of the text's pixel position from the plot's centre; under 3 pixels in
    // Manhattan length counts as centred.
    const QPointF centre = noData()->position->pixelPosition() - QPointF(plot()->width(), plot()->height()) / 2;
    QVERIFY2(centre.manhattanLength() < 3, "the text stands in the middle of the chart");
    // With no data, nothing is plotted, the axes and legend are hidden and both picture buttons
    // are disabled.
    QCOMPARE(plot()->plottableCount(), 0);
    QVERIFY(!plot()->xAxis->visible());
    QVERIFY(!plot()->yAxis->visible());
    QVERIFY(!plot()->legend->visible());
    QVERIFY(!button("Button2")->isEnabled());
    QVERIFY(!button("Button3")->isEnabled());
    QVERIFY(m_platform.dialogs().messages().isEmpty());

    // A range with data draws again, without the text.
    draw(splitIndex, kDefaultSpan.first, kDefaultSpan.last);
    QVERIFY(!noData());
    QVERIFY(plot()->xAxis->visible());
    QVERIFY(button("Button2")->isEnabled());
}

void TestChart::startAfterEndIsRefused()
{
    open();
    // A start after the end is refused with an information box before any statement runs, and the
    // chart drawn on opening stays as it was.
    draw(0, QDate(2026, 3, 2), QDate(2026, 3, 1));
    QCOMPARE(lastMessage(m_platform), QString("起始日期不能晚于结束日期!"));
    QCOMPARE(m_platform.dialogs().messages().last().icon, Dialogs::Information);
    QVERIFY(statementsStartingWith(m_platform, "select").isEmpty());
    QCOMPARE(drawnPoints(plot()), QStringList({"03-01 10/8/1/1 80.00", "03-05 4/1/1/2 25.00"}));
}

void TestChart::serverErrorIsShownAndTheWindowStaysUsable()
{
    open();
    // Arms the server to answer with error 208 and this text for a statement that mentions
    // t_mobileseg_china.
    m_platform.server().failNext("t_mobileseg_china", 208, "Invalid object name 'mobileno..t_mobileseg_china'.");
    draw(1, kDefaultSpan.first, kDefaultSpan.last);
    // The box shows the driver-prefixed error text with a Stop icon.
    QCOMPARE(lastMessage(m_platform), QString("[FreeTDS][SQL Server]Invalid object name 'mobileno..t_mobileseg_china'."));
    QCOMPARE(m_platform.dialogs().messages().last().icon, Dialogs::Stop);
    // After the failure the draw button stays enabled, the note is emptied, no override cursor is
    // left and the dataset is closed.
    QVERIFY(button("Button1")->isEnabled());
    QCOMPARE(note(), QString());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!m_platform.program().session().ADODs1.isActive());

    // Clicking again, with the armed failure already spent, draws the five carrier points.
    button("Button1")->click();
    QCOMPARE(drawnPoints(plot()).size(), 5);
}

void TestChart::savesPngOfTheChartsSize()
{
    open();
    draw(1, kDefaultSpan.first, kDefaultSpan.last);
    QTemporaryDir folder;
    // The next file dialog returns this queued name. It has no suffix, so the saved file is
    // expected at campaign.png.
    m_platform.dialogs().queueFileName(folder.filePath("campaign")); // no suffix typed
    button("Button2")->click();

    QCOMPARE(m_platform.dialogs().fileDialogs().size(), 1);
    const ShownFileDialog& dialog = m_platform.dialogs().fileDialogs().first();
    QCOMPARE(dialog.caption, QString("保存图片"));
    // The dialog offers a default name built from the user, the window title and the range as
    // yyyyMMdd.
    QCOMPARE(QFileInfo(dialog.directory).fileName(), QString("alice-发送统计图-20260213-20260314.png"));
    const QString path = folder.filePath("campaign.png");
    QCOMPARE(lastMessage(m_platform), "图片已保存:" + QDir::toNativeSeparators(path));
    const QImage picture(path);
    QVERIFY(!picture.isNull());
    // The picture has the plot widget's own size.
    QCOMPARE(picture.size(), plot()->size());
    // Only the .png is written into the folder, with no file left under the typed name.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"campaign.png"});
}

void TestChart::saveFailureIsShown()
{
    open();
    // The path lies in a folder that is not there, so saving must fail.
    const QString path = QDir::temp().filePath("tavrino-no-such-folder/chart.png");
    m_platform.dialogs().queueFileName(path);
    button("Button2")->click();
    QVERIFY2(lastMessage(m_platform).startsWith("无法保存图片 " + QDir::toNativeSeparators(path)),
             qPrintable(lastMessage(m_platform)));
    QCOMPARE(m_platform.dialogs().messages().last().icon, Dialogs::Stop);
    // No file is left behind at the failed path.
    QVERIFY(!QFileInfo::exists(path));
}

void TestChart::copiesToTheClipboard()
{
    open();
    // The clipboard is emptied first, so the image checked comes from this click.
    QGuiApplication::clipboard()->clear();
    button("Button3")->click();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), plot()->size());
    QCOMPARE(lastMessage(m_platform), QString("图表已复制到剪贴板。"));
}

void TestChart::tooltipShowsExactFigures()
{
    open();
    draw(1, kDefaultSpan.first, kDefaultSpan.last);
    // The point is near key 0, the position of 中国移动 in the carrier split, and low on its bar of 3.
    const QPointF at(plot()->xAxis->coordToPixel(0.2), plot()->yAxis->coordToPixel(0.5));
    QMouseEvent move(QEvent::MouseMove, at, plot()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot(), &move);
    QCOMPARE(QToolTip::text(), QString("中国移动\n发送: 3\n成功: 1\n失败: 1\n未知: 1\n送达率: 33.33%"));

    // (2, 2) lies in the plot's corner, away from any point. QTRY_VERIFY polls because the tooltip
    // may take event-loop turns to clear.
    const QPointF outside(2, 2);
    QMouseEvent leave(QEvent::MouseMove, outside, plot()->mapToGlobal(outside), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot(), &leave);
    QTRY_VERIFY(QToolTip::text().isEmpty());
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
