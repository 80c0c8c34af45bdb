#pragma once

#include "orderargs.h"
#include "pgconnection.h"

#include <string>

struct CallResult {
    long long res = 0;
    std::string resStr;
};

struct ResumeResult {
    std::string newToken; // empty when refused
    long long res = 0;
    std::string resStr;
};

struct LoginResult {
    long long userCode = 0;
    long long bankCode = 0;
    std::string name;
    std::string sost;
    long long tokenVer = 0;
    long long errCode = 0;
    std::string errMess;
};

// One terminal connection: the schema role's session, calling the exchange's
// procedures the way the terminal calls them, one autocommitted call at a time.
class TradingSession {
public:
    explicit TradingSession(const std::string &conninfo);

    LoginResult login(const std::string &user, const std::string &password);
    CallResult appVer(const std::string &version);
    std::string tokenSn(long long userCode);
    // A resume token for this logged-in session; empty when the server gives none.
    std::string newResume();
    ResumeResult resume(const std::string &token);

    CallResult addBs(const OrderArgs &order);
    CallResult addBs(const PgParams &twelveValues);
    CallResult recall(long long buId);
    CallResult doDeal();
    CallResult refillDzrg();

    PgConnection &connection() { return m_conn; }

private:
    CallResult resultOf(const std::string &sql, const PgParams &params);

    PgConnection m_conn;
};
