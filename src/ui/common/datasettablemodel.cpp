/*
 * Shows a dataset's rows in a read-only table, copying every needed field of each row into large
 * value blocks, with each row found by its integer key. sync reads the whole dataset. An empty
 * grid inserts all rows at once. A shown grid reads into a second block store, removes rows that
 * are gone, then either merges in place when the kept rows keep their relative order or rebuilds
 * the layout and moves persistent indexes by key, and finally swaps the stores. append reads only
 * rows whose keys are not shown yet. m_rowOfKey must match m_rows after every change, since
 * merging and lookups rely on it.
 */
#include "datasettablemodel.h"

#include "core/displayformat.h"
#include "db/dbquery.h"
#include "gridpalette.h"

#include <QBrush>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Gives the whole number of a key or own-flag value. Booleans count as integers. The scaled
// currency is divided by 10000 with integer division, dropping the fraction toward zero, so -15000
// gives -1. Doubles round to the nearest whole number, text is parsed after trimming, and any
// other kind gives 0.
qint64 integerOf(const DbValue &value) {
    switch (value.kind()) {
    case DbValue::Kind::Integer:
    case DbValue::Kind::Boolean:
        return value.toInt();
    case DbValue::Kind::Currency:
        return value.currencyScaled() / 10000;
    case DbValue::Kind::Double:
        return qint64(std::llround(value.toDouble()));
    case DbValue::Kind::Text:
        return value.toText().trimmed().toLongLong();
    default:
        return 0;
    }
}

// The kinds a column's numeric display format applies to; Boolean and Text values print as text
// even when the column has a format.
bool isNumber(const DbValue &value) {
    const DbValue::Kind k = value.kind();
    return k == DbValue::Kind::Integer || k == DbValue::Kind::Double || k == DbValue::Kind::Currency;
}

// Builds the ValueRole variant: null becomes an invalid QVariant, currency is given as a double,
// and Boolean and every other kind fall through to text.
QVariant variantOf(const DbValue &value) {
    switch (value.kind()) {
    case DbValue::Kind::Null:
        return {};
    case DbValue::Kind::Integer:
        return value.toInt();
    case DbValue::Kind::Double:
    case DbValue::Kind::Currency:
        return value.toDouble();
    case DbValue::Kind::Date:
    case DbValue::Kind::DateTime:
        return value.toDateTime();
    default:
        return value.toText();
    }
}

} // namespace

// A column's field gets a slot unless an earlier column already holds it, so two columns on one
// field share one slot. The formats start as the columns' own and may be completed by takeFormats.
DatasetTableModel::DatasetTableModel(const QList<GridColumn> &columns, const QString &keyField,
                                     QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
    , m_keyField(keyField) {
    for (const GridColumn &column : m_columns) {
        m_formats << column.format;
        m_columnSlots << addSlot(column.field);
    }
}

// Cells are laid out slotCount apiece per row, so fields must be added before the first read;
// otherwise cell() would index into the next row's cells.
void DatasetTableModel::setExtraFields(const QStringList &fields) {
    for (const QString &field : fields)
        addSlot(field);
}

int DatasetTableModel::addSlot(const QString &field) {
    // A field shown in two columns is read and kept once.
    const int slot = fieldSlot(field);
    // fieldSlot matches case-insensitively, so "de_id" and "DE_ID" share a slot.
    if (slot >= 0)
        return slot;
    m_slotFields << field;
    return int(m_slotFields.size()) - 1;
}

void DatasetTableModel::setOwnRowField(const QString &field) {
    m_ownField = field;
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const DbValue value = cell(row, m_columnSlots.at(index.column()));
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.column(), value);
    case ValueRole:
        return variantOf(value);
    case Qt::TextAlignmentRole:
        // The column's horizontal alignment is kept and vertical centring is always added.
        return QVariant::fromValue(m_columns.at(index.column()).alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Only own rows carry a brush; others return no foreground so the view's default colour
        // applies, and GridDelegate keeps this brush for selected rows.
        return row.own ? QVariant(QBrush(GridPalette::OwnText)) : QVariant();
    default:
        return {};
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).caption;
    case Qt::TextAlignmentRole:
        // Long captions wrap onto a second line of the header.
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    default:
        return {};
    }
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex &index) const {
    // No editable flag is ever given, so views cannot start editing.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Null shows as empty text. A numeric value with a non-empty format goes through FormatFloat as a
// double, currency included. Anything else prints as its text.
QString DatasetTableModel::displayText(int column, const DbValue &value) const {
    if (value.isNull())
        return {};
    const QString &format = m_formats.at(column);
    if (!format.isEmpty() && isNumber(value))
        return FormatFloat(format, value.toDouble());
    return value.toText();
}

// Finds a reader for every slot once, plus the key and own-flag readers, then appends each row's
// cells slot by slot to the given store. With onlyNew, rows whose key m_rowOfKey already holds are
// skipped.
std::vector<DatasetTableModel::Row> DatasetTableModel::readRows(const DbQuery &query, Values &into,
                                                                bool onlyNew) {
    std::vector<Row> rows;
    if (!query.isActive())
        return rows;
    // Each column is converted by its own reader, found once by name.
    std::vector<ColumnReader> columns;
    columns.reserve(size_t(slotCount()));
    for (const QString &field : m_slotFields)
        columns.push_back(query.columnReader(query.fieldIndex(field)));
    ColumnReader key = query.columnReader(query.fieldIndex(m_keyField));
    ColumnReader own = query.columnReader(m_ownField.isEmpty() ? -1 : query.fieldIndex(m_ownField));

    const int count = query.recordCount();
    rows.reserve(size_t(count));
    // Sized once for a whole read; rows appended later grow the blocks as a vector does.
    if (into.cells.empty())
        into.cells.reserve(size_t(count) * columns.size());
    // A full read starts the widest values over: rows gone take theirs with them.
    if (!onlyNew || m_widest.size() != columns.size())
        m_widest.assign(columns.size(), WidestValue());
    for (int r = 0; r < count; ++r) {
        const qint64 rowKey = integerOf(key.at(r));
        if (onlyNew && m_rowOfKey.contains(rowKey))
            continue;
        // first is the store's size before this row's cells are pushed, so a row's cells are
        // [first, first + slotCount). The own flag is true only when the field's integer is
        // exactly 1, so a null field gives 0 and is not own.
        rows.push_back({rowKey, qint32(into.cells.size()), integerOf(own.at(r)) == 1});
        for (size_t s = 0; s < columns.size(); ++s) {
            const DbValue value = columns[s].at(r);
            m_widest[s].take(value);
            into.cells.push_back(CompactValue::of(value, into.texts));
        }
    }
    return rows;
}

// A column's own format wins over the field's display format. Nothing is signalled when the
// formats are unchanged; otherwise every shown cell is reported changed for DisplayRole only.
void DatasetTableModel::takeFormats(DbQuery &query) {
    if (!query.isActive())
        return;
    QStringList formats;
    for (const GridColumn &column : m_columns) {
        const int index = query.fieldIndex(column.field);
        const QString fieldFormat = index < 0 ? QString() : query.field(index).displayFormat();
        formats << (column.format.isEmpty() ? fieldFormat : column.format);
    }
    if (formats == m_formats)
        return;
    m_formats = formats;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

void DatasetTableModel::sync(DbQuery &query) {
    // An empty grid reads straight into its own values; a shown one reads beside them, to compare.
    const bool shown = !m_rows.empty();
    // Only a shown grid reads into m_incoming, so that sameValues can compare old and new cells
    // side by side.
    Values &into = shown ? m_incoming : m_values;
    into.clear();
    std::vector<Row> rows = readRows(query, into);
    QHash<qint64, int> newPlace;
    newPlace.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        newPlace.insert(rows[i].key, int(i));
    // The hash is smaller than the row list when keys repeat, for example when several keys are
    // null or non-numeric and all read as 0.
    if (newPlace.size() != qsizetype(rows.size())) {
        // Rows without a unique key cannot be followed: show them afresh.
        beginResetModel();
        m_rows = std::move(rows);
        // The rows were read with incoming false but into m_incoming; the swap moves those cells
        // into m_values, where such rows look.
        if (shown)
            adoptIncoming();
        reindex();
        endResetModel();
        takeFormats(query);
        return;
    }
    // In the empty-grid case m_rows is still empty, so no signal is sent and the inserted rows
    // already show the new formats.
    takeFormats(query);
    if (!shown) {
        insertAll(rows, newPlace);
        return;
    }
    // After this, every shown row's key is in newPlace, which sameOrder and mergeKept rely on.
    removeGone(newPlace);
    if (sameOrder(newPlace))
        mergeKept(rows);
    else
        replaceLayout(rows);
    // The model's rows are now the dataset's, in its order.
    m_rows = std::move(rows);
    adoptIncoming();
    m_rowOfKey = std::move(newPlace);
}

// Takes the rows and their index by move; the caller's vectors are left empty.
void DatasetTableModel::insertAll(std::vector<Row> &rows, QHash<qint64, int> &places) {
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
    m_rows = std::move(rows);
    m_rowOfKey = std::move(places);
    endInsertRows();
}

// Swapping keeps both stores' capacity, and the old values, now in m_incoming, are cleared for the
// next read without freeing their blocks.
void DatasetTableModel::adoptIncoming() {
    std::swap(m_values, m_incoming);
    m_incoming.clear();
}

void DatasetTableModel::Values::clear() {
    cells.clear();
    texts.list.clear();
    texts.recent = {};
}

// A copy whose cells cell() and sameValues look up in m_incoming.
DatasetTableModel::Row DatasetTableModel::incoming(const Row &row) {
    Row read = row;
    read.incoming = true;
    return read;
}

// Walks from the bottom and removes each maximal run of consecutive gone rows with one removal, so
// the rows above a run keep their indexes. For keys A,B,C,D with B and C gone, the walk keeps D,
// finds the run at rows 1..2, removes it, and then keeps A.
void DatasetTableModel::removeGone(const QHash<qint64, int> &newPlace) {
    bool removed = false;
    int last = int(m_rows.size()) - 1;
    while (last >= 0) {
        if (newPlace.contains(m_rows[size_t(last)].key)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !newPlace.contains(m_rows[size_t(first - 1)].key))
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        removed = true;
        last = first - 1;
    }
    // The removals shift rows, so the key index is rebuilt to match.
    if (removed)
        reindex();
}

// True when the kept rows' new places increase strictly: places 0,2,5 pass, while 0,5,2 fail and
// force a full layout change.
bool DatasetTableModel::sameOrder(const QHash<qint64, int> &newPlace) const {
    int previous = -1;
    for (const Row &row : m_rows) {
        const int place = newPlace.value(row.key);
        if (place <= previous)
            return false;
        previous = place;
    }
    return true;
}

// Compares the own flag and every slot, the extra fields included. Either row's cells may live in
// either store.
bool DatasetTableModel::sameValues(const Row &shown, const Row &read) const {
    if (shown.own != read.own)
        return false;
    const Values &shownValues = shown.incoming ? m_incoming : m_values;
    const Values &readValues = read.incoming ? m_incoming : m_values;
    const auto shownCells = shownValues.cells.begin() + shown.first;
    const auto readCells = readValues.cells.begin() + read.first;
    for (int slot = 0; slot < slotCount(); ++slot) {
        if (!shownCells[slot].sameAs(shownValues.texts.list, readCells[slot], readValues.texts.list))
            return false;
    }
    return true;
}

// Needs removeGone done and sameOrder true, so the shown rows are a subsequence of the read ones.
// Before step i the first i shown rows equal the first i read rows, so a kept read row i is shown
// row i. Adjacent changed rows are gathered into one dataChanged, and an unchanged row or an
// insertion ends the run.
void DatasetTableModel::mergeKept(const std::vector<Row> &rows) {
    // The kept rows are in the new order already: walking the new rows, each is either the
    // model's row at the same place (compare it) or a run of new rows to insert there.
    int changedFirst = -1;
    int changedLast = -1;
    const auto flushChanged = [&] {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst, 0), index(changedLast, columnCount() - 1));
        changedFirst = changedLast = -1;
    };
    size_t i = 0;
    while (i < rows.size()) {
        // m_rowOfKey still holds the keys shown before this merge, so it tells kept rows from new
        // ones; keys inserted here are unique and never need it.
        if (m_rowOfKey.contains(rows[i].key)) {
            if (!sameValues(m_rows[i], incoming(rows[i]))) {
                m_rows[i] = incoming(rows[i]);
                if (changedFirst < 0)
                    changedFirst = int(i);
                changedLast = int(i);
            } else {
                flushChanged();
            }
            ++i;
            continue;
        }
        flushChanged();
        size_t end = i;
        while (end < rows.size() && !m_rowOfKey.contains(rows[end].key))
            ++end;
        // A whole run of new rows goes in with one insertion, at the place the read order gives
        // it.
        beginInsertRows(QModelIndex(), int(i), int(end) - 1);
        std::vector<Row> fresh;
        fresh.reserve(end - i);
        std::transform(rows.begin() + qsizetype(i), rows.begin() + qsizetype(end), std::back_inserter(fresh),
                       &DatasetTableModel::incoming);
        m_rows.insert(m_rows.begin() + qsizetype(i), fresh.begin(), fresh.end());
        endInsertRows();
        i = end;
    }
    flushChanged();
}

// Records the key behind each persistent index, rebuilds the rows in the read order, then points
// each index at the row with the same key and column, or at an invalid index when no row has that
// key.
void DatasetTableModel::replaceLayout(const std::vector<Row> &rows) {
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<qint64> keys;
    for (const QModelIndex &index : before)
        keys << m_rows[size_t(index.row())].key;
    m_rows.clear();
    m_rows.reserve(rows.size());
    std::transform(rows.begin(), rows.end(), std::back_inserter(m_rows), &DatasetTableModel::incoming);
    reindex();
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = rowOfKey(keys.at(i));
        after << (row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Reads straight into m_values, because the new rows' cells are appended after the shown ones.
// Widest values carry on from earlier reads unless the slot count changed.
void DatasetTableModel::append(DbQuery &query) {
    const std::vector<Row> fresh = readRows(query, m_values, true);
    if (fresh.empty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + int(fresh.size()) - 1);
    for (const Row &row : fresh) {
        // The new row's index is its place before it is pushed, which is the running row count.
        m_rowOfKey.insert(row.key, int(m_rows.size()));
        m_rows.push_back(row);
    }
    endInsertRows();
}

void DatasetTableModel::clear() {
    if (m_rows.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(m_rows.size()) - 1);
    m_rows.clear();
    m_rowOfKey.clear();
    m_values.clear();
    // With the rows gone, widestText gives empty text until the next read.
    m_widest.clear();
    endRemoveRows();
}

// QHash insert replaces, so with repeated keys the last row holding a key is the one rowOfKey
// finds.
void DatasetTableModel::reindex() {
    m_rowOfKey.clear();
    m_rowOfKey.reserve(qsizetype(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rowOfKey.insert(m_rows[i].key, int(i));
}

// Gives 0 for a row out of range, and 0 can also be a real key.
qint64 DatasetTableModel::keyAt(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].key : 0;
}

int DatasetTableModel::rowOfKey(qint64 key) const {
    return m_rowOfKey.value(key, -1);
}

// A linear, case-insensitive search over the kept fields; -1 when none matches.
int DatasetTableModel::fieldSlot(const QString &field) const {
    for (qsizetype s = 0; s < m_slotFields.size(); ++s) {
        if (m_slotFields.at(s).compare(field, Qt::CaseInsensitive) == 0)
            return int(s);
    }
    return -1;
}

DbValue DatasetTableModel::valueAt(int row, const QString &field) const {
    const int slot = fieldSlot(field);
    if (row < 0 || row >= rowCount() || slot < 0)
        return {};
    return cell(m_rows[size_t(row)], slot);
}

// Formats each candidate with this column's format and keeps the one with the most characters; on
// ties the first is kept. Length is counted in characters, not pixels.
QString DatasetTableModel::widestText(int column) const {
    if (column < 0 || column >= columnCount() || m_rows.empty())
        return {};
    const size_t slot = size_t(m_columnSlots.at(column));
    // m_widest is empty before any read and after clear.
    if (slot >= m_widest.size())
        return {};
    QString widest;
    for (const DbValue &value : m_widest[slot].candidates()) {
        const QString text = displayText(column, value);
        if (text.size() > widest.size())
            widest = text;
    }
    return widest;
}

DbValue DatasetTableModel::cell(const Row &row, int slot) const {
    const Values &values = row.incoming ? m_incoming : m_values;
    // The cell is the row's start plus the slot in that row's store. m_dates is mutable so this
    // const lookup can use the cache.
    return values.cells[size_t(row.first) + size_t(slot)].value(values.texts.list, m_dates);
}
