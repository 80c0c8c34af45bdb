#include "chartseries.h"

#include "db/columnreader.h"
#include "db/dbquery.h"

#include <QHash>

#include <QtMath>
#include <algorithm>

namespace {

DbValue valueOf(const DbQuery &rows, int row, const char *field) {
    return rows.valueAt(row, rows.fieldIndex(QString::fromLatin1(field)));
}

std::optional<double> levelOf(const DbQuery &rows, const char *field) {
    if (rows.recordCount() == 0)
        return std::nullopt;
    const DbValue value = valueOf(rows, 0, field);
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// Milliseconds since the epoch of a wall-clock time of the workstation's zone, which the time
// axes show. QDateTime::toMSecsSinceEpoch asks the zone for every value, which a day of
// tens of thousands of deals feels: the offset is asked once per day instead (the exchange's
// zone keeps no daylight saving).
class EpochTimes {
public:
    qint64 of(const QDateTime &time) {
        const QDate day = time.date();
        auto offset = m_offsets.constFind(day);
        if (offset == m_offsets.cend())
            offset = m_offsets.insert(day, qint64(day.startOfDay().offsetFromUtc()) * 1000);
        return (day.toJulianDay() - EpochDay) * MsPerDay + time.time().msecsSinceStartOfDay() - *offset;
    }

private:
    static constexpr qint64 EpochDay = 2440588; // 1970-01-01
    static constexpr qint64 MsPerDay = 24 * 60 * 60 * 1000;
    QHash<QDate, qint64> m_offsets;
};

} // namespace

void ChartSeries::setInstrument(int instrument) {
    if (instrument == m_instrument)
        return;
    *this = ChartSeries();
    m_instrument = instrument;
}

void ChartSeries::takeDeals(const DbQuery &rows) {
    m_deals.clear();
    m_classes.clear();
    QList<double> amounts;
    double largest = 0;
    ColumnReader times = rows.columnReader(rows.fieldIndex(QStringLiteral("DE_TIME")));
    ColumnReader points = rows.columnReader(rows.fieldIndex(QStringLiteral("DE_SWAP")));
    ColumnReader kol = rows.columnReader(rows.fieldIndex(QStringLiteral("DE_KOL")));
    EpochTimes epoch;
    m_deals.reserve(rows.recordCount());
    for (int row = 0; row < rows.recordCount(); ++row) {
        const double amount = kol.at(row).toDouble();
        m_deals << QPointF(qreal(epoch.of(times.at(row).toDateTime())), points.at(row).toDouble());
        amounts << amount;
        largest = std::max(largest, amount);
    }
    for (double amount : amounts) {
        const double share = largest > 0 ? std::sqrt(std::max(amount, 0.0) / largest) : 1.0;
        m_classes << std::clamp(int(std::ceil(share * SizeClasses - 1e-9)), 1, SizeClasses);
    }
}

QList<qreal> ChartSeries::dealSizes() const {
    QList<qreal> sizes;
    for (int sizeClass : m_classes)
        sizes << markerOf(sizeClass);
    return sizes;
}

void ChartSeries::addReading(QList<Reading> &readings, qint64 at, const std::optional<double> &level) {
    // An empty book draws nothing new: the line keeps its last level until a level is read.
    if (level)
        readings << Reading{at, *level};
}

void ChartSeries::takeBest(const DbQuery &rows) {
    if (rows.recordCount() == 0)
        return;
    m_readAt = valueOf(rows, 0, "READAT").toDateTime();
    addReading(m_sale, m_readAt.toMSecsSinceEpoch(), levelOf(rows, "SALEBEST"));
    addReading(m_buy, m_readAt.toMSecsSinceEpoch(), levelOf(rows, "BUYBEST"));
}

QList<QPointF> ChartSeries::stepLine(const QList<Reading> &readings) const {
    if (readings.isEmpty())
        return {};
    qint64 start = readings.first().at;
    if (!m_deals.isEmpty())
        start = std::min(start, qint64(m_deals.first().x()));
    QList<QPointF> line{QPointF(qreal(start), readings.first().level)};
    for (qsizetype i = 1; i < readings.size(); ++i) {
        if (readings[i].level == readings[i - 1].level)
            continue;
        line << QPointF(qreal(readings[i].at), readings[i - 1].level)
             << QPointF(qreal(readings[i].at), readings[i].level);
    }
    // The last level lasts up to the last reading.
    const QPointF end(qreal(readings.last().at), readings.last().level);
    if (line.last() != end)
        line << end;
    return line;
}

void ChartSeries::takeArchive(const DbQuery &rows) {
    m_closes.clear();
    QDate day;
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QDate rowDay = valueOf(rows, row, "DE_DAT").toDate();
        const QPointF close(qreal(rowDay.startOfDay().toMSecsSinceEpoch()),
                            valueOf(rows, row, "DE_SWAP").toDouble());
        // Rows come in the day's order: a later row of the same day replaces the close.
        if (rowDay == day)
            m_closes.last() = close;
        else
            m_closes << close;
        day = rowDay;
    }
}
