#pragma once

#include "db/dbquery.h"

// Which orders a book holds: open ones (statuses 1, 3 and 5) of one kind (1 system, 2
// non-system) and, for a system book, of one direction (1 sell/buy, 0 buy/sell; -1 either).
struct BookFilter {
    int type = 1;
    int buySale = -1;
};

// A book brought up to date by the orders changed since it was read, without reading it again:
// its rows whose orders did not change, and the changed orders that belong in it now, in the
// order of the book's statement (points descending, then time). Rows of equal points and time
// keep the order they had, the changed ones after. The changed orders carry every column of
// the book by name.
class BookMerge {
public:
    static DbResult merged(const DbQuery &book, const DbQuery &changed, const BookFilter &filter);
};
