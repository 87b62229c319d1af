// A loopback TCP relay between the client's driver and the local server, for tests of a
// bad link. It forwards every byte both ways and reads the client's requests (SQL batch
// and RPC) to know which statement each reply answers. Armed, it can lose a reply: the
// server runs the statement and answers, and the relay closes both sides instead of
// relaying the answer; or hold replies, as a server that hangs would. It reads statements,
// so its link runs without encryption.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace tavrino::test {

class LinkRelay
{
public:
    explicit LinkRelay(quint16 serverPort);
    ~LinkRelay(); // closes every link and stops listening
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    bool start(QString* error = nullptr); // listens on a free port of 127.0.0.1
    quint16 port() const;

    // The nth statement from now on that matches the pattern (a case-insensitive regular
    // expression, anywhere in the text) runs on the server, and its link is closed on both
    // sides before the reply reaches the client. Each call arms one loss.
    void loseReplyTo(const QString& pattern, int nth = 1);
    // The nth statement from now on that matches never reaches the server: the relay closes
    // both sides instead of passing it on, as a link that broke just before it would.
    void cutBefore(const QString& pattern, int nth = 1);
    // Replies to statements that match are held back (never relayed), and so is everything
    // after them on that link, the answer to a cancel included: a server that hangs.
    void holdRepliesTo(const QString& pattern);
    // Stops holding; links that held a reply are closed (every link is).
    void releaseHeld();
    // How many replies (or requests, cutBefore) were lost so far.
    int lostReplies() const;
    // How many links the client opened through the relay so far.
    int acceptedLinks() const;
    // Closes every open link (as a server killed would); the relay goes on accepting.
    void closeLinks();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrino::test
