// Statement quoting, connection-string parsing, the ODBC driver choice, GBK helpers and
// civil date-times: pure functions. Run on Linux and on the Windows build (GBK there
// through code page 936).
#include "CivilTime.h"
#include "DatabaseSession.h"
#include "LinkSecurity.h"
#include "Gbk.h"
#include "GbkTable.h"
#include "OdbcDriver.h"
#include "Sql.h"
#include "StatementKind.h"

#include <QTest>

using namespace tavrino;

// Only pure functions are checked, so no server or driver is needed. Each check is a data-driven
// pair of input and expected result.
class TestDbText : public QObject
{
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void dataSource_data();
    void dataSource();
    void odbcStringEscapesValues();
    void driverChoice_data();
    void driverChoice();
    void driverKeys_data();
    void driverKeys();
    void gbkRoundTrip_data();
    void gbkRoundTrip();
    void gbkDecodeFaults_data();
    void gbkDecodeFaults();
    void gbkLeftBytes_data();
    void gbkLeftBytes();
    void gbkUnencodable_data();
    void gbkUnencodable();
    void statementKinds_data();
    void statementKinds();
    void gbkTableMatchesTheCodec_data();
    void gbkTableMatchesTheCodec();
    void civilTimes_data();
    void civilTimes();
    void civilTextRefused_data();
    void civilTextRefused();
};

void TestDbText::quoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "u1" << "'u1'";
    QTest::newRow("empty") << "" << "''";
    // Each quote is doubled and the whole value is wrapped in quotes, so o'neil becomes 'o''neil'.
    QTest::newRow("one quote") << "o'neil" << "'o''neil'";
    // Two quotes become four, plus the two around them, six in all.
    QTest::newRow("only quotes") << "''" << "''''''";
    // All of the value's quotes stay inside one literal, so none of them can close it early.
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
    // Without a comma or a backslash, the whole text is the host, with port 0 and no instance.
    QTest::newRow("host") << "db.example.com" << "db.example.com" << 0 << "";
    QTest::newRow("host,port") << "127.0.0.1,14330" << "127.0.0.1" << 14330 << "";
    // A backslash splits the host from a named instance, and the port stays 0.
    QTest::newRow("host\\instance") << "srv\\SQLEXPRESS" << "srv" << 0 << "SQLEXPRESS";
    // Blanks after the port are dropped before it is read.
    QTest::newRow("trailing blanks") << "127.0.0.1,1433  " << "127.0.0.1" << 1433 << "";
    QTest::newRow("empty") << "" << "" << 0 << "";
}

void TestDbText::dataSource()
{
    QFETCH(QString, source);
    const QString text = QStringLiteral("Provider=SQLOLEDB.1;Password=jzz_eikw@gwea588044;Persist Security Info=True;"
                                        "User ID=sms_user;Initial Catalog=pushsms0718;Data Source=")
                         + source;
    // The other keys come from the same text: User ID, Password and Initial Catalog fill user,
    // password and database, whatever the Data Source holds.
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
    // A password holding a semicolon and a closing brace, the two characters that matter inside an
    // ODBC value.
    s.password = QStringLiteral("a;b}c");
    const QString odbc =
        db::odbcConnectionString(s, {db::OdbcDriver::Kind::FreeTds, QStringLiteral("FreeTDS"), 0}, db::LinkSecurity{});
    QVERIFY2(odbc.contains(QStringLiteral("SERVER={srv\\INST};")), qPrintable(odbc));
    // The value is put in braces and its closing brace is doubled, so a;b}c becomes {a;b}}c}, with
    // the semicolon kept inside.
    QVERIFY2(odbc.contains(QStringLiteral("PWD={a;b}}c};")), qPrintable(odbc));
    // With a named instance and no port, no PORT key is written.
    QVERIFY(!odbc.contains(QStringLiteral("PORT=")));
    QVERIFY(odbc.contains(QStringLiteral("TDS_Version=7.4")));
}

// Lets the driver kind be a QTest column.
Q_DECLARE_METATYPE(db::OdbcDriver::Kind)

void TestDbText::driverChoice_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("chosen"); // empty: none
    QTest::addColumn<int>("version");
    const QString freeTds = QStringLiteral("FreeTDS");
    const QString legacy = QStringLiteral("SQL Server");
    const QString odbc17 = QStringLiteral("ODBC Driver 17 for SQL Server");
    const QString odbc18 = QStringLiteral("ODBC Driver 18 for SQL Server");
    // Preference as the rows show it: a numbered "ODBC Driver N for SQL Server" first, with the
    // highest N winning whatever its place in the list, then "SQL Server", then FreeTDS.
    QTest::newRow("FreeTDS alone (Linux, Wine)") << QStringList{freeTds} << freeTds << 0;
    QTest::newRow("Windows' own before FreeTDS") << QStringList{freeTds, legacy} << legacy << 0;
    // version is the driver's number N, and 0 for the unnumbered drivers.
    QTest::newRow("Microsoft's before Windows' own") << QStringList{legacy, odbc17, freeTds} << odbc17 << 17;
    QTest::newRow("newest Microsoft") << QStringList{odbc18, odbc17, legacy} << odbc18 << 18;
    QTest::newRow("newest Microsoft listed last") << QStringList{odbc17, QStringLiteral("ODBC Driver 19 for SQL Server")}
                                                  << QStringLiteral("ODBC Driver 19 for SQL Server") << 19;
    // Names outside those three kinds, including another SQL Server client, give no driver at all.
    QTest::newRow("others only") << QStringList{QStringLiteral("PostgreSQL Unicode"), QStringLiteral("MySQL ODBC 8.0 Unicode Driver"),
                                                QStringLiteral("SQL Server Native Client 11.0")}
                                 << QString() << 0;
    QTest::newRow("nothing") << QStringList{} << QString() << 0;
}

void TestDbText::driverChoice()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, chosen);
    const std::optional<db::OdbcDriver> driver = db::chooseDriver(installed);
    // An empty chosen name means no driver is expected. The name and version are checked only when
    // a driver is found.
    QCOMPARE(driver.has_value(), !chosen.isEmpty());
    if (driver) {
        QCOMPARE(driver->name, chosen);
        QTEST(driver->version, "version");
    }
}

void TestDbText::driverKeys_data()
{
    QTest::addColumn<db::OdbcDriver::Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("source");
    // required and caFile together form the LinkSecurity passed to the builder.
    QTest::addColumn<bool>("required"); // the settings require encryption
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("expected");
    using Kind = db::OdbcDriver::Kind;
    // The password p}w is braced with its brace doubled, as in odbcStringEscapesValues.
    const QString login = QStringLiteral("DATABASE={pushsms0718};UID={sms_user};PWD={p}}w};");
    const QString freeTdsTail = QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    // FreeTDS gets host and port as separate SERVER and PORT keys and asks for encryption with
    // "request" when it is not required. Each FreeTDS row ends with the protocol version and the
    // UTF-8 client charset.
    QTest::newRow("FreeTDS, port") << Kind::FreeTds << "FreeTDS" << 0 << "10.0.0.5,14330" << false << ""
                                   << "DRIVER={FreeTDS};SERVER={10.0.0.5};PORT=14330;" + login
                                          + "Encryption=request;" + freeTdsTail;
    // A driver given as a library path is written without braces, and a CA file without required
    // changes nothing.
    QTest::newRow("FreeTDS library, instance") << Kind::FreeTds << "/usr/lib/odbc/libtdsodbc.so" << 0 << "db\\SMS" << false
                                               << "/ca.pem"
                                               << "DRIVER=/usr/lib/odbc/libtdsodbc.so;SERVER={db\\SMS};" + login
                                                      + "Encryption=request;" + freeTdsTail;
    QTest::newRow("FreeTDS, required") << Kind::FreeTds << "FreeTDS" << 0 << "10.0.0.5,14330" << true << ""
                                       << "DRIVER={FreeTDS};SERVER={10.0.0.5};PORT=14330;" + login
                                              + "Encryption=require;" + freeTdsTail;
    // When required and given a CA file, SERVER and PORT give way to a SERVERNAME key.
    QTest::newRow("FreeTDS, required with CA file") << Kind::FreeTds << "FreeTDS" << 0 << "10.0.0.5,14330" << true
                                                    << "/ca.pem"
                                                    << "DRIVER={FreeTDS};SERVERNAME=tavrino_link;" + login
                                                           + "Encryption=require;" + freeTdsTail;
    // The numbered drivers keep host and port together in SERVER, and Driver 18 states Encrypt=no
    // when encryption is not required.
    QTest::newRow("Driver 18, port") << Kind::Microsoft << "ODBC Driver 18 for SQL Server" << 18 << "10.0.0.5,14330"
                                     << false << ""
                                     << "DRIVER={ODBC Driver 18 for SQL Server};SERVER={10.0.0.5,14330};" + login
                                            + "Encrypt=no;";
    QTest::newRow("Driver 18, required") << Kind::Microsoft << "ODBC Driver 18 for SQL Server" << 18 << "10.0.0.5,14330"
                                         << true << "/ca.pem"
                                         << "DRIVER={ODBC Driver 18 for SQL Server};SERVER={10.0.0.5,14330};" + login
                                                + "Encrypt=yes;";
    // Driver 17 without required gets no Encrypt key at all.
    QTest::newRow("Driver 17, instance") << Kind::Microsoft << "ODBC Driver 17 for SQL Server" << 17 << "db\\SMS"
                                         << false << ""
                                         << "DRIVER={ODBC Driver 17 for SQL Server};SERVER={db\\SMS};" + login;
    QTest::newRow("SQL Server, host") << Kind::SqlServerLegacy << "SQL Server" << 0 << "db.example.com" << false << ""
                                      << "DRIVER={SQL Server};SERVER={db.example.com};" + login;
    // The "SQL Server" driver writes Encrypt=yes only when encryption is required.
    QTest::newRow("SQL Server, required") << Kind::SqlServerLegacy << "SQL Server" << 0 << "db.example.com" << true << ""
                                          << "DRIVER={SQL Server};SERVER={db.example.com};" + login + "Encrypt=yes;";
}

void TestDbText::driverKeys()
{
    QFETCH(db::OdbcDriver::Kind, kind);
    QFETCH(QString, name);
    QFETCH(int, version);
    QFETCH(QString, source);
    QFETCH(bool, required);
    QFETCH(QString, caFile);
    const QString oleDb = QStringLiteral("Provider=SQLOLEDB.1;Password=p}w;Persist Security Info=True;User ID=sms_user;"
                                         "Initial Catalog=pushsms0718;Data Source=")
                          + source;
    // The OLE DB text is parsed first and then the whole ODBC string is compared, so key order and
    // every separator count.
    QTEST(db::odbcConnectionString(db::parseConnectionString(oleDb), {kind, name, version}, {required, caFile}),
          "expected");
}

void TestDbText::gbkRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "Tavrino 13901001234" << QByteArray("Tavrino 13901001234");
    QTest::newRow("chinese") << QString::fromUtf8("中文短信") << QByteArray("\xD6\xD0\xCE\xC4\xB6\xCC\xD0\xC5");
    QTest::newRow("full-width brackets") << QString::fromUtf8("【签名】") << QByteArray("\xA1\xBE\xC7\xA9\xC3\xFB\xA1\xBF");
    // The euro sign takes one byte here, unlike the two-byte Chinese characters.
    QTest::newRow("euro, one byte") << QString::fromUtf8("€5") << QByteArray("\x80" "5");
    QTest::newRow("middle dot") << QString::fromUtf8("a·b") << QByteArray("a\xA1\xA4" "b");
    // Line ends pass through unchanged.
    QTest::newRow("CR LF") << "a\r\nb" << QByteArray("a\r\nb");
    // Empty text and an empty byte array map to each other.
    QTest::newRow("empty") << "" << QByteArray();
}

// Both ways, byte for byte, the same on every platform.
void TestDbText::gbkRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(gbk::encode(text), bytes);
    QCOMPARE(gbk::decode(bytes), text);
    // -1 means every character of the text can be encoded.
    QCOMPARE(gbk::firstUnencodable(text), qsizetype(-1));
}

void TestDbText::gbkDecodeFaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar::ReplacementCharacter);
    // A lead byte with nothing after it becomes one U+FFFD, and the text before it is kept.
    QTest::newRow("lead byte at the end") << QByteArray("ab\xD6") << "ab" + bad;
    // A lead byte followed by a byte that cannot end the pair gives U+FFFD for the lead alone. The
    // digit is read as itself, not swallowed.
    QTest::newRow("lead byte before a digit") << QByteArray("\xD6" "1") << bad + "1";
    // The same holds for a line end, so neither CR nor LF is lost.
    QTest::newRow("lead byte before a line end") << QByteArray("\xD6\r\n") << bad + "\r\n";
    // Decoding picks up again after the fault, so the characters on both sides of it are kept.
    QTest::newRow("fault amid good text") << QByteArray("\xD6\xD0\xB6" "1\xCE\xC4") << QString::fromUtf8("中") + bad + "1"
                                                                                           + QString::fromUtf8("文");
}

// Bytes that are not GBK (a file in another encoding) become U+FFFD, the rest stays.
void TestDbText::gbkDecodeFaults()
{
    QFETCH(QByteArray, bytes);
    QTEST(gbk::decode(bytes), "text");
}

void TestDbText::gbkLeftBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("head");
    // leftBytes keeps at most the given number of GBK bytes, so 11 digits are cut to 7.
    QTest::newRow("digits") << "13901001234" << 7 << "1390100";
    QTest::newRow("shorter") << "139" << 7 << "139";
    QTest::newRow("empty") << "" << 7 << "";
    // The seven ASCII bytes fill the limit, so the whole month suffix is cut.
    QTest::newRow("month entry") << QString::fromUtf8("2010-05月份统计") << 7 << "2010-05";
    // "123" takes 3 bytes, and the next character would need bytes 4 and 5. It is left out rather
    // than split, so the result is 3 bytes, not 4.
    QTest::newRow("cut double byte") << QString::fromUtf8("123中文") << 4 << "123";
    // "12" plus one two-byte character is exactly 4 bytes, so that character stays.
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
    // The index counts UTF-16 code units, and -1 means every character encodes.
    QTest::newRow("ascii") << "hello?" << -1;
    QTest::newRow("chinese") << QString::fromUtf8("【签名】退订回T") << -1;
    // The emoji sits at index 2 and spans two code units.
    QTest::newRow("emoji") << QString::fromUtf8("ab😀c") << 2;
    QTest::newRow("hangul") << QString::fromUtf8("x한") << 1;
    // Look-alikes a best-fit conversion would put in (A, a, space, ß): found, not replaced.
    QTest::newRow("A with grave") << QString::fromUtf8("OK À") << 3;
    QTest::newRow("a with ring") << QString::fromUtf8("å") << 0;
    QTest::newRow("no-break space") << QString::fromUtf8("1\u00A02") << 1;
    QTest::newRow("sharp s") << QString::fromUtf8("中ß") << 1;
}

// The first character outside GBK is found, and encoding writes '?' in its place.
void TestDbText::gbkUnencodable()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QCOMPARE(int(gbk::firstUnencodable(text)), index);
    if (index >= 0) {
        // A character outside the basic plane takes two code units, and both are replaced by a
        // single '?', so "ab😀c" decodes back as "ab?c".
        const qsizetype width = text.at(index).isHighSurrogate() ? 2 : 1;
        const QString expected = text.left(index) + QLatin1Char('?') + text.mid(index + width);
        QCOMPARE(gbk::decode(gbk::encode(text)), expected);
    }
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
    // Keywords and semicolons inside a quoted literal are not counted.
    QTest::newRow("write words inside a literal") << "select * from t_user where username='x;delete exec'" << read;
    // select into creates a table, so it is a write even though it starts with select.
    QTest::newRow("select into") << "select * into t_copy from t_user" << write;
    // One write anywhere in the batch makes the whole batch a write.
    QTest::newRow("select then delete") << "select 1; delete from t_user" << write;
    QTest::newRow("insert") << "insert into t_user(username) values ('a')" << write;
    QTest::newRow("delete") << "delete from t_user" << write;
    QTest::newRow("update") << "update t_user_new set userpsw='b' where username='a'" << write;
    QTest::newRow("procedure") << "exec pro_Add_amount 'a','b','1','2',1,'3',3" << write;
    // The counter step is repeatable only with its output clause; the plain step below it is a
    // write.
    QTest::newRow("batch-number take") << "update t_pid set pid=pid+1 output deleted.pid" << repeatable;
    QTest::newRow("plain counter step") << "update t_pid set pid=pid+1" << write;
    // A completion whose username, pid and msg are all literals is repeatable, and a doubled quote
    // inside a literal is allowed.
    QTest::newRow("completion, now") << "update t_importtemp set is_ok=1 where username='u''1' and pid=17 and msg='a'"
                                     << repeatable;
    QTest::newRow("completion, scheduled")
        << "update t_importtemp_datesend set is_ok=1 where username='u1' and pid=17 and msg='it''s'" << repeatable;
    // Anything after the msg literal makes the statement a write.
    QTest::newRow("completion with more after the text")
        << "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='a' or 1=1" << write;
    // The quote after a closes the literal early and a second statement follows, so this is a
    // write.
    QTest::newRow("quote that ends the text early")
        << "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='a'; delete from t_user --'"
        << write;
    // Empty text gets the most cautious kind.
    QTest::newRow("empty") << "" << write;
}

void TestDbText::statementKinds()
{
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QCOMPARE(int(db::statementKind(sql)), kind);
    // mayRunAgain is true for Read and Repeatable alike, and false only for Write.
    QCOMPARE(db::mayRunAgain(sql), kind != int(db::StatementKind::Write));
}

void TestDbText::gbkTableMatchesTheCodec_data()
{
    QTest::addColumn<QString>("text");
    // Every code unit of the basic plane but the surrogates, in slices, so a mismatch names its slice.
    for (int first = 0; first < 0x10000; first += 0x1000) {
        QString slice;
        // Each slice covers 0x1000 units, except the one from 0xD000, which loses 0xD800 to 0xDFFF
        // and keeps 2048.
        for (int unit = first; unit < first + 0x1000; ++unit) {
            if (unit < 0xD800 || unit > 0xDFFF)
                slice.append(QChar(char16_t(unit)));
        }
        // Row names give the first unit in four hex digits, from "units 0000" to "units f000".
        QTest::newRow(qPrintable(QStringLiteral("units %1").arg(first, 4, 16, QLatin1Char('0')))) << slice;
    }
    QTest::newRow("message") << QString::fromUtf8("【天虹】会员日全场八折起,详询门店。退订回T 0755-1234€");
    QTest::newRow("empty") << QString();
    // The surrogates left out of the slices are covered here, as a valid pair and as a lone high
    // surrogate.
    QTest::newRow("surrogate pair") << QString::fromUtf8("ab😀c中");
    QTest::newRow("lone surrogate") << QString(QChar(char16_t(0xD83D))) + QStringLiteral("x");
}

// The table gives a text exactly the bytes the codec gives it.
void TestDbText::gbkTableMatchesTheCodec()
{
    QFETCH(QString, text);
    // The prefix checks that appendEncoded adds to the bytes it is given rather than replacing
    // them.
    QByteArray bytes("head:");
    gbk::appendEncoded(bytes, text);
    QCOMPARE(bytes, "head:" + gbk::encode(text));
}

void TestDbText::civilTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("seconds");
    // Seconds count from 1970-01-01 00:00:00 UTC and are negative before it.
    QTest::newRow("epoch") << "1970-01-01 00:00:00" << "1970-01-01 00:00:00" << qint64(0);
    // A date alone reads as midnight.
    QTest::newRow("sql server zero") << "1900-01-01" << "1900-01-01 00:00:00" << qint64(-2208988800);
    // The fraction .997 is dropped, not rounded, so 23:59:59 stays on the leap day instead of
    // rolling over to 1 March.
    QTest::newRow("leap day") << "2024-02-29 23:59:59.997" << "2024-02-29 23:59:59" << qint64(1709251199);
    // 2100 is divisible by 100 but not by 400, so it has no 29 February.
    QTest::newRow("century, no leap") << "2100-03-01 00:00:01" << "2100-03-01 00:00:01" << qint64(4107542401);
    QTest::newRow("datetime's first day") << "1753-01-01 00:00:00" << "1753-01-01 00:00:00" << qint64(-6847804800);
    // Together with the row above, the accepted range runs from 1753-01-01 to 9999-12-31.
    QTest::newRow("last second") << "9999-12-31 23:59:59" << "9999-12-31 23:59:59" << qint64(253402300799);
}

// Each form reads to the seconds QDateTime counts, and shows as the server shows it.
void TestDbText::civilTimes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(qint64, seconds);
    QCOMPARE(db::parseCivil(text), std::optional<qint64>(seconds));
    QDateTime wallClock = QDateTime::fromString(shown, "yyyy-MM-dd HH:mm:ss");
    // The wall clock is reread as UTC so the local time zone cannot shift this independent
    // QDateTime count.
    wallClock.setTimeSpec(Qt::UTC);
    QCOMPARE(wallClock.toSecsSinceEpoch(), seconds);
    // civilText writes the seconds back in the server's shown form, without a fraction.
    QCOMPARE(db::civilText(seconds), shown);
}

void TestDbText::civilTextRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    // 30 February is refused rather than rolled into March.
    QTest::newRow("no day") << "2026-02-30 00:00:00";
    // Hour 24 is refused, because midnight is written as 00.
    QTest::newRow("hour 24") << "2026-03-14 24:00:00";
    QTest::newRow("letters") << "yesterday";
    QTest::newRow("slashes") << "2026/03/14 00:00:00";
    // Seconds must be present.
    QTest::newRow("no seconds") << "2026-03-14 08:00";
    // After the seconds, only a fraction starting with '.' is accepted.
    QTest::newRow("cut fraction sign") << "2026-03-14 08:00:00x5";
}

void TestDbText::civilTextRefused()
{
    QFETCH(QString, text);
    // Each refused text gives nullopt rather than a throw.
    QCOMPARE(db::parseCivil(text), std::nullopt);
}

QTEST_GUILESS_MAIN(TestDbText)
#include "tst_dbtext.moc"
