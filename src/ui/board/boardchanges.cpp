#include "boardchanges.h"

#include "board_statements.h"
#include "db/tdm.h"

#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <limits>

BoardChanges::BoardChanges(const BoardSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_push(new QTimer(this)) {
    m_all.setSession(&m_session.dm->Conn);
    m_all.setSql(BoardSql::ChangesSql);
    m_screen.setSession(&m_session.dm->Conn);
    m_screen.setSql(BoardSql::BoardChangesSql);
    m_push->setSingleShot(true);
    connect(m_push, &QTimer::timeout, this, &BoardChanges::pushTimeout);
}

void BoardChanges::start() {
    if (m_active)
        return;
    m_active = true;
    connect(&m_session.dm->Changes, &ChangeListener::changed, this, &BoardChanges::noticed);
    m_session.dm->Changes.start();
}

void BoardChanges::stop() {
    m_active = false;
    m_push->stop();
    disconnect(&m_session.dm->Changes, &ChangeListener::changed, this, &BoardChanges::noticed);
}

void BoardChanges::setSpacing(int nearMs, int farMs, int backoff, int jitterMs) {
    m_nearSpacing = nearMs;
    m_farSpacing = farMs;
    m_backoff = backoff;
    m_jitter = jitterMs;
}

int BoardChanges::noticeDelay() const {
    return PushDelay + (m_jitter > 0 ? int(QRandomGenerator::global()->bounded(m_jitter)) : 0);
}

void BoardChanges::noticed(const QString &payload) {
    if (!m_active)
        return;
    const qint64 since = m_lastRead.isValid() ? m_lastRead.elapsed() : std::numeric_limits<int>::max();
    const int due = int(std::max<qint64>(noticeDelay(), spacingFor(payload) - since));
    // A notice for the screen brings forward a refresh another notice set later.
    if (m_push->isActive() && m_push->remainingTime() <= due)
        return;
    m_push->start(due);
}

int BoardChanges::spacingFor(const QString &payload) const {
    const qint64 backoff = std::min<qint64>(m_backoff * m_lastCost, PushSpacingLimit);
    return int(std::max<qint64>(concernsScreen(payload) ? m_nearSpacing : m_farSpacing, backoff));
}

// A lost connection (no payload), the market, or a rebuild that names the instrument on
// screen; a rebuild naming only other instruments does not.
bool BoardChanges::concernsScreen(const QString &payload) const {
    if (payload.isEmpty() || m_instrument == 0 || !payload.startsWith(u'R'))
        return true;
    const QString mine = QString::number(m_instrument);
    const auto named = QStringView(payload).mid(1).split(u',');
    return std::any_of(named.cbegin(), named.cend(), [&](QStringView id) { return id == mine; });
}

void BoardChanges::refreshed() {
    if (!m_lastRead.isValid()) {
        m_lastCost = 0;
        return;
    }
    const DbSession &conn = m_session.dm->Conn;
    const qint64 distanceNs = qint64(conn.roundTrips() - m_tripsBefore) * conn.fastestRoundTripNs();
    m_lastCost = std::max<qint64>(0, m_lastRead.nsecsElapsed() - distanceNs) / 1000000;
}

void BoardChanges::pushTimeout() {
    if (m_active)
        emit refreshDue();
}

void BoardChanges::readCounters(int instrument, bool all) {
    DbQuery &counters = all ? m_all : m_screen;
    counters.close();
    if (all) {
        m_now.clear();
    } else {
        counters.paramByName(QStringLiteral("CVI")).setAsInteger(instrument);
        // A counter no change has moved yet has no row.
        for (const char kind : {'U', 'V', 'N', 'D', 'S'})
            m_now.insert(counterKey(kind, instrument), 0);
        m_now.insert(counterKey('M', 0), 0);
        m_now.insert(counterKey('A', m_session.participant()), 0);
        m_now.insert(counterKey('E', m_session.participant()), 0);
        // Nor a count of open orders or deals of an instrument no change has reached yet.
        for (auto it = m_now.begin(); it != m_now.end(); ++it) {
            if (const char kind = char(it.key() >> 32); kind == 'O' || kind == 'C')
                it.value() = 0;
        }
    }
    counters.open();
    const int kind = counters.fieldIndex(QStringLiteral("CH_KIND"));
    const int key = counters.fieldIndex(QStringLiteral("CH_KEY"));
    const int count = counters.fieldIndex(QStringLiteral("CH_COUNT"));
    m_horizon = -1;
    for (int row = 0; row < counters.recordCount(); ++row) {
        const QString kindText = counters.valueAt(row, kind).toText();
        if (kindText == QStringLiteral("X"))
            m_horizon = counters.valueAt(row, count).toInt();
        else if (kindText.size() == 1)
            m_now.insert(counterKey(char(kindText.at(0).toLatin1()), int(counters.valueAt(row, key).toInt())),
                         counters.valueAt(row, count).toInt());
    }
    counters.close();
}

BoardParts BoardChanges::changedSince(int instrument) {
    m_lastRead.start();
    m_tripsBefore = m_session.dm->Conn.roundTrips();
    const bool sameConnection = m_known && m_connection == m_session.dm->Conn.connectionNumber();
    // Unknown until the read succeeds.
    m_known = false;
    // The first look, before any instrument is on screen, and one over a new connection read
    // every counter: the instrument shown next has its own.
    readCounters(instrument, !sameConnection);
    m_instrument = instrument;

    BoardParts parts;
    // The masked views read as the session's binding allows: a new connection reads anew.
    if (!sameConnection || moved(Market, 'M', 0)) {
        parts.everything = true;
    } else {
        // Only the list's counts of open orders change without the market's counter.
        parts.instruments = anyOpenOrdersMoved();
        if (parts.instruments)
            parts.openOrders = openOrders();
        parts.zSale = moved(ZSale, 'U', instrument);
        parts.zBuy = moved(ZBuy, 'V', instrument);
        parts.noSys = moved(NoSys, 'N', instrument);
        parts.deals = moved(Deals, 'D', instrument);
        if (parts.deals)
            parts.dealCount = m_now.value(counterKey('C', instrument), 0);
        // The statistics show the highest and lowest rate of the instrument's deals too.
        parts.statistics = moved(Statistics, 'D', instrument) || moved(Statistics, 'S', instrument);
        parts.accounts = moved(Accounts, 'A', m_session.participant());
    }
    // Every look reads the bank's own counter, over a new connection too: the deals made while
    // the board was cut off are news when it is back.
    const qint64 ownDeals = m_now.value(counterKey('E', m_session.participant()), 0);
    parts.ownDeals = m_ownDeals >= 0 && ownDeals > m_ownDeals;
    m_ownDeals = std::max(m_ownDeals, ownDeals);
    const bool all = parts.everything;
    const bool reread[PartCount] = {all,
                                    all || parts.instruments,
                                    all || parts.zSale,
                                    all || parts.zBuy,
                                    all || parts.noSys,
                                    all || parts.deals,
                                    all || parts.statistics,
                                    all || parts.accounts};
    // Counters this read did not look at keep older values: a view marked with one is read
    // again on the next look at it, never left behind.
    for (int part = 0; part < PartCount; ++part) {
        if (reread[part])
            m_seen[part] = m_now;
    }
    // The books named are brought up to date from the oldest horizon any of them was read after;
    // one read without a horizon (-1, below any) has them read anew.
    const bool books[3] = {parts.zSale, parts.zBuy, parts.noSys};
    qint64 since = std::numeric_limits<qint64>::max();
    for (int book = 0; book < 3; ++book) {
        if (books[book])
            since = std::min(since, m_bookSince[book]);
        if (all || books[book])
            m_bookSince[book] = m_horizon;
    }
    if (parts.books())
        parts.booksSince = since;
    m_known = true;
    m_connection = m_session.dm->Conn.connectionNumber();
    m_lastParts = parts;
    return parts;
}

void BoardChanges::forget() {
    m_known = false;
}

bool BoardChanges::moved(Part part, char kind, int key) const {
    const qint64 k = counterKey(kind, key);
    return m_now.value(k, 0) != m_seen[part].value(k, 0);
}

bool BoardChanges::anyOpenOrdersMoved() const {
    const QHash<qint64, qint64> &seen = m_seen[Instruments];
    for (const QHash<qint64, qint64> *counters : {&m_now, &seen}) {
        for (auto it = counters->cbegin(); it != counters->cend(); ++it) {
            if (char(it.key() >> 32) == 'O' && m_now.value(it.key(), 0) != seen.value(it.key(), 0))
                return true;
        }
    }
    return false;
}

QHash<int, qint64> BoardChanges::openOrders() const {
    QHash<int, qint64> counts;
    for (auto it = m_now.cbegin(); it != m_now.cend(); ++it) {
        if (char(it.key() >> 32) == 'O')
            counts.insert(int(quint32(it.key())), it.value());
    }
    return counts;
}
