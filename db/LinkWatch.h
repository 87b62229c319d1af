// Ends the wait for a server that stopped answering, so that a hung server costs one
// time-out. The FreeTDS ODBC driver sends a cancel when a statement's time-out T passes and
// then waits up to another T for the server to acknowledge it; it has no setting for that
// second wait. A LinkWatch knows the driver's socket of one connection and, while a
// statement runs, shuts that socket down once the server has given no sign of life for
// T plus kCancelGrace: the driver then reports the time-out at once and marks the
// connection dead. A server that answers, or acknowledges the cancel within the grace, is
// never touched.
//
// Linux only; elsewhere (the Windows build) every call does nothing and the driver's own
// behaviour stands.
#pragma once

#include <chrono>
#include <memory>

namespace tavrino::db {

class LinkWatch
{
public:
    // Time the server has to acknowledge the cancel once the driver has sent it.
    static constexpr std::chrono::milliseconds kCancelGrace{500};

    LinkWatch();
    ~LinkWatch();
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    // Around the driver's connect: connecting() notes the sockets open before it,
    // connected() takes the one socket the driver opened to serverPort (0: any port).
    // When that socket cannot be told apart (another connect at the same moment), the
    // connection runs unwatched.
    void connecting(int serverPort);
    void connected();
    void disconnected();
    bool watching() const; // the driver's socket is known

    // Watches one statement for its lifetime.
    class Statement
    {
    public:
        Statement(LinkWatch& watch, std::chrono::milliseconds timeout); // 0: no time-out, not watched
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

    private:
        LinkWatch* m_watch = nullptr;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrino::db
