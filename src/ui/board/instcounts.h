#pragma once

#include "db/dbquery.h"

#include <QHash>

// The instrument list with its counts of open orders put in from the exchange's counters,
// without reading the list again: the other columns change only with the market, which reads
// the list anew.
class InstCounts {
public:
    // counts: open orders by instrument; an instrument without one has none.
    static DbResult patched(const DbQuery &list, const QHash<int, qint64> &counts);
};
