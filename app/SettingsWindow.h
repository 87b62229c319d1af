// The settings window: the program's own settings (opt-out words, sending hours, the
// signature to expect, the text warnings, the repeat-send guard; the database link's
// encryption and CA file; the low-balance notice), opened from "设置" at the end of the
// menu "用户". Caption "设置". Every box is checked before anything is stored: all are
// stored, or none.
//
// A new entry is one line in buildControls(): addText() with its text form, addCheck(), or
// addFileChooser() for a file picked through the dialog seam.
#pragma once

#include "FunctionWindow.h"
#include "SettingRules.h"

#include <QList>

#include <functional>

class QFormLayout;
class QLineEdit;
class QVBoxLayout;

namespace tavrino {

class TFrmSettings : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmSettings(AppContext& context);

    void FormShow();            // the stored values into the boxes
    void ButtonOkClick();       // checks every box, stores them and closes
    void ButtonDefaultsClick(); // the defaults into the boxes (stored only by 确定)

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row
    {
        QWidget* editor = nullptr;
        QString caption;
        std::function<void()> showStored;
        std::function<void()> showDefault;
        std::function<QString()> error; // empty when the box holds a valid value
        std::function<void()> store;
    };

    void buildControls();
    void addButtons();
    QFormLayout* addSection(const QString& name, const QString& title);
    void addCheck(QFormLayout* section, const Setting<bool>& setting, const QString& name, const QString& text);
    // The box; a widget given as beside stands to its right.
    template <typename T>
    QLineEdit* addText(QFormLayout* section, const Setting<T>& setting, const QString& name, const QString& caption,
                       const TextForm<T>& form, const QString& hint, QWidget* beside = nullptr);
    // A path box with a "浏览..." button (name + "Browse") that opens the file dialog.
    void addFileChooser(QFormLayout* section, const Setting<QString>& setting, const QString& name,
                        const QString& caption, const TextForm<QString>& form, const QString& hint,
                        const QString& filter);

    QVBoxLayout* m_layout = nullptr;
    QList<Row> m_rows;
};

} // namespace tavrino
