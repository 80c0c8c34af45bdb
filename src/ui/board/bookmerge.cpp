#include "bookmerge.h"

#include "db/dberror.h"

#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <libpq-fe.h>

namespace {

struct MergedRow {
    const PGresult *source;
    int row;
    double swap;
    QByteArray time;
};

int column(const PGresult *result, const char *name) {
    const int index = PQfnumber(result, name);
    if (index < 0)
        throw DbError(QStringLiteral("В наборе заявок нет поля %1").arg(QString::fromLatin1(name)));
    return index;
}

int integerAt(const PGresult *result, int row, int col) {
    return std::atoi(PQgetvalue(result, row, col));
}

} // namespace

DbResult BookMerge::merged(const DbQuery &book, const DbQuery &changed, const BookFilter &filter) {
    const PGresult *old = book.result().get();
    const PGresult *delta = changed.result().get();
    if (!old || !delta)
        throw DbError(QStringLiteral("Книга заявок не прочитана"));

    const int fields = PQnfields(old);
    std::vector<int> fromDelta(size_t(fields), -1);
    for (int c = 0; c < fields; ++c)
        fromDelta[size_t(c)] = PQfnumber(delta, ('"' + QByteArray(PQfname(old, c)) + '"').constData());

    const int deltaId = column(delta, "bu_id");
    QSet<int> changedIds;
    for (int r = 0; r < PQntuples(delta); ++r)
        changedIds.insert(integerAt(delta, r, deltaId));

    std::vector<MergedRow> rows;
    const auto add = [&rows](const PGresult *source, int row) {
        const int swap = column(source, "bu_swap");
        const int time = column(source, "bu_time");
        rows.push_back(
            {source, row, std::atof(PQgetvalue(source, row, swap)), PQgetvalue(source, row, time)});
    };
    const int oldId = column(old, "bu_id");
    for (int r = 0; r < PQntuples(old); ++r) {
        if (!changedIds.contains(integerAt(old, r, oldId)))
            add(old, r);
    }
    const int status = column(delta, "bu_sp");
    const int type = column(delta, "bu_type");
    const int buySale = column(delta, "bu_buysale");
    for (int r = 0; r < PQntuples(delta); ++r) {
        const int sp = integerAt(delta, r, status);
        if ((sp == 1 || sp == 3 || sp == 5) && integerAt(delta, r, type) == filter.type &&
            (filter.buySale < 0 || integerAt(delta, r, buySale) == filter.buySale))
            add(delta, r);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MergedRow &a, const MergedRow &b) {
        return a.swap != b.swap ? a.swap > b.swap : a.time < b.time;
    });

    DbResult merged(PQcopyResult(old, PG_COPYRES_ATTRS), PQclear);
    if (!merged)
        throw DbError(QStringLiteral("Нет памяти для книги заявок"));
    for (int r = 0; r < int(rows.size()); ++r) {
        const MergedRow &row = rows[size_t(r)];
        for (int c = 0; c < fields; ++c) {
            const int from = row.source == old ? c : fromDelta[size_t(c)];
            const bool null = from < 0 || PQgetisnull(row.source, row.row, from);
            const bool set = null ? PQsetvalue(merged.get(), r, c, nullptr, -1)
                                  : PQsetvalue(merged.get(), r, c, PQgetvalue(row.source, row.row, from),
                                               PQgetlength(row.source, row.row, from));
            if (!set)
                throw DbError(QStringLiteral("Нет памяти для книги заявок"));
        }
    }
    return merged;
}
