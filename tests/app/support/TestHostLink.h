// The tests' control line to the test host (tests/app/host), over ODBC as the client reaches
// its server; the host's address is in TAVRINO_TEST_HOST ("127.0.0.1:port").
#pragma once

#include "DatabaseSession.h"

#include <QStringList>

namespace tavrino::test {

class TestHostLink
{
public:
    // The host named in TAVRINO_TEST_HOST; empty when none is.
    static QString hostAddress();

    // Connects; throws Error.
    void open(const QString& hostAddress);

    // Sends a request; its rows (if any) are in the data set until the next request. Throws
    // the host's error.
    db::DataSet& request(const QString& operation, const QStringList& arguments = {});
    // The same where a failure means a broken test run: it stops the test.
    db::DataSet& mustRequest(const QString& operation, const QStringList& arguments = {});
    // The integer in the named column of the reply's one row.
    qint64 integer(const QString& operation, const QString& column, const QStringList& arguments = {});
    // Runs a request; false with the host's error when it fails.
    bool tryRequest(const QString& operation, const QStringList& arguments, QString* error);

private:
    static constexpr int kTimeoutSeconds = 120;
    QString m_host;
    db::Connection m_link;
    db::DataSet m_reply{kTimeoutSeconds};
};

} // namespace tavrino::test
