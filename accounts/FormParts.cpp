/*
 * Lays out form rows at fixed pixel positions. Each row has a right-aligned label in a 110-pixel
 * column starting at x 30, then its box 10 pixels further right, 180 or 450 wide and 26 high. Rows
 * are 36 apart. The helpers over lists of boxes read, clear, fill and chain them in list order.
 */
#include "FormParts.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace tavrino::accounts {

namespace {

constexpr int kLabelWidth = 110;
constexpr int kBoxWidth = 180;
constexpr int kWideBoxWidth = 450;
constexpr int kBoxHeight = 26;

} // namespace

// A caption wider than the label column grows to the left, so it stays whole and next
// to its box.
QLabel* addFieldLabel(QWidget* parent, const QString& name, const QString& caption, int top)
{
    QLabel* label = addLabel(parent, name, caption, QRect(kFieldLeft, top, kLabelWidth, kBoxHeight));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int width = std::max(kLabelWidth, label->sizeHint().width());
    // A 150-pixel caption is placed at x -10, so its right edge stays at 140 like every other
    // label.
    label->setGeometry(kFieldLeft + kLabelWidth - width, top, width, kBoxHeight);
    return label;
}

QRect fieldBoxGeometry(int top, bool wide)
{
    // Every box starts at x 150.
    return QRect(kFieldLeft + kLabelWidth + 10, top, wide ? kWideBoxWidth : kBoxWidth, kBoxHeight);
}

QLineEdit* addField(QWidget* parent, const FormRow& row, int top)
{
    return addEdit(parent, row.edit, addFieldLabel(parent, row.label, row.caption, top),
                   fieldBoxGeometry(top, row.wide));
}

QList<QLineEdit*> addFields(QWidget* parent, const QList<FormRow>& rows, int top)
{
    QList<QLineEdit*> edits;
    for (const FormRow& row : rows) {
        edits << addField(parent, row, top);
        // Rows starting at 24 run 24, 60, 96 and so on.
        top += kFieldRowHeight;
    }
    return edits;
}

QStringList textsOf(const QList<QLineEdit*>& edits)
{
    QStringList texts;
    for (const QLineEdit* edit : edits)
        texts << edit->text();
    return texts;
}

void clearEdits(const QList<QLineEdit*>& edits)
{
    for (QLineEdit* edit : edits)
        edit->clear();
}

void setTexts(const QList<QLineEdit*>& edits, const QStringList& texts)
{
    // Extra boxes or extra texts are left untouched.
    for (qsizetype i = 0; i < edits.size() && i < texts.size(); ++i)
        edits.at(i)->setText(texts.at(i));
}

void useFormFont(QWidget* widget, const QColor& colour, bool bold)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(16);
    font.setBold(bold);
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    // WindowText colours the labels; Text colours the contents of edit boxes.
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void chainTabOrder(const QList<QWidget*>& widgets)
{
    // Fewer than two widgets set no order.
    for (qsizetype i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets.at(i - 1), widgets.at(i));
}

} // namespace tavrino::accounts
