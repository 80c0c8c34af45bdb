#pragma once

#include "certificatedata.h"
#include "certificatetemplate.h"

#include <QString>
#include <optional>

class QWidget;

// Prints the exchange certificate of one deal for one participant: reads the deal with the
// given certificate statement (P_DILER, P_ID), lays it out with the template and shows it in
// the modal preview. The archive prints its Russian template; the board its Uzbek one with
// its own statement.
class ExchangeCertificate {
public:
    // False when the statement failed; the error has then been reported and no preview shown.
    static bool Print(QWidget *parent, const QString &statement, int dealId, int participant,
                      const CertificateTemplate &layout);

    // The two steps of Print, for a caller that decides between them (the board refuses a deal
    // in which the participant is no party). Read reports a failed statement and gives nothing.
    static std::optional<CertificateData> Read(const QString &statement, int dealId, int participant,
                                               const CertificateTemplate &layout);
    static void Show(QWidget *parent, const CertificateTemplate &layout, const CertificateData &data);
};
