// What the participant holds in EUR, USD and UZS and what the order would need of each.
#include "tfrmzay.h"

#include "core/globalvars.h"
#include "core/numbertext.h"
#include "db/tdm.h"
#include "numericedit.h"
#include "swap/fixedpoint.h"
#include "swap/requiredsums.h"
#include "swaprates.h"

#include <QComboBox>
#include <QRadioButton>

// Does nothing without instrument rows or a participant code above 0. Otherwise it reopens the
// accounts query for that participant and copies the actual position of EUR, USD and UZS into
// their fields. A currency with no row keeps whatever value its field already had.
void TFrmZay::GetBalans() {
    if (!TDM::IsActiveAndHasRecord(qInst) || AppUser.us_ccl <= 0)
        return;
    SetConc(rbCon->isChecked());
    positionInstrument();
    try {
        qAcc.close();
        qAcc.paramByName(QStringLiteral("UCL")).setAsInteger(AppUser.us_ccl);
        qAcc.paramByName(QStringLiteral("VIP")).setAsInteger(0);
        qAcc.open();
    } catch (const std::exception &) {
        // No positions are shown; the exchange still checks the funds of every order.
        return;
    }
    const QList<std::pair<int, NumericEdit *>> positions = {
        {RequiredSums::EUR, EdtEUR}, {RequiredSums::USD, edtUSD}, {RequiredSums::UZS, edtUZS}};
    for (const auto &[currency, field] : positions) {
        if (qAcc.locate(QStringLiteral("AC_VIP"), DbValue::fromInt(currency)))
            field->setValue(qAcc.fieldByName(QStringLiteral("AC_FCTVIR")).asFloat());
    }
}

// Stays 0 when the query fails or returns no rows. Otherwise KO_PROC is stored as fixed point for
// the required-sum arithmetic.
void TFrmZay::ReadKomiss() {
    F_Komiss = 0;
    try {
        qKomiss.close();
        qKomiss.open();
        if (TDM::IsActiveAndHasRecord(qKomiss))
            F_Komiss = FixedPoint::fromDouble(qKomiss.fieldByName(QStringLiteral("KO_PROC")).asFloat());
    } catch (const std::exception &) {
        F_Komiss = 0;
    }
}

// The three required fields are cleared first, so a currency the result leaves empty shows nothing
// instead of an old number. The order is built from the fields' text. Currencies are filled in
// only when the selected instrument is found in qInst; otherwise they keep their defaults.
void TFrmZay::CalcReqSum() {
    for (NumericEdit *field : {EdtEURReq, edtUSDReq, edtUZSReq})
        field->clearValue();
    RequiredSums::Order order;
    order.amountText = edtValue->numberText();
    order.finalText = edtKursDeal->numberText();
    order.pointsText = edtSwap->numberText();
    order.baseText = edtKurs->numberText();
    order.sellFirst = rbSell->isChecked();
    order.participant = AppUser.us_ccl;
    order.commissionRate = F_Komiss;
    const int inId = selectedInstrument();
    if (positionInstrument()) {
        order.baseCurrency = int(qInst.fieldByName(QStringLiteral("IN_BASEACTIVE")).asInteger());
        order.payCurrency = int(qInst.fieldByName(QStringLiteral("IN_PAYACTIVE")).asInteger());
        // Asked only where it can matter, so that a sell-first order costs no extra request.
        if (!order.sellFirst && NumberTextToFloatDef(order.pointsText, 0) > 0)
            order.crossRate = SwapRates::crossRate(inId);
    }
    // Official rates by currency code reach RequiredSums through SwapRates::officialRate, passed
    // as the lookup function.
    const RequiredSums::Result need = RequiredSums::compute(order, &SwapRates::officialRate);
    const QList<std::pair<std::optional<qint64>, NumericEdit *>> fields = {
        {need.eur, EdtEURReq}, {need.usd, edtUSDReq}, {need.uzs, edtUZSReq}};
    for (const auto &[value, field] : fields) {
        if (value)
            field->setValue(FixedPoint::toDouble(*value));
    }
}
