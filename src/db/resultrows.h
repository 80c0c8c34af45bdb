#pragma once

#include "dbsession.h"

#include <QByteArray>
#include <vector>

// A result put together on the client from results read, in libpq's own form, so that a dataset
// opens on it as on one read (DbQuery::openWith): the columns of one result, the rows copied
// from any result that has those columns by name.
class ResultRows {
public:
    // Empty, with the columns of shape. Throws DbError.
    explicit ResultRows(const DbResult &shape);

    // The column of a result by the name the server gave it. Throws DbError when there is none.
    static int column(const DbResult &result, const char *name);
    static int rowCount(const DbResult &result);
    // A cell's text as the server sent it; empty for null.
    static const char *text(const DbResult &result, int row, int column);

    // Where source holds each of these columns, by name; -1 where it has none (null is copied).
    std::vector<int> columnsIn(const DbResult &source) const;
    // Appends source's row, cell by cell from the columns columnsIn(source) gave. Throws DbError.
    void append(const DbResult &source, int row, const std::vector<int> &columns);
    // Puts another value in one cell of the row appended last. Throws DbError.
    void replaceLast(int column, const QByteArray &value);

    const DbResult &result() const { return m_result; }

private:
    void set(int row, int column, const char *value, int length);

    DbResult m_result;
    int m_rows = 0;
};
