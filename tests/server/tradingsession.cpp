/*
 * Wraps one connection and turns each exchange procedure call into a typed result by reading OUT
 * parameters, by name, from row 0 of the CALL's result. Placeholders such as NULL, "0" and "" are
 * bound for the OUT arguments. addBs, recall, doDeal and refillDzrg share resultOf, which reads
 * res and resstr.
 */
#include "tradingsession.h"

TradingSession::TradingSession(const std::string &conninfo)
    : m_conn(conninfo) {}

LoginResult TradingSession::login(const std::string &user, const std::string &password) {
    // The seven NULLs fill the procedure's OUT arguments, which are read back by name below.
    const PgResult row = m_conn.exec("CALL pkg_avtor.login($1, $2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                                     {user, password});
    LoginResult result;
    result.userCode = row.integer(0, "p_usercode");
    result.bankCode = row.integer(0, "p_bankcode");
    result.name = row.text(0, "p_name");
    result.sost = row.text(0, "p_sost");
    result.tokenVer = row.integer(0, "p_token_ver");
    result.errCode = row.integer(0, "p_errcode");
    result.errMess = row.text(0, "p_errmess");
    return result;
}

CallResult TradingSession::appVer(const std::string &version) {
    const PgResult row = m_conn.exec("CALL pkg_avtor.app_ver($1, NULL, NULL)", {version});
    return {row.integer(0, "p_errcode"), row.text(0, "p_errmess")};
}

std::string TradingSession::tokenSn(long long userCode) {
    const PgResult row = m_conn.exec("CALL pkg_avtor.token_sn($1, NULL)", {std::to_string(userCode)});
    return row.text(0, "p_token_serial_number");
}

std::string TradingSession::newResume() {
    // Passes std::nullopt for the only argument and reads the token from p_token.
    const PgResult row = m_conn.exec("CALL pkg_avtor.new_resume($1)", {std::nullopt});
    return row.text(0, "p_token");
}

ResumeResult TradingSession::resume(const std::string &token) {
    // Passes the token, std::nullopt, and the res and resstr placeholders "0" and "". Per the
    // header, p_newtoken comes back empty when the resume is refused.
    const PgResult row = m_conn.exec("CALL pkg_avtor.resume($1, $2, $3, $4)", {token, std::nullopt, "0", ""});
    return {row.text(0, "p_newtoken"), row.integer(0, "res"), row.text(0, "resstr")};
}

CallResult TradingSession::addBs(const OrderArgs &order) {
    return addBs(order.binds());
}

// Appends the res and resstr placeholders, so twelveValues must hold exactly twelve values for the
// list to fill $1 to $14.
CallResult TradingSession::addBs(const PgParams &twelveValues) {
    PgParams params = twelveValues;
    params.emplace_back("0");
    params.emplace_back("");
    return resultOf("CALL derivatives.addbs($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)",
                    params);
}

CallResult TradingSession::recall(long long buId) {
    return resultOf("CALL derivatives.pr_recall($1, $2, $3)", {std::to_string(buId), "0", ""});
}

CallResult TradingSession::doDeal() {
    return resultOf("CALL dpk_deals.dodeal($1, $2)", {"0", ""});
}

CallResult TradingSession::refillDzrg() {
    return resultOf("CALL derivatives.refilldzrg($1, $2)", {"0", ""});
}

// Reads only row 0, so the procedure must return a row with res and resstr.
CallResult TradingSession::resultOf(const std::string &sql, const PgParams &params) {
    const PgResult row = m_conn.exec(sql, params);
    return {row.integer(0, "res"), row.text(0, "resstr")};
}
