#include "FileTransaction.h"

#include "DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrino {

namespace {

// Bytes gathered before they go to the file: callers may write row by row.
constexpr qsizetype kBufferBytes = 64 * 1024;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The file's bytes on the device, not only in the system's cache; false with errno set.
bool syncToDevice(QFile& file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

// Gives the file its final name, never replacing a file that took the name meanwhile;
// false with the reason.
bool renameNoReplace(const QString& from, const QString& to, QString* reason)
{
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without that flag: a hard link fails as well when the name is taken.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#else
    QFile file(from);
    if (file.rename(to))
        return true;
    *reason = file.errorString();
    return false;
#endif
}

} // namespace

FileTransaction::FileTransaction(const QString& targetPath) : m_target(QFileInfo(targetPath).absoluteFilePath())
{
    if (QFileInfo::exists(m_target))
        openExisting();
    else
        openNew();
}

FileTransaction::~FileTransaction()
{
    rollback();
}

// A hidden name beside the target, so the rename never crosses a file system.
void FileTransaction::openNew()
{
    const QFileInfo target(m_target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_file.setFileName(target.dir().filePath(name));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_created = true;
            return;
        }
        if (!m_file.exists())
            break;
    }
    fail(m_file.errorString());
}

void FileTransaction::openExisting()
{
    m_appending = true;
    m_file.setFileName(m_target);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        fail(m_file.errorString());
    m_formerSize = m_file.size();
}

void FileTransaction::write(const QByteArray& bytes)
{
    if (m_finished)
        throw IoError(QStringLiteral("文件 %1 已写完,不能再写入").arg(shown(m_target)));
    m_buffer += bytes;
    m_written += bytes.size();
    if (m_buffer.size() >= kBufferBytes)
        flushBuffer();
}

void FileTransaction::flushBuffer()
{
    if (m_buffer.isEmpty())
        return;
    // A short write is tried again for the rest, so the device states its error.
    for (qsizetype done = 0; done < m_buffer.size();) {
        const qint64 written = m_file.write(m_buffer.constData() + done, m_buffer.size() - done);
        if (written <= 0)
            fail(m_file.errorString());
        done += written;
    }
    m_buffer.clear();
}

void FileTransaction::commit()
{
    if (m_finished)
        return;
    flushBuffer();
    if (!syncToDevice(m_file))
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (m_appending && !stillTheTarget())
        fail(QStringLiteral("文件所在的文件夹已被删除或移走"));
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        fail(m_file.errorString());
    QString reason;
    if (!m_appending && !renameNoReplace(m_file.fileName(), m_target, &reason))
        fail(reason);
    m_finished = true;
}

// Only what this transaction opened is touched: a target it could not open stays as it is.
bool FileTransaction::restore() noexcept
{
    m_buffer.clear();
    if (m_appending) {
        if (!m_file.isOpen())
            return m_written == 0;
        const bool restored = m_file.size() == m_formerSize || m_file.resize(m_formerSize);
        m_file.close();
        return restored;
    }
    m_file.close();
    return !m_created || m_file.remove() || !m_file.exists();
}

void FileTransaction::rollback() noexcept
{
    if (m_finished)
        return;
    m_finished = true;
    restore();
}

void FileTransaction::fail(const QString& reason)
{
    m_finished = true;
    const bool restored = restore();
    const QString what = restored ? QStringLiteral("写入文件失败,文件保持原样:%1\n原因:%2")
                                  : QStringLiteral("写入文件失败,且未能恢复文件原样:%1\n原因:%2");
    throw IoError(what.arg(shown(m_target), reason));
}

// The path still names the open file: its folder was not removed or moved meanwhile.
bool FileTransaction::stillTheTarget() const
{
#ifdef Q_OS_UNIX
    struct stat open = {};
    struct stat named = {};
    if (::fstat(m_file.handle(), &open) != 0 || ::stat(QFile::encodeName(m_target).constData(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
#else
    return true;
#endif
}

QString safeFileNamePart(const QString& text)
{
    constexpr qsizetype kMaxCharacters = 64;
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString part = text;
    if (part.size() > kMaxCharacters)
        part.truncate(part.at(kMaxCharacters - 1).isHighSurrogate() ? kMaxCharacters - 1 : kMaxCharacters);
    bool leading = true;
    for (QChar& c : part) {
        leading = leading && c == QLatin1Char('.');
        if (leading || c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c))
            c = QLatin1Char('_');
    }
    return part;
}

void appendToFile(const QString& path, const QByteArray& bytes)
{
    FileTransaction file(path);
    file.write(bytes);
    file.commit();
}

} // namespace tavrino
