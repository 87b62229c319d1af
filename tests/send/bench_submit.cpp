// Submitting 100,000 numbers through the batch window to the local server, end to end
// (the window, ODBC, TDS, the server's staging), beside the floor for the same work: the
// server's own staging time, its engine alone running every statement the window sent, in
// order, on a fresh database (best of three). Prints figures and the rows of
// scripts/bench.sh's table; not a test.
#include "BenchReport.h"
#include "BenchSupport.h"

#include "Unit5.h"

#include "tst_engine_sink.h"

#include "devserver/engine/platform_engine.h"

#include <QApplication>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>

using namespace tavrino;
using namespace tavrino::test;
using namespace tavrino::bench;

namespace {

constexpr int kNumbers = 100000;

// Runs the statements on a fresh engine and returns the seconds they took.
double engineFloor(const QStringList& statements, QString* firstError)
{
    devserver::PlatformEngine engine;
    engine.open();
    engine.exec(QStringLiteral("INSERT INTO T_User (username, userpsw, balance) VALUES ('u1', 'pw', 1000000000)"));
    auto session = engine.openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"));
    devserver::testing::RecordingSink sink;
    const double seconds = secondsOf([&] {
        for (const QString& statement : statements)
            session->executeBatch(statement, sink);
    });
    *firstError = sink.firstError();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SendFixture fixture;
    if (!startLoggedIn(fixture, 1000000000, out))
        return 1;
    auto& window = fixture.open<TFrmsy2>(QStringLiteral("N11"));
    fixture.dialogs().queueFileName(
        fixture.writeFile(QStringLiteral("numbers.txt"), SendFixture::numbers(kNumbers).join(QStringLiteral("\r\n")).toLatin1()));
    window.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("【测试】批量提交性能测试。退订回T"));
    fixture.server().clearJournal();

    const double endToEnd = secondsOf([&] { window.findChild<QPushButton*>(QStringLiteral("Button4"))->click(); });

    const QStringList sent = fixture.journal();
    std::vector<double> floors;
    QString floorError;
    for (int run = 0; run < 3; ++run)
        floors.push_back(engineFloor(sent, &floorError));
    const int staged = fixture.value(QStringLiteral("select sum(mobile_count) from t_importtemp where is_ok = 1")).toInt();
    QMap<QString, int> kinds;
    for (const QString& statement : sent)
        ++kinds[statement.section(u' ', 0, 1)];

    out << "submission of " << kNumbers << " numbers: " << endToEnd << " s end to end (" << sent.size()
        << " statements, " << staged << " numbers staged complete, box: " << lastMessage(fixture.dialogs()) << ")"
        << Qt::endl;
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        out << "  " << kind.value() << " x " << kind.key() << Qt::endl;
    out << "floor (the engine alone running the same " << sent.size() << " statements, best of 3): " << best(floors)
        << " s" << (floorError.isEmpty() ? QString() : QStringLiteral(" (error: %1)").arg(floorError)) << Qt::endl;
    ratioRow(QStringLiteral("submit: 100000 numbers"), endToEnd, best(floors), QStringLiteral("s"), 3, 1.3);
    checkRow(QStringLiteral("submit: numbers staged"), QString::number(staged),
             floorError.isEmpty() ? QStringLiteral("floor replay clean") : QStringLiteral("floor replay failed"),
             QStringLiteral("%1, complete").arg(kNumbers), staged == kNumbers && floorError.isEmpty());
    return 0;
}
