// The band of checks below the batch window's controls, against the local platform: the
// number check with opt-outs and the split by segment, keeping the valid numbers and saving
// the rejected ones, the cost against the balance, the text warnings; and 确定 sending the
// list as it stands.
#include "SendFixture.h"

#include "BatchBand.h"
#include "DatabaseSession.h"
#include "Gbk.h"
#include "NumberCheckTask.h"
#include "Settings.h"
#include "Unit1.h"
#include "Unit5.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// The send path must issue exactly this text, because the journal is compared against it whole. It
// raises t_pid by one, and output deleted returns the value from before the raise.
const QString kTakePid = QStringLiteral("update t_pid set pid=pid+1 output deleted.pid");
// A send through 确定 must issue this statement first; a journal that starts with anything else
// fails the comparison in okSendsTheListAsItStands.
const QString kWords = QStringLiteral("select * from msg_NotSend");
// The idle caption of the check button. runCheck waits for the caption to come back to this after
// it has shown 停止.
const QString kCheckCaption = QStringLiteral("号码检查");

// Counts the journal entries that contain part anywhere, not entries equal to it. So "update" also
// matches an update of any table, and a statement that names two tables counts for each.
int statementsWith(const QStringList& journal, const QString& part)
{
    return int(std::count_if(journal.cbegin(), journal.cend(), [&](const QString& s) { return s.contains(part); }));
}

// Joins with '\n' and adds a closing newline, so {"a", "b"} gives "a\nb\n". The list memo is
// compared against this form.
QString lines(const QStringList& entries)
{
    return entries.join('\n') + '\n';
}

// Returns an empty array when the file cannot be opened, so a missing file fails the later
// comparison rather than stopping the run.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Drives one batch window per test through its named controls. openWindow sets m_window, and
// cleanup clears it. The find helpers look controls up by object name, so they must only run
// between those two calls, and a renamed control makes them return null.
class TestBatchChecks : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; a fixture that fails to start stops the run with its error text.
    void initTestCase();
    void cleanup();

    void bandBelowThePartsControls();
    void numberCheck_data();
    void numberCheck();
    void optOutReplies_data();
    void optOutReplies();
    void validOnlyThenOkSendsTheValidNumbers();
    void saveRejected();
    void okSendsTheListAsItStands();
    void segmentsAskedInChunksOnce();
    void wholeSegmentTableReadOnce();
    void stopKeepsTheList();
    void costLine_data();
    void costLine();
    void longListCountedOffTheThread();
    void textWarnings_data();
    void textWarnings();
    void forbiddenWordsMarkedWithoutStatements();

private:
    TFrmsy2& openWindow(qint64 balance, const QStringList& forbidden = {});
    // Sets the memo text directly, which runs the checks that follow a text change. Unlike
    // importList, it leaves 确定 unusable.
    void setList(const QString& text) { memo("RichEdit1")->setPlainText(text); }
    void importList(const QString& text);
    void runCheck();
    QPushButton* button(const char* name) { return m_window->findChild<QPushButton*>(name); }
    QLabel* label(const char* name) { return m_window->findChild<QLabel*>(name); }
    QPlainTextEdit* memo(const char* name) { return m_window->findChild<QPlainTextEdit*>(name); }
    // The connection the window's session uses. wholeSegmentTableReadOnce hands it to
    // runNumberCheck so that the direct call reads the same database as the window.
    QString connectionString() { return m_fixture.platform().program().form1().session().ADOCn1.connectionString(); }

    SendFixture m_fixture;
    // Borrowed from the fixture, which owns the window; it is valid only from openWindow until
    // cleanup.
    TFrmsy2* m_window = nullptr;
};

void TestBatchChecks::initTestCase()
{
    QString error;
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void TestBatchChecks::cleanup()
{
    // Puts the clock back to the fixed moment the tests assume, so that textWarnings, which moves
    // it, does not change the time seen by the next test.
    m_fixture.cleanup();
    m_fixture.platform().clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    m_window = nullptr;
}

// The segment table holds five segments of four provinces.
TFrmsy2& TestBatchChecks::openWindow(qint64 balance, const QStringList& forbidden)
{
    // Clears recvsms so opt-out replies inserted by one test do not reach the next. Segments are
    // seven-digit prefixes: 13901001234 takes the 1390100 row (中国移动, 北京), and a number whose
    // prefix is absent counts as 号段未知.
    const QStringList setup{"delete from recvsms", "delete from mobileno.t_mobileseg_china",
                            "insert into mobileno.t_mobileseg_china(mobile_no, type, province, city) values "
                            "('1390100', '中国移动', '北京', '北京'), ('1352000', '中国移动', '广东', '深圳'), "
                            "('1300000', '中国联通', '山东', '济南'), ('1301234', '中国联通', '山东', '青岛'), "
                            "('1891234', '中国电信', '江苏', '常州')"};
    // Without a reset database and a window there is nothing to drive, so the whole run stops
    // here.
    if (!m_fixture.reset(balance, forbidden) || !m_fixture.exec(setup))
        qFatal("no login");
    m_window = &m_fixture.open<TFrmsy2>("N11");
    return *m_window;
}

// Through the import, which makes 确定 usable.
void TestBatchChecks::importList(const QString& text)
{
    // Queues the file name that the import's file dialog will return, and writes the list
    // GBK-encoded to that file.
    m_fixture.dialogs().queueFileName(m_fixture.writeFile("numbers.txt", gbk::encode(text)));
    button("Button3")->click();
}

// Clicks 号码检查 and waits until the check is over.
void TestBatchChecks::runCheck()
{
    QVERIFY(button("ButtonCheck")->isEnabled());
    button("ButtonCheck")->click();
    // The caption changes as soon as the click returns, while the check runs on. QTRY_COMPARE then
    // polls until the caption is restored or its timeout expires.
    QCOMPARE(button("ButtonCheck")->text(), QString("停止"));
    QTRY_COMPARE(button("ButtonCheck")->text(), kCheckCaption);
}

// The window grows by the band; the controls above it stay where they were, and every
// caption of the band fits its control.
void TestBatchChecks::bandBelowThePartsControls()
{
    TFrmsy2& window = openWindow(100);
    const QWidget* band = window.findChild<QWidget*>("BatchBand");
    QVERIFY(band);
    // The band starts where the window used to end, and the window grows by exactly the band's
    // height. The controls above therefore keep the geometry checked next.
    QCOMPARE(band->geometry().top(), 659);
    QCOMPARE(window.height(), 659 + band->height());
    QCOMPARE(window.width(), 703);
    QCOMPARE(button("Button4")->geometry(), QRect(330, 618, 84, 30));
    QCOMPARE(memo("RichEdit1")->geometry(), QRect(16, 460, 671, 130));
    // QRect::bottom() is top + height − 1, so a strict less-than against the band's height means
    // the child lies wholly inside the band.
    for (const QWidget* child : band->findChildren<QWidget*>()) {
        QVERIFY2(child->geometry().bottom() < band->height() && child->geometry().right() < band->width(),
                 qPrintable(child->objectName()));
    }
    // A button narrower than its size hint would clip its caption.
    for (const QPushButton* b : band->findChildren<QPushButton*>())
        QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));
    // An empty list leaves nothing to check, so the button is disabled; any text enables it.
    QVERIFY(!button("ButtonCheck")->isEnabled());
    QCOMPARE(button("ButtonCheck")->text(), kCheckCaption);
    setList("13800138000");
    QVERIFY(button("ButtonCheck")->isEnabled());

    // The longest lines the band shows.
    setList(QString("12345\n").repeated(3) + "13800138000");
    // Feeds the widest values the band has to show (a long text, a large negative balance, a
    // forbidden word) and checks that each cost and count label still fits.
    memo("Memo1")->setPlainText(QString(300, 'a'));
    label("Label14")->setText("-99999999");
    memo("Memo1")->setPlainText(QString(300, 'b') + "发票");
    for (const char* name : {"LabelCost", "LabelCostValid", "LabelCounts"}) {
        QVERIFY2(label(name)->sizeHint().width() <= label(name)->width(), name);
    }
}

void TestBatchChecks::numberCheck_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("split");

    // Trace: "+86 139-0100-1234" reduces to 13901001234 and counts as a repeat. 12345 and the
    // empty line are invalid. 17777777777 is valid, but its segment is unknown. That gives 5
    // valid, with 中国移动 counted twice (北京, 广东).
    QTest::newRow("mixed") << lines({"13901001234", "+86 139-0100-1234", "13000001111", "18912345678", "17777777777",
                                     "12345", "", "13520001234"})
                           << "有效 5  重复 1  无效 2  退订 0"
                           << "运营商: 中国移动 2, 中国电信 1, 中国联通 1, 号段未知 1\n"
                              "省份: 北京 1, 山东 1, 广东 1, 江苏 1, 号段未知 1";
    QTest::newRow("nothing valid") << "abc\n\n12345" << "有效 0  重复 0  无效 3  退订 0" << "";
    // The leading 86 is dropped, so 8613901000000 is 13901000000, whose segment 1390100 puts all
    // three numbers in 北京.
    QTest::newRow("one segment") << lines({"13901001234", "13901009999", "8613901000000"})
                                 << "有效 3  重复 0  无效 0  退订 0"
                                 << "运营商: 中国移动 3\n省份: 北京 3";
}

// One statement for the opt-outs and one for the segments; the list stays as it was.
void TestBatchChecks::numberCheck()
{
    QFETCH(QString, list);
    openWindow(100);
    setList(list);
    runCheck();
    QTEST(label("LabelCounts")->text(), "counts");
    QTEST(memo("MemoSplit")->toPlainText(), "split");
    QCOMPARE(memo("RichEdit1")->toPlainText(), list);
    const QStringList journal = m_fixture.journal();
    // The check reads recvsms once and reads segments at most once; no segments are read when
    // nothing is valid. Because no exec or update statement is issued, a check never writes to the
    // database.
    QCOMPARE(statementsWith(journal, "recvsms"), 1);
    QVERIFY(statementsWith(journal, "t_mobileseg_china") <= 1);
    QCOMPARE(statementsWith(journal, "exec") + statementsWith(journal, "update"), 0);
    QVERIFY(m_fixture.dialogs().messages().isEmpty());
}

void TestBatchChecks::optOutReplies_data()
{
    QTest::addColumn<QString>("reply");
    // Settings words are separated by ", "; as the rows show, a custom list replaces the defaults
    // rather than adding to them.
    QTest::addColumn<QString>("words"); // as typed in the settings; empty: the defaults
    QTest::addColumn<bool>("optedOut");

    // Going by the rows: a reply is trimmed, and case is ignored. It must equal a word as a whole,
    // so "T D" and "请退订" do not opt out.
    QTest::newRow("td with blanks") << " td " << "" << true;
    QTest::newRow("Td and a line break") << "Td\r\n" << "" << true;
    QTest::newRow("退订") << "退订" << "" << true;
    QTest::newRow("取消 after a tab") << "\t取消" << "" << true;
    QTest::newRow("n") << "n" << "" << true;
    QTest::newRow("T D") << "T D" << "" << false;
    QTest::newRow("word inside a sentence") << "请退订" << "" << false;
    QTest::newRow("STOP not a default") << "STOP" << "" << false;
    QTest::newRow("stop set in the settings") << " Stop " << "STOP, 不要" << true;
    QTest::newRow("TD no longer a word") << "TD" << "STOP, 不要" << false;
}

// Only replies from numbers this user sent to count; the opted-out number is left out of
// the recipients and of the cost.
void TestBatchChecks::optOutReplies()
{
    QFETCH(QString, reply);
    QFETCH(QString, words);
    QFETCH(bool, optedOut);
    // Set before openWindow, so the window sees the changed words when it is shown.
    if (!words.isEmpty())
        settings::optOutWords.setValue(words.split(", "));
    openWindow(100);
    // Only u1 sent to 13901001234, so that number's reply decides the case. 13901001235 also
    // replied TD, but to u2, so it never opts out.
    QVERIFY(m_fixture.exec(
        {"insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
         "('u1', '13901001234', 1, 'a', '2026-01-01 10:00:00'), ('u2', '13901001235', 2, 'a', '2026-01-01 10:00:00')",
         QStringLiteral("insert into recvsms(caller, cont, rectime) values ('13901001234', '%1', '2026-01-02 10:00:00'), "
                        "('13901001235', 'TD', '2026-01-02 10:00:00')")
             .arg(reply)}));
    setList(lines({"+86 13901001234", "13901001235", "13901001234"}));
    memo("Memo1")->setPlainText("abc");
    runCheck();
    // Trace for the opted-out case: 13901001234 is dropped, its later copy is a repeat, and
    // 13901001235 remains valid. One message at 1 part leaves 100 − 1 = 99.
    QCOMPARE(label("LabelCounts")->text(),
             optedOut ? QString("有效 1  重复 1  无效 0  退订 1") : QString("有效 2  重复 1  无效 0  退订 0"));
    QCOMPARE(label("LabelCostValid")->text(), QStringLiteral("仅有效: %1 个号码 × 计费 1 条 = %1 条, 发送后余额 %2 条")
                                                  .arg(optedOut ? 1 : 2)
                                                  .arg(optedOut ? 99 : 98));
    QCOMPARE(statementsWith(m_fixture.journal(), "recvsms"), 1);
}

void TestBatchChecks::validOnlyThenOkSendsTheValidNumbers()
{
    openWindow(100);
    // 13000001111 was sent by u1 and replied 'T', so the check drops it as opted out.
    QVERIFY(m_fixture.exec({"insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
                            "('u1', '13000001111', 1, 'a', '2026-01-01 10:00:00')",
                            "insert into recvsms(caller, cont, rectime) values ('13000001111', 'T', '2026-01-02')"}));
    importList(lines({"139-0100-1234", "13901001234", "abc", "13000001111", "18912345678"}));
    QVERIFY(!button("ButtonValidOnly")->isEnabled());
    runCheck();
    QVERIFY(button("ButtonValidOnly")->isEnabled());
    // While the window holds the list (a send being prepared), the list is not rewritten.
    memo("RichEdit1")->setEnabled(false);
    QVERIFY(!button("ButtonValidOnly")->isEnabled());
    memo("RichEdit1")->setEnabled(true);
    QVERIFY(button("ButtonValidOnly")->isEnabled());
    button("ButtonValidOnly")->click();
    // The first entry 139-0100-1234 is kept in its reduced form. Its copy, abc and the opted-out
    // number are removed: 5 entries − 3 = 2.
    QCOMPARE(memo("RichEdit1")->toPlainText(), QString("13901001234\n18912345678\n"));
    QCOMPARE(label("LabelCounts")->text(), QString("已只保留有效号码 2 个,剔除 3 个"));
    // After the rewrite there is nothing left to drop, but the rejected entries can still be
    // saved.
    QVERIFY(!button("ButtonValidOnly")->isEnabled());
    QVERIFY(button("ButtonSaveRejected")->isEnabled());

    memo("Memo1")->setPlainText("abc");
    // 2 numbers × 1 part = 2, so a balance of 100 leaves 98.
    QCOMPARE(label("LabelCost")->text(), QString("收件人: 2 个号码 × 计费 1 条 = 2 条, 发送后余额 98 条"));
    m_fixture.server().clearJournal();
    button("Button4")->click();
    // The valid-only rewrite is what 确定 sends: the recipients are the rewritten list joined with a
    // comma after each number, with a count of 2.
    QCOMPARE(m_fixture.journal().filter("SendSms"),
             QStringList{"exec SendSms_DateSend_Longsms 'u1','13901001234,18912345678,','abc',17,2,1,1,"
                         "'2008-02-01 00:00:00'"});
    QCOMPARE(lastMessage(m_fixture.dialogs()), QString("号码已成功提交!"));
}

void TestBatchChecks::saveRejected()
{
    openWindow(100);
    const QString list = "13901001234\r\n12345\r\n+86 139 0100 1234\r\n\r\n";
    importList(list);
    runCheck();

    // With no name queued, the dialog is cancelled. Nothing is written and no message is shown.
    button("ButtonSaveRejected")->click(); // cancelled
    QCOMPARE(m_fixture.dialogs().fileDialogs().size(), 2); // the import's, then this one
    const ShownFileDialog dialog = m_fixture.dialogs().fileDialogs().last();
    QCOMPARE(dialog.caption, QString("保存剔除号码"));
    QCOMPARE(QFileInfo(dialog.directory).dir().absolutePath(), m_fixture.platform().logFolder());
    QVERIFY(m_fixture.dialogs().messages().isEmpty());

    // The file already exists, so the check below shows that saving replaces its content rather
    // than appending to it.
    const QString path = m_fixture.writeFile("rejected.txt", "old content");
    m_fixture.dialogs().queueFileName(path);
    button("ButtonSaveRejected")->click();
    // One line per rejected entry with its line number, the entry as typed, and the reason. The
    // file is GBK-encoded with CRLF line ends.
    QCOMPARE(readFile(path), gbk::encode("行号|号码|原因\r\n2|12345|无效\r\n3|+86 139 0100 1234|重复(同第1行)\r\n"
                                         "4||无效(空行)\r\n"));
    QCOMPARE(lastMessage(m_fixture.dialogs()), "已保存剔除号码 3 个:" + QDir::toNativeSeparators(path));
    QCOMPARE(m_fixture.dialogs().messages().last().icon, Dialogs::Information);
    // The memo holds LF line ends; saving leaves the list itself untouched.
    QCOMPARE(memo("RichEdit1")->toPlainText(), QString(list).replace("\r\n", "\n"));
}

// A check changes nothing of what 确定 sends: the list goes as it stands, invalid and
// repeated entries included.
void TestBatchChecks::okSendsTheListAsItStands()
{
    openWindow(100);
    // The list has a repeat with a leading blank and an invalid entry.
    importList(lines({"13901001234", " 139-0100-1234", "12345"}));
    memo("Memo1")->setPlainText("abc");
    runCheck();
    m_fixture.server().clearJournal();
    button("Button4")->click();
    const QStringList journal = m_fixture.journal();
    QCOMPARE(journal.first(), kWords);
    QCOMPARE(journal.at(1), kTakePid);
    // The blank is gone, but the dashes stay, and 12345 is still sent. The count is 3 because the
    // entries are sent as listed, not as the check would reduce them.
    QCOMPARE(journal.filter("SendSms"),
             QStringList{"exec SendSms_DateSend_Longsms 'u1','13901001234,139-0100-1234,12345,','abc',17,3,1,1,"
                         "'2008-02-01 00:00:00'"});
    // The last statement marks the imported rows as done, using the same pid 17 passed to SendSms.
    QCOMPARE(journal.last(), QString("update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='abc'"));
    // A send never repeats the opt-out or segment lookups.
    QCOMPARE(statementsWith(journal, "recvsms") + statementsWith(journal, "t_mobileseg_china"), 0);
}

// 2,500 segments: three statements of at most a thousand; a second check asks nothing.
void TestBatchChecks::segmentsAskedInChunksOnce()
{
    openWindow(100);
    QStringList numbers;
    // Each step of 10000 moves the seven-digit prefix by one, so the 2500 numbers fall in 2500
    // distinct segments. Only k = 0 (1300000) and k = 1234 (1301234) are in the table, both 山东.
    for (int k = 0; k < 2500; ++k)
        numbers << QString::number(13000000000LL + k * 10000LL + 1);
    setList(lines(numbers));
    runCheck();
    QCOMPARE(label("LabelCounts")->text(), QString("有效 2500  重复 0  无效 0  退订 0"));
    const QString split = "运营商: 中国联通 2, 号段未知 2498\n省份: 山东 2, 号段未知 2498";
    QCOMPARE(memo("MemoSplit")->toPlainText(), split);
    const QStringList segmentStatements = m_fixture.journal().filter("t_mobileseg_china");
    QCOMPARE(segmentStatements.size(), 3);
    // Each looked-up segment is quoted, so at most 2000 quote characters means at most 1000
    // segments per statement. 2500 segments therefore make 1000 + 1000 + 500, three statements.
    for (const QString& statement : segmentStatements)
        QVERIFY(statement.count('\'') <= 2 * 1000);

    m_fixture.server().clearJournal();
    // The segments found by the first check are kept with the window, but opt-out replies are read
    // again on every check.
    runCheck();
    QCOMPARE(m_fixture.journal().filter("t_mobileseg_china").size(), 0);
    QCOMPARE(statementsWith(m_fixture.journal(), "recvsms"), 1);
    QCOMPARE(memo("MemoSplit")->toPlainText(), split);
}

// Above the limit the whole table is read in one statement, and never again.
void TestBatchChecks::wholeSegmentTableReadOnce()
{
    openWindow(100);
    // With the limit at 2, the three distinct segments exceed it, so the whole table is read in
    // one statement instead of a lookup by prefix. Passing nullptr means there are no segments
    // from an earlier check.
    send::NumberCheckRequest request{lines({"13901001234", "13000001111", "17700000000"}), kUser, {"TD"},
                                     connectionString(), nullptr, 2};
    WorkProgress progress;
    const send::NumberCheckResult first = send::runNumberCheck(request, progress);
    QCOMPARE(first.error, QString());
    // Progress is counted in thousandths and reaches 1000 when the check ends.
    QCOMPARE(progress.permille.load(), 1000);
    QCOMPARE(m_fixture.journal().filter("t_mobileseg_china"),
             QStringList{"select mobile_no, type, province from mobileno..t_mobileseg_china"});
    QVERIFY(first.segments->complete());
    QCOMPARE(send::splitText(first.split), QString("运营商: 中国移动 1, 中国联通 1, 号段未知 1\n"
                                                   "省份: 北京 1, 山东 1, 号段未知 1"));

    m_fixture.server().clearJournal();
    // Passing the complete table back means the new list's unknown prefix 1771234 needs no lookup:
    // it is simply absent from the table.
    request.segments = first.segments;
    request.listText = "17712345678\n13901009999\n";
    const send::NumberCheckResult second = send::runNumberCheck(request, progress);
    QCOMPARE(m_fixture.journal().filter("t_mobileseg_china").size(), 0);
    QCOMPARE(send::splitText(second.split), QString("运营商: 中国移动 1, 号段未知 1\n省份: 北京 1, 号段未知 1"));
}

// While the segments are looked up the bar has moved and a click stops the check.
void TestBatchChecks::stopKeepsTheList()
{
    openWindow(100);
    const QString list = lines({"13901001234", "abc"});
    setList(list);
    // Holds the segment statement for 800 ms so that the check is still running when the stop
    // click comes.
    m_fixture.server().delayStatements("t_mobileseg_china", std::chrono::milliseconds(800));
    button("ButtonCheck")->click();
    const QProgressBar* bar = m_window->findChild<QProgressBar*>("ProgressCheck");
    QTRY_VERIFY(bar->value() >= 500);
    QCOMPARE(label("LabelCounts")->text(), QString("正在检查号码…"));
    button("ButtonCheck")->click();
    // The button stays disabled until the running check has ended; only then does its caption and
    // enabled state come back.
    QVERIFY(!button("ButtonCheck")->isEnabled());
    QTRY_COMPARE(label("LabelCounts")->text(), QString("号码检查已停止"));
    QCOMPARE(button("ButtonCheck")->text(), kCheckCaption);
    QVERIFY(button("ButtonCheck")->isEnabled());
    // A stopped check leaves no result, so there is nothing to keep valid-only, and the bar is
    // reset.
    QVERIFY(!button("ButtonValidOnly")->isEnabled());
    QCOMPARE(memo("RichEdit1")->toPlainText(), list);
    QCOMPARE(bar->value(), 0);
}

void TestBatchChecks::costLine_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("characters");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("costValid");
    QTest::addColumn<bool>("red");

    const QString three = lines({"13901001234", "13901001235", "13901001236"});
    const QString five = lines({"13901001234", "13901001235", "13901001236", "139-0100-1234", "x"});
    // The rows fix the part counts: up to 70 characters is 1 part, 71 and 133 are 2, and 134 is 3.
    // Dropping to 0 is enough, so the line is not red.
    QTest::newRow("70 characters, balance exactly enough")
        << three << 70 << qint64(3) << "收件人: 3 个号码 × 计费 1 条 = 3 条, 发送后余额 0 条" << "" << false;
    QTest::newRow("71 characters, one short")
        << three << 71 << qint64(5) << "收件人: 3 个号码 × 计费 2 条 = 6 条, 发送后余额 -1 条 余额不足" << "" << true;
    QTest::newRow("134 characters, as listed short, valid only enough")
        << five << 134 << qint64(9) << "按列表: 5 个号码 × 计费 3 条 = 15 条, 发送后余额 -6 条 余额不足"
        << "仅有效: 3 个号码 × 计费 3 条 = 9 条, 发送后余额 0 条" << true;
    QTest::newRow("133 characters, both enough") << five << 133 << qint64(10)
                                                 << "按列表: 5 个号码 × 计费 2 条 = 10 条, 发送后余额 0 条"
                                                 << "仅有效: 3 个号码 × 计费 2 条 = 6 条, 发送后余额 4 条" << false;
    QTest::newRow("empty list") << "" << 10 << qint64(3) << "" << "" << false;
}

// Before a check the recipients are the valid unique entries by the local rules; nothing
// goes to the server for it.
void TestBatchChecks::costLine()
{
    QFETCH(QString, list);
    QFETCH(int, characters);
    QFETCH(qint64, balance);
    QFETCH(bool, red);
    openWindow(balance);
    memo("Memo1")->setPlainText(QString(characters, 'a'));
    setList(list);
    QTEST(label("LabelCost")->text(), "cost");
    QTEST(label("LabelCostValid")->text(), "costValid");
    QCOMPARE(label("LabelCost")->styleSheet().contains("red"), red);
    // Only the main cost line is ever coloured red, even when the valid-only figure is also short.
    QVERIFY(!label("LabelCostValid")->styleSheet().contains("red"));

    // Text of the same length leaves the cost unchanged. The empty journal shows that the count is
    // made locally, without any statement.
    memo("Memo1")->setPlainText(QString(characters, 'b'));
    QTEST(label("LabelCost")->text(), "cost");
    QVERIFY(m_fixture.journal().isEmpty());
}

void TestBatchChecks::longListCountedOffTheThread()
{
    openWindow(1000000);
    memo("Memo1")->setPlainText("abc");
    QStringList numbers = SendFixture::numbers(30000);
    numbers << "12345";
    setList(lines(numbers));
    // The placeholder shows straight after the change, which shows the 30001 entries are counted
    // away from the GUI thread. QTRY_COMPARE then waits for the result: 1000000 − 30001 = 969999.
    QCOMPARE(label("LabelCost")->text(), QString("正在清点号码…"));
    QTRY_COMPARE(label("LabelCost")->text(), QString("按列表: 30001 个号码 × 计费 1 条 = 30001 条, 发送后余额 969999 条"));
    QCOMPARE(label("LabelCostValid")->text(), QString("仅有效: 30000 个号码 × 计费 1 条 = 30000 条, 发送后余额 970000 条"));
}

void TestBatchChecks::textWarnings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("schedule"); // empty: now
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QString>("warnings");

    // The text has the configured signature and an opt-out hint, so only the sending time can
    // raise a warning.
    const QString good = "【云帆】周末八折,退订回T";
    QTest::newRow("all well") << good << "" << QTime(9, 30) << "";
    QTest::newRow("now outside the hours") << good << "" << QTime(7, 0)
                                           << "发送时间 07:00 不在允许发送时段 08:00-20:00 内";
    // A readable schedule replaces the current time when checking the allowed hours, so sending at
    // 22:00 does not matter.
    QTest::newRow("scheduled inside, now outside") << good << "2026-03-15 10:00:00" << QTime(22, 0) << "";
    QTest::newRow("scheduled outside") << good << "2026-03-15 20:30:00" << QTime(9, 30)
                                       << "发送时间 20:30 不在允许发送时段 08:00-20:00 内";
    // An unreadable schedule gives only the format warning, not an hours check as well.
    QTest::newRow("schedule unreadable") << good << "tomorrow" << QTime(9, 30) << "定时时间应写作 YYYY-MM-DD HH:MM:SS";
    // Several warnings are joined on one line with "；".
    QTest::newRow("other signature, no hint") << "【海鸥】周末八折" << "" << QTime(9, 30)
                                              << "签名【海鸥】不是设置的【云帆】；没有退订提示(如 退订回T)";
    QTest::newRow("forbidden word") << "【云帆】发票八折,退订回T" << "" << QTime(9, 30) << "含有禁用词: 发票";
}

// The settings are read when the window is shown.
void TestBatchChecks::textWarnings()
{
    QFETCH(QString, text);
    QFETCH(QString, schedule);
    QFETCH(QTime, now);
    settings::signature.setValue("云帆");
    settings::sendingHours.setValue({QTime(8, 0), QTime(20, 0)});
    m_fixture.platform().clock().setNow(QDateTime(QDate(2026, 3, 14), now));
    openWindow(100, {"发票"});
    if (!schedule.isEmpty()) {
        m_window->findChild<QRadioButton*>("RadioButton2")->click();
        m_window->findChild<QLineEdit*>("Edit2")->setText(schedule);
    }
    memo("Memo1")->setPlainText(text);
    QTEST(label("LabelTextWarnings")->text(), "warnings");

    // Settings are read when the window is shown, so the window is reopened to apply the switch.
    // With warnings off, only the forbidden-word warning remains.
    settings::textWarnings.setValue(false);
    m_window->close();
    m_fixture.open<TFrmsy2>("N11");
    QCOMPARE(label("LabelTextWarnings")->text(), text.contains("发票") ? QString("含有禁用词: 发票") : QString());
}

// The words are read once, when the window is shown; typing marks them in place.
void TestBatchChecks::forbiddenWordsMarkedWithoutStatements()
{
    // The empty word marks nothing. "Gift" gets no mark, so matching is case-sensitive. The marks
    // follow the word list's order, not their place in the text, which is why the first mark
    // begins at 5, after "gift\n".
    openWindow(100, {"发票", "gift", ""});
    QTest::keyClicks(memo("Memo1"), "gift");
    memo("Memo1")->insertPlainText("\n发票发票 Gift");
    const QList<QTextEdit::ExtraSelection> marks = memo("Memo1")->extraSelections();
    QStringList marked;
    for (const QTextEdit::ExtraSelection& mark : marks)
        marked << mark.cursor.selectedText();
    QCOMPARE(marked, (QStringList{"发票", "发票", "gift"}));
    QCOMPARE(marks.first().cursor.selectionStart(), 5);
    QVERIFY(m_fixture.journal().isEmpty());
    // Forbidden words are listed in the settings' order, joined with "、".
    QCOMPARE(label("LabelTextWarnings")->text(), QString("含有禁用词: 发票、gift；开头或结尾没有【签名】；没有退订提示(如 退订回T)"));

    memo("Memo1")->clear();
    // Clearing the text removes every mark.
    QVERIFY(memo("Memo1")->extraSelections().isEmpty());
}

QTEST_MAIN(TestBatchChecks)
#include "tst_batchchecks.moc"
