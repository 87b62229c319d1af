/*
 * Carries the tests' requests to the test host over a database connection. open() connects. Each
 * request then writes the operation and its hex-encoded arguments as the command text of one
 * reused data set, so a reply stays readable only until the next request. The three request forms
 * differ only in what a failure does: request throws, mustRequest ends the process, and tryRequest
 * returns false with the host's text.
 */
#include "TestHostLink.h"

#include "DbConfig.h"
#include "TestHostProtocol.h"

namespace tavrino::test {

QString TestHostLink::hostAddress()
{
    return qEnvironmentVariable("TAVRINO_TEST_HOST").trimmed();
}

void TestHostLink::open(const QString& hostAddress)
{
    m_host = hostAddress;
    QString source = hostAddress;
    source.replace(QLatin1Char(':'), QLatin1Char(','));
    m_link.setConnectionString(connectionString(builtInPassword(), builtInLoginName(), source));
    m_link.open();
    // request() depends on this binding, since the data set runs every command on m_link.
    m_reply.setConnection(&m_link);
}

db::DataSet& TestHostLink::request(const QString& operation, const QStringList& arguments)
{
    m_reply.setCommandText(testhost::request(operation, arguments));
    m_reply.open();
    return m_reply;
}

db::DataSet& TestHostLink::mustRequest(const QString& operation, const QStringList& arguments)
{
    try {
        return request(operation, arguments);
    } catch (const Error& e) {
        qFatal("test host %s: %s failed: %s", qPrintable(m_host), qPrintable(operation), qPrintable(e.text()));
    }
}

qint64 TestHostLink::integer(const QString& operation, const QString& column, const QStringList& arguments)
{
    db::DataSet& reply = request(operation, arguments);
    // The value is read before close(), which would otherwise discard the reply's row.
    const qint64 value = reply.asInteger(column);
    reply.close();
    return value;
}

bool TestHostLink::tryRequest(const QString& operation, const QStringList& arguments, QString* error)
{
    try {
        request(operation, arguments);
        return true;
    } catch (const Error& e) {
        if (error)
            *error = e.text();
        return false;
    }
}

} // namespace tavrino::test
