/*
 * Wires the module's shared statements to the one session Conn and runs the helpers the windows
 * use. The constructor sets each statement's SQL, declares its parameters and hooks callbacks that
 * fill parameters from AppUser. The read and refresh helpers go through connectIfNeeded, which
 * reconnects a lost session and, once a dealer has logged in, binds it again with the resume
 * token. The binding state lives in m_dealerLoggedIn, m_tokenRefused, m_resumeToken and
 * m_boundConnection. IsBound compares the stored connection number with the session's current one,
 * so a session counts as unbound until DealerLoggedIn or restoreBinding records its number.
 */
#include "tdm.h"

#include "core/globalvars.h"
#include "db_statements.h"
#include "dberror.h"

// The global through which windows reach the module; it stays null until something assigns it.
TDM *DM = nullptr;

namespace {

// Looks the parameter up by name and sets its direction and type; both must be set before the
// statement runs.
void declare(DbQuery &q, const QString &name, DbParam::Direction direction, DbValue::Kind kind) {
    DbParam &p = q.paramByName(name);
    p.setDirection(direction);
    p.setDataType(kind);
}

// Each trading call reports through this RES and RESSTR pair. Both are InOut so that
// runTradingCall and tradingCallAllowed can preset them.
void declareResult(DbQuery &q, DbValue::Kind resKind) {
    declare(q, QStringLiteral("RES"), DbParam::Direction::InOut, resKind);
    declare(q, QStringLiteral("RESSTR"), DbParam::Direction::InOut, DbValue::Kind::Text);
}

} // namespace

TDM::TDM(QObject *parent)
    : QObject(parent) {
    prepareStatements();
}

TDM::~TDM() = default;

void TDM::prepareStatements() {
    using D = DbParam::Direction;
    using K = DbValue::Kind;
    // Only the callback is stored here; it runs on each connect of Conn.
    Conn.setBeforeConnect([this](DbSession &s) { ConnBeforeConnect(s); });
    // All eight shared statements run on Conn, so a reconnect of Conn serves all of them.
    for (DbQuery *q :
         {&qAcc, &SE_BANKNAME, &OraQuery1, &qProcProtInsert, &qDoDeal, &qRefillDzrg, &qReCall, &qAddBS})
        q->setSession(&Conn);

    qAcc.setSql(DbSql::qAccSql);
    declare(qAcc, QStringLiteral("ucl"), D::In, K::Integer);
    qAcc.setBeforeOpen([this](DbQuery &q) { qAccBeforeOpen(q); });

    SE_BANKNAME.setSql(DbSql::SE_BANKNAMESql);
    declare(SE_BANKNAME, QStringLiteral("P_CCL"), D::In, K::Integer);

    qProcProtInsert.setSql(DbSql::qProcProtInsertSql);
    // The five protocol parameters are all declared as Double.
    for (const char *name : {"PBUID", "PTYPE", "PCCL", "PUSER", "PTIME"})
        declare(qProcProtInsert, QString::fromLatin1(name), D::In, K::Double);
    declareResult(qProcProtInsert, K::Double);
    qProcProtInsert.paramByName(QStringLiteral("RESSTR")).setAsString(QString());
    declare(qProcProtInsert, QStringLiteral("Login"), D::In, K::Text);
    // Before each execute, qProcProtInsertBeforeExecute fills login, pCCL and pUser from AppUser.
    qProcProtInsert.setBeforeExecute([this](DbQuery &q) { qProcProtInsertBeforeExecute(q); });

    qDoDeal.setSql(DbSql::qDoDealSql);
    declareResult(qDoDeal, K::Double);
    qRefillDzrg.setSql(DbSql::qRefillDzrgSql);
    declareResult(qRefillDzrg, K::Double);

    qReCall.setSql(DbSql::qReCallSql);
    declare(qReCall, QStringLiteral("BUID"), D::In, K::Integer);
    declareResult(qReCall, K::Double);

    qAddBS.setSql(DbSql::qAddBSSql);
    for (const char *name : {"BU_CCL", "BU_CUS", "BU_CCL2", "BU_CVI", "BU_SWAP", "BU_KOL", "BU_BASEK"})
        declare(qAddBS, QString::fromLatin1(name), D::In, K::Double);
    for (const char *name : {"BU_BUYSALE", "BU_TYPE", "BU_MARK", "BU_COSTTYPE", "BU_PART"})
        declare(qAddBS, QString::fromLatin1(name), D::In, K::Integer);
    declareResult(qAddBS, K::Double);

    // The four trading calls ask tradingCallAllowed before sending. When it returns false, it has
    // already written NotBoundRes and a message into RES and RESSTR.
    for (DbQuery *call : {&qDoDeal, &qRefillDzrg, &qReCall, &qAddBS})
        call->setSendGuard([this](DbQuery &q) { return tradingCallAllowed(q); });
}

// When the probe succeeds, the session is the same one, so the binding is left as it is. After a
// new connect, a failed rebind does not change the result, which is only whether Conn is
// connected.
bool TDM::connectIfNeeded() {
    // A backend ended since the last statement is found here, before anything is sent on it.
    if (Conn.probe())
        return true;
    Conn.connect();
    // A new session is not the dealer's until the exchange binds it again; the connection
    // itself is good whether or not that works.
    if (m_dealerLoggedIn)
        restoreBinding();
    return Conn.isConnected();
}

// Lets any exception from connectIfNeeded through to the caller.
void TDM::OpenRefTables() {
    connectIfNeeded();
}

// The same as OpenRefTables, except that any exception becomes false.
bool TDM::OpenConn() {
    try {
        return connectIfNeeded();
    } catch (const std::exception &) {
        return false;
    }
}

bool TDM::IsActiveAndHasRecord(const DbQuery &q) {
    return q.isActive() && !q.isEmpty();
}

// Does not call connectIfNeeded: it runs on Conn as it stands, and any exception gives false.
bool TDM::ExecCommand(const QString &sql) {
    try {
        DbQuery q;
        q.setSession(&Conn);
        q.setSql(sql);
        q.execute();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// The empty string stands both for no row and for any failure.
QString TDM::GetStrValue(const QString &_sql) {
    try {
        connectIfNeeded();
        DbQuery q;
        q.setSession(&Conn);
        q.setSql(_sql);
        q.open();
        return IsActiveAndHasRecord(q) ? q.field(0).asString() : QString();
    } catch (const std::exception &) {
        return QString();
    }
}

DbValue TDM::GetVarValue(const QString &_sql) {
    // Both failure and an empty result give the text "0", so the caller cannot tell them from a
    // real 0.
    const DbValue failed = DbValue::fromText(QStringLiteral("0"));
    try {
        connectIfNeeded();
        DbQuery q;
        q.setSession(&Conn);
        q.setSql(_sql);
        q.open();
        return IsActiveAndHasRecord(q) ? q.field(0).value() : failed;
    } catch (const std::exception &) {
        return failed;
    }
}

// Always returns a new dataset whose QObject parent is the module, open or not. It is freed with
// the module unless the caller deletes it.
DbQuery *TDM::GetOpenDs(const QString &selsql) {
    auto *q = new DbQuery(this);
    q->setSession(&Conn);
    q->setSql(selsql);
    try {
        connectIfNeeded();
        q->open();
    } catch (const std::exception &) {
        // The caller tests the dataset with IsActiveAndHasRecord.
    }
    return q;
}

// Reconnects if needed and then reads. If the read throws DbError while Conn still reports itself
// connected, the error is rethrown. Otherwise the session is brought back and the read runs once
// more, and a second failure propagates.
void TDM::OpenReading(DbQuery &query) {
    connectIfNeeded();
    try {
        query.close();
        query.open();
        return;
    } catch (const DbError &) {
        // A server restarted since the probe says so only to the statement; an error of a
        // session that is still up is the read's own.
        if (Conn.isConnected())
            throw;
    }
    connectIfNeeded();
    query.close();
    query.open();
}

bool TDM::RefreshDS(DbQuery &QueryDS, const QString &KeyField, const QString &SqlText) {
    try {
        // A session another read found lost is brought back; finding a loss is left to the
        // read, so that the board's refresh still learns of it and says so.
        if (!Conn.isConnected())
            connectIfNeeded();
        // The key stays empty when the dataset is closed or empty, or when KeyField is blank; then
        // no locate is tried after reopening.
        QString key;
        if (IsActiveAndHasRecord(QueryDS) && !KeyField.trimmed().isEmpty())
            key = QueryDS.fieldByName(KeyField).asString();
        QueryDS.close();
        QueryDS.setSql(SqlText);
        QueryDS.open();
        if (IsActiveAndHasRecord(QueryDS) && !key.isEmpty())
            QueryDS.locate(KeyField, DbValue::fromText(key));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Reruns the dataset's current SQL.
bool TDM::RefreshDS(DbQuery &QueryDS, const QString &KeyField) {
    return RefreshDS(QueryDS, KeyField, QueryDS.sql());
}

// Fields are matched to the names without regard to case. A non-float match throws, but formats
// already applied to earlier fields stay in place.
void TDM::DispFormat(DbQuery &q, const QString &format, const QStringList &fields) {
    for (int i = 0; i < q.fieldCount(); ++i) {
        DbField &field = q.field(i);
        for (const QString &name : fields) {
            if (field.fieldName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (!field.isFloat())
                throw DbError(QStringLiteral("Поле '%1' не является числовым с плавающей точкой")
                                  .arg(field.fieldName()));
            field.setDisplayFormat(format);
        }
    }
}

// Refreshes qAcc while keeping its current AC_ID row, then looks for AC_VIP equal to valcod. The
// comparison after locate confirms that the row found really matches. For example, valcod 5 gives
// that row's ac_id only when its ac_vip reads 5; an empty dataset or no match gives -1.
int TDM::AccountID(int valcod) {
    RefreshDS(qAcc, QStringLiteral("AC_ID"));
    if (!IsActiveAndHasRecord(qAcc))
        return -1;
    qAcc.locate(QStringLiteral("AC_VIP"), DbValue::fromInt(valcod));
    if (qAcc.fieldByName(QStringLiteral("ac_vip")).asInteger() == valcod)
        return int(qAcc.fieldByName(QStringLiteral("ac_id")).asInteger());
    return -1;
}

// The result parameters are reset before each execute, so a value left from an earlier call cannot
// be read as this call's outcome.
void TDM::runTradingCall(DbQuery &call) {
    call.close();
    call.paramByName(QStringLiteral("res")).setAsInteger(0);
    call.paramByName(QStringLiteral("resStr")).setAsString(QString());
    call.execute();
}

bool TDM::tradingCallAllowed(DbQuery &call) {
    if (IsBound())
        return true;
    // Sent on an unbound session the call would act for nobody, or be refused as not logged in.
    call.paramByName(QStringLiteral("RES")).setAsInteger(NotBoundRes);
    call.paramByName(QStringLiteral("RESSTR"))
        .setAsString(
            QStringLiteral("Соединение с торговой системой не восстановлено: операция не отправлена"));
    return false;
}

// Records the current connection number as bound before asking for a token. Any failure leaves the
// token empty, and the result is then false.
bool TDM::DealerLoggedIn() {
    m_dealerLoggedIn = true;
    m_tokenRefused = false;
    m_boundConnection = Conn.connectionNumber();
    m_resumeToken.clear();
    try {
        DbQuery call;
        call.setSession(&Conn);
        call.setSql(DbSql::NewResumeSql);
        declare(call, QStringLiteral("P_TOKEN"), DbParam::Direction::Out, DbValue::Kind::Text);
        call.execute();
        m_resumeToken = call.paramByName(QStringLiteral("P_TOKEN")).asString();
    } catch (const std::exception &) {
        // Without a token the dealer works on; only a lost connection cannot be bound again.
    }
    return !m_resumeToken.isEmpty();
}

// Even after a successful connect, the result is false when a dealer is logged in and
// restoreBinding fails.
bool TDM::Reconnect() {
    Conn.disconnect();
    try {
        Conn.connect();
    } catch (const std::exception &) {
        return false;
    }
    return !m_dealerLoggedIn || restoreBinding();
}

// Sends the stored token once. On success the token is replaced by P_NEWTOKEN and the new
// connection number is recorded. A RES of 0 or below clears the token and marks it refused. An
// exception keeps the old token and returns false.
bool TDM::restoreBinding() {
    if (m_resumeToken.isEmpty())
        return false;
    try {
        DbQuery call;
        call.setSession(&Conn);
        call.setSql(DbSql::ResumeSql);
        declare(call, QStringLiteral("P_TOKEN"), DbParam::Direction::In, DbValue::Kind::Text);
        declare(call, QStringLiteral("P_NEWTOKEN"), DbParam::Direction::Out, DbValue::Kind::Text);
        declareResult(call, DbValue::Kind::Double);
        call.paramByName(QStringLiteral("P_TOKEN")).setAsString(m_resumeToken);
        call.execute();
        if (call.paramByName(QStringLiteral("RES")).asInteger() <= 0) {
            // Refused tokens never come back to life: a used, void or forged one stays refused.
            m_resumeToken.clear();
            m_tokenRefused = true;
            return AskLoginAgain();
        }
        m_resumeToken = call.paramByName(QStringLiteral("P_NEWTOKEN")).asString();
    } catch (const std::exception &) {
        // The token may or may not have been used; the next attempt will tell.
        return false;
    }
    m_boundConnection = Conn.connectionNumber();
    return true;
}

bool TDM::NeedsLogin() const {
    return m_tokenRefused && !IsBound();
}

// Emits only when the token was refused, the session is unbound and Conn is connected. The slot is
// expected to call DealerLoggedIn before the emit returns, so IsBound read afterwards reflects the
// new login.
bool TDM::AskLoginAgain() {
    if (!NeedsLogin() || !Conn.isConnected())
        return IsBound();
    emit bindingRefused();
    return IsBound();
}

// All three must hold: a dealer logged in, the recorded connection number equal to the session's
// current one, and Conn connected.
bool TDM::IsBound() const {
    return m_dealerLoggedIn && m_boundConnection == Conn.connectionNumber() && Conn.isConnected();
}

void TDM::DoDeal() {
    runTradingCall(qDoDeal);
}

void TDM::RefillDzrg() {
    runTradingCall(qRefillDzrg);
}

// Nothing here catches errors: a failed open, or a missing SWAP field, throws to the caller.
QString TDM::GetSwapNoConc() {
    OraQuery1.close();
    OraQuery1.setSql(QString());
    OraQuery1.setSql(DbSql::SwapNoConcSql);
    OraQuery1.open();
    return OraQuery1.fieldByName(QStringLiteral("SWAP")).asString();
}

// Sets ucl from AppUser.us_ccl before each open of qAcc.
void TDM::qAccBeforeOpen(DbQuery &DataSet) {
    DataSet.paramByName(QStringLiteral("ucl")).setAsInteger(AppUser.us_ccl);
}

// When us_ccl is 0 or below, the parameters are left as they were.
void TDM::qProcProtInsertBeforeExecute(DbQuery &Sender) {
    if (AppUser.us_ccl <= 0)
        return;
    Sender.paramByName(QStringLiteral("login")).setAsString(AppUser.us_logon);
    Sender.paramByName(QStringLiteral("pCCL")).setAsInteger(AppUser.us_ccl);
    Sender.paramByName(QStringLiteral("pUser")).setAsInteger(AppUser.us_cod);
}

void TDM::ConnBeforeConnect(DbSession &Sender) {
    // Texts always travel as UTF-8: the session sets the client encoding itself on every connect.
    Q_UNUSED(Sender);
}
