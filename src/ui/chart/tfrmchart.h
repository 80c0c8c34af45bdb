#pragma once

#include "chartseries.h"

#include <QWidget>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

// The swap-points chart of one instrument: the day's deals as points sized by their amounts,
// the best points of the two system books as lines, and the closes of the last thirty days.
// It follows the board: the board tells it after each read which instrument it stands on,
// and it reads its own statements then, only while it is shown, after the board has been
// painted.
class TFrmChart : public QWidget {
    Q_OBJECT

public:
    explicit TFrmChart(QWidget *parent = nullptr);

    // The board has read its views, standing on the instrument; nothing is read while hidden.
    void boardRead(int instrument, const QString &name);
    // Reads the chart's data now and redraws it. A failed read leaves the last picture and says
    // so below it.
    void RefreshData();

    const ChartSeries &series() const { return m_series; }
    QChartView *dayView() const { return m_dayView; }
    QChartView *closesView() const { return m_closesView; }
    // The drawn deals of a size class, 1 … ChartSeries::SizeClasses.
    QScatterSeries *dealsOf(int sizeClass) const { return m_deals.at(sizeClass - 1); }
    QLabel *status() const { return m_status; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void readLater();
    void readDay();
    void readDeals();
    void readCloses();
    QDate exchangeDay() const;
    void draw();
    void drawDay();
    void drawCloses();
    QChart *buildDayChart();
    QChart *buildClosesChart();
    QChart *newChart(const QString &title);
    QDateTimeAxis *newTimeAxis(QChart *chart, const QString &format, const QString &title);
    QValueAxis *newPointsAxis(QChart *chart);
    QLineSeries *newLine(QChart *chart, const QString &name, const QColor &colour);

    ChartSeries m_series;
    QString m_name;
    QDate m_closesDay;
    int m_closesInstrument = 0;
    // What the deals read last were: their instrument, count and highest id.
    struct DealMark {
        int instrument = 0;
        qint64 count = -1;
        qint64 maxId = 0;
        bool operator==(const DealMark &) const = default;
    };
    DealMark m_dealMark;
    bool m_dealsChanged = true;
    bool m_readPending = false;
    QChartView *m_dayView;
    QChartView *m_closesView;
    QLabel *m_status;
    // One series per marker size: Qt Charts 6.4 draws a marker sized per point off its place.
    QList<QScatterSeries *> m_deals;
    QLineSeries *m_sale = nullptr;
    QLineSeries *m_buy = nullptr;
    QLineSeries *m_closes = nullptr;
    QDateTimeAxis *m_dayTime = nullptr;
    QValueAxis *m_dayPoints = nullptr;
    QDateTimeAxis *m_closesTime = nullptr;
    QValueAxis *m_closesPoints = nullptr;
};
