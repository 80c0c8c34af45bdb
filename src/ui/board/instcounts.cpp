/*
 * Copies each row of the list's last result, swapping the cnt value for the hash's count of the
 * row's in_id. A list without a result throws DbError.
 */
#include "instcounts.h"

#include "db/dberror.h"
#include "db/resultrows.h"

#include <QByteArray>
#include <cstdlib>

DbResult InstCounts::patched(const DbQuery &list, const QHash<int, qint64> &counts) {
    const DbResult &old = list.result();
    if (!old)
        throw DbError(QStringLiteral("Список инструментов не прочитан"));
    const int id = ResultRows::column(old, "in_id");
    const int count = ResultRows::column(old, "cnt");
    ResultRows patched(old);
    const std::vector<int> columns = patched.columnsIn(old);
    for (int r = 0; r < ResultRows::rowCount(old); ++r) {
        patched.append(old, r, columns);
        // An id missing from the hash gets 0, and atoi reads a non-numeric id as 0.
        patched.replaceLast(count,
                            QByteArray::number(counts.value(std::atoi(ResultRows::text(old, r, id)), 0)));
    }
    return patched.result();
}
