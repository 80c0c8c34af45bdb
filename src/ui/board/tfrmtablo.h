#pragma once

#include "core/dealersection.h"
#include "core/globalvars.h"

#include <QWidget>

class BoardActions;
class BoardChanges;
class BoardLayout;
class BoardOutage;
class BoardViews;
class DbError;
class QTimer;
class TFrmChart;

// The trading board: the instruments, the current instrument's statistics, deals and order
// books, and the participant's accounts, re-read every five seconds; the order commands start
// here and open the order window.
class TFrmTablo : public QWidget {
    Q_OBJECT

public:
    explicit TFrmTablo(QWidget *parent = nullptr);

    static constexpr int RefreshInterval = 5000;
    // How long the status line tells of a new deal of the dealer's bank.
    static constexpr int OwnDealNoticeInterval = 10000;
    static QString ownDealText();

    BoardViews *views() const { return m_views; }
    BoardLayout *panels() const { return m_layout; }
    BoardActions *actions() const { return m_actions; }
    BoardOutage *outage() const { return m_outage; }
    BoardChanges *changes() const { return m_changes; }
    QTimer *ownDealNotice() const { return m_ownDealNotice; }
    QTimer *tmr1 = nullptr;

    // Re-reads every view, keeping the current rows. A database error is reported in one box
    // at a time; the next tick tries again.
    void RefreshData();
    // Re-reads the views whose exchange counters moved, on the exchange's notice and on the
    // tick. Errors as RefreshData.
    void RefreshChanged();
    // Opens the order window with the inputs a command computed, then re-reads the views.
    void ShowZay(TPostOperType operType, TBuySale buySale, int id, int inId);
    // Shows the swap calculator for the instrument.
    void ShowCalc(int inId);
    void Panel6Click();
    // Shows the swap-points chart, which follows the board's instrument from then on.
    void ShowChart();
    // The chart once the dealer has asked for it; none before.
    TFrmChart *chart() const { return m_chart; }
    // The dealer's section the board restores at its first show and keeps its layout in.
    void setDealerSection(const TDealerSection &section) { m_dealer = section; }
    void saveLayout() const;

signals:
    // An order command chose the order window's inputs; the window is shown next.
    void orderWindowRequested(TPostOperType operType, TBuySale buySale, int id, int inId);
    // Text for the main window's status line; empty when its ordinary text applies again.
    void statusMessage(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormClose();
    void tmr1Timer();
    void restartTick();
    void refreshFailed(const DbError &error);
    void instrumentViewsRead();
    void newOwnDeal();
    void ownDealNoticeOver();
    void showStatus(const QString &text);
    void bindKeys();

    BoardViews *m_views;
    BoardLayout *m_layout;
    BoardActions *m_actions;
    BoardOutage *m_outage;
    BoardChanges *m_changes;
    QTimer *m_ownDealNotice;
    TFrmChart *m_chart = nullptr;
    QString m_status;
    bool m_shown = false;
    TDealerSection m_dealer;
};

// The newest board window opened from the main window's page menu.
extern TFrmTablo *FrmTablo;
