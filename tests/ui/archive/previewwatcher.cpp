#include "previewwatcher.h"

#include "ui/archive/certificatepreview.h"

#include <QApplication>
#include <QPrintPreviewWidget>

PreviewWatcher::PreviewWatcher(QObject *parent)
    : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &PreviewWatcher::poll);
    m_timer.start(20);
}

void PreviewWatcher::poll() {
    auto *preview = qobject_cast<CertificatePreview *>(QApplication::activeModalWidget());
    if (!preview || !preview->isVisible())
        return;
    Seen seen{preview->certificate(), preview->windowTitle(), 0, false};
    if (auto *pages = preview->findChild<QPrintPreviewWidget *>())
        seen.zoom = pages->zoomFactor();
    if (!m_pdfPattern.isEmpty()) {
        QString error;
        seen.pdfWritten = preview->exportPdf(m_pdfPattern.arg(m_seen.size() + 1), &error);
    }
    m_seen << seen;
    preview->reject();
}
