/*
 * Reads single values from the exchange database through DM and turns each into a number. Numeric
 * kinds pass straight through, and text is parsed with 0 as the fallback. finalRateFor falls back
 * to FailedFormula instead. sessionAverage first reads the open session number and the
 * instrument's deal count as whole numbers, and throws ConversionError if either is not one.
 */
#include "swaprates.h"

#include "core/dbvalue.h"
#include "core/numbertext.h"
#include "db/tdm.h"
#include "order_statements.h"

namespace {

// Trims before parsing, so " 42 " gives 42. Empty text or text such as "3.5" throws instead of
// giving 0.
qint64 wholeNumber(const QString &text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw SwapRates::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace

SwapRates::ConversionError::ConversionError(const QString &text)
    : std::runtime_error(text.toStdString()) {}

QString SwapRates::ConversionError::message() const {
    return QString::fromStdString(what());
}

double SwapRates::numberOrZero(const DbValue &value) {
    switch (value.kind()) {
    case DbValue::Kind::Integer:
    case DbValue::Kind::Double:
    case DbValue::Kind::Currency:
        return value.toDouble();
    case DbValue::Kind::Text:
        return NumberTextToFloatDef(value.toText(), 0.0);
    default:
        return 0.0;
    }
}

double SwapRates::crossRate(int inId) {
    return numberOrZero(DM->GetVarValue(OrderSql::crossKursSql(inId)));
}

double SwapRates::finalRate(int inId) {
    return numberOrZero(DM->GetVarValue(OrderSql::finCourseSql(inId)));
}

double SwapRates::finalRateFor(int inId, double base) {
    return VariantToFloatDef(DM->GetVarValue(OrderSql::finByBaseCourseSql(inId, base)), FailedFormula);
}

double SwapRates::officialRate(int currencyCode) {
    return NumberTextToFloatDef(DM->GetStrValue(OrderSql::kursSql(currencyCode)), 0.0);
}

std::optional<double> SwapRates::sessionAverage(int inId) {
    const qint64 session = wholeNumber(DM->GetStrValue(OrderSql::CurTorgNumSql));
    const qint64 deals = wholeNumber(DM->GetStrValue(OrderSql::dealCountSql(inId, session)));
    // A count of zero or below means there is no average, and the average query is never sent.
    if (deals <= 0)
        return std::nullopt;
    return NumberTextToFloatDef(DM->GetStrValue(OrderSql::avgSwapSql(inId, session)), 0.0);
}
