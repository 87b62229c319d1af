// Warnings on a marketing text as the user types it, before anything is sent: forbidden
// words (marked where they occur), the signature in 【】, the opt-out hint, and a send
// time outside the sending hours. Warnings only: 确定 refuses nothing more for them.
#pragma once

#include "Settings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrino::send {

struct TextCheckInput
{
    QString text;               // as typed
    QStringList forbiddenWords; // in table order
    QString signature;          // the signature to expect, without 【】; empty: any
    TimeRange sendingHours;
    bool advice = true;         // signature, opt-out hint and send time are warned about
    // When the text would go: now or the scheduled time; invalid when the typed time is
    // unreadable; nothing when there is none to check (no time typed yet).
    std::optional<QDateTime> sendTime;
};

// The warnings in this order: forbidden words, signature, opt-out hint, send time. An
// empty text (blanks only) has none.
QStringList textWarnings(const TextCheckInput& input);

// Where forbidden words occur in the text (line breaks as one LF), by the same
// whole-character match the send applies; overlapping places are each given.
struct TextRange
{
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};
QList<TextRange> forbiddenRanges(const QString& text, const QStringList& words);

// The signature in 【】 at the start of the text, else at its end; empty when none.
QString signatureOf(const QString& text);

// The schedule box's text as a time ("YYYY-MM-DD HH:MM:SS"); invalid when unreadable.
QDateTime scheduledTime(const QString& typed);

} // namespace tavrino::send
