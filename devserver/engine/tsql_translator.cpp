/*
 * Converts one T-SQL statement into a TranslatedStatement for the engine. splitStatements() first
 * cuts a batch's tokens into statements at top-level semicolons and at keywords that begin a
 * statement. For each statement, Translator gathers the tokens into Items, where dotted names
 * become one item. It then dispatches on the first word. Queries and data changes are rendered
 * back to SQLite text item by item. Along the way, table hints and TOP are dropped, a LIMIT is
 * appended, names are mapped to SQLite schemas, and string literals are converted by context. EXEC
 * and WAITFOR are parsed into fields. Only the first error found is kept.
 */
#include "tsql_translator.h"

#include "gbk_literal.h"
#include "schema.h"
#include "sql_datetime.h"

#include <QRegularExpression>

namespace devserver {

namespace {

bool isAnyWord(const Token& t, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        // Only plain Word tokens match, compared case-insensitively. A bracketed name never counts
        // as a keyword.
        if (t.kind == Token::Word && t.text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether a word at the top level of the statement so far begins a new statement.
bool startsStatement(const Token& t, const TokenRange& current)
{
    // Only called at parenthesis depth 0. A word never splits an empty statement.
    if (current.empty() || t.kind != Token::Word)
        return false;
    const Token& first = current.front();
    const Token& previous = current.back();
    if (t.isWord(u"select")) {
        // A SELECT after an opening parenthesis or a set operator is part of the current query.
        if (previous.isOperator(u"(") || isAnyWord(previous, {"union", "all", "except", "intersect"}))
            return false;
        // In an INSERT, the first SELECT stays with it (insert ... select). A later SELECT starts
        // a new statement.
        const bool insertWithoutSelect = first.isWord(u"insert")
            && std::none_of(current.begin(), current.end(), [](const Token& x) { return x.isWord(u"select"); });
        return !insertWithoutSelect;
    }
    // SET continues an UPDATE. Anywhere else it starts a new statement.
    if (t.isWord(u"set"))
        return !first.isWord(u"update");
    return isAnyWord(t, {"insert", "update", "delete", "exec", "execute", "waitfor", "begin", "commit",
                         "rollback", "save", "use", "declare", "print", "if", "while", "truncate", "create",
                         "drop", "alter"});
}

// A token, or a dotted name (a.b, db..t, db.dbo.t) gathered into one item.
struct Item
{
    Token token;         // the single token, or the first token of the name
    QStringList parts;   // name parts; empty for a single token
    QList<bool> quoted;  // per part: written [bracketed] or "quoted"
    QString original;    // the name as written, brackets removed

    bool isName() const { return !parts.isEmpty(); }
    QString last() const { return parts.isEmpty() ? QString() : parts.last(); }
    QString first() const { return parts.isEmpty() ? QString() : parts.first(); }
    bool isWord(QStringView w) const { return parts.size() == 1 && token.isWord(w); }
    bool isOperator(QStringView op) const { return token.isOperator(op); }
};

std::vector<Item> gatherItems(const TokenRange& tokens)
{
    std::vector<Item> items;
    for (size_t i = 0; i < tokens.size(); ++i) {
        Item item{tokens[i], {}, {}, {}};
        if (tokens[i].isName()) {
            item.parts << tokens[i].text;
            item.quoted << (tokens[i].kind == Token::QuotedName);
            // Each dot adds a part. A dot with no name after it adds an empty part, so db..t gives
            // the parts db, "" and t. A trailing * is taken as a part, as in t.*.
            while (i + 1 < tokens.size() && tokens[i + 1].isOperator(u".")) {
                ++i;
                const bool hasPart = i + 1 < tokens.size()
                    && (tokens[i + 1].isName() || tokens[i + 1].isOperator(u"*"));
                if (hasPart) {
                    ++i;
                    item.parts << tokens[i].text;
                    item.quoted << (tokens[i].kind == Token::QuotedName);
                } else {
                    item.parts << QString();
                    item.quoted << false;
                }
            }
            item.original = item.parts.join(u'.');
        }
        items.push_back(item);
    }
    return items;
}

QString quoteIdentifier(const QString& name, bool quoted)
{
    // Only parts written bracketed or quoted are re-quoted. They are re-quoted with double quotes,
    // and inner double quotes are doubled, so [a"b] becomes "a""b". A bare * is never quoted.
    if (!quoted || name == u'*')
        return name;
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString quoteString(const QString& value)
{
    return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

bool isComparison(const Item& item)
{
    static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="),
                                    QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="),
                                    QStringLiteral(">="), QStringLiteral("!<"), QStringLiteral("!>")};
    return item.token.kind == Token::Operator && ops.contains(item.token.text);
}

bool isTableHint(const Token& t)
{
    return isAnyWord(t, {"nolock", "updlock", "holdlock", "rowlock", "readpast", "tablock", "tablockx", "xlock",
                         "paglock", "readcommitted", "readuncommitted", "serializable", "repeatableread"});
}

class Translator
{
public:
    Translator(const TokenRange& tokens, const QSet<QString>& datetimeColumns)
        : m_items(gatherItems(tokens)), m_datetimeColumns(datetimeColumns)
    {
        // Kept as the token to name in errors that are found past the last item.
        m_result.lastToken = tokens.empty() ? QString() : tokens.back().text;
    }

    TranslatedStatement run()
    {
        // Needs at least one token. splitStatements() never yields an empty range.
        const Item& head = m_items.front();
        if (head.isWord(u"select") || head.isWord(u"insert") || head.isWord(u"delete"))
            translateSql();
        else if (head.isWord(u"update"))
            translateUpdate();
        else if (head.isWord(u"exec") || head.isWord(u"execute"))
            translateExec();
        else if (head.isWord(u"waitfor"))
            translateWaitFor();
        else if (!isAnyWord(head.token, {"set", "begin", "commit", "rollback", "save", "use"}))
            fail(errors::syntaxNear(head.token.text));
        return std::move(m_result);
    }

private:
    void fail(const ServerMessage& error)
    {
        // Only the first error is kept. Later steps may still call fail().
        if (!m_result.error)
            m_result.error = error;
    }

    size_t findTopLevel(size_t from, std::initializer_list<const char*> words) const
    {
        int depth = 0;
        for (size_t i = from; i < m_items.size(); ++i) {
            if (m_items[i].isOperator(u"("))
                ++depth;
            else if (m_items[i].isOperator(u")"))
                --depth;
            else if (depth == 0 && m_items[i].parts.size() == 1 && isAnyWord(m_items[i].token, words))
                return i;
        }
        return m_items.size();
    }

    void translateSql()
    {
        m_result.kind = TranslatedStatement::Sql;
        m_result.sqlite = render(0, m_items.size());
    }

    // update ... output deleted.x: the old values are read first, under the same lock and
    // transaction as the update; output inserted.x becomes RETURNING.
    void translateUpdate()
    {
        // Expects the form update target set assignments output columns [from|where ...]. Without
        // OUTPUT, the statement is rendered unchanged.
        const size_t output = findTopLevel(1, {"output"});
        if (output == m_items.size()) {
            translateSql();
            return;
        }
        const size_t set = findTopLevel(1, {"set"});
        const size_t rest = findTopLevel(output, {"from", "where", "into"});
        if (rest < m_items.size() && m_items[rest].isWord(u"into")) {
            fail(errors::syntaxNear(m_items[rest].token.text));
            return;
        }
        bool usesDeleted = false;
        bool usesInserted = false;
        for (size_t i = output + 1; i < rest; ++i) {
            // A column list naming both deleted.x and inserted.x is rejected, since one query
            // cannot give both.
            usesDeleted |= m_items[i].parts.size() == 2 && m_items[i].first().compare(u"deleted", Qt::CaseInsensitive) == 0;
            usesInserted |= m_items[i].parts.size() == 2 && m_items[i].first().compare(u"inserted", Qt::CaseInsensitive) == 0;
        }
        if (usesDeleted && usesInserted) {
            fail(errors::syntaxNear(m_items[output].token.text));
            return;
        }
        const QString target = render(1, set);
        const QString tail = render(rest, m_items.size());
        const QString update = QStringLiteral("UPDATE %1 SET %2 %3").arg(target, render(set + 1, output), tail);
        const QString columns = render(output + 1, rest, true);
        // For update t set a = 1 output deleted.a where id = 2, the result is "UPDATE t SET a = 1
        // where id = 2", with "SELECT a FROM t where id = 2" as outputQuery. The prefixes are
        // stripped because the columns are rendered with stripOutputPrefix set.
        if (usesDeleted) {
            m_result.kind = TranslatedStatement::UpdateOutput;
            m_result.sqlite = update;
            m_result.outputQuery = QStringLiteral("SELECT %1 FROM %2 %3").arg(columns, target, tail);
        } else {
            m_result.kind = TranslatedStatement::Sql;
            m_result.sqlite = update + QStringLiteral(" RETURNING ") + columns;
        }
    }

    void translateExec()
    {
        m_result.kind = TranslatedStatement::Exec;
        size_t i = 1;
        // An optional leading @ret = is skipped. A return variable is not kept.
        if (i + 1 < m_items.size() && m_items[i].token.kind == Token::Variable && m_items[i + 1].isOperator(u"="))
            i += 2;
        if (i >= m_items.size() || !m_items[i].isName()) {
            fail(errors::syntaxNear(i < m_items.size() ? m_items[i].token.text : m_result.lastToken));
            return;
        }
        m_result.procedureName = m_items[i].original;
        m_result.procedureKey = procedureKey(m_items[i].parts);
        // Arguments are positional. A leading @name = is skipped and the name is dropped.
        // readArgument() returns the index of the argument's last item. Then the next item must be
        // a comma, and `++i` steps onto it before the loop's own increment. For exec p 1, 'a', the
        // items are exec, p, 1, ",", 'a'. The argument at index 2 is read, the comma sits at index
        // 3, and the loop resumes at index 4.
        for (++i; i < m_items.size() && !m_result.error; ++i) {
            if (i + 1 < m_items.size() && m_items[i].token.kind == Token::Variable && m_items[i + 1].isOperator(u"="))
                i += 2;
            i = readArgument(i);
            if (i + 1 < m_items.size() && !m_items[i + 1].isOperator(u","))
                fail(errors::syntaxNear(m_items[i + 1].token.text));
            ++i; // the comma
        }
    }

    // Reads the argument at i; returns the index of its last item.
    size_t readArgument(size_t i)
    {
        if (i >= m_items.size()) {
            fail(errors::syntaxNear(m_result.lastToken));
            return i;
        }
        const Item& item = m_items[i];
        // A minus sign followed by a number becomes one negative Number argument that spans both
        // items.
        if (item.isOperator(u"-") && i + 1 < m_items.size() && m_items[i + 1].token.kind == Token::Number) {
            m_result.arguments.push_back({ProcArgument::Number, u'-' + m_items[i + 1].token.text});
            return i + 1;
        }
        switch (item.token.kind) {
        case Token::String:
            m_result.arguments.push_back({ProcArgument::Text, literalText(item.token)});
            break;
        case Token::Number:
            m_result.arguments.push_back({ProcArgument::Number, item.token.text});
            break;
        case Token::Word:
        case Token::QuotedName:
            if (item.isWord(u"null") || item.isWord(u"default"))
                m_result.arguments.push_back({ProcArgument::Null, {}});
            else
                m_result.arguments.push_back({ProcArgument::Text, item.original});
            break;
        default:
            fail(item.token.kind == Token::Variable ? errors::undeclaredVariable(item.token.text)
                                                    : errors::syntaxNear(item.token.text));
        }
        return i;
    }

    static QString procedureKey(const QStringList& parts)
    {
        // The name is in lower case. With three or more parts, the database (third from the end)
        // is kept unless it is mainDatabaseName, and the owner is dropped. For X.dbo.P the key is
        // x.p. For dbo.P the key is p.
        const QString name = parts.last().toLower();
        if (parts.size() < 3)
            return name;
        const QString database = parts.at(parts.size() - 3).toLower();
        return database == QLatin1StringView(mainDatabaseName) ? name : database + u'.' + name;
    }

    void translateWaitFor()
    {
        m_result.kind = TranslatedStatement::WaitFor;
        // Only the exact form waitfor delay 'hh:mm[:ss[.fff]]' is accepted.
        if (m_items.size() != 3 || !m_items[1].isWord(u"delay") || m_items[2].token.kind != Token::String) {
            fail(errors::syntaxNear(m_items.size() > 1 ? m_items[1].token.text : m_result.lastToken));
            return;
        }
        static const QRegularExpression pattern(QStringLiteral(R"re(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?\s*$)re"));
        const QString text = m_items[2].token.text;
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch() || m.captured(1).toInt() > 23 || m.captured(2).toInt() > 59 || m.captured(3).toInt() > 59) {
            fail(errors::waitforTime(text));
            return;
        }
        const qint64 seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
        // The fraction is padded on the right to three digits: "5" becomes "500" (500 ms), "05"
        // becomes "050" (50 ms), and an empty fraction becomes 0. So 00:00:01.5 gives 1500 ms.
        const int millis = QString(m.captured(4) + QStringLiteral("00")).left(3).toInt();
        m_result.delay = std::chrono::milliseconds(seconds * 1000 + millis);
    }

    // N'..' strings are kept as lexed. Other strings go through throughGbk().
    static QString literalText(const Token& t) { return t.national ? t.text : throughGbk(t.text); }

    bool isDatetimeName(size_t i) const
    {
        // Matches on the last name part in lower case, so the set must hold lower-case column
        // names. A table or alias qualifier is ignored.
        return i < m_items.size() && m_items[i].isName() && m_datetimeColumns.contains(m_items[i].last().toLower());
    }

    // A string compared with a datetime column: col op 'x', 'x' op col, col between 'x' and 'y'.
    bool comparedWithDatetime(size_t i) const
    {
        const auto at = [this](size_t k) -> const Item* { return k < m_items.size() ? &m_items[k] : nullptr; };
        const auto isOp = [&](size_t k) { return at(k) && isComparison(*at(k)); };
        const auto isWordAt = [&](size_t k, QStringView w) { return at(k) && at(k)->isWord(w); };
        if (i >= 2 && isOp(i - 1) && isDatetimeName(i - 2))
            return true;
        if (isOp(i + 1) && isDatetimeName(i + 2))
            return true;
        if (i >= 2 && isWordAt(i - 1, u"between") && isDatetimeName(i - 2))
            return true;
        // For col between 'x' and 'y', the second literal is recognised because a String sits
        // between the AND and the BETWEEN. `i >= 4` also ensures `at(i - 2)` is non-null.
        return i >= 4 && isWordAt(i - 1, u"and") && at(i - 2)->token.kind == Token::String
            && isWordAt(i - 3, u"between") && isDatetimeName(i - 4);
    }

    // A text compared with = or <> (or an order) takes the server's collation, so that
    // trailing blanks do not count, even between two literals.
    bool comparedAsText(size_t i) const
    {
        return (i > 0 && isComparison(m_items[i - 1])) || (i + 1 < m_items.size() && isComparison(m_items[i + 1]));
    }

    QString renderString(size_t i)
    {
        const Token& t = m_items[i].token;
        // Literals not compared with a datetime column are quoted, and get COLLATE TSQL next to a
        // comparison operator.
        if (!comparedWithDatetime(i))
            return quoteString(literalText(t)) + (comparedAsText(i) ? QStringLiteral(" COLLATE TSQL") : QString());
        const ParsedDateTime parsed = parseSqlDateTime(t.text);
        // A literal that cannot be parsed records the error. A string is still returned, so
        // rendering carries on.
        if (parsed.status == DateTimeParse::Unreadable)
            fail(errors::dateConversion());
        else if (parsed.status == DateTimeParse::OutOfRange)
            fail(errors::dateOutOfRange());
        return quoteString(formatSqlDateTime(parsed.value));
    }

    QString renderName(const Item& item, bool stripOutputPrefix)
    {
        const QStringList& p = item.parts;
        const qsizetype n = p.size();
        // With three or more parts, the database becomes the SQLite schema: "main" for
        // mainDatabaseName, otherwise the database name in lower case. The owner part is dropped.
        // Each mapping from a rendered name to its original is recorded in names for error texts.
        if (n >= 3) {
            const QString database = p.at(n - 3).toLower();
            const QString schema = database == QLatin1StringView(mainDatabaseName) ? QStringLiteral("main") : database;
            m_result.names.insert(schema + u'.' + p.last().toLower(), item.original);
            return quoteIdentifier(schema, false) + u'.' + quoteIdentifier(p.last(), item.quoted.last());
        }
        // dbo.x renders as x. In OUTPUT column lists, deleted.x and inserted.x also render as x.
        // Other two-part names, such as alias.col, are kept.
        if (n == 2 && (p.first().compare(u"dbo", Qt::CaseInsensitive) == 0
                       || (stripOutputPrefix && isAnyWord(Token{Token::Word, p.first()}, {"deleted", "inserted"})))) {
            m_result.names.insert(p.last().toLower(), item.original);
            return quoteIdentifier(p.last(), item.quoted.last());
        }
        QStringList out;
        for (qsizetype k = 0; k < n; ++k)
            out << quoteIdentifier(p.at(k), item.quoted.at(k));
        m_result.names.insert(out.join(u'.').toLower(), item.original);
        return out.join(u'.');
    }

    // Skips "with (nolock)" / "(nolock)" after a table; returns the index after it, or i.
    size_t skipTableHint(size_t i) const
    {
        // Returns i unchanged unless an opening parenthesis is followed by a known hint word. A
        // hint list is then skipped through its closing parenthesis.
        size_t open = m_items[i].isWord(u"with") ? i + 1 : i;
        if (open + 1 >= m_items.size() || !m_items[open].isOperator(u"(") || !isTableHint(m_items[open + 1].token))
            return i;
        while (open < m_items.size() && !m_items[open].isOperator(u")"))
            ++open;
        return open + 1;
    }

    // "top N" / "top (N)" after select [distinct]: dropped here, a LIMIT is added at the end.
    size_t skipTop(size_t i, QString* limit) const
    {
        // TOP is dropped only right after SELECT or DISTINCT. With top (N), the item between the
        // parentheses is taken as the limit whatever its kind.
        if (!m_items[i].isWord(u"top") || i == 0
            || !(m_items[i - 1].isWord(u"select") || m_items[i - 1].isWord(u"distinct")))
            return i;
        if (i + 1 < m_items.size() && m_items[i + 1].token.kind == Token::Number) {
            *limit = m_items[i + 1].token.text;
            return i + 2;
        }
        if (i + 3 < m_items.size() && m_items[i + 1].isOperator(u"(") && m_items[i + 3].isOperator(u")")) {
            *limit = m_items[i + 2].token.text;
            return i + 4;
        }
        return i;
    }

    QString render(size_t begin, size_t end, bool stripOutputPrefix = false)
    {
        QStringList out;
        QString limit;
        int depth = 0;
        for (size_t i = begin; i < end;) {
            const size_t afterHint = skipTableHint(i);
            // TOP is handled only at depth 0, so a TOP inside a subquery is rendered as it stands.
            const size_t afterTop = depth == 0 ? skipTop(i, &limit) : i;
            if (afterHint != i || afterTop != i) {
                i = std::max(afterHint, afterTop);
                continue;
            }
            const Item& item = m_items[i];
            depth += item.isOperator(u"(") ? 1 : item.isOperator(u")") ? -1 : 0;
            out << renderItem(i, stripOutputPrefix);
            ++i;
        }
        if (!limit.isEmpty())
            out << QStringLiteral("LIMIT") << limit;
        return out.join(u' ');
    }

    QString renderItem(size_t i, bool stripOutputPrefix)
    {
        const Item& item = m_items[i];
        if (item.isName())
            return item.isWord(u"newid") ? QStringLiteral("random") : renderName(item, stripOutputPrefix);
        switch (item.token.kind) {
        case Token::String:
            return renderString(i);
        case Token::Variable:
            // Variables are never bound, so any @name in rendered SQL is an undeclared-variable
            // error.
            fail(errors::undeclaredVariable(item.token.text));
            return item.token.text;
        case Token::Operator:
            // !< (not less) is rewritten to >=, and !> (not greater) to <=.
            if (item.token.text == u"!<")
                return QStringLiteral(">=");
            if (item.token.text == u"!>")
                return QStringLiteral("<=");
            return item.token.text;
        default:
            return item.token.text;
        }
    }

    std::vector<Item> m_items;
    const QSet<QString>& m_datetimeColumns;
    TranslatedStatement m_result;
};

} // namespace

std::vector<TokenRange> splitStatements(const std::vector<Token>& tokens)
{
    std::vector<TokenRange> statements;
    TokenRange current;
    int depth = 0;
    const auto finish = [&] {
        // Statements are never emitted empty, so ;; or a leading semicolon adds nothing.
        if (!current.empty())
            statements.push_back(std::move(current));
        current.clear();
    };
    for (const Token& t : tokens) {
        // A top-level semicolon ends the statement and is not kept in it.
        if (t.isOperator(u";") && depth == 0) {
            finish();
            continue;
        }
        if (depth == 0 && startsStatement(t, current))
            finish();
        depth += t.isOperator(u"(") ? 1 : t.isOperator(u")") ? -1 : 0;
        current.push_back(t);
    }
    finish();
    return statements;
}

TranslatedStatement translateStatement(const TokenRange& tokens, const QSet<QString>& datetimeColumns)
{
    // The tokens must not be empty; splitStatements() ranges satisfy this.
    return Translator(tokens, datetimeColumns).run();
}

} // namespace devserver
