/*
 * Implements the fixture on top of its TestPlatform member. start brings up the server. reset
 * rewrites the send tables through one exec call, then starts a fresh program and types the login
 * into form2. value and pid read the server's engine directly, bypassing the client. reset needs a
 * successful start first, because both its statements and the program go through the same
 * platform. Number files go into the QTemporaryDir member, which is destroyed with the fixture.
 */
#include "SendFixture.h"

#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace tavrino::test {

bool SendFixture::start(QString* error)
{
    return m_platform.start(error);
}

bool SendFixture::reset(qint64 balance, const QStringList& forbiddenWords)
{
    // The deletes run before the inserts, so each reset leaves exactly one T_User row, one t_pid
    // row at kFirstPid and one notice row, whatever earlier tests left behind.
    QStringList setup = {"delete from T_User_new",
                         "delete from T_User",
                         "delete from msg_NotSend",
                         "delete from t_pid",
                         "delete from t_importtemp",
                         "delete from t_importtemp_datesend",
                         "delete from t_hassend_log",
                         "delete from t_delivery_queue",
                         "delete from sms.t_push_log",
                         "delete from t_SysTongzhi",
                         "insert into t_SysTongzhi(msg) values ('notice')",
                         QStringLiteral("insert into t_pid(pid) values (%1)").arg(kFirstPid),
                         QStringLiteral("insert into T_User(username, userpsw, is_admin, balance) values ('%1', 'pw', 0, %2)")
                             .arg(kUser)
                             .arg(balance)};
    // Each forbidden word becomes its own msg_NotSend row, appended after the fixed statements in
    // the order given.
    for (const QString& word : forbiddenWords)
        setup << QStringLiteral("insert into msg_NotSend(msg_not) values ('%1')").arg(word);
    QString error;
    // When the setup fails, the program is never started and no login is typed, so the caller just
    // sees false.
    if (!m_platform.exec(setup, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    m_platform.startProgram();
    typeLogin(m_platform.program().form2(), kUser, QStringLiteral("pw"));
    // Success is judged only by form1 being visible once typeLogin has returned.
    return m_platform.program().form1().isVisible();
}

void SendFixture::triggerMenu(const QString& item)
{
    m_platform.program().form1().findChild<QAction*>(item)->trigger();
}

QVariant SendFixture::value(const QString& sqliteSql)
{
    const QList<QVariantList> rows = m_platform.engine().query(sqliteSql);
    // Gives an invalid QVariant when the query returns no row, or a first row with no columns.
    // Otherwise only the first column of the first row is used, and any further rows are ignored.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

bool SendFixture::exec(const QStringList& statements)
{
    return m_platform.exec(statements);
}

QString SendFixture::writeFile(const QString& name, const QByteArray& content) const
{
    const QString path = QDir(m_files.path()).filePath(name);
    QFile file(path);
    // When the file cannot be opened nothing is written, but the path is still returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

QStringList SendFixture::numbers(int n)
{
    QStringList list;
    // Consecutive numbers from 13900000000: n = 3 gives 13900000000, 13900000001 and 13900000002.
    for (int i = 0; i < n; ++i)
        list << QString::number(13900000000LL + i);
    return list;
}

QString lastMessage(const DialogHook& dialogs)
{
    // An empty QString when no box has been recorded, otherwise the text of the last one.
    return dialogs.messages().isEmpty() ? QString() : dialogs.messages().last().text;
}

} // namespace tavrino::test
