#pragma once

#include "certificatedata.h"
#include "certificatetemplate.h"

#include <QFont>
#include <QRectF>
#include <functional>

class QPainter;
class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

// Lays a certificate out in millimetres on A4 landscape pages with 10 mm margins: the title
// band, one data band per deal and the page footer on every page.
class CertificatePainter {
public:
    CertificatePainter(const CertificateTemplate &layout, const CertificateData &data);

    // A4 landscape with the certificate's margins.
    static void setUpPage(QPagedPaintDevice &device);
    // Paints every page onto the printer or PDF writer, which must be set up already; false when
    // the device could not be opened or a page not be finished.
    bool print(QPrinter *printer) const;
    bool print(QPdfWriter *pdf) const;
    // Paints the pages onto a painter whose printable area is area, at pxPerMm device pixels per
    // millimetre; nextPage starts a new page and returns false when it cannot, and so does paint.
    bool paint(QPainter &painter, const QRectF &area, double pxPerMm,
               const std::function<bool()> &nextPage) const;

private:
    struct Canvas;

    bool print(QPagedPaintDevice &device, int resolution) const;

    void paintTitle(Canvas &canvas) const;
    void paintTableHeader(Canvas &canvas, double top) const;
    void paintDeal(Canvas &canvas, double top, const CertificateData::Deal &deal) const;
    void paintDirection(Canvas &canvas, const QRectF &cell, const CertificateData::Deal &deal) const;
    void paintFooter(Canvas &canvas) const;
    QStringList values(const CertificateData::Deal &deal) const;
    void beginPage(Canvas &canvas) const;

    const CertificateTemplate &m_layout;
    const CertificateData &m_data;
};
