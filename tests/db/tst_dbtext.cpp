// Statement quoting, connection-string parsing and GBK helpers: pure functions.
#include "DatabaseSession.h"
#include "Gbk.h"
#include "Sql.h"
#include "StatementKind.h"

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
    void statementKinds_data();
    void statementKinds();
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

void TestDbText::statementKinds_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");
    const int read = int(db::StatementKind::Read);
    const int repeatable = int(db::StatementKind::Repeatable);
    const int write = int(db::StatementKind::Write);
    QTest::newRow("select") << "select * from t_user where username='a'" << read;
    QTest::newRow("select, upper case, leading blanks") << "  SELECT count(*) as kk FROM t_pid" << read;
    QTest::newRow("write words inside a literal") << "select * from t_user where username='x;delete exec'" << read;
    QTest::newRow("select into") << "select * into t_copy from t_user" << write;
    QTest::newRow("select then delete") << "select 1; delete from t_user" << write;
    QTest::newRow("insert") << "insert into t_user(username) values ('a')" << write;
    QTest::newRow("delete") << "delete from t_user" << write;
    QTest::newRow("update") << "update t_user_new set userpsw='b' where username='a'" << write;
    QTest::newRow("procedure") << "exec pro_Add_amount 'a','b','1','2',1,'3',3" << write;
    QTest::newRow("batch-number take") << "update t_pid set pid=pid+1 output deleted.pid" << repeatable;
    QTest::newRow("plain counter step") << "update t_pid set pid=pid+1" << write;
    QTest::newRow("completion, now") << "update t_importtemp set is_ok=1 where username='u''1' and pid=17 and msg='a'"
                                     << repeatable;
    QTest::newRow("completion, scheduled")
        << "update t_importtemp_datesend set is_ok=1 where username='u1' and pid=17 and msg='it''s'" << repeatable;
    QTest::newRow("completion with more after the text")
        << "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='a' or 1=1" << write;
    QTest::newRow("quote that ends the text early")
        << "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='a'; delete from t_user --'"
        << write;
    QTest::newRow("empty") << "" << write;
}

void TestDbText::statementKinds()
{
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QCOMPARE(int(db::statementKind(sql)), kind);
    QCOMPARE(db::mayRunAgain(sql), kind != int(db::StatementKind::Write));
}

QTEST_GUILESS_MAIN(TestDbText)
#include "tst_dbtext.moc"
