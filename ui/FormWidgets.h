// Building the controls of a window at fixed places, with the object names the windows
// and their tests use.
#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tavrino {

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry);
// A one-line edit box that its label names (the label gets it as buddy).
QLineEdit* addEdit(QWidget* parent, const QString& name, QLabel* label, const QRect& geometry);
// Neither the window's default nor its cancel button: Enter and Escape do not press it.
QPushButton* addButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry);

} // namespace tavrino
