// The settings window: its menu entry, the stored values it shows, what 确定 stores and
// what it refuses, 取消 and 恢复默认; the values outlive the program.
#include "TestPlatform.h"

#include "Program.h"
#include "Settings.h"
#include "SettingsWindow.h"
#include "Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace tavrino;

namespace {

// The opt-out words the store holds until 确定 stores others; refused and defaultsAreStoredOnlyByOk
// compare against them.
const QStringList kDefaultWords{"TD", "T", "N", "退订", "取消"};
// The default sending hours, which the window shows as "08:00-21:00".
const TimeRange kDefaultHours{QTime(8, 0), QTime(21, 0)};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuEntryOpensTheWindow();
    void everyBoxHasItsLabel();
    void storedValuesOutliveTheProgram();
    void refused_data();
    void refused();
    void cancelKeepsTheStoredValues();
    void defaultsAreStoredOnlyByOk();
    void repeatGuardAndLowBalance();

private:
    // Triggers form1's NSettings action and finds the window among form1's children. If there is
    // no window, the run ends with qFatal, because every later lookup would go through a null
    // pointer.
    TFrmSettings& openWindow();
    // These helpers look up children by object name in the window openWindow found, so openWindow
    // must run first in each test.
    QLineEdit* edit(const char* name) { return m_window->findChild<QLineEdit*>(name); }
    QCheckBox* warnings() { return m_window->findChild<QCheckBox*>("CheckTextWarnings"); }
    void click(const char* name) { m_window->findChild<QPushButton*>(name)->click(); }

    test::TestPlatform m_platform;
    // Set by openWindow and cleared by cleanup, so that no test reaches the window of the previous
    // program.
    TFrmSettings* m_window = nullptr;
};

void TestSettings::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
    // Empties both user tables and leaves one notice and one ordinary user, alice with password
    // pw1, whom init logs in before every test.
    QVERIFY(m_platform.exec({"delete from T_User_new", "delete from T_User", "delete from t_SysTongzhi",
                             "insert into t_SysTongzhi(msg) values ('notice')",
                             "insert into T_User(username, userpsw, is_admin) values ('alice', 'pw1', 0)"}));
}

void TestSettings::init()
{
    // Each test starts a fresh program and logs in, so form1 is shown and no message has been
    // recorded yet.
    m_platform.startProgram();
    test::typeLogin(m_platform.program().form2(), "alice", "pw1");
    QVERIFY(m_platform.program().form1().isVisible());
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

void TestSettings::cleanup()
{
    m_window = nullptr;
    m_platform.cleanup();
}

TFrmSettings& TestSettings::openWindow()
{
    m_platform.program().form1().findChild<QAction*>("NSettings")->trigger();
    m_window = m_platform.program().form1().findChild<TFrmSettings*>();
    if (!m_window)
        qFatal("no settings window");
    return *m_window;
}

// "设置" is the last entry of "用户"; it opens the window modally, once made.
void TestSettings::menuEntryOpensTheWindow()
{
    const QMenu* n1 = m_platform.program().form1().findChild<QMenu*>("N1");
    // The settings entry must be the last of N1's actions.
    QAction* item = n1->actions().last();
    QCOMPARE(item->objectName(), QString("NSettings"));
    QCOMPARE(item->text(), QString("设置"));
    QVERIFY(item->isVisible());

    TFrmSettings& window = openWindow();
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QString("设置"));
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
    window.close();
    // A second trigger after close reuses the window that was made, so form1 still has exactly one
    // TFrmSettings child.
    openWindow();
    QCOMPARE(m_platform.program().form1().findChildren<TFrmSettings*>().size(), 1);
}

void TestSettings::everyBoxHasItsLabel()
{
    openWindow();
    const QList<QLineEdit*> boxes = m_window->findChildren<QLineEdit*>();
    // Six boxes, counting the three named in the comment beside the ones this file edits.
    QCOMPARE(boxes.size(), 6); // the CA file of 数据库连接, the repeat hours and the balance threshold too
    for (QLineEdit* box : boxes) {
        // Each box's label is found by the box's object name plus "Label" and must have the box as
        // its buddy, so the label's accelerator moves focus to the box; its width must not cut its
        // text.
        const QLabel* label = m_window->findChild<QLabel*>(box->objectName() + "Label");
        QVERIFY2(label && label->buddy() == box, qPrintable(box->objectName()));
        QVERIFY(label->width() >= label->sizeHint().width());
    }
}

// Typed, stored by 确定, read by the windows, and shown again by a program started anew.
void TestSettings::storedValuesOutliveTheProgram()
{
    openWindow();
    QCOMPARE(edit("EditOptOutWords")->text(), QString("TD, T, N, 退订, 取消"));
    QCOMPARE(edit("EditSendingHours")->text(), QString("08:00-21:00"));
    QCOMPARE(edit("EditSignature")->text(), QString());
    QVERIFY(warnings()->isChecked());

    edit("EditOptOutWords")->setText("td，退订、 STOP ");
    // An hour without a leading zero is accepted; it is shown back as "09:00-20:30".
    edit("EditSendingHours")->setText("9:00-20:30");
    edit("EditSignature")->setText("【云帆】");
    warnings()->setChecked(false);
    click("ButtonOk");
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    QVERIFY(!m_window->isVisible());

    QCOMPARE(settings::optOutWords.value(), (QStringList{"td", "退订", "STOP"}));
    QCOMPARE(settings::sendingHours.value(), (TimeRange{QTime(9, 0), QTime(20, 30)}));
    QCOMPARE(settings::signature.value(), QString("云帆"));
    QCOMPARE(settings::textWarnings.value(), false);

    // Calling init again starts a new program, so the boxes are filled from the store, not from
    // the previous window. Lists are shown joined by ", ".
    init();
    openWindow();
    QCOMPARE(edit("EditOptOutWords")->text(), QString("td, 退订, STOP"));
    QCOMPARE(edit("EditSendingHours")->text(), QString("09:00-20:30"));
    QCOMPARE(edit("EditSignature")->text(), QString("云帆"));
    QVERIFY(!warnings()->isChecked());
}

void TestSettings::refused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("no opt-out word") << "EditOptOutWords" << " , " << "退订词：至少要有一个词";
    QTest::newRow("hours reversed") << "EditSendingHours" << "21:00-08:00" << "允许发送时段：开始时间要早于结束时间";
    QTest::newRow("hours unreadable") << "EditSendingHours" << "8点到21点"
                                      << "允许发送时段：应写作 开始-结束,例如 08:00-21:00";
    QTest::newRow("two signatures") << "EditSignature" << "【云帆】【海鸥】"
                                    << "短信签名：只写签名本身,不能含有【或】";
    QTest::newRow("no hours") << "EditRepeatHours" << "0" << "重复发送检查时长：应为1到720之间的整数";
    QTest::newRow("threshold below zero") << "EditLowBalance" << "-1" << "余额提醒：应为0到1000000000之间的整数";
}

// The box is named with the reason and gets the focus; the window stays open and nothing
// is stored, not even the valid boxes changed beside it.
void TestSettings::refused()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);

    openWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    warnings()->setChecked(false);
    edit(qPrintable(box))->setText(text);
    click("ButtonOk");

    // Exactly one warning is recorded, captioned 提示, with the text naming the box and the reason
    // from the data row.
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage shown = m_platform.dialogs().messages().first();
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.caption, QString("提示"));
    QCOMPARE(shown.icon, Dialogs::Warning);
    QVERIFY(m_window->isVisible());
    QCOMPARE(QApplication::focusWidget(), edit(qPrintable(box)));
    QCOMPARE(settings::textWarnings.value(), true);
    QCOMPARE(settings::optOutWords.value(), kDefaultWords);
    QCOMPARE(settings::sendingHours.value(), kDefaultHours);
    QCOMPARE(settings::signature.value(), QString());
}

void TestSettings::cancelKeepsTheStoredValues()
{
    // Stored directly before the window opens, so the window must read it from the store.
    settings::signature.setValue("海鸥");
    openWindow();
    QCOMPARE(edit("EditSignature")->text(), QString("海鸥"));
    edit("EditSignature")->setText("云帆");
    edit("EditSendingHours")->setText("10:00-11:00");
    click("ButtonCancel");
    QVERIFY(!m_window->isVisible());
    QCOMPARE(settings::signature.value(), QString("海鸥"));
    // The hours typed before 取消 were not stored either.
    QCOMPARE(settings::sendingHours.value(), kDefaultHours);

    openWindow();
    QCOMPARE(edit("EditSignature")->text(), QString("海鸥"));
    QCOMPARE(edit("EditSendingHours")->text(), QString("08:00-21:00"));
}

void TestSettings::defaultsAreStoredOnlyByOk()
{
    settings::optOutWords.setValue({"STOP"});
    settings::textWarnings.setValue(false);
    openWindow();
    click("ButtonDefaults");
    QCOMPARE(edit("EditOptOutWords")->text(), QString("TD, T, N, 退订, 取消"));
    QVERIFY(warnings()->isChecked());
    QCOMPARE(settings::optOutWords.value(), QStringList{"STOP"});

    click("ButtonOk");
    QCOMPARE(settings::optOutWords.value(), kDefaultWords);
    QCOMPARE(settings::textWarnings.value(), true);
}

// The repeat guard and the low-balance threshold: their defaults (the test platform turns
// both off, so the store is emptied first), what 确定 stores, and a program started anew.
void TestSettings::repeatGuardAndLowBalance()
{
    // Clearing the store drops the values the test platform sets, so the window shows its built-in
    // defaults: guard on, 24 hours, threshold 1000.
    settings::open()->clear();
    openWindow();
    auto* guard = m_window->findChild<QCheckBox*>("CheckRepeatGuard");
    QVERIFY(guard->isChecked());
    QCOMPARE(edit("EditRepeatHours")->text(), QString("24"));
    QCOMPARE(edit("EditLowBalance")->text(), QString("1000"));

    guard->setChecked(false);
    // The spaces around the number are trimmed, and 48 is stored.
    edit("EditRepeatHours")->setText(" 48 ");
    edit("EditLowBalance")->setText("0");
    click("ButtonOk");
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    QCOMPARE(settings::repeatGuard.value(), false);
    QCOMPARE(settings::repeatHours.value(), 48);
    QCOMPARE(settings::lowBalance.value(), 0);

    // A new program must show the stored values again.
    init();
    openWindow();
    QVERIFY(!m_window->findChild<QCheckBox*>("CheckRepeatGuard")->isChecked());
    QCOMPARE(edit("EditRepeatHours")->text(), QString("48"));
    QCOMPARE(edit("EditLowBalance")->text(), QString("0"));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
