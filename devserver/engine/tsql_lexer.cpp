/*
 * Turns T-SQL batch text into a flat token list in one left-to-right pass. run() alternates
 * skipBlanksAndComments(), which moves m_pos to the next token, and lexOne(), which picks a lexer
 * by the first character. Each lexer calls push() and then advances m_pos, so a token's position
 * is where it starts. Lexing stops at the first unclosed string. The tokens before it are kept and
 * the rest is stored in unclosedString. Lexer keeps a reference to the text, so it must not
 * outlive the string passed in.
 */
#include "tsql_lexer.h"

namespace devserver {

namespace {

class Lexer
{
public:
    explicit Lexer(const QString& sql) : m_sql(sql) {}

    // The loop ends when only blanks or comments remain, or when lexOne() returns false. Only an
    // unclosed string makes it return false.
    LexResult run()
    {
        while (skipBlanksAndComments()) {
            if (!lexOne())
                break;
        }
        return std::move(m_result);
    }

private:
    // Returns a null QChar past the end, so the lexers can look one or two characters ahead
    // without bounds checks.
    QChar at(qsizetype i) const { return i < m_sql.size() ? m_sql.at(i) : QChar(); }

    static bool isWordStart(QChar c) { return c.isLetter() || c == u'_' || c == u'#'; }
    static bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$'; }

    bool skipBlanksAndComments()
    {
        for (;;) {
            while (m_pos < m_sql.size() && m_sql.at(m_pos).isSpace())
                ++m_pos;
            // A -- comment stops at the newline. The newline itself is left for the space skipping
            // on the next pass.
            if (at(m_pos) == u'-' && at(m_pos + 1) == u'-') {
                while (m_pos < m_sql.size() && m_sql.at(m_pos) != u'\n')
                    ++m_pos;
            } else if (at(m_pos) == u'/' && at(m_pos + 1) == u'*') {
                const qsizetype end = m_sql.indexOf(QStringLiteral("*/"), m_pos + 2);
                m_pos = end < 0 ? m_sql.size() : end + 2;
            } else {
                return m_pos < m_sql.size();
            }
        }
    }

    bool lexOne()
    {
        const QChar c = m_sql.at(m_pos);
        // For N'..' the quote is one character after m_pos. push() still records m_pos, so the
        // token's position points at the N.
        if ((c == u'N' || c == u'n') && at(m_pos + 1) == u'\'')
            return lexString(m_pos + 1, true);
        if (c == u'\'')
            return lexString(m_pos, false);
        if (c == u'[')
            return lexDelimitedName(u']');
        if (c == u'"')
            return lexDelimitedName(u'"');
        if (c.isDigit() || (c == u'.' && at(m_pos + 1).isDigit()))
            return lexNumber();
        if (c == u'@')
            return lexRun(Token::Variable, m_pos + 1);
        if (isWordStart(c))
            return lexRun(Token::Word, m_pos);
        return lexOperator();
    }

    bool lexString(qsizetype quote, bool national)
    {
        QString value;
        qsizetype i = quote + 1;
        for (;;) {
            if (i >= m_sql.size()) {
                m_result.unclosedString = m_sql.mid(quote + 1);
                return false;
            }
            // A doubled quote stands for one quote in the value. For 'it''s' the value is it's.
            if (m_sql.at(i) == u'\'') {
                if (at(i + 1) != u'\'')
                    break;
                ++i;
            }
            value.append(m_sql.at(i));
            ++i;
        }
        push(Token::String, value, national);
        m_pos = i + 1;
        return true;
    }

    bool lexDelimitedName(QChar close)
    {
        QString value;
        qsizetype i = m_pos + 1;
        while (i < m_sql.size()) {
            // A doubled closing character stays in the name, so [a]]b] gives a]b.
            if (m_sql.at(i) == close) {
                if (at(i + 1) != close)
                    break;
                ++i;
            }
            value.append(m_sql.at(i));
            ++i;
        }
        push(Token::QuotedName, value);
        m_pos = i + 1;
        return true;
    }

    bool lexNumber()
    {
        qsizetype i = m_pos;
        // Takes digits and dots as one run. An exponent needs e or E followed by a digit or a
        // sign. `i += 2` consumes the e and that character, so 1.5e-3 is one Number token.
        while (at(i).isDigit() || at(i) == u'.')
            ++i;
        if ((at(i) == u'e' || at(i) == u'E') && (at(i + 1).isDigit() || at(i + 1) == u'-' || at(i + 1) == u'+')) {
            i += 2;
            while (at(i).isDigit())
                ++i;
        }
        push(Token::Number, m_sql.mid(m_pos, i - m_pos));
        m_pos = i;
        return true;
    }

    bool lexRun(Token::Kind kind, qsizetype from)
    {
        qsizetype i = from;
        // '@' is accepted inside the run, so @@rowcount is a single Variable. The text starts at
        // m_pos, so a variable's text keeps its leading @.
        while (i < m_sql.size() && (isWordPart(m_sql.at(i)) || m_sql.at(i) == u'@'))
            ++i;
        push(kind, m_sql.mid(m_pos, i - m_pos));
        m_pos = i;
        return true;
    }

    bool lexOperator()
    {
        static const QString twoChar[] = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral(">="),
                                          QStringLiteral("<="), QStringLiteral("!<"), QStringLiteral("!>"),
                                          QStringLiteral("||")};
        // The two-character operators are tried first, so <> is not lexed as < and >. Near the
        // end, mid() returns a shorter string that matches none of them.
        const QString two = m_sql.mid(m_pos, 2);
        for (const QString& op : twoChar) {
            if (two == op) {
                push(Token::Operator, op);
                m_pos += 2;
                return true;
            }
        }
        push(Token::Operator, m_sql.mid(m_pos, 1));
        ++m_pos;
        return true;
    }

    void push(Token::Kind kind, const QString& text, bool national = false)
    {
        m_result.tokens.push_back(Token{kind, text, national, int(m_pos)});
    }

    const QString& m_sql;
    qsizetype m_pos = 0;
    LexResult m_result;
};

} // namespace

LexResult lexTsql(const QString& sql)
{
    return Lexer(sql).run();
}

} // namespace devserver
