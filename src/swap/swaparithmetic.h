#pragma once

// The numbers the order window derives from an order's rates, points, amount and days. The
// rate formulas themselves belong to the exchange (SwapRates asks for them).
class SwapArithmetic {
public:
    // The day basis of the yield is 365 for every currency pair.
    static constexpr double YearDays = 365.0;

    static double finalRate(double base, double points) { return base + points; }
    // The points a final rate carries over its base rate.
    static double points(double finalRate, double base) { return finalRate - base; }
    // The same amount is income or expense, depending on the order's direction.
    static double incomeOrExpense(double amount, double points) { return amount * points; }
    static double counterSum(double amount, double base) { return amount * base; }
    // Percent a year; 0 rather than a division by zero when base or days is 0.
    static double annualYield(double points, double base, double days);
};
