/*
 * A save dialog offering .xls and .xlsx whose default suffix follows the selected filter;
 * targetFor() turns the choice into a path and a workbook format.
 */
#include "exportfiledialog.h"

#include <QFileInfo>

namespace {

QString extensionOf(ExportFileDialog::Format format) {
    return format == ExportFileDialog::Format::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("xls");
}

// Any filter other than the .xlsx one, an empty one included, means the .xls workbook.
ExportFileDialog::Format formatOfFilter(const QString &filter) {
    return filter == ExportFileDialog::xlsxFilter() ? ExportFileDialog::Format::Xlsx
                                                    : ExportFileDialog::Format::Xls;
}

} // namespace

QString ExportFileDialog::xlsFilter() {
    return QStringLiteral("Excel files (*.xls)");
}

QString ExportFileDialog::xlsxFilter() {
    return QStringLiteral("Excel 2007 files (*.xlsx)");
}

ExportFileDialog::ExportFileDialog(QWidget *parent, const QString &caption)
    : QFileDialog(parent, caption) {
    setObjectName(QStringLiteral("SaveDialog1"));
    setAcceptMode(QFileDialog::AcceptSave);
    setNameFilters({xlsFilter(), xlsxFilter()});
    setDefaultSuffix(extensionOf(Format::Xls));
    setOption(QFileDialog::DontConfirmOverwrite);
    // The dialog adds its default suffix before we see the name: it must be the chosen type's,
    // or "deals" under the .xlsx filter would come back as deals.xls.
    connect(this, &QFileDialog::filterSelected, this, &ExportFileDialog::followFilter);
}

void ExportFileDialog::followFilter(const QString &filter) {
    setDefaultSuffix(extensionOf(formatOfFilter(filter)));
}

ExportFileDialog::Target ExportFileDialog::target() const {
    const QStringList files = selectedFiles();
    return targetFor(files.isEmpty() ? QString() : files.constFirst(), selectedNameFilter());
}

// A .xls or .xlsx suffix, in any letter case, decides the format; otherwise the filter does.
// Trailing dots go before the extension is added: "deals." under the .xlsx filter becomes
// deals.xlsx, while report.csv stays report.csv and is written as .xls.
ExportFileDialog::Target ExportFileDialog::targetFor(const QString &file, const QString &filter) {
    const QString suffix = QFileInfo(file).suffix();
    for (const Format format : {Format::Xls, Format::Xlsx}) {
        if (suffix.compare(extensionOf(format), Qt::CaseInsensitive) == 0)
            return {file, format};
    }
    const Format format = formatOfFilter(filter);
    if (!suffix.isEmpty())
        return {file, format};
    QString path = file;
    while (path.endsWith(u'.'))
        path.chop(1);
    return {path + u'.' + extensionOf(format), format};
}
