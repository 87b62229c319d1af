// The link watch on a loopback TCP link of its own: the "client" end plays the driver's
// socket, the "server" end the database server. The watch shuts the client end down only
// after the server has been silent for the time-out plus the cancel's grace.
#include "LinkWatch.h"

#include <QElapsedTimer>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace tavrino;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTimeout = 300ms;
constexpr std::chrono::milliseconds kLimit = kTimeout + db::LinkWatch::kCancelGrace;

// A listening loopback socket and the links made to it.
struct LoopbackServer
{
    int listener = -1;
    quint16 port = 0;
    std::vector<int> fds;

    LoopbackServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small receive buffer, so that a request the server reads slowly stays queued.
        const int bufferSize = 4096;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 4) == 0
            && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~LoopbackServer()
    {
        for (int fd : fds)
            ::close(fd);
        ::close(listener);
    }
    // A new link: the client's end and the server's end.
    std::pair<int, int> link()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        fds.push_back(client);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return {-1, -1};
        const int server = ::accept(listener, nullptr, nullptr);
        fds.push_back(server);
        return {client, server};
    }
};

// The client's end was shut down by the watch: it has sent its end-of-file (were it the
// server's end instead, the client's end would be waiting to close).
bool shutDown(int client)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(client, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state != TCP_ESTABLISHED
           && info.tcpi_state != TCP_CLOSE_WAIT;
}

void readWhatArrived(int fd, size_t most = 65536)
{
    char buffer[4096];
    for (ssize_t n; most > 0 && (n = ::recv(fd, buffer, std::min(sizeof buffer, most), MSG_DONTWAIT)) > 0;)
        most -= size_t(n);
}

// Queues as much of a long request as the link takes now.
void sendWhatFits(int client)
{
    static const std::vector<char> request(65536, 'q');
    while (::send(client, request.data(), request.size(), MSG_DONTWAIT) > 0) {
    }
}

} // namespace

class TestLinkWatch : public QObject
{
    Q_OBJECT

private slots:
    void findsTheDriversSocket();
    void cutsOnlyASilentServer_data();
    void cutsOnlyASilentServer();
};

// The watch takes the one socket the connect opened to the server's port: not the server's
// own end of it, not a link open before, and none when two links opened at once.
void TestLinkWatch::findsTheDriversSocket()
{
    LoopbackServer server;
    QVERIFY(server.port);
    db::LinkWatch watch;
    watch.connecting(server.port);
    server.link();
    watch.connected();
    QVERIFY(watch.watching());

    watch.connecting(server.port);
    watch.connected();
    QVERIFY(!watch.watching());

    watch.connecting(server.port);
    server.link();
    server.link();
    watch.connected();
    QVERIFY(!watch.watching());

    watch.connecting(server.port + 1);
    server.link();
    watch.connected();
    QVERIFY(!watch.watching());
}

void TestLinkWatch::cutsOnlyASilentServer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("cut");
    QTest::newRow("silent") << "silent" << true;
    QTest::newRow("a byte every half time-out, read at once") << "trickles" << false;
    QTest::newRow("a reply waiting unread") << "reply unread" << false;
    QTest::newRow("silent, reading a long request slowly") << "reads request" << false;
    QTest::newRow("silent, not reading a long request") << "ignores request" << true;
}

// Watched for twice the limit (time-out and grace): the client end is cut only where the
// server gave no sign of life for the limit while the driver was waiting, and never before
// the limit.
void TestLinkWatch::cutsOnlyASilentServer()
{
    QFETCH(QString, server);
    QFETCH(bool, cut);
    LoopbackServer listening;
    db::LinkWatch watch;
    watch.connecting(listening.port);
    const auto [client, serverEnd] = listening.link();
    watch.connected();
    QVERIFY(watch.watching());
    if (server == QLatin1String("reply unread"))
        QCOMPARE(::send(serverEnd, "r", 1, 0), 1);

    db::LinkWatch::Statement statement(watch, kTimeout);
    QElapsedTimer clock;
    clock.start();
    bool wasCut = false;
    while (!wasCut && clock.elapsed() < 2 * kLimit.count()) {
        if (server == QLatin1String("trickles")) {
            QCOMPARE(::send(serverEnd, "t", 1, 0), 1);
            readWhatArrived(client);
        } else if (server.endsWith(QLatin1String("request"))) {
            sendWhatFits(client);
            if (server == QLatin1String("reads request"))
                readWhatArrived(serverEnd, 4096);
        }
        std::this_thread::sleep_for(kTimeout / 2);
        wasCut = shutDown(client);
    }
    QCOMPARE(wasCut, cut);
    if (cut)
        QVERIFY2(clock.elapsed() >= kLimit.count(), qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestLinkWatch)
#include "tst_linkwatch.moc"
