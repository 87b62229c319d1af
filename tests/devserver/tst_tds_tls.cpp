// TLS in the local server: the PRELOGIN encryption answer, the certificate made for a data
// folder, and real sessions through the FreeTDS ODBC driver and tsql with each encryption
// setting, read off the server's record of its sockets as an observer of the link sees them.
#include "local_platform.h"
#include "TestCertificates.h"
#include "tds/prelogin.h"
#include "tds/tls.h"
#include "client.h"
#include "tst_tds_odbc_support.h"

#include <QtTest>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

using namespace devserver;
using namespace devserver::tds;
using namespace tdstest;

namespace {

// Marker user name that startPlatform inserts into T_User; the session tests look for its UTF-16
// bytes in the recorded traffic to tell whether statement text and result rows crossed the socket
// in clear.
const QString kProbe = QStringLiteral("wire_probe_4711");

QByteArray utf16(const QString& text)
{
    // Copies the string's in-memory UTF-16 units, two bytes each, in host byte order; this matches
    // the little-endian text TDS puts on the wire only on a little-endian host.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The first certificate of a PEM file, or null.
std::unique_ptr<X509, decltype(&X509_free)> readCertificate(const QString& path)
{
    // Stays null if the file cannot be opened or holds no PEM certificate; the unique_ptr calls
    // X509_free only for a non-null pointer.
    X509* cert = nullptr;
    if (FILE* f = std::fopen(QFile::encodeName(path).constData(), "r")) {
        cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
    }
    return {cert, X509_free};
}

} // namespace

// Data-driven QtTest cases; each session test starts its own LocalPlatform, so the server's
// journal and wire record hold only that test row's connections.
class TestTdsTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void encryptionAnswer_data();
    void encryptionAnswer();
    void certificateIsMadeOnceForTheDataFolder();
    void certificateNamesTheLocalServer();
    void certificateTroubleStopsTheStart_data();
    void certificateTroubleStopsTheStart();

    void odbcSessions_data();
    void odbcSessions();
    void tsqlRequiresAndVerifies_data();
    void tsqlRequiresAndVerifies();
    void longMessagesBothWays();
    void brokenHandshakeEndsOnlyThatConnection_data();
    void brokenHandshakeEndsOnlyThatConnection();

private:
    // Returns null after logging a warning when the server fails to start or the probe row cannot
    // be inserted.
    std::unique_ptr<LocalPlatform> startPlatform(bool tls, bool force);

    // Holds the generated certificate pairs, the tsql configuration and the nested data folder;
    // QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    ServerCertificate m_own;   // the server's
    ServerCertificate m_other; // another self-signed pair, for a CA that does not match
};

void TestTdsTls::initTestCase()
{
    // The ODBC session tests cannot run without the driver, so the whole run stops here instead of
    // failing row by row.
    QVERIFY2(freeTdsDriverInstalled(), "the FreeTDS ODBC driver is not registered with unixODBC");
    QString error;
    // Writes two unrelated self-signed pairs under the temporary directory; on failure the result
    // is empty and error holds the reason.
    const auto certificates = tavrino::test::makeTestCertificates(m_dir.path(), &error);
    QVERIFY2(certificates, qPrintable(error));
    m_own = certificates->own;
    m_other = certificates->other;
}

std::unique_ptr<LocalPlatform> TestTdsTls::startPlatform(bool tls, bool force)
{
    LocalPlatformOptions options;
    options.builtInSegments = true;
    // Makes the server keep the raw bytes of each connection, read back below through
    // server().wire().
    options.recordWire = true;
    options.forceEncryption = force;
    // Without a certificate and key the server has nothing to offer TLS with, so every client gets
    // a clear link.
    if (tls) {
        options.certificateFile = m_own.certificateFile;
        options.keyFile = m_own.keyFile;
    }
    auto platform = std::make_unique<LocalPlatform>(options);
    QString error;
    // The insert runs only when start succeeded; it gives the select statements a row whose
    // username is the probe.
    if (!platform->start(&error) || !platform->engine().exec(QStringLiteral(
            "insert into T_User(username, userpsw, is_admin, w_time) values ('%1', 'x', 0, '2010-05-01')").arg(kProbe), &error)) {
        qWarning() << error;
        return nullptr;
    }
    return platform;
}

void TestTdsTls::encryptionAnswer_data()
{
    // A value of -1 leaves the ENCRYPTION option out of the PRELOGIN entirely.
    QTest::addColumn<int>("client"); // -1: no ENCRYPTION option
    QTest::addColumn<bool>("certificate");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("protection");

    using E = LinkProtection;
    // Read across the rows: without a certificate the answer is NotSupported whatever the client
    // asks; with one, Off gives Off and LoginOnly, On or Required gives On and Full, and
    // NotSupported, a missing option or an unknown value gives NotSupported and None; forcing
    // turns Off into Required with Full, turns NotSupported or silence into Required with Refused,
    // and leaves On unchanged.
    const int off = Encryption::Off, on = Encryption::On, notSup = Encryption::NotSupported, req = Encryption::Required;
    QTest::newRow("no certificate, client off") << off << false << false << notSup << int(E::None);
    QTest::newRow("no certificate, client on") << on << false << false << notSup << int(E::None);
    QTest::newRow("no certificate, forced, client on") << on << false << true << notSup << int(E::None);
    QTest::newRow("client off: the login only") << off << true << false << off << int(E::LoginOnly);
    QTest::newRow("client on: everything") << on << true << false << on << int(E::Full);
    QTest::newRow("client required: everything") << req << true << false << on << int(E::Full);
    QTest::newRow("client cannot") << notSup << true << false << notSup << int(E::None);
    QTest::newRow("client silent") << -1 << true << false << notSup << int(E::None);
    // 0x47 is none of the four named values and is handled like a client that cannot encrypt.
    QTest::newRow("unknown value") << 0x47 << true << false << notSup << int(E::None);
    QTest::newRow("forced, client off") << off << true << true << req << int(E::Full);
    QTest::newRow("forced, client on") << on << true << true << on << int(E::Full);
    QTest::newRow("forced, client cannot") << notSup << true << true << req << int(E::Refused);
    QTest::newRow("forced, client silent") << -1 << true << true << req << int(E::Refused);
}

void TestTdsTls::encryptionAnswer()
{
    QFETCH(int, client);
    QFETCH(bool, certificate);
    QFETCH(bool, force);
    QFETCH(int, answer);
    QFETCH(int, protection);

    // The Version option is always present; encoding and then decoding puts the options through
    // the same format a real PRELOGIN uses, so chooseEncryption sees what the parser yields rather
    // than the vector built here.
    std::vector<PreloginOption> options = {{PreloginToken::Version, QByteArray(6, '\0')}};
    if (client >= 0)
        options.push_back({PreloginToken::Encryption, QByteArray(1, char(client))});
    std::vector<PreloginOption> decoded;
    QVERIFY(decodePrelogin(encodePrelogin(options), decoded));
    // clientEncryption gives an optional byte that is empty when the ENCRYPTION option is absent,
    // which is how the "client silent" rows differ from "client cannot".
    const EncryptionChoice choice = chooseEncryption(clientEncryption(decoded), certificate, force);
    QCOMPARE(int(choice.answer), answer);
    QCOMPARE(int(choice.protection), protection);
}

void TestTdsTls::certificateIsMadeOnceForTheDataFolder()
{
    // The nested folder does not exist yet, so the first call must create the directories as well
    // as the pair.
    const QString folder = m_dir.filePath(QStringLiteral("data/nested"));
    QString error;
    const auto made = ensureServerCertificate(folder, &error);
    QVERIFY2(made, qPrintable(error));
    QVERIFY(made->created);
    QCOMPARE(made->certificateFile, QDir(folder).filePath(QStringLiteral("tavrino-devserver.crt")));
    QCOMPARE(made->keyFile, QDir(folder).filePath(QStringLiteral("tavrino-devserver.key")));
    // Only the low nine permission bits are compared, so the key must be readable and writable by
    // its owner alone whatever the file type bits are.
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(made->keyFile).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    QFile file(made->certificateFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    // A second call on a complete pair must report created as false and leave the certificate
    // bytes exactly as they were.
    const auto again = ensureServerCertificate(folder, &error);
    QVERIFY2(again, qPrintable(error));
    QVERIFY(!again->created);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), first);
    file.close();

    // Half a pair is not silently replaced: the certificate may already be in clients' hands.
    QVERIFY(QFile::remove(made->keyFile));
    // With only the certificate left the call fails, and the error must name both the certificate
    // path and the missing key path.
    QVERIFY(!ensureServerCertificate(folder, &error));
    QVERIFY2(error.contains(made->certificateFile) && error.contains(made->keyFile), qPrintable(error));

    // The data folder is the directory holding the database file; an empty path falls back to a
    // folder ending in tavrino-devserver.
    QCOMPARE(dataFolder(QStringLiteral("/srv/platform/data.sqlite")), QStringLiteral("/srv/platform"));
    QVERIFY(dataFolder(QString()).endsWith(QStringLiteral("/tavrino-devserver")));
}

void TestTdsTls::certificateNamesTheLocalServer()
{
    const auto cert = readCertificate(m_own.certificateFile);
    QVERIFY(cert);
    // X509_check_ip_asc and X509_check_host return 1 on a match, so the certificate must cover
    // both loopback addresses and localhost but not an unrelated host.
    QCOMPARE(X509_check_ip_asc(cert.get(), "127.0.0.1", 0), 1);
    QCOMPARE(X509_check_ip_asc(cert.get(), "::1", 0), 1);
    QCOMPARE(X509_check_host(cert.get(), "localhost", 0, 0, nullptr), 1);
    QCOMPARE(X509_check_host(cert.get(), "example.com", 0, 0, nullptr), 0);
    // The certificate must also be accepted as a CA, because clients are given this same file as
    // their CA file in tsqlRequiresAndVerifies.
    QCOMPARE(X509_check_ca(cert.get()) > 0, true);
    QCOMPARE(X509_check_purpose(cert.get(), X509_PURPOSE_SSL_SERVER, 0), 1);
    // Its own CA: the signature checks out with its own key.
    QCOMPARE(X509_verify(cert.get(), X509_get0_pubkey(cert.get())), 1);
    const auto other = readCertificate(m_other.certificateFile);
    // Exactly 0 is expected: a signature that does not verify with the other pair's key, not an
    // error from the call.
    QCOMPARE(X509_verify(cert.get(), X509_get0_pubkey(other.get())), 0);
}

void TestTdsTls::certificateTroubleStopsTheStart_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("error");  // how the reason starts
    QTest::addColumn<QString>("reason"); // and what it says further on

    // This path is never created, so loading the certificate must fail.
    const QString missing = m_dir.filePath(QStringLiteral("missing.crt"));
    QTest::newRow("missing certificate") << missing << m_own.keyFile
                                         << QStringLiteral("cannot load the certificate %1").arg(missing) << "";
    // The key loads but does not belong to the certificate; the reason must carry OpenSSL's "key
    // values mismatch" text after the fixed prefix.
    QTest::newRow("key of another certificate") << m_own.certificateFile << m_other.keyFile
                                                << QStringLiteral("cannot load the private key %1").arg(m_other.keyFile)
                                                << "key values mismatch";
    // An empty key path with a certificate set is refused before any file is read.
    QTest::newRow("key missing") << m_own.certificateFile << QString()
                                 << QStringLiteral("TLS needs both a certificate and its key") << "";
    // A key file given as the certificate fails at the certificate step, before the key is looked
    // at.
    QTest::newRow("key for certificate") << m_own.keyFile << m_own.keyFile
                                         << QStringLiteral("cannot load the certificate %1").arg(m_own.keyFile) << "";
}

void TestTdsTls::certificateTroubleStopsTheStart()
{
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(QString, error);
    QFETCH(QString, reason);

    LocalPlatformOptions options;
    options.builtInSegments = true;
    options.certificateFile = certificate;
    options.keyFile = key;
    LocalPlatform platform(options);
    QString why;
    // Start must fail with a reason that begins with the row's error text and contains its reason
    // text; an empty reason always matches.
    QVERIFY(!platform.start(&why));
    QVERIFY2(why.startsWith(error) && why.contains(reason), qPrintable(why));
    // After a failed start the platform reports port 0.
    QCOMPARE(platform.port(), quint16(0));
}

void TestTdsTls::odbcSessions_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("force");
    // Passed to the driver as "Encryption=<value>;" in the connection string.
    QTest::addColumn<QString>("encryption"); // the driver's Encryption key
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("loginHidden");
    QTest::addColumn<bool>("statementsHidden");

    // Without a certificate, request falls back to a clear link and require fails; with one, off
    // stays clear, request hides only the login and require hides everything; forcing turns
    // request into full protection and refuses off.
    QTest::newRow("no certificate, request") << false << false << "request" << true << false << false;
    QTest::newRow("no certificate, require") << false << false << "require" << false << false << false;
    QTest::newRow("certificate, off") << true << false << "off" << true << false << false;
    QTest::newRow("certificate, request: login only") << true << false << "request" << true << true << false;
    QTest::newRow("certificate, require") << true << false << "require" << true << true << true;
    QTest::newRow("forced, request") << true << true << "request" << true << true << true;
    QTest::newRow("forced, off") << true << true << "off" << false << false << false;
}

// Logs in, runs a statement whose text and result both carry the probe, and looks for the
// probe and the login name in what crossed the socket.
void TestTdsTls::odbcSessions()
{
    QFETCH(bool, tls);
    QFETCH(bool, force);
    QFETCH(QString, encryption);
    QFETCH(bool, connects);
    QFETCH(bool, loginHidden);
    QFETCH(bool, statementsHidden);

    // A fresh platform per row keeps the wire record down to this row's single connection.
    const auto platform = startPlatform(tls, force);
    QVERIFY(platform);
    const QString statement = QStringLiteral("select username from T_User where username = '%1'").arg(kProbe);
    {
        OdbcConnection c;
        const SQLRETURN rc = c.connect(platform->port(), QStringLiteral("jzz_eikw@gwea588044"),
                                       QStringLiteral("Encryption=%1;").arg(encryption));
        if (!connects) {
            QCOMPARE(rc, SQLRETURN(SQL_ERROR));
            // A refused connection must never reach the point of journaling a statement.
            QVERIFY(platform->server().journalTexts().isEmpty());
            return;
        }
        QVERIFY2(SQL_SUCCEEDED(rc), qPrintable(describe(diagnostics(SQL_HANDLE_DBC, c.dbc))));
        Statement st(c);
        QVERIFY2(SQL_SUCCEEDED(st.exec(statement)), qPrintable(describe(st.diag())));
        QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
        QCOMPARE(st.text(1), kProbe);
    }
    // The journal holds the text of each statement the server ran, here exactly the one select.
    QCOMPARE(platform->server().journalTexts(), QStringList{statement});

    const std::vector<WireRecord> wire = platform->server().wire();
    // One record per accepted connection, each split into the bytes read from the client and the
    // bytes sent back.
    QCOMPARE(wire.size(), size_t(1));
    QVERIFY(!wire[0].fromClient.isEmpty() && !wire[0].toClient.isEmpty());
    // The probe travels up in the statement text and down in the result row, so both directions
    // show it exactly when statements are not hidden.
    QCOMPARE(wire[0].fromClient.contains(utf16(kProbe)), !statementsHidden);
    QCOMPARE(wire[0].toClient.contains(utf16(kProbe)), !statementsHidden);
    // The login name is visible in the client's bytes unless the login packet itself was
    // encrypted.
    QCOMPARE(wire[0].fromClient.contains(utf16(QStringLiteral("sms_user"))), !loginHidden);
    // TLS 1.2 application-data records went out whenever anything was hidden.
    QCOMPARE(wire[0].fromClient.contains(QByteArray("\x17\x03\x03", 3)), loginHidden);
}

void TestTdsTls::tsqlRequiresAndVerifies_data()
{
    QTest::addColumn<bool>("ownCa");
    QTest::newRow("the server's certificate as CA") << true;
    QTest::newRow("another CA") << false;
}

// tsql with `encryption = require` and a CA file in freetds.conf, checking the host name too.
void TestTdsTls::tsqlRequiresAndVerifies()
{
    QFETCH(bool, ownCa);

    const auto platform = startPlatform(true, false);
    QVERIFY(platform);
    // The file is truncated on each row, so the second row does not inherit the first row's CA
    // path.
    const QString conf = m_dir.filePath(QStringLiteral("tsql.conf"));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The ca file is either the server's own certificate, which is its own CA, or the unrelated
    // one, which cannot vouch for the server.
    file.write(QStringLiteral("[probe]\n\thost = 127.0.0.1\n\tport = %1\n\ttds version = 7.4\n\tencryption = require\n"
                              "\tca file = %2\n")
                   .arg(platform->port())
                   .arg(ownCa ? m_own.certificateFile : m_other.certificateFile)
                   .toUtf8());
    file.close();

    QProcess tsql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // FREETDSCONF points tsql at this file, so the "probe" server name resolves to the running
    // platform.
    env.insert(QStringLiteral("FREETDSCONF"), conf);
    tsql.setProcessEnvironment(env);
    // Errors and results are merged into one stream, so a failed connection's message shows up in
    // out.
    tsql.setProcessChannelMode(QProcess::MergedChannels);
    tsql.start(QStringLiteral("tsql"), {QStringLiteral("-S"), QStringLiteral("probe"), QStringLiteral("-U"),
                                        QStringLiteral("sms_user"), QStringLiteral("-P"), QStringLiteral("jzz_eikw@gwea588044")});
    QVERIFY2(tsql.waitForStarted(), "tsql (freetds-bin) is not installed");
    // The query, a go line that runs it, and exit are fed through stdin; closing the write channel
    // gives tsql end of input if exit is not reached.
    tsql.write(QStringLiteral("select username from T_User where username = '%1'\ngo\nexit\n").arg(kProbe).toUtf8());
    tsql.closeWriteChannel();
    QVERIFY(tsql.waitForFinished(30000));
    const QString out = QString::fromUtf8(tsql.readAll());

    // With the wrong CA the handshake fails before the login, so no statement is journaled and the
    // probe is never printed.
    if (!ownCa) {
        QVERIFY2(out.contains(QLatin1String("Adaptive Server connection failed")), qPrintable(out));
        QVERIFY(!out.contains(kProbe));
        QVERIFY(platform->server().journalTexts().isEmpty());
        return;
    }
    QVERIFY2(out.contains(kProbe), qPrintable(out));
    QCOMPARE(platform->server().journalTexts().size(), 1);
    const std::vector<WireRecord> wire = platform->server().wire();
    QCOMPARE(wire.size(), size_t(1));
    // With encryption required, neither direction may carry the probe in clear even though tsql
    // printed it.
    QVERIFY(!wire[0].fromClient.contains(utf16(kProbe)));
    QVERIFY(!wire[0].toClient.contains(utf16(kProbe)));
}

// A statement of many packets up and a result of many packets down, each over many TLS
// records that the socket splits where it likes.
void TestTdsTls::longMessagesBothWays()
{
    const auto platform = startPlatform(true, false);
    QVERIFY(platform);
    QString error;
    // Adds user_1 through user_3000 next to the probe row, which the LIKE pattern below does not
    // match, so exactly 3000 rows come back.
    QVERIFY2(platform->engine().exec(QStringLiteral(
                 "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000) "
                 "insert into T_User(username, userpsw, is_admin) select 'user_' || i, 'x', 0 from c"),
                                     &error),
             qPrintable(error));
    // Sixty thousand characters become 120000 bytes of UTF-16 in the statement alone, which is why
    // the client's bytes must exceed 120000; the '%1' <> '' test is always true and only pads the
    // text.
    const QString filler(60000, u'x');
    const QString statement =
        QStringLiteral("select username from T_User where username like 'user[_]%' and '%1' <> '' order by username")
            .arg(filler);
    OdbcConnection c;
    QVERIFY2(SQL_SUCCEEDED(c.connect(platform->port(), QStringLiteral("jzz_eikw@gwea588044"),
                                     QStringLiteral("Encryption=require;"))),
             qPrintable(describe(diagnostics(SQL_HANDLE_DBC, c.dbc))));
    Statement st(c);
    QVERIFY2(SQL_SUCCEEDED(st.exec(statement)), qPrintable(describe(st.diag())));
    int rows = 0;
    QString last;
    while (SQLFetch(st.h) == SQL_SUCCESS) {
        last = st.text(1);
        ++rows;
    }
    QCOMPARE(rows, 3000);
    // The order is by text, so user_999 sorts after user_3000 because '9' follows '3', and it is
    // the last row fetched.
    QCOMPARE(last, QStringLiteral("user_999"));
    QCOMPARE(platform->server().journalTexts(), QStringList{statement});
    const std::vector<WireRecord> wire = platform->server().wire();
    QCOMPARE(wire.size(), size_t(1));
    QVERIFY(wire[0].fromClient.size() > 120000 && wire[0].toClient.size() > 3000 * 20);
    // Any sixteen filler characters in clear would show that part of the statement bypassed TLS.
    QVERIFY(!wire[0].fromClient.contains(utf16(QString(16, u'x'))));
    // "user_1" begins user_1, user_10, user_100 and more, so any of those rows sent in clear would
    // match.
    QVERIFY(!wire[0].toClient.contains(utf16(QStringLiteral("user_1"))));
}

void TestTdsTls::brokenHandshakeEndsOnlyThatConnection_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");

    // After encryption is agreed, the client sends a non-TLS payload, a TLS alert record or a
    // clear LOGIN7 instead of a valid handshake.
    QTest::newRow("junk instead of a ClientHello") << int(PacketType::Prelogin) << QByteArray("not a TLS record at all");
    QTest::newRow("a TLS alert") << int(PacketType::Prelogin) << QByteArray("\x15\x03\x03\x00\x02\x02\x28", 7);
    Login7 login;
    login.userName = QStringLiteral("sms_user");
    login.password = QStringLiteral("jzz_eikw@gwea588044");
    login.database = QStringLiteral("pushsms0718");
    QTest::newRow("the login in clear text") << int(PacketType::Login7) << encodeLogin7(login);
}

void TestTdsTls::brokenHandshakeEndsOnlyThatConnection()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);

    const auto platform = startPlatform(true, false);
    QVERIFY(platform);
    TdsClient client;
    QVERIFY(client.connectTo(platform->port()));
    // The client asks for On; with a certificate and no forcing the server answers On, as in the
    // "client on" row of encryptionAnswer.
    const std::vector<PreloginOption> ask = {{PreloginToken::Version, QByteArray(6, '\0')},
                                             {PreloginToken::Encryption, QByteArray(1, char(Encryption::On))}};
    QVERIFY(client.sendMessage(PacketType::Prelogin, encodePrelogin(ask)));
    Message reply;
    QVERIFY(client.readMessage(reply));
    std::vector<PreloginOption> answer;
    QVERIFY(decodePrelogin(reply.payload, answer));
    QCOMPARE(clientEncryption(answer), std::optional<quint8>(Encryption::On));

    // The bad payload goes out in a packet of the row's type, and the server must close this
    // connection.
    QVERIFY(client.sendMessage(PacketType(type), payload));
    QVERIFY(client.waitClosed());

    // A normal encrypted session afterwards must still succeed, showing that the failed handshake
    // did not take the server down.
    OdbcConnection c;
    QVERIFY2(SQL_SUCCEEDED(c.connect(platform->port(), QStringLiteral("jzz_eikw@gwea588044"),
                                     QStringLiteral("Encryption=require;"))),
             qPrintable(describe(diagnostics(SQL_HANDLE_DBC, c.dbc))));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTdsTls)
#include "tst_tds_tls.moc"
