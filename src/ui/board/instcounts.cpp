#include "instcounts.h"

#include "db/dberror.h"

#include <QByteArray>
#include <QHash>
#include <cstdlib>
#include <libpq-fe.h>

namespace {

int column(const PGresult *result, const char *name) {
    const int index = PQfnumber(result, name);
    if (index < 0)
        throw DbError(QStringLiteral("В наборе инструментов нет поля %1").arg(QString::fromLatin1(name)));
    return index;
}

} // namespace

DbResult InstCounts::patched(const DbQuery &list, const DbQuery &counts) {
    const PGresult *old = list.result().get();
    const PGresult *fresh = counts.result().get();
    if (!old || !fresh)
        throw DbError(QStringLiteral("Список инструментов не прочитан"));
    QHash<int, QByteArray> countOf;
    const int freshId = column(fresh, "bu_cvi");
    const int freshCount = column(fresh, "cnt");
    for (int r = 0; r < PQntuples(fresh); ++r)
        countOf.insert(std::atoi(PQgetvalue(fresh, r, freshId)), PQgetvalue(fresh, r, freshCount));

    const int id = column(old, "in_id");
    const int count = column(old, "cnt");
    DbResult patched(PQcopyResult(old, PG_COPYRES_ATTRS), PQclear);
    if (!patched)
        throw DbError(QStringLiteral("Нет памяти для списка инструментов"));
    for (int r = 0; r < PQntuples(old); ++r) {
        const QByteArray open = countOf.value(std::atoi(PQgetvalue(old, r, id)), QByteArrayLiteral("0"));
        for (int c = 0; c < PQnfields(old); ++c) {
            const bool set =
                c == count
                    ? PQsetvalue(patched.get(), r, c, const_cast<char *>(open.constData()), int(open.size()))
                : PQgetisnull(old, r, c)
                    ? PQsetvalue(patched.get(), r, c, nullptr, -1)
                    : PQsetvalue(patched.get(), r, c, PQgetvalue(old, r, c), PQgetlength(old, r, c));
            if (!set)
                throw DbError(QStringLiteral("Нет памяти для списка инструментов"));
        }
    }
    return patched;
}
