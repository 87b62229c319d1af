/*
 * Builds the engine's SQLite schema, and the SQL functions and collation that its translated
 * statements rely on. createSchema runs the three table scripts in order: main, then mobileno,
 * then sms. It then reads back every column declared DATETIME across those schemas and adds a pair
 * of triggers per column. The triggers rewrite each written value into the stored text form
 * through tsql_datetime. installSqlFunctions registers tsql_datetime, getdate, isnull, len, like
 * with two and three arguments, and the TSQL collation on the connection; the triggers and the
 * COLLATE TSQL columns call into these. datetimeColumns reuses the same catalog scan to report
 * datetime column names.
 */
#include "schema.h"

#include "sql_datetime.h"

#include <sqlite3.h>

namespace devserver {

namespace {

// Text columns compare without regard to the case of Latin letters, as on the platform's server.
const char* const mainTables = R"(
CREATE TABLE IF NOT EXISTS T_User_new (
    username NVARCHAR(50) COLLATE TSQL NOT NULL, userpsw NVARCHAR(50) COLLATE TSQL,
    is_admin INT NOT NULL DEFAULT 0, chinese_name NVARCHAR(50) COLLATE TSQL,
    company_name NVARCHAR(100) COLLATE TSQL, address NVARCHAR(200) COLLATE TSQL,
    mobile_no NVARCHAR(50) COLLATE TSQL, fax NVARCHAR(50) COLLATE TSQL,
    balance INT NOT NULL DEFAULT 0, w_time DATETIME);
CREATE UNIQUE INDEX IF NOT EXISTS ix_user_new_name ON T_User_new(username);
CREATE TABLE IF NOT EXISTS T_User (
    username NVARCHAR(50) COLLATE TSQL NOT NULL, userpsw NVARCHAR(50) COLLATE TSQL,
    is_admin INT NOT NULL DEFAULT 0, chinese_name NVARCHAR(50) COLLATE TSQL,
    company_name NVARCHAR(100) COLLATE TSQL, address NVARCHAR(200) COLLATE TSQL,
    mobile_no NVARCHAR(50) COLLATE TSQL, fax NVARCHAR(50) COLLATE TSQL,
    balance INT NOT NULL DEFAULT 0, w_time DATETIME, father_user NVARCHAR(50) COLLATE TSQL);
CREATE UNIQUE INDEX IF NOT EXISTS ix_user_name ON T_User(username);
CREATE INDEX IF NOT EXISTS ix_user_father ON T_User(father_user);
CREATE TABLE IF NOT EXISTS t_SysTongzhi (id INTEGER PRIMARY KEY, msg NVARCHAR(2000) COLLATE TSQL, w_time DATETIME);
CREATE TABLE IF NOT EXISTS msg_NotSend (id INTEGER PRIMARY KEY, msg_not NVARCHAR(100) COLLATE TSQL);
CREATE TABLE IF NOT EXISTS t_pid (pid INT NOT NULL);
CREATE TABLE IF NOT EXISTS t_importtemp (
    id INTEGER PRIMARY KEY, username NVARCHAR(50) COLLATE TSQL, pid INT, msg NVARCHAR(1000) COLLATE TSQL,
    mobiles NVARCHAR(8000) COLLATE TSQL, mobile_count INT, bill_count INT, send_time DATETIME,
    w_time DATETIME, is_ok INT NOT NULL DEFAULT 0, is_send INT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS ix_importtemp_batch ON t_importtemp(username, pid);
CREATE INDEX IF NOT EXISTS ix_importtemp_due ON t_importtemp(is_send, is_ok);
CREATE TABLE IF NOT EXISTS t_importtemp_datesend (
    id INTEGER PRIMARY KEY, username NVARCHAR(50) COLLATE TSQL, pid INT, msg NVARCHAR(1000) COLLATE TSQL,
    mobiles NVARCHAR(8000) COLLATE TSQL, mobile_count INT, bill_count INT, send_time DATETIME,
    w_time DATETIME, is_ok INT NOT NULL DEFAULT 0, is_send INT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS ix_importtemp_datesend_batch ON t_importtemp_datesend(username, pid);
CREATE INDEX IF NOT EXISTS ix_importtemp_datesend_due ON t_importtemp_datesend(is_send, is_ok, send_time);
CREATE TABLE IF NOT EXISTS t_hassend_log (
    id INTEGER PRIMARY KEY, username NVARCHAR(50) COLLATE TSQL, mobile NVARCHAR(30) COLLATE TSQL,
    seq_id BIGINT NOT NULL, msg NVARCHAR(1000) COLLATE TSQL, w_time DATETIME, pid INT, bill_count INT);
CREATE INDEX IF NOT EXISTS ix_hassend_user_time ON t_hassend_log(username, w_time);
CREATE UNIQUE INDEX IF NOT EXISTS ix_hassend_seq ON t_hassend_log(seq_id);
CREATE TABLE IF NOT EXISTS t_0760_report (
    id INTEGER PRIMARY KEY, seq_id BIGINT NOT NULL, mobile_no NVARCHAR(30) COLLATE TSQL,
    recv_time DATETIME, sms_stat NVARCHAR(20) COLLATE TSQL);
-- Covers the send log's join (seq_id and mobile) and the columns it shows, so the join
-- needs no lookup in the table itself; it replaces the index on seq_id alone.
CREATE INDEX IF NOT EXISTS ix_report_seq_mobile ON t_0760_report(seq_id, mobile_no, recv_time, sms_stat);
DROP INDEX IF EXISTS ix_report_seq;
CREATE TABLE IF NOT EXISTS t_send_count (
    id INTEGER PRIMARY KEY, username NVARCHAR(50) COLLATE TSQL NOT NULL,
    count_date NVARCHAR(10) COLLATE TSQL NOT NULL, count_zendu INT NOT NULL DEFAULT 0,
    count_suc INT NOT NULL DEFAULT 0, count_fail INT NOT NULL DEFAULT 0, count_unknown INT NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS ix_send_count_day ON t_send_count(username, count_date);
CREATE TABLE IF NOT EXISTS recvsms (
    id INTEGER PRIMARY KEY, caller NVARCHAR(30) COLLATE TSQL, cont NVARCHAR(500) COLLATE TSQL,
    rectime DATETIME);
CREATE INDEX IF NOT EXISTS ix_recvsms_caller ON recvsms(caller);
CREATE TABLE IF NOT EXISTS t_addamount_log (
    id INTEGER PRIMARY KEY, oper_user NVARCHAR(50) COLLATE TSQL, opered_user NVARCHAR(50) COLLATE TSQL,
    opered_balance INT, amount INT, oper_type INT, w_time DATETIME);
CREATE INDEX IF NOT EXISTS ix_addamount_opered ON t_addamount_log(opered_user);
CREATE TABLE IF NOT EXISTS t_delivery_queue (
    id INTEGER PRIMARY KEY, kind INT NOT NULL, seq_id BIGINT, username NVARCHAR(50) COLLATE TSQL,
    mobile NVARCHAR(30) COLLATE TSQL, bill_count INT, send_day NVARCHAR(10), due_time DATETIME);
CREATE INDEX IF NOT EXISTS ix_delivery_queue_due ON t_delivery_queue(due_time);
)";

// The mobileno prefix needs that database already attached to the connection, or SQLite rejects
// the statement and createSchema stops. The table has no rowid, which the normalizing triggers
// use, but it has no DATETIME column, so no trigger is made for it.
const char* const mobilenoTables = R"(
CREATE TABLE IF NOT EXISTS mobileno.t_mobileseg_china (
    mobile_no NVARCHAR(7) COLLATE TSQL PRIMARY KEY, type NVARCHAR(20) COLLATE TSQL,
    province NVARCHAR(20) COLLATE TSQL, city NVARCHAR(30) COLLATE TSQL) WITHOUT ROWID;
)";

// Like mobilenoTables, this needs the sms database attached; its w_time column is DATETIME, so
// createSchema adds normalizing triggers for it in schema sms.
const char* const smsTables = R"(
CREATE TABLE IF NOT EXISTS sms.t_push_log (
    id INTEGER PRIMARY KEY, username NVARCHAR(50) COLLATE TSQL, mobile NVARCHAR(30) COLLATE TSQL,
    url NVARCHAR(500) COLLATE TSQL, msg NVARCHAR(1000) COLLATE TSQL, port NVARCHAR(20) COLLATE TSQL,
    w_time DATETIME);
)";

// Gives main first, then the attached names, so datetimeColumnList scans main, mobileno and sms in
// that order.
QStringList schemaNames()
{
    return QStringList{QStringLiteral("main")} + attachedDatabases();
}

// One DATETIME column located by schema, table and column as read from the catalog;
// normalizingTriggers needs all three to name the triggers and place them in the right database.
struct DatetimeColumn
{
    QString schema;
    QString table;
    QString column;
};

QList<DatetimeColumn> datetimeColumnList(SqliteDb& db)
{
    QList<DatetimeColumn> result;
    for (const QString& schema : schemaNames()) {
        SqliteStatement columns = db.prepare(
            QStringLiteral("SELECT m.name, p.name FROM %1.sqlite_master m, pragma_table_info(m.name, '%1') p "
                           "WHERE m.type = 'table' AND upper(p.type) = 'DATETIME'").arg(schema));
        while (columns.step())
            result.append({schema, columns.textValue(0), columns.textValue(1)});
    }
    return result;
}

// Datetime columns hold the stored form only; whatever other form a statement writes is
// converted right after the write (or the statement fails with the conversion error).
QString normalizingTriggers(const DatetimeColumn& c)
{
    // GLOB pattern of the stored shape, one digit class per digit; in GLOB the dot and the
    // separators are literal. A value already in this 23-character shape fails the trigger's WHEN
    // and is left as written.
    static const QString canonical = QStringLiteral(
        "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]'");
    QString sql;
    // Two triggers per column: one after any INSERT and one after an UPDATE that names this
    // column, so updates to other columns do not re-check it.
    for (const QString& event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE OF ") + c.column}) {
        // event.left(6) is 'INSERT' or 'UPDATE', so for column w_time of T_User the names are
        // tr_T_User_w_time_insert and tr_T_User_w_time_update. IF NOT EXISTS on these names lets
        // createSchema run again without failing.
        const QString name = QStringLiteral("tr_%1_%2_%3").arg(c.table, c.column, event.left(6).toLower());
        // Each trigger rewrites the row just written, found by rowid, through tsql_datetime. The
        // rewritten text matches the GLOB, so the update trigger's WHEN is false for that rewrite.
        // If tsql_datetime raises its error, the statement that wrote the row fails with it.
        sql += QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1.%2 AFTER %3 ON %4 "
                              "WHEN NEW.%5 IS NOT NULL AND NEW.%5 NOT GLOB %6 BEGIN "
                              "UPDATE %4 SET %5 = tsql_datetime(NEW.%5) WHERE rowid = NEW.rowid; END;\n")
                   .arg(c.schema, name, event, c.table, c.column, canonical);
    }
    return sql;
}

// Backs tsql_datetime. NULL stays NULL; any other value is read as text, parsed by
// parseSqlDateTime and returned in the stored form. For example, an eight-digit compact literal
// becomes that day at 00:00:00.000. Unreadable and OutOfRange results both fail with the same
// text, whose opening words fromSqliteError recognizes to report error 241.
void datetimeFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const ParsedDateTime parsed = parseSqlDateTime(QString::fromUtf8(text));
    if (parsed.status != DateTimeParse::Ok) {
        sqlite3_result_error(context, "Conversion failed when converting date and/or time from character string.", -1);
        return;
    }
    const QByteArray stored = formatSqlDateTime(parsed.value).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because stored is freed when the function
    // returns.
    sqlite3_result_text(context, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
}

void getdateFunction(sqlite3_context* context, int, sqlite3_value**)
{
    // The clock comes from the user data given in installSqlFunctions. That std::function must
    // stay alive as long as the connection can run getdate, since it is called anew on every use.
    const auto* clock = static_cast<std::function<QDateTime()>*>(sqlite3_user_data(context));
    const QByteArray now = formatSqlDateTime((*clock)()).toUtf8();
    sqlite3_result_text(context, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

void isnullFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // Returns b only when a is SQL NULL, otherwise a with its own type: isnull(0,5) is 0 and
    // isnull(NULL,5) is 5. sqlite3_result_value copies the chosen value into the result.
    sqlite3_result_value(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void lenFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // NULL gives NULL. Any other value is read as its text, so the number 123 counts as 3.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // LEN counts characters without the trailing blanks.
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // Only spaces are chopped, not tabs, and leading blanks still count: '  ab  ' gives 4. The
    // count is QString::size, in UTF-16 units.
    while (text.endsWith(u' '))
        text.chop(1);
    sqlite3_result_int64(context, text.size());
}

// Text compares as the server's case-insensitive collation does, with trailing blanks
// ignored (its padding rule for = and <>). ASCII letters fold, as NOCASE does.
int tsqlCollation(void*, int leftSize, const void* left, int rightSize, const void* right)
{
    // Works on the raw UTF-8 bytes. Only A-Z fold to lower case; every other byte compares by
    // value, so non-ASCII letters keep their case.
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    // Trailing spaces are dropped from both sides first, so 'abc' and 'abc   ' compare equal.
    while (leftSize > 0 && a[leftSize - 1] == ' ')
        --leftSize;
    while (rightSize > 0 && b[rightSize - 1] == ' ')
        --rightSize;
    // Compares the shared prefix byte by byte and returns the difference of the first folded bytes
    // that differ. If none differ, the shorter text sorts first: 'AB' against 'abc' gives 2 - 3 =
    // -1, and 'Ab ' against 'aB' gives 0.
    const int common = std::min(leftSize, rightSize);
    for (int i = 0; i < common; ++i) {
        const int x = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : a[i];
        const int y = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : b[i];
        if (x != y)
            return x - y;
    }
    return leftSize - rightSize;
}

// T-SQL LIKE: % any run, _ one character, [abc], [a-z] and [^...] one character of (or not
// of) the set; letters compare without case. An optional escape character makes the next
// pattern character literal.
bool likeMatch(QStringView text, QStringView pattern, QChar escape)
{
    // toCaseFolded folds letters beyond ASCII too, unlike the TSQL collation.
    const auto fold = [](QChar c) { return c.toCaseFolded(); };
    qsizetype t = 0;
    qsizetype p = 0;
    // starP is the pattern position just after the latest %, and starT the text position from
    // which the current try after that % began. A value of -1 means no % has been seen, so any
    // mismatch fails at once.
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        bool matched = false;
        qsizetype next = p;
        if (p < pattern.size()) {
            const QChar c = pattern.at(p);
            // A % records a restart point and consumes no text yet; a run of %s just moves the
            // restart point past each one.
            if (c == u'%' && c != escape) {
                starP = ++p;
                starT = t;
                continue;
            }
            // An escape character followed by another pattern character matches that character
            // literally, case-folded. An escape as the last pattern character goes to the branches
            // below as a plain pattern character.
            if (!escape.isNull() && c == escape && p + 1 < pattern.size()) {
                matched = fold(pattern.at(p + 1)) == fold(text.at(t));
                next = p + 2;
            } else if (c == u'_') {
                matched = true;
                next = p + 1;
            } else if (c == u'[' && pattern.indexOf(u']', p + 2) > 0) {
                const qsizetype close = pattern.indexOf(u']', p + 2);
                const bool negated = pattern.at(p + 1) == u'^';
                bool inSet = false;
                for (qsizetype k = p + (negated ? 2 : 1); k < close; ++k) {
                    // A range needs a member on each side of the -. A - right before ] is a plain
                    // member: '[a-]' holds 'a' and '-'. Ranges compare folded character codes.
                    if (k + 2 < close && pattern.at(k + 1) == u'-') {
                        inSet |= fold(text.at(t)) >= fold(pattern.at(k)) && fold(text.at(t)) <= fold(pattern.at(k + 2));
                        k += 2;
                    } else {
                        inSet |= fold(text.at(t)) == fold(pattern.at(k));
                    }
                }
                // Comparing with negated flips the result for [^...]. Either way the set consumes
                // exactly one text character, and the pattern resumes after the closing ].
                matched = inSet != negated;
                next = close + 1;
            } else {
                matched = fold(c) == fold(text.at(t));
                next = p + 1;
            }
        }
        if (matched) {
            p = next;
            ++t;
        } else if (starP >= 0) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Once the text is used up, only trailing %s may remain, each matching an empty run: 'ab'
    // matches 'ab%%' but not 'ab_'.
    while (p < pattern.size() && pattern.at(p) == u'%')
        ++p;
    return p == pattern.size();
}

// like(pattern, text[, escape]): what SQLite calls for "text LIKE pattern [ESCAPE e]".
void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // Any NULL argument, the escape included, makes the result NULL.
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    const auto text = [&](int i) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[i]))); };
    // SQLite passes the pattern first, so argv[1] is the text. Only the first character of the
    // escape string is used, and an empty escape string means no escape.
    const QString escape = argc == 3 ? text(2) : QString();
    sqlite3_result_int(context, likeMatch(text(1), text(0), escape.isEmpty() ? QChar() : escape.at(0)) ? 1 : 0);
}

} // namespace

QStringList attachedDatabases()
{
    // These exact names are the schema prefixes used in the table scripts, and schemaNames scans
    // them.
    return {QStringLiteral("mobileno"), QStringLiteral("sms")};
}

bool createSchema(SqliteDb& db, QString* error)
{
    // Stops at the first script that fails, with error set by it; statements earlier in that
    // script and earlier scripts stay applied. The main script also drops ix_report_seq on every
    // run.
    if (!db.exec(QString::fromUtf8(mainTables), error) || !db.exec(QString::fromUtf8(mobilenoTables), error)
        || !db.exec(QString::fromUtf8(smsTables), error))
        return false;
    // Triggers come only after all tables exist, so the DATETIME scan sees tables that were just
    // created; all triggers then run as one script.
    QString triggers;
    for (const DatetimeColumn& column : datetimeColumnList(db))
        triggers += normalizingTriggers(column);
    return db.exec(triggers, error);
}

QSet<QString> datetimeColumns(SqliteDb& db)
{
    // Only the lowered column names are kept. w_time, found in several tables, yields one entry,
    // and callers cannot tell which table a name came from.
    QSet<QString> names;
    for (const DatetimeColumn& column : datetimeColumnList(db))
        names.insert(column.column.toLower());
    return names;
}

bool installSqlFunctions(SqliteDb& db, std::function<QDateTime()>* clock)
{
    // All functions but getdate are marked deterministic, so SQLite may treat equal inputs as
    // giving equal results; getdate's answer follows the clock, so it is not marked.
    const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // The && chain stops at the first failed registration and returns false, leaving earlier ones
    // in place. The two like registrations replace SQLite's built-in LIKE, with and without
    // ESCAPE. The clock pointer is stored as is, not copied.
    return sqlite3_create_function(db.handle(), "tsql_datetime", 1, deterministic, nullptr, datetimeFunction,
                                   nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(db.handle(), "getdate", 0, SQLITE_UTF8, clock, getdateFunction, nullptr,
                                   nullptr) == SQLITE_OK
        && sqlite3_create_function(db.handle(), "isnull", 2, deterministic, nullptr, isnullFunction, nullptr,
                                   nullptr) == SQLITE_OK
        && sqlite3_create_function(db.handle(), "len", 1, deterministic, nullptr, lenFunction, nullptr,
                                   nullptr) == SQLITE_OK
        && sqlite3_create_function(db.handle(), "like", 2, deterministic, nullptr, likeFunction, nullptr,
                                   nullptr) == SQLITE_OK
        && sqlite3_create_function(db.handle(), "like", 3, deterministic, nullptr, likeFunction, nullptr,
                                   nullptr) == SQLITE_OK
        && sqlite3_create_collation(db.handle(), "TSQL", SQLITE_UTF8, nullptr, tsqlCollation) == SQLITE_OK;
}

} // namespace devserver
