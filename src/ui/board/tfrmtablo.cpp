#include "tfrmtablo.h"

#include "board_statements.h"
#include "boardactions.h"
#include "boardchanges.h"
#include "boardlayout.h"
#include "boardmemory.h"
#include "boardoutage.h"
#include "boardviews.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "ui/calc/tfrmcalc.h"
#include "ui/chart/tfrmchart.h"
#include "ui/common/clicklabel.h"
#include "ui/order/tfrmzay.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>

TFrmTablo *FrmTablo = nullptr;

TFrmTablo::TFrmTablo(QWidget *parent)
    : QWidget(parent)
    , tmr1(new QTimer(this))
    , m_views(new BoardViews(BoardSession::terminal(), this))
    , m_layout(new BoardLayout(this))
    , m_actions(new BoardActions(this, m_views, m_layout))
    , m_outage(new BoardOutage(this))
    , m_changes(new BoardChanges(BoardSession::terminal(), this))
    , m_ownDealNotice(new QTimer(this)) {
    setObjectName(QStringLiteral("FrmTablo"));
    setWindowTitle(QStringLiteral("Биржевое табло"));
    setAttribute(Qt::WA_StyledBackground);
    m_views->attach({m_layout->cxGridInst, m_layout->cxGridDeals, m_layout->cxGridZSale, m_layout->cxGridZBuy,
                     m_layout->cxGridNoSys, m_layout->cxGridAcc});
    tmr1->setInterval(RefreshInterval);
    connect(tmr1, &QTimer::timeout, this, &TFrmTablo::tmr1Timer);
    connect(m_layout->Panel6, &ClickLabel::clicked, this, &TFrmTablo::Panel6Click);
    connect(m_views, &BoardViews::instrumentViewsRead, this, &TFrmTablo::instrumentViewsRead);
    connect(m_views, &BoardViews::newOwnDeal, this, &TFrmTablo::newOwnDeal);
    connect(m_actions, &BoardActions::orderRequested, this, &TFrmTablo::ShowZay);
    connect(m_actions, &BoardActions::refreshRequested, this, &TFrmTablo::RefreshData);
    connect(m_actions, &BoardActions::chartRequested, this, &TFrmTablo::ShowChart);
    m_ownDealNotice->setSingleShot(true);
    m_ownDealNotice->setInterval(OwnDealNoticeInterval);
    connect(m_ownDealNotice, &QTimer::timeout, this, &TFrmTablo::ownDealNoticeOver);
    connect(m_outage, &BoardOutage::statusMessage, this, &TFrmTablo::showStatus);
    connect(m_changes, &BoardChanges::refreshDue, this, &TFrmTablo::RefreshChanged);
    bindKeys();
}

void TFrmTablo::bindKeys() {
    auto *refresh =
        new QShortcut(QKeySequence(Qt::Key_F5), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, &TFrmTablo::RefreshData);
}

void TFrmTablo::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFrmTablo::FormShow() {
    m_layout->setAccountsHeight(BoardLayout::AccountsCollapsed);
    BoardMemory::restore(*this, m_dealer);
    m_layout->tmrTime->start();
    m_layout->tmrTimeTimer();
    m_changes->start();
    RefreshData();
    tmr1->start();
    m_layout->edDay->setText(DM->GetStrValue(BoardSql::TradingDaySql));
}

void TFrmTablo::closeEvent(QCloseEvent *event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TFrmTablo::FormClose() {
    m_layout->tmrTime->stop();
    tmr1->stop();
    m_changes->stop();
    saveLayout();
}

void TFrmTablo::saveLayout() const {
    // An unshown board has neither columns of its dealer nor an instrument to keep.
    if (!m_shown)
        return;
    TDealerSection dealer = m_dealer;
    BoardMemory::save(*this, dealer);
}

void TFrmTablo::RefreshData() {
    try {
        // The counters first: what the views show is then at least as new as they are.
        const BoardParts parts = m_changes->changedSince(m_views->currentInstrument());
        m_views->RefreshData(parts.ownDeals);
        m_changes->refreshed();
    } catch (const DbError &error) {
        refreshFailed(error);
    }
    restartTick();
}

void TFrmTablo::refreshFailed(const DbError &error) {
    m_changes->forget();
    // Nothing of the instrument stands as if live: its views are emptied, and the panel shows
    // what they now hold.
    m_views->Empty();
    instrumentViewsRead();
    m_outage->refreshFailed(error);
}

void TFrmTablo::RefreshChanged() {
    if (!m_outage->restore())
        return;
    try {
        m_views->RefreshChanged(m_changes->changedSince(m_views->currentInstrument()));
        m_changes->refreshed();
    } catch (const DbError &error) {
        refreshFailed(error);
    }
    restartTick();
}

void TFrmTablo::tmr1Timer() {
    RefreshChanged();
}

// Every refresh looks at all the tick would: the tick comes an interval after the last one,
// and a busy market, whose notices keep the board read, leaves it nothing to do.
void TFrmTablo::restartTick() {
    if (tmr1->isActive())
        tmr1->start();
}

void TFrmTablo::Panel6Click() {
    RefreshData();
}

void TFrmTablo::ShowZay(TPostOperType operType, TBuySale buySale, int id, int inId) {
    // Order calls on a session the exchange no longer knows would be refused, or worse.
    if (operType != poShow && !m_outage->allowOrders())
        return;
    emit orderWindowRequested(operType, buySale, id, inId);
    {
        // A window per command, gone before the refresh: the next command starts afresh.
        TFrmZay form(this);
        form.ID = id;
        form.OperType = operType;
        form.BuySale = buySale;
        form.SetInstrument(inId);
        m_outage->setOrderWindowOpen(true);
        const auto closed = qScopeGuard([this] { m_outage->setOrderWindowOpen(false); });
        form.exec();
    }
    // As the timer would: a connection lost behind the window is brought back before the
    // views are read, so that they fill again rather than fail once more.
    if (m_outage->restore())
        RefreshData();
}

void TFrmTablo::ShowCalc(int inId) {
    if (!FrmCalc)
        return;
    FrmCalc->InID = inId;
    FrmCalc->exec();
}

void TFrmTablo::instrumentViewsRead() {
    m_changes->watch(m_views->currentInstrument());
    m_layout->showInstrumentName(m_views->currentInstrumentName());
    m_layout->showStatistics(m_views->qDzrg);
    if (m_chart)
        m_chart->boardRead(m_views->currentInstrument(), m_views->currentInstrumentName());
}

void TFrmTablo::ShowChart() {
    if (!m_chart) {
        m_chart = new TFrmChart(this);
        m_chart->boardRead(m_views->currentInstrument(), m_views->currentInstrumentName());
    }
    m_chart->show();
    m_chart->raise();
    m_chart->activateWindow();
}

QString TFrmTablo::ownDealText() {
    return QStringLiteral("Новая сделка с участием вашего банка");
}

void TFrmTablo::newOwnDeal() {
    m_layout->flashDeals();
    showStatus(ownDealText());
    m_ownDealNotice->start();
}

// The notice gives way to the ordinary status line, unless a lost connection has put its own
// word there meanwhile.
void TFrmTablo::ownDealNoticeOver() {
    if (m_status == ownDealText())
        showStatus(QString());
}

void TFrmTablo::showStatus(const QString &text) {
    m_status = text;
    emit statusMessage(text);
}
