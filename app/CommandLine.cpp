#include "CommandLine.h"

#include "FileLocations.h"
#include "TavrinoVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstring>

namespace tavrino {

namespace {

// The description under the usage line: what the program is and where its files are.
QString description(const FileLocations& locations)
{
    QStringList files;
    for (const QString& file : locations.configFiles)
        files << QStringLiteral("  ") + QDir::toNativeSeparators(file);
    return QStringLiteral("Tavrino平台: the desktop client of the bulk-SMS platform.\n\n"
                          "dbconfig.ini (line 2: the server, as host, host,port or host\\instance), "
                          "the first found of:\n%1\nError log and exports: %2")
        .arg(files.join(QLatin1Char('\n')), QDir::toNativeSeparators(locations.logFolder));
}

} // namespace

bool asksForInformation(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

int printInformation(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrino"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRINO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(description(fileLocations(QCoreApplication::applicationDirPath())));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addVersionOption();
    if (!parser.parse(QCoreApplication::arguments())) {
        QTextStream(stderr) << "tavrino: " << parser.errorText() << Qt::endl;
        return 1;
    }
    // Written here rather than by the parser's show functions, which on Windows put a
    // message box in place of the text when no console is attached (Wine, a script).
    QTextStream out(stdout);
    if (parser.isSet(help))
        out << parser.helpText();
    else
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
    return 0;
}

} // namespace tavrino
