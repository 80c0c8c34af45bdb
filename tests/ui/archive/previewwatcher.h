#pragma once

#include "ui/archive/certificatedata.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers the certificate previews that a test opens: notes the certificate each one shows,
// writes it to a PDF file when asked, and closes it as the dealer would.
class PreviewWatcher : public QObject {
    Q_OBJECT

public:
    explicit PreviewWatcher(QObject *parent = nullptr);

    struct Seen {
        CertificateData certificate;
        QString title;
        double zoom = 0;
        // What the dialog's zoom box reads, and whether a fit button is down.
        QString zoomShown;
        bool fitting = false;
        bool pdfWritten = false;
    };

    // The next previews are written to pdfPattern with %1 their number from 1 on; empty: none.
    void setPdfPattern(const QString &pdfPattern) { m_pdfPattern = pdfPattern; }
    const QList<Seen> &seen() const { return m_seen; }

private:
    void poll();

    QTimer m_timer;
    QString m_pdfPattern;
    QList<Seen> m_seen;
};
