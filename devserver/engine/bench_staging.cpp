// Staging throughput of SendSms_DateSend_Longsms with groups of 400 numbers, through the
// session API as the TDS front calls it. Prints figures; not a test.
#include "engine/platform_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

using namespace devserver;

namespace {

// Throws results away and keeps only message texts. Every message, info or error, counts as an
// error for the exit code. wait returns true at once without waiting, and cancelled is always
// false.
class DiscardSink : public ResultSink
{
public:
    void beginResult(const std::vector<ColumnInfo>&) override {}
    void row(const std::vector<SqlValue>&) override {}
    void statementDone(qint64) override {}
    void procedureDone(int) override {}
    void message(const ServerMessage& m) override { errors << m.text; }
    bool wait(std::chrono::milliseconds) override { return true; }
    bool cancelled() const override { return false; }
    QStringList errors;
};

// Builds one EXEC with 400 numbers: 139 followed by an eight-digit, zero-padded counter. Group 2
// gives 13900000800 through 13900001199, and the list ends with a trailing comma.
QString groupStatement(int group, int pid)
{
    QString numbers;
    for (int i = 0; i < 400; ++i)
        numbers += QStringLiteral("139%1,").arg(group * 400 + i, 8, 10, QLatin1Char('0'));
    return QStringLiteral("exec SendSms_DateSend_Longsms 'bench','%1','【测试】批量发送性能测试短信。退订回T',%2,400,1,1,"
                          "'2008-02-01 00:00:00'").arg(numbers).arg(pid);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The group count comes from the first argument, default 500; a non-numeric argument reads as
    // 0, which makes no calls.
    const int groups = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    PlatformEngine engine;
    QString error;
    if (!engine.open(&error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    // Creates the 'bench' account that every statement names first, with a balance of 2000000000;
    // the result of exec is not checked.
    engine.exec(QStringLiteral("INSERT INTO T_User (username, userpsw, balance) VALUES ('bench', 'x', 2000000000)"));
    // The statements are built before the timer starts, so only their execution is timed.
    std::vector<QString> statements;
    for (int g = 0; g < groups; ++g)
        statements.push_back(groupStatement(g, 1));
    auto session = engine.openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"));
    DiscardSink sink;
    QElapsedTimer timer;
    timer.start();
    for (const QString& statement : statements)
        session->executeBatch(statement, sink);
    // The rates below are numbers and calls divided by these elapsed seconds.
    const double seconds = timer.nsecsElapsed() / 1e9;
    QTextStream out(stdout);
    out << "SendSms_DateSend_Longsms: " << groups << " groups of 400 in " << seconds << " s: "
        << (groups * 400) / seconds << " numbers/s, " << groups / seconds << " calls/s";
    if (!sink.errors.isEmpty())
        out << " (" << sink.errors.size() << " errors, first: " << sink.errors.first() << ")";
    out << Qt::endl;
    // Exits with 1 when any message arrived.
    return sink.errors.isEmpty() ? 0 : 1;
}
