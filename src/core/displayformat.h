#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// Display formats of numeric fields: picture formats such as ",0.00;-,0.00" or "#,##0.0000"
// (sections for positive, negative and zero values; '0' a digit, '#' an optional digit, ','
// anywhere before the point groups thousands) and the numeric format "%W.Pn" (grouped, P
// decimals, at least W characters). Halves round away from zero. An empty format gives the
// general number format.
QString FormatFloat(const QString &format, double value);
QString FormatFloat(const QString &format, double value, const QLocale &locale);

// Date and time formats such as "dd.mm.yyyy" and "hh:nn:ss": "d", "m", "yy" and "yyyy" for the
// date, "h", "n" (or "m" after an hour), "s" and "zzz" for the time, quoted text kept as is.
QString FormatDateTime(const QString &format, const QDateTime &value);
QString FormatDateTime(const QString &format, const QDate &value);
