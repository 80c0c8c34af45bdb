/*
 * Yield is the percent a year that the points earn on the base rate over the deal's days, on a
 * 365-day basis.
 */
#include "swaparithmetic.h"

double SwapArithmetic::annualYield(double points, double base, double days) {
    if (base == 0.0 || days == 0.0)
        return 0.0;
    return points * 100.0 * YearDays / (base * days);
}
