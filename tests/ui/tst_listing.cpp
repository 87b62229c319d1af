// A listing against the local server through the real driver: rows handed over in blocks
// while they arrive (also while the result stalls), the model emptied only once the
// statement is accepted, a stop that keeps what arrived, a row the reader refuses, and
// closing the window.
#include "DatabaseSession.h"
#include "GridModel.h"
#include "Listing.h"
#include "RowCursor.h"
#include "devserver/local_platform.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>


using namespace tavrino;
using namespace std::chrono_literals;

namespace {

constexpr int kRows = 40000; // more than two blocks

// Reads column n as a number and msg as text; refuses the row whose n is `refused`.
class TestReader : public RowReader
{
public:
    int refused = -1;

    void prepare(db::RowCursor& rows) override
    {
        m_n = rows.column(QStringLiteral("n"));
        m_msg = rows.column(QStringLiteral("msg"));
    }
    void read(const db::RowCursor& rows, GridBlock& block) override
    {
        const qint64 n = *rows.integer(m_n);
        block.setNumber(0, n);
        if (n == refused)
            throw Error(QStringLiteral("refused row %1").arg(n));
        block.setText(1, rows.text(m_msg));
    }

private:
    int m_n = -1;
    int m_msg = -1;
};

} // namespace

class TestListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listsEveryRowInBlocks();
    void rejectedStatementKeepsTheModel();
    void refusedRowKeepsRoomForTheResult();
    void rowsShowWhileTheResultStallsAndAStopKeepsThem();
    void closingTheWindowStops();

private:
    QString connectionString() const;
    Listing::Outcome run(Listing& listing, std::unique_ptr<TestReader> reader, const QString& sql);
    QString select() const { return QStringLiteral("select id as n, msg from t_SysTongzhi order by id"); }

    std::unique_ptr<devserver::LocalPlatform> m_platform;
    std::unique_ptr<QWidget> m_window;
    GridModel* m_model = nullptr;
};

void TestListing::initTestCase()
{
    devserver::LocalPlatformOptions options;
    options.builtInSegments = true;
    m_platform = std::make_unique<devserver::LocalPlatform>(options);
    QString error;
    QVERIFY2(m_platform->start(&error), qPrintable(error));
    QVERIFY(m_platform->engine().exec(QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
        "INSERT INTO t_SysTongzhi(id, msg) SELECT x, '通知 ' || x FROM c").arg(kRows)));
}

void TestListing::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->show();
    m_model = new GridModel({{"n", CellKind::Number}, {"msg", CellKind::Text}}, m_window.get());
    m_model->appendRow({"old", "row"});
}

QString TestListing::connectionString() const
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=jzz_eikw@gwea588044;User ID=sms_user;"
                          "Initial Catalog=pushsms0718;Data Source=127.0.0.1,%1")
        .arg(m_platform->port());
}

Listing::Outcome TestListing::run(Listing& listing, std::unique_ptr<TestReader> reader, const QString& sql)
{
    QSignalSpy finished(&listing, &Listing::finished);
    listing.start({connectionString(), 30, sql, 30}, std::move(reader));
    if (!finished.wait(60000))
        return Listing::Outcome::Failed;
    return finished.first().first().value<Listing::Outcome>();
}

void TestListing::listsEveryRowInBlocks()
{
    Listing listing(m_model, m_window.get());
    QSignalSpy started(&listing, &Listing::started);
    QSignalSpy arrived(&listing, &Listing::arrived);
    QCOMPARE(run(listing, std::make_unique<TestReader>(), select()), Listing::Outcome::Completed);
    QCOMPARE(started.size(), 1);
    QVERIFY2(arrived.size() >= 3, qPrintable(QString::number(arrived.size())));
    QCOMPARE(m_model->rowCount(), kRows);
    for (int row : {0, 16383, 16384, kRows - 1}) {
        QCOMPARE(m_model->text(row, 0), QString::number(row + 1));
        QCOMPARE(m_model->text(row, 1), QStringLiteral("通知 %1").arg(row + 1));
    }
    QVERIFY(!listing.isRunning());
}

void TestListing::rejectedStatementKeepsTheModel()
{
    Listing listing(m_model, m_window.get());
    QSignalSpy started(&listing, &Listing::started);
    QCOMPARE(run(listing, std::make_unique<TestReader>(), QStringLiteral("select n from no_such_table")),
             Listing::Outcome::Failed);
    QVERIFY2(listing.errorText().contains(QStringLiteral("no_such_table")), qPrintable(listing.errorText()));
    QCOMPARE(started.size(), 0);
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->text(0, 1), QStringLiteral("row"));
}

// The refused row keeps the cells written before the refusal; the rows after it stay
// empty, and the grid has room for the whole result.
void TestListing::refusedRowKeepsRoomForTheResult()
{
    Listing listing(m_model, m_window.get());
    auto reader = std::make_unique<TestReader>();
    reader->refused = 20000;
    QCOMPARE(run(listing, std::move(reader), select()), Listing::Outcome::Failed);
    QCOMPARE(listing.errorText(), QStringLiteral("refused row 20000"));
    QCOMPARE(m_model->rowCount(), kRows);
    QCOMPARE(m_model->text(19998, 1), QStringLiteral("通知 19999"));
    QCOMPARE(m_model->text(19999, 0), QStringLiteral("20000"));
    QCOMPARE(m_model->text(19999, 1), QString());
    QCOMPARE(m_model->text(20000, 0), QString());
    QCOMPARE(m_model->rows().blankRows(), kRows - 20000);
}

// A result that stalls after 1000 rows: those rows show while the listing still runs; a
// stop then keeps them.
void TestListing::rowsShowWhileTheResultStallsAndAStopKeepsThem()
{
    m_platform->server().holdResults(QStringLiteral("^select id as n"), 1000);
    Listing listing(m_model, m_window.get());
    QSignalSpy finished(&listing, &Listing::finished);
    listing.start({connectionString(), 30, select(), 30}, std::make_unique<TestReader>());
    QTRY_COMPARE(m_model->rowCount(), 1000);
    QVERIFY(listing.isRunning());
    QCOMPARE(m_model->text(999, 1), QStringLiteral("通知 1000"));
    listing.stop();
    QVERIFY(finished.wait());
    m_platform->server().holdResults(QStringLiteral("^select id as n"), 0);
    QCOMPARE(finished.first().first().value<Listing::Outcome>(), Listing::Outcome::Stopped);
    QCOMPARE(m_model->rowCount(), 1000);
    QVERIFY(listing.errorText().isEmpty());

    // The listing's connection is closed and the next listing runs as usual.
    QCOMPARE(run(listing, std::make_unique<TestReader>(), select()), Listing::Outcome::Completed);
    QCOMPARE(m_model->rowCount(), kRows);
}

// Closing the window stops the listing; a statement the server still holds is cancelled
// there, so the stop does not wait for it.
void TestListing::closingTheWindowStops()
{
    m_platform->server().delayStatements(QStringLiteral("^select id as n"), 600s);
    Listing listing(m_model, m_window.get());
    QSignalSpy finished(&listing, &Listing::finished);
    m_platform->server().clearJournal();
    listing.start({connectionString(), 30, select(), 900}, std::make_unique<TestReader>());
    QTRY_VERIFY(m_platform->server().journalTexts().contains(select()));
    m_window->close();
    QVERIFY(finished.wait());
    QCOMPARE(finished.first().first().value<Listing::Outcome>(), Listing::Outcome::Stopped);
    QCOMPARE(m_model->rowCount(), 0);
    m_platform->server().delayStatements(QStringLiteral("^select id as n"), 0s);
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
