// The configuration file dbconfig.ini and the connection string built from it.
#pragma once

#include "DbError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrino {

// The client's built-in login on the platform's database.
QString builtInLoginName();
QString builtInPassword();

// An error about dbconfig.ini: a missing or unreadable file, or a line that does not
// hold what it should. Its text names the file, the line and what was expected.
class ConfigError : public Error
{
public:
    using Error::Error;
};

// Line 2 of the file's GBK text, whole and untrimmed; empty when the file is shorter.
// Lines end with CR LF, LF or CR.
QString serverAddressFromConfig(const QByteArray& content);

struct DbConfig
{
    QString file;          // the file read
    QString serverAddress; // its line 2
};

// Reads the first of the files that exists (FileLocations gives them in order); throws
// ConfigError naming every file looked at when none exists, or the file that cannot be read.
DbConfig readDbConfig(const QStringList& files);

// What is wrong with line 2 as a server address (empty, no host, a port that is not a
// number from 1 to 65535, no instance after the backslash); nothing when it names a server.
std::optional<QString> serverAddressProblem(const QString& address);

// The text of an error about one line of a dbconfig.ini: the file, the line, what is
// wrong and what the line should hold.
QString configLineError(const QString& file, int line, const QString& problem, const QString& expected);

// The error about line 2 of the file, when its address cannot name a server.
std::optional<QString> serverAddressError(const DbConfig& config);

// The OLE DB connection string of the platform's catalog pushsms0718.
QString connectionString(const QString& password, const QString& loginName, const QString& serverAddress);

} // namespace tavrino
