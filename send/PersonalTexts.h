// Personal texts from a spreadsheet list: a text that names the sheet's columns in braces,
// "{姓名}您好", is rendered once per row with that row's cells. The rows whose rendered
// texts are equal go out together as one batch; each rendered text is billed by itself.
#pragma once

#include "BackgroundWork.h"
#include "SheetImport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavrino::send {

// The text cut into literal pieces and column references.
class PersonalText
{
public:
    // Every "{name}" (a name without braces or line breaks) is a reference, whether or not
    // the headers hold that name.
    PersonalText(const QString& typed, const QStringList& headers);

    // The text names at least one column in braces.
    bool isPersonal() const { return !m_references.empty(); }
    // The names in braces that are no header, each once, in the text's order.
    const QStringList& unknownNames() const { return m_unknown; }
    // The text with the row's cells (trimmed) in place of the references.
    QString render(const SheetRows& rows, qsizetype row) const;

private:
    struct Reference
    {
        qsizetype literalEnd = 0; // the literal text before it ends here
        qsizetype resume = 0;     // the literal text after it starts here
        int column = -1;
    };

    QString m_typed;
    std::vector<Reference> m_references;
    QStringList m_unknown;
};

// The rows of one rendered text: one batch.
struct PersonalBatch
{
    QString message;          // the rendered text trimmed, as it is sent
    int billing = 0;          // of the rendered text as typed
    std::vector<qint32> rows; // list lines, in list order
};

// A rendered text that cannot go: the list line (from 0) and why.
struct PersonalRefusal
{
    qsizetype row = 0;
    QString reason;
};

struct PersonalPlan
{
    QList<PersonalBatch> batches; // in the order of their first row
    QStringList firstTexts;       // the first three rendered texts, trimmed
    int longestBilling = 0;       // the billing count of the longest rendered text
    qint64 cost = 0;              // every row's billing count summed
    QList<PersonalRefusal> refusals; // the first few
    qint64 refusedRows = 0;
    bool stopped = false;
};

inline constexpr int kShownRefusals = 10;

// Renders the first count rows (the list's entries): the batches, the cost, and the rows refused for a text over 300
// characters, an empty text, a character the server cannot store or a forbidden word.
// Without words only the length and the characters are checked. With progress, its stop
// ends the plan early (stopped) and its permille follows the rows.
PersonalPlan planPersonalTexts(const PersonalText& text, const SheetRows& rows, qsizetype count,
                               const QStringList& forbiddenWords, WorkProgress* progress = nullptr);

// "第3行(13800138000):..." for each refusal shown, then how many more rows were refused;
// the row is the list line's row in the sheet's file (rowNumbers, beside the list lines).
QString refusalsText(const PersonalPlan& plan, const QStringList& entries, const std::vector<qint64>& rowNumbers);

} // namespace tavrino::send
