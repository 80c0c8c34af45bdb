#pragma once

#include "db/dbquery.h"

// The instrument list with its counts of open orders brought up to date from a count of them
// by instrument, without reading the list again: the counts are the list's own subquery, the
// other columns change only with the market, which reads the list anew.
class InstCounts {
public:
    // counts: rows of BU_CVI and CNT; an instrument without a row has no open order.
    static DbResult patched(const DbQuery &list, const DbQuery &counts);
};
