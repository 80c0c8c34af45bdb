#pragma once

#include "core/globalvars.h"
#include "db/tdm.h"
#include "testexchange.h"

#include <gtest/gtest.h>
#include <memory>

// A data module connected as the terminal to a fresh copy of the exchange database.
class DataModuleTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static QString connectString(const TestExchange &exchange);
    // A dealer of the given participant with a known password, added as superuser.
    void addDealer(int userCode, int participant, const std::string &logon, const std::string &password);
    // Logs the session in through the server's login procedure, fills AppUser from it and lets
    // the data module take its resume token, as the login dialog does.
    void logIn(const QString &logon, const QString &password);
    // Adds the dealer and logs the session in as them.
    void logInAsNewDealer(int userCode, int participant, const std::string &logon,
                          const std::string &password);
    // A participant that has trading accounts in at least two currencies.
    int participantWithAccounts();

    std::unique_ptr<TestExchange> exchange;
    std::unique_ptr<TDM> dm;
};
