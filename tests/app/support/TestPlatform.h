// The client's GUI test fixture: a fresh local platform server on a free port (in this
// process, or in the test host: PlatformControl), a scratch program folder whose
// dbconfig.ini points at it and that holds the program's settings, a settable clock, the
// dialog hook, and a fresh Program per test.
#pragma once

#include "DialogHook.h"
#include "FileLocations.h"
#include "LinkRelay.h"
#include "ManualClock.h"
#include "PlatformControl.h"

#include <QTemporaryDir>

#include <memory>

class QWidget;

namespace tavrino {

class Program;
class TForm1;
class TForm2;

namespace test {

class TestPlatform
{
public:
    // demo: the server has the demo users and history.
    explicit TestPlatform(bool demo = false);
    ~TestPlatform();

    // Starts the server and writes dbconfig.ini; false (with the reason) when it cannot.
    bool start(QString* error);

    // The server's database (engine) and its journal and faults (server): one control.
    PlatformControl& engine() { return *m_control; }
    PlatformControl& server() { return *m_control; }
    quint16 port() const { return m_control ? m_control->port() : 0; }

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

    // After each test: ends the program, forgets the dialogs and the settings (the repeat
    // check and the balance notice off again), lifts the server's faults, takes the relay away.
    void cleanup();

    ManualClock& clock() { return m_clock; }
    DialogHook& dialogs() { return m_dialogs; }

private:
    bool m_demo;
    std::unique_ptr<PlatformControl> m_control;
    QTemporaryDir m_folder;
    ManualClock m_clock;
    DialogHook m_dialogs;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<LinkRelay> m_relay;
};

// Types the name and password into the login window and presses OK.
void typeLogin(TForm2& login, const QString& userName, const QString& password);

// Waits until the window's listings have ended (their rows arrive off the window's
// thread); false when one still runs after a minute.
bool waitForListings(const QWidget* window);

} // namespace test
} // namespace tavrino
