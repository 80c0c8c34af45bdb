#pragma once

#include "exchangeinvariants.h"
#include "pgconnection.h"
#include "testexchange.h"
#include "tradingsession.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A dealer of the demo exchange as the tests know it.
struct Dealer {
    std::string logon;
    std::string password;
    int userCode = 0;
    int bank = 0;
};

// Each test gets its own copy of the demo exchange. After the test, matching is run
// once more and the exchange's invariants must hold against the money counted at the
// start.
class ServerTest : public ::testing::Test {
protected:
    // Currency codes of the demo exchange.
    static constexpr int kUzs = 1;
    static constexpr int kUsd = 2;

    void SetUp() override;
    void TearDown() override;

    TestExchange &exchange() { return *m_exchange; }
    PgConnection &admin() { return *m_admin; }

    // A terminal-role connection that has not logged in.
    std::unique_ptr<TradingSession> connect();
    // A terminal-role connection logged in as the dealer; the test fails if refused.
    std::unique_ptr<TradingSession> loginAs(const Dealer &dealer);

    // Demo dealers of distinct banks, by index; each has a known password in this database.
    Dealer dealer(int index);
    int dealerCount();
    // One more dealer of the bank, with a known password.
    Dealer addDealer(int bank);
    // The user with that code, given a known password in this database.
    Dealer withKnownPassword(int userCode);

    // Gives every trading account of the dealers' banks plenty of money and counts the
    // money again, so the test can trade freely.
    void fundAllAccounts();
    // Sets what the bank may still commit in that currency on its trading account,
    // moving its actual balance by the same amount, and counts the money again.
    void setAvailable(int bank, int currency, const std::string &amount);
    std::string available(int bank, int currency);
    std::string actual(int bank, int currency);
    // A dealer of that bank from the demo list; the test fails when there is none.
    Dealer dealerOfBank(int bank);
    // A valid system competitive order of the dealer at the explicit price base + swap.
    OrderArgs order(const Dealer &dealer, int instrument, int buySale, double kol, double swap);

    // A column (or expression over the columns) of the order, as text.
    std::string orderField(long long id, const std::string &column);

    // A new tradable instrument copied from an existing one; its id.
    int addInstrument(int likeInstrument);

    // What the invariant check finds right now, seen through the superuser connection.
    std::vector<std::string> violations() { return m_invariants.violations(*m_admin); }

    // Sets the official rate the open session fixed for the currency when it opened, so a
    // test can write the money it expects as plain numbers.
    void fixRate(int currency, const std::string &rate);

    // Whether the statement, run as superuser, reads the expected text within five seconds:
    // for what another session does in its own time (a backend waiting, a backend gone).
    bool awaitScalar(const std::string &sql, const PgParams &params, const std::string &expected);

    // The instrument the tests trade by default, and its base rate.
    int usdUzs7();
    double baseRate(int instrument);

private:
    void loadDealers();

    std::unique_ptr<TestExchange> m_exchange;
    std::unique_ptr<PgConnection> m_admin;
    ExchangeInvariants m_invariants;
    std::vector<Dealer> m_dealers;
};

// One dealer, logged in for the whole test, trading one instrument.
class DealerSessionTest : public ServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The instrument the test trades, chosen before the dealer logs in.
    virtual int chooseInstrument() { return usdUzs7(); }

    int instrument = 0;
    Dealer me;
    std::unique_ptr<TradingSession> session;
};
