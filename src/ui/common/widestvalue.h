#pragma once

#include "core/dbvalue.h"

#include <QList>

// The values of one column that read widest once formatted: the largest and the smallest
// number (a sign takes a place of its own) and the longest text. Gathered while the rows are
// read, so that a grid sizes its columns from a few values instead of measuring every row.
class WidestValue {
public:
    void take(const DbValue &value);
    void merge(const WidestValue &other);
    // The values worth measuring; empty when only nulls were seen.
    QList<DbValue> candidates() const;

private:
    DbValue m_high;
    DbValue m_low;
    DbValue m_longest;
    double m_highNumber = 0;
    double m_lowNumber = 0;
    qsizetype m_longestLength = -1;
};
