// Excel workbooks (.xlsx) written with libxlsxwriter, a row at a time: typed cells (numbers
// as numbers, times as date cells, texts such as mobile numbers as text, so no digit is
// lost), a bold header row that stays in view, the columns' widths. Rows go to disk as they
// come (constant memory); a sheet that is full continues on a next sheet with the same
// header. The file appears under its name only when complete: it is written under a
// temporary name beside it and renamed by commit(); otherwise nothing is left.
#pragma once

#include "FileTransaction.h"

#include <QList>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tavrino::reports {

struct XlsxColumn
{
    enum Kind { Text, Number, Time, Date };

    QString title;
    Kind kind = Text;
    double width = 12; // in characters
};

class XlsxWriter
{
public:
    // Rows on one sheet, header included (the most a spreadsheet program opens).
    static constexpr int kSheetRows = 1048576;

    // Starts a workbook for a target that does not exist yet; throws IoError.
    // rowsPerSheet: tests make sheets fill sooner.
    XlsxWriter(const QString& targetPath, const QString& sheetName, const QList<XlsxColumn>& columns,
               int rowsPerSheet = kSheetRows);
    ~XlsxWriter(); // an unfinished workbook leaves nothing behind
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // A row is written cell by cell, each column at most once, then endRow(); cells not
    // written stay blank.
    // A text as its column's kind makes it: in a number column a text that is no number,
    // in a time or date column one that is no date-time ("yyyy-mm-dd hh:mm:ss" or a date
    // alone; fractions of a second dropped), goes in as text.
    void setCell(int column, QStringView text);
    void setText(int column, QStringView text);
    void setNumber(int column, double value);
    // A date-time as seconds from 1970-01-01 00:00:00 (db::civilSeconds); one before 1900
    // or after 9999 is no spreadsheet date and goes in as text.
    void setTime(int column, qint64 civilSeconds);
    void endRow();

    qint64 rowsWritten() const { return m_rows; } // data rows, headers not counted
    // Finishes the workbook and gives it its name; throws IoError (nothing left then).
    void commit();

private:
    void startSheet();
    void roomForRow();
    void check(int error, const char* what);

    QString m_target;
    QString m_sheetName;
    QList<XlsxColumn> m_columns;
    int m_rowsPerSheet;
    FileTransaction m_file;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_time = nullptr;
    lxw_format* m_date = nullptr;
    QByteArray m_tmpdir; // the library's own temporary files of the rows
    int m_sheets = 0;
    int m_sheetRow = 0; // the row being written on the current sheet
    qint64 m_rows = 0;
};

} // namespace tavrino::reports
