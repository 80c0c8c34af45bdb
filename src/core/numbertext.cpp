/*
 * Converts between number text and doubles using a decimal and a thousand separator that are read
 * from the system locale once and then kept in one shared record, which the setters overwrite.
 * Loose input goes through NormalizeNumberText and IsNumberText into the strict TextToFloat
 * reader, which rebuilds the text as a C-locale number and parses it in extended precision.
 * FloatToStr and CurrToStr go the other way and write with the current decimal separator;
 * VariantToFloatDef turns a database value into such text and reads it back.
 */
#include "core/numbertext.h"

#include "core/dbvalue.h"

#include <QLocale>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

struct Separators {
    QChar decimal;
    QChar thousand;
};

QChar firstCharOr(const QString &text, QChar fallback) {
    return text.isEmpty() ? fallback : text.at(0);
}

Separators &processSeparators() {
    // Built once on first use, with thread-safe static initialisation; an empty locale separator
    // falls back to '.' or ','.
    static Separators separators = [] {
        const QLocale system = QLocale::system();
        return Separators{firstCharOr(system.decimalPoint(), u'.'),
                          firstCharOr(system.groupSeparator(), u',')};
    }();
    return separators;
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Blanks and control characters, as the number routines have always trimmed them.
QString trimControls(const QString &text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Everything at or below the space code point counts, so tabs, line breaks and NUL are trimmed
    // as well.
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

// strtold must not see the C library's current locale: the application may have switched it to
// the user's, where the decimal point is not '.'.
long double parseCLocale(const QByteArray &number, bool &overflow) {
    // Created once and shared by every call for the rest of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    errno = 0;
    const long double value = strtold_l(number.constData(), nullptr, cLocale);
    // Only overflow to infinity counts; an underflow may also set ERANGE, but its small finite
    // result is accepted.
    overflow = errno == ERANGE && std::isinf(value);
    return value;
}

void skipBlanks(const QString &text, qsizetype &pos) {
    while (pos < text.size() && text.at(pos) == u' ')
        ++pos;
}

qsizetype takeDigits(const QString &text, qsizetype &pos, QByteArray &out) {
    const qsizetype start = pos;
    // Only ASCII digits are taken, so digits of other scripts end the run.
    while (pos < text.size() && isAsciiDigit(text.at(pos)))
        out.append(char(text.at(pos++).unicode()));
    return pos - start;
}

} // namespace

QChar DecimalSeparator() {
    return processSeparators().decimal;
}

void SetDecimalSeparator(QChar separator) {
    processSeparators().decimal = separator;
}

QChar ThousandSeparator() {
    return processSeparators().thousand;
}

void SetThousandSeparator(QChar separator) {
    processSeparators().thousand = separator;
}

QString NormalizeNumberText(const QString &text) {
    static const QString numberChars = QStringLiteral("-0123456789,.");
    QString result = text;
    // Commas become points first, so after filtering only '-', digits and '.' remain, and each
    // mark then becomes the separator. Example: "$1,234.50" becomes "1.234.50" with two
    // separators, which TextToFloat then rejects.
    result.replace(u',', u'.');
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (!numberChars.contains(result.at(i)))
            result.remove(i, 1);
    }
    const QChar separator = DecimalSeparator();
    result.replace(u',', separator);
    result.replace(u'.', separator);
    return result;
}

bool IsNumberText(const QString &text) {
    const QString trimmed = trimControls(text);
    // A lone separator is rejected here because TextToFloat would read it as zero.
    if (trimmed.isEmpty() || trimmed == u"," || trimmed == u"." || trimmed == u"-")
        return false;
    double value = 0.0;
    return TextToFloat(NormalizeNumberText(text), value);
}

QString NumberTextToDecimal(const QString &text) {
    if (!IsNumberText(text))
        return {};
    // IsNumberText leaves at most one leading sign and one separator between digits.
    QString digits = trimControls(NormalizeNumberText(text));
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    // Example: "-,5" normalizes to '-', separator, '5' and gives "-0.5"; "5," has an empty
    // fraction and gives "5".
    const qsizetype point = digits.indexOf(DecimalSeparator());
    QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const QString decimal = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    return negative ? u'-' + decimal : decimal;
}

double NumberTextToFloat(const QString &text) {
    return NumberTextToFloatDef(text, 0.0);
}

double NumberTextToFloatDef(const QString &text, double defaultValue) {
    if (!IsNumberText(text))
        return defaultValue;
    double value = 0.0;
    // The text is parsed a second time here because IsNumberText does not hand back the value.
    return TextToFloat(NormalizeNumberText(text), value) ? value : defaultValue;
}

QString UnifyDecimalSeparators(const QString &text) {
    const QChar separator = DecimalSeparator();
    QString result = text;
    result.replace(u'.', separator);
    result.replace(u',', separator);
    return result;
}

double VariantToFloatDef(const DbValue &value, double defaultValue) {
    QString text;
    switch (value.kind()) {
    case DbValue::Kind::Double:
        // The value goes through text, so a double comes back rounded to FloatToStr's 15
        // significant digits. For example, 0.1 + 0.2 returns 0.3. Infinity and NaN become text
        // that TextToFloat rejects, so they give the default.
        text = FloatToStr(value.toDouble());
        break;
    case DbValue::Kind::Currency:
        text = CurrToStr(value.currencyScaled());
        break;
    default:
        return defaultValue;
    }
    double result = 0.0;
    return TextToFloat(UnifyDecimalSeparators(text), result) ? result : defaultValue;
}

QString ReplaceAllText(const QString &text, const QString &oldPattern, const QString &newText) {
    // An empty pattern matches nothing; QString::replace would insert between every character.
    if (oldPattern.isEmpty())
        return text;
    QString result = text;
    return result.replace(oldPattern, newText, Qt::CaseSensitive);
}

QString ReplaceEachText(const QString &text, const QString &newText, const QStringList &patterns) {
    QString result = text;
    for (const QString &pattern : patterns)
        result = ReplaceAllText(result, pattern, newText);
    return result;
}

bool TextToFloat(const QString &text, double &value) {
    QByteArray number;
    qsizetype pos = 0;
    skipBlanks(text, pos);
    if (pos < text.size() && (text.at(pos) == u'+' || text.at(pos) == u'-'))
        number.append(char(text.at(pos++).unicode()));

    QByteArray integerDigits;
    QByteArray fractionDigits;
    const qsizetype integerCount = takeDigits(text, pos, integerDigits);
    bool hasSeparator = false;
    // Only the current separator is accepted: with ',' as the separator, "1.5" stops at '.' and
    // fails the end check.
    if (pos < text.size() && text.at(pos) == DecimalSeparator()) {
        hasSeparator = true;
        ++pos;
        takeDigits(text, pos, fractionDigits);
    }
    // A bare separator passes this test, so "," reads as 0.
    if (integerCount == 0 && !hasSeparator)
        return false;
    // Missing integer digits become "0", so "-,5" is built as "-0.5". The text handed to strtold
    // always uses '.'.
    number.append(integerDigits.isEmpty() ? QByteArray("0") : integerDigits);
    if (!fractionDigits.isEmpty())
        number.append('.').append(fractionDigits);

    if (pos < text.size() && (text.at(pos) == u'E' || text.at(pos) == u'e')) {
        ++pos;
        QByteArray exponent;
        if (pos < text.size() && (text.at(pos) == u'+' || text.at(pos) == u'-'))
            exponent.append(char(text.at(pos++).unicode()));
        // An 'e' without digits adds nothing, but pos has already moved past it, so "1e" and "1e+"
        // still read as 1.
        if (takeDigits(text, pos, exponent) > 0)
            number.append('e').append(exponent);
    }
    skipBlanks(text, pos);
    if (pos != text.size())
        return false;

    bool overflow = false;
    const long double extended = parseCLocale(number, overflow);
    // A value beyond the range of double turns infinite in this conversion and is rejected, even
    // when strtold reported no overflow.
    const double rounded = static_cast<double>(extended);
    if (overflow || !std::isfinite(rounded))
        return false;
    value = rounded;
    return true;
}

QString FloatToStr(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0.0)
        return QStringLiteral("0");

    // "%.14e" rounds to 15 significant digits: d.dddddddddddddde[+-]xx
    char buffer[64];
    // The sign is written separately, so only the magnitude is formatted.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    const QString formatted = QString::fromLatin1(buffer);
    const qsizetype ePos = formatted.indexOf(u'e');
    QString digits = formatted.left(ePos).remove(u'.');
    const int exponent = formatted.mid(ePos + 1).toInt();
    // Trailing zeros go, but at least one digit always stays.
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    const QChar separator = DecimalSeparator();
    QString result = value < 0 ? QStringLiteral("-") : QString();
    // Example: 1e15 gives digits "1" and exponent 15, written "1E15"; 1.5e-6 gives "1" + separator
    // + "5E-6".
    if (exponent >= 15 || exponent < -5) {
        result += digits.at(0);
        if (digits.size() > 1)
            result += separator + digits.mid(1);
        return result + u'E' + QString::number(exponent);
    }
    if (exponent >= 0) {
        // Digits are padded with zeros up to the point: 1200 gives digits "12" and exponent 3, so
        // the text is "1200".
        const QString integerPart = digits.left(exponent + 1).leftJustified(exponent + 1, u'0');
        const QString fractionPart = digits.mid(exponent + 1);
        result += integerPart;
        if (!fractionPart.isEmpty())
            result += separator + fractionPart;
        return result;
    }
    // Example: 0.00012 gives digits "12" and exponent -4, so the text is "0", the separator, three
    // zeros, then "12".
    return result + u'0' + separator + QString(-exponent - 1, u'0') + digits;
}

QString CurrToStr(qint64 scaledBy10000) {
    const bool negative = scaledBy10000 < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing.
    const quint64 magnitude = negative ? 0 - quint64(scaledBy10000) : quint64(scaledBy10000);
    // Example: -12345 gives the fraction "2345" and the text "-1" + separator + "2345"; 50000
    // gives "0000", which is chopped to nothing, so the text is just "5".
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, u'0');
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString result = negative ? QStringLiteral("-") : QString();
    result += QString::number(magnitude / 10000);
    if (!fraction.isEmpty())
        result += DecimalSeparator() + fraction;
    return result;
}
