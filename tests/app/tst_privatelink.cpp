// The program's whole session over the link its settings ask for: the login and the
// statements of several windows against the local server, read off the server's record of
// its sockets; the message when the required encryption cannot be had; and the two entries
// of the settings window that set it.
#include "TestCertificates.h"
#include "TestPlatform.h"

#include "Program.h"
#include "Settings.h"
#include "SettingsWindow.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tavrino;

namespace {

QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Windows an administrator opens from the menu, and the button that queries in each (or none:
// the window queries as it opens).
struct Step
{
    const char* item;
    const char* window;
    const char* button;
};
const Step kSteps[] = {{"N3", "frmUserInfo", nullptr},        {"N16", "FrmChilduser", nullptr},
                       {"N9", "FrmLog", "Button1"},           {"N18", "FrmCount", "Button1"},
                       {"N20", "FrmAddAmountLog", "Button1"}, {"N23", "frmmo", "Button1"}};

} // namespace

class TestPrivateLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void wholeSession_data();
    void wholeSession();
    void requiredEncryptionRefused_data();
    void requiredEncryptionRefused();
    void settingsWindowEntries();

private:
    // A server of its own for the program (with the server's certificate or none) that keeps
    // what crossed its sockets, holding an administrator, a child and a bulletin; the
    // program's dbconfig.ini points at it.
    std::unique_ptr<devserver::LocalPlatform> startServer(bool tls);
    void logIn();

    test::TestPlatform m_platform; // the program's folder, settings and dialogs
    QTemporaryDir m_dir;
    test::TestCertificates m_certificates;
};

void TestPrivateLink::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
    const auto certificates = test::makeTestCertificates(m_dir.path(), &error);
    QVERIFY2(certificates, qPrintable(error));
    m_certificates = *certificates;
}

void TestPrivateLink::cleanup()
{
    m_platform.cleanup();
}

std::unique_ptr<devserver::LocalPlatform> TestPrivateLink::startServer(bool tls)
{
    devserver::LocalPlatformOptions options;
    options.builtInSegments = true;
    options.recordWire = true;
    if (tls) {
        options.certificateFile = m_certificates.own.certificateFile;
        options.keyFile = m_certificates.own.keyFile;
    }
    auto server = std::make_unique<devserver::LocalPlatform>(options);
    QString error;
    bool ok = server->start(&error);
    for (const char* statement : {"insert into T_User(username, userpsw, is_admin, w_time) values ('boss', 'bb', 1, '2010-05-01')",
                                  "insert into T_User(username, userpsw, is_admin, father_user) values ('kid', 'k', 0, 'boss')",
                                  "insert into t_SysTongzhi(msg) values ('bulletin for the link test')"})
        ok = ok && server->engine().exec(QString::fromUtf8(statement), &error);
    if (!ok) {
        qWarning() << error;
        return nullptr;
    }
    m_platform.writeConfig(QStringLiteral("Tavrino test platform\r\n127.0.0.1,%1\r\n\r\n").arg(server->port()).toLatin1());
    return server;
}

void TestPrivateLink::logIn()
{
    m_platform.startProgram();
    test::typeLogin(m_platform.program().form2(), QStringLiteral("boss"), QStringLiteral("bb"));
}

void TestPrivateLink::wholeSession_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("required, verified by the server's CA") << true << true << true;
    QTest::newRow("asked for, server without certificate") << false << false << false;
}

// Logs in as an administrator and opens the windows that query; every statement the server
// ran, and the bulletin it sent back, is then looked for on the wire.
void TestPrivateLink::wholeSession()
{
    QFETCH(bool, tls);
    QFETCH(bool, required);
    QFETCH(bool, hidden);

    settings::encryptionRequired.setValue(required);
    settings::caFile.setValue(required ? m_certificates.own.certificateFile : QString());
    const auto server = startServer(tls);
    QVERIFY(server);
    logIn();
    TForm1& form1 = m_platform.program().form1();
    QVERIFY(form1.isVisible());
    for (const Step& step : kSteps) {
        form1.findChild<QAction*>(QLatin1String(step.item))->trigger();
        auto* window = form1.findChild<QWidget*>(QLatin1String(step.window), Qt::FindDirectChildrenOnly);
        QVERIFY(window && window->isVisible());
        if (step.button)
            window->findChild<QPushButton*>(QLatin1String(step.button))->click();
        window->close();
    }
    for (const ShownMessage& shown : m_platform.dialogs().messages()) // "数据查询完毕!" and the like, no error
        QVERIFY2(shown.icon != Dialogs::Stop, qPrintable(shown.text));
    m_platform.endProgram();

    const QStringList statements = server->server().journalTexts();
    QVERIFY2(statements.size() >= int(std::size(kSteps)) + 3, qPrintable(statements.join(QLatin1Char('\n'))));
    QByteArray fromClient;
    QByteArray toClient;
    for (const devserver::WireRecord& record : server->server().wire()) {
        fromClient += record.fromClient;
        toClient += record.toClient;
    }
    for (const QString& statement : statements)
        QVERIFY2(fromClient.contains(utf16(statement)) != hidden, qPrintable(statement));
    QCOMPARE(toClient.contains(utf16(QStringLiteral("bulletin for the link test"))), !hidden);
}

void TestPrivateLink::requiredEncryptionRefused_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("ownCa");

    QTest::newRow("server without certificate") << false << true;
    QTest::newRow("certificate from another CA") << true << false;
}

// The login shows why, in Chinese; nothing reached the server and the login stays open.
void TestPrivateLink::requiredEncryptionRefused()
{
    QFETCH(bool, tls);
    QFETCH(bool, ownCa);

    const QString caFile = ownCa ? m_certificates.own.certificateFile : m_certificates.other.certificateFile;
    settings::encryptionRequired.setValue(true);
    settings::caFile.setValue(caFile);
    const auto server = startServer(tls);
    QVERIFY(server);
    logIn();

    QVERIFY(!m_platform.program().form1().isVisible());
    QVERIFY(m_platform.program().form2().isVisible());
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage& shown = m_platform.dialogs().messages().first();
    QCOMPARE(shown.text, QStringLiteral("无法与数据库服务器建立加密连接:服务器不提供加密,或它的证书未通过CA证书文件\"%1\"的验证!")
                             .arg(caFile));
    QCOMPARE(shown.icon, Dialogs::Stop);
    QCOMPARE(shown.caption, QStringLiteral("Tavrino平台"));
    QVERIFY(server->server().journalTexts().isEmpty());
}

// 数据库连接: the check box and the CA file, picked through the file dialog, refused when
// it is no certificate, and stored by 确定; the next login then goes encrypted.
void TestPrivateLink::settingsWindowEntries()
{
    const auto server = startServer(true);
    QVERIFY(server);
    logIn();
    TForm1& form1 = m_platform.program().form1();
    form1.findChild<QAction*>(QStringLiteral("NSettings"))->trigger();
    auto* window = form1.findChild<TFrmSettings*>();
    QVERIFY(window && window->isVisible());
    auto* required = window->findChild<QCheckBox*>(QStringLiteral("CheckEncryptionRequired"));
    auto* caFile = window->findChild<QLineEdit*>(QStringLiteral("EditCaFile"));
    QVERIFY(required && caFile);
    QVERIFY(!required->isChecked());
    QCOMPARE(caFile->text(), QString());

    required->setChecked(true);
    m_platform.dialogs().queueFileName(m_certificates.own.keyFile);
    window->findChild<QPushButton*>(QStringLiteral("EditCaFileBrowse"))->click();
    QCOMPARE(m_platform.dialogs().fileDialogs().size(), 1);
    QCOMPARE(m_platform.dialogs().fileDialogs().first().caption, QStringLiteral("选择CA证书文件"));
    QCOMPARE(caFile->text(), m_certificates.own.keyFile);
    window->findChild<QPushButton*>(QStringLiteral("ButtonOk"))->click();
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().text,
             QStringLiteral("CA证书文件：不是PEM格式的证书文件(应含有 -----BEGIN CERTIFICATE-----)"));
    QCOMPARE(settings::encryptionRequired.value(), false);

    m_platform.dialogs().queueFileName(m_certificates.own.certificateFile);
    window->findChild<QPushButton*>(QStringLiteral("EditCaFileBrowse"))->click();
    window->findChild<QPushButton*>(QStringLiteral("ButtonOk"))->click();
    QVERIFY(!window->isVisible());
    QCOMPARE(settings::encryptionRequired.value(), true);
    QCOMPARE(settings::caFile.value(), m_certificates.own.certificateFile);

    server->server().clearJournal();
    logIn();
    QVERIFY(m_platform.program().form1().isVisible());
    m_platform.endProgram();
    const std::vector<devserver::WireRecord> wire = server->server().wire();
    QVERIFY(!server->server().journalTexts().isEmpty());
    QVERIFY(!wire.back().fromClient.contains(utf16(server->server().journalTexts().first())));
}

QTEST_MAIN(TestPrivateLink)
#include "tst_privatelink.moc"
