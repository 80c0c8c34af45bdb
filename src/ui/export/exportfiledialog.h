#pragma once

#include <QFileDialog>

// The save dialog of the archive's "Excel" button: the Excel 97-2003 workbook first and the
// .xlsx one beside it, a name typed without extension taking the chosen type's, and an existing
// file replaced without a question.
class ExportFileDialog : public QFileDialog {
    Q_OBJECT

public:
    enum class Format { Xls, Xlsx };

    // The file to write and the workbook to write into it.
    struct Target {
        QString path;
        Format format = Format::Xls;
    };

    static QString xlsFilter();
    static QString xlsxFilter();

    ExportFileDialog(QWidget *parent, const QString &caption);

    // What the dealer chose: the first selected file under the selected filter.
    Target target() const;

    // A name without extension takes the filter's; an explicit .xls or .xlsx keeps its own
    // workbook whatever the filter, and any other extension is kept and written as the filter
    // says.
    static Target targetFor(const QString &file, const QString &filter);

private:
    void followFilter(const QString &filter);
};
