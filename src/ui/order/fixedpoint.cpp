#include "fixedpoint.h"

#include <cmath>

namespace {

// The current rounding mode is the default one, to nearest with ties to even.
qint64 roundEven(long double value) {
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
