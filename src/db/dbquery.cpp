/*
 * Binds named parameters, sends the statement through the session and keeps the returned rows as a
 * snapshot with a current row and bof/eof flags. setSql rebuilds the parameter list from the
 * text's placeholders. run translates the text through the session, sends each parameter's bound
 * value in the translation's order and, for calls, copies the first row back into parameters of
 * the same name. open and execute pass a row result to takeResult, which builds the fields and
 * fires the open and scroll hooks and signals. Cells stay as server text until they are read.
 */
#include "dbquery.h"

#include "dberror.h"
#include "dialect.h"
#include "pgvalue.h"

#include <libpq-fe.h>

DbQuery::DbQuery(QObject *parent)
    : QObject(parent) {}

DbQuery::~DbQuery() = default;

void DbQuery::setSql(const QString &sql) {
    // Any open dataset is closed first, which emits closed().
    close();
    m_sql = sql;
    std::vector<std::unique_ptr<DbParam>> params;
    // Placeholders are taken in text order. A name already in the old list, matched ignoring case,
    // keeps its object and value; any other name gets a fresh parameter, and names missing from
    // the new text are dropped.
    for (const QString &name : Dialect::placeholderNames(sql)) {
        auto kept = std::find_if(m_params.begin(), m_params.end(), [&](const auto &p) {
            // Entries already moved into the new list are null, so they are skipped here.
            return p && p->name().compare(name, Qt::CaseInsensitive) == 0;
        });
        params.push_back(kept != m_params.end() ? std::move(*kept) : std::make_unique<DbParam>(name));
    }
    m_params = std::move(params);
}

QList<DbParam *> DbQuery::params() const {
    QList<DbParam *> list;
    for (const auto &p : m_params)
        list << p.get();
    return list;
}

DbParam *DbQuery::findParam(const QString &name) {
    for (const auto &p : m_params) {
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    }
    return nullptr;
}

DbParam &DbQuery::paramByName(const QString &name) {
    DbParam *p = findParam(name);
    if (!p)
        throw DbError(QStringLiteral("Параметр '%1' не найден").arg(name));
    return *p;
}

DbSession &DbQuery::checkedSession() const {
    if (!m_session)
        throw DbError(QStringLiteral("Запрос не связан с сеансом БД"));
    return *m_session;
}

DbResult DbQuery::run() {
    DbSession &session = checkedSession();
    const Dialect::Translation t = session.translation(m_sql);
    QList<std::optional<QByteArray>> values;
    values.reserve(t.paramNames.size());
    // The translation gives the names in the order the server text needs them. Each name is looked
    // up, so a missing parameter throws before anything is sent.
    for (const QString &name : t.paramNames) {
        const DbValue v = paramByName(name).boundValue();
        // A null value goes as a null pointer; any other value goes in its server text form.
        values << (v.isNull() ? std::nullopt : std::optional<QByteArray>(PgValue::toText(v)));
    }
    // A statement marked planned-per-send is never prepared, so each send is planned for its own
    // values.
    DbResult result = session.exec(t.sql, values, !m_plannedPerSend);
    if (t.isCall)
        readBackOutParams(result);
    return result;
}

void DbQuery::readBackOutParams(const DbResult &result) {
    PGresult *res = result.get();
    // A call that returns no row leaves every parameter as it was.
    if (PQntuples(res) < 1)
        return;
    for (int c = 0; c < PQnfields(res); ++c) {
        // Result columns whose name matches a parameter, ignoring case, set that parameter from
        // row 0; other columns are ignored.
        DbParam *p = findParam(QString::fromUtf8(PQfname(res, c)));
        if (!p)
            continue;
        p->setValue(PQgetisnull(res, 0, c) ? DbValue()
                                           : PgValue::fromText(PQgetvalue(res, 0, c), PQgetlength(res, 0, c),
                                                               PQftype(res, c), PQfmod(res, c)));
    }
}

void DbQuery::open() {
    // An open dataset is left as it is; to reopen with new parameter values, call close() first.
    if (isActive())
        return;
    if (m_beforeOpen)
        m_beforeOpen(*this);
    DbResult result = run();
    // A statement that returns no row set, such as a command, throws here, and its result is
    // dropped.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw DbError(QStringLiteral("Запрос не вернул набор строк"));
    takeResult(std::move(result));
}

void DbQuery::openWith(DbResult result) {
    close();
    takeResult(std::move(result));
}

void DbQuery::execute() {
    // The before-execute hook runs while the old rows are still open. A guard that returns false
    // leaves the dataset closed and sends nothing.
    if (m_beforeExecute)
        m_beforeExecute(*this);
    close();
    if (m_sendGuard && !m_sendGuard(*this))
        return;
    // run() has already copied a call's row into its parameters, so only row results that are not
    // calls become the dataset.
    DbResult result = run();
    // A query run this way is open afterwards, as the client library it replaces did.
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && !checkedSession().translation(m_sql).isCall)
        takeResult(std::move(result));
}

void DbQuery::takeResult(DbResult result) {
    PGresult *res = result.get();
    m_fields.clear();
    m_types.clear();
    m_typmods.clear();
    // Types and typmods are kept per column so that valueAt and columnReader can convert cells
    // later. Field names are upper-cased.
    for (int c = 0; c < PQnfields(res); ++c) {
        m_types.push_back(PQftype(res, c));
        m_typmods.push_back(PQfmod(res, c));
        m_fields.push_back(std::make_unique<DbField>(*this, c, QString::fromUtf8(PQfname(res, c)).toUpper(),
                                                     PgValue::kindOf(PQftype(res, c), PQfmod(res, c))));
    }
    m_result = std::move(result);
    m_rowCount = PQntuples(res);
    // The cursor starts on row 0 with bof set. An empty result leaves row -1 with both bof and eof
    // set.
    m_row = m_rowCount > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_rowCount == 0;
    // Each hook runs before its matching signal. The scroll hook and currentRowChanged fire only
    // when there is a row.
    if (m_afterOpen)
        m_afterOpen(*this);
    emit opened();
    if (m_rowCount > 0) {
        if (m_afterScroll)
            m_afterScroll(*this);
        emit currentRowChanged(m_row);
    }
}

void DbQuery::close() {
    // Closing a closed dataset emits nothing.
    if (!isActive())
        return;
    m_result.reset();
    m_fields.clear();
    m_types.clear();
    m_typmods.clear();
    m_rowCount = 0;
    m_row = -1;
    m_bof = m_eof = true;
    emit closed();
}

void DbQuery::moveTo(int row) {
    if (m_rowCount == 0)
        return;
    // Rows out of range are clamped: with 5 rows, moveTo(9) lands on row 4. Staying on the same
    // row fires no hook and no signal.
    row = std::clamp(row, 0, m_rowCount - 1);
    if (row == m_row)
        return;
    m_row = row;
    if (m_afterScroll)
        m_afterScroll(*this);
    emit currentRowChanged(m_row);
}

void DbQuery::setRecNo(int recNo) {
    // Both flags are cleared even when the clamped move does not change the row.
    m_bof = m_eof = false;
    moveTo(recNo - 1);
}

void DbQuery::first() {
    moveTo(0);
    m_bof = true;
    m_eof = m_rowCount == 0;
}

void DbQuery::last() {
    // With no rows the move does nothing, and both flags end up set.
    moveTo(m_rowCount - 1);
    m_eof = true;
    m_bof = m_rowCount == 0;
}

void DbQuery::next() {
    m_bof = false;
    // On the last row, next() sets eof and stays put. With 3 rows, the loop "read; next" stops
    // after reading rows 0, 1 and 2 once each.
    if (m_row + 1 >= m_rowCount) {
        m_eof = true;
        return;
    }
    moveTo(m_row + 1);
}

void DbQuery::prior() {
    m_eof = false;
    // On the first row, prior() sets bof and stays put, mirroring next().
    if (m_row <= 0) {
        m_bof = true;
        return;
    }
    moveTo(m_row - 1);
}

namespace {

bool sameValue(const DbValue &cell, const DbValue &wanted) {
    // Nulls match only nulls.
    if (cell.isNull() || wanted.isNull())
        return cell.isNull() && wanted.isNull();
    // When the wanted value is text, the cell is compared by its text form, so integer 42 matches
    // "42".
    if (wanted.kind() == DbValue::Kind::Text)
        return cell.toText() == wanted.toText();
    const auto numeric = [](DbValue::Kind k) {
        return k == DbValue::Kind::Integer || k == DbValue::Kind::Currency || k == DbValue::Kind::Double;
    };
    // Numbers are compared as doubles if either side is a double. Otherwise both are compared
    // exactly at scale 10000, so integer 3 (30000) equals currency 3.0000.
    if (numeric(cell.kind()) && numeric(wanted.kind())) {
        if (cell.kind() == DbValue::Kind::Double || wanted.kind() == DbValue::Kind::Double)
            return cell.toDouble() == wanted.toDouble();
        const auto scaled = [](const DbValue &v) {
            return v.kind() == DbValue::Kind::Currency ? v.currencyScaled() : v.toInt() * 10000;
        };
        return scaled(cell) == scaled(wanted);
    }
    return cell == wanted;
}

} // namespace

bool DbQuery::locate(const QString &fieldName, const DbValue &value) {
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw DbError(QStringLiteral("Поле '%1' не найдено").arg(fieldName));
    // Rows are scanned from 0 and the first match wins. The flags are cleared only when a row is
    // found.
    for (int row = 0; row < m_rowCount; ++row) {
        if (sameValue(valueAt(row, column), value)) {
            m_bof = m_eof = false;
            moveTo(row);
            return true;
        }
    }
    return false;
}

QStringList DbQuery::fieldNames() const {
    QStringList names;
    for (const auto &f : m_fields)
        names << f->fieldName();
    return names;
}

int DbQuery::fieldIndex(const QString &name) const {
    // This is a linear search that ignores case; with duplicate names, the first column wins.
    for (const auto &f : m_fields) {
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f->index();
    }
    return -1;
}

DbField *DbQuery::findField(const QString &name) {
    const int index = fieldIndex(name);
    return index < 0 ? nullptr : m_fields.at(size_t(index)).get();
}

DbField &DbQuery::fieldByName(const QString &name) {
    DbField *f = findField(name);
    if (!f)
        throw DbError(QStringLiteral("Поле '%1' не найдено").arg(name));
    return *f;
}

ColumnReader DbQuery::columnReader(int column) const {
    if (!m_result || column < 0 || column >= fieldCount())
        return {};
    // The reader shares ownership of the result and uses this column's stored type and typmod.
    return ColumnReader(m_result, column, m_types[size_t(column)], m_typmods[size_t(column)]);
}

DbValue DbQuery::valueAt(int row, int column) const {
    // A closed dataset or any index out of range gives a null value rather than throwing.
    if (!m_result || row < 0 || row >= m_rowCount || column < 0 || column >= fieldCount())
        return {};
    PGresult *res = m_result.get();
    if (PQgetisnull(res, row, column))
        return {};
    return PgValue::fromText(PQgetvalue(res, row, column), PQgetlength(res, row, column),
                             m_types[size_t(column)], m_typmods[size_t(column)]);
}
