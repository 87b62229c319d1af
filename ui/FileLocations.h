// Where the program keeps its files: dbconfig.ini and the folder "log" (error log and
// exports). Decided by where the executable is, not by who runs it: an installed program
// (its executable under one of the platform's install roots, or in a folder the program
// cannot write to) reads dbconfig.ini from the user's configuration folder, then from the
// system's, and keeps its log folder in the user's data folder; a program run from anywhere
// else (a build folder, an unpacked archive, a Windows install with its writable log
// folder) keeps everything beside the executable.
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino {

// The folders a platform offers; systemFolders() gives this machine's. A platform whose
// installed program finds its configuration beside the executable (as an installer writes
// it) names the executable's folder as systemConfig.
struct StandardFolders
{
    QStringList installRoots; // an executable below one of these counts as installed
    QString userConfig;       // the program's folder in the user's configuration folder
    QString systemConfig;     // the program's folder in the system's configuration folder
    QString userData;         // the program's folder in the user's data folder
    bool executableDirWritable = true; // false: the program cannot keep its log beside itself
};

struct FileLocations
{
    QString executableDir;
    bool installed = false;
    QStringList configFiles; // the dbconfig.ini files to try, in order; the first that exists is read
    QString logFolder;       // created when missing
};

// This machine's folders for an executable in executableDir (on Linux: /usr and /opt;
// ~/.config/Tavrino, /etc/tavrino, ~/.local/share/Tavrino. On Windows: no install roots;
// whether the log folder beside the executable, or the folder itself, takes a file;
// %LOCALAPPDATA%\Tavrino, then the executable's folder, where the installer writes
// dbconfig.ini).
StandardFolders systemFolders(const QString& executableDir);

// The rule itself, free of the machine, so tests give it any executable path.
FileLocations fileLocations(const QString& executableDir, const StandardFolders& folders);

// The locations of a program whose executable is in executableDir, on this machine.
FileLocations fileLocations(const QString& executableDir);

} // namespace tavrino
