/*
 * Works out what an order needs at its first leg from the texts its fields display. Incomplete
 * orders and orders with a non-positive amount or points give an empty Result. Otherwise it picks
 * the currency paid at the first leg and adds commission in UZS unless the participant is exempt.
 * It places each sum in the optional field of its currency.
 */
#include "requiredsums.h"

#include "core/numbertext.h"
#include "fixedpoint.h"

#include <algorithm>

namespace {

// Blank, unparsable or zero amount or final text, or an unset instrument or participant, makes the
// order incomplete.
bool complete(const RequiredSums::Order &order) {
    return !order.amountText.trimmed().isEmpty() && !order.finalText.trimmed().isEmpty() &&
           NumberTextToFloatDef(order.amountText, 0) != 0 && NumberTextToFloatDef(order.finalText, 0) != 0 &&
           order.baseCurrency > 0 && order.participant > 0;
}

} // namespace

RequiredSums::Result RequiredSums::compute(const Order &order, const OfficialRate &officialRate) {
    Result result;
    if (!complete(order))
        return result;
    const qint64 amount = FixedPoint::fromDouble(NumberTextToFloatDef(order.amountText, 0));
    if (amount <= 0 || NumberTextToFloatDef(order.pointsText, 0) <= 0)
        return result;

    int currency = order.baseCurrency;
    qint64 need = amount;
    // Buy-first pays payCurrency: amount 1000 with base 12500.5 and cross rate 12600 takes the
    // larger rate, giving 12 600 000.
    if (!order.sellFirst) {
        currency = order.payCurrency;
        const qint64 base = FixedPoint::fromDouble(NumberTextToFloatDef(order.baseText, 0));
        need = FixedPoint::product(amount, std::max(base, FixedPoint::fromDouble(order.crossRate)));
    }
    qint64 commission = 0;
    if (order.participant != CommissionFree) {
        const qint64 rate = FixedPoint::fromDouble(officialRate(order.baseCurrency));
        // All three factors are scaled, so the result is in UZS: amount 1000 × rate 12500 ×
        // commission 0.001 gives 12 500.
        commission = FixedPoint::product(amount, rate, order.commissionRate);
    }

    if (currency == EUR)
        result.eur = need;
    else if (currency == USD)
        result.usd = need;
    // Once past the early returns, uzs is always set, to 0 for an exempt participant, while eur
    // and usd stay empty unless they are the first-leg currency.
    result.uzs = currency == UZS ? FixedPoint::sum(need, commission) : commission;
    return result;
}
