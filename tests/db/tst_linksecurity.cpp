// The client's link protection: the freetds.conf section that carries a CA file to FreeTDS,
// the message for a refused or failed handshake, and whole sessions through the shared
// session and the real driver against the local server, read off the server's record of its
// socket. (The driver keys are in tst_dbtext's table.)
#include "DatabaseSession.h"
#include "LinkSecurity.h"
#include "OdbcDriver.h"
#include "TestCertificates.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tavrino;

namespace {

const QString kProbe = QStringLiteral("link_probe_5150");

// Returns the raw UTF-16 code units of text, two bytes per QChar in host byte order. This is the
// pattern searched for in the captured socket bytes; for example, "ab" becomes four bytes.
QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Fills only host, port and instance and leaves every other setting at its default. An empty
// instance leaves the port alone to address the server.
db::ConnectionSettings server(const QString& host, int port, const QString& instance = {})
{
    db::ConnectionSettings s;
    s.host = host;
    s.port = port;
    s.instance = instance;
    return s;
}

} // namespace

class TestLinkSecurity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void freeTdsSection_data();
    void freeTdsSection();
    void connectFailure_data();
    void connectFailure();

    void sessions_data();
    void sessions();

private:
    // Holds the generated certificates and also names the missing-CA path. It lives for the whole
    // test case, so those paths stay valid in every row.
    QTemporaryDir m_dir;
    // The certificate and key the local server is given in rows that want it to offer TLS.
    devserver::ServerCertificate m_own;
    // An unrelated certificate, used as a CA file that must not verify the server's own
    // certificate.
    devserver::ServerCertificate m_other;
};

// Generates both certificates once, before any row runs. A failure stops the whole case with the
// generator's error text.
void TestLinkSecurity::initTestCase()
{
    QString error;
    const auto certificates = tavrino::test::makeTestCertificates(m_dir.path(), &error);
    QVERIFY2(certificates, qPrintable(error));
    m_own = certificates->own;
    m_other = certificates->other;
}

void TestLinkSecurity::cleanup()
{
    // Runs after each test run and clears the process-wide source. This matters because the source
    // installed in sessions() captures that function's locals by reference.
    db::setLinkSecuritySource({});
}

// The two rows differ only in how the server is addressed. A port gives a port line, while an
// instance name, given with port 0, takes the port line's place.
void TestLinkSecurity::freeTdsSection_data()
{
    QTest::addColumn<QString>("instance");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("section");

    // Lines come in a fixed order: host, port or instance, tds version, encryption, CA file, then
    // hostname check. Each line is tab-indented and ends in a newline.
    QTest::newRow("port") << "" << 1433
                          << "[tavrino_link]\n\thost = 10.0.0.5\n\tport = 1433\n\ttds version = 7.4\n\tencryption = require\n"
                             "\tca file = /tmp/x/ca.pem\n\tcheck certificate hostname = yes\n";
    QTest::newRow("instance") << "SQL1" << 0
                              << "[tavrino_link]\n\thost = 10.0.0.5\n\tinstance = SQL1\n\ttds version = 7.4\n"
                                 "\tencryption = require\n\tca file = /tmp/x/ca.pem\n\tcheck certificate hostname = yes\n";
}

void TestLinkSecurity::freeTdsSection()
{
    QFETCH(QString, instance);
    QFETCH(int, port);
    QFETCH(QString, section);

    QCOMPARE(db::freeTdsSection(server(QStringLiteral("10.0.0.5"), port, instance), QStringLiteral("/tmp/x/ca.pem")),
             section);
    const db::OdbcDriver freeTds{db::OdbcDriver::Kind::FreeTds, QStringLiteral("FreeTDS"), 0};
    const db::OdbcDriver microsoft{db::OdbcDriver::Kind::Microsoft, QStringLiteral("ODBC Driver 18 for SQL Server"), 18};
    // The section is wanted with FreeTDS, a required link and a CA file together. Each of the next
    // three checks drops one of those three and expects no section.
    QVERIFY(db::usesFreeTdsSection(freeTds, {true, QStringLiteral("/ca.pem")}));
    QVERIFY(!db::usesFreeTdsSection(freeTds, {false, QStringLiteral("/ca.pem")}));
    QVERIFY(!db::usesFreeTdsSection(freeTds, {true, QString()}));
    QVERIFY(!db::usesFreeTdsSection(microsoft, {true, QStringLiteral("/ca.pem")}));
}

// Each row lists the native numbers of the driver's records in order; the first is the summary
// with native 0. Only required rows ending in 20002 (alone or after 20017) get the encryption
// text; 20009 or 18456 keep the driver's summary.
void TestLinkSecurity::connectFailure_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QList<int>>("natives");
    QTest::addColumn<QString>("text");

    const QString unable = QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source");
    // Used when no CA file is set. With a CA file, the text names that file instead, as the next
    // row shows.
    const QString refused = QStringLiteral("无法与数据库服务器建立加密连接:服务器不提供加密,或加密握手失败!");
    QTest::newRow("handshake, required") << true << "" << QList<int>{0, 20002} << refused;
    QTest::newRow("handshake, required with CA file")
        << true << "/etc/ca.pem" << QList<int>{0, 20002}
        << QStringLiteral("无法与数据库服务器建立加密连接:服务器不提供加密,或它的证书未通过CA证书文件\"/etc/ca.pem\"的验证!");
    QTest::newRow("closed at once, required") << true << "" << QList<int>{0, 20017, 20002} << refused;
    // When encryption is only asked for, the same handshake records keep the driver's own summary.
    QTest::newRow("handshake, asked for only") << false << "" << QList<int>{0, 20002} << unable;
    QTest::newRow("server down, required") << true << "" << QList<int>{0, 20009} << unable;
    QTest::newRow("login refused, required") << true << "" << QList<int>{0, 18456, 20002} << unable;
}

void TestLinkSecurity::connectFailure()
{
    QFETCH(bool, required);
    QFETCH(QString, caFile);
    QFETCH(QList<int>, natives);
    QFETCH(QString, text);

    // Builds the records as the driver would return them. The first gets state S1000 and the
    // generic summary; every later one gets 01000 and a text naming its number. For example, {0,
    // 20002} gives (S1000, 0, summary) and (01000, 20002, "...message 20002").
    std::vector<db::ConnectDiagnostic> records;
    for (int native : natives)
        records.push_back({records.empty() ? QStringLiteral("S1000") : QStringLiteral("01000"), native,
                           records.empty() ? QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source")
                                           : QStringLiteral("[FreeTDS][SQL Server]message %1").arg(native)});
    const db::OdbcDriver freeTds{db::OdbcDriver::Kind::FreeTds, QStringLiteral("FreeTDS"), 0};
    const DbError error = db::connectFailure(records, freeTds, {required, caFile}, QStringLiteral("fallback"));
    QCOMPARE(error.text(), text);
    // Whatever text is chosen, the state comes from the first record, S1000 here.
    QCOMPARE(error.sqlState(), QStringLiteral("S1000"));
    // With no records at all, the fallback text passed in is returned.
    QCOMPARE(db::connectFailure({}, freeTds, {required, caFile}, QStringLiteral("fallback")).text(),
             QStringLiteral("fallback"));
    // Microsoft's drivers word their own failures; their text stands.
    const db::OdbcDriver microsoft{db::OdbcDriver::Kind::Microsoft, QStringLiteral("ODBC Driver 18 for SQL Server"), 18};
    // records.front() is the S1000 summary. The check therefore shows it passes through even in
    // rows where FreeTDS would get the encryption message.
    QCOMPARE(db::connectFailure(records, microsoft, {required, caFile}, QStringLiteral("fallback")).text(),
             records.front().text);
}

// loginHidden and statementsHidden say whether the login name and the probe must be absent from
// the captured bytes. The error placeholders "other CA text" and "missing text" stand in for texts
// that need the CA path, and sessions() fills them in.
void TestLinkSecurity::sessions_data()
{
    QTest::addColumn<bool>("serverTls");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("ca"); // "own", "other", "missing" or ""
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("loginHidden");
    QTest::addColumn<bool>("statementsHidden");

    const QString noTls = QStringLiteral("无法与数据库服务器建立加密连接:服务器不提供加密,或加密握手失败!");
    // Without a server certificate, an asked-for link stays readable, while a link that also has a
    // certificate hides only the login.
    QTest::newRow("asked for, server without certificate") << false << false << "" << "" << false << false;
    QTest::newRow("asked for, server with certificate: the login only") << true << false << "" << "" << true << false;
    QTest::newRow("asked for, CA file not used") << true << false << "other" << "" << true << false;
    QTest::newRow("required") << true << true << "" << "" << true << true;
    QTest::newRow("required, server's CA") << true << true << "own" << "" << true << true;
    QTest::newRow("required, server without certificate") << false << true << "" << noTls << false << false;
    QTest::newRow("required with CA, server without certificate") << false << true << "own" << "other CA text" << false << false;
    QTest::newRow("required, another CA") << true << true << "other" << "other CA text" << false << false;
    QTest::newRow("required, CA file missing") << true << true << "missing" << "missing text" << false << false;
}

// Connects through the shared session with the settings of the row, reads and writes, and
// looks for the probe (in statements and results) and the login name on the wire.
void TestLinkSecurity::sessions()
{
    QFETCH(bool, serverTls);
    QFETCH(bool, required);
    QFETCH(QString, ca);
    QFETCH(QString, error);
    QFETCH(bool, loginHidden);
    QFETCH(bool, statementsHidden);

    // Maps the row's keyword to a path. "missing" names a file in the temporary directory that is
    // never created, and an empty keyword gives an empty path, meaning no CA file.
    const QString caFile = ca == QLatin1String("own")     ? m_own.certificateFile
                           : ca == QLatin1String("other") ? m_other.certificateFile
                           : ca == QLatin1String("missing") ? m_dir.filePath(QStringLiteral("no-such-ca.pem"))
                                                            : QString();
    // The path-dependent texts can only be built here, once the path is known.
    if (error == QLatin1String("other CA text"))
        error = QStringLiteral("无法与数据库服务器建立加密连接:服务器不提供加密,或它的证书未通过CA证书文件\"%1\"的验证!").arg(caFile);
    else if (error == QLatin1String("missing text"))
        error = QStringLiteral("无法读取CA证书文件\"%1\"!").arg(caFile);
    // The session reads its protection settings from this source when it connects.
    db::setLinkSecuritySource([&] { return db::LinkSecurity{required, caFile}; });

    // recordWire makes the server keep each socket's bytes for the checks below. The certificate
    // and key are set only in rows whose server should offer TLS.
    devserver::LocalPlatformOptions options;
    options.builtInSegments = true;
    options.recordWire = true;
    if (serverTls) {
        options.certificateFile = m_own.certificateFile;
        options.keyFile = m_own.keyFile;
    }
    devserver::LocalPlatform platform(options);
    QString why;
    QVERIFY2(platform.start(&why), qPrintable(why));
    // The server is given as address and port, with the port the platform chose when it started.
    const QString connection = QStringLiteral("Provider=SQLOLEDB.1;Password=jzz_eikw@gwea588044;Persist Security Info=True;"
                                              "User ID=sms_user;Initial Catalog=pushsms0718;Data Source=127.0.0.1,%1")
                                   .arg(platform.port());
    db::DatabaseSession session;
    // In failing rows, connect must throw with exactly the expected text; reaching QFAIL means it
    // connected instead.
    if (!error.isEmpty()) {
        try {
            session.connect(connection);
            QFAIL("connected");
        } catch (const Error& e) {
            QCOMPARE(e.text(), error);
        }
        // After a refused link, the connection stays closed and the server journal holds no
        // statement.
        QVERIFY(!session.ADOCn1.isOpen());
        QVERIFY(platform.server().journalTexts().isEmpty());
        if (ca == QLatin1String("missing"))
            QVERIFY(platform.server().wire().empty()); // refused before any byte went out
        return;
    }
    // In the remaining rows, the insert sends the probe to the server and the select brings it
    // back, so it crosses the link in both directions.
    session.connect(connection);
    session.ADOCmd1.setCommandText(
        QStringLiteral("insert into t_SysTongzhi(msg) values ('%1')").arg(kProbe));
    QCOMPARE(session.ADOCmd1.execute(), 1);
    session.ADODs1.setCommandText(QStringLiteral("select msg from t_SysTongzhi"));
    session.ADODs1.open();
    QCOMPARE(session.ADODs1.asString(QStringLiteral("msg")), kProbe);
    session.ADODs1.close();
    session.ADOCn1.close();
    // The two journal texts are the insert and the select.
    QCOMPARE(platform.server().journalTexts().size(), 2);

    const std::vector<devserver::WireRecord> wire = platform.server().wire();
    // The session's login and statements are expected to go over one single recorded socket.
    QCOMPARE(wire.size(), size_t(1));
    // The probe must be missing from both directions exactly when statements are hidden. The login
    // name is looked for only in the client's bytes.
    QCOMPARE(wire[0].fromClient.contains(utf16(kProbe)), !statementsHidden);
    QCOMPARE(wire[0].toClient.contains(utf16(kProbe)), !statementsHidden);
    QCOMPARE(wire[0].fromClient.contains(utf16(QStringLiteral("sms_user"))), !loginHidden);
}

QTEST_GUILESS_MAIN(TestLinkSecurity)
#include "tst_linksecurity.moc"
