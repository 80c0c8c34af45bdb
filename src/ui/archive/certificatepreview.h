#pragma once

#include "certificatedata.h"
#include "certificatetemplate.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

class QAction;

// The modal preview of one certificate: print, page setup, zoom (starting at 100 %), page
// navigation and an export of the certificate to a PDF file.
class CertificatePreview : public QPrintPreviewDialog {
    Q_OBJECT

public:
    CertificatePreview(const CertificateTemplate &layout, const CertificateData &data,
                       QWidget *parent = nullptr);

    const CertificateData &certificate() const { return m_data; }
    const CertificateTemplate &layout() const { return m_layout; }
    QAction *actExportPdf = nullptr;

    // Replaces path with the certificate only once the whole PDF is on disk; false, with the
    // reason in error, when it could not be written.
    bool exportPdf(const QString &path, QString *error) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void actExportPdfClick();
    void paintPages(QPrinter *printer) const;

    CertificateTemplate m_layout;
    CertificateData m_data;
    bool m_shown = false;
};
