#pragma once

#include "core/dbvalue.h"
#include "localclock.h"

#include <QByteArray>
#include <libpq-fe.h>

// Conversions between the server's text representation of a value and the tagged value.
namespace PgValue {

// The kind a column of this type arrives as. NUMERIC with at most four decimals is currency;
// NUMERIC with more or with no declared scale is double.
DbValue::Kind kindOf(Oid type, int typmod);

// A value from its text as the server sent it (never null: null is told apart by the caller).
DbValue fromText(const char *text, int length, Oid type, int typmod);
// The same for a kind already looked up, with a clock that may be kept across the values of a
// column.
DbValue fromText(QByteArrayView text, DbValue::Kind kind, LocalClock &clock);

// Exact reading of a decimal text into a currency value (times 10 000, rounded half away from
// zero past the fourth decimal). False when the text is not a decimal number or overflows.
bool parseCurrency(QByteArrayView text, qint64 &scaled);

// The text to send for a value; '.' as decimal point, ISO dates. The value must not be null.
QByteArray toText(const DbValue &value);

} // namespace PgValue
