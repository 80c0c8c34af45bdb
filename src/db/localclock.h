#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <limits>

// Turns the wall-clock times the server sends into points in time of the workstation's zone.
// Asking the C library for the zone's offset costs a few microseconds (it looks at the zone file
// each time), so from the second value of a day on the day's offset is reused while the day has
// a single one; a day on which the offset changes is converted value by value. The values are
// points in time with the zone's offset (QDateTime's OffsetFromUTC, or UTC), never LocalTime.
class LocalClock {
public:
    QDateTime at(const QDate &date, const QTime &time);

private:
    // The offset of a day in seconds east of UTC; Unsteady when it changes within the day.
    static constexpr int Unsteady = std::numeric_limits<int>::min();
    static constexpr int Unknown = Unsteady + 1;

    static QDateTime converted(const QDate &date, const QTime &time);
    static int offsetOf(const QDate &date);

    QHash<qint64, int> m_days; // by Julian day: Unknown after one value, then the offset
};
