#pragma once

#include "compactvalue.h"
#include "core/dbvalue.h"
#include "gridcolumn.h"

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

private:
    struct Row {
        qint64 key = 0;
        std::vector<CompactValue> values; // the columns, then the extra fields
        QStringList texts;                // of the text values
        bool own = false;
        bool operator==(const Row &other) const = default;
    };

    std::vector<Row> readRows(const DbQuery &query);
    void takeFormats(DbQuery &query);
    bool sameOrder(const QHash<qint64, int> &newPlace) const;
    void removeGone(const QHash<qint64, int> &newPlace);
    void mergeKept(std::vector<Row> &rows);
    void replaceLayout(std::vector<Row> &rows);
    void reindex();
    int fieldSlot(const QString &field) const;
    QString displayText(int column, const DbValue &value) const;
    DbValue cell(const Row &row, int slot) const;

    QList<GridColumn> m_columns;
    QString m_keyField;
    QStringList m_extraFields;
    QString m_ownField;
    QStringList m_formats;
    std::vector<Row> m_rows;
    QHash<qint64, int> m_rowOfKey;
    mutable CompactValue::DateCache m_dates;
};
