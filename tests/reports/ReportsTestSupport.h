// Helpers of the report windows' GUI tests: logging in and opening a window from the
// menu, reading a grid, the statements the server received and the exported files.
#pragma once

#include "TestPlatform.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QTableView;
class QWidget;

namespace tavrino::test {

// Starts a fresh program, logs `user` in (password "pw") and triggers the menu item.
void logInAndOpen(TestPlatform& platform, const QString& user, const QString& menuItem);

// The cells of every grid row below the titles.
QList<QStringList> gridRows(const QWidget* window);
QStringList gridTitles(const QWidget* window);
QList<int> gridWidths(const QWidget* window, int columns);

// The statements received since the journal was last cleared that start with `prefix`.
QStringList statementsStartingWith(TestPlatform& platform, const QString& prefix);

QByteArray readFile(const QString& path);
QString exportPath(TestPlatform& platform, const QString& fileName);

// What the next box showed; empty when none was shown.
QString lastMessage(TestPlatform& platform);

// Waits until the window's exports have ended; false when one still runs after a minute.
bool waitForExports(const QWidget* window);

} // namespace tavrino::test
