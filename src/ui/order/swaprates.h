#pragma once

#include <optional>
#include <stdexcept>

class DbValue;
class QString;

// The rates the order window asks the exchange for, each read the way the window relies on:
// a failed request gives 0, or -9999 for a final rate worked out from a typed base rate.
class SwapRates {
public:
    // What a final rate by the formula shows when the exchange could not give one.
    static constexpr double FailedFormula = -9999.0;

    // An answer that had to be a whole number and was not.
    class ConversionError : public std::runtime_error {
    public:
        explicit ConversionError(const QString &text);
        QString message() const;
    };

    static double crossRate(int inId);
    static double finalRate(int inId);
    static double finalRateFor(int inId, double base);
    // UZS per unit of the currency.
    static double officialRate(int currencyCode);
    // Average swap points of the instrument's deals in the open session; none without deals.
    // Throws ConversionError when the session number or the count is not a whole number.
    static std::optional<double> sessionAverage(int inId);

    // A single value as R1 and R3 read it: a number, or 0.
    static double numberOrZero(const DbValue &value);
};
