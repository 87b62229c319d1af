#include "FileLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tavrino {

namespace {

const QString kConfigName = QStringLiteral("dbconfig.ini");
const QString kLogName = QStringLiteral("log");
const QString kProgramFolder = QStringLiteral("Tavrino");

bool isBelow(const QString& path, const QString& root)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanRoot || cleanPath.startsWith(cleanRoot + QLatin1Char('/'));
}

QString inFolder(const QString& folder, const QString& name)
{
    return QDir::cleanPath(QDir(folder).filePath(name));
}

#ifdef Q_OS_WIN
// Whether a file can be made in the folder: only trying tells, with Windows' access lists.
bool takesFiles(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("tavrino-XXXXXX.tmp")));
    return probe.open();
}
#endif

} // namespace

StandardFolders systemFolders(const QString& executableDir)
{
    StandardFolders folders;
    folders.userConfig = inFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), kProgramFolder);
    folders.userData = inFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), kProgramFolder);
#ifdef Q_OS_WIN
    // The installer writes dbconfig.ini beside the program and makes its log folder writable
    // for every user, so the program keeps the files beside itself as long as it can.
    folders.systemConfig = QDir::cleanPath(executableDir);
    const QString logFolder = inFolder(executableDir, kLogName);
    folders.executableDirWritable = takesFiles(QFileInfo(logFolder).isDir() ? logFolder : executableDir);
#else
    Q_UNUSED(executableDir)
    folders.installRoots = {QStringLiteral("/usr"), QStringLiteral("/opt")};
    folders.systemConfig = QStringLiteral("/etc/tavrino");
#endif
    return folders;
}

FileLocations fileLocations(const QString& executableDir, const StandardFolders& folders)
{
    FileLocations locations;
    locations.executableDir = QDir::cleanPath(executableDir);
    locations.installed = !folders.executableDirWritable
                          || std::any_of(folders.installRoots.begin(), folders.installRoots.end(),
                                         [&](const QString& root) { return isBelow(locations.executableDir, root); });
    if (locations.installed) {
        locations.configFiles = {inFolder(folders.userConfig, kConfigName), inFolder(folders.systemConfig, kConfigName)};
        locations.logFolder = inFolder(folders.userData, kLogName);
    } else {
        locations.configFiles = {inFolder(locations.executableDir, kConfigName)};
        locations.logFolder = inFolder(locations.executableDir, kLogName);
    }
    return locations;
}

FileLocations fileLocations(const QString& executableDir)
{
    return fileLocations(executableDir, systemFolders(executableDir));
}

} // namespace tavrino
