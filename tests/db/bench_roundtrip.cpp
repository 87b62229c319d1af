// One-row round trip: the client's session (DataSet open, read, close through the ODBC
// driver) asking the local server for one row, beside the floor of a loopback TCP echo of a
// message of the same size. Both peers run in this process on threads of their own, and
// the two are timed in alternating blocks so that both meet the machine in the same state.
// Beside them, for context, the same select through bare ODBC calls on a connection of its
// own (what the driver and the server cost without the session).
//   bench_roundtrip [trips]   (5000 of each by default)
// Prints the median and the 99th percentile of each and the rows of scripts/bench.sh's
// table; not run by CTest.
#include "BenchOdbc.h"
#include "BenchReport.h"

#include "DatabaseSession.h"
#include "devserver/local_platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavrino;
using namespace tavrino::bench;

namespace {

const QString kStatement = QStringLiteral("select balance from T_User where username='u1'");
constexpr int kBlock = 250;

int noDelaySocket()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool transfer(int fd, char* data, size_t size, bool sending)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = sending ? send(fd, data + done, size - done, 0) : recv(fd, data + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A loopback echo: a thread that sends back every message of the agreed size it receives.
class Echo
{
public:
    explicit Echo(size_t messageSize) : m_size(messageSize)
    {
        const int listener = noDelaySocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_thread = std::thread([this, listener] {
            const int peer = accept(listener, nullptr, nullptr);
            const int on = 1;
            setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::vector<char> buffer(m_size);
            while (transfer(peer, buffer.data(), m_size, false) && transfer(peer, buffer.data(), m_size, true)) {
            }
            close(peer);
            close(listener);
        });
        m_fd = noDelaySocket();
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        m_buffer.resize(m_size, 'x');
    }
    ~Echo()
    {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_thread.join();
    }
    bool trip() { return transfer(m_fd, m_buffer.data(), m_size, true) && transfer(m_fd, m_buffer.data(), m_size, false); }

private:
    size_t m_size;
    int m_fd = -1;
    std::vector<char> m_buffer;
    std::thread m_thread;
};

// The select through bare ODBC calls: execute, fetch the value, close the cursor.
class BareOdbc
{
public:
    explicit BareOdbc(const QString& connectionString)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        const QByteArray text = connectionString.toUtf8();
        m_connected = SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)text.constData(), SQL_NTS, nullptr, 0,
                                                     nullptr, SQL_DRIVER_NOPROMPT));
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_statement);
        m_sql = kStatement.toUtf8();
    }
    ~BareOdbc()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    bool connected() const { return m_connected; }
    // The balance read, -1 when the select failed.
    qint64 trip()
    {
        SQLBIGINT value = -1;
        SQLLEN length = 0;
        if (!SQL_SUCCEEDED(SQLExecDirect(m_statement, (SQLCHAR*)m_sql.constData(), SQL_NTS))
            || !SQL_SUCCEEDED(SQLFetch(m_statement))
            || !SQL_SUCCEEDED(SQLGetData(m_statement, 1, SQL_C_SBIGINT, &value, 0, &length)))
            value = -1;
        SQLCloseCursor(m_statement);
        return value;
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_statement = SQL_NULL_HSTMT;
    bool m_connected = false;
    QByteArray m_sql;
};

// Microseconds each of `count` calls took.
template <typename Work>
void timeTrips(std::vector<double>& into, int count, Work work)
{
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        work();
        into.push_back(timer.nsecsElapsed() / 1e3);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int trips = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;

    devserver::LocalPlatformOptions options;
    options.builtInSegments = true;
    devserver::LocalPlatform platform(options);
    QString error;
    if (!platform.start(&error)
        || !platform.engine().exec(QStringLiteral("insert into T_User(username, userpsw, balance) values ('u1', 'pw', 12345)"))) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(error));
        return 1;
    }
    const QString connectionString = QStringLiteral("Provider=SQLOLEDB.1;Password=jzz_eikw@gwea588044;Persist Security "
                                                    "Info=True;User ID=sms_user;Initial Catalog=pushsms0718;"
                                                    "Data Source=127.0.0.1,%1")
                                         .arg(platform.port());
    db::DatabaseSession session;
    session.connect(connectionString);
    BareOdbc bare(driverConnectionString(connectionString));
    if (!bare.connected()) {
        std::fprintf(stderr, "bare ODBC cannot connect\n");
        return 1;
    }
    db::DataSet& data = session.ADODs1;
    data.setCommandText(kStatement);
    bool rightRow = true;
    const auto oneRow = [&] {
        data.open();
        rightRow = rightRow && data.recordCount() == 1 && data.asInteger(QStringLiteral("balance")) == 12345;
        data.close();
    };
    // The echo's message is as long as the statement's TDS packet: an 8-byte header, the
    // 22-byte transaction header of a batch, and the statement in UTF-16.
    Echo echo(8 + 22 + 2 * size_t(kStatement.size()));

    oneRow(); // warm every path
    echo.trip();
    bare.trip();
    std::vector<double> queries, echoes, bareQueries;
    for (int done = 0; done < trips; done += kBlock) {
        timeTrips(echoes, kBlock, [&] { echo.trip(); });
        timeTrips(queries, kBlock, oneRow);
        timeTrips(bareQueries, kBlock, [&] { rightRow = bare.trip() == 12345 && rightRow; });
    }
    const double queryMedian = percentile(queries, 0.5), query99 = percentile(queries, 0.99);
    const double echoMedian = percentile(echoes, 0.5), echo99 = percentile(echoes, 0.99);
    std::printf("%zu one-row selects through the session: median %.1f us, 99th percentile %.1f us, right row every time: %s\n",
                queries.size(), queryMedian, query99, rightRow ? "yes" : "NO");
    std::printf("%zu the same select through bare ODBC calls: median %.1f us, 99th percentile %.1f us\n",
                bareQueries.size(), percentile(bareQueries, 0.5), percentile(bareQueries, 0.99));
    std::printf("%zu loopback echoes of the same size: median %.1f us, 99th percentile %.1f us\n", echoes.size(),
                echoMedian, echo99);
    ratioRow(QStringLiteral("one-row round trip, median"), queryMedian, echoMedian, QStringLiteral("us"), 0, 3);
    ratioRow(QStringLiteral("one-row round trip, 99th percentile"), query99, echo99, QStringLiteral("us"), 0, 5);
    checkRow(QStringLiteral("one-row round trip: answers"), rightRow ? QStringLiteral("all right") : QStringLiteral("wrong"),
             QStringLiteral("-"), QStringLiteral("the row asked for"), rightRow);
    return 0;
}
