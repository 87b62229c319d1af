/*
 * Builds the OpenSSL pieces behind the TDS front's TLS. load makes a server context pinned to TLS
 * 1.2 from PEM files, and writeSelfSignedCertificate generates an RSA key and a self-signed
 * certificate marked as a CA, then writes both as PEM. TlsSession runs one connection's
 * server-side handshake and record layer entirely through two memory BIOs: the caller pushes
 * received bytes in through handshake or decrypt and picks up bytes to send from the out
 * arguments, so no socket is touched here. load, writeSelfSignedCertificate, handshake, decrypt
 * and encrypt each clear OpenSSL's per-thread error queue first, so openSslErrors reports only
 * that call's reasons.
 */
#include "tls.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <functional>

namespace devserver::tds {

namespace {

// The reasons OpenSSL queued on this thread, oldest first; the queue is emptied.
QString openSslErrors()
{
    QStringList reasons;
    // ERR_get_error removes the code it returns and gives 0 once the queue is empty, which ends
    // the loop.
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        // ERR_error_string_n truncates to the buffer size and terminates the text, so each reason
        // is at most 255 characters.
        ERR_error_string_n(code, text, sizeof text);
        reasons << QString::fromLatin1(text);
    }
    return reasons.join(QStringLiteral("; "));
}

// Always returns false, so callers can write return fail(...). When error is null the OpenSSL
// queue is not drained.
bool fail(QString* error, const QString& what)
{
    if (error) {
        const QString reasons = openSslErrors();
        *error = reasons.isEmpty() ? what : what + QStringLiteral(": ") + reasons;
    }
    return false;
}

// Turns an OpenSSL free function into a unique_ptr deleter, so the key, certificate, BIO and
// serial below are released on every early return.
template <typename T, void (*Free)(T*)>
struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Builds one X.509v3 extension from its configuration-string form, for example nid
// NID_ext_key_usage with "serverAuth". cert serves as both issuer and subject, which lets the
// "hash" subject key identifier read its public key. X509_add_ext stores its own copy, so the
// local extension is freed whether or not adding it succeeded.
bool addExtension(X509* cert, int nid, const QByteArray& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// The subjectAltName value: the loopback names and the host names that are plain DNS names.
QByteArray alternativeNames(const QStringList& hostNames)
{
    // Letters, digits, dots and hyphens, starting and ending with a letter or digit. So
    // "db-1.local" passes, while "host_1", "*.example" and the empty string are dropped.
    static const QRegularExpression dnsName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    QByteArray names = "DNS:localhost,IP:127.0.0.1,IP:::1";
    for (const QString& host : hostNames) {
        if (dnsName.match(host).hasMatch() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            names += ",DNS:" + host.toLatin1();
    }
    return names;
}

// Runs one PEM writer into a memory BIO and copies the bytes out before the BIO frees its memory
// at return. An empty result means the BIO could not be made or the writer failed, and callers
// treat that as failure.
QByteArray pem(const std::function<int(BIO*)>& write)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed open,
// permission change or write leaves any earlier file at path as it was.
bool writeWhole(const QString& path, const QByteArray& data, bool ownerOnly, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------

std::unique_ptr<TlsContext> TlsContext::load(const QString& certificateFile, const QString& keyFile, QString* error)
{
    // Clearing first keeps reasons from earlier, unrelated OpenSSL calls on this thread out of the
    // error text.
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        fail(error, QStringLiteral("cannot create the TLS context"));
        return nullptr;
    }
    // Owned from here on: each early return below frees the SSL_CTX through the destructor.
    std::unique_ptr<TlsContext> context(new TlsContext(ctx));
    // Equal minimum and maximum pin the version. With tickets and the session cache off, every
    // connection runs a full handshake.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // Loaded before the key, so the key check below has a certificate to compare against. The
    // first certificate in the file becomes the server's, and any later ones are sent as the
    // chain.
    if (SSL_CTX_use_certificate_chain_file(ctx, QFile::encodeName(certificateFile).constData()) != 1) {
        fail(error, QStringLiteral("cannot load the certificate %1").arg(certificateFile));
        return nullptr;
    }
    // OpenSSL also refuses a key that does not belong to the certificate ("key values mismatch").
    if (SSL_CTX_use_PrivateKey_file(ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1) {
        fail(error, QStringLiteral("cannot load the private key %1").arg(keyFile));
        return nullptr;
    }
    return context;
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_ctx);
}

bool writeSelfSignedCertificate(const QString& certificateFile, const QString& keyFile, const QStringList& hostNames,
                                QString* error)
{
    ERR_clear_error();
    const KeyPtr key(EVP_RSA_gen(2048));
    const CertPtr cert(X509_new());
    const BnPtr serial(BN_new());
    if (!key || !cert || !serial)
        return fail(error, QStringLiteral("cannot make a key"));
    X509* x = cert.get();
    X509_NAME* name = X509_get_subject_name(x);
    // The && chain stops at the first failing step. Order matters where a step reads an earlier
    // result: the issuer copies the subject name after both entries are added, the key identifier
    // hashes the public key set before it, and signing comes last so it covers every field.
    // Version 2 means X.509 v3. The serial is 64 random bits. Validity starts an hour back, so a
    // client whose clock runs slightly behind still accepts it, and ends 3650 days ahead.
    const bool built =
        X509_set_version(x, 2) == 1 && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
        && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)) != nullptr
        && X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr
        && X509_gmtime_adj(X509_getm_notAfter(x), 10L * 365 * 24 * 3600) != nullptr && X509_set_pubkey(x, key.get()) == 1
        && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Tavrino"), -1, -1, 0) == 1
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>("Tavrino local platform server"), -1, -1, 0) == 1
        && X509_set_issuer_name(x, name) == 1 && addExtension(x, NID_basic_constraints, "critical,CA:TRUE")
        && addExtension(x, NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign")
        && addExtension(x, NID_ext_key_usage, "serverAuth") && addExtension(x, NID_subject_key_identifier, "hash")
        && addExtension(x, NID_subject_alt_name, alternativeNames(hostNames)) && X509_sign(x, key.get(), EVP_sha256()) > 0;
    if (!built)
        return fail(error, QStringLiteral("cannot make the certificate"));
    // No cipher and no passphrase, so the key file is protected only by its owner-only
    // permissions.
    const QByteArray keyPem =
        pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    const QByteArray certPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, x); });
    if (keyPem.isEmpty() || certPem.isEmpty())
        return fail(error, QStringLiteral("cannot encode the certificate"));
    // The key is written first. If the certificate then fails, the new key is removed so it is not
    // left without its certificate.
    if (!writeWhole(keyFile, keyPem, true, error))
        return false;
    if (!writeWhole(certificateFile, certPem, false, error)) {
        QFile::remove(keyFile);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------

TlsSession::TlsSession(const TlsContext& context)
{
    m_ssl = SSL_new(context.handle());
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    // An empty input buffer means "more to come", not end of stream.
    BIO_set_mem_eof_return(m_in, -1);
    SSL_set_bio(m_ssl, m_in, m_out); // the session owns both buffers now
    // Server role: the first SSL_do_handshake waits for the client's hello.
    SSL_set_accept_state(m_ssl);
}

TlsSession::~TlsSession()
{
    SSL_free(m_ssl);
}

void TlsSession::drain(QByteArray& out)
{
    // Appends everything OpenSSL has queued for the peer to out, growing the array once by the
    // pending count. If BIO_read returns fewer bytes or an error, out is trimmed back so no
    // unfilled bytes remain.
    const size_t pending = BIO_ctrl_pending(m_out);
    if (pending == 0)
        return;
    const qsizetype at = out.size();
    out.resize(at + qsizetype(pending));
    const int n = BIO_read(m_out, out.data() + at, int(pending));
    out.resize(at + std::max(n, 0));
}

void TlsSession::failure(int result)
{
    // SSL_get_error is asked before the queue is drained because it looks at that queue. A
    // close_notify from the client maps to a fixed text, and a failure with no queued reason
    // reports its code, for example "TLS error 5" for SSL_ERROR_SYSCALL.
    const int code = SSL_get_error(m_ssl, result);
    QString reasons = openSslErrors();
    if (code == SSL_ERROR_ZERO_RETURN)
        reasons = QStringLiteral("the client closed TLS");
    else if (reasons.isEmpty())
        reasons = QStringLiteral("TLS error %1").arg(code);
    m_error = reasons;
}

TlsSession::Step TlsSession::handshake(const QByteArray& in, QByteArray& out)
{
    // The lock covers the write, the OpenSSL call and the drain together, so the reader and worker
    // threads never interleave calls on the same SSL object.
    std::lock_guard lock(m_mutex);
    ERR_clear_error();
    // Empty input is allowed; it just retries with what is already buffered.
    if (!in.isEmpty())
        BIO_write(m_in, in.constData(), int(in.size()));
    const int result = SSL_do_handshake(m_ssl);
    drain(out); // alerts too, so the client learns why
    if (result == 1)
        return Step::Done;
    // WANT_READ means this flight is used up and more client bytes are needed. out may already
    // hold the server's reply, which has to be sent before the client can continue. Any other
    // result is final.
    if (SSL_get_error(m_ssl, result) == SSL_ERROR_WANT_READ)
        return Step::Continue;
    failure(result);
    return Step::Failed;
}

bool TlsSession::decrypt(const char* data, qsizetype size, QByteArray& plain)
{
    std::lock_guard lock(m_mutex);
    ERR_clear_error();
    if (size > 0)
        BIO_write(m_in, data, int(size));
    // Reads until OpenSSL wants more input, so one call yields every complete record buffered so
    // far. A record split across calls waits in m_in. 16 KiB is the largest TLS record payload.
    char buffer[16 * 1024];
    for (;;) {
        const int n = SSL_read(m_ssl, buffer, int(sizeof buffer));
        if (n > 0) {
            plain.append(buffer, n);
            continue;
        }
        // WANT_READ on an empty input buffer is the normal end of a pass, which the -1 EOF return
        // set in the constructor makes possible. A close_notify gives ZERO_RETURN instead and so
        // goes to failure.
        if (SSL_get_error(m_ssl, n) == SSL_ERROR_WANT_READ)
            return true;
        failure(n);
        return false;
    }
}

bool TlsSession::encrypt(const char* data, qsizetype size, QByteArray& out)
{
    std::lock_guard lock(m_mutex);
    ERR_clear_error();
    while (size > 0) {
        // SSL_write takes an int length, so very large buffers go in chunks, and the loop advances
        // by the n bytes actually written.
        const int chunk = int(std::min<qsizetype>(size, INT_MAX / 2));
        const int n = SSL_write(m_ssl, data, chunk);
        if (n <= 0) {
            failure(n);
            return false;
        }
        data += n;
        size -= n;
    }
    // Records are collected once, after the whole buffer has been encrypted.
    drain(out);
    return true;
}

QString TlsSession::errorString() const
{
    // Locked because failure() sets m_error on whichever thread hit the error.
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace devserver::tds
