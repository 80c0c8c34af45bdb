#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <optional>

class DbQuery;

// Turns the chart's rows into the points it draws, for one instrument at a time. Times are
// milliseconds since the epoch (the chart's time axes), points are swap points.
//
// The books keep no history of their best points, so the lines are what the chart has seen:
// a level read at every refresh while it is shown, drawn as steps from the first reading (or
// the day's first deal, when earlier) to the last one.
class ChartSeries {
public:
    // The marker sizes of the smallest and the largest deal of the day, in pixels, and the
    // number of sizes between (one drawn series each).
    static constexpr qreal MinMarker = 6;
    static constexpr qreal MaxMarker = 24;
    static constexpr int SizeClasses = 4;
    // The marker size of a size class, 1 … SizeClasses.
    static qreal markerOf(int sizeClass) {
        return MinMarker + (MaxMarker - MinMarker) * sizeClass / SizeClasses;
    }
    // How many days back the closes go.
    static constexpr int CloseDays = 30;

    // Another instrument starts every series afresh; the same one keeps the lines' history.
    void setInstrument(int instrument);
    int instrument() const { return m_instrument; }

    // The day's deals (DE_TIME, DE_SWAP, DE_KOL), in time order.
    void takeDeals(const DbQuery &rows);
    // The best levels of the books (SALEBEST, BUYBEST; null for an empty book) as read at
    // READAT, the exchange's time.
    void takeBest(const DbQuery &rows);
    // The exchange's time of the last reading; invalid before the first.
    QDateTime readAt() const { return m_readAt; }
    // Archived deals (DE_DAT, DE_TIME, DE_ID, DE_SWAP) ordered by day, time and id.
    void takeArchive(const DbQuery &rows);

    const QList<QPointF> &deals() const { return m_deals; }
    // The size class of each deal: its amount's square root against the day's largest, so
    // that the marker's area grows with the amount, rounded up to a class.
    const QList<int> &dealClasses() const { return m_classes; }
    QList<qreal> dealSizes() const;
    QList<QPointF> saleLine() const { return stepLine(m_sale); }
    QList<QPointF> buyLine() const { return stepLine(m_buy); }
    // One point per archived day: the points of its last deal, x at the day's midnight.
    const QList<QPointF> &closes() const { return m_closes; }

    // The first day the closes reach back to, for a day `today`.
    static QDate firstCloseDay(const QDate &today) { return today.addDays(-CloseDays); }

private:
    struct Reading {
        qint64 at;
        double level;
    };
    QList<QPointF> stepLine(const QList<Reading> &readings) const;
    static void addReading(QList<Reading> &readings, qint64 at, const std::optional<double> &level);

    int m_instrument = 0;
    QList<QPointF> m_deals;
    QList<int> m_classes;
    QList<Reading> m_sale;
    QList<Reading> m_buy;
    QList<QPointF> m_closes;
    QDateTime m_readAt;
};
