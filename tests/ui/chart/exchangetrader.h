#pragma once

#include <libpq-fe.h>
#include <string>

class TestExchange;

// A dealer of another bank trading through the exchange's own routines on a connection of
// its own, as that bank's terminal would.
class ExchangeTrader {
public:
    ExchangeTrader(TestExchange &exchange, const char *logon, const char *password, int participant);
    ~ExchangeTrader();
    ExchangeTrader(const ExchangeTrader &) = delete;
    ExchangeTrader &operator=(const ExchangeTrader &) = delete;

    // A competitive order with explicit points (buySale 1 sell/buy, 0 buy/sell), system unless
    // addressed; returns its id and throws when the exchange refuses it.
    int order(int instrument, int buySale, int points, int amount, int addressee = 0);
    // Runs the exchange's matching; returns the number of deals made.
    int match();

private:
    std::string call(const std::string &sql);

    PGconn *m_conn;
    std::string m_participant;
    std::string m_user;
};
