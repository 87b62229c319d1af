// The message-text rules as both message windows apply them: live counters, the
// 300-character limit and the hidden forbidden-word check button.
#include "SendFixture.h"

#include "Unit1.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace tavrino;
using namespace tavrino::test;

// Each slot runs for both message windows. init opens the window of the current data row before
// the slot.
class TestMessageText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void counters_data();
    void counters();
    void limit_data();
    void limit();
    void checkButton_data();
    void checkButton();

private:
    void addWindows();
    QWidget* openWindow();

    SendFixture m_fixture;
    // Set by openWindow for the current row and owned by that window.
    QWidget* m_window = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_billing = nullptr;
};

void TestMessageText::initTestCase()
{
    QString error;
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void TestMessageText::init()
{
    // Three forbidden words, one of them empty. checkButton expects reports for the two others
    // only.
    QVERIFY(m_fixture.reset(0, {QString::fromUtf8("发票"), "", "gift"}));
    // openWindow uses QFETCH, which works in init because Qt Test runs init for each data row.
    QVERIFY(openWindow());
}

void TestMessageText::cleanup()
{
    m_fixture.cleanup();
}

// Both windows, with the names of their counters and check button.
void TestMessageText::addWindows()
{
    // Every _data function calls this first, so these five columns precede each test's own.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("countLabel");
    QTest::addColumn<QString>("billingLabel");
    QTest::addColumn<QString>("checkButton");
}

QWidget* TestMessageText::openWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, countLabel);
    QFETCH(QString, billingLabel);
    TForm1& form1 = m_fixture.platform().program().form1();
    // Opens the window through its menu action. Clearing the journal then leaves out the opening's
    // statements.
    form1.findChild<QAction*>(item)->trigger();
    m_fixture.server().clearJournal();
    // Only direct children of form1 are searched.
    m_window = form1.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
    m_memo = m_window->findChild<QPlainTextEdit*>("Memo1");
    m_count = m_window->findChild<QLabel*>(countLabel);
    m_billing = m_window->findChild<QLabel*>(billingLabel);
    return m_window;
}

void TestMessageText::counters_data()
{
    addWindows();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("billing");
    // Per window: menu item, window name, count label, billing label and check button.
    const QList<QStringList> windows = {{"N7", "FrmSy1", "Label3", "Label13", "Button4"},
                                        {"N11", "Frmsy2", "Label26", "Label24", "BTNTEST"}};
    for (const QStringList& w : windows) {
        auto row = [&](const char* name, const QString& text, const char* count, const char* billing) {
            QTest::addRow("%s %s", qPrintable(w[1]), name) << w[0] << w[1] << w[2] << w[3] << w[4] << text << count
                                                           << billing;
        };
        row("typed then emptied", "", "0", "0");
        row("70", QString(70, 'a'), "70", "1");
        row("71", QString(71, 'a'), "71", "2");
        // Characters are counted, not bytes: 134 CJK characters bill three messages.
        row("134", QString(134, QChar(0x4E2D)), "134", "3");
        row("300", QString(300, 'a'), "300", "5");
        // The expected 34 is the 30 digits plus two for each line break.
        row("three lines of ten", "0123456789\n0123456789\n0123456789", "34", "1");
        row("blanks count", "  a  ", "5", "1");
    }
}

void TestMessageText::counters()
{
    QFETCH(QString, text);
    // Both counters start empty. One typed character shows 1, so the labels follow each edit.
    QCOMPARE(m_count->text(), QString());
    QCOMPARE(m_billing->text(), QString());
    QTest::keyClicks(m_memo, "x");
    QCOMPARE(m_count->text(), QStringLiteral("1"));
    // Selecting everything first makes the insert replace the text rather than add to it.
    m_memo->selectAll();
    m_memo->insertPlainText(text);
    QTEST(m_count->text(), "count");
    QTEST(m_billing->text(), "billing");
    QVERIFY(m_fixture.dialogs().messages().isEmpty());
}

void TestMessageText::limit_data()
{
    addWindows();
    QTest::newRow("FrmSy1") << "N7" << "FrmSy1" << "Label3" << "Label13" << "Button4";
    QTest::newRow("Frmsy2") << "N11" << "Frmsy2" << "Label26" << "Label24" << "BTNTEST";
}

// A 301st character, typed anywhere, gives one plain message and the first 300 stay;
// a pasted long text is cut the same way.
void TestMessageText::limit()
{
    // Exactly 300 characters, half of them CJK.
    const QString full = QString(150, 'a') + QString(150, QChar(0x4E2D));
    m_memo->setPlainText(full);
    QTextCursor cursor = m_memo->textCursor();
    // Typing at position 10 makes 301 characters. The first 300 are kept: 10 old ones, "b", then
    // 289 of the rest.
    cursor.setPosition(10);
    m_memo->setTextCursor(cursor);
    QTest::keyClicks(m_memo, "b");

    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
    const ShownMessage& box = m_fixture.dialogs().messages().first();
    QCOMPARE(box.text, QStringLiteral("群发语不能超过300个字,谢谢!"));
    QCOMPARE(box.caption, QStringLiteral("Tavrino平台"));
    QCOMPARE(box.icon, Dialogs::NoIcon);
    QCOMPARE(m_memo->toPlainText(), full.left(10) + "b" + full.mid(10, 289));
    QCOMPARE(m_count->text(), QStringLiteral("300"));
    QCOMPARE(m_billing->text(), QStringLiteral("5"));

    m_memo->clear();
    // The paste is cut at the same limit. With a line break counting two, the break would already
    // make 301, so only the 299 c's remain, and a second message is shown.
    m_memo->insertPlainText(QString(299, 'c') + "\nd" + QString(50, 'e'));
    QCOMPARE(m_fixture.dialogs().messages().size(), 2);
    QCOMPARE(m_memo->toPlainText(), QString(299, 'c'));
    QCOMPARE(m_count->text(), QStringLiteral("299"));
}

void TestMessageText::checkButton_data()
{
    addWindows();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    const QString success = QStringLiteral("群发语检测成功,可正常发送!");
    for (const char* w : {"FrmSy1", "Frmsy2"}) {
        const bool single = QByteArray(w) == "FrmSy1";
        const QString item = single ? "N7" : "N11";
        const QString count = single ? "Label3" : "Label26";
        const QString billing = single ? "Label13" : "Label24";
        const QString button = single ? "Button4" : "BTNTEST";
        // Both words are reported in the forbidden list's order, not in their order in the text.
        QTest::addRow("%s two words, table order", w)
            << item << w << count << billing << button << QString::fromUtf8("free gift 代开发票")
            << QStringList{QString::fromUtf8("群发语中有非法字符:'发票'"), QStringLiteral("群发语中有非法字符:'gift'")};
        // "Gift" is not reported, so the match is case-sensitive.
        QTest::addRow("%s none", w) << item << w << count << billing << button << QStringLiteral("Gift")
                                    << QStringList{success};
    }
}

// The check button is hidden; pressed, it reports every word found, or success.
void TestMessageText::checkButton()
{
    QFETCH(QString, text);
    QFETCH(QString, checkButton);
    QFETCH(QStringList, shown);

    auto* button = m_window->findChild<QPushButton*>(checkButton);
    // The button is hidden, but click() still runs its handler.
    QVERIFY(button->isHidden());
    QCOMPARE(button->text(), QStringLiteral("群发语检测"));
    m_memo->setPlainText(text);
    button->click();

    QStringList texts;
    for (const ShownMessage& box : m_fixture.dialogs().messages())
        texts << box.text;
    QCOMPARE(texts, shown);
    // Each press reads the forbidden words once.
    QCOMPARE(m_fixture.journal(), QStringList{"select * from msg_NotSend"});
}

QTEST_MAIN(TestMessageText)
#include "tst_messagetext.moc"
