#include "dealsfeed.h"

#include "board_statements.h"
#include "db/tdm.h"
#include "ui/common/datasettablemodel.h"

#include <tuple>

namespace {

const QString DealKey = QStringLiteral("DE_ID");
const QString DealTime = QStringLiteral("DE_TIME");

qint64 maxDealId(const DbQuery &query) {
    const int column = query.fieldIndex(DealKey);
    qint64 maxId = 0;
    for (int row = 0; row < query.recordCount(); ++row)
        maxId = std::max(maxId, query.valueAt(row, column).toInt());
    return maxId;
}

// The time of the last deal read; the statements read deals in time order.
QDateTime lastTime(const DbQuery &query) {
    return query.isEmpty() ? QDateTime()
                           : query.valueAt(query.recordCount() - 1, query.fieldIndex(DealTime)).toDateTime();
}

} // namespace

DealsFeed::DealsFeed(const BoardSession &session, DatasetTableModel *model, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_model(model) {
    for (DbQuery *q : {&qDeals, &m_since, &m_mark})
        q->setSession(&m_session.dm->Conn);
    qDeals.setSql(BoardSql::qDealsSql);
    m_since.setSql(BoardSql::qDealsSinceSql);
    m_mark.setSql(BoardSql::DealsMarkSql);
}

void DealsFeed::readAll(int inId) {
    readAllAfter(inId, 0);
}

void DealsFeed::readAllAfter(int inId, qint64 knownMaxId) {
    // Unknown until the read succeeds: a failed read must not leave a count to build on.
    m_count = -1;
    qDeals.close();
    qDeals.paramByName(QStringLiteral("CVI")).setAsInteger(inId);
    qDeals.open();
    ++m_fullReads;
    m_model->sync(qDeals);
    m_newOwnDeal = knownMaxId > 0 && hasOwnDealAfter(qDeals, knownMaxId);
    remember(inId, qDeals.recordCount(), maxDealId(qDeals), lastTime(qDeals));
    // The grid holds the rows; the snapshot would only age beside them.
    qDeals.close();
}

// Deals of an instrument are inserted only by the matcher while it holds that instrument's
// lock, which it keeps until its transaction commits. So one instrument's deals become visible
// in the order of their ids, and "every deal above the highest id held" misses none. (Across
// instruments ids interleave with commits; the read is per instrument for that reason.) The
// count check catches what that rule does not cover: a deal removed or moved away at the day's
// close. New deals are shown after those held when none is earlier than the latest held;
// otherwise the full read puts them in their place (the grid keeps no deal times: reading
// 25 000 of them would cost more than the rest).
//
// A count from the counters stands for the mark's: the deals read since then add up to it only
// when none was removed, and when they do not, the mark is read as after a mark of its own.
void DealsFeed::refresh(int inId, qint64 knownCount) {
    m_newOwnDeal = false;
    if (inId != m_inId || m_count < 0) {
        readAll(inId);
        return;
    }
    qint64 count = knownCount;
    qint64 maxId = -1; // unknown with a count from the counters
    if (count < 0) {
        std::tie(count, maxId) = readMark(inId);
        if (count == m_count && maxId == m_maxId)
            return;
    }
    if (count < m_count || (maxId >= 0 && maxId < m_maxId)) {
        readAllAfter(inId, m_maxId);
        return;
    }
    m_since.close();
    m_since.paramByName(QStringLiteral("CVI")).setAsInteger(inId);
    m_since.paramByName(QStringLiteral("LASTID")).setAsInteger(m_maxId);
    m_since.open();
    const qint64 held = m_count + m_since.recordCount();
    // Deals that committed between the two reads are read with the new ones but not counted by
    // the mark: a mark read after them tells whether the rows held are then all there is.
    if ((held != count || (maxId >= 0 && maxDealId(m_since) != maxId)) &&
        (held < count || readMark(inId) != std::pair{held, maxDealId(m_since)})) {
        m_since.close();
        readAllAfter(inId, m_maxId);
        return;
    }
    // Nothing new: a deal changed in place, or the count the counters gave was already held.
    if (m_since.isEmpty()) {
        m_since.close();
        return;
    }
    if (m_since.valueAt(0, m_since.fieldIndex(DealTime)).toDateTime() < m_lastTime) {
        m_since.close();
        readAllAfter(inId, m_maxId);
        return;
    }
    m_model->append(m_since);
    m_newOwnDeal = hasOwnDealAfter(m_since, m_maxId);
    // What is held now, those committed between the two reads included: going on from the mark
    // would read them again next time, and a second one among them would look earlier than the
    // latest held.
    remember(inId, held, maxDealId(m_since), lastTime(m_since));
    m_since.close();
}

std::pair<qint64, qint64> DealsFeed::readMark(int inId) {
    m_mark.close();
    m_mark.paramByName(QStringLiteral("CVI")).setAsInteger(inId);
    m_mark.open();
    const std::pair mark{m_mark.fieldByName(QStringLiteral("CNT")).asInteger(),
                         m_mark.fieldByName(QStringLiteral("MAXID")).asInteger()};
    m_mark.close();
    return mark;
}

void DealsFeed::close() {
    qDeals.close();
    m_model->clear();
    m_count = -1;
    m_inId = 0;
}

bool DealsFeed::hasOwnDealAfter(const DbQuery &query, qint64 knownMaxId) const {
    const int id = query.fieldIndex(DealKey);
    const int seller = query.fieldIndex(QStringLiteral("DE_SBANK"));
    const int buyer = query.fieldIndex(QStringLiteral("DE_BBANK"));
    const int participant = m_session.participant();
    for (int row = 0; row < query.recordCount(); ++row) {
        if (query.valueAt(row, id).toInt() <= knownMaxId)
            continue;
        if (query.valueAt(row, seller).toInt() == participant ||
            query.valueAt(row, buyer).toInt() == participant)
            return true;
    }
    return false;
}

void DealsFeed::remember(int inId, qint64 count, qint64 maxId, const QDateTime &lastTime) {
    m_inId = inId;
    m_count = count;
    m_maxId = maxId;
    m_lastTime = lastTime;
}
