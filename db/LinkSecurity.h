// How the client protects its link to the database server: encryption is asked for on every
// connection and used whenever the server offers it; a setting requires it, and a CA file then
// verifies the server's certificate. The program's settings hold both; the session asks for
// them at every connect, so a change holds from the next connection on.
#pragma once

#include "DbError.h"

#include <QString>

#include <functional>
#include <vector>

namespace tavrino::db {

struct ConnectionSettings;
struct OdbcDriver;

struct LinkSecurity
{
    bool encryptionRequired = false; // no connection unless the whole session is encrypted
    QString caFile;                  // PEM; with encryptionRequired, the server's certificate must chain to it

    friend bool operator==(const LinkSecurity&, const LinkSecurity&) = default;
};

// Where connects take the link's protection from (the program installs its settings);
// until one is set, encryption is asked for and not required.
void setLinkSecuritySource(std::function<LinkSecurity()> source);
LinkSecurity currentLinkSecurity();

// Whether the FreeTDS driver is to be pointed at the freetds.conf section below: FreeTDS
// takes encryption from its Encryption key, but a CA file only from such a section.
bool usesFreeTdsSection(const OdbcDriver& driver, const LinkSecurity& security);
// The name of that section, for the SERVERNAME key.
QString freeTdsSectionName();
// Its text; the CA file is given as the path FreeTDS is to read it from.
QString freeTdsSection(const ConnectionSettings& server, const QString& caFileForDriver);

// Before every connect: where the section is used, writes it and a copy of the CA file
// into this process's private folder, where FreeTDS is pointed at its first connect.
// Throws tavrino::Error when the CA file cannot be read.
void prepareDriverFiles(const ConnectionSettings& server, const OdbcDriver& driver, const LinkSecurity& security);

// One diagnostic record of a failed connect.
struct ConnectDiagnostic
{
    QString state;
    int native = 0;
    QString text;
};

// What a failed connect reports: the driver's first record, or a Chinese message when
// encryption was required and FreeTDS gave up before the server could answer the login
// (the server does not offer encryption, or its certificate failed verification).
DbError connectFailure(const std::vector<ConnectDiagnostic>& records, const OdbcDriver& driver,
                       const LinkSecurity& security, const QString& fallback);

} // namespace tavrino::db
