#include "resultrows.h"

#include "dberror.h"

#include <libpq-fe.h>

ResultRows::ResultRows(const DbResult &shape)
    : m_result(shape ? PQcopyResult(shape.get(), PG_COPYRES_ATTRS) : nullptr, PQclear) {
    if (!m_result)
        throw DbError(QStringLiteral("Набор строк не прочитан"));
}

int ResultRows::column(const DbResult &result, const char *name) {
    const int index = PQfnumber(result.get(), name);
    if (index < 0)
        throw DbError(QStringLiteral("В наборе строк нет поля %1").arg(QString::fromLatin1(name)));
    return index;
}

int ResultRows::rowCount(const DbResult &result) {
    return PQntuples(result.get());
}

const char *ResultRows::text(const DbResult &result, int row, int column) {
    return PQgetvalue(result.get(), row, column);
}

std::vector<int> ResultRows::columnsIn(const DbResult &source) const {
    std::vector<int> columns;
    for (int c = 0; c < PQnfields(m_result.get()); ++c) {
        const QByteArray name(PQfname(m_result.get(), c));
        // The same place first, so that a result of the very same columns maps one to one even
        // where two carry one name; then by name, quoted to match as it stands.
        if (c < PQnfields(source.get()) && name == PQfname(source.get(), c))
            columns.push_back(c);
        else
            columns.push_back(PQfnumber(source.get(), ('"' + name + '"').constData()));
    }
    return columns;
}

void ResultRows::append(const DbResult &source, int row, const std::vector<int> &columns) {
    for (int c = 0; c < int(columns.size()); ++c) {
        const int from = columns[size_t(c)];
        if (from < 0 || PQgetisnull(source.get(), row, from))
            set(m_rows, c, nullptr, -1);
        else
            set(m_rows, c, PQgetvalue(source.get(), row, from), PQgetlength(source.get(), row, from));
    }
    ++m_rows;
}

void ResultRows::replaceLast(int column, const QByteArray &value) {
    set(m_rows - 1, column, value.constData(), int(value.size()));
}

void ResultRows::set(int row, int column, const char *value, int length) {
    // libpq copies the value; its parameter is not const only by age.
    if (!PQsetvalue(m_result.get(), row, column, const_cast<char *>(value), length))
        throw DbError(QStringLiteral("Нет памяти для набора строк"));
}
