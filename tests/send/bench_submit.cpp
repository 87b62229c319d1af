// Submitting 100,000 numbers through the batch window to the local server, end to end
// (ODBC, TDS, the server's staging), beside the floor for the same work: the server
// engine alone running the statements the window sent. Prints figures; not a test.
#include "BenchSupport.h"

#include "Unit5.h"

#include "tst_engine_sink.h"

#include "devserver/engine/platform_engine.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>

using namespace tavrino;
using namespace tavrino::test;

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
    const QStringList staging = sent.filter(QRegularExpression(QStringLiteral("^(exec SendSms_DateSend_Longsms|update t_importtemp)")));
    QString floorError;
    const double floor = engineFloor(staging, &floorError);
    const int staged = fixture.value(QStringLiteral("select sum(mobile_count) from t_importtemp where is_ok = 1")).toInt();

    out << "submission of " << kNumbers << " numbers: " << endToEnd << " s end to end (" << sent.size()
        << " statements, " << staged << " numbers staged complete, box: " << lastMessage(fixture.dialogs()) << ")"
        << Qt::endl;
    out << "floor (the engine alone running the same " << staging.size() << " statements): " << floor << " s"
        << (floorError.isEmpty() ? QString() : QStringLiteral(" (error: %1)").arg(floorError)) << Qt::endl;
    return 0;
}
