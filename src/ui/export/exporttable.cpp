#include "exporttable.h"

#include "ui/common/datasettablemodel.h"

#include <QDateTime>
#include <QRegularExpression>

const QString ExportTable::DateFormat = QStringLiteral("dd.mm.yyyy");
const QString ExportTable::TimeFormat = QStringLiteral("hh:mm:ss");

namespace {

// Day 0 of the spreadsheet's 1900 date system, as its serial numbers count past 1 March 1900.
const QDate SerialEpoch(1899, 12, 30);
constexpr int DefaultWidth = 64;

bool isTimeOfDay(const QString &text, double *fraction) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!time.isValid())
        return false;
    *fraction = time.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

} // namespace

ExportTable::ExportTable(const DatasetTableModel &model, const QList<GridBand> &bands,
                         const QList<int> &hidden)
    : m_model(model) {
    const QList<GridColumn> &columns = model.columns();
    for (const GridBand &grid : bands) {
        Band band{grid.caption, int(m_columns.size()), 0};
        for (int c = grid.firstColumn; c < grid.firstColumn + grid.columnCount && c < columns.size(); ++c) {
            if (hidden.contains(c))
                continue;
            const GridColumn &column = columns.at(c);
            m_columns << Column{c, column.caption, spreadsheetFormat(column.format),
                                column.width > 0 ? column.width : DefaultWidth};
            ++band.columnCount;
        }
        if (band.columnCount > 0)
            m_bands << band;
    }
}

int ExportTable::rowCount() const {
    return m_model.rowCount();
}

ExportTable::Cell ExportTable::cell(int row, int column) const {
    const QVariant value =
        m_model.data(m_model.index(row, m_columns.at(column).modelColumn), DatasetTableModel::ValueRole);
    Cell cell;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return cell;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        cell.kind = Cell::Kind::Number;
        cell.number = value.toDouble();
        return cell;
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        cell.kind = Cell::Kind::Date;
        cell.number = SerialEpoch.daysTo(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
        return cell;
    }
    default:
        cell.text = value.toString();
        cell.kind = isTimeOfDay(cell.text, &cell.number) ? Cell::Kind::Time : Cell::Kind::Text;
        return cell;
    }
}

QString ExportTable::cellFormat(const Cell &cell, int column) const {
    switch (cell.kind) {
    case Cell::Kind::Date:
        return DateFormat;
    case Cell::Kind::Time:
        return TimeFormat;
    case Cell::Kind::Number:
        return m_columns.at(column).format;
    default:
        return {};
    }
}

QString ExportTable::spreadsheetFormat(const QString &gridFormat) {
    if (gridFormat.isEmpty())
        return {};
    QStringList sections = gridFormat.split(u';');
    for (QString &section : sections) {
        // A leading ',' of the grid's picture means "group thousands".
        const qsizetype comma = section.indexOf(u',');
        if (comma >= 0 && !section.contains(QStringLiteral("#,##")))
            section.replace(comma, 1, QStringLiteral("#,##"));
    }
    return sections.join(u';');
}
