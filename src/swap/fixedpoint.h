#pragma once

#include <QtGlobal>

// Money as the exchange counts it: a 64-bit integer holding the value times 10 000. Products
// are formed in extended precision and rounded once, ties to even, so that a requirement
// shown to the dealer is the one the exchange works out from the same numbers.
class FixedPoint {
public:
    static constexpr qint64 Scale = 10000;

    static qint64 fromDouble(double value);
    static double toDouble(qint64 scaled);
    // a × b, both scaled; the result scaled.
    static qint64 product(qint64 a, qint64 b);
    // a × b × c, all scaled; the result scaled.
    static qint64 product(qint64 a, qint64 b, qint64 c);
    // a + b, both scaled. Like the products, it stays at the end of the range it would pass.
    static qint64 sum(qint64 a, qint64 b);
};
