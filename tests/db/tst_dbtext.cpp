// Statement quoting, connection-string parsing and GBK helpers: pure functions.
#include "DatabaseSession.h"
#include "Gbk.h"
#include "Sql.h"

#include <QTest>

using namespace tavrino;

class TestDbText : public QObject
{
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void dataSource_data();
    void dataSource();
    void odbcStringEscapesValues();
    void gbkLeftBytes_data();
    void gbkLeftBytes();
    void gbkUnencodable_data();
    void gbkUnencodable();
};

void TestDbText::quoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "u1" << "'u1'";
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("one quote") << "o'neil" << "'o''neil'";
    QTest::newRow("only quotes") << "''" << "''''''";
    QTest::newRow("injection") << "x' or '1'='1" << "'x'' or ''1''=''1'";
    QTest::newRow("chinese") << QString::fromUtf8("张三") << QString::fromUtf8("'张三'");
}

void TestDbText::quoting()
{
    QFETCH(QString, value);
    QFETCH(QString, literal);
    QCOMPARE(db::quoted(value), literal);
}

void TestDbText::dataSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("instance");
    QTest::newRow("host") << "db.example.com" << "db.example.com" << 0 << "";
    QTest::newRow("host,port") << "127.0.0.1,14330" << "127.0.0.1" << 14330 << "";
    QTest::newRow("host\\instance") << "srv\\SQLEXPRESS" << "srv" << 0 << "SQLEXPRESS";
    QTest::newRow("trailing blanks") << "127.0.0.1,1433  " << "127.0.0.1" << 1433 << "";
    QTest::newRow("empty") << "" << "" << 0 << "";
}

void TestDbText::dataSource()
{
    QFETCH(QString, source);
    const QString text = QStringLiteral("Provider=SQLOLEDB.1;Password=jzz_eikw@gwea588044;Persist Security Info=True;"
                                        "User ID=sms_user;Initial Catalog=pushsms0718;Data Source=")
                         + source;
    const db::ConnectionSettings s = db::parseConnectionString(text);
    QTEST(s.host, "host");
    QTEST(s.port, "port");
    QTEST(s.instance, "instance");
    QCOMPARE(s.user, QStringLiteral("sms_user"));
    QCOMPARE(s.password, QStringLiteral("jzz_eikw@gwea588044"));
    QCOMPARE(s.database, QStringLiteral("pushsms0718"));
}

void TestDbText::odbcStringEscapesValues()
{
    db::ConnectionSettings s;
    s.host = QStringLiteral("srv");
    s.instance = QStringLiteral("INST");
    s.database = QStringLiteral("pushsms0718");
    s.user = QStringLiteral("u");
    s.password = QStringLiteral("a;b}c");
    const QString odbc = db::odbcConnectionString(s);
    QVERIFY2(odbc.contains(QStringLiteral("SERVER={srv\\INST};")), qPrintable(odbc));
    QVERIFY2(odbc.contains(QStringLiteral("PWD={a;b}}c};")), qPrintable(odbc));
    QVERIFY(!odbc.contains(QStringLiteral("PORT=")));
    QVERIFY(odbc.contains(QStringLiteral("TDS_Version=7.4")));
}

void TestDbText::gbkLeftBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("head");
    QTest::newRow("digits") << "13901001234" << 7 << "1390100";
    QTest::newRow("shorter") << "139" << 7 << "139";
    QTest::newRow("empty") << "" << 7 << "";
    QTest::newRow("month entry") << QString::fromUtf8("2010-05月份统计") << 7 << "2010-05";
    QTest::newRow("cut double byte") << QString::fromUtf8("123中文") << 4 << "123";
    QTest::newRow("whole double byte") << QString::fromUtf8("12中文") << 4 << QString::fromUtf8("12中");
}

void TestDbText::gbkLeftBytes()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QTEST(gbk::leftBytes(text, bytes), "head");
}

void TestDbText::gbkUnencodable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::newRow("ascii") << "hello?" << -1;
    QTest::newRow("chinese") << QString::fromUtf8("【签名】退订回T") << -1;
    QTest::newRow("emoji") << QString::fromUtf8("ab😀c") << 2;
    QTest::newRow("hangul") << QString::fromUtf8("x한") << 1;
}

void TestDbText::gbkUnencodable()
{
    QFETCH(QString, text);
    QTEST(int(gbk::firstUnencodable(text)), "index");
}

QTEST_GUILESS_MAIN(TestDbText)
#include "tst_dbtext.moc"
