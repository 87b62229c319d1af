// Benchmark of the TDS front (not a test): prints the round trip of a one-row select and
// the rows per second of a large result, over raw TDS and through FreeTDS ODBC, against the
// stub engine (so the figures are the front's, not SQLite's); then the round trip of a
// one-row select from t_pid with the real platform engine behind the front.
//   bench_tds [--rows N] [--trips N]
#include "client.h"
#include "local_platform.h"
#include "stub_engine.h"
#include "tds/server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>

using namespace devserver;
using namespace devserver::tds;

namespace {

// Copies the UTF-16 code units without conversion; the u16string keeps them NUL-terminated for the
// wide ODBC calls.
std::u16string wide(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// A minimal ODBC connection through the FreeTDS driver, with its handles freed in reverse order by
// the destructor.
struct Odbc
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    bool connect(quint16 port)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // Asks for TDS 7.4 and UTF-8 on the client side; only the port changes between runs.
        const std::u16string cs = wide(QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;DATABASE=pushsms0718;"
                                                      "UID=sms_user;PWD=jzz_eikw@gwea588044;TDS_Version=7.4;ClientCharset=UTF-8")
                                           .arg(port));
        const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, (SQLWCHAR*)cs.c_str(), SQLSMALLINT(cs.size()), nullptr, 0,
                                               nullptr, SQL_DRIVER_NOPROMPT);
        // Only the result of the connect call is reported.
        return SQL_SUCCEEDED(rc);
    }
    ~Odbc()
    {
        // Handles that were never allocated stay null and are skipped. Disconnecting comes before
        // freeing the connection handle.
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Runs a select and reads every column of every row as SQLGetData (wide) does.
    qint64 readAll(const QString& sql)
    {
        SQLHSTMT st;
        // A new statement handle per call, so every round trip includes allocating and freeing it.
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        const std::u16string text = wide(sql);
        qint64 rows = 0;
        if (SQL_SUCCEEDED(SQLExecDirectW(st, (SQLWCHAR*)text.c_str(), SQLINTEGER(text.size())))) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(st, &columns);
            // Values longer than 512 wide characters are cut off, since rows are only counted
            // here, not kept.
            SQLWCHAR buffer[512];
            SQLLEN ind;
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                for (SQLSMALLINT c = 1; c <= columns; ++c)
                    SQLGetData(st, SQLUSMALLINT(c), SQL_C_WCHAR, buffer, sizeof buffer, &ind);
                ++rows;
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        // A failed execute returns 0 rows.
        return rows;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    int trips = 2000;
    const QStringList args = app.arguments();
    // A flag given last, without a value, is ignored. Bad numbers parse as 0.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toLongLong();
        if (args[i] == QLatin1String("--trips"))
            trips = args[i + 1].toInt();
    }

    StubEngine engine;
    // The stub engine answers the statements below, so the figures measure the TDS front alone.
    Server server(engine);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("bench_tds: stub engine on 127.0.0.1:%u, %lld rows of 5 columns, %d round trips\n", server.port(),
                static_cast<long long>(rows), trips);

    {
        TdsClient client;
        if (!client.connectTo(server.port()) || !client.login(QStringLiteral("sms_user"), QStringLiteral("jzz_eikw@gwea588044"))) {
            std::fprintf(stderr, "raw login failed: %s\n", qPrintable(client.errorString()));
            return 1;
        }
        Reply reply;
        QElapsedTimer t;
        t.start();
        int good = 0;
        for (int i = 0; i < trips; ++i)
            good += client.batch(QStringLiteral("select 1"), reply) && reply.rows().size() == 1;
        if (good != trips)
            std::fprintf(stderr, "raw round trips: only %d of %d answered\n", good, trips);
        // Average microseconds per trip: nanoseconds / 1000 / trips, e.g. 100 ms over 2000 trips
        // gives 50.0 us.
        std::printf("raw TDS   round trip, one-row select: %8.1f us\n", double(t.nsecsElapsed()) / 1000.0 / trips);

        // Large result, read packet by packet without decoding (the server's output rate).
        t.restart();
        // The batch is sent by hand and its whole reply read in one message with a 600 s timeout,
        // without decoding, so the figure is the server's output rate.
        client.sendMessage(PacketType::SqlBatch, encodeSqlBatch(QStringLiteral("select rows %1").arg(rows)));
        Message m;
        client.readMessage(m, 600000);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        // MB here is payload bytes / 1e6.
        std::printf("raw TDS   large result: %.0f rows/s (%.1f MB in %.2f s)\n", double(rows) / seconds,
                    double(m.payload.size()) / 1e6, seconds);
    }

    {
        // Its destructor disconnects at the end of this block, before the stub server stops.
        Odbc odbc;
        if (!odbc.connect(server.port())) {
            std::fprintf(stderr, "ODBC connect failed (is the FreeTDS driver installed?)\n");
            return 1;
        }
        QElapsedTimer t;
        t.start();
        qint64 got = 0;
        for (int i = 0; i < trips; ++i)
            got += odbc.readAll(QStringLiteral("select 1"));
        std::printf("ODBC      round trip, one-row select: %8.1f us (%lld rows read)\n", double(t.nsecsElapsed()) / 1000.0 / trips,
                    static_cast<long long>(got));
        t.restart();
        // The same large result, this time decoded by the driver and fetched cell by cell as wide
        // text.
        got = odbc.readAll(QStringLiteral("select rows %1").arg(rows));
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        std::printf("ODBC      large result (SQLFetch + SQLGetData wide, 5 columns): %.0f rows/s (%lld rows in %.2f s)\n",
                    double(got) / seconds, static_cast<long long>(got), seconds);
    }
    // The stub server stops before the platform starts its own listener.
    server.stop();

    {
        // Default options: a free port and an in-memory database.
        LocalPlatform platform;
        if (!platform.start(&error)) {
            std::fprintf(stderr, "cannot start the platform: %s\n", qPrintable(error));
            return 1;
        }
        Odbc odbc;
        // Fails without a message, unlike the ODBC connect above.
        if (!odbc.connect(platform.port()))
            return 1;
        QElapsedTimer t;
        t.start();
        qint64 got = 0;
        for (int i = 0; i < trips; ++i)
            got += odbc.readAll(QStringLiteral("select pid from t_pid"));
        std::printf("ODBC      round trip, select pid from t_pid (SQLite engine): %8.1f us (%lld rows read)\n",
                    double(t.nsecsElapsed()) / 1000.0 / trips, static_cast<long long>(got));
    }
    return 0;
}
