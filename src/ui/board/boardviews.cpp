/*
 * Keeps the board's six queries and its deals feed in step with the table models shown in the
 * grids. The constructor gives every query the session's connection, its statement and its open
 * hooks, and attach() then binds the grids. A move in a bound grid sets its query's record, and
 * syncGrid() copies a query into its model without echoing back. RefreshData() re-reads everything
 * and returns to remembered keys, RefreshChanged() re-reads only the parts named, and
 * qInstAfterScroll() reads the new instrument's views. A failed read leaves queries closed, their
 * grids emptied and the error rethrown.
 */
#include "boardviews.h"

#include "board_statements.h"
#include "boardcolumns.h"
#include "bookmerge.h"
#include "db/tdm.h"
#include "instcounts.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"

#include <QScopedValueRollback>
#include <tuple>

namespace {

const QString AmountFormat = QStringLiteral("#,##0.00");
const QString BookKey = QStringLiteral("BU_ID");

// The current row's value of a field; null without a current row.
DbValue currentValue(const DbQuery &query, const QString &field) {
    // recNo counts from 1 and valueAt rows from 0, so recNo 3 reads row 2.
    return query.valueAt(query.recNo() - 1, query.fieldIndex(field));
}

// 0 stands for no key; locateKey ignores it, so a closed or empty query remembers nothing.
qint64 currentKey(const DbQuery &query, const QString &keyField) {
    return TDM::IsActiveAndHasRecord(query) ? currentValue(query, keyField).toInt() : 0;
}

// A key of 0 or less leaves the dataset on the row its open put it on.
void locateKey(DbQuery &query, const QString &keyField, qint64 key) {
    if (key > 0 && TDM::IsActiveAndHasRecord(query))
        query.locate(keyField, DbValue::fromInt(key));
}

// The three book models share the BU_ID key and mark rows by MY_ZAY.
DatasetTableModel *bookModel(const QList<GridColumn> &columns, QObject *parent) {
    auto *model = new DatasetTableModel(columns, BookKey, parent);
    model->setOwnRowField(QStringLiteral("MY_ZAY"));
    return model;
}

} // namespace

// m_deals receives m_dealsModel, which the member order initialises before it.
BoardViews::BoardViews(const BoardSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_inst(new DatasetTableModel(BoardColumns::instruments(), QStringLiteral("IN_ID"), this))
    , m_dealsModel(new DatasetTableModel(BoardColumns::deals(), QStringLiteral("DE_ID"), this))
    , m_zSale(bookModel(BoardColumns::systemBook(), this))
    , m_zBuy(bookModel(BoardColumns::systemBook(), this))
    , m_noSys(bookModel(BoardColumns::nonSystemBook(), this))
    , m_acc(new DatasetTableModel(BoardColumns::accounts(), QStringLiteral("AC_ID"), this))
    , m_deals(new DealsFeed(session, m_dealsModel, this)) {
    prepareQueries();
}

void BoardViews::prepareQueries() {
    const struct {
        DbQuery &query;
        const QString &sql;
    } views[] = {
        {qInst, BoardSql::qInstSql},
        {qDzrg, BoardSql::qDzrgSql},
        {qZSale, BoardSql::qZSaleSql},
        {qZBuy, BoardSql::qZBuySql},
        {qZBuySaleNoSys, BoardSql::qZBuySaleNoSysSql},
        {qAcc, BoardSql::qAccSql},
    };
    for (const auto &view : views) {
        view.query.setSession(&m_session.dm->Conn);
        view.query.setSql(view.sql);
    }
    // qDeals gets only its hook here; its connection and statement are set by the feed.
    for (DbQuery *q : {&qInst, &qDzrg, &qDeals(), &qAcc})
        q->setAfterOpen([this](DbQuery &ds) { CRTemp_qDzrgAfterOpen(ds); });
    for (DbQuery *q : {&qZSale, &qZBuy, &qZBuySaleNoSys})
        q->setAfterOpen([this](DbQuery &ds) { booksAfterOpen(ds); });
    // The participant is asked for at every open of the accounts, so a change of dealer reaches
    // the next read.
    qAcc.setBeforeOpen([this](DbQuery &ds) { qAccBeforeOpen(ds); });
    m_bookChanges.setSession(&m_session.dm->Conn);
    m_bookChanges.setSql(BoardSql::qBookChangesSql);
    qInst.setAfterScroll([this](DbQuery &) { qInstAfterScroll(); });
}

// Until attach, every grid in m_grids is null and syncGrid skips it. The deals grid gets a model
// but no binding, since the feed closes its query after each read.
void BoardViews::attach(const BoardGrids &grids) {
    m_grids = grids;
    const std::pair<DatasetGrid *, DatasetTableModel *> shown[] = {
        {grids.inst, m_inst}, {grids.deals, m_dealsModel}, {grids.zSale, m_zSale},
        {grids.zBuy, m_zBuy}, {grids.noSys, m_noSys},      {grids.acc, m_acc},
    };
    for (const auto &[grid, model] : shown)
        grid->setDatasetModel(model);
    bindGrid(grids.inst, &qInst);
    bindGrid(grids.zSale, &qZSale);
    bindGrid(grids.zBuy, &qZBuy);
    bindGrid(grids.noSys, &qZBuySaleNoSys);
    bindGrid(grids.acc, &qAcc);
}

// A move made by the dealer sets the record (row 2 becomes recNo 3); on the list this can start
// the re-read of the instrument's views. Moves made by syncGrid are ignored while m_syncing is
// above 0.
void BoardViews::bindGrid(DatasetGrid *grid, DbQuery *query) {
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, query](const QModelIndex &current) {
                if (m_syncing == 0 && current.isValid() && query->isActive())
                    query->setRecNo(current.row() + 1);
            });
}

void BoardViews::syncGrid(DbQuery &query, DatasetGrid *grid) {
    if (!grid)
        return;
    // A counter, not a flag: nested syncs stay quiet, and the rollback restores it even when sync
    // throws.
    QScopedValueRollback guard(m_syncing, m_syncing + 1);
    grid->datasetModel()->sync(query);
    grid->setCurrentRow(query.recNo() - 1);
}

void BoardViews::CRTemp_qDzrgAfterOpen(DbQuery &DataSet) {
    m_session.dm->DispFormat(DataSet, AmountFormat,
                             {QStringLiteral("crosskurs"), QStringLiteral("DZ_SMAX"),
                              QStringLiteral("DZ_KLST"), QStringLiteral("DZ_BBST"), QStringLiteral("DZ_SMIN"),
                              QStringLiteral("DZ_SBST"), QStringLiteral("DZ_AVGKURS"),
                              QStringLiteral("MidKurs"), QStringLiteral("DE_KOL"),
                              QStringLiteral("DE_COSTBEG"), QStringLiteral("DE_SWAP"),
                              QStringLiteral("AC_FCTVIR"), QStringLiteral("AC_FCT")});
}

void BoardViews::booksAfterOpen(DbQuery &DataSet) {
    m_session.dm->DispFormat(DataSet, AmountFormat, {QStringLiteral("bu_osto"), QStringLiteral("bu_swap")});
}

void BoardViews::qAccBeforeOpen(DbQuery &DataSet) {
    DataSet.paramByName(QStringLiteral("UCL")).setAsInteger(m_session.participant());
}

int BoardViews::currentInstrument() const {
    return int(currentKey(qInst, QStringLiteral("IN_ID")));
}

// An open list's current row wins: rememberInstrument overwrites this at the next refresh.
void BoardViews::chooseInstrument(qint64 id) {
    if (!qInst.isActive())
        m_chosenInstrument = id;
}

QString BoardViews::currentInstrumentName() const {
    return currentValue(qInst, QStringLiteral("IN_NAME")).toText();
}

qint64 BoardViews::dealKey() const {
    return m_grids.deals ? m_dealsModel->keyAt(m_grids.deals->currentRow()) : 0;
}

// A key no longer shown, or 0, falls back to the first row, or to no row when the grid is empty.
void BoardViews::setDealRow(qint64 key) {
    if (!m_grids.deals)
        return;
    const int row = m_dealsModel->rowOfKey(key);
    QScopedValueRollback guard(m_syncing, m_syncing + 1);
    m_grids.deals->setCurrentRow(row >= 0 ? row : (m_dealsModel->rowCount() > 0 ? 0 : -1));
}

// Every remembered key is taken before anything closes, because closing and reopening loses the
// current rows.
void BoardViews::RefreshData(bool ownDealElsewhere) {
    todoAfterScroll = false;
    rememberInstrument();
    // Either the list's current row or the instrument chosen while the list was closed.
    const qint64 instKey = m_chosenInstrument;
    const qint64 remembered = dealKey();
    const qint64 dzrgKey = currentKey(qDzrg, QStringLiteral("DZ_COD"));
    const qint64 bookKeys[3] = {currentKey(qZSale, BookKey), currentKey(qZBuy, BookKey),
                                currentKey(qZBuySaleNoSys, BookKey)};

    // The accounts do not depend on the instrument and are read first.
    m_session.dm->RefreshDS(qAcc, QStringLiteral("AC_ID"));
    syncGrid(qAcc, m_grids.acc);

    // The deals stay with their feed, which reads only what is new when it can.
    closeListAndInstrumentViews();
    // Kept off while the list opens and moves to instKey, so that neither move reads the views a
    // second time with every key reset.
    todoAfterScroll = false;
    try {
        qInst.open();
        locateKey(qInst, QStringLiteral("IN_ID"), instKey);
        syncGrid(qInst, m_grids.inst);
        // No instrument to stand on: its views close and their grids empty, and the function
        // returns without the own-deal signal.
        if (!TDM::IsActiveAndHasRecord(qInst)) {
            closeInstrumentViews();
            emit instrumentViewsRead();
            return;
        }
        todoAfterScroll = true;
        readInstrumentViews(false, dzrgKey, bookKeys, remembered);
        todoAfterScroll = true;
    } catch (...) {
        emptyClosedGrids();
        throw;
    }
    emit instrumentViewsRead();
    // Example: the feed found nothing, but the counters saw a new deal of the bank on another
    // instrument, so the signal is still sent.
    if (m_deals->newOwnDeal() || ownDealElsewhere)
        emit newOwnDeal();
}

void BoardViews::RefreshChanged(const BoardParts &parts) {
    // A new deal of the bank on any instrument moves the bank's own deals' counter.
    bool ownDeal = parts.ownDeals;
    if (parts.everything) {
        RefreshData(ownDeal);
        return;
    }
    if (parts.accounts) {
        m_session.dm->RefreshDS(qAcc, QStringLiteral("AC_ID"));
        syncGrid(qAcc, m_grids.acc);
    }
    // Taken before the list is re-read: instrument 7 before and 0 or 9 after means the views on
    // screen belong to another instrument.
    const int instrument = currentInstrument();
    if (parts.instruments) {
        rereadInstruments(parts.openOrders);
        // Another instrument on screen, or none: its views are read as a full refresh reads them.
        if (instrument == 0 || currentInstrument() != instrument) {
            RefreshData(ownDeal);
            return;
        }
    }
    // Without an instrument there is nothing to re-read; the views were closed when the list lost
    // its row.
    if (instrument != 0 && (parts.statistics || parts.deals || parts.books())) {
        try {
            ownDeal = rereadInstrumentViews(parts) || ownDeal;
        } catch (...) {
            emptyClosedGrids();
            throw;
        }
    }
    if (ownDeal)
        emit newOwnDeal();
}

void BoardViews::Empty() {
    // Taken before closing, so the next RefreshData returns to this instrument.
    rememberInstrument();
    todoAfterScroll = false;
    closeListAndInstrumentViews();
    // With the list closed, emptyClosedGrids also closes the deals feed.
    emptyClosedGrids();
}

// A closed list (a failed read) keeps the instrument chosen before it, to be read again.
void BoardViews::rememberInstrument() {
    // A closed or empty list leaves the earlier choice, so repeated failures keep returning to one
    // instrument.
    if (TDM::IsActiveAndHasRecord(qInst))
        m_chosenInstrument = currentKey(qInst, QStringLiteral("IN_ID"));
}

void BoardViews::closeListAndInstrumentViews() {
    for (DbQuery *q : {&qDzrg, &qZSale, &qZBuy, &qZBuySaleNoSys, &qInst})
        q->close();
}

// The list alone, without the move that would re-read the instrument's views.
// Only the counts of open orders can have changed (a change of the market reads everything):
// the counters' counts are put into the list as read, where the list's own statement would
// read every order of the day again.
void BoardViews::rereadInstruments(const QHash<int, qint64> &openOrders) {
    const qint64 instKey = currentKey(qInst, QStringLiteral("IN_ID"));
    // The rollback lasts until return, so both the reopen and the locate below move the list
    // without re-reading the views.
    QScopedValueRollback still(todoAfterScroll, false);
    try {
        if (qInst.isActive()) {
            // An open list is rebuilt from its own rows with the new counts; a closed one has no
            // rows to patch and is read by its statement.
            qInst.openWith(InstCounts::patched(qInst, openOrders));
        } else {
            qInst.open();
        }
    } catch (...) {
        // The list closes whole, so a partly read list is never shown.
        qInst.close();
        emptyClosedGrids();
        throw;
    }
    locateKey(qInst, QStringLiteral("IN_ID"), instKey);
    syncGrid(qInst, m_grids.inst);
}

bool BoardViews::rereadInstrumentViews(const BoardParts &parts) {
    const int inId = currentInstrument();
    if (parts.deals) {
        const qint64 remembered = dealKey();
        // parts.dealCount lets the feed skip reading its mark; -1 makes it read the mark.
        m_deals->refresh(inId, parts.dealCount);
        setDealRow(remembered);
    }
    if (parts.statistics) {
        const qint64 dzrgKey = currentKey(qDzrg, QStringLiteral("DZ_COD"));
        // Closed before the parameter is set, so the next open runs with the new instrument.
        qDzrg.close();
        qDzrg.paramByName(QStringLiteral("CVI")).setAsInteger(inId);
        qDzrg.open();
        locateKey(qDzrg, QStringLiteral("DZ_COD"), dzrgKey);
    }
    if (parts.books())
        rereadBooks(parts);
    emit instrumentViewsRead();
    // The deals' feed keeps its own mark of the bank's deals on screen up to date.
    return parts.deals && m_deals->newOwnDeal();
}

// The books named, each brought up to date by the orders changed since its last read when the
// horizon of that read is known (one read of a few rows for all of them), else read anew.
void BoardViews::rereadBooks(const BoardParts &parts) {
    // The filters follow BookFilter: sell side {system, 1}, buy side {system, 0}, non-system book
    // {2, either direction}.
    const std::tuple<bool, DbQuery *, DatasetGrid *, BookFilter> books[] = {
        {parts.zSale, &qZSale, m_grids.zSale, {1, 1}},
        {parts.zBuy, &qZBuy, m_grids.zBuy, {1, 0}},
        {parts.noSys, &qZBuySaleNoSys, m_grids.noSys, {2, -1}}};
    // A known horizon lets one read of the changes serve every book; -1 means every book named is
    // read anew.
    const bool merge = parts.booksSince >= 0;
    if (merge) {
        m_bookChanges.close();
        m_bookChanges.paramByName(QStringLiteral("CVI")).setAsInteger(currentInstrument());
        m_bookChanges.paramByName(QStringLiteral("P_DILER")).setAsInteger(m_session.participant());
        m_bookChanges.paramByName(QStringLiteral("SINCE")).setAsInteger(parts.booksSince);
        m_bookChanges.open();
    }
    for (const auto &[changed, book, grid, filter] : books) {
        if (!changed)
            continue;
        const qint64 key = currentKey(*book, BookKey);
        // A closed book has no rows to merge into, so it is read whole.
        if (merge && book->isActive()) {
            book->openWith(BookMerge::merged(*book, m_bookChanges, filter));
            locateKey(*book, BookKey, key);
            syncGrid(*book, grid);
        } else {
            book->close();
            openBook(*book, grid, key);
        }
    }
    // The changes are needed only for this merge and are not kept.
    m_bookChanges.close();
}

// Callers must have closed qDzrg and the books: the parameters are set and the queries opened
// without closing them here.
void BoardViews::readInstrumentViews(bool freshInstrument, qint64 dzrgKey, const qint64 (&bookKeys)[3],
                                     qint64 dealKey) {
    const int inId = currentInstrument();
    // A fresh instrument is read whole; otherwise the feed reads only what is new, falling back on
    // its own to a full read for another instrument.
    if (freshInstrument)
        m_deals->readAll(inId);
    else
        m_deals->refresh(inId);
    setDealRow(dealKey);

    qDzrg.paramByName(QStringLiteral("CVI")).setAsInteger(inId);
    qDzrg.open();
    locateKey(qDzrg, QStringLiteral("DZ_COD"), dzrgKey);

    openBook(qZSale, m_grids.zSale, bookKeys[0]);
    openBook(qZBuy, m_grids.zBuy, bookKeys[1]);
    openBook(qZBuySaleNoSys, m_grids.noSys, bookKeys[2]);
}

void BoardViews::openBook(DbQuery &book, DatasetGrid *grid, qint64 key) {
    // The book must be closed; its instrument is read from the list at this moment.
    book.paramByName(QStringLiteral("CVI")).setAsInteger(currentInstrument());
    book.paramByName(QStringLiteral("P_DILER")).setAsInteger(m_session.participant());
    book.open();
    locateKey(book, BookKey, key);
    syncGrid(book, grid);
}

void BoardViews::qInstAfterScroll() {
    // Off during RefreshData's own moves of the list, so the views are not read twice.
    if (!todoAfterScroll)
        return;
    m_session.dm->RefreshDS(qAcc, QStringLiteral("AC_ID"));
    syncGrid(qAcc, m_grids.acc);
    for (DbQuery *q : {&qDzrg, &qZSale, &qZBuy, &qZBuySaleNoSys})
        q->close();
    try {
        if (TDM::IsActiveAndHasRecord(qInst)) {
            // Nothing is remembered across a change of instrument: every view opens on its first row.
            readInstrumentViews(true, 0, {0, 0, 0}, 0);
        } else {
            closeInstrumentViews();
        }
    } catch (...) {
        emptyClosedGrids();
        throw;
    }
    emit instrumentViewsRead();
}

void BoardViews::closeInstrumentViews() {
    for (DbQuery *q : {&qDzrg, &qZSale, &qZBuy, &qZBuySaleNoSys})
        q->close();
    m_deals->close();
    emptyClosedGrids();
}

// Only closed queries are synced, which clears their grids. Open ones keep their rows; the
// accounts are never cleared here.
void BoardViews::emptyClosedGrids() {
    const std::pair<DbQuery *, DatasetGrid *> shown[] = {
        {&qInst, m_grids.inst},
        {&qZSale, m_grids.zSale},
        {&qZBuy, m_grids.zBuy},
        {&qZBuySaleNoSys, m_grids.noSys},
    };
    for (const auto &[query, grid] : shown) {
        if (!query->isActive())
            syncGrid(*query, grid);
    }
    // Deals never stand without their instrument: if the statistics failed to open, the deals are
    // cleared as well.
    if (!qInst.isActive() || !qDzrg.isActive())
        m_deals->close();
}
