// tavrino-testhost: serves the tests of the Windows build, run under Wine, with fresh local
// platforms and link relays (TestHost.h). Prints "listening on 127.0.0.1:<port>"; ends on
// SIGINT or SIGTERM.
#include "TestHost.h"

#include "devserver/tds/server.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    devserver::ServerOptions options;
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    options.port = portAt > 0 ? quint16(args.value(portAt + 1).toUInt()) : 0;

    // The signals end the program at once; the platforms are in memory only.
    std::signal(SIGINT, [](int) { std::_Exit(0); });
    std::signal(SIGTERM, [](int) { std::_Exit(0); });

    tavrino::test::TestHost host;
    devserver::Server server(host, options);
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "tavrino-testhost: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "listening on 127.0.0.1:" << server.port() << Qt::endl;
    return app.exec();
}
