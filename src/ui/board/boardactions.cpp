/*
 * Turns the dealer's commands on the board into orderRequested signals that carry the operation,
 * direction, order id and instrument for the order window. It builds context menus on the
 * instrument grid, the three order books and the deals grid, binds the Insert and Delete keys to
 * the book grids, and connects the two panels. The books' opened and currentRowChanged signals
 * keep the menus' items in step with their rows: a withdrawal is offered only for the
 * participant's own order, and a counter-order only for another's. The deals menu and a double
 * click read and show the exchange certificate of the current deal.
 */
#include "boardactions.h"

#include "board_statements.h"
#include "boardlayout.h"
#include "boardviews.h"
#include "core/globalvars.h"
#include "db/tdm.h"
#include "platform/messagebox.h"
#include "ui/archive/exchangecertificate.h"
#include "ui/common/clicklabel.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <algorithm>

namespace {

// recNo is 1-based, hence recNo() - 1 for the row index. Callers first check
// TDM::IsActiveAndHasRecord, so there is a current row to read.
qint64 currentInteger(const DbQuery &book, const char *field) {
    return book.valueAt(book.recNo() - 1, book.fieldIndex(QString::fromLatin1(field))).toInt();
}

// Items the board carries but never shows: it changes no order and answers no system order.
void addHiddenItem(QMenu *menu, const QString &text) {
    // The hidden item is still among the menu's actions(), so qZSaleAfterOpen enables and disables
    // it along with the visible ones.
    menu->addAction(text)->setVisible(false);
}

} // namespace

BoardActions::BoardActions(QWidget *owner, BoardViews *views, BoardLayout *layout)
    : QObject(owner)
    , m_owner(owner)
    , m_views(views)
    , m_layout(layout) {
    // Parented to the grid, so the menu is destroyed with it.
    pmInst = new QMenu(layout->cxGridInst);
    mniInNewBuy =
        pmInst->addAction(QStringLiteral("Ввести заявку на покупку"), this, &BoardActions::mniInNewBuyClick);
    mniInNewSale =
        pmInst->addAction(QStringLiteral("Ввести заявку на продажу"), this, &BoardActions::mniInNewSaleClick);
    pmInst->addSeparator();
    mniChart = pmInst->addAction(QStringLiteral("График своп-пунктов"), this, &BoardActions::chartRequested);
    layout->cxGridInst->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in the viewport's coordinates, so it is mapped from the viewport,
    // not the grid, to place the popup under the cursor.
    connect(layout->cxGridInst, &QWidget::customContextMenuRequested, pmInst,
            [this](const QPoint &at) { pmInst->popup(m_layout->cxGridInst->viewport()->mapToGlobal(at)); });

    pmZSale =
        buildBookMenu(layout->cxGridZSale, mniSReCall, nullptr, &BoardActions::mniSReCallClick, nullptr);
    pmZBuy = buildBookMenu(layout->cxGridZBuy, mniBRecall, nullptr, &BoardActions::mniBRecallClick, nullptr);
    // Only the non-system book gets a working counter-order item. The two system books pass null
    // and get the hidden placeholder instead.
    pmNoSys = buildBookMenu(layout->cxGridNoSys, MenuItem1, &MenuItem3, &BoardActions::MenuItem1Click,
                            &BoardActions::MenuItem3Click);
    for (DbQuery *book : {&views->qZSale, &views->qZBuy, &views->qZBuySaleNoSys})
        watchBook(*book);
    buildDealsMenu();

    connect(layout->Panel4, &ClickLabel::clicked, this, &BoardActions::Panel4Click);
    connect(layout->Panel5, &ClickLabel::clicked, this, &BoardActions::Panel5Click);
    bindKeys();
}

QMenu *BoardActions::buildBookMenu(QWidget *grid, QAction *&recall, QAction **counter,
                                   void (BoardActions::*recallClick)(),
                                   void (BoardActions::*counterClick)()) {
    auto *menu = new QMenu(grid);
    addHiddenItem(menu, QStringLiteral("Изменить"));
    recall = menu->addAction(QStringLiteral("Снять"), this, recallClick);
    if (counter)
        *counter = menu->addAction(QStringLiteral("Ввести встречную заявку"), this, counterClick);
    else
        addHiddenItem(menu, QStringLiteral("Ввести встречную заявку"));
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, menu, [grid, menu](const QPoint &at) {
        menu->popup(static_cast<DatasetGrid *>(grid)->viewport()->mapToGlobal(at));
    });
    return menu;
}

void BoardActions::buildDealsMenu() {
    DatasetGrid *grid = m_layout->cxGridDeals;
    pmDeals = new QMenu(grid);
    mniDealCertificate = pmDeals->addAction(QStringLiteral("Биржевое свидительство"), this,
                                            &BoardActions::mniDealCertificateClick);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, pmDeals,
            [this, grid](const QPoint &at) { pmDeals->popup(grid->viewport()->mapToGlobal(at)); });
    connect(grid, &QAbstractItemView::doubleClicked, this, &BoardActions::mniDealCertificateClick);
}

void BoardActions::watchBook(DbQuery &book) {
    // The rules run on the signals, after the dataset has put itself on its row.
    connect(&book, &DbQuery::opened, this, [this, &book] { qZSaleAfterOpen(book); });
    connect(&book, &DbQuery::currentRowChanged, this, [this, &book] { qZSaleAfterScroll(book); });
}

void BoardActions::bindKeys() {
    for (DatasetGrid *grid : {m_layout->cxGridZSale, m_layout->cxGridZBuy, m_layout->cxGridNoSys}) {
        // Qt::WidgetShortcut fires only while that grid has focus. insertKey and deleteKey then
        // check focus again to tell which book was meant.
        connect(new QShortcut(QKeySequence(Qt::Key_Insert), grid, nullptr, nullptr, Qt::WidgetShortcut),
                &QShortcut::activated, this, &BoardActions::insertKey);
        connect(new QShortcut(QKeySequence(Qt::Key_Delete), grid, nullptr, nullptr, Qt::WidgetShortcut),
                &QShortcut::activated, this, &BoardActions::deleteKey);
    }
}

QMenu *BoardActions::menuOf(const DbQuery &book) const {
    if (&book == &m_views->qZSale)
        return pmZSale;
    if (&book == &m_views->qZBuy)
        return pmZBuy;
    return pmNoSys;
}

QAction *BoardActions::recallOf(const DbQuery &book) const {
    if (&book == &m_views->qZSale)
        return mniSReCall;
    if (&book == &m_views->qZBuy)
        return mniBRecall;
    return MenuItem1;
}

// The non-system book's items are not switched by emptiness. For the other books an empty result
// disables every item, and the scroll rule below returns early and leaves them disabled.
void BoardActions::qZSaleAfterOpen(DbQuery &DataSet) {
    if (&DataSet != &m_views->qZBuySaleNoSys) {
        for (QAction *item : menuOf(DataSet)->actions())
            item->setEnabled(!DataSet.isEmpty());
    }
    qZSaleAfterScroll(DataSet);
}

void BoardActions::qZSaleAfterScroll(DbQuery &DataSet) {
    if (!TDM::IsActiveAndHasRecord(DataSet))
        return;
    // An order is the participant's own when its BU_CCL equals the user's us_ccl.
    const bool own = currentInteger(DataSet, "BU_CCL") == AppUser.us_ccl;
    recallOf(DataSet)->setEnabled(own);
    // A counter-order against one's own order is refused by disabling the item.
    if (&DataSet == &m_views->qZBuySaleNoSys)
        MenuItem3->setEnabled(!own);
}

void BoardActions::Panel4Click() {
    // The sale panel asks for a new sale order with id 0 and instrument -1, so no order and no
    // instrument are preset.
    emit orderRequested(poInsert, bsSale, 0, -1);
}

void BoardActions::Panel5Click() {
    emit orderRequested(poInsert, bsBuy, 0, -1);
}

void BoardActions::mniInNewBuyClick() {
    // The instrument passed is the list's current one, and only when the list has a row.
    if (TDM::IsActiveAndHasRecord(m_views->qInst))
        emit orderRequested(poInsert, bsBuy, 0, m_views->currentInstrument());
}

void BoardActions::mniInNewSaleClick() {
    if (TDM::IsActiveAndHasRecord(m_views->qInst))
        emit orderRequested(poInsert, bsSale, 0, m_views->currentInstrument());
}

void BoardActions::recall(DbQuery &book) {
    if (TDM::IsActiveAndHasRecord(book))
        emit orderRequested(poReCall, bsBuy, int(currentInteger(book, "BU_ID")), -1);
}

void BoardActions::mniSReCallClick() {
    recall(m_views->qZSale);
}

void BoardActions::mniBRecallClick() {
    recall(m_views->qZBuy);
}

void BoardActions::MenuItem1Click() {
    recall(m_views->qZBuySaleNoSys);
}

void BoardActions::MenuItem3Click() {
    DbQuery &book = m_views->qZBuySaleNoSys;
    if (!TDM::IsActiveAndHasRecord(book))
        return;
    // BU_CCL2 is the order's addressee. Zero lets anyone answer; any other value lets only that
    // participant answer. Anyone else gets a message, and the views are asked to refresh.
    const qint64 addressee = currentInteger(book, "BU_CCL2");
    if (addressee != 0 && addressee != AppUser.us_ccl) {
        MessageBox::instance().show(m_owner, QStringLiteral("Информация"),
                                    QStringLiteral("Заявка не доступна! "));
        emit refreshRequested();
        return;
    }
    // A counter-order is an insert that carries the answered order's id, so the order window
    // starts from that order.
    emit orderRequested(poInsert, bsBuy, int(currentInteger(book, "BU_ID")), -1);
}

void BoardActions::mniDealCertificateClick() {
    const DatasetGrid *grid = m_layout->cxGridDeals;
    if (grid->datasetModel()->rowCount() == 0)
        return;
    // currentRow() below zero, with nothing selected, falls back to the first row. For example, -1
    // becomes 0.
    const int dealId = int(grid->datasetModel()->keyAt(std::max(grid->currentRow(), 0)));
    const CertificateTemplate layout = CertificateTemplate::board();
    // The certificate statement gives the deal only to its parties, so an empty answer is the
    // refusal; a failed statement has been reported already.
    const std::optional<CertificateData> certificate =
        ExchangeCertificate::Read(BoardSql::SE_BIRSVIDSql, dealId, AppUser.us_ccl, layout);
    if (!certificate)
        return;
    if (certificate->deals.isEmpty()) {
        MessageBox::instance().show(m_owner, QStringLiteral("Информация"),
                                    QStringLiteral("Программа не разрешает открыть биржевой свидетельство!"));
        return;
    }
    ExchangeCertificate::Show(m_owner, layout, *certificate);
}

void BoardActions::insertKey() {
    // Insert on the sale book opens a sale order, and on the buy book a buy order. On the
    // non-system book it does nothing.
    if (m_layout->cxGridZSale->hasFocus())
        Panel4Click();
    else if (m_layout->cxGridZBuy->hasFocus())
        Panel5Click();
}

void BoardActions::deleteKey() {
    const std::pair<DatasetGrid *, QAction *> books[] = {{m_layout->cxGridZSale, mniSReCall},
                                                         {m_layout->cxGridZBuy, mniBRecall},
                                                         {m_layout->cxGridNoSys, MenuItem1}};
    // Delete goes through the item rather than straight to recall. It acts only when the scroll
    // rule left the item enabled, that is, on the participant's own order.
    for (const auto &[grid, item] : books) {
        if (grid->hasFocus() && item->isEnabled())
            item->trigger();
    }
}
