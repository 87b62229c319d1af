// TLS for the TDS front, on OpenSSL: the server's certificate and key, a self-signed
// certificate made for a data folder, and one connection's TLS state over memory buffers.
// The connection moves the bytes itself: the handshake travels inside TDS PRELOGIN
// packets, and only afterwards do TLS records go on the wire bare.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace devserver::tds {

// The server side of TLS: certificate and key, TLS 1.2 at most (what SQL Server speaks
// inside TDS 7.x), no session tickets and no renegotiation.
class TlsContext
{
public:
    // Loads a PEM certificate (chain) and its PEM private key; null with a reason on failure.
    static std::unique_ptr<TlsContext> load(const QString& certificateFile, const QString& keyFile, QString* error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* handle() const { return m_ctx; }

private:
    explicit TlsContext(ssl_ctx_st* ctx) : m_ctx(ctx) {}
    ssl_ctx_st* m_ctx;
};

// A self-signed certificate for the local server (RSA 2048, SHA-256, ten years), valid for
// localhost, 127.0.0.1, ::1 and the given extra host names; it is its own CA, so clients
// verify the server with the certificate file itself. The key file is readable by its
// owner only. Both are written whole or not at all.
bool writeSelfSignedCertificate(const QString& certificateFile, const QString& keyFile, const QStringList& hostNames,
                                QString* error);

// One connection's TLS session. The connection's two threads use it at once (the reader
// decrypts, the worker encrypts), so every call holds the session's lock.
class TlsSession
{
public:
    explicit TlsSession(const TlsContext& context);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    enum class Step { Continue, Done, Failed };
    // Feeds handshake bytes from the client and collects the bytes to send back in out.
    // Done once the handshake is complete (out then holds the server's last flight).
    Step handshake(const QByteArray& in, QByteArray& out);
    // Appends the plain text of the TLS records received so far to plain; false when the
    // stream is broken or the client ended TLS.
    bool decrypt(const char* data, qsizetype size, QByteArray& plain);
    // Appends the TLS records carrying data to out; false when the session has failed.
    bool encrypt(const char* data, qsizetype size, QByteArray& out);
    QString errorString() const;

private:
    void drain(QByteArray& out);
    void failure(int result);

    mutable std::mutex m_mutex;
    ssl_st* m_ssl = nullptr;
    bio_st* m_in = nullptr;  // what the client sent, for OpenSSL to read
    bio_st* m_out = nullptr; // what OpenSSL wrote, for the socket
    QString m_error;
};

} // namespace devserver::tds
