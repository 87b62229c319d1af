// T-SQL statements of a batch turned into what the engine runs: SQLite text for queries and
// data changes, a procedure call, a delay, or a statement that is only accepted.
#pragma once

#include "engine.h"
#include "server_errors.h"
#include "tsql_lexer.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace devserver {

using TokenRange = std::vector<Token>;

// Cuts a batch into statements: at ";" and where a keyword starts a new statement.
std::vector<TokenRange> splitStatements(const std::vector<Token>& tokens);

struct ProcArgument
{
    enum Kind { Text, Number, Null };
    Kind kind = Null;
    QString text;
};

struct TranslatedStatement
{
    enum Kind { Sql, UpdateOutput, Exec, WaitFor, Accepted };
    Kind kind = Accepted;
    std::optional<ServerMessage> error; // the statement cannot run

    QString sqlite;      // Sql, UpdateOutput: the statement for SQLite
    QString outputQuery; // UpdateOutput: reads the old values of the rows the update changes
    NameMap names;       // SQLite names back to the client's, for error texts
    QString lastToken;

    QString procedureName; // Exec: as written; procedureKey: [database.]name, lower case
    QString procedureKey;
    std::vector<ProcArgument> arguments;

    std::chrono::milliseconds delay{0}; // WaitFor
};

TranslatedStatement translateStatement(const TokenRange& tokens, const QSet<QString>& datetimeColumns);

} // namespace devserver
