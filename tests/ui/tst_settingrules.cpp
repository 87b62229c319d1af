// The settings store and the text forms of its entries: typed text accepted or refused with
// the reason, values shown back as text, and entries kept in and read from a scratch file.
#include "SettingRules.h"
#include "Settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrino;

Q_DECLARE_METATYPE(TimeRange)

class TestSettingRules : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void wordList_data();
    void wordList();
    void timeRange_data();
    void timeRange();
    void signature_data();
    void signature();
    void wholeNumber_data();
    void wholeNumber();
    void certificateFile_data();
    void certificateFile();
    void shownTextParsesBack();

    void defaultsWhenNothingStored();
    void storedValuesReadBack();
    void valuesEditedByHandReadAsDefault_data();
    void valuesEditedByHandReadAsDefault();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestSettingRules::init()
{
    m_file = m_dir.filePath(QStringLiteral("%1 %2.ini").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
    QFile::remove(m_file);
    settings::useFile(m_file);
}

void TestSettingRules::wordList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words"); // empty: refused
    QTest::addColumn<QString>("error");

    QTest::newRow("the defaults") << "TD, T, N, 退订, 取消" << QStringList{"TD", "T", "N", "退订", "取消"} << "";
    QTest::newRow("every separator") << "TD，T、N;退订；取消\tX\nY" << QStringList{"TD", "T", "N", "退订", "取消", "X", "Y"}
                                     << "";
    QTest::newRow("blanks and empty pieces") << "  TD ,, ,T  " << QStringList{"TD", "T"} << "";
    QTest::newRow("same word in another case once") << "td, TD, Td, t" << QStringList{"td", "t"} << "";
    QTest::newRow("ten characters") << "0123456789" << QStringList{"0123456789"} << "";
    QTest::newRow("eleven characters") << "TD, 01234567890" << QStringList{} << "“01234567890”太长,每个词最多10个字";
    QTest::newRow("empty") << "" << QStringList{} << "至少要有一个词";
    QTest::newRow("only separators") << " ,，、 " << QStringList{} << "至少要有一个词";
}

void TestSettingRules::wordList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QString, error);
    const Parsed<QStringList> parsed = wordListForm().parse(text);
    QCOMPARE(parsed.value.has_value(), !words.isEmpty());
    QCOMPARE(parsed.value.value_or(QStringList{}), words);
    QCOMPARE(parsed.error, error);
}

void TestSettingRules::timeRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // empty: refused
    QTest::addColumn<QString>("error");

    const QString format = "应写作 开始-结束,例如 08:00-21:00";
    QTest::newRow("default") << "08:00-21:00" << "08:00-21:00" << "";
    QTest::newRow("one-digit hour, blanks") << " 8:30 - 20:05 " << "08:30-20:05" << "";
    QTest::newRow("wide colon, 至") << "09：00至18：00" << "09:00-18:00" << "";
    QTest::newRow("tilde") << "07:00~22:00" << "07:00-22:00" << "";
    QTest::newRow("whole day but a minute") << "00:00-23:59" << "00:00-23:59" << "";
    QTest::newRow("equal") << "08:00-08:00" << "" << "开始时间要早于结束时间";
    QTest::newRow("reversed") << "21:00-08:00" << "" << "开始时间要早于结束时间";
    QTest::newRow("hour 24") << "08:00-24:00" << "" << format;
    QTest::newRow("minute 60") << "08:60-21:00" << "" << format;
    QTest::newRow("one time") << "08:00" << "" << format;
    QTest::newRow("no minutes") << "8-21" << "" << format;
    QTest::newRow("empty") << "" << "" << format;
}

void TestSettingRules::timeRange()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, error);
    const TextForm<TimeRange> form = timeRangeForm();
    const Parsed<TimeRange> parsed = form.parse(text);
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.value.has_value(), !shown.isEmpty());
    if (parsed.value)
        QCOMPARE(form.show(*parsed.value), shown);
}

void TestSettingRules::signature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // empty: accepted

    QTest::newRow("bare") << "云帆" << "云帆" << "";
    QTest::newRow("in brackets, blanks") << " 【云帆科技】 " << "云帆科技" << "";
    QTest::newRow("none") << "  " << "" << "";
    QTest::newRow("twenty characters") << QString(20, QChar(0x4E91)) << QString(20, QChar(0x4E91)) << "";
    QTest::newRow("twenty-one characters") << QString(21, QChar(0x4E91)) << "" << "最多20个字";
    QTest::newRow("bracket inside") << "云【帆" << "" << "只写签名本身,不能含有【或】";
    QTest::newRow("two signatures") << "【云帆】【海鸥】" << "" << "只写签名本身,不能含有【或】";
    QTest::newRow("control character") << QString("云\x01帆") << "" << "不能含有控制字符";
    QTest::newRow("outside GBK") << QString::fromUtf8("云帆😀") << "" << QString::fromUtf8("短信无法发送字符“😀”");
}

void TestSettingRules::signature()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, error);
    const Parsed<QString> parsed = signatureForm().parse(text);
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.value.has_value(), error.isEmpty());
    QCOMPARE(parsed.value.value_or(QString()), name);
}

void TestSettingRules::certificateFile_data()
{
    QTest::addColumn<QString>("file");    // written in the scratch folder first, unless empty
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");    // %1: the scratch folder
    QTest::addColumn<QString>("error");   // empty: accepted, as the path without blanks at either end

    const QByteArray pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    QTest::newRow("none") << "" << QByteArray() << "  " << "";
    QTest::newRow("a PEM certificate, blanks") << "ca.pem" << pem << " %1/ca.pem " << "";
    QTest::newRow("a chain after a comment") << "chain.crt" << "Issuer: Tavrino\n" + pem + pem << "%1/chain.crt" << "";
    QTest::newRow("missing") << "" << QByteArray() << "%1/none.pem" << "找不到文件或无法读取";
    QTest::newRow("a folder") << "" << QByteArray() << "%1" << "找不到文件或无法读取";
    QTest::newRow("a private key") << "server.key" << QByteArray("-----BEGIN PRIVATE KEY-----\nMIIE\n") << "%1/server.key"
                                   << "不是PEM格式的证书文件(应含有 -----BEGIN CERTIFICATE-----)";
    QTest::newRow("DER bytes") << "ca.cer" << QByteArray("\x30\x82\x01\x0a", 4) << "%1/ca.cer"
                               << "不是PEM格式的证书文件(应含有 -----BEGIN CERTIFICATE-----)";
}

void TestSettingRules::certificateFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(QString, error);
    if (!file.isEmpty()) {
        QFile out(m_dir.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }
    const QString typed = text.contains(QLatin1String("%1")) ? text.arg(m_dir.path()) : text;
    const Parsed<QString> parsed = certificateFileForm().parse(typed);
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.value.has_value(), error.isEmpty());
    if (parsed.value)
        QCOMPARE(*parsed.value, typed.trimmed());
    QCOMPARE(certificateFileForm().show(typed.trimmed()), typed.trimmed());
}

void TestSettingRules::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: refused

    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest, blanks") << " 720 " << 720;
    QTest::newRow("below") << "0" << -1;
    QTest::newRow("above") << "721" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSettingRules::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    const Parsed<int> parsed = wholeNumberForm(1, 720).parse(text);
    QCOMPARE(parsed.value.value_or(-1), value);
    QCOMPARE(parsed.error, value < 0 ? QString("应为1到720之间的整数") : QString());
}

// What the window shows for a value is read back as the same value.
void TestSettingRules::shownTextParsesBack()
{
    const QStringList words{"TD", "退订", "stop"};
    QCOMPARE(*wordListForm().parse(wordListForm().show(words)).value, words);
    const TimeRange range{QTime(7, 5), QTime(22, 30)};
    QCOMPARE(*timeRangeForm().parse(timeRangeForm().show(range)).value, range);
    QCOMPARE(*signatureForm().parse(signatureForm().show("云帆")).value, QString("云帆"));
}

void TestSettingRules::defaultsWhenNothingStored()
{
    QCOMPARE(settings::optOutWords.value(), (QStringList{"TD", "T", "N", "退订", "取消"}));
    QCOMPARE(settings::sendingHours.value(), (TimeRange{QTime(8, 0), QTime(21, 0)}));
    QCOMPARE(settings::signature.value(), QString());
    QCOMPARE(settings::textWarnings.value(), true);
    QVERIFY(!QFile::exists(m_file));
}

// Written to the file, then read by a store that starts from the file alone.
void TestSettingRules::storedValuesReadBack()
{
    settings::optOutWords.setValue({"STOP"});
    settings::sendingHours.setValue({QTime(9, 15), QTime(18, 45)});
    settings::signature.setValue("云帆");
    settings::textWarnings.setValue(false);
    settings::open()->sync();

    QSettings file(m_file, QSettings::IniFormat);
    QCOMPARE(file.value("send/sendingHours").toString(), QString("09:15-18:45"));
    QCOMPARE(settings::optOutWords.value(), QStringList{"STOP"});
    QCOMPARE(settings::sendingHours.value(), (TimeRange{QTime(9, 15), QTime(18, 45)}));
    QCOMPARE(settings::signature.value(), QString("云帆"));
    QCOMPARE(settings::textWarnings.value(), false);
}

void TestSettingRules::valuesEditedByHandReadAsDefault_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("hours reversed") << QByteArray("sendingHours=21:00-08:00");
    QTest::newRow("hours not times") << QByteArray("sendingHours=soon");
    QTest::newRow("warnings not a flag") << QByteArray("textWarnings=maybe");
}

void TestSettingRules::valuesEditedByHandReadAsDefault()
{
    QFETCH(QByteArray, line);
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[send]\n" + line + "\n");
    file.close();
    QCOMPARE(settings::sendingHours.value(), (TimeRange{QTime(8, 0), QTime(21, 0)}));
    QCOMPARE(settings::textWarnings.value(), true);
}

QTEST_GUILESS_MAIN(TestSettingRules)
#include "tst_settingrules.moc"
