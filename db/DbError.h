// Errors raised by the database client and by file operations. Handlers let them
// propagate to the one guard around every UI handler, which shows the text.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tavrino {

class Error : public std::exception
{
public:
    explicit Error(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// A driver or server error: the driver's text, the SQLSTATE and the server's native number.
class DbError : public Error
{
public:
    DbError(QString text, QString sqlState = {}, int nativeError = 0)
        : Error(std::move(text)), m_sqlState(std::move(sqlState)), m_nativeError(nativeError) {}
    const QString& sqlState() const { return m_sqlState; }
    int nativeError() const { return m_nativeError; }
    bool isTimeout() const { return m_sqlState == QLatin1String("HYT00"); }
    // The link to the server is gone (server restarted, socket closed).
    bool isConnectionLost() const { return m_sqlState.startsWith(QLatin1String("08")); }

private:
    QString m_sqlState;
    int m_nativeError = 0;
};

// A write was sent but its reply never came (the link broke, or the statement timed out):
// the server may or may not have run it. The client does not send it again; the caller
// settles what happened from the server's tables, or tells the user it cannot.
class OutcomeUnknown : public DbError
{
public:
    OutcomeUnknown(const DbError& cause, bool connected)
        : DbError(QStringLiteral("与服务器的连接中断,操作已发出但没有收到答复,无法确定是否已完成,请勿重复操作。\n")
                      + cause.text(),
                  cause.sqlState(), cause.nativeError()),
          m_connected(connected)
    {
    }
    // The session is connected again, so the server's tables can be read now.
    bool connected() const { return m_connected; }

private:
    bool m_connected;
};
// Reading a NULL as a value of the type ("String", "Integer", "Date"), worded as the
// data-access layer words it.
inline Error nullConversionError(const char* type)
{
    return Error(QStringLiteral("Could not convert variant of type (Null) into type (%1)").arg(QLatin1String(type)));
}

// A file could not be read or written.
class IoError : public Error
{
public:
    using Error::Error;
};

} // namespace tavrino
