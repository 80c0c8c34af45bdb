#include "fixedpoint.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 Largest = std::numeric_limits<qint64>::max();
constexpr qint64 Smallest = std::numeric_limits<qint64>::min();

// The current rounding mode is the default one, to nearest with ties to even. A value beyond
// the 64-bit range stays at its end rather than wrapping round: an amount too large to count
// must never come out as a small or negative requirement that the funds check lets through.
qint64 roundEven(long double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<long double>(Largest))
        return Largest;
    if (value <= static_cast<long double>(Smallest))
        return Smallest;
    return qint64(std::llrint(value));
}

} // namespace

qint64 FixedPoint::fromDouble(double value) {
    return roundEven(static_cast<long double>(value) * Scale);
}

double FixedPoint::toDouble(qint64 scaled) {
    return double(static_cast<long double>(scaled) / Scale);
}

qint64 FixedPoint::product(qint64 a, qint64 b) {
    return roundEven(static_cast<long double>(a) * b / Scale);
}

qint64 FixedPoint::product(qint64 a, qint64 b, qint64 c) {
    return roundEven(static_cast<long double>(a) * b * c / (static_cast<long double>(Scale) * Scale));
}

qint64 FixedPoint::sum(qint64 a, qint64 b) {
    qint64 result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return a > 0 ? Largest : Smallest;
    return result;
}
