// Qt's own texts in Chinese: the standard buttons of the dialog seam's boxes and the file
// dialog, with Qt's translation loaded as the program start loads it. No dialog hook here:
// the real dialogs open, are read and closed.
#include "Dialogs.h"
#include "QtTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tavrino;

namespace {

// A button's text without its keyboard accelerator: "是(&Y)" reads "是".
QString shown(const QAbstractButton* button)
{
    // The pattern removes a parenthesised accelerator such as "(&Y)" whole, then any bare "&", so
    // "&Open" reads "Open". It is static, so it is compiled once for every call.
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)|&"));
    return button->text().remove(accelerator);
}

// Sorted so that the tests compare which texts the buttons carry, whatever order the platform's
// button layout gives them.
QStringList shownTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (const QAbstractButton* button : buttons)
        texts << shown(button);
    texts.sort();
    return texts;
}

// Runs `read` on the modal dialog the next event loop shows.
template <typename D, typename F>
void whenShown(F read)
{
    // A zero-delay single shot runs only once an event loop spins, and here that is the modal
    // dialog's own loop. So `read` sees the dialog already shown, and the call that opens the
    // dialog must come after whenShown.
    QTimer::singleShot(0, [read] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        // QVERIFY here records the failure and returns from the lambda only, not from the test
        // function that opened the dialog.
        QVERIFY(dialog);
        read(dialog);
    });
}

} // namespace

class TestQtChinese : public QObject
{
    Q_OBJECT

private slots:
    void translationBesideTheExecutableIsTheFallback();
    void boxButtonsReadChinese_data();
    void boxButtonsReadChinese();
    void fileDialogReadsChinese();
};

// qtTranslationFolders gives two folders, the last being "translations" beside the executable.
// installQtChinese fails while neither folder holds qtbase_zh_CN.qm, and succeeds once the file is
// copied into the second folder while the first still does not exist.
void TestQtChinese::translationBesideTheExecutableIsTheFallback()
{
    QTemporaryDir executableDir;
    const QStringList folders = qtTranslationFolders(executableDir.path());
    QCOMPARE(folders.size(), 2);
    QCOMPARE(folders.last(), executableDir.filePath("translations"));

    QVERIFY(!installQtChinese({executableDir.filePath("nowhere"), executableDir.filePath("translations")}));
    QVERIFY(QDir(executableDir.path()).mkdir("translations"));
    // The copy is taken from Qt's own translations path, so this test needs that file installed
    // there.
    QVERIFY(QFile::copy(QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_zh_CN.qm"),
                        executableDir.filePath("translations/qtbase_zh_CN.qm")));
    QVERIFY(installQtChinese({executableDir.filePath("nowhere"), executableDir.filePath("translations")}));
    QVERIFY(installQtChinese(qtTranslationFolders(executableDir.path())));
}

void TestQtChinese::boxButtonsReadChinese_data()
{
    QTest::addColumn<Dialogs::Buttons>("buttons");
    QTest::addColumn<QStringList>("texts"); // sorted

    QTest::newRow("OK") << Dialogs::Buttons(Dialogs::Ok) << QStringList{"确定"};
    QTest::newRow("OK, Cancel") << (Dialogs::Ok | Dialogs::Cancel) << QStringList{"取消", "确定"};
    QTest::newRow("Yes, No") << (Dialogs::Yes | Dialogs::No) << QStringList{"否", "是"};
}

void TestQtChinese::boxButtonsReadChinese()
{
    QFETCH(Dialogs::Buttons, buttons);
    QFETCH(QStringList, texts);

    QStringList seen;
    whenShown<QMessageBox>([&seen](QMessageBox* box) {
        seen = shownTexts(box->buttons());
        box->defaultButton()->click();
    });
    // This blocks in the real QMessageBox's loop until the lambda above clicks a button.
    const Dialogs::Button answer = Dialogs::message(nullptr, "text", "caption", Dialogs::Question, buttons);
    QCOMPARE(seen, texts);
    QCOMPARE(answer, Dialogs::defaultButton(buttons));
}

void TestQtChinese::fileDialogReadsChinese()
{
    QString fileName;
    QStringList buttons;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        // The label and the button box are found by the object names that Qt's widget-based file
        // dialog gives its children.
        fileName = dialog->findChild<QLabel*>("fileNameLabel")->text();
        buttons = shownTexts(dialog->findChild<QDialogButtonBox*>("buttonBox")->buttons());
        // Rejecting makes openFileName return an empty name, which the next line checks.
        dialog->reject();
    });
    QVERIFY(Dialogs::openFileName(nullptr, "caption", QDir::tempPath(), "*.txt").isEmpty());
    // contains, not equality, because the label may carry a colon or an accelerator around the
    // translated words.
    QVERIFY2(fileName.contains(QStringLiteral("文件名")), qPrintable(fileName));
    QCOMPARE(buttons, QStringList({"取消", "打开"}));
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The translation is installed before qExec, so every test reads Chinese texts. Without it the
    // run stops at once instead of failing each test on English texts.
    if (!installQtChinese(qtTranslationFolders(QCoreApplication::applicationDirPath())))
        qFatal("Qt's Chinese translation (qt6-translations-l10n) is missing");
    TestQtChinese test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtchinese.moc"
