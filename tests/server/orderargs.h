/*
 * Holds the twelve values of a new order and turns them into text binds: integers with
 * std::to_string, swap and amount with two decimals, base rate with four, so 12.5 is sent as
 * "12.50" and 12500 as "12500.0000".
 */
#pragma once

#include "pgconnection.h"

#include <cstdio>
#include <string>

// The twelve values the terminal binds for a new order, in the procedure's order.
struct OrderArgs {
    int ccl = 0;
    int cus = 0;
    int ccl2 = 0;
    int cvi = 0;
    int buySale = 1;
    int type = 1;
    int mark = 1;
    int costType = 1;
    double swap = 0;
    int part = 1;
    double kol = 0;
    double baseK = 0;

    PgParams binds() const {
        return {std::to_string(ccl),     std::to_string(cus),  std::to_string(ccl2), std::to_string(cvi),
                std::to_string(buySale), std::to_string(type), std::to_string(mark), std::to_string(costType),
                fixed(swap, 2),          std::to_string(part), fixed(kol, 2),        fixed(baseK, 4)};
    }

    static std::string fixed(double value, int decimals) {
        char text[64];
        // Fixed-point formatting always writes the decimals, so 1000 is sent as "1000.00".
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }
};
