// Rules on a message text and on number lists that both send windows apply: character
// and billing counts, the length limit, forbidden words, and list entries.
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino::send {

inline constexpr int kMaxCharacters = 300;

// Characters as UTF-16 code units of the GBK form; every line break counts 2 (CR LF).
int characterCount(const QString& text);
// The same for a text that GBK holds whole (every character encodable), without the round
// trip through GBK, which then changes no count.
int encodableCharacterCount(const QString& text);
// Messages that one copy of a text of n characters costs.
int billingCount(int characters);
// The longest start of the text whose character count is at most the limit.
QString cutToLimit(const QString& text, int limit = kMaxCharacters);
// A forbidden word matches where its characters occur in the text (case-sensitive,
// whole characters); an empty word never matches.
bool containsWord(const QString& text, const QString& word);

// Entries of a number list: one per line (CR LF, LF or CR), a last empty line not counted.
QStringList listEntries(const QString& listText);
int entryCount(const QString& listText);

} // namespace tavrino::send
