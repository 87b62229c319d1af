/*
 * Shows a preview grid of the sheet's first rows, a column list and a header check box, both
 * pre-set from the guesses. The OK button snapshots the choice into a shared Reading and reads the
 * whole sheet through BackgroundWork. When the work ends, readingEnded either shows an error,
 * notes a stop, or emits imported and closes. While a reading runs, Cancel, Escape and the close
 * button stop it instead of closing the dialog.
 */
#include "SheetImportDialog.h"

#include "BackgroundWork.h"
#include "DbError.h"
#include "Dialogs.h"
#include "FormWidgets.h"
#include "Guard.h"
#include "NumberFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace tavrino::send {

namespace {

// The grid and column list show at most 26 columns, A to Z.
constexpr int kShownColumns = 26;

} // namespace

// What the reading thread and the dialog share: the request and the outcome.
struct SheetImportDialog::Reading
{
    // Reading is held by a shared_ptr copied into the worker's lambda. The worker's data therefore
    // outlives the dialog's own reference, which readingEnded drops.
    QString path;
    SheetChoice choice;
    std::optional<SheetList> list;
    QString error;
};

SheetImportDialog::SheetImportDialog(QWidget* parent, const QString& path, const QList<QStringList>& preview)
    : QDialog(parent), m_path(path), m_preview(preview)
{
    setObjectName(QStringLiteral("FrmSheetImport"));
    setWindowTitle(QStringLiteral("导入表格号码"));
    setFixedSize(640, 400);
    buildControls(preview);
    // BackgroundWork is created after buildControls because it is handed the progress bar built
    // there.
    m_run = new BackgroundWork(this, m_progress);
}

void SheetImportDialog::buildControls(const QList<QStringList>& preview)
{
    addLabel(this, QStringLiteral("Label1"), QStringLiteral("表格的前几行:"), QRect(12, 8, 300, 20));
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("GridPreview"));
    m_grid->setGeometry(12, 30, 616, 220);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fillColumns(preview);

    QLabel* label2 = addLabel(this, QStringLiteral("Label2"), QStringLiteral("号码所在列:"), QRect(12, 262, 80, 22));
    m_comboColumn = new QComboBox(this);
    m_comboColumn->setObjectName(QStringLiteral("ComboColumn"));
    m_comboColumn->setGeometry(96, 262, 220, 22);
    label2->setBuddy(m_comboColumn);
    m_checkHeader = new QCheckBox(QStringLiteral("第一行是标题"), this);
    m_checkHeader->setObjectName(QStringLiteral("CheckHeader"));
    m_checkHeader->setGeometry(340, 262, 200, 22);

    // The order matters here. showHeaderRow fills the list while its current index is still -1,
    // which it treats as 0, and only then is the guessed column selected.
    const int column = guessNumberColumn(preview);
    m_checkHeader->setChecked(guessHeaderRow(preview, column));
    showHeaderRow();
    m_comboColumn->setCurrentIndex(column);
    // Toggling the check box rebuilds the list, so titles from the first row appear or disappear.
    connect(m_checkHeader, &QCheckBox::toggled, this, [this] { showHeaderRow(); });

    m_labelState = addLabel(this, QStringLiteral("Label3"), QString(), QRect(12, 296, 616, 22));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressImport"));
    m_progress->setGeometry(12, 322, 616, 18);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_buttonOk = addButton(this, QStringLiteral("ButtonOk"), QStringLiteral("确定"), QRect(420, 356, 96, 30));
    m_buttonCancel = addButton(this, QStringLiteral("ButtonCancel"), QStringLiteral("取消"), QRect(532, 356, 96, 30));
    connect(m_buttonOk, &QPushButton::clicked, this, &SheetImportDialog::ButtonOkClick);
    connect(m_buttonCancel, &QPushButton::clicked, this, &SheetImportDialog::ButtonCancelClick);
}

void SheetImportDialog::fillColumns(const QList<QStringList>& preview)
{
    // Starting at 1 gives an empty preview one column, so the list is never empty.
    qsizetype columns = 1;
    for (const QStringList& row : preview)
        columns = std::max(columns, row.size());
    columns = std::min<qsizetype>(columns, kShownColumns);
    m_grid->setColumnCount(int(columns));
    m_grid->setRowCount(int(preview.size()));
    QStringList letters;
    for (int column = 0; column < columns; ++column)
        letters.append(columnLetters(column));
    m_grid->setHorizontalHeaderLabels(letters);
    for (int row = 0; row < preview.size(); ++row) {
        for (int column = 0; column < columns; ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(preview.at(row).value(column)));
    }
}

// The column list names each column by its letter, and by its title when the first row is one.
void SheetImportDialog::showHeaderRow()
{
    // The selection is saved before clear() and restored, clamped to the new item count.
    const int chosen = std::max(m_comboColumn->currentIndex(), 0);
    const bool header = m_checkHeader->isChecked();
    const QStringList first = m_preview.value(0);
    m_comboColumn->clear();
    for (int column = 0; column < m_grid->columnCount(); ++column) {
        const QString title = first.value(column).trimmed();
        m_comboColumn->addItem(header && !title.isEmpty()
                                   ? QStringLiteral("%1 列 (%2)").arg(columnLetters(column), title)
                                   : QStringLiteral("%1 列").arg(columnLetters(column)));
    }
    m_comboColumn->setCurrentIndex(std::min(chosen, m_comboColumn->count() - 1));
}

void SheetImportDialog::ButtonOkClick()
{
    // A second click while reading is ignored.
    if (m_run->isRunning())
        return;
    // Each run gets a new Reading, so the worker never shares state with an earlier run.
    m_reading = std::make_shared<Reading>();
    m_reading->path = m_path;
    m_reading->choice = {m_comboColumn->currentIndex(), m_checkHeader->isChecked()};
    setReading(true);
    m_run->start(
        [reading = m_reading](WorkProgress& progress) {
            // Failures in opening or reading are turned into text on the worker side. list then
            // stays empty, and readingEnded reports the error.
            try {
                std::unique_ptr<SheetReader> sheet = openSheet(reading->path);
                reading->list = readSheetList(*sheet, reading->choice, progress, kMaxNumberFileEntries);
            } catch (const std::exception& failure) {
                reading->error = errorText(failure);
            }
        },
        [this](bool stopped) { readingEnded(stopped); });
}

void SheetImportDialog::ButtonCancelClick()
{
    reject();
}

// Escape and the frame's close button stop a reading first.
void SheetImportDialog::reject()
{
    // Stopping keeps the dialog open. readingEnded then reports the stop and the user can close
    // it.
    if (m_run->isRunning())
        return m_run->stop();
    QDialog::reject();
}

void SheetImportDialog::readingEnded(bool stopped)
{
    setReading(false);
    // The dialog's reference is released here; the worker's lambda may still hold its own copy.
    const std::shared_ptr<Reading> reading = std::exchange(m_reading, nullptr);
    // An error is shown before the stop case is considered, and the status line is cleared for it.
    if (!reading->error.isEmpty()) {
        m_labelState->clear();
        Dialogs::prompt(this, reading->error, Dialogs::Stop);
        return;
    }
    if (stopped || !reading->list) {
        m_labelState->setText(QStringLiteral("已停止读取表格,没有导入号码"));
        return;
    }
    // The list is moved into a shared const SheetList and emitted before accept() closes the
    // dialog.
    emit imported(std::make_shared<const SheetList>(std::move(*reading->list)));
    accept();
}

void SheetImportDialog::setReading(bool reading)
{
    // The column and header inputs are frozen while reading because the choice was already taken.
    // Cancel reads 停止 meanwhile.
    m_buttonOk->setEnabled(!reading);
    m_comboColumn->setEnabled(!reading);
    m_checkHeader->setEnabled(!reading);
    m_buttonCancel->setText(reading ? QStringLiteral("停止") : QStringLiteral("取消"));
    m_labelState->setText(reading ? QStringLiteral("正在读取表格…") : QString());
}

} // namespace tavrino::send
