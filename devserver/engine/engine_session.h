// One client connection: runs the statements of a batch one after another and reports their
// results through the sink; the first error ends the batch.
#pragma once

#include "engine.h"
#include "tsql_translator.h"

namespace devserver {

struct EngineContext;

class PlatformSession : public EngineSession
{
public:
    explicit PlatformSession(EngineContext& context);
    void executeBatch(const QString& sql, ResultSink& sink) override;

private:
    bool runStatement(const TranslatedStatement& statement, ResultSink& sink);
    bool runSql(const TranslatedStatement& statement, ResultSink& sink);
    bool runUpdateOutput(const TranslatedStatement& statement, ResultSink& sink);
    bool runExec(const TranslatedStatement& statement, ResultSink& sink);
    bool runWaitFor(const TranslatedStatement& statement, ResultSink& sink);

    EngineContext& m_context;
};

} // namespace devserver
