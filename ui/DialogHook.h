// Test hook of the dialog seam. While a DialogHook exists no box or file dialog is shown:
// each one is recorded and answered from the queue, or, when the queue is empty, with
// its default (Dialogs::defaultButton for a box, no file for a file dialog), so a test
// never blocks on a dialog.
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

namespace tavrino {

struct ShownMessage
{
    QString text;
    QString caption;
    Dialogs::Icon icon = Dialogs::NoIcon;
    Dialogs::Buttons buttons;
    bool waitCursor = false; // the wait cursor showed while the box waited for the user
};

struct ShownFileDialog
{
    QString caption;
    QString directory; // the starting folder; for a save dialog the proposed path
    QString filter;
};

class DialogHook
{
public:
    DialogHook();
    ~DialogHook();
    DialogHook(const DialogHook&) = delete;
    DialogHook& operator=(const DialogHook&) = delete;

    // The hook in force, or null in the running program.
    static DialogHook* active();

    void queueAnswer(Dialogs::Button answer);
    void queueFileName(const QString& fileName);
    // Forgets the queued answers and what was shown; tests call it in cleanup().
    void reset();

    const QList<ShownMessage>& messages() const { return m_messages; }
    const QList<ShownFileDialog>& fileDialogs() const { return m_fileDialogs; }

    Dialogs::Button answerMessage(const ShownMessage& message);
    QString answerFileDialog(const ShownFileDialog& dialog);

private:
    QQueue<Dialogs::Button> m_answers;
    QQueue<QString> m_fileNames;
    QList<ShownMessage> m_messages;
    QList<ShownFileDialog> m_fileDialogs;
};

} // namespace tavrino
