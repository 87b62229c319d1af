// The band below the batch window's own controls: what the user learns before sending,
// without changing what 确定 sends. From the top:
//   the number check: 号码检查 (a second click stops it), its progress, 只保留有效号码 and
//     保存剔除号码; the counts; the valid numbers by carrier and province;
//   the cost against the balance (both costs when the list holds more than its valid numbers);
//   the warnings on the text, with forbidden words marked in the text box.
// Later features add their rows at the end with addRow(); the window grows with the band.
#pragma once

#include "AppContext.h"
#include "NumberCheckTask.h"
#include "Settings.h"

#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tavrino::send {

class BatchBand : public QWidget
{
    Q_OBJECT

public:
    // The batch window's controls the band reads.
    struct Inputs
    {
        QPlainTextEdit* memo = nullptr;     // the message text
        QPlainTextEdit* list = nullptr;     // the number list
        QLabel* balance = nullptr;          // the balance shown
        QRadioButton* scheduled = nullptr;  // 定时发送
        QLineEdit* scheduleTime = nullptr;  // its time
    };

    // Placed at the window's bottom, which grows by the band's height.
    BatchBand(QWidget* window, AppContext& context, const Inputs& inputs);
    ~BatchBand() override;

    // Room for a row of this height at the band's end; returns its top within the band.
    // The band and the window grow by it.
    int addRow(int height);

    // The window was shown: reads the settings and the forbidden words, refreshes the lines.
    void windowShown();

    // With a personal text the cost line shows the sum of the rendered texts' billing over
    // the recipients (nullopt: being worked out) in place of the typed text's cost.
    void showPersonalCost(qint64 recipients, std::optional<qint64> cost);
    void clearPersonalCost();

    void ButtonCheckClick();       // starts the number check, or stops the one running
    void ButtonValidOnlyClick();   // the list becomes its valid numbers
    void ButtonSaveRejectedClick(); // the rejected entries with their reasons to a GBK file

private:
    // What the band knows of the list as it stands.
    struct ListState
    {
        qint64 entries = 0; // as a batch counts them
        qint64 valid = 0;   // valid and unique; after a check, its 有效
        bool counted = false;
    };
    struct Running;

    void buildControls();
    void addNumberCheckRow();
    void fitWindow();

    void listChanged();
    void countList();
    void startCount(const QString& text);
    void showListState(const ListState& state);
    void refreshCost();
    void refreshText();
    std::optional<QDateTime> sendTime() const;

    void finishCheck(bool stopped);
    void showCheck();
    void clearCheck();
    void showCheckRunning(bool running);
    void setValidOnlyReady(bool ready);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* m_window = nullptr;
    AppContext& m_context;
    Inputs m_in;
    int m_bandTop = -1; // within the window: its height before the band
    int m_top = 0;      // the band's height so far

    QPushButton* m_buttonCheck = nullptr;
    QProgressBar* m_progressCheck = nullptr;
    QPushButton* m_buttonValidOnly = nullptr;
    QPushButton* m_buttonSaveRejected = nullptr;
    QLabel* m_labelCounts = nullptr;
    QPlainTextEdit* m_memoSplit = nullptr;
    QLabel* m_labelCost = nullptr;
    QLabel* m_labelCostValid = nullptr;
    QLabel* m_labelTextWarnings = nullptr;

    // Settings and words read when the window is shown.
    QStringList m_forbiddenWords;
    QStringList m_optOutWords;
    QString m_signature;
    TimeRange m_sendingHours;
    bool m_advice = true;

    ListState m_list;
    struct PersonalCost
    {
        qint64 recipients = 0;
        std::optional<qint64> cost;
    };
    std::optional<PersonalCost> m_personal;
    quint64 m_listVersion = 0; // advanced by every change of the list
    QTimer* m_countTimer = nullptr;
    BackgroundWork* m_countRun = nullptr;
    bool m_countAgain = false;

    BackgroundWork* m_checkRun = nullptr;
    std::unique_ptr<Running> m_running;
    std::shared_ptr<const SegmentTable> m_segments;
    std::optional<NumberCheckResult> m_result; // for m_checkedText, while the list is that
    QString m_checkedText;
    bool m_validOnlyReady = false; // a check found entries to drop from the list as it stands
};

} // namespace tavrino::send
