// Batch submission: one marketing text to the numbers of an imported file, now or scheduled;
// below the controls, the band of checks before sending (BatchBand). Caption "商业广告群发".
#pragma once

#include "BatchPlan.h"
#include "FunctionWindow.h"
#include "PersonalTexts.h"
#include "Statements.h"
#include "TypedValues.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tavrino {

class BackgroundWork;
class HeldDisabled;

namespace send {
class BatchBand;
}

class TFrmsy2 : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmsy2(AppContext& context);
    ~TFrmsy2() override;

    // Numbers to send to again (`count` of them, one a line), put in the list as an import
    // of them would leave the window, and the text to send (empty: none); nothing is sent
    // until 确定.
    void takeNumbers(const QString& lines, int count, const QString& text);

    void FormShow();
    void Memo1Change();
    void Button3Click();
    void RadioButton2Click();
    void Button4Click();
    void Button5Click();
    void Button2Click();
    void BTNTESTClick();
    void ButtonStopPlanClick(); // stops rendering the personal texts for 确定: nothing is sent

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override; // stops that rendering too

private:
    struct Schedule
    {
        send::SendMode mode = send::SendMode::Now;
        QString time;
    };

    void buildControls();
    void addSchedule();
    void addImport();
    void addList();
    void addButtons();
    void addSheetRow();
    // Where the hand-over stands: rows the batch has staged so far, whether a reply was lost.
    struct HandOverState
    {
        send::HandOverStop stop;
        int base = 0;           // entries of the batches handed over before this one
        qint64 stagedRows = 0;  // of this batch
        bool lostReply = false;
    };
    // One text to its entries under one batch number.
    struct SendBatch
    {
        QString message; // trimmed, as sent
        int billing = 0;
        QStringList entries;
    };

    void openSheetImport(const QString& path);
    void sheetImported(std::shared_ptr<const send::SheetList> sheet);
    void fillList(const std::function<int()>& fill);
    int setListByWindow(const std::function<int()>& fill);
    void importEnded(int entries);
    void listEdited();
    void forgetSheet();
    void personalChanged();
    std::optional<send::PersonalText> activePersonalText() const;
    void refreshPersonal();
    void showPersonal(const send::PersonalPlan& plan);

    void submit();
    void planPersonalSend(const QString& typed, const QStringList& entries, const Schedule& schedule);
    void holdWhilePlanning(bool held);
    void sendPersonal(const send::PersonalPlan& plan, const send::SheetList& sheet, const QStringList& entries,
                      const Schedule& schedule);
    void sendBatches(QList<SendBatch> batches, bool personal, const Schedule& schedule);
    bool passesRepeatGuard(QList<SendBatch>& batches, bool personal);
    void handOverBatches(const QList<SendBatch>& batches, const Schedule& schedule);
    std::optional<Schedule> chosenSchedule();
    static QList<TypedValue> typedSubmission(const QString& typed, const QStringList& entries,
                                             const Schedule& schedule);
    void handOver(const QStringList& entries, send::GroupCall call, HandOverState& state);
    void stageGroup(const send::GroupCall& call, const send::Group& group, HandOverState& state);
    void stopBatch(const QStringList& entries, const send::HandOverStop& stop, const QString& reason);
    void showHandedOver(int entries);
    void holdDuringLargeBatch(bool held);

    QPlainTextEdit* m_memo1 = nullptr;
    QLabel* m_label26 = nullptr;
    QLabel* m_label24 = nullptr;
    QLabel* m_label14 = nullptr;
    QRadioButton* m_radioButton1 = nullptr;
    QRadioButton* m_radioButton2 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QLabel* m_label17 = nullptr;
    QLabel* m_label10 = nullptr;
    QLabel* m_label12 = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QPlainTextEdit* m_richEdit1 = nullptr;
    QLabel* m_label6 = nullptr;
    QPushButton* m_button3 = nullptr;
    QPushButton* m_button4 = nullptr;
    QPushButton* m_button5 = nullptr;
    QPushButton* m_button2 = nullptr;
    send::BatchBand* m_band = nullptr; // below the controls above: checks before sending
    QLabel* m_labelSheet = nullptr;    // in the band: what a spreadsheet import brought
    // The spreadsheet the list came from, while the list is as imported; its columns can
    // be named in the text.
    std::shared_ptr<const send::SheetList> m_sheet;
    bool m_fillingList = false; // the list is being set by the window, not edited by hand
    // The preview of personal texts, worked out off the window's thread after a change.
    QPlainTextEdit* m_memoPersonal = nullptr;
    QTimer* m_personalTimer = nullptr;
    BackgroundWork* m_previewRun = nullptr;
    // The personal texts rendered for 确定 off the window's thread (a large sheet), with
    // progress and a stop; the controls that would change what is sent are held meanwhile.
    QProgressBar* m_progressPlan = nullptr;
    QPushButton* m_buttonStopPlan = nullptr;
    BackgroundWork* m_planRun = nullptr;
    bool m_previewAfterPlan = false; // the preview waits for that rendering to end
    std::unique_ptr<HeldDisabled> m_planHeld;
};

} // namespace tavrino
