#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The texts and widths of an exchange certificate: the archive's in Russian, the board's in
// Uzbek. The layout itself is the same for both.
struct CertificateTemplate {
    QString exchangeName;
    // The title's second line; the deal number follows when numbered is set.
    QString title;
    bool numbered = false;
    QString dealerCaption;
    // The dealer's name comes from the participant record of the logged-in participant instead
    // of the query's BANKNAME.
    bool dealerFromParticipantRecord = false;
    // Column edges in mm from the left margin; the last one is the table's width.
    QList<double> edges;
    // One caption per column; a line break starts its second line.
    QStringList captions;
    QString firstPartCaption;
    QString secondPartCaption;
    QString instrumentCaption;
    bool showIncome = false; // the tenth column, DOXOD
    QStringList footer;

    int columnCount() const { return int(edges.size()) - 1; }
    double width() const { return edges.last(); }

    static CertificateTemplate archive();
    static CertificateTemplate board();
};
