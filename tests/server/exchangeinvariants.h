#pragma once

#include "pgconnection.h"

#include <map>
#include <string>
#include <vector>

// What must hold in the exchange database whatever the sessions did: money is
// neither made nor lost, every order's fills add up, nothing goes below zero, no
// matchable pair is left resting after matching, and every deal is priced at the
// points of the order that was there first. Read with a superuser connection.
class ExchangeInvariants {
public:
    // Remembers the money per currency; later checks compare against it.
    void takeBaseline(PgConnection &admin);
    // One line per broken rule; empty when everything holds.
    std::vector<std::string> violations(PgConnection &admin) const;

private:
    static std::map<std::string, std::string> moneyByCurrency(PgConnection &admin);

    std::map<std::string, std::string> m_money;
};
