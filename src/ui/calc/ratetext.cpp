#include "ratetext.h"

#include "core/displayformat.h"
#include "core/numbertext.h"

RateText::ConversionError::ConversionError(const QString &text)
    : std::runtime_error(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString()) {
}

QString RateText::ConversionError::message() const {
    return QString::fromStdString(what());
}

QString RateText::FormatRate4(double value) {
    return FormatFloat(QStringLiteral("#,##0.0000"), value).replace(u'.', DecimalSeparator());
}

double RateText::RateTextToFloat(const QString &text) {
    const QChar separator = DecimalSeparator();
    QString kept = text;
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const QChar c = kept.at(i);
        const bool wanted = c.unicode() <= 255 && (c == u'-' || c == u'.' || c.isDigit() || c == separator);
        if (!wanted)
            kept.remove(i, 1);
    }
    kept.remove(u' ');
    kept = ReplaceEachText(kept, QString(separator), {QStringLiteral(","), QStringLiteral(".")});
    return AnswerToFloat(kept);
}

double RateText::AnswerToFloat(const QString &text) {
    double value = 0;
    if (!TextToFloat(text, value))
        throw ConversionError(text);
    return value;
}
