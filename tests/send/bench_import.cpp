// Importing a 1,000,000-line number file into the batch window: the time from the click on
// 导入号码 until the list is painted, and peak memory, beside the machine's floor for reading
// the same file (wc -l, best of three); the entries are counted from the list box itself.
// Prints figures and the rows of scripts/bench.sh's table; not a test.
#include "BenchReport.h"
#include "BenchSupport.h"

#include "Unit5.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>

using namespace tavrino;
using namespace tavrino::test;
using namespace tavrino::bench;

namespace {

constexpr int kLines = 1000000;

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

    std::vector<double> floors;
    for (int run = 0; run < 3; ++run)
        floors.push_back(secondsOf([&] {
            QProcess wc;
            wc.setStandardOutputFile(QProcess::nullDevice());
            wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
            wc.waitForFinished(-1);
        }));
    fixture.dialogs().queueFileName(path);
    const double import = secondsOf([&] {
        window.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
        QApplication::processEvents();
    });
    const double peak = peakMegabytes();

    // The entries as the list box holds them: its non-empty lines.
    const QString listed = window.findChild<QPlainTextEdit*>(QStringLiteral("RichEdit1"))->toPlainText();
    const qsizetype entries = listed.isEmpty() ? 0 : listed.split(u'\n', Qt::SkipEmptyParts).size();
    const QString label = window.findChild<QLabel*>(QStringLiteral("Label6"))->text();

    out << "import of " << kLines << " lines: " << import << " s, click to painted list; floor (wc -l, process "
        << "included, best of 3): " << best(floors) << " s" << Qt::endl;
    out << "peak memory: " << peak << " MB (before the import " << before << " MB); entries in the list box: "
        << entries << ", count shown: " << label << Qt::endl;
    limitRow(QStringLiteral("import: 1000000 numbers"), import, QStringLiteral("s"), 3, 0.25, best(floors),
             QStringLiteral("wc -l"));
    limitRow(QStringLiteral("import: peak memory"), peak, QStringLiteral("MB"), 0, 150);
    checkRow(QStringLiteral("import: entries in the list box"), QString::number(entries),
             QStringLiteral("%1 lines in the file").arg(kLines), QStringLiteral("every line, count shown equal"),
             entries == kLines && label == QString::number(kLines));
    return 0;
}
