#pragma once

#include "core/dbvalue.h"

#include <QList>
#include <QString>

class DbQuery;

// What a certificate prints: the participant it is made for, the dealer's name and the rows of
// the certificate query, each with the commission of the participant's side.
struct CertificateData {
    struct Deal {
        DbValue number; // DE_PP
        DbValue tradingDay;
        QString instrument;
        DbValue baseRate;
        DbValue swapPoints;
        QString firstDirection;
        QString secondDirection;
        DbValue amount;
        DbValue firstSum;
        DbValue commission;
        DbValue secondValueDate;
        DbValue secondSum;
        DbValue income;
    };

    int participant = 0;
    QString dealerName;
    QList<Deal> deals;

    // The rows of an open certificate query. The dealer's name is BANKNAME of the first row
    // when the query has that column; otherwise it stays empty for the caller to fill.
    static CertificateData read(DbQuery &query, int participant);
};
