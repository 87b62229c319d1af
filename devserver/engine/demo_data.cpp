/*
 * Fills a database with demo content in one transaction. Accounts go in first, because the
 * history's refunds look them up. Then come the bulletin and forbidden words, then HistoryWriter
 * replays historyDays days of sends through Delivery, stepping it at each day's end so reports,
 * refunds and replies follow, and adds recharge log rows. All random choices come from one
 * std::mt19937 with the given seed, so a seed, segment table and clock give the same history.
 * Afterwards the balances are set back to fixed figures, and t_pid takes the pid after the last
 * history batch.
 */
#include "demo_data.h"

#include "accounts.h"
#include "sql_datetime.h"

#include <QHash>
#include <QSet>

#include <array>
#include <random>

namespace devserver {

namespace {

// The history covers this many days, ending with today.
const int historyDays = 92;
// History batches take pids from here up; the one after the last is written to t_pid.
const qint64 firstHistoryPid = 1001;
const char* const demoPassword = "Demo@2026";

// One demo account: table picks the user table, and a null father becomes a NULL father_user.
struct DemoAccount
{
    const char* table;
    const char* username;
    int isAdmin;
    const char* holder;
    const char* company;
    const char* father;
    qint64 balance;
};

// Four accounts in T_User and one in T_User_new; the two child accounts name demo_admin as father.
const std::array<DemoAccount, 5> demoAccounts = {{
    {"T_User", "demo_admin", 1, "张经理", "杭州云帆信息技术有限公司", nullptr, 100000},
    {"T_User", "demo_child1", 0, "李小姐", "云帆华东分公司", "demo_admin", 5000},
    {"T_User", "demo_child2", 0, "王先生", "云帆华南分公司", "demo_admin", 800},
    {"T_User", "demo_user", 0, "赵女士", "鲜果坊水果连锁", nullptr, 20000},
    {"T_User_new", "demo_new", 0, "陈先生", "乐学教育培训中心", nullptr, 1000},
}};

const std::array<const char*, 6> demoMessages = {
    "【云裳服饰】春季新品全场8折,凭短信到店再享好礼,地址:人民路88号,电话0571-88886666。退订回T",
    "【鲜果坊】今日特价:赣南脐橙9.9元/箱,满50元免费送货上门,订购热线400-800-1234。退订回T",
    "【安居地产】滨江花园二期样板间开放,周末到访即送精美礼品,详询0571-86001234。退订回T",
    "【乐学教育】暑期英语提高班火热报名中,前20名报名立减300元,咨询电话13900001111。退订回T",
    "【会员中心】尊敬的会员,您的积分即将到期,请尽快登录兑换礼品。退订回T",
    "【云帆科技】尊敬的客户,为答谢您一年来的支持,本周六在国际会展中心举办新品发布会暨客户答谢会,"
    "到场即赠精美礼品一份,另有抽奖活动,名额有限,请回复姓名和人数预约,咨询电话0571-88889999。退订回T",
};

// Rows inserted into msg_NotSend.
const std::array<const char*, 4> forbiddenWords = {"发票", "代开", "六合彩", "赌博"};

const char* const bulletin = "欢迎使用Tavrino短信平台!营销短信请按【签名】+内容+退订回T的格式发送,"
                             "客服热线400-800-2026。";

// The segments the demo numbers come from: some hundred spread evenly over the segment
// table, and the first of every carrier and province pair, so that every carrier, virtual
// operator and province the table names has senders. One pass in the table's order.
QStringList demoSegments(SqliteDb& db)
{
    // Excludes segment rows whose type is the one literal value named here.
    const QString known = QStringLiteral(" FROM mobileno.t_mobileseg_china WHERE type <> '未知'");
    const qint64 count = db.scalar(QStringLiteral("SELECT count(*)") + known).toLongLong();
    // The stride is the count divided by 300, at least 1. With 3000 segments every tenth row is
    // taken, plus the first row of each carrier and province pair not yet seen.
    const qint64 stride = std::max<qint64>(1, count / 300);
    QStringList segments;
    QSet<QString> pairs;
    SqliteStatement all = db.prepare(QStringLiteral("SELECT mobile_no, type || '/' || province") + known
                                     + QStringLiteral(" ORDER BY mobile_no"));
    for (qint64 i = 0; all.step(); ++i) {
        const QString pair = all.textValue(1);
        // Either case inserts the pair, so a pair's first row is taken only once.
        if (i % stride == 0 || !pairs.contains(pair)) {
            segments << all.textValue(0);
            pairs.insert(pair);
        }
    }
    // Fallback segment for an empty table, so mobile() always has one to pick.
    if (segments.isEmpty())
        segments << QStringLiteral("1390100");
    return segments;
}

// Up to 70 characters is one part; longer text is size / 67 + 1. For example, 71 characters give 2
// and 140 give 3.
int billingCount(const QString& text)
{
    return text.size() <= 70 ? 1 : int(text.size() / 67) + 1;
}

class HistoryWriter
{
public:
    HistoryWriter(SqliteDb& db, Delivery& delivery, quint32 seed)
        : m_db(db), m_delivery(delivery), m_random(seed), m_segments(demoSegments(db))
    {
        // Each segment gets a mistyped share of 0, 3, ... up to 18 percent, drawn in segment
        // order.
        for (const QString& segment : std::as_const(m_segments))
            m_mistypedPercent.insert(segment, 3 * below(7));
    }

    // Walks the days oldest first, with back running from 91 down to 0. Each day is stepped at the
    // next midnight or at now, whichever is earlier, so today is stepped at now. The final
    // step(now) catches reports due just before now.
    qint64 write(const QDateTime& now)
    {
        for (int back = historyDays - 1; back >= 0; --back) {
            const QDate day = now.date().addDays(-back);
            for (const char* user : {"demo_user", "demo_admin", "demo_child1"})
                sendOnDay(QString::fromLatin1(user), day, now);
            rechargeOnDay(back, day);
            m_delivery.step(std::min(QDateTime(day.addDays(1), QTime(0, 0), Qt::UTC), now));
        }
        m_delivery.step(now);
        addRecentReplies(now);
        return m_nextPid;
    }

private:
    // Gives 0 to n-1; n must be above zero.
    int below(int n) { return int(m_random() % quint32(n)); }

    // A number of one of the segments; some lists are kept worse than others, so their
    // segments hold more mistyped numbers (a digit short), which fail.
    QString mobile()
    {
        // With a seven-digit segment such as the fallback, four digits make 11 and three make 10,
        // which isMobileNumber rejects.
        const QString& segment = m_segments.at(below(int(m_segments.size())));
        if (below(100) < m_mistypedPercent.value(segment))
            return segment + QStringLiteral("%1").arg(below(1000), 3, 10, QLatin1Char('0'));
        return segment + QStringLiteral("%1").arg(below(10000), 4, 10, QLatin1Char('0'));
    }

    void sendOnDay(const QString& user, const QDate& day, const QDateTime& now)
    {
        // demo_user sends 1 to 3 batches a day; the other two send 0 to 2.
        const int batches = below(3) + (user == QStringLiteral("demo_user") ? 1 : 0);
        for (int b = 0; b < batches; ++b) {
            // Send times lie between 08:00:00 and 18:59:59 UTC.
            QDateTime at(day, QTime(8 + below(11), below(60), below(60)), Qt::UTC);
            if (at >= now)
                at = now.addSecs(-60 * (1 + below(120))); // today's sends lie before now

            QStringList mobiles;
            // Each batch goes to 3 to 27 numbers; the same number can come up twice.
            for (int n = 3 + below(25); n > 0; --n)
                mobiles << mobile();
            const QString msg = QString::fromUtf8(demoMessages[below(int(demoMessages.size()))]);
            m_delivery.sendMessages(user, mobiles, msg, m_nextPid++, billingCount(msg), at);
        }
    }

    // Replies yesterday, whatever the delivery rule gave, so the reply window has rows.
    void addRecentReplies(const QDateTime& now)
    {
        for (const QTime& time : {QTime(10, 12, 30), QTime(15, 47, 5)}) {
            // Each of the two times adds one row for each of up to three distinct numbers that
            // demo_user sent to.
            m_db.run(QStringLiteral("INSERT INTO recvsms (caller, cont, rectime) SELECT mobile, ?1, ?2 FROM "
                                    "(SELECT DISTINCT mobile FROM t_hassend_log WHERE username = 'demo_user' LIMIT 3)"),
                     {QStringLiteral("好的,收到"), formatSqlDateTime(QDateTime(now.date().addDays(-1), time, Qt::UTC))});
        }
    }

    void rechargeOnDay(int back, const QDate& day)
    {
        // Recharges fall on back 4, 13, 22 and so on. An odd back goes to demo_child1 and an even
        // one to demo_child2. Back 4, 31, 58 and 85 are type 2. Only log rows are written; no
        // balance changes.
        if (back % 9 != 4)
            return;
        const QString child = back % 2 ? QStringLiteral("demo_child1") : QStringLiteral("demo_child2");
        const int type = back % 27 == 4 ? 2 : 1;
        const QString when = formatSqlDateTime(QDateTime(day, QTime(10, 15, 0), Qt::UTC));
        logAmount(m_db, QStringLiteral("demo_admin"), child, 500 + back * 10, 100 * (1 + below(10)), type, when);
    }

    SqliteDb& m_db;
    Delivery& m_delivery;
    std::mt19937 m_random;
    QStringList m_segments;
    QHash<QString, int> m_mistypedPercent; // per segment
    qint64 m_nextPid = firstHistoryPid;
};

bool insertAccounts(SqliteDb& db, const QDateTime& now, QString* error)
{
    for (const DemoAccount& a : demoAccounts) {
        // Only T_User has a father_user column, so the column and ?8 are added just for it.
        const bool withFather = QByteArray(a.table) == "T_User";
        const QString sql = QStringLiteral("INSERT INTO %1 (username, userpsw, is_admin, chinese_name, company_name, "
                                           "address, mobile_no, fax, balance, w_time%2) VALUES "
                                           "(?1, ?2, ?3, ?4, ?5, '杭州市西湖区文三路100号', '13900001111', "
                                           "'0571-88880000', ?6, ?7%3)")
                                .arg(QLatin1StringView(a.table), withFather ? QStringLiteral(", father_user") : QString(),
                                     withFather ? QStringLiteral(", ?8") : QString());
        // w_time lies 30 days before the history begins.
        QVariantList values = {QString::fromLatin1(a.username), QString::fromLatin1(demoPassword), a.isAdmin,
                               QString::fromUtf8(a.holder), QString::fromUtf8(a.company), a.balance,
                               formatSqlDateTime(now.addDays(-historyDays - 30))};
        if (withFather)
            values << (a.father ? QVariant(QString::fromLatin1(a.father)) : QVariant());
        // Stops at the first failed insert and leaves the error in *error.
        const bool ok = db.run(sql, values, error);
        if (!ok)
            return false;
    }
    return true;
}

bool insertNotices(SqliteDb& db, QString* error)
{
    if (!db.run(QStringLiteral("INSERT INTO t_SysTongzhi (msg) VALUES (?1)"), {QString::fromUtf8(bulletin)}, error))
        return false;
    for (const char* word : forbiddenWords) {
        if (!db.run(QStringLiteral("INSERT INTO msg_NotSend (msg_not) VALUES (?1)"), {QString::fromUtf8(word)}, error))
            return false;
    }
    return true;
}

// History refunds moved the balances; the demo starts from round figures.
bool resetBalances(SqliteDb& db, QString* error)
{
    // Writes each account's listed balance back to its own table.
    for (const DemoAccount& a : demoAccounts) {
        if (!db.run(QStringLiteral("UPDATE %1 SET balance = ?1 WHERE username = ?2").arg(QLatin1StringView(a.table)),
                    {a.balance, QString::fromLatin1(a.username)}, error))
            return false;
    }
    return true;
}

} // namespace

// Any failure returns false before commit.
bool loadDemoData(SqliteDb& db, Delivery& delivery, const QDateTime& now, quint32 seed, QString* error)
{
    SqliteTransaction transaction(db);
    if (!insertAccounts(db, now, error) || !insertNotices(db, error))
        return false;
    const qint64 nextPid = HistoryWriter(db, delivery, seed).write(now);
    // The t_pid update has no WHERE, so every row of t_pid takes the next pid.
    if (!resetBalances(db, error) || !db.run(QStringLiteral("UPDATE t_pid SET pid = ?1"), {nextPid}, error))
        return false;
    return transaction.commit();
}

} // namespace devserver
