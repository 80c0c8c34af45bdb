#pragma once

#include "core/dealersection.h"
#include "db/dbquery.h"
#include "ui/export/exportfiledialog.h"

#include <QWidget>

class ArchiveGrid;
class DatasetTableModel;
class DateBox;
class QCheckBox;
class QLabel;
class QPushButton;

// The deals archive page of the main window: the participant's deals of the current day or of
// a date range, current and archived, with its directions in both parts of each swap; exported
// to Excel, and the exchange certificate of the current deal.
class TFrmBitim : public QWidget {
    Q_OBJECT

public:
    explicit TFrmBitim(QWidget *parent = nullptr);

    QCheckBox *chbShowOneDay;
    QLabel *lbFrom;
    DateBox *cxFROM;
    QLabel *lbTo;
    DateBox *cxTO;
    QPushButton *btRefresh;
    QPushButton *btExcel;
    QPushButton *cxButton1;
    ArchiveGrid *cxGrid1;
    DbQuery SE_BITIM;

    DatasetTableModel *model() const { return m_model; }

    void chbShowOneDayClick();
    void btRefreshClick();
    void btExcelClick();
    void cxButton1Click();

    // Lays the window out as the dealer left it, and keeps the layout there when it closes.
    void restoreLayout(const TDealerSection &section);
    void saveLayout() const;

    // Writes every row of the grid, its visible columns under their bands, to the file in the
    // workbook format given. False, with the reason in error, when the file could not be written.
    bool ExportToFile(const QString &path, ExportFileDialog::Format format, QString *error) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Shows the save dialog; true when the dealer confirmed a name. Tests answer the dialog here
    // instead: a modal dialog on the offscreen platform does not close reliably.
    virtual bool chooseExportFile(ExportFileDialog &dialog);

private:
    QWidget *buildToolBar();
    void FormClose();
    void openArchive(const QString &from, const QString &to, int interval);
    void printCertificate(int dealId, int participant);

    DatasetTableModel *m_model;
    TDealerSection m_dealer;
};

// The newest archive window opened from the main window's page menu.
extern TFrmBitim *FrmBitim;
