// The dialog after a spreadsheet file (.csv, .xlsx) is chosen in the batch window: the
// first rows, the column that holds the numbers and whether the first row is a header,
// both guessed; 确定 reads the whole sheet off the window's thread with a progress bar,
// and 停止 stops that reading. Caption "导入表格号码".
#pragma once

#include "SheetImport.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
namespace tavrino {
class BackgroundWork;
}

namespace tavrino::send {

class SheetImportDialog : public QDialog
{
    Q_OBJECT

public:
    SheetImportDialog(QWidget* parent, const QString& path, const QList<QStringList>& preview);

    void ButtonOkClick();
    void ButtonCancelClick();

signals:
    // The sheet is read; the dialog closes after this.
    void imported(std::shared_ptr<const tavrino::send::SheetList> list);

protected:
    void reject() override;

private:
    struct Reading;

    void buildControls(const QList<QStringList>& preview);
    void fillColumns(const QList<QStringList>& preview);
    void showHeaderRow();
    void readingEnded(bool stopped);
    void setReading(bool reading);

    QString m_path;
    QList<QStringList> m_preview;
    QTableWidget* m_grid = nullptr;
    QComboBox* m_comboColumn = nullptr;
    QCheckBox* m_checkHeader = nullptr;
    QLabel* m_labelState = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    BackgroundWork* m_run = nullptr; // stops a reading and waits for it when the dialog goes
    std::shared_ptr<Reading> m_reading;
};

} // namespace tavrino::send
