#include "instcounts.h"

#include "db/dberror.h"
#include "db/resultrows.h"

#include <QByteArray>
#include <QHash>
#include <cstdlib>

DbResult InstCounts::patched(const DbQuery &list, const DbQuery &counts) {
    const DbResult &old = list.result();
    const DbResult &fresh = counts.result();
    if (!old || !fresh)
        throw DbError(QStringLiteral("Список инструментов не прочитан"));
    QHash<int, QByteArray> countOf;
    const int freshId = ResultRows::column(fresh, "bu_cvi");
    const int freshCount = ResultRows::column(fresh, "cnt");
    for (int r = 0; r < ResultRows::rowCount(fresh); ++r)
        countOf.insert(std::atoi(ResultRows::text(fresh, r, freshId)),
                       ResultRows::text(fresh, r, freshCount));

    const int id = ResultRows::column(old, "in_id");
    const int count = ResultRows::column(old, "cnt");
    ResultRows patched(old);
    const std::vector<int> columns = patched.columnsIn(old);
    for (int r = 0; r < ResultRows::rowCount(old); ++r) {
        patched.append(old, r, columns);
        patched.replaceLast(count,
                            countOf.value(std::atoi(ResultRows::text(old, r, id)), QByteArrayLiteral("0")));
    }
    return patched.result();
}
