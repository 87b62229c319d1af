#include "Unit5.h"

#include "BackgroundWork.h"
#include "BatchBand.h"
#include "BatchPlan.h"
#include "Busy.h"
#include "CheckQueries.h"
#include "Clock.h"
#include "DatabaseSession.h"
#include "Guard.h"
#include "NumberFile.h"
#include "PersonalTexts.h"
#include "Placement.h"
#include "SendQueries.h"
#include "SendWidgets.h"
#include "Settings.h"
#include "SheetImportDialog.h"
#include "WaitCursor.h"
#include "Text.h"
#include "TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>

namespace tavrino {

using namespace send;

namespace {

const QString kAdvice = QStringLiteral("为了保证号码导入和发送的速度,建议每个文件不要超过5万个号码!");

// A small text editor showing a number file: one 11-digit mobile number per line.
QPixmap numberFilePicture()
{
    QPixmap picture(150, 84);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 150, 16, QColor(0x0A, 0x24, 0x6A));
    painter.setPen(Qt::white);
    painter.drawText(QRect(4, 0, 146, 16), Qt::AlignVCenter, QStringLiteral("号码.txt - 记事本"));
    painter.setPen(Qt::black);
    const QStringList numbers = {QStringLiteral("13800138000"), QStringLiteral("13912345678"),
                                 QStringLiteral("15011112222"), QStringLiteral("18688889999")};
    for (int i = 0; i < numbers.size(); ++i)
        painter.drawText(QPoint(6, 30 + i * 15), numbers.at(i));
    painter.drawRect(0, 0, 149, 83);
    return picture;
}

void processPendingEvents()
{
    QCoreApplication::processEvents();
}

// Sheets of up to this many rows have their personal texts rendered on 确定 at once; larger
// ones off the window's thread, with progress and 停止.
constexpr qsizetype kPlanAtOnceRows = 5000;

// A group whose reply was lost and that did not arrive is sent again, at most this often.
constexpr int kMaxGroupSends = 3;

// The message once every group is in; after a lost reply it says that the server's tables
// were read and each number is staged once.
QString submittedText(int entries, bool lostReply)
{
    const QString done = QStringLiteral("号码已成功提交!");
    if (!lostReply)
        return done;
    return done + QStringLiteral("\n提交中连接曾中断,经核对服务器记录,全部%1个号码均已提交,每个号码只提交一次。")
                      .arg(entries);
}

} // namespace

TFrmsy2::TFrmsy2(AppContext& context)
    : FunctionWindow(context, QStringLiteral("Frmsy2"), QStringLiteral("商业广告群发"))
{
    setFixedSize(703, 659);
    buildControls();
    m_band = new BatchBand(this, context, {m_memo1, m_richEdit1, m_label14, m_radioButton2, m_edit2});
    addSheetRow();
}

TFrmsy2::~TFrmsy2() = default;

// The band's rows for spreadsheet lists: what was imported and the column names the text
// can use; with a text that names them, the first three texts, the longest's billing and
// the cost of all.
void TFrmsy2::addSheetRow()
{
    const int top = m_band->addRow(40);
    m_labelSheet = addLabel(m_band, QStringLiteral("LabelSheet"), QString(), QRect(16, top, 671, 36));
    m_labelSheet->setWordWrap(true);
    m_labelSheet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int previewTop = m_band->addRow(88);
    m_memoPersonal = addMemo(m_band, QStringLiteral("MemoPersonal"), nullptr, QRect(16, previewTop, 671, 84));
    m_memoPersonal->setReadOnly(true);
    m_memoPersonal->setFocusPolicy(Qt::ClickFocus);
    m_memoPersonal->setPlaceholderText(QStringLiteral("短信内容中用{列名}引用表格的列时,这里显示前三条短信和合计费用"));

    // The progress of working the texts out, for the preview and for 确定 (which 停止 stops).
    const int planTop = m_band->addRow(30);
    m_progressPlan = new QProgressBar(m_band);
    m_progressPlan->setObjectName(QStringLiteral("ProgressPlan"));
    m_progressPlan->setGeometry(16, planTop + 4, 560, 18);
    m_progressPlan->setRange(0, 1000);
    m_progressPlan->setValue(0);
    m_progressPlan->setFormat(QString());
    m_buttonStopPlan = addButton(m_band, QStringLiteral("ButtonStopPlan"), QStringLiteral("停止"),
                                 QRect(597, planTop, 90, 26));
    m_buttonStopPlan->setEnabled(false);
    connect(m_buttonStopPlan, &QPushButton::clicked, this, &TFrmsy2::ButtonStopPlanClick);
    m_previewRun = new BackgroundWork(this, m_progressPlan);
    m_planRun = new BackgroundWork(this, m_progressPlan);

    m_personalTimer = new QTimer(this);
    m_personalTimer->setSingleShot(true);
    m_personalTimer->setInterval(300);
    connect(m_personalTimer, &QTimer::timeout, this, &TFrmsy2::refreshPersonal);
    connect(m_memo1, &QPlainTextEdit::textChanged, this, &TFrmsy2::personalChanged);
    connect(m_richEdit1, &QPlainTextEdit::textChanged, this, &TFrmsy2::listEdited);
}

// The text or the sheet changed: a preview being worked out is dropped, and the band's cost
// waits for the new sum of a personal text, worked out a moment after the typing stops (a
// text naming no column of the sheet has none).
void TFrmsy2::personalChanged()
{
    const std::optional<PersonalText> text = activePersonalText();
    if (text && text->unknownNames().isEmpty())
        m_band->showPersonalCost(m_sheet->rows.rowCount(), std::nullopt);
    else
        m_band->clearPersonalCost();
    m_previewRun->stop(); // what it would show is out of date
    m_personalTimer->start();
}

// The text as typed when it names columns of the list's sheet.
std::optional<PersonalText> TFrmsy2::activePersonalText() const
{
    if (!m_sheet)
        return std::nullopt;
    PersonalText text(memoText(m_memo1), m_sheet->headers);
    if (!text.isPersonal())
        return std::nullopt;
    return text;
}

// Renders every row off the window's thread; a change meanwhile stops it and starts again.
// While 确定's rendering runs, the preview waits for it.
void TFrmsy2::refreshPersonal()
{
    if (m_planRun->isRunning()) {
        m_previewAfterPlan = true;
        return;
    }
    if (m_previewRun->isRunning()) {
        m_previewRun->stop();
        return m_personalTimer->start();
    }
    const std::optional<PersonalText> text = activePersonalText();
    if (!text)
        return m_memoPersonal->clear();
    if (!text->unknownNames().isEmpty()) {
        return m_memoPersonal->setPlainText(
            QStringLiteral("短信内容中的{%1}不是表格的列名").arg(text->unknownNames().join(QStringLiteral("} {"))));
    }
    m_memoPersonal->setPlainText(QStringLiteral("正在计算个性化短信…"));
    m_progressPlan->setFormat(QStringLiteral("正在计算个性化短信… %p%"));
    auto plan = std::make_shared<PersonalPlan>();
    m_previewRun->start(
        [text = *text, sheet = m_sheet, plan](WorkProgress& progress) {
            *plan = planPersonalTexts(text, sheet->rows, sheet->rows.rowCount(), {}, &progress);
        },
        [this, plan](bool stopped) {
            if (!m_planRun->isRunning())
                m_progressPlan->setFormat(QString());
            if (!stopped)
                showPersonal(*plan);
        });
}

void TFrmsy2::showPersonal(const PersonalPlan& plan)
{
    m_band->showPersonalCost(m_sheet->rows.rowCount(), plan.cost);
    QStringList lines{QStringLiteral("个性化短信(前三条):")};
    for (int i = 0; i < plan.firstTexts.size(); ++i)
        lines.append(QStringLiteral("%1. %2").arg(i + 1).arg(plan.firstTexts.at(i)));
    QString total = QStringLiteral("最长一条计费%1条,%2个号码合计%3条")
                        .arg(plan.longestBilling)
                        .arg(m_sheet->rows.rowCount())
                        .arg(plan.cost);
    if (plan.refusedRows > 0)
        total += QStringLiteral(";%1个号码的短信超过300个字、为空或含无法发送的字符,点确定时列出").arg(plan.refusedRows);
    lines.append(total);
    m_memoPersonal->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFrmsy2::buildControls()
{
    addFormatHint(this, {QStringLiteral("Label19"), QStringLiteral("Label20"), QStringLiteral("Label21")}, 8);
    const TextCounters counters = addCounters(this, {QStringLiteral("Label26"), QStringLiteral("Label22"),
                                                     QStringLiteral("Label23"), QStringLiteral("Label24"),
                                                     QStringLiteral("Label25")},
                                              687, 8);
    m_label26 = counters.count;
    m_label24 = counters.billing;
    QLabel* label1 = addLabel(this, QStringLiteral("Label1"), QStringLiteral("群发语:(不能超过300个字,包括标点符号)"),
                              QRect(16, 212, 300, 20));
    m_memo1 = addMemo(this, QStringLiteral("Memo1"), label1, QRect(16, 76, 671, 130));
    addLabel(this, QStringLiteral("Label13"), QStringLiteral("您当前短信余额是:"), QRect(440, 212, 120, 20));
    m_label14 = addLabel(this, QStringLiteral("Label14"), QString(), QRect(560, 212, 100, 20));
    addLabel(this, QStringLiteral("Label15"), QStringLiteral("条"), QRect(664, 212, 20, 20));
    addSchedule();
    addImport();
    addList();
    addButtons();
    connect(m_memo1, &QPlainTextEdit::textChanged, this, &TFrmsy2::Memo1Change);
}

// Group box "发送设定": at once (selected) or at the typed time.
void TFrmsy2::addSchedule()
{
    auto* box = new QGroupBox(QStringLiteral("发送设定"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    box->setGeometry(16, 236, 671, 58);
    m_radioButton1 = new QRadioButton(QStringLiteral("立即发送"), box);
    m_radioButton1->setObjectName(QStringLiteral("RadioButton1"));
    m_radioButton1->setGeometry(12, 24, 84, 22);
    m_radioButton1->setChecked(true);
    m_radioButton2 = new QRadioButton(QStringLiteral("定时发送"), box);
    m_radioButton2->setObjectName(QStringLiteral("RadioButton2"));
    m_radioButton2->setGeometry(100, 24, 84, 22);
    QLabel* label18 = addLabel(box, QStringLiteral("Label18"),
                               QStringLiteral("时间格式为:YYYY-MM-DD HH:MM:SS 如:2008-02-01 10:30:00"),
                               QRect(336, 24, 330, 22));
    m_edit2 = addEdit(box, QStringLiteral("Edit2"), label18, QRect(190, 24, 140, 22));
    connect(m_radioButton2, &QRadioButton::clicked, this, &TFrmsy2::RadioButton2Click);
}

void TFrmsy2::addImport()
{
    setEmphasis(addLabel(this, QStringLiteral("Label8"), kAdvice, QRect(16, 300, 671, 20)), Qt::red);
    m_button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("导入号码"), QRect(16, 328, 90, 28));
    setEmphasis(addLabel(this, QStringLiteral("Label16"), QStringLiteral("号码文件为TXT格式,一行一个手机号码,例如:"),
                         QRect(116, 332, 360, 20)),
                Qt::red);
    QLabel* image1 = addLabel(this, QStringLiteral("Image1"), QString(), QRect(500, 322, 150, 84));
    image1->setPixmap(numberFilePicture());
    m_label17 = addLabel(this, QStringLiteral("Label17"), QString(), QRect(16, 372, 480, 30));
    setEmphasis(m_label17, Qt::red, 14);
    connect(m_button3, &QPushButton::clicked, this, &TFrmsy2::Button3Click);
}

void TFrmsy2::addList()
{
    addLabel(this, QStringLiteral("Label9"), QStringLiteral("总共:"), QRect(16, 412, 40, 20));
    m_label10 = addLabel(this, QStringLiteral("Label10"), QString(), QRect(56, 412, 90, 20));
    addLabel(this, QStringLiteral("Label11"), QStringLiteral("已发送:"), QRect(160, 412, 52, 20));
    m_label12 = addLabel(this, QStringLiteral("Label12"), QString(), QRect(212, 412, 90, 20));
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setGeometry(16, 436, 671, 18);
    m_progressBar1->setRange(0, 100);
    m_progressBar1->setValue(0);
    m_richEdit1 = addMemo(this, QStringLiteral("RichEdit1"), nullptr, QRect(16, 460, 671, 130));
    m_richEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_richEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    addLabel(this, QStringLiteral("Label2"), QStringLiteral("共:"), QRect(16, 596, 24, 20));
    m_label6 = addLabel(this, QStringLiteral("Label6"), QString(), QRect(40, 596, 80, 20));
    addLabel(this, QStringLiteral("Label7"), QStringLiteral("号码"), QRect(124, 596, 40, 20));
}

void TFrmsy2::addButtons()
{
    m_button4 = addButton(this, QStringLiteral("Button4"), QStringLiteral("确定"), QRect(330, 618, 84, 30));
    m_button4->setEnabled(false);
    m_button5 = addButton(this, QStringLiteral("Button5"), QStringLiteral("清除"), QRect(450, 618, 84, 30));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("退出"), QRect(570, 618, 84, 30));
    QPushButton* btnTest = addButton(this, QStringLiteral("BTNTEST"), QStringLiteral("群发语检测"), QRect(16, 618, 90, 30));
    btnTest->hide();
    connect(m_button4, &QPushButton::clicked, this, &TFrmsy2::Button4Click);
    connect(m_button5, &QPushButton::clicked, this, &TFrmsy2::Button5Click);
    connect(m_button2, &QPushButton::clicked, this, &TFrmsy2::Button2Click);
    connect(btnTest, &QPushButton::clicked, this, &TFrmsy2::BTNTESTClick);

    setTabOrder(m_memo1, m_radioButton1);
    setTabOrder(m_radioButton1, m_radioButton2);
    setTabOrder(m_radioButton2, m_edit2);
    setTabOrder(m_edit2, m_button3);
    setTabOrder(m_button3, m_richEdit1);
    setTabOrder(m_richEdit1, m_button4);
    setTabOrder(m_button4, m_button5);
    setTabOrder(m_button5, m_button2);
}

void TFrmsy2::showEvent(QShowEvent* event)
{
    FunctionWindow::showEvent(event);
    if (event->spontaneous())
        return;
    centreOnScreen(this);
    FormShow();
    m_band->windowShown();
}

// Closing the window stops rendering personal texts for 确定 (a minimised window goes on).
void TFrmsy2::hideEvent(QHideEvent* event)
{
    FunctionWindow::hideEvent(event);
    if (!event->spontaneous())
        m_planRun->stop();
}

void TFrmsy2::FormShow()
{
    guarded(this, &context().session(), [this] {
        m_label14->setText(readBalance(context().session().ADODs1, context().currentUser()));
    });
}

void TFrmsy2::Memo1Change()
{
    guarded(this, nullptr, [this] { showTextCounts(this, m_memo1, m_label26, m_label24); });
}

// An import makes both "确定" and "清除" usable (清除 stays disabled after a submission until then).
// A .csv or .xlsx file goes through the spreadsheet dialog first; any other file is a number file.
void TFrmsy2::Button3Click()
{
    guarded(this, nullptr, [this] {
        const QString path = chooseNumberFile(this);
        if (!path.isEmpty() && listFileKind(path) != ListFileKind::Text)
            return openSheetImport(path);
        if (path.isEmpty())
            return importEnded(entryCount(m_richEdit1->toPlainText()));
        fillList([this, &path] { return importNumberFile(path, m_richEdit1); });
    });
}

void TFrmsy2::takeNumbers(const QString& lines, int count, const QString& text)
{
    m_memo1->setPlainText(text);
    fillList([this, &lines, count] { return listNumbers(m_richEdit1, {lines, count}); });
}

// The list set by the window from numbers (fill returns their entry count), as a number file
// sets it: not an edit by hand, no sheet's columns any more.
void TFrmsy2::fillList(const std::function<int()>& fill)
{
    const int entries = setListByWindow(fill);
    forgetSheet();
    importEnded(entries);
}

// Runs fill, which sets the list, without taking it for an edit by hand; returns what fill does.
int TFrmsy2::setListByWindow(const std::function<int()>& fill)
{
    m_fillingList = true;
    const auto filled = qScopeGuard([this] { m_fillingList = false; });
    return fill();
}

// The dialog shows the first rows; cancelling it is cancelling the import.
void TFrmsy2::openSheetImport(const QString& path)
{
    QList<QStringList> preview;
    {
        const WaitCursor wait;
        preview = previewRows(*openSheet(path));
    }
    if (preview.isEmpty())
        throw NumberFileRefused(QStringLiteral("表格中没有内容,没有导入:%1").arg(QDir::toNativeSeparators(path)));
    auto* dialog = new SheetImportDialog(this, path, preview);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &SheetImportDialog::imported, this, &TFrmsy2::sheetImported);
    connect(dialog, &QDialog::rejected, this, [this] { importEnded(entryCount(m_richEdit1->toPlainText())); });
    dialog->open();
}

void TFrmsy2::sheetImported(std::shared_ptr<const SheetList> sheet)
{
    const int entries = setListByWindow([this, &sheet] {
        m_richEdit1->setPlainText(listDocumentText(sheet->listText));
        return int(sheet->rows.rowCount());
    });
    QString text = QStringLiteral("已从表格导入%1个号码").arg(entries);
    if (sheet->skippedRows > 0)
        text += QStringLiteral(",%1行没有号码未导入").arg(sheet->skippedRows);
    if (!sheet->headers.isEmpty())
        text += QStringLiteral("。短信内容中可用列名:{") + sheet->headers.join(QStringLiteral("} {")) + QLatin1Char('}');
    m_labelSheet->setStyleSheet(QString());
    m_labelSheet->setText(text);
    m_sheet = std::move(sheet);
    personalChanged();
    importEnded(entries);
}

void TFrmsy2::importEnded(int entries)
{
    m_label6->setText(QString::number(entries));
    m_button4->setEnabled(true);
    m_button5->setEnabled(true);
}

void TFrmsy2::forgetSheet()
{
    m_sheet.reset();
    m_labelSheet->clear();
    personalChanged();
}

// A list changed by hand is no longer the sheet's: its values cannot be placed in the text.
void TFrmsy2::listEdited()
{
    if (m_fillingList || !m_sheet)
        return;
    m_sheet.reset();
    personalChanged();
    m_labelSheet->setStyleSheet(QStringLiteral("color: #b34700;"));
    m_labelSheet->setText(QStringLiteral("号码列表已手工修改,表格中的各列内容不再使用,短信内容将按原样发送。"));
}

void TFrmsy2::RadioButton2Click()
{
    m_edit2->setFocus();
}

void TFrmsy2::Button4Click()
{
    guarded(this, &context().session(), [this] { submit(); });
}

void TFrmsy2::submit()
{
    const QStringList entries = listEntries(m_richEdit1->toPlainText());
    const int count = int(entries.size());
    const QString typed = memoText(m_memo1);
    const int billing = billingCount(characterCount(typed));
    const std::optional<Schedule> schedule = chosenSchedule();
    if (!schedule)
        return;
    if (!typedValuesPass(this, typedSubmission(typed, entries, *schedule)))
        return;
    db::DatabaseSession& session = context().session();
    if (!passesForbiddenWords(this, session.adods2, typed))
        return;
    m_progressBar1->setRange(0, count);
    const QString message = trimBlanks(typed);
    if (message.isEmpty())
        return refuse(this, QStringLiteral("短信内容不能为空"), Dialogs::Stop);
    if (count == 0)
        return refuse(this, QStringLiteral("手机号码不能为空"), Dialogs::Stop);
    m_label10->setText(QString::number(count));
    if (activePersonalText())
        return planPersonalSend(typed, entries, *schedule);
    if (!balanceCovers(balanceValue(m_label14->text()), count, billing))
        return refuse(this, QStringLiteral("短信发送余额不足,请先充值!"), Dialogs::Information);
    sendBatches({{message, billing, entries}}, false, *schedule);
}

// A personal text is rendered for every row and checked before anything is sent: a column
// name the sheet lacks is refused first. A large sheet is rendered off the window's thread
// while the window shows the progress; 停止 (or closing the window) then sends nothing.
void TFrmsy2::planPersonalSend(const QString& typed, const QStringList& entries, const Schedule& schedule)
{
    const PersonalText text(typed, m_sheet->headers);
    if (!text.unknownNames().isEmpty()) {
        return refuse(this,
                      QStringLiteral("短信内容中的{%1}不是表格的列名,表格的列名有:{%2}")
                          .arg(text.unknownNames().join(QStringLiteral("} {")),
                               m_sheet->headers.join(QStringLiteral("} {"))),
                      Dialogs::Stop);
    }
    const QStringList words = forbiddenWordList(context().session().adods2);
    const std::shared_ptr<const SheetList> sheet = m_sheet;
    if (entries.size() <= kPlanAtOnceRows) {
        PersonalPlan plan;
        {
            const WaitCursor wait;
            plan = planPersonalTexts(text, sheet->rows, entries.size(), words);
        }
        return sendPersonal(plan, *sheet, entries, schedule);
    }
    auto plan = std::make_shared<PersonalPlan>();
    m_previewAfterPlan = m_previewRun->isRunning(); // dropped now, worked out again afterwards
    m_previewRun->stop();
    holdWhilePlanning(true);
    m_planRun->start(
        [text, sheet, words, count = entries.size(), plan](WorkProgress& progress) {
            *plan = planPersonalTexts(text, sheet->rows, count, words, &progress);
        },
        [this, plan, sheet, entries, schedule](bool stopped) {
            holdWhilePlanning(false);
            if (std::exchange(m_previewAfterPlan, false))
                m_personalTimer->start();
            if (stopped) {
                m_progressPlan->setValue(0);
                m_progressPlan->setFormat(QStringLiteral("已停止生成个性化短信,没有发送任何短信"));
                return;
            }
            m_progressPlan->setFormat(QString());
            guarded(this, &context().session(), [&] { sendPersonal(*plan, *sheet, entries, schedule); });
        });
}

void TFrmsy2::holdWhilePlanning(bool held)
{
    if (held) {
        m_planHeld = std::make_unique<HeldDisabled>(std::initializer_list<QWidget*>{
            m_memo1, m_richEdit1, m_button3, m_button4, m_button5, m_radioButton1, m_radioButton2, m_edit2});
        m_progressPlan->setFormat(QStringLiteral("正在生成个性化短信… %p%"));
    } else {
        m_planHeld.reset();
    }
    m_buttonStopPlan->setEnabled(held);
}

void TFrmsy2::ButtonStopPlanClick()
{
    m_planRun->stop();
    m_buttonStopPlan->setEnabled(false);
}

// The batches of a rendered plan, one per rendered text, unless rows whose texts cannot go
// (each named with its row in the sheet) or a balance below the cost refuse the send.
void TFrmsy2::sendPersonal(const PersonalPlan& plan, const SheetList& sheet, const QStringList& entries,
                           const Schedule& schedule)
{
    if (plan.refusedRows > 0) {
        return refuse(this,
                      QStringLiteral("以下号码的短信内容不能发送,没有发送任何短信:\n")
                          + refusalsText(plan, entries, sheet.rowNumbers),
                      Dialogs::Stop);
    }
    if (balanceValue(m_label14->text()) < plan.cost)
        return refuse(this, QStringLiteral("短信发送余额不足,请先充值!"), Dialogs::Information);
    QList<SendBatch> batches;
    for (const PersonalBatch& batch : std::as_const(plan.batches)) {
        QStringList batchEntries;
        batchEntries.reserve(qsizetype(batch.rows.size()));
        for (const qint32 row : batch.rows)
            batchEntries.append(entries.at(row));
        batches.append({batch.message, batch.billing, std::move(batchEntries)});
    }
    sendBatches(std::move(batches), true, schedule);
}

void TFrmsy2::sendBatches(QList<SendBatch> batches, bool personal, const Schedule& schedule)
{
    if (passesRepeatGuard(batches, personal))
        handOverBatches(batches, schedule);
}

// The repeat-send guard, when the settings have it on: one read of what this account sent
// within the set hours, matched here. When some numbers of the batches received the same
// text, the user leaves them out (是), sends to all (否) or goes back (取消: false).
bool TFrmsy2::passesRepeatGuard(QList<SendBatch>& batches, bool personal)
{
    if (!settings::repeatGuard.value())
        return true;
    const int hours = settings::repeatHours.value();
    const QDateTime since = context().clock().now().addSecs(-3600LL * hours);
    const QSet<QString> sent =
        recentSends(context().session().ADODs1,
                    recentSendsQuery(context().currentUser(), personal ? QString() : batches.first().message, since),
                    personal);
    const auto repeated = [&](const SendBatch& batch, const QString& entry) {
        return sent.contains(personal ? sentKey(entry, batch.message) : sentKey(entry));
    };
    qint64 repeats = 0;
    for (const SendBatch& batch : std::as_const(batches)) {
        for (const QString& entry : batch.entries)
            repeats += !trimBlanks(entry).isEmpty() && repeated(batch, entry);
    }
    if (repeats == 0)
        return true;
    const Dialogs::Button answer = Dialogs::prompt(
        this,
        QStringLiteral("列表中有%1个号码在%2小时内已收到过相同内容的短信。\n"
                       "是:不再发给这些号码\n否:全部发送\n取消:返回,不发送")
            .arg(repeats)
            .arg(hours),
        Dialogs::Question, Dialogs::Yes | Dialogs::No | Dialogs::Cancel);
    if (answer == Dialogs::No)
        return true;
    if (answer != Dialogs::Yes)
        return false;
    int left = 0;
    for (SendBatch& batch : batches) {
        batch.entries.removeIf([&](const QString& entry) { return !trimBlanks(entry).isEmpty() && repeated(batch, entry); });
        left += int(batch.entries.size());
    }
    batches.removeIf([](const SendBatch& batch) { return batch.entries.isEmpty(); });
    if (left == 0) {
        refuse(this, QStringLiteral("去掉这些号码后没有需要发送的号码。"), Dialogs::Information);
        return false;
    }
    m_label10->setText(QString::number(left));
    m_progressBar1->setRange(0, left);
    return true;
}

// Each batch under a batch number of its own, completed once all its groups are in; the
// first number is taken before the window holds its buttons.
void TFrmsy2::handOverBatches(const QList<SendBatch>& batches, const Schedule& schedule)
{
    db::DatabaseSession& session = context().session();
    QStringList entries; // in the order they are handed over
    for (const SendBatch& batch : batches)
        entries += batch.entries;
    const int count = int(entries.size());
    GroupCall call{context().currentUser(), {}, {}, takeBatchNumber(session.ADODs1), 0, 0, schedule.mode, schedule.time};
    const bool large = isLargeBatch(count);
    if (large)
        holdDuringLargeBatch(true);
    m_button4->setEnabled(false);
    m_button5->setEnabled(false);
    HandOverState state;
    state.stop.total = count;
    const BalanceTouched touched(context());
    {
        const HeldDisabled held({m_button3});
        try {
            for (const SendBatch& batch : batches) {
                if (&batch != &batches.first())
                    call.batch = takeBatchNumber(session.ADODs1);
                call.message = batch.message;
                call.billing = batch.billing;
                state.stagedRows = 0;
                handOver(batch.entries, call, state);
                state.stop.completionFailed = true;
                runCommand(session.ADOCmd1, completionStatement(call.mode, call.user, call.batch, call.message));
                state.stop.completionFailed = false;
                state.base += int(batch.entries.size());
            }
        } catch (const DbError& error) {
            if (!state.lostReply && !error.isConnectionLost() && !error.isTimeout())
                throw; // refused by the server: the general error handler, the window as it stands
            return stopBatch(entries, state.stop, errorText(error));
        }
    }
    if (large)
        processPendingEvents();
    Dialogs::prompt(this, submittedText(count, state.lostReply), Dialogs::Question);
    if (large)
        holdDuringLargeBatch(false);
}

// What goes into the statements: the trimmed message, the entries and a typed time.
QList<TypedValue> TFrmsy2::typedSubmission(const QString& typed, const QStringList& entries, const Schedule& schedule)
{
    QList<TypedValue> values{typedMessage(trimBlanks(typed)), typedNumbers(entries)};
    if (schedule.mode == SendMode::Scheduled)
        values.append({QStringLiteral("定时发送时间"), schedule.time});
    return values;
}

std::optional<TFrmsy2::Schedule> TFrmsy2::chosenSchedule()
{
    if (!m_radioButton2->isChecked())
        return Schedule{SendMode::Now, QString::fromLatin1(kImmediateTime)};
    const QString time = m_edit2->text();
    if (trimBlanks(time).isEmpty()) {
        refuse(this, QStringLiteral("定时发送时间不能为空!"), Dialogs::Information);
        return std::nullopt;
    }
    return Schedule{SendMode::Scheduled, time};
}

// One call per group under the batch's number. A small batch shows each entry as it is
// taken; a large one shows each group once the server has it.
void TFrmsy2::handOver(const QStringList& entries, GroupCall call, HandOverState& state)
{
    const bool large = isLargeBatch(int(entries.size()));
    for (const Group& group : groupsOf(int(entries.size()))) {
        for (int taken = group.first + 1; !large && taken <= group.end(); ++taken) {
            showHandedOver(state.base + taken);
            processPendingEvents();
        }
        call.numbers = numberList(entries.mid(group.first, group.count));
        call.count = group.count;
        stageGroup(call, group, state);
        if (!large)
            continue;
        showHandedOver(state.base + group.end());
        if (group.count == kGroupSize)
            processPendingEvents();
    }
}

// Hands one group over and reads how many rows the batch has staged since. When the reply
// is lost, that count tells whether the group arrived: it did exactly when the count grew.
// A group that did not arrive is sent again; one that cannot be settled stops the batch
// (OutcomeUnknown, with the group counted as unknown).
void TFrmsy2::stageGroup(const GroupCall& call, const Group& group, HandOverState& state)
{
    db::DatabaseSession& session = context().session();
    const QString countQuery = stagedRowsQuery(call.mode, call.user, call.batch, call.message);
    for (int sent = 1;; ++sent) {
        try {
            runCommand(session.ADOCmd1, groupStatement(call));
        } catch (const OutcomeUnknown& lost) {
            state.lostReply = true;
            state.stop.unknown = call.count;
            if (!lost.connected() || sent == kMaxGroupSends)
                throw;
            const qint64 rows = countOf(session.ADODs1, countQuery);
            state.stop.unknown = 0;
            if (rows == state.stagedRows)
                continue; // it did not arrive
            state.stagedRows = rows;
            state.stop.staged = state.base + group.end();
            return;
        }
        state.stop.staged = state.base + group.end();
        state.stagedRows = countOf(session.ADODs1, countQuery);
        return;
    }
}

// The hand-over stopped where the server's tables cannot tell: what is staged, unknown and
// not sent, and the offer to keep the numbers not sent in a file. "退出" is usable again.
void TFrmsy2::stopBatch(const QStringList& entries, const HandOverStop& stop, const QString& reason)
{
    m_label17->setText(QStringLiteral("号码提交已中断,请按提示核对!"));
    m_button2->setEnabled(true);
    reportStoppedRun(this, stop, reason, QStringLiteral("提交"), entries);
}

void TFrmsy2::showHandedOver(int entries)
{
    m_label12->setText(QString::number(entries));
    m_progressBar1->setValue(entries);
}

// While a large batch is handed over the status line asks the user to wait and "退出" is
// disabled; afterwards the line says the batch is in and "退出" is usable again.
void TFrmsy2::holdDuringLargeBatch(bool held)
{
    m_label17->setText(held ? QStringLiteral("系统提交过程中,请勿关闭或退出,谢谢合作!")
                            : QStringLiteral("该批号码已成功提交,可以正常关闭或退出!"));
    m_button2->setEnabled(!held);
}

void TFrmsy2::Button5Click()
{
    forgetSheet();
    m_memo1->clear();
    m_richEdit1->clear();
}

void TFrmsy2::Button2Click()
{
    m_label17->clear();
    forgetSheet();
    m_memo1->clear();
    m_richEdit1->clear();
    m_label10->clear();
    m_label12->clear();
    m_label6->clear();
    m_progressBar1->setValue(0);
    close();
}

void TFrmsy2::BTNTESTClick()
{
    guarded(this, &context().session(),
            [this] { reportForbiddenWords(this, context().session().adods2, memoText(m_memo1)); });
}

} // namespace tavrino
