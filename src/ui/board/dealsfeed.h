#pragma once

#include "boardsession.h"
#include "db/dbquery.h"

#include <QDateTime>
#include <QObject>
#include <utility>

class DatasetTableModel;

// The deals of the current instrument behind the deals grid. The first read of an instrument
// is the full deals statement; later refreshes read only the deals added since, and fall back
// to the full read whenever a deal the board holds is gone (a day close, a removal).
class DealsFeed : public QObject {
    Q_OBJECT

public:
    DealsFeed(const BoardSession &session, DatasetTableModel *model, QObject *parent = nullptr);

    // The full read, with the board's statement; its hooks (formats) are the board's.
    DbQuery qDeals;

    // Reads every deal of the instrument afresh. Throws DbError.
    void readAll(int inId);
    // Brings the grid up to date for the instrument: the full read for another instrument,
    // else only what changed. knownCount: how many deals the exchange's counters gave the
    // instrument at a look before this refresh, which spares the read of its mark; -1 unknown.
    // Throws DbError.
    void refresh(int inId, qint64 knownCount = -1);
    // No instrument: the grid empties.
    void close();

    // True when the last refresh brought a new deal in which the participant is a party.
    bool newOwnDeal() const { return m_newOwnDeal; }
    // How many full reads were made, for the tests of the incremental read.
    int fullReads() const { return m_fullReads; }

private:
    void readAllAfter(int inId, qint64 knownMaxId);
    // How many deals the instrument has, and the highest of their ids.
    std::pair<qint64, qint64> readMark(int inId);
    bool hasOwnDealAfter(const DbQuery &query, qint64 knownMaxId) const;
    void remember(int inId, qint64 count, qint64 maxId, const QDateTime &lastTime);

    BoardSession m_session;
    DatasetTableModel *m_model;
    DbQuery m_since;
    DbQuery m_mark;
    int m_inId = 0;
    qint64 m_count = -1; // -1: nothing read for the instrument
    qint64 m_maxId = 0;
    QDateTime m_lastTime; // of the latest deal held
    bool m_newOwnDeal = false;
    int m_fullReads = 0;
};
