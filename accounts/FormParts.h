// Building blocks of the account windows: labelled boxes laid out in rows, the forms'
// font and tab order.
#pragma once

#include "FormWidgets.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QWidget;

namespace tavrino::accounts {

// One row of a form: the box's object name, its label's object name and text.
struct FormRow
{
    QString edit;
    QString label;
    QString caption;
    bool wide = false;
};

constexpr int kFieldLeft = 30;
constexpr int kFieldRowHeight = 36;

// The label of a form row at top, and where the row's box stands right of it.
QLabel* addFieldLabel(QWidget* parent, const QString& name, const QString& caption, int top);
QRect fieldBoxGeometry(int top, bool wide);
// The box right of its label, which gets it as buddy.
QLineEdit* addField(QWidget* parent, const FormRow& row, int top);
// One row per entry from top down; returns the boxes in the same order.
QList<QLineEdit*> addFields(QWidget* parent, const QList<FormRow>& rows, int top);
QStringList textsOf(const QList<QLineEdit*>& edits);
void clearEdits(const QList<QLineEdit*>& edits);
// Writes the texts into the boxes, pair by pair.
void setTexts(const QList<QLineEdit*>& edits, const QStringList& texts);

// The 16-pixel "宋体" of the forms' labels and boxes.
void useFormFont(QWidget* widget, const QColor& colour, bool bold);
inline const QColor kNavy(0x00, 0x00, 0x80);

void chainTabOrder(const QList<QWidget*>& widgets);

} // namespace tavrino::accounts
