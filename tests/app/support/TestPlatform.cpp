/*
 * Sets up and tears down the GUI fixture around one platform control. The constructor points the
 * program's settings at the scratch folder, start() brings up the server and writes dbconfig.ini,
 * relay() can later put a relay in front of the server, and startProgram() builds a fresh Program
 * on the manual clock. start() must succeed before exec(), server(), relay() or cleanup() are
 * used, since each of them goes through the control that start() creates. cleanup() undoes what a
 * test may have changed, so the next test sees the same server and settings.
 */
#include "TestPlatform.h"

#include "Listing.h"
#include "Program.h"
#include "Settings.h"
#include "Unit2.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace tavrino::test {

namespace {

// Tests see the statements of the windows' own flows: the two features that add reads of
// their own (the repeat check before a batch, the balance notice after the login, sends
// and transfers) start off; the tests of those features switch them on.
void withoutExtraReads()
{
    // This runs in the constructor and again in cleanup() after the settings are cleared, so each
    // test begins with both extra reads off.
    settings::repeatGuard.setValue(false);
    settings::lowBalance.setValue(0);
}

} // namespace

// The program's settings live in the scratch folder, never in the user's own.
TestPlatform::TestPlatform(bool demo) : m_demo(demo)
{
    // This comes before withoutExtraReads so that the two values go to the scratch settings file.
    settings::useFile(QDir(m_folder.path()).filePath(QStringLiteral("settings.ini")));
    withoutExtraReads();
}

TestPlatform::~TestPlatform()
{
    endProgram();
}

bool TestPlatform::start(QString* error)
{
    if (!m_folder.isValid()) {
        *error = QStringLiteral("no scratch folder");
        return false;
    }
    // A null result means no test host is named and this build has no server of its own.
    m_control = makePlatformControl(m_demo);
    if (!m_control) {
        *error = QStringLiteral("this build has no local server: start tests/app/tavrino-testhost and name "
                                "it in TAVRINO_TEST_HOST (127.0.0.1:port)");
        return false;
    }
    if (!m_control->start(error))
        return false;
    // The config is written only after the control has started, so the port in it belongs to the
    // live server.
    writeConfig(configText().toLatin1());
    return true;
}

QString TestPlatform::configText() const
{
    return QStringLiteral("Tavrino test platform\r\n127.0.0.1,%1\r\n\r\n").arg(m_relay ? m_relay->port() : port());
}

LinkRelay& TestPlatform::relay()
{
    if (!m_relay) {
        // The relay is made once, on the first call. A failed start ends the run, because the test
        // has asked for a relay it cannot have.
        m_relay = std::make_unique<LinkRelay>(port());
        QString error;
        if (!m_relay->start(&error))
            qFatal("%s", qPrintable(error));
        writeConfig(configText().toLatin1());
    }
    return *m_relay;
}

void TestPlatform::writeConfig(const QByteArray& content) const
{
    QFile file(QDir(applicationDir()).filePath(QStringLiteral("dbconfig.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void TestPlatform::removeConfig() const
{
    QFile::remove(QDir(applicationDir()).filePath(QStringLiteral("dbconfig.ini")));
}

bool TestPlatform::exec(const QStringList& statements, QString* error)
{
    for (const QString& statement : statements) {
        if (!m_control->exec(statement, error))
            return false;
    }
    return true;
}

Program& TestPlatform::startProgram()
{
    return startProgram(fileLocations(applicationDir()));
}

Program& TestPlatform::startProgram(const FileLocations& locations)
{
    // The previous program is destroyed before the new one is built, so two programs never exist
    // at once.
    endProgram();
    m_program = std::make_unique<Program>(locations, m_clock);
    return *m_program;
}

void TestPlatform::endProgram()
{
    m_program.reset();
}

void TestPlatform::cleanup()
{
    endProgram();
    m_dialogs.reset();
    // Clearing the settings is followed by withoutExtraReads, so the repeat check and the balance
    // notice are off again for the next test.
    settings::open()->clear();
    withoutExtraReads();
    server().setRefuseLogins(false);
    if (!server().resumeListening())
        qWarning("the server does not listen again");
    // The pattern ".*" with zero delay replaces whatever delay a test set on statements.
    server().delayStatements(QStringLiteral(".*"), std::chrono::milliseconds(0));
    if (m_relay) {
        // Dropping the relay and rewriting the config points programs started later back at the
        // server's own port.
        m_relay.reset();
        writeConfig(configText().toLatin1());
    }
}

bool waitForListings(const QWidget* window)
{
    // Polls until no Listing child of the window is running, and gives up after 60000 ms.
    return QTest::qWaitFor(
        [window] {
            const QList<Listing*> listings = window->findChildren<Listing*>();
            return std::none_of(listings.begin(), listings.end(), [](const Listing* l) { return l->isRunning(); });
        },
        60000);
}

void typeLogin(TForm2& login, const QString& userName, const QString& password)
{
    // This relies on the login window's children named Edit1, Edit2 and Button1.
    login.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(userName);
    login.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(password);
    login.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
}

} // namespace tavrino::test
