/*
 * Builds a book's new result from the rows it holds and the orders changed since, without reading
 * the book again. Changed ids are taken out of the held rows, the changed orders that still belong
 * are added, everything is sorted as the book's statement sorts, and the rows are copied into a
 * result shaped like the held one.
 */
#include "bookmerge.h"

#include "db/dberror.h"
#include "db/resultrows.h"

#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <cstdlib>

namespace {

// The columns of a book's rows that decide whether an order stands in it, and where.
struct BookColumns {
    // Looked up by name, so the held and the changed results may order their columns differently.
    explicit BookColumns(const DbResult &rows)
        : id(ResultRows::column(rows, "bu_id"))
        , swap(ResultRows::column(rows, "bu_swap"))
        , time(ResultRows::column(rows, "bu_time"))
        , status(ResultRows::column(rows, "bu_sp"))
        , type(ResultRows::column(rows, "bu_type"))
        , buySale(ResultRows::column(rows, "bu_buysale")) {}
    int id, swap, time, status, type, buySale;
};

struct MergedRow {
    const DbResult *source;
    int row;
    double swap;
    QByteArray time;
};

// Text that is not a number reads as 0.
int integerAt(const DbResult &rows, int row, int column) {
    return std::atoi(ResultRows::text(rows, row, column));
}

} // namespace

DbResult BookMerge::merged(const DbQuery &book, const DbQuery &changed, const BookFilter &filter) {
    const DbResult &old = book.result();
    const DbResult &delta = changed.result();
    if (!old || !delta)
        throw DbError(QStringLiteral("Книга заявок не прочитана"));
    const BookColumns held(old);
    const BookColumns fresh(delta);

    // Every changed id is removed, open or not, so an order that left the book drops out.
    QSet<int> changedIds;
    for (int r = 0; r < ResultRows::rowCount(delta); ++r)
        changedIds.insert(integerAt(delta, r, fresh.id));

    std::vector<MergedRow> rows;
    const auto add = [&rows](const DbResult &source, const BookColumns &columns, int row) {
        rows.push_back({&source, row, std::atof(ResultRows::text(source, row, columns.swap)),
                        ResultRows::text(source, row, columns.time)});
    };
    for (int r = 0; r < ResultRows::rowCount(old); ++r) {
        if (!changedIds.contains(integerAt(old, r, held.id)))
            add(old, held, r);
    }
    for (int r = 0; r < ResultRows::rowCount(delta); ++r) {
        const int sp = integerAt(delta, r, fresh.status);
        if ((sp == 1 || sp == 3 || sp == 5) && integerAt(delta, r, fresh.type) == filter.type &&
            (filter.buySale < 0 || integerAt(delta, r, fresh.buySale) == filter.buySale))
            add(delta, fresh, r);
    }
    // Points descending, then time ascending as raw text: 1.5 comes before 1.2, and at equal
    // points "10:01" before "10:02". The sort is stable and held rows were added first, so they
    // stay ahead of changed rows on a tie.
    std::stable_sort(rows.begin(), rows.end(), [](const MergedRow &a, const MergedRow &b) {
        return a.swap != b.swap ? a.swap > b.swap : a.time < b.time;
    });

    // The result takes the held rows' columns; changed rows are mapped onto them by name.
    ResultRows merged(old);
    const std::vector<int> fromOld = merged.columnsIn(old);
    const std::vector<int> fromDelta = merged.columnsIn(delta);
    for (const MergedRow &row : rows)
        merged.append(*row.source, row.row, row.source == &old ? fromOld : fromDelta);
    return merged.result();
}
