/*
 * Builds the board tests' world on a TerminalFixture. The constructor prepares and completes
 * dealer1's login, and showBoard creates the TFrmTablo and publishes it through the global
 * FrmTablo. The add methods write orders and deals straight into the exchange tables, each
 * returning the new id read back through scalar. shutExchange and reopenExchange switch the test
 * database's connections off and on through separate administrator connections to the server's
 * postgres database.
 */
#include "boardfixture.h"

#include "ui/board/tfrmtablo.h"

#include <stdexcept>

BoardFixture::BoardFixture() {
    m_terminal.prepareLogin();
    m_terminal.logIn(QStringLiteral("dealer1"), QStringLiteral("pass1"));
}

// The board is destroyed while FrmTablo still names it, and the global is cleared right after, so
// it never points at a freed board.
BoardFixture::~BoardFixture() {
    m_board.reset();
    FrmTablo = nullptr;
}

void BoardFixture::showBoard() {
    m_board = std::make_unique<TFrmTablo>();
    FrmTablo = m_board.get();
    m_board->resize(1562, 911);
    m_board->show();
}

// Placeholders: %1 ccl, %2 instrument, %3 buySale, %4 swap, %5 type, %6 ccl2. The price is 12650
// plus the swap, so a swap of 50 gives 12700, and the order is for 1000 with 1000 left. The user
// is the participant's lowest user code.
int BoardFixture::addOrder(int ccl, int instrument, int buySale, double swap, int type, int ccl2) {
    return scalar(
               QStringLiteral("INSERT INTO d_buysale (bu_ccl, bu_cus, bu_ccl2, bu_cvi, bu_date, bu_time, "
                              "bu_buysale, bu_type, bu_mark, bu_costtype, bu_sp, bu_cost, bu_swap, bu_part, "
                              "bu_kol, bu_osto, bu_basekurs) "
                              "SELECT %1, (SELECT min(us_cod) FROM d_users WHERE us_ccl = %1), %6, %2, "
                              "current_date, localtimestamp, %3, %5, 1, 1, 1, 12650 + %4, %4, 1, 1000, 1000, "
                              "12650 RETURNING bu_id")
                   .arg(ccl)
                   .arg(instrument)
                   .arg(buySale)
                   .arg(swap)
                   .arg(type)
                   .arg(ccl2))
        .toInt();
}

// The lowest id among instruments with in_del = 1 and in_zapret = 0, the two flags the tests
// change to take instruments off the board.
int BoardFixture::firstInstrument() {
    return scalar(QStringLiteral("SELECT min(in_id) FROM d_inst WHERE in_del = 1 AND in_zapret = 0")).toInt();
}

// de_pp 77 is the deal number the certificate tests look for, and 11 and 22 are the seller's and
// buyer's commissions they expect; an instrument of 0 picks firstInstrument.
int BoardFixture::addDeal(int seller, int buyer, int instrument) {
    return scalar(
               QStringLiteral("INSERT INTO d_deals (de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, "
                              "de_sale, de_buy, de_kol, de_sum, de_kol2, de_costbeg, de_costend, de_swap, "
                              "de_dat1, de_dat2, de_skomis, de_bkomis, de_torgnum, de_mark, de_type) "
                              "VALUES (77, current_date, localtimestamp(0), %1, %2, %3, 0, 0, 1000000, "
                              "12650000000, 12660000000, 12650, 12660, 10, current_date, current_date + 30, "
                              "11, 22, 1, 1, 1) RETURNING de_id")
                   .arg(instrument != 0 ? instrument : firstInstrument())
                   .arg(seller)
                   .arg(buyer))
        .toInt();
}

// New connections are refused first; then every other session of the test database is ended,
// waiting up to 10000 ms for each, while the admin connection's own backend is spared.
void BoardFixture::shutExchange() {
    TestExchange &exchange = m_terminal.exchange();
    onServer("ALTER DATABASE \"" + exchange.dbName() + "\" ALLOW_CONNECTIONS false");
    onServer("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE datname = '" +
             exchange.dbName() + "' AND pid <> " + std::to_string(PQbackendPID(exchange.admin())));
}

void BoardFixture::reopenExchange() {
    onServer("ALTER DATABASE \"" + m_terminal.exchange().dbName() + "\" ALLOW_CONNECTIONS true");
}

// Runs a statement from outside the test database, as the server's administrator.
void BoardFixture::onServer(const std::string &sql) {
    // Opens a fresh connection to postgres each time, so it still works while the test database
    // refuses connections. The error text is copied before the connection is finished, and a
    // failed connection also ends in the throw.
    PGconn *conn = PQconnectdb((m_terminal.exchange().adminConnInfo() + " dbname=postgres").c_str());
    PGresult *res = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
    const std::string error = PQerrorMessage(conn);
    PQclear(res);
    PQfinish(conn);
    if (!ok)
        throw std::runtime_error(sql + ": " + error);
}
