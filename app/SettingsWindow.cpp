/*
 * The settings form is built from rows: each addText or addCheck call puts its widgets in a group
 * box and appends a Row whose closures show the stored value, show the default, report a parse
 * error and store the box. A show that is not spontaneous fills every box from the settings; 恢复默认
 * fills in defaults without storing; 确定 asks every row for an error first and stores only when
 * none has one. The closures keep references to the Setting objects, so those must outlive the
 * window.
 */
#include "SettingsWindow.h"

#include "Dialogs.h"
#include "FormWidgets.h"
#include "Guard.h"
#include "Placement.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrino {

TFrmSettings::TFrmSettings(AppContext& context)
    : FunctionWindow(context, QStringLiteral("FrmSettings"), QStringLiteral("设置"))
{
    buildControls();
}

void TFrmSettings::buildControls()
{
    m_layout = new QVBoxLayout(this);
    // The window takes its layout's size and cannot be resized.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    QFormLayout* checks = addSection(QStringLiteral("GroupSendChecks"), QStringLiteral("发送前检查"));
    addText(checks, settings::optOutWords, QStringLiteral("EditOptOutWords"), QStringLiteral("退订词"),
            wordListForm(), QStringLiteral("回复过这些词的号码在号码检查中算作退订;多个词用逗号分开,不分大小写"));
    addText(checks, settings::sendingHours, QStringLiteral("EditSendingHours"), QStringLiteral("允许发送时段"),
            timeRangeForm(), QStringLiteral("在此时段外发送时提醒,例如 08:00-21:00"));
    addText(checks, settings::signature, QStringLiteral("EditSignature"), QStringLiteral("短信签名"),
            signatureForm(), QStringLiteral("短信应带的【签名】,不含【】;空着表示任何签名都可以"));
    addCheck(checks, settings::textWarnings, QStringLiteral("CheckTextWarnings"),
             QStringLiteral("输入短信时提醒签名、退订提示和发送时段"));
    addCheck(checks, settings::repeatGuard, QStringLiteral("CheckRepeatGuard"),
             QStringLiteral("群发前检查重复发送(同一内容近期已发给同一号码)"));
    addText(checks, settings::repeatHours, QStringLiteral("EditRepeatHours"), QStringLiteral("重复发送检查时长"),
            wholeNumberForm(1, 720), QStringLiteral("检查最近多少小时内的发送记录,1到720小时"));

    QFormLayout* account = addSection(QStringLiteral("GroupAccount"), QStringLiteral("帐户"));
    addText(account, settings::lowBalance, QStringLiteral("EditLowBalance"), QStringLiteral("余额提醒"),
            wholeNumberForm(0, 1000000000), QStringLiteral("余额低于此条数时在主窗口状态栏用红字提醒;0 表示不提醒"));

    QFormLayout* link = addSection(QStringLiteral("GroupConnection"), QStringLiteral("数据库连接"));
    addCheck(link, settings::encryptionRequired, QStringLiteral("CheckEncryptionRequired"),
             QStringLiteral("要求加密连接(服务器不提供加密时不连接)"));
    addFileChooser(link, settings::caFile, QStringLiteral("EditCaFile"), QStringLiteral("CA证书文件"),
                   certificateFileForm(),
                   QStringLiteral("要求加密连接时用它验证服务器的证书(PEM格式);空着表示不验证证书"),
                   QStringLiteral("证书文件 (*.pem *.crt *.cer);;所有文件 (*)"));

    addButtons();
}

QFormLayout* TFrmSettings::addSection(const QString& name, const QString& title)
{
    auto* box = new QGroupBox(title, this);
    box->setObjectName(name);
    auto* form = new QFormLayout(box);
    // Lets the edit boxes widen with the form.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_layout->addWidget(box);
    return form;
}

void TFrmSettings::addCheck(QFormLayout* section, const Setting<bool>& setting, const QString& name,
                            const QString& text)
{
    // Parented to the group box, so the box sits inside its section.
    auto* box = new QCheckBox(text, section->parentWidget());
    box->setObjectName(name);
    section->addRow(box);
    // A check box cannot hold an invalid value, so its error closure always returns an empty
    // string.
    m_rows.append({box, text, [box, &setting] { box->setChecked(setting.value()); },
                   [box, &setting] { box->setChecked(setting.defaultValue()); }, [] { return QString(); },
                   [box, &setting] { setting.setValue(box->isChecked()); }});
}

template <typename T>
QLineEdit* TFrmSettings::addText(QFormLayout* section, const Setting<T>& setting, const QString& name,
                                 const QString& caption, const TextForm<T>& form, const QString& hint, QWidget* beside)
{
    QWidget* parent = section->parentWidget();
    auto* label = new QLabel(caption + QLatin1Char(':'), parent);
    label->setObjectName(name + QStringLiteral("Label"));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(320);
    label->setBuddy(edit);
    // A beside widget shares the row with the edit through a horizontal layout, to its right.
    if (beside) {
        auto* field = new QHBoxLayout;
        field->addWidget(edit);
        field->addWidget(beside);
        section->addRow(label, field);
    } else {
        section->addRow(label, edit);
    }
    auto* hintLabel = new QLabel(hint, parent);
    hintLabel->setObjectName(name + QStringLiteral("Hint"));
    hintLabel->setStyleSheet(QStringLiteral("color: gray;"));
    // The hint takes a row of its own with an empty label, directly under its box.
    section->addRow(QString(), hintLabel);
    // The form is copied into each closure. The store closure dereferences the parsed value
    // unchecked, so it may run only after error() returned empty, as ButtonOkClick ensures.
    m_rows.append({edit, caption, [edit, &setting, form] { edit->setText(form.show(setting.value())); },
                   [edit, &setting, form] { edit->setText(form.show(setting.defaultValue())); },
                   [edit, form] { return form.parse(edit->text()).error; },
                   [edit, &setting, form] { setting.setValue(*form.parse(edit->text()).value); }});
    return edit;
}

void TFrmSettings::addFileChooser(QFormLayout* section, const Setting<QString>& setting, const QString& name,
                                  const QString& caption, const TextForm<QString>& form, const QString& hint,
                                  const QString& filter)
{
    // The button is made first so addText can place it beside the edit.
    QPushButton* browse = addButton(section->parentWidget(), name + QStringLiteral("Browse"), QStringLiteral("浏览..."), {});
    QLineEdit* edit = addText(section, setting, name, caption, form, hint, browse);
    connect(browse, &QPushButton::clicked, this, [this, edit, caption, filter] {
        const QString path =
            Dialogs::openFileName(this, QStringLiteral("选择") + caption, QFileInfo(edit->text()).absolutePath(), filter);
        // A cancelled dialog returns an empty path and leaves the box as it was; a chosen path is
        // shown with native separators, e.g. C:/certs/ca.pem as C:\certs\ca.pem on Windows.
        if (!path.isEmpty())
            edit->setText(QDir::toNativeSeparators(path));
    });
}

void TFrmSettings::addButtons()
{
    auto* buttons = new QHBoxLayout;
    QPushButton* defaults = addButton(this, QStringLiteral("ButtonDefaults"), QStringLiteral("恢复默认"), {});
    QPushButton* ok = addButton(this, QStringLiteral("ButtonOk"), QStringLiteral("确定"), {});
    QPushButton* cancel = addButton(this, QStringLiteral("ButtonCancel"), QStringLiteral("取消"), {});
    buttons->addWidget(defaults);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    m_layout->addLayout(buttons);
    connect(defaults, &QPushButton::clicked, this, &TFrmSettings::ButtonDefaultsClick);
    connect(ok, &QPushButton::clicked, this, &TFrmSettings::ButtonOkClick);
    // Closing stores nothing; the next showing reloads the stored values, so unsaved edits are
    // discarded.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void TFrmSettings::showEvent(QShowEvent* event)
{
    FunctionWindow::showEvent(event);
    // A spontaneous show, such as one sent by the window system on restore, skips the reload so
    // values typed in are kept.
    if (event->spontaneous())
        return;
    centreOnParent(this);
    FormShow();
}

void TFrmSettings::FormShow()
{
    guarded(this, nullptr, [this] {
        for (const Row& row : m_rows)
            row.showStored();
    });
}

void TFrmSettings::ButtonDefaultsClick()
{
    // Only the boxes change; the settings keep their values until 确定.
    for (const Row& row : m_rows)
        row.showDefault();
}

// The first box that holds no valid value is named with the reason and gets the focus.
void TFrmSettings::ButtonOkClick()
{
    guarded(this, nullptr, [this] {
        // Every row is checked before any is stored: the first invalid box stops the click, so
        // either all rows are stored or none.
        for (const Row& row : m_rows) {
            const QString error = row.error();
            if (error.isEmpty())
                continue;
            Dialogs::prompt(this, row.caption + QStringLiteral("：") + error, Dialogs::Warning);
            row.editor->setFocus();
            return;
        }
        // Reached only when no row reported an error.
        for (const Row& row : m_rows)
            row.store();
        close();
    });
}

} // namespace tavrino
