#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class DbValue;

// The process-wide regional separators. They are read from QLocale::system() on first use and
// never changed by the program itself; the setters exist so tests can pin them.
QChar DecimalSeparator();
void SetDecimalSeparator(QChar separator);
QChar ThousandSeparator();
void SetThousandSeparator(QChar separator);

// Keeps only a sign, digits and separators; every '.' or ',' becomes the decimal separator.
QString NormalizeNumberText(const QString &text);
bool IsNumberText(const QString &text);
double NumberTextToFloat(const QString &text);
double NumberTextToFloatDef(const QString &text, double defaultValue);
QString UnifyDecimalSeparators(const QString &text);
// The number an acceptable number text stands for, written as the exchange reads a decimal
// ('-', digits, '.'): exactly the digits of the text, never a double's binary expansion of them.
// Empty when the text is no number.
QString NumberTextToDecimal(const QString &text);
// Only floating-point and currency values are read; every other kind gives the default.
double VariantToFloatDef(const DbValue &value, double defaultValue);

QString ReplaceAllText(const QString &text, const QString &oldPattern, const QString &newText);
QString ReplaceEachText(const QString &text, const QString &newText, const QStringList &patterns);

// The strict number reader: optional blanks, sign, digits, decimal separator, digits, exponent,
// blanks and nothing else. The value is built in extended precision and then rounded to double.
bool TextToFloat(const QString &text, double &value);

// General number format: at most 15 significant digits, exponent form for very large or very
// small magnitudes, the process decimal separator and no thousands separator.
QString FloatToStr(double value);
// A currency amount (scaled by 10 000) with up to four decimals, trailing zeros dropped.
QString CurrToStr(qint64 scaledBy10000);
