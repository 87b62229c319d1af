// Files written in one transaction: a new file appears whole under its name or not at
// all, an existing file gets everything appended or keeps its former bytes; tried on
// real faults (a full device, a file size limit, a removed folder, no permission).
#include "DbError.h"
#include "FileTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrino;

namespace {

const QByteArray kBefore = "line one\r\nline two\r\n";
constexpr int kPieces = 300;
const QByteArray kPiece = QByteArray(4096, 'n');

enum class Fault { SizeLimit, RemovedFolder, NoPermission, FullDevice };

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Every entry of the folder with its bytes; a link is listed by what it points to, a
// missing folder as nothing.
QMap<QString, QByteArray> folderState(const QString& folder)
{
    QMap<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink()) {
            state.insert(entry.fileName(), "-> " + QFile::encodeName(entry.symLinkTarget()));
            continue;
        }
        QFile file(entry.filePath());
        state.insert(entry.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return state;
}

// The file system's permission checks apply even to root while this lives: file access
// runs as an unprivileged user (its own thread only).
class Unprivileged
{
public:
    Unprivileged() : m_wasRoot(::geteuid() == 0)
    {
        if (m_wasRoot)
            ::setfsuid(65534);
    }
    ~Unprivileged()
    {
        if (m_wasRoot)
            ::setfsuid(0);
    }

private:
    bool m_wasRoot;
};

// Writes past the given size fail as on a device that is full (EFBIG instead of SIGXFSZ).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit limited{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

void writePieces(FileTransaction& file)
{
    for (int i = 0; i < kPieces; ++i)
        file.write(kPiece);
}

} // namespace

class TestFileTransaction : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void writesTheWholeFile_data();
    void writesTheWholeFile();
    void uncommittedLeavesTheTarget_data();
    void uncommittedLeavesTheTarget();
    void failureLeavesTheTarget_data();
    void failureLeavesTheTarget();
    void neverReplacesAFileThatAppeared();
    void safeFileNamePart_data();
    void safeFileNamePart();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("log")); }
    QString target() const { return QDir(folder()).filePath(QStringLiteral("u-mo-20260314.txt")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileTransaction::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("log")));
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                             | QFile::ExeOther);
}

void TestFileTransaction::writesTheWholeFile_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("a new file") << false;
    QTest::newRow("appended to an existing file") << true;
}

// Many small writes, more than the buffer holds; no temporary file is left behind.
void TestFileTransaction::writesTheWholeFile()
{
    QFETCH(bool, existing);
    if (existing)
        writeFile(target(), kBefore);
    FileTransaction file(target());
    for (int i = 0; i < 20000; ++i)
        file.write(QByteArray::number(i) + "\r\n");
    QCOMPARE(QFileInfo::exists(target()), existing);
    file.commit();

    QByteArray expected = existing ? kBefore : QByteArray();
    for (int i = 0; i < 20000; ++i)
        expected += QByteArray::number(i) + "\r\n";
    QCOMPARE(folderState(folder()), (QMap<QString, QByteArray>{{QFileInfo(target()).fileName(), expected}}));
    QCOMPARE(file.bytesWritten(), expected.size() - (existing ? kBefore.size() : 0));
}

void TestFileTransaction::uncommittedLeavesTheTarget_data()
{
    writesTheWholeFile_data();
}

void TestFileTransaction::uncommittedLeavesTheTarget()
{
    QFETCH(bool, existing);
    if (existing)
        writeFile(target(), kBefore);
    const QMap<QString, QByteArray> before = folderState(folder());
    {
        FileTransaction file(target());
        writePieces(file); // part of it has reached the file
    }
    QCOMPARE(folderState(folder()), before);

    FileTransaction file(target());
    file.write("x");
    file.rollback();
    QCOMPARE(folderState(folder()), before);
}

void TestFileTransaction::failureLeavesTheTarget_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("new file, file size limit") << Fault::SizeLimit << false << "File too large";
    QTest::newRow("existing file, file size limit") << Fault::SizeLimit << true << "File too large";
    QTest::newRow("new file, folder removed") << Fault::RemovedFolder << false << "No such file or directory";
    QTest::newRow("existing file, folder removed") << Fault::RemovedFolder << true << "文件夹已被删除或移走";
    QTest::newRow("new file, no permission") << Fault::NoPermission << false << "Permission denied";
    QTest::newRow("existing file, no permission") << Fault::NoPermission << true << "Permission denied";
    QTest::newRow("existing file on a full device") << Fault::FullDevice << true << "No space left on device";
}

// The fault strikes after part of the bytes has reached the file where it can: the
// transaction throws with the target and the reason, and the folder holds what it held.
void TestFileTransaction::failureLeavesTheTarget()
{
    QFETCH(Fault, fault);
    QFETCH(bool, existing);
    QFETCH(QString, reason);
    if (fault == Fault::FullDevice)
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), target()));
    else if (existing)
        writeFile(target(), kBefore);
    if (fault == Fault::NoPermission) {
        QVERIFY(QFile::setPermissions(target(), QFile::ReadOwner | QFile::ReadOther) || !existing);
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    }
    const QMap<QString, QByteArray> before = folderState(folder());

    QString message;
    try {
        std::unique_ptr<Unprivileged> unprivileged;
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == Fault::NoPermission)
            unprivileged = std::make_unique<Unprivileged>();
        if (fault == Fault::SizeLimit)
            limit = std::make_unique<FileSizeLimit>(kBefore.size() + 100 * 1024);
        FileTransaction file(target());
        writePieces(file);
        if (fault == Fault::RemovedFolder)
            QVERIFY(QDir(folder()).removeRecursively());
        file.commit();
    } catch (const IoError& error) {
        message = error.text();
    }
    QVERIFY2(message.contains(QDir::toNativeSeparators(target())), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("文件保持原样")), qPrintable(message));
    const QMap<QString, QByteArray> expected = fault == Fault::RemovedFolder ? QMap<QString, QByteArray>() : before;
    QCOMPARE(folderState(folder()), expected);
}

// A file that took the name while a new one was written stays untouched.
void TestFileTransaction::neverReplacesAFileThatAppeared()
{
    FileTransaction file(target());
    file.write("mine");
    writeFile(target(), kBefore);
    QVERIFY_THROWS_EXCEPTION(IoError, file.commit());
    QCOMPARE(folderState(folder()), (QMap<QString, QByteArray>{{QFileInfo(target()).fileName(), kBefore}}));
}

void TestFileTransaction::safeFileNamePart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::newRow("ordinary name") << "abc" << "abc";
    QTest::newRow("Chinese and blanks stay") << " 张 三 " << " 张 三 ";
    QTest::newRow("path separators") << "a/b\\c" << "a_b_c";
    QTest::newRow("going up") << "../../etc" << "___.._etc";
    QTest::newRow("leading dots, inner dots stay") << "..a.b" << "__a.b";
    QTest::newRow("characters Windows refuses") << "a:b*c?d\"e<f>g|h" << "a_b_c_d_e_f_g_h";
    QTest::newRow("control characters") << QString("a\tb\nc") + QChar(0x7F) << "a_b_c_";
    QTest::newRow("long name cut") << QString(70, 'x') << QString(64, 'x');
    QTest::newRow("cut keeps a surrogate pair whole")
        << QString(63, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80") << QString(63, 'x');
}

void TestFileTransaction::safeFileNamePart()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QCOMPARE(tavrino::safeFileNamePart(text), part);
}

QTEST_GUILESS_MAIN(TestFileTransaction)
#include "tst_filetransaction.moc"
