#include "BatchPlan.h"

#include "DbError.h"

#include <QRegularExpression>

namespace tavrino::send {

QList<Group> groupsOf(int entries, int groupSize)
{
    QList<Group> groups;
    for (int first = 0; first < entries; first += groupSize)
        groups.append({first, qMin(groupSize, entries - first)});
    return groups;
}

bool isLargeBatch(int entries)
{
    return entries >= kGroupSize;
}

qint64 balanceValue(const QString& text)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = wholeNumber.match(text).hasMatch();
    const qint64 value = ok ? text.toLongLong(&ok) : 0;
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool balanceCovers(qint64 balance, int entries, int billing)
{
    return balance >= qint64(entries) * billing;
}

} // namespace tavrino::send
