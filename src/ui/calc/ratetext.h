#pragma once

#include <QString>
#include <stdexcept>

// Rates as the calculator shows and reads them: four decimals with the regional separators,
// and a reader that forgives blanks, grouping and either decimal sign but refuses what is not
// a number.
class RateText {
public:
    // A text that had to be a number and was not; the calculation it stopped says so in Russian.
    class ConversionError : public std::runtime_error {
    public:
        explicit ConversionError(const QString &message);
        QString message() const;
    };

    static QString FormatRate4(double value);
    // A rate typed or shown in a field; the caption names the field in the error.
    static double RateTextToFloat(const QString &text, const QString &caption); // throws ConversionError
    // A value as the exchange sent it, read with the regional number reader.
    static double AnswerToFloat(const QString &text); // throws ConversionError
};
