#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// What an order needs at its first leg in EUR, USD and UZS, commission included, in the
// exchange's fixed-point arithmetic. Fields that the order does not need stay empty.
class RequiredSums {
public:
    static constexpr int UZS = 1;
    static constexpr int USD = 2;
    static constexpr int EUR = 20;
    // This participant never pays commission.
    static constexpr int CommissionFree = 25;

    // The order as the window shows it: the four numbers as their fields display them.
    struct Order {
        QString amountText;
        QString finalText;
        QString pointsText;
        QString baseText;
        bool sellFirst = true;
        int baseCurrency = 0; // 0: no instrument selected
        int payCurrency = 0;
        int participant = 0;
        // The exchange reserves a buy-first order at no less than the instrument's cross rate.
        double crossRate = 0.0;
        qint64 commissionRate = 0; // fixed point
    };

    struct Result {
        std::optional<qint64> eur; // fixed point
        std::optional<qint64> usd;
        std::optional<qint64> uzs;
        bool operator==(const Result &) const = default;
    };

    // Asked for the official rate (UZS per unit) of the base currency only when it is needed.
    using OfficialRate = std::function<double(int currencyCode)>;

    static Result compute(const Order &order, const OfficialRate &officialRate);
};
