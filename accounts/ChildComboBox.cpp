/*
 * keyPressEvent notes whether the key deletes. onTextEdited then completes the typed text through
 * completionIndex and complete. m_completedIndex remembers the completed entry, so typing on
 * within it signals no new choice. Choices made with the mouse or the arrow keys go through
 * onActivated.
 */
#include "ChildComboBox.h"

#include "AccountRules.h"
#include "FormParts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tavrino::accounts {

ChildComboBox::ChildComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Enter must not add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // completion is ours: it must count as choosing the entry
    connect(this, &QComboBox::activated, this, &ChildComboBox::onActivated);
    // textEdited fires only for user edits, so the setText in complete does not re-enter
    // onTextEdited.
    connect(lineEdit(), &QLineEdit::textEdited, this, &ChildComboBox::onTextEdited);
}

void ChildComboBox::setEntries(const QStringList& names)
{
    // clear() empties the edit text too, so the text is kept and restored; the indexes change, so
    // the remembered completion is dropped.
    const QString text = currentText();
    m_completedIndex = -1;
    clear();
    addItems(names);
    setCurrentIndex(-1);
    setEditText(text);
}

QStringList ChildComboBox::entries() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << itemText(i);
    return names;
}

void ChildComboBox::clearAll()
{
    clear();
    clearEditField();
}

void ChildComboBox::clearEditField()
{
    m_completedIndex = -1;
    setCurrentIndex(-1);
    setEditText(QString());
}

void ChildComboBox::keyPressEvent(QKeyEvent* event)
{
    // Recorded before the base handler, which emits textEdited while it processes the key.
    m_deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    QComboBox::keyPressEvent(event);
}

void ChildComboBox::onActivated()
{
    m_completedIndex = -1;
    emit entryChosen();
    emit textChangedByUser();
}

void ChildComboBox::onTextEdited(const QString& text)
{
    const int previous = m_completedIndex;
    // With entries alpha and beta, typing a completes to alpha and chooses it; typing l next gives
    // al, which still completes to alpha, so nothing new is chosen.
    m_completedIndex = m_deleting ? -1 : complete(text);
    m_deleting = false;
    if (m_completedIndex >= 0 && m_completedIndex != previous)
        emit entryChosen();
    emit textChangedByUser();
}

// Selects the entry the typed text begins and selects the completed rest, so that
// typing on replaces it. Returns the entry, or -1 when the text begins none.
int ChildComboBox::complete(const QString& typed)
{
    const int index = completionIndex(entries(), typed);
    if (index < 0)
        return -1;
    setCurrentIndex(index);
    lineEdit()->setText(itemText(index));
    // For typed AL and entry alpha, the text becomes alpha with pha selected.
    lineEdit()->setSelection(typed.size(), itemText(index).size() - typed.size());
    return index;
}

ChildComboBox* addChildComboBox(QWidget* parent, int top)
{
    QLabel* label = addFieldLabel(parent, QStringLiteral("Label8"), QStringLiteral("请选择子用户:"), top);
    auto* combo = new ChildComboBox(parent);
    combo->setObjectName(QStringLiteral("ComboBox1"));
    combo->setGeometry(fieldBoxGeometry(top, false));
    label->setBuddy(combo);
    return combo;
}

} // namespace tavrino::accounts
