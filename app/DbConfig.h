// The configuration file dbconfig.ini and the connection string built from it.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavrino {

// The client's built-in login on the platform's database.
QString builtInLoginName();
QString builtInPassword();

// Line 2 of the file's GBK text, whole and untrimmed; empty when the file is shorter.
// Lines end with CR LF, LF or CR.
QString serverAddressFromConfig(const QByteArray& content);

// Reads dbconfig.ini in the folder; throws IoError ("File not found" when it is missing).
QString readServerAddress(const QString& folder);

// The OLE DB connection string of the platform's catalog pushsms0718.
QString connectionString(const QString& password, const QString& loginName, const QString& serverAddress);

} // namespace tavrino
