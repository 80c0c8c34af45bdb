#pragma once

#include "core/globalvars.h"

#include <QObject>

class BoardLayout;
class BoardViews;
class DbQuery;
class QAction;
class QMenu;
class QWidget;

// What the dealer can start from the board: new orders, withdrawals and counter-orders, each
// asked of the board's order window with the inputs it implies, the certificate of a deal,
// and the context menus with the rules that enable their items. It knows the board only by its
// views and panels; owner parents its messages.
class BoardActions : public QObject {
    Q_OBJECT

public:
    BoardActions(QWidget *owner, BoardViews *views, BoardLayout *layout);

    QMenu *pmInst = nullptr;
    QMenu *pmZSale = nullptr;
    QMenu *pmZBuy = nullptr;
    QMenu *pmNoSys = nullptr;
    QMenu *pmDeals = nullptr;
    QAction *mniInNewBuy = nullptr;
    QAction *mniInNewSale = nullptr;
    QAction *mniChart = nullptr;
    QAction *mniSReCall = nullptr;
    QAction *mniBRecall = nullptr;
    QAction *MenuItem1 = nullptr; // "Снять", non-system book
    QAction *MenuItem3 = nullptr; // "Ввести встречную заявку", non-system book
    QAction *mniDealCertificate = nullptr;

    void Panel4Click();
    void Panel5Click();
    void mniInNewBuyClick();
    void mniInNewSaleClick();
    void mniSReCallClick();
    void mniBRecallClick();
    void MenuItem1Click();
    void MenuItem3Click();
    // The exchange certificate of the deals grid's current deal, in the board's Uzbek template;
    // refused when the participant is no party to the deal.
    void mniDealCertificateClick();

    void qZSaleAfterOpen(DbQuery &DataSet);
    void qZSaleAfterScroll(DbQuery &DataSet);

signals:
    // A command chose the order window's inputs.
    void orderRequested(TPostOperType operType, TBuySale buySale, int id, int inId);
    // The views are out of date: an addressed order was taken meanwhile.
    void refreshRequested();
    // The dealer asked for the swap-points chart of the current instrument.
    void chartRequested();

private:
    QMenu *buildBookMenu(QWidget *grid, QAction *&recall, QAction **counter,
                         void (BoardActions::*recallClick)(), void (BoardActions::*counterClick)());
    void watchBook(DbQuery &book);
    void buildDealsMenu();
    void bindKeys();
    void insertKey();
    void deleteKey();
    void recall(DbQuery &book);
    QMenu *menuOf(const DbQuery &book) const;
    QAction *recallOf(const DbQuery &book) const;

    QWidget *m_owner;
    BoardViews *m_views;
    BoardLayout *m_layout;
};
