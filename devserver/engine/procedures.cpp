/*
 * Implements the server's stored procedures on SQLite. ProcedureRegistry maps lower-cased
 * procedure names to a parameter list and a body. call checks the argument count and converts each
 * argument to its parameter's type in a ProcCall, then runs the body inside one transaction and
 * commits only when the body reports no error. Bodies validate through findAccount and bill and
 * raise errors as ServerMessage values tagged with the procedure name. They write through stage,
 * addToBalance and logAmount, and sends either go to the context's delivery or are staged for it.
 */
#include "procedures.h"

#include "accounts.h"
#include "engine_context.h"
#include "server_errors.h"
#include "sql_datetime.h"

#include <QVariant>

#include <cmath>
#include <functional>

namespace devserver {

namespace {

enum class ParamType { Text, Int };

struct Parameter
{
    const char* name;
    ParamType type;
};

struct ProcCall
{
    QString procedure;
    std::vector<QVariant> values;

    QString text(size_t i) const { return values.at(i).toString(); }
    qint64 number(size_t i) const { return values.at(i).toLongLong(); }
    // Wraps the message as a raised error tagged with this call's procedure name.
    std::optional<ServerMessage> raise(const QString& message) const { return errors::raised(procedure, message); }
};

using ProcResult = std::optional<ServerMessage>;

std::optional<QVariant> convertArgument(const ProcArgument& argument, ParamType type)
{
    // A NULL argument becomes an invalid QVariant for either type, so later text() gives an empty
    // string and number() gives 0.
    if (argument.kind == ProcArgument::Null)
        return QVariant();
    if (type == ParamType::Text)
        return QVariant(argument.text);
    bool ok = false;
    const double value = argument.text.trimmed().toDouble(&ok);
    if (!ok || (argument.kind == ProcArgument::Text && argument.text.contains(u'.')))
        return std::nullopt;
    return QVariant(qint64(std::trunc(value)));
}

// Takes numbers x billing count off the sender's balance, or says why it cannot.
ProcResult bill(SqliteDb& db, const ProcCall& call, const QString& user, qint64 messages, qint64 billCount)
{
    const std::optional<Account> account = findAccount(db, user);
    if (!account)
        return call.raise(QStringLiteral("用户 '%1' 不存在").arg(user));
    if (billCount < 1)
        return call.raise(QStringLiteral("计费条数 %1 无效").arg(billCount));
    // Cost is numbers times billing count: 3 numbers at billing count 2 cost 6. A balance equal to
    // the cost is enough.
    const qint64 cost = messages * billCount;
    if (account->balance < cost)
        return call.raise(QStringLiteral("余额不足: 本次需要 %1 条, 当前余额 %2 条").arg(cost).arg(account->balance));
    addToBalance(db, account->username, -cost);
    return std::nullopt;
}

struct StagedGroup
{
    QString table;
    QString user;
    qint64 pid = 0;
    QString msg;
    QStringList mobiles;
    qint64 billCount = 1;
    QString sendTime;
    bool complete = false;
};

void stage(SqliteDb& db, const StagedGroup& g, const QString& now)
{
    // ?9 fills both is_ok and is_send. Mobiles are joined with a trailing comma, so {"138","139"}
    // is stored as "138,139," with mobile_count 2.
    db.run(QStringLiteral("INSERT INTO %1 (username, pid, msg, mobiles, mobile_count, bill_count, send_time, w_time, "
                          "is_ok, is_send) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)").arg(g.table),
           {g.user, g.pid, g.msg, g.mobiles.join(u',') + u',', qint64(g.mobiles.size()), g.billCount, g.sendTime, now,
            g.complete ? 1 : 0});
}

// user, numbers, text, pid, 1, billing count, '0': billed and sent at once.
ProcResult singleSend(EngineContext& c, const ProcCall& call)
{
    const QStringList mobiles = splitMobiles(call.text(1));
    // Here an empty number list is an error, whereas SendSms_DateSend_Longsms returns without
    // billing.
    if (mobiles.isEmpty())
        return call.raise(QStringLiteral("手机号码不能为空"));
    if (ProcResult refused = bill(c.db, call, call.text(0), mobiles.size(), call.number(5)))
        return refused;
    const QDateTime now = c.now();
    // bill has already confirmed the account, so the dereference holds. The stored username is
    // used for staging and delivery.
    const QString user = findAccount(c.db, call.text(0))->username;
    // Staged as complete, with send time and write time both now, then handed straight to
    // delivery.
    stage(c.db, {QStringLiteral("t_importtemp"), user, call.number(3), call.text(2), mobiles, call.number(5),
                 formatSqlDateTime(now), true}, formatSqlDateTime(now));
    c.delivery->sendMessages(user, mobiles, call.text(2), call.number(3), int(call.number(5)), now);
    return std::nullopt;
}

// user, numbers, text, pid, count, billing count, mode, time: one group billed and staged with
// is_ok 0; the batch goes out once the client has marked it complete (and, in mode 2, at its time).
ProcResult dateSendLongsms(EngineContext& c, const ProcCall& call)
{
    const qint64 mode = call.number(6);
    // The mode is checked before the time is parsed, so a bad mode is reported ahead of a bad
    // time.
    if (mode != 1 && mode != 2)
        return call.raise(QStringLiteral("发送方式 %1 无效 (1 立即发送, 2 定时发送)").arg(mode));
    const QString now = formatSqlDateTime(c.now());
    QString sendTime = now;
    if (mode == 2) {
        const ParsedDateTime parsed = parseSqlDateTime(call.text(7));
        if (parsed.status != DateTimeParse::Ok) {
            // An unreadable time and one outside the accepted range map to different server
            // errors, each tagged with this procedure.
            ServerMessage error = parsed.status == DateTimeParse::Unreadable ? errors::dateConversion()
                                                                             : errors::dateOutOfRange();
            error.procedure = call.procedure;
            return error;
        }
        // Reformatting the parsed value stores the time in the same text form as now.
        sendTime = formatSqlDateTime(parsed.value);
    }
    const QStringList mobiles = splitMobiles(call.text(1));
    if (mobiles.isEmpty())
        return std::nullopt;
    if (ProcResult refused = bill(c.db, call, call.text(0), mobiles.size(), call.number(5)))
        return refused;
    // Mode 1 stages into t_importtemp with send time now; mode 2 stages into t_importtemp_datesend
    // with the parsed time.
    const QString table = mode == 1 ? QStringLiteral("t_importtemp") : QStringLiteral("t_importtemp_datesend");
    stage(c.db, {table, call.text(0), call.number(3), call.text(2), mobiles, call.number(5), sendTime, false}, now);
    return std::nullopt;
}

bool accountExists(SqliteDb& db, const QString& username)
{
    return findAccount(db, username).has_value();
}

// name, password, holder, company, address, telephone, fax, parent.
ProcResult addNewUser(EngineContext& c, const ProcCall& call)
{
    // Stored as given: the server trims nothing; all blanks equal '' under its padding rule.
    const QString name = call.text(0);
    // count(u' ') equal to size is true for the empty string too, so '' and '   ' are both
    // refused.
    if (name.count(u' ') == name.size())
        return call.raise(QStringLiteral("用户名不能为空"));
    if (accountExists(c.db, name))
        return call.raise(QStringLiteral("用户名 '%1' 已存在").arg(name));
    const std::optional<Account> parent = findAccount(c.db, call.text(7));
    // Only an existing administrator may be the parent. The new user starts as non-admin with
    // balance 0 and records the parent's stored username.
    if (!parent || !parent->isAdmin)
        return call.raise(QStringLiteral("上级用户 '%1' 不存在或不是管理员").arg(call.text(7)));
    c.db.run(QStringLiteral("INSERT INTO T_User (username, userpsw, is_admin, chinese_name, company_name, address, "
                            "mobile_no, fax, balance, w_time, father_user) VALUES (?1, ?2, 0, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9)"),
             {name, call.text(1), call.text(2), call.text(3), call.text(4), call.text(5), call.text(6),
              formatSqlDateTime(c.now()), parent->username});
    return std::nullopt;
}

// name, password, holder, company, address, telephone, fax; the balance and the parent stay.
ProcResult modifyUser(EngineContext& c, const ProcCall& call)
{
    if (!accountExists(c.db, call.text(0)))
        return call.raise(QStringLiteral("用户 '%1' 不存在").arg(call.text(0)));
    // Both user tables get the same update by username. A name missing from one of them simply
    // updates nothing there.
    for (const QString& table : {QStringLiteral("T_User"), QStringLiteral("T_User_new")}) {
        c.db.run(QStringLiteral("UPDATE %1 SET userpsw = ?2, chinese_name = ?3, company_name = ?4, address = ?5, "
                                "mobile_no = ?6, fax = ?7 WHERE username = ?1").arg(table),
                 {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), call.text(5), call.text(6)});
    }
    return std::nullopt;
}

// parent, child, parent balance, child balance, type (1 recharge, 2 deduct), amount text, amount.
// The balances in the database decide, not the figures the client shows.
ProcResult addAmount(EngineContext& c, const ProcCall& call)
{
    const std::optional<Account> parent = findAccount(c.db, call.text(0));
    const std::optional<Account> child = findAccount(c.db, call.text(1));
    if (!parent || !child)
        return call.raise(QStringLiteral("用户 '%1' 不存在").arg(parent ? call.text(1) : call.text(0)));
    // The child's recorded father must match the parent's username, ignoring case.
    if (child->father.compare(parent->username, Qt::CaseInsensitive) != 0)
        return call.raise(QStringLiteral("'%1' 不是 '%2' 的子用户").arg(child->username, parent->username));
    const qint64 type = call.number(4);
    // The amount comes from @amount; @amount_text and the two balance arguments are not read.
    const qint64 amount = call.number(6);
    if (type != 1 && type != 2)
        return call.raise(QStringLiteral("操作类型 %1 无效 (1 充值, 2 扣帐)").arg(type));
    if (amount < 1)
        return call.raise(QStringLiteral("充值条数必须大于0"));
    // Type 1 moves the amount from parent to child, and type 2 from child to parent. Only the
    // payer's balance is checked.
    const Account& payer = type == 1 ? *parent : *child;
    const Account& payee = type == 1 ? *child : *parent;
    if (payer.balance < amount)
        return call.raise(QStringLiteral("可用余额不足: '%1' 当前余额 %2 条, 操作 %3 条")
                              .arg(payer.username).arg(payer.balance).arg(amount));
    // The log is written before the balances move, so it holds the child's balance as it was
    // before this operation.
    logAmount(c.db, parent->username, child->username, child->balance, amount, int(type), formatSqlDateTime(c.now()));
    addToBalance(c.db, payer.username, -amount);
    addToBalance(c.db, payee.username, amount);
    return std::nullopt;
}

// user, mobile, address, text, port: the push is recorded for the WAP gateway.
ProcResult sendSinglePush(EngineContext& c, const ProcCall& call)
{
    if (!accountExists(c.db, call.text(0)))
        return call.raise(QStringLiteral("用户 '%1' 不存在").arg(call.text(0)));
    c.db.run(QStringLiteral("INSERT INTO sms.t_push_log (username, mobile, url, msg, port, w_time) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
             {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), formatSqlDateTime(c.now())});
    return std::nullopt;
}

} // namespace

struct ProcedureRegistry::Procedure
{
    QString name;
    std::vector<Parameter> parameters;
    std::function<ProcResult(EngineContext&, const ProcCall&)> body;
};

ProcedureRegistry::ProcedureRegistry(EngineContext& context) : m_context(context)
{
    const ParamType T = ParamType::Text;
    const ParamType I = ParamType::Int;
    const std::vector<Procedure> all = {
        {QStringLiteral("SendSms_SingleSend"),
         {{"@username", T}, {"@mobiles", T}, {"@msg", T}, {"@pid", I}, {"@send_type", I}, {"@bill_count", I},
          {"@send_time", T}},
         singleSend},
        {QStringLiteral("SendSms_DateSend_Longsms"),
         {{"@username", T}, {"@mobiles", T}, {"@msg", T}, {"@pid", I}, {"@mobile_count", I}, {"@bill_count", I},
          {"@mode", I}, {"@send_time", T}},
         dateSendLongsms},
        {QStringLiteral("pro_add_new_user"),
         {{"@username", T}, {"@userpsw", T}, {"@chinese_name", T}, {"@company_name", T}, {"@address", T},
          {"@mobile_no", T}, {"@fax", T}, {"@father_user", T}},
         addNewUser},
        {QStringLiteral("pro_modify_user"),
         {{"@username", T}, {"@userpsw", T}, {"@chinese_name", T}, {"@company_name", T}, {"@address", T},
          {"@mobile_no", T}, {"@fax", T}},
         modifyUser},
        {QStringLiteral("pro_Add_amount"),
         {{"@father_user", T}, {"@username", T}, {"@father_balance", T}, {"@balance", T}, {"@oper_type", I},
          {"@amount_text", T}, {"@amount", I}},
         addAmount},
        {QStringLiteral("proSend_Single_PUSH"),
         {{"@username", T}, {"@mobile", T}, {"@url", T}, {"@msg", T}, {"@port", T}},
         sendSinglePush},
    };
    for (const Procedure& p : all) {
        // Every key is lower-case. proSend_Single_PUSH alone is registered with the sms. prefix,
        // as "sms.prosend_single_push".
        const QString key = p.name == QStringLiteral("proSend_Single_PUSH") ? QStringLiteral("sms.") + p.name.toLower()
                                                                            : p.name.toLower();
        m_procedures.insert(key, std::make_shared<const Procedure>(p));
    }
}

ProcedureRegistry::~ProcedureRegistry() = default;

bool ProcedureRegistry::contains(const QString& key) const
{
    return m_procedures.contains(key);
}

std::optional<ServerMessage> ProcedureRegistry::call(const QString& key, const std::vector<ProcArgument>& arguments)
{
    // Precondition: the key is registered, as contains reports. For any other key, value returns a
    // null pointer.
    const Procedure& p = *m_procedures.value(key);
    if (arguments.size() > p.parameters.size())
        return errors::tooManyArguments(p.name);
    // With fewer arguments the error names the first one absent: five arguments to pro_Add_amount
    // report @amount_text.
    if (arguments.size() < p.parameters.size())
        return errors::missingArgument(p.name, QString::fromLatin1(p.parameters[arguments.size()].name));
    ProcCall call{p.name, {}};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::optional<QVariant> value = convertArgument(arguments[i], p.parameters[i].type);
        // Only Int parameters can fail conversion, hence the fixed type name.
        if (!value)
            return errors::argumentConversion(QStringLiteral("int"));
        call.values.push_back(*value);
    }
    SqliteTransaction transaction(m_context.db);
    // A body error returns before commit() is reached.
    if (ProcResult error = p.body(m_context, call))
        return error;
    transaction.commit();
    return std::nullopt;
}

} // namespace devserver
