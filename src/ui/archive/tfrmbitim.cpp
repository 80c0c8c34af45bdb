/*
 * The window of the participant's deals. A toolbar chooses today or a typed date range over a grid
 * fed by SE_BITIM through a DatasetTableModel. Refresh checks the dates and reopens the query for
 * the logged-in participant. Excel exports the visible columns in grid order to xlsx or xls, and
 * the certificate button prints the current deal, for the exchange once per party. Closing saves
 * the grid layout, closes the query and clears the model.
 */
#include "tfrmbitim.h"

#include "archive_statements.h"
#include "archivecolumns.h"
#include "archivegrid.h"
#include "archivememory.h"
#include "certificatetemplate.h"
#include "core/globalvars.h"
#include "datebox.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "exchangecertificate.h"
#include "platform/messagebox.h"
#include "ui/common/datasettablemodel.h"
#include "ui/common/errorbox.h"
#include "ui/export/biff8workbook.h"
#include "ui/export/exporttable.h"
#include "ui/export/xlsfile.h"
#include "ui/export/xlsxfile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

TFrmBitim *FrmBitim = nullptr;

namespace {

const QString Caption = QStringLiteral("Сообщение торговой системы");
const QString SheetName = QStringLiteral("Сделки");
constexpr int ToolBarHeight = 41;
// For the participant with this code, the certificate button prints both parties' certificates
// instead of its own.
constexpr int ExchangeCode = 1;

// The tool bar's dark flat look; the grid takes the board's from the application's sheet.
const QString ToolBarSheet = QStringLiteral(R"(
#pnTools { background: #000000; }
#pnTools QCheckBox { color: #FFFFFF; font: bold 13px Tahoma; }
#pnTools QLabel { color: #FFFFFF; font: 13px Tahoma; }
#pnTools QPushButton {
    background: #313031; color: #FFFFFF; font: bold 13px Tahoma; border: 1px solid #4A4A4A;
    border-radius: 0px; padding: 3px 10px;
}
#pnTools QPushButton:hover { background: #4A4A4A; }
#pnTools QPushButton:pressed { background: #1E1E1E; }
#pnTools QPushButton:focus { border-color: #F5E6C8; }
#pnTools QLineEdit { background: #1E1E1E; color: #FFFFFF; border: 1px solid #4A4A4A; border-radius: 0px; }
#pnTools QLineEdit:disabled, #pnTools QLabel:disabled { color: #707070; }
)");

// An Excel 97-2003 sheet holds 65 536 rows; the dealer must know to look past the first.
QString SheetsText() {
    // %L1 is the rows per sheet in local digit grouping; %2 is the number of sheets written.
    return QStringLiteral("Сделок больше, чем вмещает один лист Excel 97-2003 (%L1): они продолжены на "
                          "следующих листах книги, всего листов: %2.");
}

// The value is read as int and widened to qint64.
qint64 currentValue(const DatasetTableModel &model, int row, const QString &field) {
    return model.valueAt(row, field).toInt();
}

} // namespace

TFrmBitim::TFrmBitim(QWidget *parent)
    : QWidget(parent)
    , chbShowOneDay(new QCheckBox(QStringLiteral("Показать текуший день")))
    , lbFrom(new QLabel(QStringLiteral("с")))
    , cxFROM(new DateBox)
    , lbTo(new QLabel(QStringLiteral("по")))
    , cxTO(new DateBox)
    , btRefresh(new QPushButton(QStringLiteral("Обновить")))
    , btExcel(new QPushButton(QStringLiteral("Excel")))
    , cxButton1(new QPushButton(QStringLiteral("Биржевое свидительство")))
    , cxGrid1(new ArchiveGrid)
    , m_model(new DatasetTableModel(ArchiveColumns::columns(), QStringLiteral("DE_ID"), this)) {
    setObjectName(QStringLiteral("FrmBitim"));
    setWindowTitle(QStringLiteral("Сделки участников"));
    setStyleSheet(ToolBarSheet);
    // Without DM, the query gets no session.
    SE_BITIM.setSession(DM ? &DM->Conn : nullptr);
    SE_BITIM.setSql(ArchiveSql::SE_BITIMSql);
    // One day or a range by a parameter: one plan for both would scan the whole archive.
    SE_BITIM.setPlannedPerSend(true);
    cxGrid1->setDatasetModel(m_model);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildToolBar());
    page->addWidget(cxGrid1, 1);

    // clicked fires only on user clicks, not on the setChecked call in buildToolBar.
    connect(chbShowOneDay, &QCheckBox::clicked, this, &TFrmBitim::chbShowOneDayClick);
    connect(btRefresh, &QPushButton::clicked, this, &TFrmBitim::btRefreshClick);
    connect(btExcel, &QPushButton::clicked, this, &TFrmBitim::btExcelClick);
    connect(cxButton1, &QPushButton::clicked, this, &TFrmBitim::cxButton1Click);
}

QWidget *TFrmBitim::buildToolBar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("pnTools"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(ToolBarHeight);
    chbShowOneDay->setObjectName(QStringLiteral("chbShowOneDay"));
    chbShowOneDay->setChecked(true);
    cxFROM->setObjectName(QStringLiteral("cxFROM"));
    cxTO->setObjectName(QStringLiteral("cxTO"));
    btRefresh->setObjectName(QStringLiteral("btRefresh"));
    btExcel->setObjectName(QStringLiteral("btExcel"));
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    // The range fields start disabled because the one-day box starts checked.
    for (QWidget *w : {static_cast<QWidget *>(lbFrom), static_cast<QWidget *>(cxFROM),
                       static_cast<QWidget *>(lbTo), static_cast<QWidget *>(cxTO)})
        w->setEnabled(false);
    for (DateBox *date : {cxFROM, cxTO})
        date->setFixedWidth(110);
    // Enter presses a button that has the focus, as Space does; outside a dialog Qt leaves that
    // to Space alone.
    for (QPushButton *button : {btRefresh, btExcel, cxButton1})
        button->setAutoDefault(true);

    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    for (QWidget *w : std::initializer_list<QWidget *>{chbShowOneDay, lbFrom, cxFROM, lbTo, cxTO, btRefresh,
                                                       btExcel, cxButton1})
        row->addWidget(w);
    row->addStretch(1);
    return bar;
}

// The range labels and fields are enabled only while the one-day box is unchecked.
void TFrmBitim::chbShowOneDayClick() {
    const bool range = !chbShowOneDay->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(lbFrom), static_cast<QWidget *>(cxFROM),
                       static_cast<QWidget *>(lbTo), static_cast<QWidget *>(cxTO)})
        w->setEnabled(range);
}

void TFrmBitim::btRefreshClick() {
    if (chbShowOneDay->isChecked()) {
        // The workstation's calendar day, in the form the statement reads.
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        const DbParam *to = SE_BITIM.findParam(QStringLiteral("P_TO"));
        // In one-day mode P_TO keeps whatever it held before, or is empty on the first run, and
        // interval 1 tells the statement to read one day.
        openArchive(today, to ? to->asString() : QString(), 1);
        return;
    }
    // Emptiness is checked before validity, so a missing date gets its own message.
    if (cxFROM->dateText().isEmpty()) {
        MessageBox::instance().show(this, Caption, QStringLiteral("Начальное дата не указано!!!"));
        cxFROM->setFocus();
        return;
    }
    if (cxTO->dateText().isEmpty()) {
        MessageBox::instance().show(this, Caption, QStringLiteral("Конечное дата не указано!!!"));
        cxTO->setFocus();
        return;
    }
    // The server would read a half-typed "01.12." as a day of year 1 and an impossible day as
    // an error in English: the range is read only between two real days.
    for (const auto &[box, label] : {std::pair{cxFROM, lbFrom}, std::pair{cxTO, lbTo}}) {
        if (!box->date().isValid()) {
            MessageBox::instance().show(this, Caption,
                                        QStringLiteral("Дата «%1» указана неполностью или неверно: %2. "
                                                       "Введите дату в виде дд.мм.гггг.")
                                            .arg(label->text(), box->displayText()));
            box->setFocus();
            return;
        }
    }
    // The typed text is sent as it stands, with interval 0 for a range.
    openArchive(cxFROM->dateText(), cxTO->dateText(), 0);
}

// The query is closed before its parameters are rebound. P_DILER is always the logged-in
// participant.
void TFrmBitim::openArchive(const QString &from, const QString &to, int interval) {
    SE_BITIM.close();
    SE_BITIM.paramByName(QStringLiteral("P_DILER")).setAsInteger(AppUser.us_ccl);
    SE_BITIM.paramByName(QStringLiteral("P_FROM")).setAsString(from);
    SE_BITIM.paramByName(QStringLiteral("P_TO")).setAsString(to);
    SE_BITIM.paramByName(QStringLiteral("P_INTERVAL")).setAsInteger(interval);
    try {
        DM->OpenReading(SE_BITIM);
    } catch (const DbError &error) {
        // On failure the model is cleared so the grid shows no rows from an earlier read.
        m_model->clear();
        ShowUnhandledError(error);
        return;
    }
    m_model->sync(SE_BITIM);
    // The first row is selected, or none when the read returned nothing.
    cxGrid1->setCurrentRow(m_model->rowCount() > 0 ? 0 : -1);
    cxGrid1->scrollToTop();
}

// Runs the dialog modally; true only when the user accepted it.
bool TFrmBitim::chooseExportFile(ExportFileDialog &dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void TFrmBitim::btExcelClick() {
    ExportFileDialog dialog(this, btExcel->text());
    // An accepted dialog with no file selected is treated as a cancel.
    if (!chooseExportFile(dialog) || dialog.selectedFiles().isEmpty())
        return;
    const ExportFileDialog::Target target = dialog.target();
    QString error;
    if (!ExportToFile(target.path, target.format, &error)) {
        ShowUnhandledError(std::runtime_error(error.toStdString()));
        return;
    }
    // Only the xls format splits rows over several sheets; xlsx is counted as one.
    const int sheets =
        target.format == ExportFileDialog::Format::Xls ? Biff8Workbook::sheetCount(m_model->rowCount()) : 1;
    if (sheets > 1)
        MessageBox::instance().show(this, Caption, SheetsText().arg(Biff8Workbook::RowsPerSheet).arg(sheets));
}

// Hidden grid columns are collected by model index so the export leaves them out, and the rest
// follow the grid's current column order.
bool TFrmBitim::ExportToFile(const QString &path, ExportFileDialog::Format format, QString *error) const {
    QList<int> hidden;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (cxGrid1->isColumnHidden(c))
            hidden << c;
    }
    const ExportTable table(*m_model, ArchiveColumns::bands(), cxGrid1->columnOrder(), hidden);
    if (format == ExportFileDialog::Format::Xlsx)
        return XlsxFile::save(path, table, SheetName, error);
    return XlsFile::save(path, Biff8Workbook::build(table, SheetName), error);
}

void TFrmBitim::cxButton1Click() {
    const int row = cxGrid1->currentRow();
    // With no rows there is nothing to print. Without a current row, the first row is used.
    if (m_model->rowCount() == 0)
        return;
    const int current = row < 0 ? 0 : row;
    const int dealId = int(currentValue(*m_model, current, QStringLiteral("DE_ID")));
    if (AppUser.us_ccl != ExchangeCode) {
        printCertificate(dealId, AppUser.us_ccl);
        return;
    }
    // The exchange gets both parties' certificates, the seller's first.
    printCertificate(dealId, int(currentValue(*m_model, current, QStringLiteral("DE_SBANK"))));
    printCertificate(dealId, int(currentValue(*m_model, current, QStringLiteral("DE_BBANK"))));
}

// Always uses the archive template and the archive's certificate statement.
void TFrmBitim::printCertificate(int dealId, int participant) {
    ExchangeCertificate::Print(this, ArchiveSql::SE_BIRSVIDSql, dealId, participant,
                               CertificateTemplate::archive());
}

void TFrmBitim::closeEvent(QCloseEvent *event) {
    // FormClose runs before the base handler.
    FormClose();
    QWidget::closeEvent(event);
}

// The layout is saved first, while the grid still shows its columns; then the query is closed and
// the rows are dropped.
void TFrmBitim::FormClose() {
    saveLayout();
    SE_BITIM.close();
    m_model->clear();
}

void TFrmBitim::restoreLayout(const TDealerSection &section) {
    // The section is kept so that saveLayout later writes back to the same dealer section.
    m_dealer = section;
    ArchiveMemory::restore(*this, m_dealer);
}

void TFrmBitim::saveLayout() const {
    // saveLayout is const, so it saves through a copy of the section.
    TDealerSection dealer = m_dealer;
    ArchiveMemory::save(*this, dealer);
}
