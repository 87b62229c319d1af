// Tokens of a T-SQL batch: words, [bracketed] or "quoted" names, 'strings' (N'..' marked),
// numbers, @variables and operators. Comments and blanks are dropped.
#pragma once

#include <QString>

#include <vector>

namespace devserver {

struct Token
{
    enum Kind { Word, QuotedName, String, Number, Variable, Operator };
    Kind kind = Word;
    QString text;          // a string's value (quotes removed, '' undone); a name without brackets
    bool national = false; // N'..'
    int position = 0;      // offset in the batch text

    bool isWord(QStringView word) const { return kind == Word && text.compare(word, Qt::CaseInsensitive) == 0; }
    bool isOperator(QStringView op) const { return kind == Operator && text == op; }
    bool isName() const { return kind == Word || kind == QuotedName; }
};

struct LexResult
{
    std::vector<Token> tokens;
    QString unclosedString; // set when a quote is never closed: the text after it
    bool ok() const { return unclosedString.isNull(); }
};

LexResult lexTsql(const QString& sql);

} // namespace devserver
