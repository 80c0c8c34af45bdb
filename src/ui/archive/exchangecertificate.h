#pragma once

#include "certificatetemplate.h"

#include <QString>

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
};
