/*
 * Plans a personal send. PersonalText finds the references once, and render fills them row by row.
 * planPersonalTexts renders each row and groups rows whose trimmed texts are equal into one batch.
 * It checks each distinct text only once: a text that failed is stored with its fault, so later
 * rows with the same text are refused at once. refusalsText turns the refusals kept for display
 * into lines with the rows' numbers in the sheet.
 */
#include "PersonalTexts.h"

#include "Text.h"
#include "TextRules.h"
#include "TypedValues.h"

#include <QHash>
#include <QRegularExpression>

namespace tavrino::send {

namespace {

constexpr int kFirstTexts = 3;

// Why a rendered text of so many characters cannot go (typedFault: what the check of typed
// values found in it); empty when it can.
QString renderedFault(const QString& rendered, int characters, const QString& message, const QString& typedFault,
                      const QStringList& forbiddenWords)
{
    // The checks run in this order and the first one that fails is the only reason given.
    // Emptiness is judged on the trimmed message, and the length on the untrimmed rendered text.
    if (message.isEmpty())
        return QStringLiteral("短信内容为空");
    if (characters > kMaxCharacters)
        return QStringLiteral("短信内容%1个字,超过%2个字").arg(characters).arg(kMaxCharacters);
    if (!typedFault.isEmpty())
        return typedFault;
    for (const QString& word : forbiddenWords) {
        if (containsWord(rendered, word))
            return QStringLiteral("群发语中有非法字符:'%1'").arg(word);
    }
    return QString();
}

} // namespace

PersonalText::PersonalText(const QString& typed, const QStringList& headers) : m_typed(typed)
{
    // A name is trimmed before it is looked up, so "{ 姓名 }" matches the header "姓名". In "{{a}}"
    // only the inner "{a}" matches.
    static const QRegularExpression reference(QStringLiteral("\\{([^{}\\r\\n]+)\\}"));
    for (const QRegularExpressionMatch& match : reference.globalMatch(typed)) {
        const QString name = match.captured(1).trimmed();
        const int column = int(headers.indexOf(name));
        m_references.push_back({match.capturedStart(), match.capturedEnd(), column});
        if (column < 0 && !m_unknown.contains(name))
            m_unknown.append(name);
    }
}

// Each reference copies the literal text from `at` up to its brace, then the trimmed cell, then
// carries on after the closing brace. For "{姓名}您好" and the cell " 张三 ", this gives "张三您好".
QString PersonalText::render(const SheetRows& rows, qsizetype row) const
{
    QString text;
    qsizetype at = 0;
    for (const Reference& reference : m_references) {
        text += QStringView(m_typed).mid(at, reference.literalEnd - at);
        text += rows.cell(row, reference.column).trimmed();
        at = reference.resume;
    }
    text += QStringView(m_typed).mid(at);
    return text;
}

PersonalPlan planPersonalTexts(const PersonalText& text, const SheetRows& rows, qsizetype count,
                               const QStringList& forbiddenWords, WorkProgress* progress)
{
    PersonalPlan plan;
    // Faults are stored as negative indexes: fault 0 as -1, fault 1 as -2. -1 - value gives the
    // index back.
    QHash<QString, int> batchOf; // message -> index in plan.batches, or -1 - index in faults
    QStringList faults;
    const auto refuse = [&plan](qsizetype row, const QString& fault) {
        if (plan.refusals.size() < kShownRefusals)
            plan.refusals.append({row, fault});
        ++plan.refusedRows;
    };
    int longest = -1;
    // Rows beyond the sheet are never rendered, however large count is.
    count = std::min(count, rows.rowCount());
    for (qsizetype row = 0; row < count; ++row) {
        // The stop and the permille are checked every 1024 rows, from row 0. Row 2048 of 4096
        // gives 500. count is above 0 inside the loop, so the division is defined.
        if (progress && (row & 0x3FF) == 0) {
            if (progress->stop.load()) {
                plan.stopped = true;
                return plan;
            }
            progress->permille = int(row * 1000 / count);
        }
        const QString rendered = text.render(rows, row);
        const QString message = trimBlanks(rendered);
        // Refused and repeated texts count among the first texts too.
        if (plan.firstTexts.size() < kFirstTexts)
            plan.firstTexts.append(message);
        // The lookup uses the trimmed message. A row whose rendered text differs only in outer
        // blanks joins the first row's batch and is billed at that row's count.
        const auto known = batchOf.constFind(message);
        if (known != batchOf.cend() && *known < 0) {
            refuse(row, faults.at(-1 - *known));
            continue;
        }
        if (known != batchOf.cend()) {
            PersonalBatch& batch = plan.batches[*known];
            batch.rows.push_back(qint32(row));
            // The cost grows by one billing count per row, not per batch.
            plan.cost += batch.billing;
            continue;
        }
        // A text the typed-value check passes is GBK whole: counted without the round trip.
        const QString typedFault = typedValueFault({QStringLiteral("短信内容"), message, true});
        const int characters = typedFault.isEmpty() ? encodableCharacterCount(rendered) : characterCount(rendered);
        const QString fault = renderedFault(rendered, characters, message, typedFault, forbiddenWords);
        if (!fault.isEmpty()) {
            refuse(row, fault);
            batchOf.insert(message, -1 - int(faults.size()));
            faults.append(fault);
            continue;
        }
        PersonalBatch batch{message, billingCount(characters), {qint32(row)}};
        plan.cost += batch.billing;
        // Only a strictly longer accepted text replaces the longest, so the first of equal lengths
        // keeps its billing count.
        if (characters > longest) {
            longest = characters;
            plan.longestBilling = batch.billing;
        }
        batchOf.insert(message, int(plan.batches.size()));
        plan.batches.append(std::move(batch));
    }
    return plan;
}

// A refusal's row is a list line: rowNumbers gives that line's row in the sheet's file, and
// entries gives the number shown. With 13 rows refused and 10 shown, the last line reads
// "另有3行同样不能发送。".
QString refusalsText(const PersonalPlan& plan, const QStringList& entries, const std::vector<qint64>& rowNumbers)
{
    QStringList lines;
    for (const PersonalRefusal& refusal : plan.refusals) {
        lines.append(QStringLiteral("第%1行(%2):%3")
                         .arg(rowNumbers.at(size_t(refusal.row)))
                         .arg(trimBlanks(entries.value(refusal.row)), refusal.reason));
    }
    if (plan.refusedRows > plan.refusals.size())
        lines.append(QStringLiteral("另有%1行同样不能发送。").arg(plan.refusedRows - plan.refusals.size()));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tavrino::send
