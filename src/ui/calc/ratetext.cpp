/*
 * Formats rates to four decimals with the regional separator and reads them back. When no number
 * results, it throws ConversionError with a Russian message that names the field or quotes the
 * server's text.
 */
#include "ratetext.h"

#include "core/displayformat.h"
#include "core/numbertext.h"

#include <algorithm>

RateText::ConversionError::ConversionError(const QString &message)
    : std::runtime_error(message.toStdString()) {}

QString RateText::ConversionError::message() const {
    return QString::fromStdString(what());
}

QString RateText::FormatRate4(double value) {
    return FormatFloat(QStringLiteral("#,##0.0000"), value).replace(u'.', DecimalSeparator());
}

double RateText::RateTextToFloat(const QString &text, const QString &caption) {
    const QChar separator = DecimalSeparator();
    QString kept = text;
    // Going from the end keeps the indices yet to visit in place as characters drop out; only
    // Latin-1 digits, '-', '.' and ',' stay.
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const QChar c = kept.at(i);
        const bool wanted = c.unicode() <= 255 && (c == u'-' || c == u'.' || c == u',' || c.isDigit());
        if (!wanted)
            kept.remove(i, 1);
    }
    // Either sign is a decimal one, as the dealer types it; where both stand, as in a rate the
    // window showed with grouping ("12,850.4500"), the last one is.
    const qsizetype lastSign = std::max(kept.lastIndexOf(u','), kept.lastIndexOf(u'.'));
    if (lastSign >= 0) {
        const QChar grouping = kept.at(lastSign) == u',' ? u'.' : u',';
        // E.g. "12,850.4500": the last sign is '.', so the commas before it go, giving
        // "12850.4500"; in "1,5" the comma is last and nothing is removed.
        kept = kept.left(lastSign).remove(grouping) + kept.mid(lastSign);
    }
    kept = ReplaceEachText(kept, QString(separator), {QStringLiteral(","), QStringLiteral(".")});
    double value = 0;
    if (TextToFloat(kept, value))
        return value;
    // A field of blanks gets the shorter message, which only asks for a number.
    if (text.trimmed().isEmpty())
        throw ConversionError(QStringLiteral("Введите число в поле «%1».").arg(caption));
    throw ConversionError(QStringLiteral("Введите число в поле «%1»: «%2» не число.").arg(caption, text));
}

double RateText::AnswerToFloat(const QString &text) {
    double value = 0;
    if (TextToFloat(text, value))
        return value;
    if (text.isEmpty())
        throw ConversionError(QStringLiteral("Сервер БД не дал курса: расчёт не выполнен."));
    throw ConversionError(QStringLiteral("Сервер БД дал вместо курса «%1»: расчёт не выполнен.").arg(text));
}
