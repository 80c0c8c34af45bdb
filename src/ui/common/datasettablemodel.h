#pragma once

#include "compactvalue.h"
#include "core/dbvalue.h"
#include "gridcolumn.h"
#include "widestvalue.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <vector>

class DbQuery;

// A read-only grid over a dataset. The model keeps its own copy of the rows it shows, keyed by
// the dataset's key field, so that a re-read of the dataset changes only what really changed:
// rows that stayed keep their place (and the view its selection and scroll position), gone rows
// are removed, new rows inserted and changed rows signalled. Extra fields are kept beside the
// columns for the window's rules; an "own row" field marks rows drawn in the own-order colour.
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The raw value of a cell as a number or text, for tests and rules.
    static constexpr int ValueRole = Qt::UserRole + 1;

    DatasetTableModel(const QList<GridColumn> &columns, const QString &keyField, QObject *parent = nullptr);

    void setExtraFields(const QStringList &fields);
    // Rows whose field equals 1 are drawn in the own-order colour.
    void setOwnRowField(const QString &field);

    const QList<GridColumn> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Shows the dataset's rows in its order; a closed dataset shows nothing.
    void sync(DbQuery &query);
    // Adds the dataset's rows that are not shown yet after the last row, in the dataset's order.
    void append(DbQuery &query);
    void clear();

    qint64 keyAt(int row) const;
    int rowOfKey(qint64 key) const; // -1 when no row has it
    // A kept value of a row: a column's or an extra field's; null when there is neither.
    DbValue valueAt(int row, const QString &field) const;
    // The widest text the column shows for the rows read since the last full read; empty
    // without rows.
    QString widestText(int column) const;

private:
    struct Row {
        qint64 key = 0;
        qint32 first = 0; // where its values start in its value store
        bool own = false;
        bool incoming = false; // its values are in the dataset's rows being merged
    };
    // The values of many rows, row after row, and the texts among them. A grid of many rows is
    // held in a few large blocks: filling one small block per row was most of a first load.
    struct Values {
        std::vector<CompactValue> cells;
        CompactValue::Texts texts;
        // Keeps the blocks for the next read: memory touched before costs far less than new.
        void clear();
    };

    std::vector<Row> readRows(const DbQuery &query, Values &into, bool onlyNew = false);
    void takeFormats(DbQuery &query);
    bool sameOrder(const QHash<qint64, int> &newPlace) const;
    void removeGone(const QHash<qint64, int> &newPlace);
    void mergeKept(const std::vector<Row> &rows);
    void replaceLayout(const std::vector<Row> &rows);
    void insertAll(std::vector<Row> &rows, QHash<qint64, int> &places);
    // Takes the values read beside the shown ones as the model's own, once the views know them;
    // the shown ones' blocks are kept for the next read.
    void adoptIncoming();
    void reindex();
    int addSlot(const QString &field);
    int slotCount() const { return int(m_slotFields.size()); }
    int fieldSlot(const QString &field) const;
    QString displayText(int column, const DbValue &value) const;
    DbValue cell(const Row &row, int slot) const;
    bool sameValues(const Row &shown, const Row &read) const;
    static Row incoming(const Row &row);

    QList<GridColumn> m_columns;
    QString m_keyField;
    QStringList m_slotFields; // the fields kept, each once: the columns', then the extra ones
    QList<int> m_columnSlots;
    QString m_ownField;
    QStringList m_formats;
    std::vector<Row> m_rows;
    Values m_values;
    Values m_incoming;
    QHash<qint64, int> m_rowOfKey;
    std::vector<WidestValue> m_widest; // by slot
    mutable CompactValue::DateCache m_dates;
};
