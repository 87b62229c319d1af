// Statement texts and the rules of the account windows that need no widget.
#include "AccountRules.h"
#include "AccountStatements.h"
#include "DbError.h"
#include "TransferRules.h"

#include <QTest>

using namespace tavrino;
using namespace tavrino::accounts;

// QtTest runs each private slot as a test. A slot ending in _data fills the rows for the slot of
// the same name, and that slot then runs once per row. The class holds no state, so no row can
// affect another.
class TestAccountRules : public QObject
{
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void toInteger_data();
    void toInteger();
    void transferRefusal_data();
    void transferRefusal();
    void edgeBlank_data();
    void edgeBlank();
    void operationType_data();
    void operationType();
    void completion_data();
    void completion();
};

// Each row pairs a statement built by the account helpers with its exact expected text. A single
// quote inside any value is doubled: "it's" becomes 'it''s'. Blanks around " n'1 " are kept as
// typed.
void TestAccountRules::statements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    // The seven fields are in the order the user procedures take. The quotes in the name and the
    // password check that doubling reaches every argument, not only the first.
    const UserRecord quoteInName{"o'neil", "p'w", "", "", "", "", "f"};
    QTest::newRow("lookup") << userLookup("t_user_new", "it's") << "select * from t_user_new where username='it''s'";
    QTest::newRow("children") << childrenQuery("boss") << "select * from t_user where father_user='boss'";
    QTest::newRow("password") << passwordUpdate(" n'1 ", "al")
                              << "update t_user_new set userpsw=' n''1 ' where username='al'";
    QTest::newRow("add user") << addNewUserCall(quoteInName, "boss")
                              << "exec pro_add_new_user 'o''neil','p''w','','','','','f','boss'";
    QTest::newRow("modify user") << modifyUserCall(UserRecord::fromValues({"c", "p", "h", "co", "ad", "t", "fx"}))
                                 << "exec pro_modify_user 'c','p','h','co','ad','t','fx'";
    // Recharge is written as 1 and Deduct as 2. The final int appears twice, once quoted and once
    // bare, as '7',7.
    QTest::newRow("recharge") << addAmountCall("boss", "kid", "100", "5", Transfer::Recharge, 7)
                              << "exec pro_Add_amount 'boss','kid','100','5',1,'7',7";
    QTest::newRow("deduct") << addAmountCall("boss", "k'd", "100", "5", Transfer::Deduct, 5)
                            << "exec pro_Add_amount 'boss','k''d','100','5',2,'5',5";
    QTest::newRow("log") << amountLogQuery("kid") << "select * from t_addamount_log where opered_user='kid'";
}

// QTEST compares the fetched statement with the "expected" column of the current row.
void TestAccountRules::statements()
{
    QFETCH(QString, statement);
    QTEST(statement, "expected");
}

void TestAccountRules::toInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    // Rows marked valid give the parsed int. Rows marked invalid must throw, so their value column
    // is never compared.
    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("negative") << "-3" << true << -3;
    QTest::newRow("plus sign") << "+3" << true << 3;
    // A leading blank is accepted, but a trailing blank (next rows) is refused.
    QTest::newRow("leading blank") << " 5" << true << 5;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("decimal") << "1.5" << false << 0;
    QTest::newRow("word") << "ten" << false << 0;
    QTest::newRow("trailing blank") << "5 " << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    // One past 2147483647, the int maximum, is refused rather than wrapped to a negative number.
    QTest::newRow("over 32 bits") << "2147483648" << false << 0;
    QTest::newRow("full-width digit") << QString::fromUtf8("５") << false << 0;
}

// A valid row passes only by returning the expected value. An invalid row passes only by throwing
// Error with the exact message. QVERIFY2 prints the unexpected value or message when a row takes
// the wrong path.
void TestAccountRules::toInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    try {
        const int value = accounts::toInteger(text);
        QVERIFY2(valid, qPrintable(QString::number(value)));
        QTEST(value, "value");
    } catch (const Error& error) {
        QVERIFY2(!valid, qPrintable(error.text()));
        QCOMPARE(error.text(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void TestAccountRules::transferRefusal_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("amount");
    // A row has either a refusal or a conversion error, never both. When both columns are empty,
    // the transfer may be sent.
    QTest::addColumn<QString>("refusal"); // empty: may be sent
    QTest::addColumn<QString>("error");   // a conversion error instead

    const int recharge = int(Transfer::Recharge);
    const int deduct = int(Transfer::Deduct);
    QTest::newRow("whole balance") << recharge << "100" << "100" << "" << "";
    QTest::newRow("one more") << recharge << "100" << "101" << "充值条数不能大于可用余额!" << "";
    QTest::newRow("zero") << recharge << "100" << "0" << "充值条数不能小于或为0!" << "";
    // The over-balance check comes before the zero check: 0 against a balance of -2 gives the
    // over-balance text.
    QTest::newRow("zero on a negative balance") << recharge << "-2" << "0" << "充值条数不能大于可用余额!" << "";
    QTest::newRow("negative amount") << recharge << "5" << "-1" << "充值条数不能小于或为0!" << "";
    // An empty amount is refused before the balance is converted, so an empty balance here raises
    // no conversion error.
    QTest::newRow("empty amount first") << recharge << "" << "" << "请输入充值条数!!" << "";
    QTest::newRow("deduct empty amount") << deduct << "5" << "" << "请输入充值条数!!" << "";
    QTest::newRow("deduct over") << deduct << "5" << "6" << "扣帐条数不能大于可用余额!" << "";
    QTest::newRow("deduct zero") << deduct << "5" << "0" << "扣帐条数不能小于或为0!" << "";
    QTest::newRow("deduct whole") << deduct << "5" << "5" << "" << "";
    QTest::newRow("decimal amount") << recharge << "100" << "1.5" << "" << "'1.5' is not a valid integer value";
    QTest::newRow("word amount") << recharge << "100" << "ten" << "" << "'ten' is not a valid integer value";
    QTest::newRow("empty balance") << recharge << "" << "3" << "" << "'' is not a valid integer value";
    QTest::newRow("decimal balance") << deduct << "5.0" << "3" << "" << "'5.0' is not a valid integer value";
}

// Transfer(kind) turns the int column back into the enum. value_or(QString()) maps "no refusal" to
// the empty text the data uses. If a row expecting no error throws anyway, the empty error column
// makes the comparison in the catch fail.
void TestAccountRules::transferRefusal()
{
    QFETCH(int, kind);
    QFETCH(QString, balance);
    QFETCH(QString, amount);
    QFETCH(QString, refusal);
    QFETCH(QString, error);
    try {
        const std::optional<QString> result = accounts::transferRefusal(Transfer(kind), balance, amount);
        QVERIFY2(error.isEmpty(), "no conversion error");
        QCOMPARE(result.value_or(QString()), refusal);
    } catch (const Error& raised) {
        QCOMPARE(raised.text(), error);
    }
}

// A blank or tab at either end is refused, and inner blanks are allowed. The full-width
// ideographic space at the end is not counted as a blank.
void TestAccountRules::edgeBlank_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "abc123" << false;
    QTest::newRow("inner blank") << "ab c" << false;
    QTest::newRow("leading blank") << " abc" << true;
    QTest::newRow("trailing blank") << "abc " << true;
    QTest::newRow("blanks only") << "   " << true;
    QTest::newRow("trailing tab") << "abc\t" << true;
    QTest::newRow("ideographic space stays") << QString::fromUtf8("abc　") << false;
}

void TestAccountRules::edgeBlank()
{
    QFETCH(QString, password);
    QTEST(hasEdgeBlank(password), "refused");
}

// The null flag passes std::nullopt, which gives empty text. Both 0 and 4 fall to the same
// catch-all text.
void TestAccountRules::operationType_data()
{
    QTest::addColumn<bool>("null");
    QTest::addColumn<qint64>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("recharge") << false << qint64(1) << "充值";
    QTest::newRow("deduct") << false << qint64(2) << "扣帐";
    QTest::newRow("refund") << false << qint64(3) << "返还失败条数";
    QTest::newRow("other") << false << qint64(4) << "其他";
    QTest::newRow("zero") << false << qint64(0) << "其他";
    QTest::newRow("null") << true << qint64(0) << "";
}

void TestAccountRules::operationType()
{
    QFETCH(bool, null);
    QFETCH(qint64, type);
    QTEST(operationTypeText(null ? std::nullopt : std::optional<qint64>(type)), "text");
}

// Each row looks up one name in {"alpha", "kid_a", "Kid_b"}. The match is a case-insensitive
// prefix match, and the first match wins: "k" gives 1, not 2. "kid_bb" matches nothing, and empty
// text gives -1 even though it is a prefix of every entry.
void TestAccountRules::completion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("index");
    QTest::newRow("prefix") << "kid" << 1;
    QTest::newRow("other case") << "KID_B" << 2;
    QTest::newRow("whole name") << "Kid_b" << 2;
    QTest::newRow("first of several") << "k" << 1;
    QTest::newRow("no entry") << "x" << -1;
    QTest::newRow("longer than any") << "kid_bb" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestAccountRules::completion()
{
    QFETCH(QString, typed);
    QTEST(completionIndex({"alpha", "kid_a", "Kid_b"}, typed), "index");
}

QTEST_GUILESS_MAIN(TestAccountRules)
#include "tst_accountrules.moc"
