// The list of an administrator's children with an edit field that completes typing: a
// typed text that begins a listed name (letter case aside) selects that entry and is
// completed with the rest of the name, which counts as choosing it. Typing on while the
// text still completes to the same entry does not choose it again.
#pragma once

#include <QComboBox>

namespace tavrino::accounts {

class ChildComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ChildComboBox(QWidget* parent);

    void setEntries(const QStringList& names);
    QStringList entries() const;
    // Empties the list, the edit field and the selection.
    void clearAll();
    // Empties the edit field only; the list stays.
    void clearEditField();

signals:
    // An entry was chosen: with the mouse, the arrow keys or by completion.
    void entryChosen();
    // The user changed the edit field's text; follows entryChosen when an entry was chosen.
    void textChangedByUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onActivated();
    void onTextEdited(const QString& text);
    int complete(const QString& typed);

    bool m_deleting = false; // the last key deletes: no completion then
    int m_completedIndex = -1; // the entry typing completed to; typing on within it chooses nothing new
};

// ComboBox1 with its label Label8 "请选择子用户:" in a form row at top.
ChildComboBox* addChildComboBox(QWidget* parent, int top);

} // namespace tavrino::accounts
