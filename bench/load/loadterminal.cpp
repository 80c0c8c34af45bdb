/*
 * Drives one board terminal against the exchange from a single thread. The constructor wires one
 * data module's connection into the board's views, the change tracker and a one-row query for the
 * newest deal. logIn runs the login procedure, refreshBoard reads every view, and refreshChanged
 * reads only what the change counters say moved. Notices reach listen's handler, which keeps a
 * pending spacing that noticed() hands out and resets. enterOrder runs the order window's save
 * sequence. Database errors are rethrown as std::runtime_error, and logIn has to come first
 * because it opens the connection the other calls use.
 */
#include "loadterminal.h"

#include "db/dberror.h"
#include "startup/startup_statements.h"
#include "ui/board/board_statements.h"
#include "ui/board/boardchanges.h"
#include "ui/board/boardviews.h"
#include "ui/common/datasettablemodel.h"

#include <libpq-fe.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

LoadTerminal::LoadTerminal(const QString &connectString, const LoadDealer &dealer,
                           const LoadInstrument &instrument)
    : m_dealer(dealer)
    , m_instrument(instrument.id)
    , m_baseCurrency(instrument.baseCurrency)
    , m_payCurrency(instrument.payCurrency) {
    m_dm.Conn.setConnectString(connectString);
    // The views and the change tracker share this one session, and its lambda gives them the
    // dealer's bank each time they ask for the participant.
    const BoardSession session{&m_dm, [this] { return m_dealer.bank; }};
    m_views = std::make_unique<BoardViews>(session);
    m_changes = std::make_unique<BoardChanges>(session);
    // A separate query on the same connection, so asking for the newest deal leaves the board's
    // models as they are.
    m_newestDeal.setSession(&m_dm.Conn);
    m_newestDeal.setSql(BoardSql::DealsMarkSql);
    // The session user of a real terminal is one; here every terminal is its own bank's dealer.
    m_dm.qAcc.setBeforeOpen(
        [this](DbQuery &q) { q.paramByName(QStringLiteral("ucl")).setAsInteger(m_dealer.bank); });
}

LoadTerminal::~LoadTerminal() = default;

void LoadTerminal::logIn() {
    try {
        m_dm.Conn.connect();
        DbQuery login;
        login.setSession(&m_dm.Conn);
        login.setSql(StartupSql::PL_AvtorSql);
        login.paramByName(QStringLiteral("P_USERNAME")).setAsString(QString::fromStdString(m_dealer.logon));
        login.paramByName(QStringLiteral("P_PASSWORD"))
            .setAsString(QString::fromStdString(m_dealer.password));
        login.execute();
        // The procedure reports a refusal through its out parameters rather than an error, so a
        // nonzero P_ERRCODE is turned into an exception carrying P_ERRMESS.
        if (login.paramByName(QStringLiteral("P_ERRCODE")).asInteger() != 0)
            throw std::runtime_error(login.paramByName(QStringLiteral("P_ERRMESS")).asString().toStdString());
        m_dm.DealerLoggedIn();
    } catch (const DbError &e) {
        throw std::runtime_error(e.message().toStdString());
    }
}

void LoadTerminal::refreshBoard() {
    try {
        // The counters are read before the views and their result is dropped, so the tracker holds
        // counters no newer than the data read. A change committed in between is then reported
        // again on the next look instead of being lost.
        m_changes->changedSince(m_instrument);
        m_views->RefreshData();
        // The first read opens on the first instrument; the terminal moves to its own as a
        // dealer would, and the move reads that instrument's views.
        if (m_views->currentInstrument() != m_instrument)
            m_views->qInst.locate(QStringLiteral("IN_ID"), DbValue::fromInt(m_instrument));
        // Checked again after the move, since locate may leave the views on another instrument
        // without throwing.
        if (m_views->currentInstrument() != m_instrument || !m_views->qAcc.isActive())
            throw std::runtime_error("the board did not read the instrument's views and the accounts");
    } catch (const DbError &e) {
        throw std::runtime_error(e.message().toStdString());
    }
}

void LoadTerminal::refreshChanged() {
    BoardParts parts;
    try {
        parts = m_changes->changedSince(m_instrument);
        // When the counters say everything moved, the partial read is skipped, because
        // refreshBoard below reads it all.
        if (!parts.everything)
            m_views->RefreshChanged(parts);
    } catch (const DbError &e) {
        // The counters just taken are dropped before rethrowing, since the views they describe
        // were not read.
        m_changes->forget();
        throw std::runtime_error(e.message().toStdString());
    }
    // Everything, as on the board's first show: the full read, then the terminal's instrument.
    if (parts.everything || m_views->currentInstrument() != m_instrument)
        refreshBoard();
    // Reached only when the reads succeeded, so a failed refresh never marks the counters as
    // shown.
    m_changes->refreshed();
}

void LoadTerminal::listen() {
    // Without a context object the notice is taken on whichever thread reads the socket: the
    // terminal's own, which drives it.
    QObject::connect(&m_dm.Changes, &ChangeListener::changed, [this](const QString &payload) {
        const int spacing = m_changes->spacingFor(payload);
        // Several notices between two calls keep the smallest spacing, the soonest refresh any of
        // them asks for; -1 means none came yet.
        m_noticedSpacing = m_noticedSpacing < 0 ? spacing : std::min(m_noticedSpacing, spacing);
    });
    m_dm.Changes.start();
    if (!m_dm.Changes.isListening())
        throw std::runtime_error("LISTEN failed");
}

int LoadTerminal::socket() const {
    return m_dm.Conn.isConnected() ? PQsocket(m_dm.Conn.handle()) : -1;
}

int LoadTerminal::noticeDelay() const {
    return m_changes->noticeDelay();
}

int LoadTerminal::noticed() {
    // Reading the socket here lets the changed signal fire on this thread, inside this call. The
    // pending spacing is then returned and reset to -1 in one step.
    m_dm.Conn.probe();
    return std::exchange(m_noticedSpacing, -1);
}

long long LoadTerminal::newestDealShown() const {
    const DatasetTableModel *deals = m_views->dealsModel();
    // The last row's key is taken as the newest. An empty model gives 0, which the driver's deal
    // history starts from.
    return deals->rowCount() > 0 ? deals->keyAt(deals->rowCount() - 1) : 0;
}

long long LoadTerminal::newestDeal() {
    try {
        // Closed before the parameter is set and reopened so the statement runs again, then closed
        // so it holds no result between calls.
        m_newestDeal.close();
        m_newestDeal.paramByName(QStringLiteral("CVI")).setAsInteger(m_instrument);
        m_newestDeal.open();
        const long long id = m_newestDeal.fieldByName(QStringLiteral("MAXID")).asInteger();
        m_newestDeal.close();
        return id;
    } catch (const DbError &e) {
        throw std::runtime_error(e.message().toStdString());
    }
}

long long LoadTerminal::enterOrder(int buySale, double swap, double amount, double baseRate) {
    try {
        if (m_dm.AccountID(m_baseCurrency) <= 0 || m_dm.AccountID(m_payCurrency) <= 0)
            throw std::runtime_error("the dealer's accounts were not found");
        DbQuery &call = m_dm.qAddBS;
        call.close();
        const auto set = [&call](const char *name, const DbValue &value) {
            call.paramByName(QString::fromLatin1(name)).setValue(value);
        };
        set("BU_CCL", DbValue::fromDouble(m_dealer.bank));
        set("BU_CUS", DbValue::fromDouble(m_dealer.userCode));
        set("BU_CCL2", DbValue::fromDouble(0));
        set("BU_CVI", DbValue::fromDouble(m_instrument));
        set("BU_BUYSALE", DbValue::fromInt(buySale));
        set("BU_TYPE", DbValue::fromInt(1));
        set("BU_MARK", DbValue::fromInt(1));
        set("BU_COSTTYPE", DbValue::fromInt(1));
        set("BU_SWAP", DbValue::fromDouble(swap));
        set("BU_PART", DbValue::fromInt(1));
        set("BU_KOL", DbValue::fromDouble(amount));
        set("BU_BASEK", DbValue::fromDouble(baseRate));
        set("RES", DbValue::fromDouble(0));
        set("RESSTR", DbValue::fromText(QString()));
        call.execute();
        // A negative RES is a refusal whose text is in RESSTR. The check comes before DODEAL, so a
        // refused order is never matched.
        if (call.paramByName(QStringLiteral("RES")).asInteger() < 0)
            throw std::runtime_error("ADDBS: " +
                                     call.paramByName(QStringLiteral("RESSTR")).asString().toStdString());
        m_dm.DoDeal();
        // DODEAL's RES counts the deals the matching made, and a negative value is its refusal.
        const long long deals = m_dm.qDoDeal.paramByName(QStringLiteral("RES")).asInteger();
        if (deals < 0)
            throw std::runtime_error(
                "DODEAL: " + m_dm.qDoDeal.paramByName(QStringLiteral("RESSTR")).asString().toStdString());
        m_dm.RefillDzrg();
        return deals;
    } catch (const DbError &e) {
        throw std::runtime_error(e.message().toStdString());
    }
}
