#include "certificatepreview.h"

#include "certificatepainter.h"
#include "ui/common/errorbox.h"
#include "ui/export/replacefile.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPdfWriter>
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
    // Chosen in the dialog's own zoom box, so that its box and fit buttons say so too: set on
    // the page view alone, the box went on reading 85.7 % over a page at 100 %.
    QTimer::singleShot(0, this, [this] {
        auto *zoom = findChild<QComboBox *>();
        const int full = zoom ? zoom->findText(QStringLiteral("100%")) : -1;
        if (full >= 0) {
            zoom->setCurrentIndex(-1);
            zoom->setCurrentIndex(full);
        } else if (auto *pages = findChild<QPrintPreviewWidget *>()) {
            pages->setZoomMode(QPrintPreviewWidget::CustomZoom);
            pages->setZoomFactor(1.0);
        }
    });
}

void CertificatePreview::paintPages(QPrinter *printer) const {
    CertificatePainter(m_layout, m_data).print(printer);
}

bool CertificatePreview::exportPdf(const QString &path, QString *error) const {
    // The document is made in memory first: the file on disk is touched only by a complete one.
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&document);
    pdf.setCreator(QStringLiteral("Деривативы"));
    pdf.setTitle(windowTitle());
    CertificatePainter::setUpPage(pdf);
    if (!CertificatePainter(m_layout, m_data).print(&pdf)) {
        *error = QStringLiteral("Не удалось построить PDF для файла %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    document.close();
    document.open(QIODevice::ReadOnly);
    return ReplaceFile(path, document, error);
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
