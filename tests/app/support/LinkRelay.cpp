/*
 * Runs the relay on POSIX sockets and threads: one accept thread, plus a Link with two threads for
 * each accepted client, one copying requests up and one copying replies down. The up thread parses
 * each request, matches its statement against the armed rules under the shared mutex, and sets
 * flags on the Link that the down thread reads for every reply packet. The rules, the hold pattern
 * and the link list share that one mutex, while the counters and per-link flags are atomics. Each
 * thread shuts both sockets of its link when it ends, which wakes the other thread's recv so that
 * it ends too.
 */
#include "LinkRelay.h"

#include "tds/packet.h"
#include "tds/requests.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace tavrino::test {

using namespace devserver::tds;

namespace {

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a closed peer into a
// false return instead of SIGPIPE, and a send of zero bytes also counts as failure.
bool sendAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The statement a request carries: a batch's text, or an RPC's statement text (first
// text parameter) or procedure name.
QString statementOf(const Message& message)
{
    QString text;
    if (message.type == quint8(PacketType::SqlBatch)) {
        decodeSqlBatch(message.payload, text);
        return text;
    }
    // For an RPC, each call's procedure name and every parameter's text are joined with spaces, so
    // a pattern can match the name or a statement passed as a parameter; anything that is neither
    // a batch nor a decodable RPC gives empty text.
    std::vector<RpcCall> calls;
    if (message.type != quint8(PacketType::Rpc) || !decodeRpc(message.payload, calls))
        return {};
    for (const RpcCall& call : calls) {
        text += call.procName;
        for (const RpcParameter& parameter : call.parameters)
            text += QLatin1Char(' ') + parameter.value.text;
    }
    return text;
}

} // namespace

// One client link: the client's socket and the relay's own socket to the server.
struct Link
{
    int client = -1;
    int server = -1;
    // Set by the up thread and read by the down thread for each reply packet without the mutex,
    // which is why these are atomic.
    std::atomic<bool> loseNextReply{false};
    // Once true, this stays true for the rest of the link's life; only closing the link ends the
    // hold.
    std::atomic<bool> holding{false};
    std::thread up;   // client to server
    std::thread down; // server to client

    void shutdown()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
    // Shutting down first unblocks both threads' recv so the joins return; the descriptors are
    // closed only after that, so no thread still reads them.
    ~Link()
    {
        shutdown();
        if (up.joinable())
            up.join();
        if (down.joinable())
            down.join();
        ::close(client);
        ::close(server);
    }
};

struct LinkRelay::Impl
{
    quint16 serverPort;
    int listenFd = -1;
    // A byte written to the write end wakes the accept thread's poll so it can end.
    int wakePipe[2] = {-1, -1};
    quint16 port = 0;
    std::thread acceptThread;

    std::mutex mutex;
    // Each Link's threads hold a raw pointer into this list, so a Link is destroyed only when the
    // list is cleared, and its destructor joins those threads.
    std::list<std::unique_ptr<Link>> links;
    struct LossRule
    {
        QRegularExpression pattern;
        int remaining;
        bool beforeServer; // the request itself is lost, not its reply
    };
    // Rules are tried in the order they were armed, and a rule is erased once it fires.
    std::list<LossRule> losses;
    // An empty pattern, as in a default QRegularExpression, means nothing is held.
    QRegularExpression holdPattern;
    std::atomic<int> lost{0};
    std::atomic<int> accepted{0};

    explicit Impl(quint16 p) : serverPort(p) {}

    void acceptLoop()
    {
        for (;;) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            // Blocks with no timeout; a poll error or any event on the wake pipe ends the loop,
            // even when a client is waiting.
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return;
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Counted on accept, before the server side is tried, so a link whose server connect
            // fails still counts.
            accepted.fetch_add(1);
            const int server = connectTo(serverPort);
            // With no server to reach, the client is closed at once and sees its link drop.
            if (server < 0) {
                ::close(client);
                continue;
            }
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The lock is held while the threads start, so an up thread that reaches armFor waits
            // until its Link is in the list.
            std::lock_guard lock(mutex);
            auto link = std::make_unique<Link>();
            link->client = client;
            link->server = server;
            Link* l = link.get();
            l->up = std::thread([this, l] { relayRequests(*l); });
            l->down = std::thread([this, l] { relayReplies(*l); });
            links.push_back(std::move(link));
        }
    }

    // Decides, before a request goes on to the server, what happens to it and its reply;
    // false when the request itself is to be lost.
    bool armFor(Link& link, const QString& statement)
    {
        std::lock_guard lock(mutex);
        // The hold check runs for every statement, apart from the loss rules.
        if (holdPattern.isValid() && !holdPattern.pattern().isEmpty() && holdPattern.match(statement).hasMatch())
            link.holding = true;
        // Only the first rule whose pattern matches counts down, because the break stops the
        // search whether or not it reached zero. For example, nth 2 arms remaining 2: the first
        // match makes it 1 and passes on, and the second makes it 0, arms the loss and removes the
        // rule. A cut rule leaves loseNextReply false and returns false.
        for (auto rule = losses.begin(); rule != losses.end(); ++rule) {
            if (!rule->pattern.match(statement).hasMatch())
                continue;
            if (--rule->remaining != 0)
                break;
            const bool passOn = !rule->beforeServer;
            link.loseNextReply = passOn;
            losses.erase(rule);
            return passOn;
        }
        return true;
    }

    void relayRequests(Link& link)
    {
        // The reader only parses a copy to find statements; what goes on to the server is the raw
        // chunk as received.
        PacketReader reader;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reader.feed(buffer, n);
            Message message;
            bool passOn = true;
            while (reader.next(message) == PacketReader::Result::Message) {
                if (message.type == quint8(PacketType::SqlBatch) || message.type == quint8(PacketType::Rpc))
                    passOn = armFor(link, statementOf(message)) && passOn;
            }
            // A lost request drops the whole chunk it arrived in and ends the link, so the server
            // never sees any of it.
            if (!passOn) {
                lost.fetch_add(1);
                break;
            }
            if (!sendAll(link.server, buffer, n))
                break;
        }
        link.shutdown();
    }

    // Reply packets pass one by one; a reply to lose is read to its end (the server has
    // answered), then both sides are closed. A held link passes nothing more.
    void relayReplies(Link& link)
    {
        QByteArray pending;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, n);
            // Packets are cut from the stream by the length in each TDS header, and a partial
            // packet waits in pending for more bytes.
            while (pending.size() >= kHeaderSize) {
                const PacketHeader header = decodeHeader(pending.constData());
                if (header.length < kHeaderSize || pending.size() < header.length)
                    break;
                const QByteArray packet = pending.left(header.length);
                pending.remove(0, header.length);
                // Held packets are still read and then dropped, so the server can go on writing
                // while the client gets nothing.
                if (link.holding)
                    continue;
                if (!link.loseNextReply) {
                    if (!sendAll(link.client, packet.constData(), packet.size()))
                        return link.shutdown();
                    continue;
                }
                // For a reply to lose, packets are dropped up to the one marked end of message, so
                // the server has finished answering before both sides close.
                if (header.status & PacketStatus::EndOfMessage) {
                    lost.fetch_add(1);
                    return link.shutdown();
                }
            }
        }
        link.shutdown();
    }
};

LinkRelay::LinkRelay(quint16 serverPort) : d(std::make_unique<Impl>(serverPort)) {}

LinkRelay::~LinkRelay()
{
    // The accept thread is woken and joined before the links go, so no link is added while the
    // list is cleared.
    if (d->acceptThread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(d->wakePipe[1], &byte, 1);
        d->acceptThread.join();
    }
    // Clearing the list runs each Link's destructor, which shuts its sockets and joins its two
    // threads.
    d->links.clear();
    for (int fd : {d->listenFd, d->wakePipe[0], d->wakePipe[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool LinkRelay::start(QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The pipe is made first so that acceptLoop always has a wake descriptor.
    if (::pipe2(d->wakePipe, O_CLOEXEC) != 0)
        return fail(QStringLiteral("pipe failed"));
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves port 0, so the system picks a free port, and getsockname then
    // reads which one it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(d->listenFd, 16) != 0
        || ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return fail(QStringLiteral("the relay cannot listen"));
    d->port = ntohs(addr.sin_port);
    d->acceptThread = std::thread([this] { d->acceptLoop(); });
    return true;
}

quint16 LinkRelay::port() const
{
    return d->port;
}

void LinkRelay::loseReplyTo(const QString& pattern, int nth)
{
    std::lock_guard lock(d->mutex);
    // Each call adds a rule of its own, even for a pattern already armed, with nth as its
    // countdown.
    d->losses.push_back({QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), nth, false});
}

void LinkRelay::cutBefore(const QString& pattern, int nth)
{
    std::lock_guard lock(d->mutex);
    d->losses.push_back({QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), nth, true});
}

void LinkRelay::holdRepliesTo(const QString& pattern)
{
    std::lock_guard lock(d->mutex);
    // A new pattern applies only to statements seen from now on, and links already holding stay
    // held.
    d->holdPattern = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

void LinkRelay::releaseHeld()
{
    std::lock_guard lock(d->mutex);
    // Clears the pattern so later statements are not held, then shuts every link, held or not,
    // because a link's hold is never lifted.
    d->holdPattern = QRegularExpression();
    for (const auto& link : d->links)
        link->shutdown();
}

// The total includes requests dropped by cutBefore as well as replies dropped by loseReplyTo.
int LinkRelay::lostReplies() const
{
    return d->lost.load();
}

int LinkRelay::acceptedLinks() const
{
    return d->accepted.load();
}

// Only the sockets are shut; the Link objects stay in the list until the relay is destroyed.
void LinkRelay::closeLinks()
{
    std::lock_guard lock(d->mutex);
    for (const auto& link : d->links)
        link->shutdown();
}

} // namespace tavrino::test
