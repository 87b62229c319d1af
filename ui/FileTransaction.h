// Writing a file so that it either receives everything or stays as it was: the one way the
// program writes its exports and its error log.
#pragma once

#include <QFile>
#include <QString>

namespace tavrino {

// Opens the target at construction. A file that does not exist yet is written under a
// temporary name beside it and renamed into place by commit(); an existing file is
// appended to, and cut back to its former length when the transaction is rolled back.
// Any failure (full disk, folder gone, no permission, a failing device) throws IoError
// and leaves the target as it was. Destroying an uncommitted transaction rolls it back.
//
//     FileTransaction file(path);
//     file.write(header);
//     for (...) file.write(block);
//     file.commit();
class FileTransaction
{
public:
    explicit FileTransaction(const QString& targetPath);
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    void write(const QByteArray& bytes);
    // Makes every byte written part of the target; the transaction is then finished.
    void commit();
    // Leaves the target as it was before; does nothing once finished.
    void rollback() noexcept;

    QString targetPath() const { return m_target; }
    // A new target's temporary file, for a writer that writes its file itself (a library
    // given a path): it fills this path, then commit() gives it the target's name. Empty
    // when the target exists and is appended to.
    QString partPath() const { return m_appending ? QString() : m_file.fileName(); }
    qint64 bytesWritten() const { return m_written; }

private:
    void openNew();
    void openExisting();
    void flushBuffer();
    bool restore() noexcept;
    [[noreturn]] void fail(const QString& reason);
    bool stillTheTarget() const;

    QString m_target;
    QFile m_file; // the temporary file, or the target itself when appending
    QByteArray m_buffer;
    bool m_appending = false;
    bool m_created = false; // the temporary file exists and is ours
    qint64 m_formerSize = 0;
    qint64 m_written = 0;
    bool m_finished = false;
};

// A piece of a file name taken from a user name or a typed value, safe to place before a
// fixed suffix: path separators, characters that file systems refuse and control
// characters become "_", as do leading dots; at most 64 characters are kept.
QString safeFileNamePart(const QString& text);

// Appends bytes to a file (created when missing) in one transaction; throws IoError.
void appendToFile(const QString& path, const QByteArray& bytes);

} // namespace tavrino
