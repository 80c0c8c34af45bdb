#include "widestvalue.h"

namespace {

bool isNumber(DbValue::Kind kind) {
    return kind == DbValue::Kind::Integer || kind == DbValue::Kind::Double || kind == DbValue::Kind::Currency;
}

} // namespace

// Numbers are compared as doubles, and the first number sets both the high and the low. Of other
// non-text values only the first is kept. Texts compete by length, and since the length starts at
// -1, the first text, even an empty one, replaces a date kept before it.
void WidestValue::take(const DbValue &value) {
    const DbValue::Kind kind = value.kind();
    if (kind == DbValue::Kind::Null)
        return;
    if (isNumber(kind)) {
        const double number = value.toDouble();
        if (m_high.isNull() || number > m_highNumber) {
            m_high = value;
            m_highNumber = number;
        }
        if (m_low.isNull() || number < m_lowNumber) {
            m_low = value;
            m_lowNumber = number;
        }
        return;
    }
    // Dates and times print in one width; only a text's length varies.
    if (kind != DbValue::Kind::Text) {
        if (m_longest.isNull())
            m_longest = value;
        return;
    }
    const qsizetype length = value.toText().size();
    if (length > m_longestLength) {
        m_longest = value;
        m_longestLength = length;
    }
}

void WidestValue::merge(const WidestValue &other) {
    // Feeding the other's candidates through take gives the same widest values as having seen both
    // value runs.
    for (const DbValue &value : other.candidates())
        take(value);
}

QList<DbValue> WidestValue::candidates() const {
    QList<DbValue> values;
    // The same value can appear twice, as high and low, when only one number was seen.
    for (const DbValue &value : {m_high, m_low, m_longest}) {
        if (!value.isNull())
            values << value;
    }
    return values;
}
