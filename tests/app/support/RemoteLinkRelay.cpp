// The link relay for builds without one of their own (Windows): it runs in the test host,
// in front of the server's port, and is steered over the host's control line.
#include "LinkRelay.h"

#include "TestHostLink.h"

namespace tavrino::test {

// The relay's state in this build: the server port it fronts, the port the test host reports once
// the relay has started, and the control line that every call goes over.
struct LinkRelay::Impl
{
    quint16 serverPort = 0;
    quint16 port = 0;
    TestHostLink link;

    // Each read is a fresh request to the host, so the value is the host's count at the moment of
    // the call.
    qint64 count(const QString& column)
    {
        return link.integer(QStringLiteral("relay_counts"), column);
    }
};

LinkRelay::LinkRelay(quint16 serverPort) : d(std::make_unique<Impl>())
{
    d->serverPort = serverPort;
}

LinkRelay::~LinkRelay() = default;

// Opens the control line to the host named in TAVRINO_TEST_HOST and asks it to start a relay in
// front of serverPort; the reply's port column becomes port(). A failure in either step returns
// false with the host's error text, and port() stays 0.
bool LinkRelay::start(QString* error)
{
    try {
        d->link.open(TestHostLink::hostAddress());
        d->port = quint16(
            d->link.integer(QStringLiteral("relay_start"), QStringLiteral("port"), {QString::number(d->serverPort)}));
        return true;
    } catch (const Error& e) {
        if (error)
            *error = QStringLiteral("test host: %1").arg(e.text());
        return false;
    }
}

quint16 LinkRelay::port() const
{
    return d->port;
}

// The steering calls below go through mustRequest, so a host failure stops the test run instead of
// returning to the test.
void LinkRelay::loseReplyTo(const QString& pattern, int nth)
{
    d->link.mustRequest(QStringLiteral("relay_lose_reply"), {pattern, QString::number(nth)});
}

void LinkRelay::cutBefore(const QString& pattern, int nth)
{
    d->link.mustRequest(QStringLiteral("relay_cut_before"), {pattern, QString::number(nth)});
}

void LinkRelay::holdRepliesTo(const QString& pattern)
{
    d->link.mustRequest(QStringLiteral("relay_hold"), {pattern});
}

void LinkRelay::releaseHeld()
{
    d->link.mustRequest(QStringLiteral("relay_release"));
}

int LinkRelay::lostReplies() const
{
    return int(d->count(QStringLiteral("lost")));
}

int LinkRelay::acceptedLinks() const
{
    return int(d->count(QStringLiteral("accepted")));
}

void LinkRelay::closeLinks()
{
    d->link.mustRequest(QStringLiteral("relay_close_links"));
}

} // namespace tavrino::test
