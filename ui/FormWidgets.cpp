/*
 * Each helper creates one control as a child of the parent, whose widget tree then owns and
 * deletes it, gives it its object name and fixed geometry, and returns it for further setup.
 */
#include "FormWidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrino {

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* addEdit(QWidget* parent, const QString& name, QLabel* label, const QRect& geometry)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    // The label must not be null; pressing its mnemonic then moves the focus to this edit.
    label->setBuddy(edit);
    return edit;
}

QPushButton* addButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace tavrino
