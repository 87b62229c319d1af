// Importing a 1,000,000-line number file into the batch window: time and peak memory,
// beside the machine's floor for reading the same file (wc -l). Prints figures; not a test.
#include "BenchSupport.h"

#include "Unit5.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>

using namespace tavrino;
using namespace tavrino::test;

namespace {

constexpr int kLines = 1000000;

// The process's peak resident memory so far, in MB (VmHWM).
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

QByteArray numberFile()
{
    QByteArray content;
    content.reserve(kLines * 13);
    for (int i = 0; i < kLines; ++i)
        content += QByteArray::number(13000000000LL + i) + "\r\n";
    return content;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SendFixture fixture;
    if (!startLoggedIn(fixture, 0, out))
        return 1;
    auto& window = fixture.open<TFrmsy2>(QStringLiteral("N11"));
    const QString path = fixture.writeFile(QStringLiteral("million.txt"), numberFile());
    const double before = peakMegabytes();

    const double floor = secondsOf([&] { QProcess::execute(QStringLiteral("wc"), {QStringLiteral("-l"), path}); });
    fixture.dialogs().queueFileName(path);
    const double import = secondsOf([&] { window.findChild<QPushButton*>(QStringLiteral("Button3"))->click(); });
    const double repaint = secondsOf([] { QApplication::processEvents(); });

    out << "import of " << kLines << " lines: " << import << " s (then first repaint " << repaint
        << " s); floor (wc -l, process included): " << floor << " s" << Qt::endl;
    out << "peak memory: " << peakMegabytes() << " MB (before the import " << before << " MB); entries shown: "
        << window.findChild<QLabel*>(QStringLiteral("Label6"))->text() << Qt::endl;
    return 0;
}
