// The batch-submission window against the local platform: the calls of a batch, what the
// window shows during and after it, the checks and what a failure leaves behind, and
// batch numbers taken by two clients at once.
#include "SendFixture.h"

#include "DatabaseSession.h"
#include "DbConfig.h"
#include "SendQueries.h"
#include "Unit5.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringEncoder>

#include <set>
#include <thread>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// Journal text for taking a batch number: it raises t_pid by one and returns the value before the
// raise, so one batch moves the fixture's pid from kFirstPid to kFirstPid + 1.
const QString kTakePid = QStringLiteral("update t_pid set pid=pid+1 output deleted.pid");
// Forbidden-word read. It heads every journal that reaches the word check, refusals after that
// check included.
const QString kWords = QStringLiteral("select * from msg_NotSend");
// Label17 while a batch runs. After a failed group it is left showing.
const QString kWait = QStringLiteral("系统提交过程中,请勿关闭或退出,谢谢合作!");
// Label17 after a batch of 400 or more numbers. Smaller batches leave it empty, as in the rows "1"
// and "399".
const QString kDone = QStringLiteral("该批号码已成功提交,可以正常关闭或退出!");

// The group call as the server must receive it.
QString groupCall(const QStringList& numbers, const QString& message, int billing, int mode, const QString& time)
{
    // The first arg fills %1 and %2; the later ones fill %3 to %6 in turn. Each number is followed
    // by a comma, and an empty list gives an empty field. For {"a","b"}, "abc", billing 1, mode 1
    // and time t, this gives "...'u1','a,b,','abc',17,2,1,1,'t'". Mode 1 is used for immediate
    // batches and mode 2 for scheduled ones.
    return QStringLiteral("exec SendSms_DateSend_Longsms 'u1','%1','%2',17,%3,%4,%5,'%6'")
        .arg(numbers.isEmpty() ? QString() : numbers.join(',') + ',', message)
        .arg(numbers.size())
        .arg(billing)
        .arg(mode)
        .arg(time);
}

// Every line ends in CRLF, the last one too. An empty list gives an empty file, not a lone CRLF.
QByteArray fileOf(const QStringList& lines)
{
    return lines.isEmpty() ? QByteArray() : lines.join("\r\n").toLatin1() + "\r\n";
}

} // namespace

// Each slot drives the N11 window through one SendFixture, which is started once and cleaned after
// each slot.
class TestBatchSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void batches_data();
    void batches();
    void scheduled_data();
    void scheduled();
    void refusals_data();
    void refusals();
    void balanceWithoutUserRow();
    void failureInTheThirdGroup();
    void listAndMessageAsAtTheClick();
    void import();
    void importOfOtherFiles_data();
    void importOfOtherFiles();
    void clearAndExit();
    void twoClientsNeverShareABatchNumber();
    void lostReply_data();
    void lostReply();
    void unsettledLossStopsAndOffersTheRest();
    void importHeldDuringHandOver();

private:
    // qFatal aborts the whole run, because a reference return has no way to report a failed reset.
    TFrmsy2& openWindow(qint64 balance, const QStringList& forbidden = {});
    // Queues the path first so that the window's own file dialog, opened by Button3, receives it.
    // The path is returned for checks on messages that quote it.
    QString importFile(TFrmsy2& window, const QByteArray& content);
    void submit(TFrmsy2& window) { button(window, "Button4")->click(); }
    static QPushButton* button(TFrmsy2& window, const char* name) { return window.findChild<QPushButton*>(name); }
    static QString label(TFrmsy2& window, const char* name) { return window.findChild<QLabel*>(name)->text(); }
    static QPlainTextEdit* memo(TFrmsy2& window, const char* name) { return window.findChild<QPlainTextEdit*>(name); }
    static QProgressBar* progress(TFrmsy2& window) { return window.findChild<QProgressBar*>("ProgressBar1"); }
    // The condition is pasted in raw, so "1" counts every row.
    int stagedRows(const QString& table, const QString& condition);
    QStringList stagedNumbers(const QString& table);

    SendFixture m_fixture;
};

void TestBatchSend::initTestCase()
{
    QString error;
    // One platform serves all slots. A start failure stops the run with the fixture's reason.
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void TestBatchSend::cleanup()
{
    // Runs after each slot, so every test opens its own window on reset tables.
    m_fixture.cleanup();
}

TFrmsy2& TestBatchSend::openWindow(qint64 balance, const QStringList& forbidden)
{
    if (!m_fixture.reset(balance, forbidden))
        qFatal("no login");
    return m_fixture.open<TFrmsy2>("N11");
}

QString TestBatchSend::importFile(TFrmsy2& window, const QByteArray& content)
{
    const QString path = m_fixture.writeFile("numbers.txt", content);
    m_fixture.dialogs().queueFileName(path);
    button(window, "Button3")->click();
    return path;
}

int TestBatchSend::stagedRows(const QString& table, const QString& condition)
{
    // Reads the server's tables directly, not through the window.
    return m_fixture.value(QStringLiteral("select count(*) from %1 where %2").arg(table, condition)).toInt();
}

// Every number of the staged rows, in the order staged.
QStringList TestBatchSend::stagedNumbers(const QString& table)
{
    QStringList numbers;
    // Rows are ordered by id, so the groups come back in staging order. SkipEmptyParts drops the
    // empty part after each row's trailing comma.
    for (const QVariantList& row : m_fixture.platform().engine().query("select mobiles from " + table + " order by id"))
        numbers << row.first().toString().split(',', Qt::SkipEmptyParts);
    return numbers;
}

void TestBatchSend::batches_data()
{
    // counts holds the group sizes in journal order; status is Label17 after the batch.
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("billing");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("status");

    QTest::newRow("1") << 1 << "abc" << 1 << QList<int>{1} << "";
    QTest::newRow("399") << 399 << "abc" << 1 << QList<int>{399} << "";
    QTest::newRow("400") << 400 << "abc" << 1 << QList<int>{400} << kDone;
    QTest::newRow("800") << 800 << "abc" << 1 << QList<int>{400, 400} << kDone;
    QTest::newRow("1000") << 1000 << "abc" << 1 << QList<int>{400, 400, 200} << kDone;
    // "it's " plus 70 q's is 75 characters, so two messages are billed. The quote must reach the
    // server doubled.
    QTest::newRow("two messages each, quotes doubled") << 3 << "it's " + QString(70, 'q') << 2 << QList<int>{3} << "";
}

// The balance is exactly N x P. Each group is one call under the batch number; the
// completion update marks that batch alone.
void TestBatchSend::batches()
{
    QFETCH(int, entries);
    QFETCH(QString, message);
    QFETCH(int, billing);
    QFETCH(QList<int>, counts);
    QFETCH(QString, status);

    // The balance is exactly entries × billing, so a correct batch ends it at 0.
    TFrmsy2& window = openWindow(qint64(entries) * billing);
    // A staged row of the same user and message under pid 5. The completion update must leave it
    // untouched, which shows it filters on the batch number.
    QVERIFY(m_fixture.exec({"insert into t_importtemp(username, pid, msg, is_ok) values ('u1', 5, 'abc', 0)"}));
    const QStringList numbers = SendFixture::numbers(entries);
    importFile(window, fileOf(numbers));
    QCOMPARE(label(window, "Label6"), QString::number(entries));
    memo(window, "Memo1")->setPlainText(message);
    QCOMPARE(label(window, "Label24"), QString::number(billing));
    // Records every progress value, so the steps can be compared, not just the end value.
    QSignalSpy moves(progress(window), &QProgressBar::valueChanged);
    submit(window);

    // Doubled quotes, as a SQL string literal needs.
    const QString quoted = QString(message).replace("'", "''");
    QStringList expected = {kWords, kTakePid};
    QList<int> shown;
    int first = 0;
    // Each group adds its call and a count query. shown collects the running totals: for 1000
    // entries, calls for numbers 0–399, 400–799 and 800–999, and shown 400, 800, 1000.
    for (const int count : counts) {
        expected << groupCall(numbers.mid(first, count), quoted, billing, 1, "2008-02-01 00:00:00")
                 << "select count(*) as kk from t_importtemp where username='u1' and pid=17 and msg='" + quoted + "'";
        first += count;
        shown << first;
    }
    // A single completion update, only after every group.
    expected << "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='" + quoted + "'";
    QCOMPARE(m_fixture.journal(), expected);

    QList<int> moved;
    for (const QList<QVariant>& move : moves)
        moved << move.first().toInt();
    // Below 400 numbers the bar moves once per number: 3 entries give 1, 2, 3 instead of one step
    // for the group.
    if (entries < 400)
        shown = QList<int>();
    for (int i = 1; entries < 400 && i <= entries; ++i)
        shown << i;
    QCOMPARE(moved, shown);
    QCOMPARE(progress(window)->maximum(), entries);
    QCOMPARE(label(window, "Label10"), QString::number(entries));
    QCOMPARE(label(window, "Label12"), QString::number(entries));
    QCOMPARE(label(window, "Label17"), status);
    // Success is reported with a Question icon. Only Button2 stays usable afterwards.
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("号码已成功提交!"));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Question);
    QVERIFY(button(window, "Button2")->isEnabled());
    QVERIFY(!button(window, "Button4")->isEnabled());
    QVERIFY(!button(window, "Button5")->isEnabled());

    // Exactly one batch number is taken for all groups.
    QCOMPARE(m_fixture.pid(), kFirstPid + 1);
    // One staged row per group, all completed. Their mobile_count values add up to the entries.
    QCOMPARE(stagedRows("t_importtemp", "pid = 17 and is_ok = 1"), counts.size());
    QCOMPARE(stagedRows("t_importtemp", "pid = 17 and is_ok <> 1"), 0);
    QCOMPARE(stagedRows("t_importtemp", "pid = 5 and is_ok = 0"), 1);
    QCOMPARE(m_fixture.value("select sum(mobile_count) from t_importtemp where pid = 17").toInt(), entries);
    QCOMPARE(m_fixture.value("select balance from T_User").toInt(), 0);
}

void TestBatchSend::scheduled_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("accepted");
    // The time goes to the server untrimmed; text of blanks only is refused like empty text.
    QTest::newRow("as typed, blanks kept") << " 2026-12-24 10:30:00 " << true;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("empty") << "" << false;
}

void TestBatchSend::scheduled()
{
    QFETCH(QString, time);
    QFETCH(bool, accepted);

    TFrmsy2& window = openWindow(100);
    importFile(window, "13900000000\r\n13900000001");
    memo(window, "Memo1")->setPlainText("abc");
    // Choosing the scheduled mode moves the focus to Edit2.
    window.findChild<QRadioButton*>("RadioButton2")->click();
    QCOMPARE(window.focusWidget(), window.findChild<QLineEdit*>("Edit2"));
    window.findChild<QLineEdit*>("Edit2")->setText(time);
    submit(window);

    // A refused time sends nothing at all, not even the word read, and Button4 stays usable.
    if (!accepted) {
        QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("定时发送时间不能为空!"));
        QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Information);
        QVERIFY(m_fixture.journal().isEmpty());
        QVERIFY(button(window, "Button4")->isEnabled());
        return;
    }
    // Scheduled batches use mode 2 and the _datesend table for the call, the count and the
    // completion.
    QCOMPARE(m_fixture.journal(),
             QStringList({kWords, kTakePid, groupCall({"13900000000", "13900000001"}, "abc", 1, 2, time),
                          "select count(*) as kk from t_importtemp_datesend where username='u1' and pid=17 and msg='abc'",
                          "update t_importtemp_datesend set is_ok=1 where username='u1' and pid=17 and msg='abc'"}));
    // The server stores the parsed time, without the blanks that were sent.
    QCOMPARE(stagedRows("t_importtemp_datesend", "pid = 17 and is_ok = 1 and send_time = '2026-12-24 10:30:00.000'"), 1);
    QCOMPARE(stagedRows("t_importtemp", "1"), 0);
}

void TestBatchSend::refusals_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("entries");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("icon");
    // Icons are stored as int so the column type does not depend on the Dialogs enum.
    QTest::addColumn<bool>("wordsRead"); // the forbidden words were read before the refusal

    const int stop = Dialogs::Stop;
    QTest::newRow("forbidden word") << QString::fromUtf8("代开发票,欢迎") << 3 << qint64(100)
                                    << QString::fromUtf8("群发语中有非法字符:'发票'") << int(Dialogs::NoIcon) << true;
    // Blank-only text is refused as empty, but only after the words were read.
    QTest::newRow("empty text, after the words") << " \n " << 3 << qint64(100) << "短信内容不能为空" << stop << true;
    // A character outside the Basic Multilingual Plane is refused before the word read.
    QTest::newRow("emoji") << QString::fromUtf8("hi😀") << 3 << qint64(100)
                           << QString::fromUtf8("“短信内容”中有无法保存的字符“😀”(U+1F600),请删除或改用其他字符。") << stop << false;
    QTest::newRow("list emptied") << "abc" << 0 << qint64(100) << "手机号码不能为空" << stop << true;
    // 71 characters bill two messages each, so 3 numbers need 6 and a balance of 5 is one short.
    QTest::newRow("balance one short of N x P") << QString(71, 'x') << 3 << qint64(5) << "短信发送余额不足,请先充值!"
                                                << int(Dialogs::Information) << true;
}

// A refusal writes nothing, takes no batch number and leaves "确定" usable.
void TestBatchSend::refusals()
{
    QFETCH(QString, message);
    QFETCH(int, entries);
    QFETCH(qint64, balance);
    QFETCH(int, icon);
    QFETCH(bool, wordsRead);

    TFrmsy2& window = openWindow(balance, {QString::fromUtf8("发票")});
    // At least one number is imported because an empty file is refused at the import. The list is
    // then cleared directly to reach the submit check.
    importFile(window, fileOf(SendFixture::numbers(std::max(entries, 1))));
    if (entries == 0)
        memo(window, "RichEdit1")->clear(); // an empty file is refused at the import
    memo(window, "Memo1")->setPlainText(message);
    submit(window);

    QTEST(lastMessage(m_fixture.dialogs()), "shown");
    QCOMPARE(int(m_fixture.dialogs().messages().last().icon), icon);
    QCOMPARE(m_fixture.journal(), wordsRead ? QStringList{kWords} : QStringList());
    // A refusal leaves the batch counter untouched.
    QCOMPARE(m_fixture.pid(), kFirstPid);
    QVERIFY(button(window, "Button4")->isEnabled());
    QVERIFY(button(window, "Button5")->isEnabled());
    QCOMPARE(stagedRows("t_importtemp", "1"), 0);
}

// No t_user row: the balance cannot be read, and the submission stops with an error.
void TestBatchSend::balanceWithoutUserRow()
{
    // Reset and open are split so the user row can be deleted before the window reads the balance.
    // Label14 then stays empty.
    QVERIFY(m_fixture.reset(100));
    QVERIFY(m_fixture.exec({"delete from T_User"}));
    TFrmsy2& window = m_fixture.open<TFrmsy2>("N11");
    QCOMPARE(label(window, "Label14"), QString());
    importFile(window, "13900000000\r\n");
    memo(window, "Memo1")->setPlainText("abc");
    submit(window);

    // The text comes from converting the empty balance text to an integer, after the words were
    // read.
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("'' is not a valid integer value."));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Stop);
    QCOMPARE(m_fixture.journal(), QStringList{kWords});
    QCOMPARE(m_fixture.pid(), kFirstPid);
}

// Two groups stay staged without the completion; the window keeps the state of that moment.
void TestBatchSend::failureInTheThirdGroup()
{
    TFrmsy2& window = openWindow(1000);
    const QStringList numbers = SendFixture::numbers(1000);
    importFile(window, fileOf(numbers));
    memo(window, "Memo1")->setPlainText("abc");
    // Matches only the third group's call: its first number is numbers[800], and the trailing
    // comma keeps the pattern from matching a longer number.
    m_fixture.server().failNext("SendSms_DateSend_Longsms 'u1','" + numbers.at(800) + ",", 50000, "group refused");
    submit(window);

    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
    QVERIFY(lastMessage(m_fixture.dialogs()).endsWith("group refused."));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Stop);
    // Word read and take (2), plus call and count for two groups (4), plus the refused third call
    // (1).
    QCOMPARE(m_fixture.journal().size(), 2 + 2 * 2 + 1);
    QVERIFY(!m_fixture.journal().last().startsWith("update"));
    // Both finished groups stay staged and unmarked, because the completion never ran.
    QCOMPARE(stagedRows("t_importtemp", "pid = 17 and is_ok = 0"), 2);
    QCOMPARE(stagedRows("t_importtemp", "pid = 17 and is_ok = 1"), 0);
    QCOMPARE(m_fixture.pid(), kFirstPid + 1);
    // Progress, count and status freeze at the 800 numbers sent. No button is usable, and the
    // dataset is closed.
    QCOMPARE(label(window, "Label12"), QStringLiteral("800"));
    QCOMPARE(progress(window)->value(), 800);
    QCOMPARE(label(window, "Label17"), kWait);
    QVERIFY(!button(window, "Button2")->isEnabled());
    QVERIFY(!button(window, "Button4")->isEnabled());
    QVERIFY(!button(window, "Button5")->isEnabled());
    QVERIFY(!m_fixture.platform().program().session().ADODs1.isActive());
}

// The list is taken with its empty middle line and trimmed entries, the message trimmed;
// the billing count is that of the text as typed (blanks count).
void TestBatchSend::listAndMessageAsAtTheClick()
{
    TFrmsy2& window = openWindow(100);
    // The lines "1", "" and " 3 " count as three entries. The call carries "1,,3,": the empty
    // entry is kept and the blanks are trimmed.
    importFile(window, "1\r\n\r\n 3 \r\n");
    QCOMPARE(label(window, "Label6"), QStringLiteral("3"));
    // Two blanks, 69 a's and a newline make 72 characters, so two messages are billed, yet the
    // call carries only the 69 a's.
    memo(window, "Memo1")->setPlainText("  " + QString(69, 'a') + "\n");
    QCOMPARE(label(window, "Label24"), QStringLiteral("2"));
    submit(window);

    // Index 2 is the first group call, after the word read and the take.
    QCOMPARE(m_fixture.journal().at(2),
             QStringLiteral("exec SendSms_DateSend_Longsms 'u1','1,,3,','%1',17,3,2,1,'2008-02-01 00:00:00'")
                 .arg(QString(69, 'a')));
}

// An import replaces the list, counts it and makes "确定" and "清除" usable; a cancelled
// dialog keeps the list but counts it again; an unreadable file changes nothing.
void TestBatchSend::import()
{
    TFrmsy2& window = openWindow(100);
    // Nothing can be submitted before an import.
    QVERIFY(!button(window, "Button4")->isEnabled());
    // CRLF, LF and a lone CR each end a line. The list shown always ends with a newline.
    importFile(window, QByteArray("\xD5\xC5\r\n2\n3\r4\r\n"));
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QString::fromUtf8("张\n2\n3\n4\n"));
    QCOMPARE(label(window, "Label6"), QStringLiteral("4"));
    QVERIFY(button(window, "Button4")->isEnabled());

    memo(window, "RichEdit1")->setPlainText("9\n8");
    button(window, "Button4")->setEnabled(false);
    // No queued name is read as a cancelled dialog. The list stays, but Label6 is recounted from
    // it (9 and 8 give 2) and Button4 is enabled again, with no message.
    button(window, "Button3")->click(); // cancelled: no file queued
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QStringLiteral("9\n8"));
    QCOMPARE(label(window, "Label6"), QStringLiteral("2"));
    QVERIFY(button(window, "Button4")->isEnabled());
    QVERIFY(m_fixture.dialogs().messages().isEmpty());

    button(window, "Button4")->setEnabled(false);
    // A directory that does not exist below a written file, so both the window and this QFile fail
    // to open it.
    QFile missing(m_fixture.writeFile("gone.txt", "1") + ".missing/x.txt");
    QVERIFY(!missing.open(QIODevice::ReadOnly)); // the system's own text for it, on any system
    m_fixture.dialogs().queueFileName(missing.fileName());
    button(window, "Button3")->click();
    const QString systemText = missing.errorString();
    // The window shows the system's error text, adding a full stop only when the text lacks one.
    QCOMPARE(lastMessage(m_fixture.dialogs()), systemText.endsWith(QLatin1Char('.')) ? systemText : systemText + QLatin1Char('.'));
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QStringLiteral("9\n8"));
    QCOMPARE(label(window, "Label6"), QStringLiteral("2"));
    QVERIFY(!button(window, "Button4")->isEnabled());
}

void TestBatchSend::importOfOtherFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("list");  // the list afterwards
    QTest::addColumn<QString>("count"); // Label6 afterwards
    QTest::addColumn<QString>("shown"); // the box, or empty

    // The BOM is written into the file, as a text editor's UTF-16 save would have it.
    QStringEncoder utf16le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString kept = QStringLiteral("9\n8");
    QTest::newRow("Notepad's UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF\xE5\xBC\xA0\r\n2\r\n") << QString::fromUtf8("张\n2\n")
                                              << "2" << "";
    QTest::newRow("Notepad's UTF-16") << QByteArray(utf16le.encode(QString::fromUtf8("张\r\n2"))) << QString::fromUtf8("张\n2")
                                      << "2" << "";
    // The list and count keep the values the test set beforehand, showing the refused file changed
    // nothing.
    QTest::newRow("a spreadsheet under a text file's name")
        << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << kept << "7"
        << "这不是文本格式的号码文件(含有二进制内容),没有导入:";
    QTest::newRow("an empty file") << QByteArray() << kept << "7" << "号码文件中没有号码,没有导入:";
}

// Other encodings are read as they are; a file that is no number list is refused with a
// word, and the list, its count and "确定" stay as they were.
void TestBatchSend::importOfOtherFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, list);
    QFETCH(QString, shown);
    TFrmsy2& window = openWindow(100);
    // Preset list and count, so an import that changes nothing can be told apart from one that
    // reads.
    memo(window, "RichEdit1")->setPlainText("9\n8");
    window.findChild<QLabel*>("Label6")->setText("7");
    const QString path = importFile(window, content);

    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), list);
    QTEST(label(window, "Label6"), "count");
    // Button4 is enabled only by an accepted import.
    QCOMPARE(button(window, "Button4")->isEnabled(), shown.isEmpty());
    if (shown.isEmpty()) {
        QVERIFY(m_fixture.dialogs().messages().isEmpty());
        return;
    }
    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
    // The refusal text is followed by the file's path in native separators.
    QVERIFY2(lastMessage(m_fixture.dialogs()).startsWith(shown + QDir::toNativeSeparators(path)),
             qPrintable(lastMessage(m_fixture.dialogs())));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Stop);
}

// "清除" empties the text and the list only, and is usable again at the next import;
// "退出" clears the window and closes it.
void TestBatchSend::clearAndExit()
{
    TFrmsy2& window = openWindow(100);
    importFile(window, "1\r\n2\r\n");
    memo(window, "Memo1")->setPlainText("abc");
    // After the two numbers are submitted, "清除" is disabled. The next import enables it again.
    submit(window);
    QVERIFY(!button(window, "Button5")->isEnabled());
    importFile(window, "5\r\n");
    QVERIFY(button(window, "Button5")->isEnabled());

    // Clearing empties the text, the list and Label26. Label10, Label6 and the progress keep what
    // the submit and the import left.
    button(window, "Button5")->click();
    QCOMPARE(memo(window, "Memo1")->toPlainText(), QString());
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QString());
    QCOMPARE(label(window, "Label26"), QStringLiteral("0"));
    QCOMPARE(label(window, "Label10"), QStringLiteral("2"));
    QCOMPARE(label(window, "Label6"), QStringLiteral("1"));
    QCOMPARE(progress(window)->value(), 2);

    // "退出" hides the window and empties its status, counts and progress.
    button(window, "Button2")->click();
    QVERIFY(!window.isVisible());
    for (const char* name : {"Label17", "Label10", "Label12", "Label6"})
        QCOMPARE(label(window, name), QString());
    QCOMPARE(progress(window)->value(), 0);
}

void TestBatchSend::twoClientsNeverShareABatchNumber()
{
    QVERIFY(m_fixture.reset(0));
    // Each thread opens its own session to the platform's port, so the takes are concurrent on the
    // server.
    const QString address = QStringLiteral("127.0.0.1,%1").arg(m_fixture.platform().port());
    const QString connection = connectionString(builtInPassword(), builtInLoginName(), address);
    constexpr int kEach = 150;
    // Each thread writes only its own index, and the results are read only after both joins.
    std::vector<qint64> taken[2];
    QString failures[2];
    auto client = [&](int i) {
        // Exceptions are caught and kept per thread, so a failed take is reported instead of
        // ending the run.
        try {
            db::DatabaseSession session;
            session.connect(connection);
            for (int n = 0; n < kEach; ++n)
                taken[i].push_back(send::takeBatchNumber(session.ADODs1));
        } catch (const std::exception& error) {
            failures[i] = QString::fromUtf8(error.what());
        }
    };
    std::thread first(client, 0);
    std::thread second(client, 1);
    first.join();
    second.join();

    QCOMPARE(failures[0], QString());
    QCOMPARE(failures[1], QString());
    // 300 distinct values running from kFirstPid to kFirstPid + 299, with the counter one past the
    // last: no number shared or skipped.
    std::set<qint64> all(taken[0].begin(), taken[0].end());
    all.insert(taken[1].begin(), taken[1].end());
    QCOMPARE(int(all.size()), 2 * kEach);
    QCOMPARE(*all.begin(), kFirstPid);
    QCOMPARE(*all.rbegin(), kFirstPid + 2 * kEach - 1);
    QCOMPARE(m_fixture.pid(), kFirstPid + 2 * kEach);
}

void TestBatchSend::lostReply_data()
{
    QTest::addColumn<QString>("statement");
    // requestLost drops the statement on its way to the server; otherwise only the server's reply
    // is lost.
    QTest::addColumn<bool>("requestLost"); // the statement never reached the server
    QTest::addColumn<bool>("settled");     // the window read the server's tables to settle it
    // A pattern anchored on the group's first number, as in the three group rows below.
    const QString group = QStringLiteral("^exec SendSms_DateSend_Longsms 'u1','%1,");
    QTest::newRow("first group's reply") << group.arg(13900000000LL) << false << true;
    QTest::newRow("second group's reply") << group.arg(13900000400LL) << false << true;
    QTest::newRow("last group's reply") << group.arg(13900000800LL) << false << true;
    QTest::newRow("second group never arrived") << group.arg(13900000400LL) << true << true;
    // A lost take or completion reply ends with no second line in the message.
    QTest::newRow("batch-number take's reply") << "^update t_pid" << false << false;
    QTest::newRow("completion's reply") << "^update t_importtemp set is_ok=1" << false << false;
}

// A link that loses one reply during a 1,000-number batch: each number is staged and
// billed once, under one batch number, the batch is complete, and the user is told.
void TestBatchSend::lostReply()
{
    QFETCH(QString, statement);
    QFETCH(bool, requestLost);
    QFETCH(bool, settled);
    // The relay sits between the window and the server and injects the single loss.
    test::LinkRelay& relay = m_fixture.platform().relay();
    TFrmsy2& window = openWindow(1000);
    const QStringList numbers = SendFixture::numbers(1000);
    importFile(window, fileOf(numbers));
    memo(window, "Memo1")->setPlainText("abc");
    if (requestLost)
        relay.cutBefore(statement);
    else
        relay.loseReplyTo(statement);
    submit(window);

    QCOMPARE(relay.lostReplies(), 1);
    // Every number is staged exactly once, in order, even when the lost group had to be resent.
    QCOMPARE(stagedNumbers("t_importtemp"), numbers);
    // Three groups are completed under a single pid, and the balance reaches 0: each number billed
    // once.
    QCOMPARE(stagedRows("t_importtemp", "is_ok = 1"), 3);
    QCOMPARE(m_fixture.value("select count(distinct pid) from t_importtemp").toInt(), 1);
    QCOMPARE(m_fixture.value("select balance from T_User").toInt(), 0);
    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
    const QStringList told = lastMessage(m_fixture.dialogs()).split('\n');
    QCOMPARE(told.first(), QStringLiteral("号码已成功提交!"));
    // A settled loss adds one line after the usual success text.
    QCOMPARE(told.size(), settled ? 2 : 1);
    if (settled)
        QCOMPARE(told.last(), QStringLiteral("提交中连接曾中断,经核对服务器记录,全部1000个号码均已提交,每个号码只提交一次。"));
    QCOMPARE(label(window, "Label17"), kDone);
    QCOMPARE(label(window, "Label12"), QStringLiteral("1000"));
}

// The server is killed while it answers the second group, so nothing can be read: the
// window stops, says what is staged, unknown and not sent, and saves the numbers not sent
// when asked. Once the server is back, the window works without a restart.
void TestBatchSend::unsettledLossStopsAndOffersTheRest()
{
    test::LinkRelay& relay = m_fixture.platform().relay();
    TFrmsy2& window = openWindow(1000);
    const QStringList numbers = SendFixture::numbers(1000);
    importFile(window, fileOf(numbers));
    memo(window, "Memo1")->setPlainText("abc");
    // Loses the reply to the second group. Stopping the server then keeps the window from reading
    // the tables to settle it.
    relay.loseReplyTo("SendSms_DateSend_Longsms 'u1','13900000400,");
    m_fixture.server().stopListening();
    // Starts with other content, so the saved file shows it was replaced.
    const QString saved = m_fixture.writeFile("not sent.txt", "old");
    // Yes answers the save question; the queued name goes to the save dialog.
    m_fixture.dialogs().queueAnswer(Dialogs::Yes);
    m_fixture.dialogs().queueFileName(saved);
    submit(window);

    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
    const ShownMessage shown = m_fixture.dialogs().messages().last();
    QCOMPARE(shown.icon, Dialogs::Warning);
    QCOMPARE(shown.buttons, Dialogs::Buttons(Dialogs::Yes | Dialogs::No));
    QVERIFY2(shown.text.startsWith(QStringLiteral("号码提交已中断: 与服务器的连接中断")), qPrintable(shown.text));
    // The three ranges: the first group staged, the second unknown, and the rest never sent.
    for (const char* line : {"已提交: 第1至400个号码,共400个",
                             "结果未知: 第401至800个号码,共400个 (服务器未答复,请在日志导出中核对,不要重复提交)",
                             "未提交: 第801至1000个号码,共200个"})
        QVERIFY2(shown.text.contains(QString::fromUtf8(line)), line);
    QVERIFY(shown.text.endsWith(QStringLiteral("是否将未提交的号码保存到文件?")));
    // Two file dialogs: the import and the save.
    QCOMPARE(m_fixture.dialogs().fileDialogs().size(), 2);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only numbers 801 to 1000, CRLF-terminated, replacing the old content.
    QCOMPARE(file.readAll(), fileOf(numbers.mid(800)));

    // The second group reached the server, so 800 numbers are staged, and none is completed.
    QCOMPARE(stagedNumbers("t_importtemp"), numbers.first(800));
    QCOMPARE(stagedRows("t_importtemp", "is_ok = 1"), 0);
    QVERIFY(button(window, "Button2")->isEnabled());
    QVERIFY(button(window, "Button3")->isEnabled());
    QCOMPARE(label(window, "Label17"), QStringLiteral("号码提交已中断,请按提示核对!"));

    // FormShow reads the balance again over a new link: 1000 less the 800 billed gives 200, with
    // no new message.
    QVERIFY(m_fixture.server().resumeListening());
    window.FormShow();
    QCOMPARE(label(window, "Label14"), QStringLiteral("200"));
    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
}

// While the numbers are handed over, the import button cannot change the list.
void TestBatchSend::importHeldDuringHandOver()
{
    TFrmsy2& window = openWindow(100);
    importFile(window, fileOf(SendFixture::numbers(3)));
    memo(window, "Memo1")->setPlainText("abc");
    QList<bool> importUsable;
    // One sample per progress step; 3 numbers, below 400, give three steps.
    connect(progress(window), &QProgressBar::valueChanged, this,
            [&] { importUsable << button(window, "Button3")->isEnabled(); });
    submit(window);
    // Import is disabled at every step and usable again once the batch ends.
    QCOMPARE(importUsable, (QList<bool>{false, false, false}));
    QVERIFY(button(window, "Button3")->isEnabled());
}

QTEST_MAIN(TestBatchSend)
#include "tst_batchsend.moc"
