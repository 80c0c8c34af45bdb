#pragma once

#include <QObject>

class ClickLabel;
class DatasetGrid;
class DbQuery;
class QFrame;
class QLabel;
class QLineEdit;
class QSplitter;
class QTimer;
class QToolButton;
class QWidget;

// How the board looks: its regions, title bars and boxes, the proportions of the order books,
// the accounts panel that folds to its header, the clock and the information panel.
class BoardLayout : public QObject {
    Q_OBJECT

public:
    explicit BoardLayout(QWidget *board);

    static constexpr int AccountsCollapsed = 30;
    static constexpr int AccountsExpanded = 160;

    DatasetGrid *cxGridInst = nullptr;
    DatasetGrid *cxGridDeals = nullptr;
    DatasetGrid *cxGridZSale = nullptr;
    DatasetGrid *cxGridZBuy = nullptr;
    DatasetGrid *cxGridNoSys = nullptr;
    DatasetGrid *cxGridAcc = nullptr;
    QLabel *pnDealsTitle = nullptr;
    QLabel *lblInfoValue[5] = {};
    QLabel *lblInstName[3] = {};
    ClickLabel *Panel4 = nullptr; // "Новая заявка", sell/buy book
    ClickLabel *Panel5 = nullptr; // "Новая заявка", buy/sell book
    ClickLabel *Panel6 = nullptr; // "Обновить"
    QToolButton *btnBig = nullptr;
    QLineEdit *edDay = nullptr;
    QLineEdit *edTime = nullptr;
    QFrame *pnAcc = nullptr;
    QFrame *pnZay = nullptr;
    QSplitter *pnZaySplitter = nullptr; // left column | non-system book
    QSplitter *pnZayLeft = nullptr;     // sell/buy book over buy/sell book
    QTimer *tmrTime = nullptr;

    void btnBigClick();
    // Folds the accounts panel to its header bar (AccountsCollapsed) or opens it.
    void setAccountsHeight(int height);
    void tmrTimeTimer();
    void pnZayLeftResize();
    // Fills the five values from the statistics row, empty without one.
    void showStatistics(DbQuery &qDzrg);
    void showInstrumentName(const QString &name);
    // Draws the eye to the deals for a few seconds.
    void flashDeals();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBand(QWidget *board);
    QWidget *buildInfoPanel(QWidget *parent);
    QWidget *buildBooks(QWidget *board);
    QWidget *buildBook(QWidget *parent, const QString &caption, DatasetGrid *&grid, QLabel *&name,
                       ClickLabel **newOrder);
    QFrame *buildAccounts(QWidget *board);
    void flashStep();

    QTimer *m_flash = nullptr;
    int m_flashSteps = 0;
};
