#pragma once

#include "boardchanges.h"
#include "boardsession.h"
#include "db/dbquery.h"
#include "dealsfeed.h"

#include <QObject>

class DatasetGrid;
class DatasetTableModel;

// The grids the board's views are shown in.
struct BoardGrids {
    DatasetGrid *inst = nullptr;
    DatasetGrid *deals = nullptr;
    DatasetGrid *zSale = nullptr;
    DatasetGrid *zBuy = nullptr;
    DatasetGrid *noSys = nullptr;
    DatasetGrid *acc = nullptr;
};

// The seven views of the board and their refresh: the instrument list drives the statistics,
// the deals and the three books of the current instrument; the accounts are the participant's.
// A grid's current row is its dataset's current row: a move in one is a move in the other.
// Views never attached to grids (the load driver's) are read all the same.
class BoardViews : public QObject {
    Q_OBJECT

public:
    explicit BoardViews(const BoardSession &session, QObject *parent = nullptr);

    // Shows the views in the grids; the grids take the models.
    void attach(const BoardGrids &grids);

    DbQuery qInst;
    DbQuery qDzrg;
    DbQuery qZSale;
    DbQuery qZBuy;
    DbQuery qZBuySaleNoSys;
    DbQuery qAcc;
    DbQuery &qDeals() { return m_deals->qDeals; }
    DealsFeed &deals() { return *m_deals; }

    DatasetTableModel *instModel() const { return m_inst; }
    DatasetTableModel *dealsModel() const { return m_dealsModel; }
    DatasetTableModel *zSaleModel() const { return m_zSale; }
    DatasetTableModel *zBuyModel() const { return m_zBuy; }
    DatasetTableModel *noSysModel() const { return m_noSys; }
    DatasetTableModel *accModel() const { return m_acc; }

    // While true, a move of the instrument list re-reads the instrument's views.
    bool todoAfterScroll = false;

    // Re-reads every view and returns each to the row it stood on. Throws DbError; the views
    // that could not be read stay empty. ownDealElsewhere: the counters told of a new deal of
    // the bank, which the alert shows with any the deals on screen bring.
    void RefreshData(bool ownDealElsewhere = false);
    // Re-reads only the views named, returning each to its row; the same as RefreshData
    // when everything is named or the instrument on screen went away. Throws DbError.
    void RefreshChanged(const BoardParts &parts);
    // Shows nothing of the instrument (the list, its statistics and books) until the next
    // full refresh, which returns to the instrument on screen now: what could not be checked
    // must not stand as if live.
    void Empty();
    void qInstAfterScroll();
    void qAccBeforeOpen(DbQuery &DataSet);

    // The current instrument's id and name; 0 and empty without one.
    int currentInstrument() const;
    // The instrument the next read of a closed list stands on, when the list has it.
    void chooseInstrument(qint64 id);
    QString currentInstrumentName() const;

signals:
    // The statistics and the books were read anew (refresh or another instrument).
    void instrumentViewsRead();
    // A refresh found a new deal in which the participant is a party.
    void newOwnDeal();

private:
    void prepareQueries();
    void CRTemp_qDzrgAfterOpen(DbQuery &DataSet);
    void booksAfterOpen(DbQuery &DataSet);
    void bindGrid(DatasetGrid *grid, DbQuery *query);
    void syncGrid(DbQuery &query, DatasetGrid *grid);
    void openBook(DbQuery &book, DatasetGrid *grid, qint64 key);
    void readInstrumentViews(bool freshInstrument, qint64 dzrgKey, const qint64 (&bookKeys)[3],
                             qint64 dealKey);
    void rereadInstruments(const QHash<int, qint64> &openOrders);
    void rereadBooks(const BoardParts &parts);
    // True when the deals read show a new deal of the bank on screen.
    bool rereadInstrumentViews(const BoardParts &parts);
    void closeInstrumentViews();
    void rememberInstrument();
    void closeListAndInstrumentViews();
    void emptyClosedGrids();
    qint64 dealKey() const;
    void setDealRow(qint64 key);

    BoardSession m_session;
    DatasetTableModel *m_inst;
    DatasetTableModel *m_dealsModel;
    DatasetTableModel *m_zSale;
    DatasetTableModel *m_zBuy;
    DatasetTableModel *m_noSys;
    DatasetTableModel *m_acc;
    DealsFeed *m_deals;
    BoardGrids m_grids;
    int m_syncing = 0;
    // The instrument the list stood on when it was last open.
    qint64 m_chosenInstrument = 0;
    DbQuery m_bookChanges;
};
