/*
 * Tries each folder in order and installs the first Chinese Qt translation that loads; a
 * translator that fails is deleted before the next try.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavrino {

QStringList qtTranslationFolders(const QString& executableDir)
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QDir(executableDir).filePath(QStringLiteral("translations"))};
}

bool installQtChinese(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // Parented to the application, so an installed translator lives as long as it.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

} // namespace tavrino
