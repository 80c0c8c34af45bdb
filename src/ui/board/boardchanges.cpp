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
    const qint64 since = m_lastRead.isValid() ? m_lastRead.elapsed() : PushSpacing;
    m_push->start(int(std::max<qint64>(PushDelay, PushSpacing - since)));
}

void BoardChanges::pushTimeout() {
    if (m_active)
        emit refreshDue();
}

BoardParts BoardChanges::changedSince(int instrument) {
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
    if (!sameConnection || moved('M', 0)) {
        parts.everything = true;
    } else {
        parts.instruments = anyMoved('O');
        parts.books = moved('O', instrument);
        parts.deals = moved('D', instrument);
        // The statistics show the highest and lowest rate of the instrument's deals too.
        parts.statistics = parts.deals || moved('S', instrument);
        parts.accounts = moved('A', m_session.participant());
    }
    m_seen.swap(m_now);
    m_known = true;
    m_connection = m_session.dm->Conn.connectionNumber();
    m_lastParts = parts;
    return parts;
}

void BoardChanges::forget() {
    m_known = false;
}

bool BoardChanges::moved(char kind, int key) const {
    const qint64 k = counterKey(kind, key);
    return m_now.value(k, 0) != m_seen.value(k, 0);
}

bool BoardChanges::anyMoved(char kind) const {
    for (const QHash<qint64, qint64> *counters : {&m_now, &m_seen}) {
        for (auto it = counters->cbegin(); it != counters->cend(); ++it) {
            if (char(it.key() >> 32) == kind && m_now.value(it.key(), 0) != m_seen.value(it.key(), 0))
                return true;
        }
    }
    return false;
}
