// The one way the program shows a message box or a file dialog. Every window goes
// through these functions, so tests answer the boxes and read what was shown
// (DialogHook) instead of meeting a blocking dialog.
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

class QWidget;

namespace tavrino {

// The application title: caption of the error boxes and of the plain boxes.
QString applicationTitle();

class Dialogs
{
    Q_GADGET

public:
    enum Icon { NoIcon, Information, Question, Warning, Stop };
    Q_ENUM(Icon)

    enum Button { NoButton = 0x0, Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)

    // A modal box; returns the button that closed it.
    static Button message(QWidget* parent, const QString& text, const QString& caption, Icon icon, Buttons buttons);
    // The usual box of the program: caption "提示".
    static Button prompt(QWidget* parent, const QString& text, Icon icon, Buttons buttons = Ok);
    // A plain information box: the application title as caption, no icon, an OK button.
    static void plain(QWidget* parent, const QString& text);

    // The file-open dialog; an empty text when the user cancels.
    static QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter);

    // The file-save dialog; an empty text when the user cancels.
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter);

    // The button a box answers with when the user just confirms it: OK, else Yes, else the first.
    static Button defaultButton(Buttons buttons);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Dialogs::Buttons)

} // namespace tavrino
