/*
 * A band added under the batch window. It counts the number list, runs the number check in the
 * background, shows the cost against the balance, and lists text warnings while marking forbidden
 * words in the memo. Each edit of the list advances m_listVersion and drops any earlier check.
 * Short lists are counted at once; long ones are counted 300 ms after the typing stops, on
 * m_countRun. Background results carry the version they started from and are discarded when it no
 * longer matches. refreshCost prefers the personalised cost when one is set, else the list counts.
 * windowShown loads the settings and forbidden words the text warnings depend on.
 */
#include "BatchBand.h"

#include "BackgroundWork.h"
#include "CheckQueries.h"
#include "Clock.h"
#include "CostLine.h"
#include "DatabaseSession.h"
#include "Dialogs.h"
#include "FileLocations.h"
#include "FormWidgets.h"
#include "Guard.h"
#include "NumberFile.h"
#include "SendWidgets.h"
#include "Text.h"
#include "TextCheck.h"
#include "TextRules.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

namespace tavrino::send {

namespace {

// Lists up to this many characters (some 15,000 numbers) are counted at once on every
// change; longer ones a moment after the typing stops, off the window's thread.
constexpr int kInstantCharacters = 200000;
constexpr int kCountDelayMs = 300;
// Above this many segments to ask about, one read of the whole segment table is quicker.
constexpr int kWholeTableAbove = 20000;
const QString kCheckCaption = QStringLiteral("号码检查");

// An empty CostLine clears the label; an overdrawn one shows in bold red.
void showCostLine(QLabel* label, const CostLine& line)
{
    label->setText(line.text);
    label->setStyleSheet(line.overdrawn ? QStringLiteral("color: red; font-weight: bold;") : QString());
}

} // namespace

// A snapshot of what a number check started from. The worker fills result through its shared
// pointer, and finishCheck compares listVersion with the current one.
struct BatchBand::Running
{
    std::shared_ptr<NumberCheckResult> result = std::make_shared<NumberCheckResult>();
    QString text;
    quint64 listVersion = 0;
};

BatchBand::BatchBand(QWidget* window, AppContext& context, const Inputs& inputs)
    : QWidget(window), m_window(window), m_context(context), m_in(inputs)
{
    setObjectName(QStringLiteral("BatchBand"));
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(kCountDelayMs);
    connect(m_countTimer, &QTimer::timeout, this, &BatchBand::countList);
    buildControls();
    // The check run is created after buildControls, because it needs the progress bar made there.
    m_countRun = new BackgroundWork(this);
    m_checkRun = new BackgroundWork(this, m_progressCheck);

    // A change to the memo alters both the warnings and the billing count, so both are redrawn.
    connect(m_in.memo, &QPlainTextEdit::textChanged, this, [this] {
        refreshText();
        refreshCost();
    });
    connect(m_in.list, &QPlainTextEdit::textChanged, this, &BatchBand::listChanged);
    connect(m_in.scheduled, &QRadioButton::toggled, this, &BatchBand::refreshText);
    connect(m_in.scheduleTime, &QLineEdit::textChanged, this, &BatchBand::refreshText);
}

BatchBand::~BatchBand() = default;

// Rows are stacked top to bottom with addRow. Traced from m_top 8: check row at 8, counts at 40,
// split at 62, cost at 108, warnings at 148, for a band height of 186.
void BatchBand::buildControls()
{
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("BandLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(16, 0, 671, 4);
    m_top = 8;
    addNumberCheckRow();
    const int countsTop = addRow(22);
    m_labelCounts = addLabel(this, QStringLiteral("LabelCounts"), QString(), QRect(16, countsTop, 671, 18));
    const int splitTop = addRow(46);
    m_memoSplit = addMemo(this, QStringLiteral("MemoSplit"), nullptr, QRect(16, splitTop, 671, 42));
    m_memoSplit->setReadOnly(true);
    m_memoSplit->setFocusPolicy(Qt::ClickFocus);
    const int costTop = addRow(40);
    m_labelCost = addLabel(this, QStringLiteral("LabelCost"), QString(), QRect(16, costTop, 671, 18));
    m_labelCostValid = addLabel(this, QStringLiteral("LabelCostValid"), QString(), QRect(16, costTop + 20, 671, 18));
    const int warningsTop = addRow(38);
    m_labelTextWarnings = addLabel(this, QStringLiteral("LabelTextWarnings"), QString(),
                                   QRect(16, warningsTop, 671, 34));
    m_labelTextWarnings->setWordWrap(true);
    m_labelTextWarnings->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labelTextWarnings->setStyleSheet(QStringLiteral("color: #b34700;"));
}

void BatchBand::addNumberCheckRow()
{
    const int top = addRow(32);
    m_buttonCheck = addButton(this, QStringLiteral("ButtonCheck"), kCheckCaption, QRect(16, top, 90, 26));
    m_buttonCheck->setEnabled(false);
    m_progressCheck = new QProgressBar(this);
    m_progressCheck->setObjectName(QStringLiteral("ProgressCheck"));
    m_progressCheck->setGeometry(116, top + 4, 250, 18);
    m_progressCheck->setRange(0, 1000);
    m_progressCheck->setValue(0);
    m_progressCheck->setTextVisible(false);
    m_buttonValidOnly =
        addButton(this, QStringLiteral("ButtonValidOnly"), QStringLiteral("只保留有效号码"), QRect(397, top, 140, 26));
    m_buttonSaveRejected =
        addButton(this, QStringLiteral("ButtonSaveRejected"), QStringLiteral("保存剔除号码"), QRect(547, top, 140, 26));
    m_buttonValidOnly->setEnabled(false);
    m_buttonSaveRejected->setEnabled(false);
    connect(m_buttonCheck, &QPushButton::clicked, this, &BatchBand::ButtonCheckClick);
    connect(m_buttonValidOnly, &QPushButton::clicked, this, &BatchBand::ButtonValidOnlyClick);
    connect(m_buttonSaveRejected, &QPushButton::clicked, this, &BatchBand::ButtonSaveRejectedClick);
    // The filter lets the band notice when the window enables or disables the list.
    m_in.list->installEventFilter(this);
}

// 只保留有效号码 rewrites the list: it is usable only while the list itself may be changed.
void BatchBand::setValidOnlyReady(bool ready)
{
    m_validOnlyReady = ready;
    // The button needs both a check that rejected something and a list that is currently enabled.
    m_buttonValidOnly->setEnabled(ready && m_in.list->isEnabled());
}

bool BatchBand::eventFilter(QObject* watched, QEvent* event)
{
    // When the list is enabled or disabled, 只保留有效号码 follows without a new check, because the
    // readiness flag is kept apart from the button's state.
    if (watched == m_in.list && event->type() == QEvent::EnabledChange)
        setValidOnlyReady(m_validOnlyReady);
    return QWidget::eventFilter(watched, event);
}

int BatchBand::addRow(int height)
{
    const int top = m_top;
    m_top += height;
    fitWindow();
    return top;
}

void BatchBand::fitWindow()
{
    // The window's height at the first call becomes the band's top. After that, each call fixes
    // the window's size at that top plus the band's height.
    if (m_bandTop < 0)
        m_bandTop = m_window->height();
    setGeometry(0, m_bandTop, m_window->width(), m_top);
    m_window->setFixedSize(m_window->width(), m_bandTop + m_top);
}

void BatchBand::windowShown()
{
    // Settings and forbidden words are read again on each showing, so changes made elsewhere apply
    // the next time the window opens.
    m_optOutWords = settings::optOutWords.value();
    m_sendingHours = settings::sendingHours.value();
    m_signature = settings::signature.value();
    m_advice = settings::textWarnings.value();
    db::DatabaseSession& session = m_context.session();
    guarded(m_window, &session, [&] { m_forbiddenWords = forbiddenWordList(session.adods2); });
    refreshText();
    refreshCost();
}

// ---------------------------------------------------------------------------------------
// The list as it stands: counted at once when short, else a moment later off the thread.

void BatchBand::listChanged()
{
    // Every edit advances the version, which makes any count or check already running stale.
    ++m_listVersion;
    clearCheck();
    // During a check the button stays enabled even on an empty list, because it then acts as 停止.
    m_buttonCheck->setEnabled(m_checkRun->isRunning() || !m_in.list->document()->isEmpty());
    if (m_in.list->document()->characterCount() <= kInstantCharacters) {
        m_countTimer->stop();
        const ListCheck check = ListCheck::of(m_in.list->toPlainText());
        showListState({check.entries(), check.counts().valid, true});
        return;
    }
    // counted=false shows 正在清点号码… in the cost line until the delayed count arrives.
    m_list.counted = false;
    refreshCost();
    // start() restarts a running timer, so continued typing keeps pushing the count back until 300
    // ms after the last change.
    m_countTimer->start();
}

void BatchBand::countList()
{
    // Only one count runs at a time. A timeout that arrives during a run is remembered and counted
    // again afterwards.
    if (m_countRun->isRunning()) {
        m_countAgain = true;
        return;
    }
    startCount(m_in.list->toPlainText());
}

void BatchBand::startCount(const QString& text)
{
    auto state = std::make_shared<ListState>();
    const quint64 version = m_listVersion;
    m_countRun->start(
        [text, state](WorkProgress&) {
            const ListCheck check = ListCheck::of(text);
            *state = {check.entries(), check.counts().valid, true};
        },
        [this, state, version](bool) {
            // The result is dropped, and a fresh count started, when another count was asked for
            // or the list changed since. For example, a count taken at version 5 is not shown once
            // typing has moved the version to 6.
            if (std::exchange(m_countAgain, false) || version != m_listVersion)
                return countList();
            showListState(*state);
        });
}

void BatchBand::showListState(const ListState& state)
{
    m_list = state;
    // A check result, when one is held, supplies the valid count in place of the plain count.
    if (m_result)
        m_list.valid = m_result->check.counts().valid;
    refreshCost();
}

// ---------------------------------------------------------------------------------------
// Cost and text, on every change.

void BatchBand::showPersonalCost(qint64 recipients, std::optional<qint64> cost)
{
    m_personal = PersonalCost{recipients, cost};
    refreshCost();
}

void BatchBand::clearPersonalCost()
{
    m_personal.reset();
    refreshCost();
}

void BatchBand::refreshCost()
{
    m_labelCostValid->clear();
    m_labelCostValid->setStyleSheet(QString());
    // The personalised cost takes precedence over the list; while its amount is still unknown, a
    // waiting text is shown.
    if (m_personal && !m_personal->cost) {
        m_labelCost->setStyleSheet(QString());
        m_labelCost->setText(QStringLiteral("正在计算个性化短信的费用…"));
        return;
    }
    if (m_personal) {
        return showCostLine(m_labelCost, summedCostLine(QStringLiteral("个性化短信"), m_personal->recipients,
                                                        *m_personal->cost, shownBalance(m_in.balance->text())));
    }
    // Before a long list is counted, no cost can be given.
    if (!m_list.counted) {
        m_labelCost->setStyleSheet(QString());
        m_labelCost->setText(QStringLiteral("正在清点号码…"));
        return;
    }
    if (m_list.entries == 0) {
        showCostLine(m_labelCost, {});
        return;
    }
    // The number of billed messages per recipient depends on the memo's character count.
    const int billing = billingCount(characterCount(m_in.memo->toPlainText()));
    const std::optional<qint64> balance = shownBalance(m_in.balance->text());
    // When every entry is valid, one line is shown; otherwise there are two lines, one for the
    // whole list and one for the valid numbers only.
    if (m_list.valid == m_list.entries)
        return showCostLine(m_labelCost, costLine(QStringLiteral("收件人"), m_list.entries, billing, balance));
    showCostLine(m_labelCost, costLine(QStringLiteral("按列表"), m_list.entries, billing, balance));
    showCostLine(m_labelCostValid, costLine(QStringLiteral("仅有效"), m_list.valid, billing, balance));
}

std::optional<QDateTime> BatchBand::sendTime() const
{
    // Immediate sending uses the current time. A blank scheduled time gives no time at all; other
    // typed text is passed to scheduledTime.
    if (!m_in.scheduled->isChecked())
        return m_context.clock().now();
    const QString typed = m_in.scheduleTime->text();
    if (trimBlanks(typed).isEmpty())
        return std::nullopt;
    return scheduledTime(typed);
}

void BatchBand::refreshText()
{
    const QString text = m_in.memo->toPlainText();
    const TextCheckInput input{text, m_forbiddenWords, m_signature, m_sendingHours, m_advice, sendTime()};
    m_labelTextWarnings->setText(textWarnings(input).join(QStringLiteral("；")));

    QList<QTextEdit::ExtraSelection> marks;
    // setExtraSelections replaces the earlier marks, so a word that is no longer present loses its
    // highlight.
    for (const TextRange& range : forbiddenRanges(text, m_forbiddenWords)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_in.memo->document());
        mark.cursor.setPosition(range.start);
        mark.cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        mark.format.setBackground(QColor(0xFF, 0xC8, 0xC8));
        mark.format.setForeground(Qt::red);
        marks.append(mark);
    }
    m_in.memo->setExtraSelections(marks);
}

// ---------------------------------------------------------------------------------------
// The number check.

void BatchBand::ButtonCheckClick()
{
    // While a check runs, the button reads 停止. It asks the run to stop and stays disabled until
    // finishCheck restores it.
    if (m_checkRun->isRunning()) {
        m_checkRun->stop();
        m_buttonCheck->setEnabled(false);
        return;
    }
    guarded(m_window, nullptr, [this] {
        auto running = std::make_unique<Running>();
        running->text = m_in.list->toPlainText();
        running->listVersion = m_listVersion;
        // m_segments from an earlier check is handed on, so segment data already read can be
        // reused.
        const NumberCheckRequest request{running->text, m_context.currentUser(), m_optOutWords,
                                         m_context.session().ADOCn1.connectionString(), m_segments, kWholeTableAbove};
        m_checkRun->start([request, result = running->result](
                              WorkProgress& progress) { *result = runNumberCheck(request, progress); },
                          [this](bool stopped) { finishCheck(stopped); });
        m_running = std::move(running);
        // Any earlier result is dropped only once the new run has started.
        clearCheck();
        showCheckRunning(true);
    });
}

void BatchBand::finishCheck(bool stopped)
{
    // Takes the snapshot back, leaving m_running empty for the next check.
    const std::unique_ptr<Running> running = std::move(m_running);
    showCheckRunning(false);
    NumberCheckResult& result = *running->result;
    if (stopped || result.stopped) {
        m_labelCounts->setText(QStringLiteral("号码检查已停止"));
        return;
    }
    if (!result.error.isEmpty()) {
        showGeneralError(m_window, result.error);
        return;
    }
    // Segments are kept even when the list changed meanwhile, so the next check can reuse them.
    m_segments = result.segments;
    // A result for a list that was edited during the check is not shown.
    if (running->listVersion != m_listVersion) {
        m_labelCounts->setText(QStringLiteral("检查期间号码有改动,请重新检查"));
        return;
    }
    m_result = std::move(result);
    m_checkedText = running->text;
    showCheck();
}

void BatchBand::showCheck()
{
    const NumberCounts& counts = m_result->check.counts();
    m_labelCounts->setText(countsText(counts));
    m_memoSplit->setPlainText(splitText(m_result->split));
    // 只保留有效号码 and 保存剔除号码 only become usable when the check rejected at least one entry.
    setValidOnlyReady(counts.valid != m_result->check.entries());
    m_buttonSaveRejected->setEnabled(counts.valid != m_result->check.entries());
    m_list.valid = counts.valid;
    refreshCost();
}

void BatchBand::clearCheck()
{
    m_result.reset();
    m_checkedText.clear();
    m_labelCounts->clear();
    m_memoSplit->clear();
    setValidOnlyReady(false);
    m_buttonSaveRejected->setEnabled(false);
}

void BatchBand::showCheckRunning(bool running)
{
    m_buttonCheck->setText(running ? QStringLiteral("停止") : kCheckCaption);
    m_buttonCheck->setEnabled(running || !m_in.list->document()->isEmpty());
    m_progressCheck->setValue(0);
    m_labelCounts->setText(running ? QStringLiteral("正在检查号码…") : QString());
}

// The rejected entries stay at hand, so that 保存剔除号码 still saves them afterwards.
void BatchBand::ButtonValidOnlyClick()
{
    // Rewriting needs a held result and a list that may be edited.
    if (!m_result || !m_in.list->isEnabled())
        return;
    // setPlainText fires textChanged, and listChanged then calls clearCheck, which drops the
    // result. So the result and the checked text are moved aside first and restored afterwards.
    std::optional<NumberCheckResult> checked = std::move(m_result);
    const QString checkedText = m_checkedText;
    const qint64 rejected = checked->check.entries() - checked->check.counts().valid;
    m_in.list->setPlainText(listDocumentText(checked->check.validListText()));
    m_result = std::move(checked);
    m_checkedText = checkedText;
    m_labelCounts->setText(QStringLiteral("已只保留有效号码 %1 个,剔除 %2 个")
                               .arg(m_result->check.counts().valid)
                               .arg(rejected));
    m_memoSplit->setPlainText(splitText(m_result->split));
    // After the rewrite the list holds only valid numbers, but the kept result still lets the
    // rejected ones be saved.
    m_buttonSaveRejected->setEnabled(rejected > 0);
}

void BatchBand::ButtonSaveRejectedClick()
{
    guarded(m_window, nullptr, [this] {
        if (!m_result)
            return;
        const QString proposed = QDir(m_context.locations().logFolder)
                                     .filePath(QStringLiteral("剔除号码-%1.txt")
                                                   .arg(m_context.clock().now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        const QString path =
            Dialogs::saveFileName(m_window, QStringLiteral("保存剔除号码"), proposed, QStringLiteral("文本文件 (*.txt)"));
        if (path.isEmpty())
            return;
        // The rejected lines are taken from the text that was checked, not from the list now
        // shown, which may already hold only the valid numbers.
        writeNumberFile(path, m_result->check.rejectedLines(m_checkedText));
        const qint64 rejected = m_result->check.entries() - m_result->check.counts().valid;
        Dialogs::prompt(m_window, QStringLiteral("已保存剔除号码 %1 个:%2").arg(rejected).arg(QDir::toNativeSeparators(path)),
                        Dialogs::Information);
    });
}

} // namespace tavrino::send
