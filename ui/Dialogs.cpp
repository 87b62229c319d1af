#include "Dialogs.h"

#include "DialogHook.h"
#include "WaitCursor.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tavrino {

namespace {

DialogHook* g_hook = nullptr;

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Information:
        return QMessageBox::Information;
    case Dialogs::Question:
        return QMessageBox::Question;
    case Dialogs::Warning:
        return QMessageBox::Warning;
    case Dialogs::Stop:
        return QMessageBox::Critical;
    case Dialogs::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

// Our buttons and Qt's standard buttons, pair by pair.
constexpr std::pair<Dialogs::Button, QMessageBox::StandardButton> kButtons[] = {
    {Dialogs::Ok, QMessageBox::Ok},
    {Dialogs::Cancel, QMessageBox::Cancel},
    {Dialogs::Yes, QMessageBox::Yes},
    {Dialogs::No, QMessageBox::No},
};

QMessageBox::StandardButtons toQt(Dialogs::Buttons buttons)
{
    QMessageBox::StandardButtons result;
    for (const auto& [ours, qt] : kButtons) {
        if (buttons.testFlag(ours))
            result |= qt;
    }
    return result;
}

Dialogs::Button fromQt(int button)
{
    for (const auto& [ours, qt] : kButtons) {
        if (button == qt)
            return ours;
    }
    return Dialogs::NoButton;
}

} // namespace

QString applicationTitle()
{
    return QStringLiteral("Tavrino平台");
}

Dialogs::Button Dialogs::defaultButton(Buttons buttons)
{
    for (Button button : {Ok, Yes, No, Cancel}) {
        if (buttons.testFlag(button))
            return button;
    }
    return NoButton;
}

Dialogs::Button Dialogs::message(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                                 Buttons buttons)
{
    const NormalCursor normal;
    if (DialogHook* hook = DialogHook::active())
        return hook->answerMessage({text, caption, icon, buttons, WaitCursor::showing()});
    QMessageBox box(toQt(icon), caption, text, toQt(buttons), parent);
    box.setDefaultButton(QMessageBox::StandardButton(int(toQt(defaultButton(buttons)))));
    return fromQt(box.exec());
}

Dialogs::Button Dialogs::prompt(QWidget* parent, const QString& text, Icon icon, Buttons buttons)
{
    return message(parent, text, QStringLiteral("提示"), icon, buttons);
}

void Dialogs::plain(QWidget* parent, const QString& text)
{
    message(parent, text, applicationTitle(), NoIcon, Ok);
}

QString Dialogs::openFileName(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter)
{
    const NormalCursor normal;
    if (DialogHook* hook = DialogHook::active())
        return hook->answerFileDialog({caption, directory, filter});
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString Dialogs::saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter)
{
    const NormalCursor normal;
    if (DialogHook* hook = DialogHook::active())
        return hook->answerFileDialog({caption, directory, filter});
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

// ---------------------------------------------------------------------------------------

DialogHook::DialogHook()
{
    Q_ASSERT(!g_hook);
    g_hook = this;
}

DialogHook::~DialogHook()
{
    g_hook = nullptr;
}

DialogHook* DialogHook::active()
{
    return g_hook;
}

void DialogHook::queueAnswer(Dialogs::Button answer)
{
    m_answers.enqueue(answer);
}

void DialogHook::queueFileName(const QString& fileName)
{
    m_fileNames.enqueue(fileName);
}

void DialogHook::reset()
{
    m_answers.clear();
    m_fileNames.clear();
    m_messages.clear();
    m_fileDialogs.clear();
}

Dialogs::Button DialogHook::answerMessage(const ShownMessage& message)
{
    m_messages.append(message);
    return m_answers.isEmpty() ? Dialogs::defaultButton(message.buttons) : m_answers.dequeue();
}

QString DialogHook::answerFileDialog(const ShownFileDialog& dialog)
{
    m_fileDialogs.append(dialog);
    return m_fileNames.isEmpty() ? QString() : m_fileNames.dequeue();
}

} // namespace tavrino
