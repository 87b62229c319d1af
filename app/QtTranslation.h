// Qt's own texts in Chinese: the standard buttons of the message boxes (确定, 取消, 是, 否),
// the file dialog and the edit menus, from Qt's translation qtbase_zh_CN.qm. The
// program's own texts are Chinese already.
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino {

// Where the translation is looked for, in order: Qt's translations folder (Debian's
// qt6-translations-l10n), then the folder "translations" beside the executable (where a
// package that brings its own Qt puts it).
QStringList qtTranslationFolders(const QString& executableDir);

// Loads qtbase_zh_CN.qm from the first of the folders that has it and installs it in the
// application; false when none has it (Qt's texts then stay in English).
bool installQtChinese(const QStringList& folders);

} // namespace tavrino
