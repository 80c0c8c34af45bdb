/*
 * Loads a full trading day into the test exchange with two set-based INSERT ... SELECT statements
 * over generate_series, then refreshes planner statistics. Orders must be loaded before deals,
 * because each deal takes its seller and buyer from the orders already stored. Both statements
 * share the same instrument and day subqueries, so orders and deals fall on the same instruments
 * and the same day.
 */
#include "boardload.h"

#include <string>

namespace BoardLoad {

namespace {

// The first four instruments passing the filter, numbered k = 0..3 in id order. ninst holds how
// many there are, which is fewer than four when fewer rows pass.
const char *const instrumentsCte =
    "inst AS (SELECT in_id, row_number() OVER (ORDER BY in_id) - 1 AS k FROM d_inst "
    "WHERE in_del = 1 AND in_zapret = 0 ORDER BY in_id LIMIT 4), "
    "ninst AS (SELECT count(*) AS n FROM inst), ";

// The day and trade number come from the tb_days row with da_pr = 1. With no such row they fall
// back to today and trade number 1.
const char *const dayCte =
    "day AS (SELECT COALESCE((SELECT da_day FROM tb_days WHERE da_pr = 1), current_date) AS d, "
    "COALESCE((SELECT da_torgnum FROM tb_days WHERE da_pr = 1), 1) AS torgnum) ";

} // namespace

// Orders are spread round-robin: series number g goes to user g % nusers and instrument g % ninst.
// With four instruments, g = 5 lands on k = 1. Every tenth order gets a second party and type 2.
// Prices and amounts cycle through 90 and 50 steps. Deals take seller and buyer from consecutive
// entries of the ordered id array, wrapping at its end, and are numbered from 100001.
void fill(TestExchange &exchange, int orders, int deals) {
    exchange.exec(
        std::string("INSERT INTO d_buysale (bu_pp, bu_ccl, bu_cus, bu_ccl2, bu_cvi, bu_date, bu_time, "
                    "bu_buysale, bu_type, bu_mark, bu_costtype, bu_ts, bu_sp, bu_cost, bu_swap, bu_part, "
                    "bu_kol, bu_osto, bu_basekurs) "
                    "WITH users AS (SELECT us_cod, us_ccl, row_number() OVER (ORDER BY us_cod) - 1 AS k "
                    "FROM d_users WHERE us_ccl > 1), nusers AS (SELECT count(*) AS n FROM users), ") +
        instrumentsCte + dayCte +
        "SELECT g, u.us_ccl, u.us_cod, "
        "CASE WHEN g % 10 = 0 THEN (SELECT min(ul_cod) FROM sp_uclnt WHERE ul_cod > 1 AND ul_cod <> "
        "u.us_ccl) ELSE 0 END, "
        "i.in_id, day.d, day.d + make_interval(secs => 36000 - g % 30000), (g / 4) % 2, "
        "CASE WHEN g % 10 = 0 THEN 2 ELSE 1 END, CASE WHEN g % 13 = 0 THEN 2 ELSE 1 END, 1, day.torgnum, "
        "CASE WHEN g % 13 = 0 THEN 5 WHEN g % 7 = 0 THEN 3 ELSE 1 END, 12650 + g % 90, g % 90, 1, "
        "1000 + g % 50, 1000 + g % 50, 12650 "
        "FROM generate_series(1, " +
        std::to_string(orders) +
        ") g CROSS JOIN day CROSS JOIN nusers CROSS JOIN ninst "
        "JOIN users u ON u.k = g % nusers.n JOIN inst i ON i.k = g % ninst.n");

    exchange.exec(
        std::string("INSERT INTO d_deals (de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, de_sale, "
                    "de_buy, de_kol, de_sum, de_kol2, de_costbeg, de_costend, de_swap, de_dat1, de_dat2, "
                    "de_skomis, de_bkomis, de_torgnum, de_scus, de_bcus, de_mark, de_type) "
                    "WITH ords AS (SELECT array_agg(bu_id ORDER BY bu_id) AS ids, "
                    "array_agg(bu_ccl ORDER BY bu_id) AS ccls FROM d_buysale), ") +
        instrumentsCte + dayCte +
        "SELECT 100000 + g, day.d, day.d + make_interval(secs => 36000 + (g * 7) % 28000), i.in_id, "
        "o.ccls[1 + g % cardinality(o.ids)], o.ccls[1 + (g + 1) % cardinality(o.ids)], "
        "o.ids[1 + g % cardinality(o.ids)], o.ids[1 + (g + 1) % cardinality(o.ids)], "
        "100 + g % 10, (100 + g % 10) * 12650, (100 + g % 10) * (12650 + g % 90), 12650, 12650 + g % 90, "
        "g % 90, day.d, day.d + 30, 0, 0, day.torgnum, NULL, NULL, 1, 1 "
        "FROM generate_series(1, " +
        std::to_string(deals) +
        ") g CROSS JOIN day CROSS JOIN ords o CROSS JOIN ninst JOIN inst i ON i.k = g % ninst.n");
    // As autovacuum would have done by the time a day holds this many rows.
    exchange.exec("VACUUM ANALYZE d_buysale");
    // The statistics must describe the loaded rows, or the plan checks would judge plans made for
    // nearly empty tables.
    exchange.exec("VACUUM ANALYZE d_deals");
    // The counters took a row version per order and deal loaded in one statement.
    exchange.exec("VACUUM ANALYZE d_changes");
}

// Uses the same filter as the instruments subquery. Its lowest id is the instrument numbered k =
// 0, which holds a share of every load.
int firstInstrument(TestExchange &exchange) {
    return std::stoi(exchange.scalar("SELECT min(in_id) FROM d_inst WHERE in_del = 1 AND in_zapret = 0"));
}

} // namespace BoardLoad
