/*
 * Formats doubles by format strings and date-times by letter patterns for display. FormatFloat
 * picks its path by the format: NaN and infinity get fixed words, and an empty format uses
 * FloatToStr. A format starting with % is a width-and-precision pattern, and anything else is read
 * as up to three semicolon-separated pictures for positive, negative and zero values. Both numeric
 * paths round through roundDecimal, which works on the value's decimal digits. Separators come
 * either from the process or from a QLocale.
 */
#include "core/displayformat.h"

#include "core/numbertext.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Separators {
    QString decimal;
    QString group;
};

// A non-negative number rounded to a fixed count of decimals, as decimal digits.
struct RoundedNumber {
    QString integer;  // without leading zeros; empty for zero
    QString fraction; // exactly the requested count of digits
    bool isZero() const { return integer.isEmpty() && fraction.count(u'0') == fraction.size(); }
};

// Rounds through 18 significant digits, the precision the display formats have always used,
// so that 0.125 shows as 0.13 while a double just below a half still rounds down.
RoundedNumber roundDecimal(double magnitude, int decimals) {
    RoundedNumber result;
    if (magnitude == 0.0) {
        result.fraction = QString(decimals, u'0');
        return result;
    }
    char buffer[64];
    // %.17e prints 18 significant digits, one before the point and 17 after, and the exponent
    // tells how many stand before the decimal point. For 0.125 the text is
    // 1.25000000000000000e-01, so digits is 125000000000000000 and integerCount is 0.
    std::snprintf(buffer, sizeof buffer, "%.17e", magnitude);
    const QString formatted = QString::fromLatin1(buffer);
    const qsizetype ePos = formatted.indexOf(u'e');
    QString digits = formatted.left(ePos).remove(u'.');
    int integerCount = formatted.mid(ePos + 1).toInt() + 1; // digits before the point

    // keep counts the digits that survive. With 0.125 and 2 decimals it is 2, and the 5 at that
    // position rounds 12 up to 13, giving the fraction 13.
    const int keep = integerCount + decimals;
    // A value too small to reach even the digit after the last decimal, such as 0.0004 with 2
    // decimals (keep -1), loses all its digits and reads as zero.
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool roundUp = digits.at(keep) >= u'5';
        digits.truncate(keep);
        if (roundUp) {
            // The carry runs left over nines. When it passes the first digit, a leading 1 is added
            // and the point moves one place right. So 0.996 with 2 decimals gives integer 1 and
            // fraction 00, and 0.006 (keep 0) gives 0.01.
            qsizetype i = digits.size() - 1;
            while (i >= 0 && digits.at(i) == u'9')
                digits[i--] = u'0';
            if (i >= 0) {
                digits[i] = QChar(digits.at(i).unicode() + 1);
            } else {
                digits.prepend(u'1');
                ++integerCount;
            }
        }
    }
    // Place the digits around the point.
    if (integerCount > 0) {
        // Integer places beyond the available digits are filled with zeros, as for 1e20, whose 18
        // digits stand for 21 integer places.
        result.integer = digits.left(integerCount).leftJustified(integerCount, u'0');
        result.fraction = digits.mid(integerCount);
    } else {
        // Below one the integer part stays empty, and -integerCount zeros lead the fraction.
        result.fraction = QString(-integerCount, u'0') + digits;
    }
    // Pads with zeros when the value had fewer digits than requested, and cuts the surplus zeros
    // when keep was negative.
    result.fraction = result.fraction.leftJustified(decimals, u'0', true);
    while (result.integer.startsWith(u'0'))
        result.integer.remove(0, 1);
    return result;
}

QString grouped(const QString &integer, const QString &separator) {
    QString result = integer;
    // Inserts from the right end leftwards, so earlier positions stay valid, and never in front:
    // 1234567 becomes 1,234,567 while 123 stays as it is.
    for (qsizetype pos = result.size() - 3; pos > 0; pos -= 3)
        result.insert(pos, separator);
    return result;
}

struct Picture {
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool thousands = false;
};

// Literal text before the first placeholder (0 # . ,) becomes the prefix, and all later literal
// text, including any between placeholders, becomes the suffix. A 0 before the point adds a
// required integer digit, and a comma before the point turns on grouping. Each 0 or # after the
// point adds an allowed decimal, and a 0 makes every decimal up to it required. So $#,##0.0# gives
// prefix $, grouping, one integer digit, one required and two allowed decimals.
Picture parsePicture(const QString &section) {
    Picture picture;
    bool started = false;
    bool afterPoint = false;
    QString literal;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            literal += section.mid(i + 1, stop - i - 1);
            // Jumps to the closing quote, which the loop increment then passes; an unclosed quote
            // takes the rest of the section.
            i = stop;
            continue;
        }
        if (c != u'0' && c != u'#' && c != u'.' && c != u',') {
            literal += c;
            continue;
        }
        if (!started) {
            picture.prefix = literal;
            literal.clear();
            started = true;
        }
        if (c == u',' && !afterPoint) {
            picture.thousands = true;
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u'0' && !afterPoint) {
            ++picture.minIntegerDigits;
        } else if (afterPoint && c != u',') {
            ++picture.maxDecimals;
            if (c == u'0')
                picture.minDecimals = picture.maxDecimals;
        }
    }
    // A section with no placeholder at all is taken wholly as prefix.
    if (started)
        picture.suffix = literal;
    else
        picture.prefix = literal;
    return picture;
}

QString formatPicture(const Picture &picture, const RoundedNumber &number, const Separators &separators) {
    // Zeros are added only up to the required integer digits, so #.## shows 0.5 as .5.
    QString integer = number.integer.rightJustified(picture.minIntegerDigits, u'0');
    if (picture.thousands)
        integer = grouped(integer, separators.group);
    QString fraction = number.fraction;
    // Trailing zeros are dropped down to the required decimals: 0.0# shows 1.20 as 1.2 and 1.00 as
    // 1.0.
    while (fraction.size() > picture.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    QString result = picture.prefix + integer;
    if (!fraction.isEmpty())
        result += separators.decimal + fraction;
    return result + picture.suffix;
}

QStringList splitSections(const QString &format) {
    QStringList sections{QString()};
    QChar quote;
    // A semicolon inside quotes stays in its section, and the quote characters are kept for
    // parsePicture to read.
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

QString formatSections(const QString &format, double value, const Separators &separators) {
    const QStringList sections = splitSections(format);
    const bool negative = value < 0;
    // A negative value whose own section is non-empty uses that section without a minus sign, so
    // 0.00;(0.00) shows -1.5 as (1.50). An empty second section falls back to the first with a
    // minus.
    const bool useNegativeSection = negative && sections.size() > 1 && !sections.at(1).isEmpty();
    const Picture picture = parsePicture(useNegativeSection ? sections.at(1) : sections.at(0));
    const RoundedNumber number = roundDecimal(std::fabs(value), picture.maxDecimals);

    // What rounds to zero shows as zero, without a sign.
    if (number.isZero()) {
        // The zero test follows rounding with the chosen picture, so -0.001 under 0.00 shows 0.00
        // without a sign. A non-empty third section replaces the picture for such values.
        const bool hasZeroSection = sections.size() > 2 && !sections.at(2).isEmpty();
        const Picture zero = parsePicture(hasZeroSection ? sections.at(2) : sections.at(0));
        return formatPicture(zero, roundDecimal(0.0, zero.maxDecimals), separators);
    }
    const QString text = formatPicture(picture, number, separators);
    return negative && !useNegativeSection ? u'-' + text : text;
}

// "%W.Pn": grouped thousands, P decimals, padded with blanks to W characters.
QString formatNumberPattern(const QString &format, double value, const Separators &separators) {
    static const QRegularExpression pattern(QStringLiteral("^%(-?)(\\d*)(?:\\.(\\d*))?[nN]$"));
    const QRegularExpressionMatch match = pattern.match(format);
    if (!match.hasMatch())
        return format;
    // A double holds no more than 17 significant digits and no display is wider than a screen:
    // beyond these bounds a pattern would only make the program allocate and wait.
    constexpr int MaxDecimals = 18;
    constexpr int MaxWidth = 1024;
    // An empty width reads as 0, which leaves the text unpadded.
    const int width = std::min(match.captured(2).toInt(), MaxWidth);
    // Without a .P part the default is 2 decimals. A bare point, as in %10.n, captures empty text
    // and gives 0.
    const int decimals = match.captured(3).isNull() ? 2 : std::min(match.captured(3).toInt(), MaxDecimals);
    const RoundedNumber number = roundDecimal(std::fabs(value), decimals);
    QString text = grouped(number.integer.isEmpty() ? QStringLiteral("0") : number.integer, separators.group);
    if (decimals > 0)
        text += separators.decimal + number.fraction;
    if (value < 0 && !number.isZero())
        text.prepend(u'-');
    // A leading - pads on the right, otherwise on the left, and a longer text is never cut: %12.2n
    // shows -1234.5 as three blanks followed by -1,234.50.
    return match.captured(1).isEmpty() ? text.rightJustified(width, u' ') : text.leftJustified(width, u' ');
}

QString formatFloat(const QString &format, double value, const Separators &separators) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (format.isEmpty())
        return FloatToStr(value).replace(DecimalSeparator(), separators.decimal);
    if (format.startsWith(u'%'))
        return formatNumberPattern(format, value, separators);
    return formatSections(format, value, separators);
}

int countRun(const QString &format, qsizetype pos) {
    // Counts the run of the letter at pos ignoring case, so Mm counts as 2.
    int count = 1;
    while (pos + count < format.size() && format.at(pos + count).toLower() == format.at(pos).toLower())
        ++count;
    return count;
}

QString twoDigits(int value, int count) {
    // Two or more letters pad to two digits, and longer runs such as ddd still give two; a single
    // letter gives the number as it is.
    return count >= 2 ? QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')) : QString::number(value);
}

} // namespace

QString FormatFloat(const QString &format, double value) {
    return formatFloat(format, value, {QString(DecimalSeparator()), QString(ThousandSeparator())});
}

QString FormatFloat(const QString &format, double value, const QLocale &locale) {
    return formatFloat(format, value, {locale.decimalPoint(), locale.groupSeparator()});
}

QString FormatDateTime(const QString &format, const QDateTime &value) {
    const QDate date = value.date();
    const QTime time = value.time();
    QString result;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            result += format.mid(i + 1, stop - i - 1);
            // Quoted text is copied without its quotes, and i moves past the closing quote; an
            // unclosed quote copies the rest of the format.
            i = stop + 1;
            continue;
        }
        const int count = countRun(format, i);
        if (lower == u'y') {
            // Three or more y give the full year padded to four digits, while one or two give its
            // last two digits.
            result += count >= 3 ? QStringLiteral("%1").arg(date.year(), 4, 10, QChar(u'0'))
                                 : twoDigits(date.year() % 100, 2);
        } else if (lower == u'm') {
            // m means minutes when the letter run before it was h, and months otherwise. So in
            // hh:mm it gives minutes and in dd.mm.yy the month; n always gives minutes.
            result += twoDigits(afterHour ? time.minute() : date.month(), count);
        } else if (lower == u'd') {
            result += twoDigits(date.day(), count);
        } else if (lower == u'h') {
            result += twoDigits(time.hour(), count);
        } else if (lower == u'n') {
            result += twoDigits(time.minute(), count);
        } else if (lower == u's') {
            result += twoDigits(time.second(), count);
        } else if (lower == u'z') {
            result += count >= 3 ? QStringLiteral("%1").arg(time.msec(), 3, 10, QChar(u'0'))
                                 : QString::number(time.msec());
        } else {
            // Any other character, letter or not, is copied as many times as its run repeats.
            result += QString(count, c);
        }
        // Only letters move afterHour, so a separator such as : between hh and mm keeps it set.
        if (lower.isLetter())
            afterHour = lower == u'h';
        i += count;
    }
    return result;
}

QString FormatDateTime(const QString &format, const QDate &value) {
    // A bare date formats as that date at midnight.
    return FormatDateTime(format, QDateTime(value, QTime(0, 0)));
}
