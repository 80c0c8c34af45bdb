#include "localclock.h"

QDateTime LocalClock::at(const QDate &date, const QTime &time) {
    auto day = m_days.find(date.toJulianDay());
    if (day == m_days.end()) {
        // A single value costs no more than converting it.
        m_days.insert(date.toJulianDay(), Unknown);
        return converted(date, time);
    }
    if (*day == Unknown)
        *day = offsetOf(date);
    if (*day == Unsteady)
        return converted(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, *day);
}

// Every value is given as an offset from UTC, however it was found, so that values compare,
// print and sort alike whichever way they came.
QDateTime LocalClock::converted(const QDate &date, const QTime &time) {
    const QDateTime local(date, time);
    return local.isValid() ? local.toOffsetFromUtc(local.offsetFromUtc()) : local;
}

int LocalClock::offsetOf(const QDate &date) {
    const QDateTime start(date, QTime(0, 0));
    const QDateTime end(date, QTime(23, 59, 59, 999));
    if (!start.isValid() || !end.isValid() || start.offsetFromUtc() != end.offsetFromUtc())
        return Unsteady;
    return start.offsetFromUtc();
}
