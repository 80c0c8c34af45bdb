#include "tfrmchart.h"

#include "chart_statements.h"
#include "db/dberror.h"
#include "db/dbquery.h"
#include "db/tdm.h"
#include "ui/common/darkscheme.h"
#include "ui/common/gridpalette.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The two books' colours, and the deals', on the board's dark ground.
const QColor SaleColour(0xFF, 0x60, 0x60);
const QColor BuyColour(0x60, 0xC0, 0xFF);

// The smallest and largest y of all the points, widened so that no marker sits on the frame.
std::pair<qreal, qreal> pointsRange(const QList<QList<QPointF>> &sets) {
    qreal low = 0, high = 0;
    bool any = false;
    for (const QList<QPointF> &points : sets) {
        for (const QPointF &p : points) {
            low = any ? std::min(low, p.y()) : p.y();
            high = any ? std::max(high, p.y()) : p.y();
            any = true;
        }
    }
    const qreal margin = std::max((high - low) * 0.1, qreal(1));
    return {low - margin, high + margin};
}

// The day's time axis: whole steps of a quarter of an hour, doubled until at most eight
// steps cover the points, and a step beyond the latest point, so that the axis moves only when
// a point passes its end and a quiet refresh redraws nothing.
struct TimeRange {
    qint64 first;
    qint64 last;
    int ticks;
};

TimeRange timeRange(const QList<QList<QPointF>> &sets, qint64 empty) {
    constexpr qint64 Quarter = 15 * 60 * 1000;
    constexpr qint64 MostSteps = 8;
    qint64 first = empty, last = empty;
    bool any = false;
    for (const QList<QPointF> &points : sets) {
        for (const QPointF &p : points) {
            first = any ? std::min(first, qint64(p.x())) : qint64(p.x());
            last = any ? std::max(last, qint64(p.x())) : qint64(p.x());
            any = true;
        }
    }
    for (qint64 step = Quarter;; step *= 2) {
        const qint64 from = first / step * step;
        const qint64 to = (last / step + 1) * step;
        if ((to - from) / step <= MostSteps)
            return {from, to, int((to - from) / step) + 1};
    }
}

// A book's current level runs on to the end of the time axis.
QList<QPointF> reaching(QList<QPointF> line, qreal end) {
    if (!line.isEmpty())
        line.last().setX(end);
    return line;
}

// A day holds tens of thousands of deals: Qt Charts paints an image marker straight onto the
// plot, where an ordinary marker is a scene item of its own per point (seconds for a full day).
QImage dealMarker(qreal size) {
    const int side = int(std::ceil(size));
    QImage marker(side, side, QImage::Format_ARGB32_Premultiplied);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(GridPalette::Text.darker(150), 1));
    painter.setBrush(GridPalette::Text);
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    return marker;
}

// A series given the points it already has would be redrawn all the same.
void replaceIfMoved(QLineSeries *line, const QList<QPointF> &points) {
    if (line->points() != points)
        line->replace(points);
}

} // namespace

TFrmChart::TFrmChart(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_dayView(new QChartView(this))
    , m_closesView(new QChartView(this))
    , m_status(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmChart"));
    setWindowTitle(QStringLiteral("График своп-пунктов"));
    setAttribute(Qt::WA_StyledBackground);
    m_dayView->setObjectName(QStringLiteral("chDay"));
    m_closesView->setObjectName(QStringLiteral("chCloses"));
    m_status->setObjectName(QStringLiteral("lbChartStatus"));
    for (QChartView *view : {m_dayView, m_closesView})
        view->setRenderHint(QPainter::Antialiasing);

    m_dayView->setChart(buildDayChart());
    m_closesView->setChart(buildClosesChart());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_dayView, 3);
    layout->addWidget(m_closesView, 2);
    layout->addWidget(m_status);
    resize(900, 720);
}

QChart *TFrmChart::buildDayChart() {
    QChart *day = newChart(QStringLiteral("Сделки дня и лучшие котировки"));
    for (int sizeClass = 1; sizeClass <= ChartSeries::SizeClasses; ++sizeClass) {
        auto *deals = new QScatterSeries(day);
        deals->setName(QStringLiteral("Сделки"));
        deals->setColor(GridPalette::Text);
        deals->setBorderColor(GridPalette::Text.darker(150));
        deals->setMarkerSize(ChartSeries::markerOf(sizeClass));
        deals->setLightMarker(dealMarker(ChartSeries::markerOf(sizeClass)));
        day->addSeries(deals);
        m_deals << deals;
    }
    m_sale = newLine(day, QStringLiteral("Лучшая продажа/покупка"), SaleColour);
    m_buy = newLine(day, QStringLiteral("Лучшая покупка/продажа"), BuyColour);
    m_dayTime = newTimeAxis(day, QStringLiteral("HH:mm"), QStringLiteral("Время"));
    m_dayPoints = newPointsAxis(day);
    for (QAbstractSeries *series : day->series()) {
        series->attachAxis(m_dayTime);
        series->attachAxis(m_dayPoints);
    }
    // One word in the legend for the deals of every size.
    for (QScatterSeries *deals : m_deals.mid(1))
        day->legend()->markers(deals).first()->setVisible(false);
    return day;
}

QChart *TFrmChart::buildClosesChart() {
    QChart *closes = newChart(QStringLiteral("Закрытие дня за 30 дней (последняя сделка)"));
    m_closes = newLine(closes, QStringLiteral("Закрытие"), GridPalette::Text);
    m_closes->setPointsVisible(true);
    m_closesTime = newTimeAxis(closes, QStringLiteral("dd.MM"), QStringLiteral("Дата"));
    m_closesPoints = newPointsAxis(closes);
    m_closes->attachAxis(m_closesTime);
    m_closes->attachAxis(m_closesPoints);
    return closes;
}

QChart *TFrmChart::newChart(const QString &title) {
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setTitleBrush(DarkScheme::Label);
    chart->setBackgroundBrush(GridPalette::Row);
    chart->setPlotAreaBackgroundBrush(GridPalette::Content);
    chart->setPlotAreaBackgroundVisible(true);
    chart->legend()->setLabelColor(DarkScheme::Text);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QDateTimeAxis *TFrmChart::newTimeAxis(QChart *chart, const QString &format, const QString &title) {
    auto *axis = new QDateTimeAxis(chart);
    axis->setFormat(format);
    axis->setTitleText(title);
    axis->setTitleBrush(DarkScheme::Label);
    axis->setLabelsColor(DarkScheme::Text);
    axis->setGridLineColor(GridPalette::Header);
    chart->addAxis(axis, Qt::AlignBottom);
    return axis;
}

QValueAxis *TFrmChart::newPointsAxis(QChart *chart) {
    auto *axis = new QValueAxis(chart);
    axis->setTitleText(QStringLiteral("Своп-пункты"));
    axis->setLabelFormat(QStringLiteral("%.2f"));
    axis->setTitleBrush(DarkScheme::Label);
    axis->setLabelsColor(DarkScheme::Text);
    axis->setGridLineColor(GridPalette::Header);
    chart->addAxis(axis, Qt::AlignLeft);
    return axis;
}

QLineSeries *TFrmChart::newLine(QChart *chart, const QString &name, const QColor &colour) {
    auto *line = new QLineSeries(chart);
    line->setName(name);
    line->setPen(QPen(colour, 2));
    chart->addSeries(line);
    return line;
}

void TFrmChart::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    FormShow();
}

// Every show reads afresh: nothing was read while the chart was hidden.
void TFrmChart::FormShow() {
    readLater();
}

void TFrmChart::boardRead(int instrument, const QString &name) {
    m_series.setInstrument(instrument);
    m_name = name;
    setWindowTitle(QStringLiteral("График своп-пунктов: %1").arg(name));
    if (isVisible())
        readLater();
}

// The board's own read and paint go first: the chart reads once the events queued behind the
// board's refresh are handled, and refreshes that come meanwhile make one read.
void TFrmChart::readLater() {
    if (m_readPending)
        return;
    m_readPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readPending = false;
            if (isVisible())
                RefreshData();
        },
        Qt::QueuedConnection);
}

void TFrmChart::RefreshData() {
    if (m_series.instrument() == 0)
        return;
    try {
        readDay();
        readCloses();
        m_status->clear();
    } catch (const DbError &error) {
        m_status->setText(QStringLiteral("График не обновлён: %1").arg(error.message()));
    }
    draw();
}

// The books are read at every refresh; the deals only when their count or highest id moved,
// which is every change the exchange makes to a day's deals: matching adds them, the close
// takes them all away.
void TFrmChart::readDay() {
    DbQuery best;
    best.setSession(&DM->Conn);
    best.setSql(ChartSql::qBestPointsSql);
    best.paramByName(QStringLiteral("CVI")).setAsInteger(m_series.instrument());
    best.open();
    const DealMark mark{m_series.instrument(), best.fieldByName(QStringLiteral("DEALCNT")).asInteger(),
                        best.fieldByName(QStringLiteral("DEALMAX")).asInteger()};
    m_dealsChanged = !(mark == m_dealMark);
    if (m_dealsChanged) {
        // Fewer deals than before: the day was closed and its deals went to the archive.
        if (mark.instrument == m_dealMark.instrument && mark.count < m_dealMark.count)
            m_closesInstrument = 0;
        readDeals();
        m_dealMark = mark;
    }
    m_series.takeBest(best);
}

void TFrmChart::readDeals() {
    DbQuery deals;
    deals.setSession(&DM->Conn);
    deals.setSql(ChartSql::qDayDealsSql);
    deals.paramByName(QStringLiteral("CVI")).setAsInteger(m_series.instrument());
    deals.open();
    m_series.takeDeals(deals);
}

// The archive changes only when a day is closed: it is read for another instrument, another
// date, or after a close.
void TFrmChart::readCloses() {
    const QDate today = exchangeDay();
    if (m_closesInstrument == m_series.instrument() && m_closesDay == today)
        return;
    const QString format = QStringLiteral("dd.MM.yyyy");
    DbQuery archive;
    archive.setSession(&DM->Conn);
    archive.setSql(ChartSql::qArchiveDealsSql);
    archive.paramByName(QStringLiteral("CVI")).setAsInteger(m_series.instrument());
    archive.paramByName(QStringLiteral("P_FROM"))
        .setAsString(ChartSeries::firstCloseDay(today).toString(format));
    archive.paramByName(QStringLiteral("P_TO")).setAsString(today.toString(format));
    archive.open();
    m_series.takeArchive(archive);
    m_closesInstrument = m_series.instrument();
    m_closesDay = today;
}

// The day on the exchange's clock, on which the deals' times and days are; the workstation's
// until the exchange has told it.
QDate TFrmChart::exchangeDay() const {
    return m_series.readAt().isValid() ? m_series.readAt().date() : QDate::currentDate();
}

void TFrmChart::draw() {
    drawDay();
    drawCloses();
}

void TFrmChart::drawDay() {
    if (m_dealsChanged) {
        QList<QList<QPointF>> bySize(ChartSeries::SizeClasses);
        const QList<int> &classes = m_series.dealClasses();
        for (qsizetype i = 0; i < classes.size(); ++i)
            bySize[classes[i] - 1] << m_series.deals()[i];
        for (int c = 0; c < ChartSeries::SizeClasses; ++c)
            m_deals[c]->replace(bySize[c]);
    }
    const QList<QPointF> sale = m_series.saleLine();
    const QList<QPointF> buy = m_series.buyLine();
    const QList<QList<QPointF>> all{m_series.deals(), sale, buy};
    const qint64 now = m_series.readAt().isValid() ? m_series.readAt().toMSecsSinceEpoch()
                                                   : QDateTime::currentMSecsSinceEpoch();
    const TimeRange range = timeRange(all, now);
    m_dayTime->setRange(QDateTime::fromMSecsSinceEpoch(range.first),
                        QDateTime::fromMSecsSinceEpoch(range.last));
    m_dayTime->setTickCount(range.ticks);
    const auto [low, high] = pointsRange(all);
    m_dayPoints->setRange(low, high);
    replaceIfMoved(m_sale, reaching(sale, qreal(range.last)));
    replaceIfMoved(m_buy, reaching(buy, qreal(range.last)));
}

void TFrmChart::drawCloses() {
    replaceIfMoved(m_closes, m_series.closes());
    const qint64 day = 24 * 60 * 60 * 1000;
    const qint64 today = exchangeDay().startOfDay().toMSecsSinceEpoch();
    m_closesTime->setRange(QDateTime::fromMSecsSinceEpoch(today - ChartSeries::CloseDays * day - day / 2),
                           QDateTime::fromMSecsSinceEpoch(today + day / 2));
    const auto [low, high] = pointsRange({m_series.closes()});
    m_closesPoints->setRange(low, high);
}
