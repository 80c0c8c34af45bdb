#include "certificatepreview.h"

#include "certificatepainter.h"
#include "ui/common/errorbox.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QToolBar>
#include <stdexcept>

CertificatePreview::CertificatePreview(const CertificateTemplate &layout, const CertificateData &data,
                                       QWidget *parent)
    : QPrintPreviewDialog(parent)
    , m_layout(layout)
    , m_data(data) {
    setObjectName(QStringLiteral("frxPreview"));
    setWindowTitle(QStringLiteral("Биржевое свидетельство"));
    resize(1200, 800);
    CertificatePainter::setUpPage(*printer());
    connect(this, &QPrintPreviewDialog::paintRequested, this, &CertificatePreview::paintPages);
    actExportPdf = new QAction(QStringLiteral("Экспорт в PDF"), this);
    actExportPdf->setObjectName(QStringLiteral("actExportPdf"));
    connect(actExportPdf, &QAction::triggered, this, &CertificatePreview::actExportPdfClick);
    if (QToolBar *tools = findChild<QToolBar *>())
        tools->addAction(actExportPdf);
}

void CertificatePreview::showEvent(QShowEvent *event) {
    QPrintPreviewDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The dialog fits the page into the window once it is laid out; the preview starts at 100 %.
    QTimer::singleShot(0, this, [this] {
        if (auto *pages = findChild<QPrintPreviewWidget *>()) {
            pages->setZoomMode(QPrintPreviewWidget::CustomZoom);
            pages->setZoomFactor(1.0);
        }
    });
}

void CertificatePreview::paintPages(QPrinter *printer) const {
    CertificatePainter(m_layout, m_data).print(printer);
}

bool CertificatePreview::exportPdf(const QString &path, QString *error) const {
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setCreator(QStringLiteral("Деривативы"));
    pdf.setDocName(windowTitle());
    CertificatePainter::setUpPage(pdf);
    paintPages(&pdf);
    if (!QFile::exists(path)) {
        *error = QStringLiteral("Не удалось записать файл %1").arg(path);
        return false;
    }
    return true;
}

void CertificatePreview::actExportPdfClick() {
    QString path =
        QFileDialog::getSaveFileName(this, actExportPdf->text(), QString(), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString error;
    if (!exportPdf(path, &error))
        ShowUnhandledError(std::runtime_error(error.toStdString()));
}
