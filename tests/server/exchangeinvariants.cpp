/*
 * Checks the exchange database for broken invariants. takeBaseline records, for each currency, the
 * sums of ac_fct and ac_tek over d_accmn as text. violations reads the same sums again and reports
 * each currency whose sums differ from the baseline. It then runs every SQL rule and reports up to
 * five offending rows per rule. takeBaseline must run first; otherwise every currency is reported
 * as having been "nothing".
 */
#include "exchangeinvariants.h"

namespace {

// name begins each reported line; the query's rows are the offenders, printed column by column.
struct Rule {
    std::string name;
    std::string query; // one row per offending object, first column its id
};

// Deals of the open day and of the archive both count towards an order's fills.
const std::string kFills = R"(
    SELECT id, sum(kol) AS filled FROM (
        SELECT de_sale AS id, de_kol AS kol FROM d_deals UNION ALL
        SELECT de_buy, de_kol FROM d_deals UNION ALL
        SELECT de_sale, de_kol FROM d_adeals UNION ALL
        SELECT de_buy, de_kol FROM d_adeals) f
    GROUP BY id)";

// Built on the first call and then reused. The fills rule adds up an order's quantity over both
// sides in both the open and archived deals. For example, an order of 1000 with 600 left must have
// deals totalling 400. The reservation rule requires that ac_fct minus ac_fctvir equals the
// account's main and commission reservations still left. The two crossing rules apply only while a
// day is open (tb_days.da_pr = 1).
const std::vector<Rule> &rules() {
    static const std::vector<Rule> all = {
        {"order fills differ from BU_KOL - BU_OSTO",
         "SELECT b.bu_id, b.bu_kol, b.bu_osto, coalesce(f.filled, 0) FROM d_buysale b "
         "LEFT JOIN (" +
             kFills + ") f ON f.id = b.bu_id WHERE coalesce(f.filled, 0) <> b.bu_kol - b.bu_osto"},
        {"order remainder out of range", "SELECT bu_id, bu_kol, bu_osto FROM d_buysale "
                                         "WHERE bu_osto < 0 OR bu_osto > bu_kol"},
        {"order status disagrees with its remainder",
         "SELECT bu_id, bu_sp, bu_osto FROM d_buysale "
         "WHERE (bu_sp IN (1, 3, 5) AND bu_osto = 0) OR (bu_sp = 2 AND bu_osto <> 0)"},
        {"negative account",
         "SELECT ac_id, ac_fct, ac_fctvir FROM d_accmn WHERE ac_fct < 0 OR ac_fctvir < 0"},
        {"account's held-back money differs from its orders' reservations",
         "SELECT a.ac_id, a.ac_fct, a.ac_fctvir, coalesce(m.held, 0) + coalesce(c.held, 0) FROM d_accmn a "
         "LEFT JOIN (SELECT rs_ac_main AS ac, sum(rs_main_left) AS held FROM d_bsreserve GROUP BY 1) m "
         "ON m.ac = a.ac_id "
         "LEFT JOIN (SELECT rs_ac_comm AS ac, sum(rs_comm_left) AS held FROM d_bsreserve GROUP BY 1) c "
         "ON c.ac = a.ac_id "
         "WHERE a.ac_fct - a.ac_fctvir <> coalesce(m.held, 0) + coalesce(c.held, 0)"},
        {"reservation kept by an order that is no longer open",
         "SELECT b.bu_id, b.bu_sp, r.rs_main_left, r.rs_comm_left FROM d_buysale b "
         "JOIN d_bsreserve r ON r.rs_buid = b.bu_id "
         "WHERE b.bu_sp NOT IN (1, 3, 5) AND (r.rs_main_left <> 0 OR r.rs_comm_left <> 0)"},
        {"matchable system orders left crossed",
         "SELECT s.bu_id, b.bu_id, s.bu_swap, b.bu_swap FROM d_buysale s "
         "JOIN d_buysale b ON b.bu_cvi = s.bu_cvi JOIN d_inst i ON i.in_id = s.bu_cvi "
         "WHERE i.in_zapret = 0 AND i.in_del = 1 AND EXISTS (SELECT 1 FROM tb_days WHERE da_pr = 1) "
         "AND s.bu_buysale = 1 AND b.bu_buysale = 0 AND s.bu_type = 1 AND b.bu_type = 1 "
         "AND s.bu_mark = 1 AND b.bu_mark = 1 AND s.bu_sp IN (1, 3) AND b.bu_sp IN (1, 3) "
         "AND s.bu_ccl <> b.bu_ccl AND s.bu_swap >= b.bu_swap "
         "AND (s.bu_part <> 2 OR b.bu_osto >= s.bu_osto) AND (b.bu_part <> 2 OR s.bu_osto >= b.bu_osto)"},
        {"addressed orders left unanswered",
         "SELECT s.bu_id, b.bu_id, s.bu_swap FROM d_buysale s "
         "JOIN d_buysale b ON b.bu_cvi = s.bu_cvi JOIN d_inst i ON i.in_id = s.bu_cvi "
         "WHERE i.in_zapret = 0 AND i.in_del = 1 AND EXISTS (SELECT 1 FROM tb_days WHERE da_pr = 1) "
         "AND s.bu_buysale = 1 AND b.bu_buysale = 0 AND s.bu_type = 2 AND b.bu_type = 2 "
         "AND s.bu_mark = 1 AND b.bu_mark = 1 AND s.bu_sp IN (1, 3) AND b.bu_sp IN (1, 3) "
         "AND s.bu_ccl <> b.bu_ccl AND s.bu_swap = b.bu_swap "
         "AND coalesce(s.bu_ccl2, 0) IN (0, b.bu_ccl) AND coalesce(b.bu_ccl2, 0) IN (0, s.bu_ccl) "
         "AND (s.bu_part <> 2 OR b.bu_osto >= s.bu_osto) AND (b.bu_part <> 2 OR s.bu_osto >= b.bu_osto)"},
        {"deal not at the points of the earlier order",
         "SELECT d.de_sale, d.de_buy, d.de_swap, s.bu_swap, b.bu_swap FROM d_deals d "
         "JOIN d_buysale s ON s.bu_id = d.de_sale JOIN d_buysale b ON b.bu_id = d.de_buy "
         "WHERE d.de_mark = 1 AND d.de_swap <> CASE "
         "WHEN (s.bu_time, s.bu_id) < (b.bu_time, b.bu_id) THEN s.bu_swap ELSE b.bu_swap END"},
        {"deal record inconsistent with its orders",
         "SELECT d.de_sale, d.de_buy, d.de_kol, d.de_sum, d.de_kol2 FROM d_deals d "
         "JOIN d_buysale s ON s.bu_id = d.de_sale JOIN d_buysale b ON b.bu_id = d.de_buy "
         "WHERE s.bu_buysale <> 1 OR b.bu_buysale <> 0 OR s.bu_cvi <> b.bu_cvi "
         "OR d.de_cvi <> s.bu_cvi OR d.de_sbank <> s.bu_ccl OR d.de_bbank <> b.bu_ccl OR d.de_sbank = "
         "d.de_bbank "
         "OR d.de_kol <= 0 OR d.de_costend <> d.de_costbeg + d.de_swap "
         "OR abs(d.de_sum - d.de_kol * d.de_costbeg) > 0.01 "
         "OR abs(d.de_kol2 - d.de_kol * d.de_costend) > 0.01"},
    };
    return all;
}

// Joins the first columns values of the row with ", ", for example "17, 1000, 600, 400".
std::string rowText(const PgResult &rows, int row, int columns) {
    std::string text;
    for (int c = 0; c < columns; ++c)
        text += (c ? ", " : "") + rows.textAt(row, c);
    return text;
}

} // namespace

// The sums are cast to text, so conservation is checked by exact string comparison, with no
// rounding of numeric values. Each currency maps to one "fct … tek …" string.
std::map<std::string, std::string> ExchangeInvariants::moneyByCurrency(PgConnection &admin) {
    const PgResult rows =
        admin.exec("SELECT ac_vip, sum(ac_fct)::text AS fct, sum(ac_tek)::text AS tek FROM d_accmn "
                   "GROUP BY ac_vip ORDER BY ac_vip");
    std::map<std::string, std::string> money;
    for (int r = 0; r < rows.rows(); ++r)
        money[rows.text(r, "ac_vip")] = "fct " + rows.text(r, "fct") + " tek " + rows.text(r, "tek");
    return money;
}

// Replaces any earlier baseline, so later checks compare against the latest call only.
void ExchangeInvariants::takeBaseline(PgConnection &admin) {
    m_money = moneyByCurrency(admin);
}

std::vector<std::string> ExchangeInvariants::violations(PgConnection &admin) const {
    std::vector<std::string> found;
    const auto money = moneyByCurrency(admin);
    // The whole map is compared first, so the per-currency loop runs only when something has
    // changed.
    if (money != m_money) {
        for (const auto &[currency, sums] : money) {
            const auto before = m_money.find(currency);
            // A currency that has appeared since the baseline is reported as having been
            // "nothing".
            const std::string was = before == m_money.end() ? "nothing" : before->second;
            if (was != sums)
                found.push_back("money not conserved in currency " + currency + ": was " + was + ", now " +
                                sums);
        }
    }
    for (const Rule &rule : rules()) {
        const PgResult rows = admin.exec(rule.query);
        // At most five rows per rule are reported, which keeps the report short. Further offenders
        // of the same rule are not counted.
        for (int r = 0; r < rows.rows() && r < 5; ++r)
            found.push_back(rule.name + ": " + rowText(rows, r, rows.columns()));
    }
    // Empty only when every currency's sums match the baseline and no rule query returns a row.
    return found;
}
