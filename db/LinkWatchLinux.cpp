#include "LinkWatch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h> // the kernel's tcp_info, with the bytes acknowledged
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tavrino::db {

namespace {

using Clock = std::chrono::steady_clock;

// How often the socket is looked at while a statement runs. The watch may start counting the
// server's silence up to one period before the driver began to wait, so the grace must be
// well above it for the driver's own time-out to have passed first.
constexpr std::chrono::milliseconds kSamplePeriod{100};
static_assert(LinkWatch::kCancelGrace >= 3 * kSamplePeriod);

// Bytes the server must take in from us to show it is reading our request: more than a
// cancel (8 bytes, a few dozen under TLS), which a hung server's system still acknowledges.
constexpr std::uint64_t kMoreThanACancel = 512;

struct SocketId
{
    int fd = -1;
    ino_t inode = 0;
    bool operator==(const SocketId&) const = default;
};

// Every socket the process holds, by descriptor and inode.
std::vector<SocketId> openSockets()
{
    std::vector<SocketId> sockets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return sockets;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat status{};
        if (end != entry->d_name && *end == '\0' && ::fstat(int(fd), &status) == 0 && S_ISSOCK(status.st_mode))
            sockets.push_back({int(fd), status.st_ino});
    }
    ::closedir(dir);
    return sockets;
}

// The peer's port of a connected TCP socket, or -1.
int tcpPeerPort(int fd)
{
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return -1;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return -1;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    return -1;
}

struct TcpState
{
    int unread = 0;                  // bytes received and not yet read
    std::chrono::milliseconds sinceData{}; // since data last arrived
    std::uint64_t acknowledged = 0;  // bytes of ours the peer has acknowledged (0: not told)
};

std::optional<TcpState> tcpState(int fd)
{
    TcpState state;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::ioctl(fd, SIOCINQ, &state.unread) != 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::nullopt;
    state.sinceData = std::chrono::milliseconds(info.tcpi_last_data_recv);
    if (length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        state.acknowledged = info.tcpi_bytes_acked;
    return state;
}

bool stillOpen(const SocketId& socket)
{
    struct stat status{};
    return ::fstat(socket.fd, &status) == 0 && S_ISSOCK(status.st_mode) && status.st_ino == socket.inode;
}

} // namespace

struct LinkWatch::Impl
{
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool stopping = false;

    std::vector<SocketId> before; // sockets open before the connect
    int serverPort = 0;
    SocketId link;                // the driver's socket, fd -1 when unknown

    // The statement being watched.
    bool armed = false;
    Clock::duration limit{};
    Clock::time_point quietSince; // the server's last sign of life, or when the wait began
    std::uint64_t acknowledged = 0; // bytes of ours the server had taken in at that sign

    // The latest moment the server showed it was alive: unread data waits, data arrived,
    // or the server took in more of our request.
    Clock::time_point lastSignOfLife(Clock::time_point now)
    {
        const std::optional<TcpState> state = tcpState(link.fd);
        if (!state)
            return quietSince;
        if (state->unread > 0)
            return now;
        if (state->acknowledged > acknowledged + kMoreThanACancel) {
            acknowledged = state->acknowledged;
            return now;
        }
        return now - state->sinceData;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (!armed || link.fd < 0) {
                wake.wait(lock);
                continue;
            }
            wake.wait_for(lock, kSamplePeriod);
            if (!armed || stopping || link.fd < 0)
                continue;
            const Clock::time_point now = Clock::now();
            quietSince = std::max(quietSince, lastSignOfLife(now));
            if (now - quietSince < limit)
                continue;
            // The driver has waited out the time-out and the cancel's grace. Shutting the
            // socket down (not closing it: the descriptor stays the driver's) ends its wait
            // with end-of-file. The statement's thread holds the mutex to end the watch, so
            // this never happens after the statement returned.
            if (stillOpen(link))
                ::shutdown(link.fd, SHUT_RDWR);
            link = {}; // the driver closes it; its number may soon name another socket
            armed = false;
        }
    }
};

LinkWatch::LinkWatch() : d(std::make_unique<Impl>()) {}

LinkWatch::~LinkWatch()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    if (d->thread.joinable())
        d->thread.join();
}

void LinkWatch::connecting(int serverPort)
{
    std::vector<SocketId> sockets = openSockets();
    std::lock_guard lock(d->mutex);
    d->link = {};
    d->before = std::move(sockets);
    d->serverPort = serverPort;
}

void LinkWatch::connected()
{
    const std::vector<SocketId> after = openSockets();
    std::lock_guard lock(d->mutex);
    SocketId found;
    int count = 0;
    for (const SocketId& socket : after) {
        if (std::find(d->before.begin(), d->before.end(), socket) != d->before.end())
            continue;
        const int port = tcpPeerPort(socket.fd);
        if (port > 0 && (d->serverPort == 0 || port == d->serverPort)) {
            found = socket;
            ++count;
        }
    }
    d->link = count == 1 ? found : SocketId{};
    d->before.clear();
}

void LinkWatch::disconnected()
{
    std::lock_guard lock(d->mutex);
    d->link = {};
}

bool LinkWatch::watching() const
{
    std::lock_guard lock(d->mutex);
    return d->link.fd >= 0;
}

LinkWatch::Statement::Statement(LinkWatch& watch, std::chrono::milliseconds timeout)
{
    if (timeout <= std::chrono::milliseconds::zero())
        return;
    Impl& d = *watch.d;
    {
        std::lock_guard lock(d.mutex);
        if (d.link.fd < 0)
            return;
        m_watch = &watch;
        d.armed = true;
        d.limit = timeout + kCancelGrace;
        d.quietSince = Clock::now();
        const std::optional<TcpState> state = tcpState(d.link.fd);
        d.acknowledged = state ? state->acknowledged : 0;
        if (!d.thread.joinable())
            d.thread = std::thread([&d] { d.run(); });
    }
    d.wake.notify_all();
}

LinkWatch::Statement::~Statement()
{
    if (!m_watch)
        return;
    std::lock_guard lock(m_watch->d->mutex);
    m_watch->d->armed = false;
}

} // namespace tavrino::db
