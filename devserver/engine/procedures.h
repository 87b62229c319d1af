// The platform's stored procedures, called by EXEC with positional (or named, in order)
// arguments; arguments are converted to the parameter types first, as the server does.
#pragma once

#include "engine.h"
#include "tsql_translator.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace devserver {

struct EngineContext;

class ProcedureRegistry
{
public:
    explicit ProcedureRegistry(EngineContext& context);
    ~ProcedureRegistry();

    bool contains(const QString& key) const;
    // Runs the procedure in its own transaction (the caller holds the engine's lock).
    // Returns the error it raised, if any; its changes are then undone.
    std::optional<ServerMessage> call(const QString& key, const std::vector<ProcArgument>& arguments);

    struct Procedure;

private:
    EngineContext& m_context;
    QHash<QString, std::shared_ptr<const Procedure>> m_procedures;
};

} // namespace devserver
