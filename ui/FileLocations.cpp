#include "FileLocations.h"

#include <QDir>
#include <QStandardPaths>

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

} // namespace

StandardFolders systemFolders(const QString& executableDir)
{
    Q_UNUSED(executableDir)
    StandardFolders folders;
    folders.installRoots = {QStringLiteral("/usr"), QStringLiteral("/opt")};
    folders.userConfig = inFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), kProgramFolder);
    folders.systemConfig = QStringLiteral("/etc/tavrino");
    folders.userData = inFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), kProgramFolder);
    return folders;
}

FileLocations fileLocations(const QString& executableDir, const StandardFolders& folders)
{
    FileLocations locations;
    locations.executableDir = QDir::cleanPath(executableDir);
    locations.installed = std::any_of(folders.installRoots.begin(), folders.installRoots.end(),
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
