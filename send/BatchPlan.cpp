/*
 * Splits a batch into hand-over groups, writes the report for a stopped run over a number list,
 * and reads and tests the balance. stoppedRunReport turns the counts of a HandOverStop into three
 * consecutive ranges: staged, unknown, not sent.
 */
#include "BatchPlan.h"

#include "DbError.h"

#include <QRegularExpression>

namespace tavrino::send {

QList<Group> groupsOf(int entries, int groupSize)
{
    QList<Group> groups;
    // For 950 entries and groups of 400 this yields {0,400}, {400,400}, {800,150}; zero entries
    // give an empty list.
    for (int first = 0; first < entries; first += groupSize)
        groups.append({first, qMin(groupSize, entries - first)});
    return groups;
}

bool isLargeBatch(int entries)
{
    return entries >= kGroupSize;
}

namespace {

// "第a至b个号码,共n个", or "无" for none.
QString entryRange(int first, int count)
{
    if (count == 0)
        return QStringLiteral("无");
    // Ranges are 1-based: first 400 and count 200 read 第401至600个号码,共200个.
    return QStringLiteral("第%1至%2个号码,共%3个").arg(first + 1).arg(first + count).arg(count);
}

} // namespace

QString stoppedRunReport(const HandOverStop& stop, const QString& reason, const QString& verb)
{
    QStringList lines{QStringLiteral("号码%1已中断: ").arg(verb) + reason, QString()};
    lines << QStringLiteral("已%1: ").arg(verb) + entryRange(0, stop.staged);
    lines << QStringLiteral("结果未知: ") + entryRange(stop.staged, stop.unknown)
                 + (stop.unknown ? QStringLiteral(" (服务器未答复,请在日志导出中核对,不要重复%1)").arg(verb) : QString());
    lines << QStringLiteral("未%1: ").arg(verb) + entryRange(stop.staged + stop.unknown, stop.notSent());
    if (stop.completionFailed)
        lines << QStringLiteral("全部号码已提交,但未能将该批标记为完成,该批号码不会发送。");
    return lines.join(QLatin1Char('\n'));
}

qint64 balanceValue(const QString& text)
{
    // Only an optional sign and digits pass, so spaces or decimals throw; toLongLong clears ok on
    // overflow, which throws too.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = wholeNumber.match(text).hasMatch();
    const qint64 value = ok ? text.toLongLong(&ok) : 0;
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool balanceCovers(qint64 balance, int entries, int billing)
{
    // The product is taken in 64 bits, so entries times billing cannot overflow int.
    return balance >= qint64(entries) * billing;
}

} // namespace tavrino::send
