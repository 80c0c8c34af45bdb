#include "boardchanges.h"

#include "board_statements.h"
#include "db/tdm.h"

#include <QTimer>

BoardChanges::BoardChanges(const BoardSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_push(new QTimer(this)) {
    m_counters.setSession(&m_session.dm->Conn);
    m_counters.setSql(BoardSql::ChangesSql);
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

void BoardChanges::noticed() {
    if (!m_active || m_push->isActive())
        return;
    const qint64 since = m_lastRead.isValid() ? m_lastRead.elapsed() : pushSpacing();
    m_push->start(int(std::max<qint64>(PushDelay, pushSpacing() - since)));
}

void BoardChanges::refreshed() {
    m_lastCost = m_lastRead.isValid() ? m_lastRead.elapsed() : 0;
}

int BoardChanges::pushSpacing() const {
    return int(std::max<qint64>(PushSpacing, PushBackoff * m_lastCost));
}

void BoardChanges::pushTimeout() {
    if (m_active)
        emit refreshDue();
}

BoardParts BoardChanges::changedSince(int instrument, bool tick) {
    m_lastRead.start();
    const bool sameConnection = m_known && m_connection == m_session.dm->Conn.connectionNumber();
    // Unknown until the read succeeds.
    m_known = false;
    m_counters.close();
    m_counters.open();
    m_now.clear();
    const int kind = m_counters.fieldIndex(QStringLiteral("CH_KIND"));
    const int key = m_counters.fieldIndex(QStringLiteral("CH_KEY"));
    const int count = m_counters.fieldIndex(QStringLiteral("CH_COUNT"));
    for (int row = 0; row < m_counters.recordCount(); ++row) {
        const QString kindText = m_counters.valueAt(row, kind).toText();
        if (kindText.size() == 1)
            m_now.insert(
                counterKey(char(kindText.at(0).toLatin1()), int(m_counters.valueAt(row, key).toInt())),
                m_counters.valueAt(row, count).toInt());
    }
    m_counters.close();

    BoardParts parts;
    // The masked views read as the session's binding allows: a new connection reads anew.
    if (!sameConnection || moved(Market, 'M', 0)) {
        parts.everything = true;
    } else {
        // The list only counts each instrument's open orders, which the books show, and is the
        // board's dearest read: its counts follow on the tick, as they did before notices.
        parts.instruments = tick && anyMoved(Instruments, 'O');
        parts.books = moved(Books, 'O', instrument);
        parts.deals = moved(Deals, 'D', instrument);
        // The statistics show the highest and lowest rate of the instrument's deals too.
        parts.statistics = moved(Statistics, 'D', instrument) || moved(Statistics, 'S', instrument);
        parts.accounts = moved(Accounts, 'A', m_session.participant());
    }
    const bool reread[PartCount] = {parts.everything,
                                    parts.everything || parts.instruments,
                                    parts.everything || parts.books,
                                    parts.everything || parts.deals,
                                    parts.everything || parts.statistics,
                                    parts.everything || parts.accounts};
    for (int part = 0; part < PartCount; ++part) {
        if (reread[part])
            m_seen[part] = m_now;
    }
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

bool BoardChanges::anyMoved(Part part, char kind) const {
    const QHash<qint64, qint64> &seen = m_seen[part];
    for (const QHash<qint64, qint64> *counters : {&m_now, &seen}) {
        for (auto it = counters->cbegin(); it != counters->cend(); ++it) {
            if (char(it.key() >> 32) == kind && m_now.value(it.key(), 0) != seen.value(it.key(), 0))
                return true;
        }
    }
    return false;
}
