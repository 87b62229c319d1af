// The client's GUI test fixture: the local platform server in memory on a free port, a
// scratch program folder whose dbconfig.ini points at it and that holds the program's
// settings, a settable clock, the dialog hook, and a fresh Program per test.
#pragma once

#include "DialogHook.h"
#include "FileLocations.h"
#include "LinkRelay.h"
#include "ManualClock.h"

#include "devserver/local_platform.h"

#include <QTemporaryDir>

#include <memory>

namespace tavrino {

class Program;
class TForm1;
class TForm2;

namespace test {

class TestPlatform
{
public:
    TestPlatform();
    ~TestPlatform();

    // Starts the server and writes dbconfig.ini; false (with the reason) when it cannot.
    bool start(QString* error);

    devserver::PlatformEngine& engine() { return m_platform.engine(); }
    devserver::Server& server() { return m_platform.server(); }
    quint16 port() const { return m_platform.port(); }

    // Puts a relay between the program and the server (started on first use) and points
    // dbconfig.ini at it: programs started from now on reach the server through it.
    LinkRelay& relay();

    QString applicationDir() const { return m_folder.path(); }
    QString logFolder() const { return m_folder.filePath(QStringLiteral("log")); } // beside the executable
    QString configText() const; // the three lines pointing at the server (or the relay)
    void writeConfig(const QByteArray& content) const;
    void removeConfig() const;

    // Runs SQLite statements on the server's database; false when one fails.
    bool exec(const QStringList& statements, QString* error = nullptr);

    // The program as started by the executable, in the scratch folder.
    Program& startProgram();
    // The program with its files where the given locations say.
    Program& startProgram(const FileLocations& locations);
    void endProgram();
    Program& program() { return *m_program; }

    // After each test: ends the program, forgets the dialogs and the settings, lifts the
    // server's faults, takes the relay away.
    void cleanup();

    ManualClock& clock() { return m_clock; }
    DialogHook& dialogs() { return m_dialogs; }

private:
    devserver::LocalPlatform m_platform;
    QTemporaryDir m_folder;
    ManualClock m_clock;
    DialogHook m_dialogs;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<LinkRelay> m_relay;
};

// In memory, with the small built-in segment table: quick to start, nothing left behind.
devserver::LocalPlatformOptions quickPlatformOptions();

// Types the name and password into the login window and presses OK.
void typeLogin(TForm2& login, const QString& userName, const QString& password);

} // namespace test
} // namespace tavrino
