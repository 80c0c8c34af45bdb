/*
 * Exercises the exchange's order matching through a live server fixture: each test places orders
 * from several dealers on one fresh instrument, runs matching after every order, then reads the
 * resulting deals and order rows back from the database. The Matching fixture owns the instrument
 * id and one logged-in session per dealer, and `place`, `placeNonCompetitive` and `placeArgs` all
 * go through `addBs` followed by `doDeal`. The tests check price priority, time priority,
 * crossing, partial fills, all-or-none, addressed and non-competitive orders, same-bank exclusion,
 * formula pricing, banned instruments and a book whose deal insert is refused.
 */
#include "serverfixture.h"

namespace {

// One expected deal row, compared field by field through the defaulted `operator==`; kol and swap
// are kept as the two-decimal text that `deals()` produces, so "100.00" must match exactly.
struct Deal {
    long long sale;
    long long buy;
    std::string kol;
    std::string swap;
    bool operator==(const Deal &) const = default;
};

// Lets googletest print a Deal readably when an expectation on deal vectors fails.
void PrintTo(const Deal &d, std::ostream *os) {
    *os << "{sale " << d.sale << ", buy " << d.buy << ", kol " << d.kol << ", swap " << d.swap << "}";
}

// One fresh instrument with no orders, and six banks with plenty of money.
class Matching : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skipped base setup leaves no funded accounts or sessions, so the rest of setup is not
        // run.
        if (IsSkipped())
            return;
        fundAllAccounts();
        instrument = addInstrument(usdUzs7());
        // Session index i belongs to dealer(i), which the helpers rely on when they call
        // `sessions.at(i)` for dealer i.
        for (int i = 0; i < 4; ++i)
            sessions.push_back(loginAs(dealer(i)));
    }
    void TearDown() override {
        // The sessions are destroyed before the base teardown runs, the reverse of the order in
        // which SetUp creates them.
        sessions.clear();
        ServerTest::TearDown();
    }

    // Places an order of dealer i and runs matching, as the terminal does after saving.
    long long place(int i, int buySale, double kol, double swap, int part = 1) {
        // Part 1 is the ordinary order; tests pass 2 to make it all-or-none.
        OrderArgs o = order(dealer(i), instrument, buySale, kol, swap);
        o.part = part;
        return placeArgs(i, o);
    }
    // A non-competitive order of dealer i, which waits for the session's average points.
    long long placeNonCompetitive(int i, int buySale, double kol) {
        OrderArgs o = order(dealer(i), instrument, buySale, kol, 0);
        // Mark 2 makes the order non-competitive; its points argument is 0 because the price comes
        // from the session average.
        o.mark = 2;
        return placeArgs(i, o);
    }
    long long placeArgs(int i, const OrderArgs &o) {
        const CallResult r = sessions.at(static_cast<size_t>(i))->addBs(o);
        // EXPECT rather than ASSERT, so a refused order is reported but the test goes on; the
        // returned id is then the non-positive result.
        EXPECT_GT(r.res, 0) << r.resStr;
        // Matching is run from the same session right after saving, so each test sees the book
        // after every single order.
        const CallResult matched = sessions.at(static_cast<size_t>(i))->doDeal();
        EXPECT_GE(matched.res, 0) << matched.resStr;
        return r.res;
    }
    std::vector<Deal> deals() {
        // kol and swap are cast to numeric(18,2) text so that floating noise cannot break
        // comparisons, and rows are ordered by de_pp so the vector follows the order in which
        // deals were made.
        const PgResult rows = admin().exec("SELECT de_sale, de_buy, de_kol::numeric(18,2)::text AS kol, "
                                           "de_swap::numeric(18,2)::text AS swap FROM d_deals "
                                           "WHERE de_cvi = $1 ORDER BY de_pp",
                                           {std::to_string(instrument)});
        std::vector<Deal> found;
        for (int r = 0; r < rows.rows(); ++r)
            found.push_back({rows.integer(r, "de_sale"), rows.integer(r, "de_buy"), rows.text(r, "kol"),
                             rows.text(r, "swap")});
        return found;
    }

    int instrument = 0;
    std::vector<std::unique_ptr<TradingSession>> sessions;
};

// Sells at 10, 12 and 11 meet a buy of 250 at 9: the highest-points sell goes first, so 12 and 11
// fill 100 each and 10 gets the last 50, each deal at the resting sell's points rather than the
// buyer's 9.
TEST_F(Matching, BestPointsFirstAtTheRestingOrdersPoints) {
    const long long s10 = place(0, 1, 100, 10);
    const long long s12 = place(1, 1, 100, 12);
    const long long s11 = place(2, 1, 100, 11);
    const long long buy = place(3, 0, 250, 9);
    EXPECT_EQ(deals(), (std::vector<Deal>{{s12, buy, "100.00", "12.00"},
                                          {s11, buy, "100.00", "11.00"},
                                          {s10, buy, "50.00", "10.00"}}));
    // The sell at 10 keeps 50 and is expected in status 3, while the fully filled buy is expected
    // in status 2.
    EXPECT_EQ(orderField(s10, "bu_osto::numeric(18,2)"), "50.00");
    EXPECT_EQ(orderField(s10, "bu_sp"), "3");
    EXPECT_EQ(orderField(buy, "bu_sp"), "2");
}

TEST_F(Matching, BuyersLowestPointsFirst) {
    // A sell at 9 meets the buy at 6 before the buy at 8, at 6, and the buy at 8 is left in status
    // 1.
    const long long b8 = place(0, 0, 100, 8);
    const long long b6 = place(1, 0, 100, 6);
    const long long sell = place(2, 1, 100, 9);
    EXPECT_EQ(deals(), (std::vector<Deal>{{sell, b6, "100.00", "6.00"}}));
    EXPECT_EQ(orderField(b8, "bu_sp"), "1");
}

TEST_F(Matching, EarlierOrderFirstAtEqualPoints) {
    // At equal points of 10 the earlier sell takes the whole buy and the later one keeps all 100.
    const long long first = place(0, 1, 100, 10);
    const long long second = place(1, 1, 100, 10);
    const long long buy = place(2, 0, 100, 10);
    EXPECT_EQ(deals(), (std::vector<Deal>{{first, buy, "100.00", "10.00"}}));
    EXPECT_EQ(orderField(second, "bu_osto::numeric(18,2)"), "100.00");
}

TEST_F(Matching, OrdersThatDoNotCrossRest) {
    // A buy at 10.01 above a sell at 10 does not cross: a deal needs the sell's points at or above
    // the buy's, as the equal-points test shows.
    const long long sell = place(0, 1, 100, 10);
    const long long buy = place(1, 0, 100, 10.01);
    EXPECT_TRUE(deals().empty());
    EXPECT_EQ(orderField(sell, "bu_sp"), "1");
    EXPECT_EQ(orderField(buy, "bu_sp"), "1");
}

TEST_F(Matching, PartialFillLeavesTheRemainderResting) {
    // A sell of 1000 meets a buy of 400: 400 is dealt, the sell keeps 600 in status 3, and the buy
    // drops to 0 in status 2.
    const long long sell = place(0, 1, 1000, 10);
    const long long buy = place(1, 0, 400, 10);
    EXPECT_EQ(deals(), (std::vector<Deal>{{sell, buy, "400.00", "10.00"}}));
    EXPECT_EQ(orderField(sell, "bu_osto::numeric(18,2)"), "600.00");
    EXPECT_EQ(orderField(sell, "bu_sp"), "3");
    EXPECT_EQ(orderField(buy, "bu_osto::numeric(18,2)"), "0.00");
    EXPECT_EQ(orderField(buy, "bu_sp"), "2");
}

TEST_F(Matching, AllOrNoneRestingOrderIsSkippedUntilOneOrderCoversIt) {
    // The all-or-none sell of 1000 at 12 is the best price but cannot be filled by a buy of 400,
    // so the buy passes it and takes 300 at 11 from the ordinary sell.
    const long long whole = place(0, 1, 1000, 12, 2);
    const long long partial = place(1, 1, 300, 11);
    const long long small = place(2, 0, 400, 10);
    EXPECT_EQ(deals(), (std::vector<Deal>{{partial, small, "300.00", "11.00"}}));
    EXPECT_EQ(orderField(whole, "bu_osto::numeric(18,2)"), "1000.00");
    // Only this buy of 1000 covers the whole all-or-none sell, which is then dealt in one piece at
    // its own points of 12.
    const long long big = place(3, 0, 1000, 10);
    const auto all = deals();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], (Deal{whole, big, "1000.00", "12.00"}));
    EXPECT_EQ(orderField(whole, "bu_sp"), "2");
}

TEST_F(Matching, AllOrNoneIncomingOrderTakesOnlyOneWholeFill) {
    place(0, 1, 300, 12);
    place(1, 1, 300, 11);
    // An all-or-none buy of 500 against two sells of 300 makes no deal, because it is filled only
    // by a single order.
    const long long whole = place(2, 0, 500, 10, 2);
    EXPECT_TRUE(deals().empty()) << "no single order covers 500";
    // A sell of 600 covers the 500, and the deal is at the resting buy's 10, not the incoming
    // 10.5.
    const long long cover = place(3, 1, 600, 10.5);
    EXPECT_EQ(deals(), (std::vector<Deal>{{cover, whole, "500.00", "10.00"}}));
}

// All-or-none against an order of exactly its size is filled whole, whichever side rests
// and whether or not the other is all-or-none too; one hundredth short leaves both resting.
struct EqualSizes {
    const char *name;
    int restingPart;
    double restingKol;
    int incomingPart;
    double incomingKol;
    // Expected deal size as text, compared against the two-decimal text from `deals()`.
    const char *dealKol; // nullptr: no deal
};

// Prints only the case name, which is what googletest shows for a failing parameter.
void PrintTo(const EqualSizes &c, std::ostream *os) {
    *os << c.name;
}

class AllOrNoneSizes : public Matching, public testing::WithParamInterface<EqualSizes> {};

// The resting order is always a sell at 12 and the incoming one a buy at 10, so every deal made is
// at 12; e.g. "RestingAllOrNoneShort" rests 500 all-or-none and the 499.99 buy cannot cover it.
TEST_P(AllOrNoneSizes, FillOnlyWhole) {
    const EqualSizes &c = GetParam();
    const long long resting = place(0, 1, c.restingKol, 12, c.restingPart);
    const long long incoming = place(1, 0, c.incomingKol, 10, c.incomingPart);
    if (c.dealKol)
        EXPECT_EQ(deals(), (std::vector<Deal>{{resting, incoming, c.dealKol, "12.00"}}));
    else
        EXPECT_TRUE(deals().empty());
}

INSTANTIATE_TEST_SUITE_P(Matching, AllOrNoneSizes,
                         testing::Values(EqualSizes{"RestingAllOrNone", 2, 500, 1, 500, "500.00"},
                                         EqualSizes{"IncomingAllOrNone", 1, 500, 2, 500, "500.00"},
                                         EqualSizes{"BothAllOrNone", 2, 500, 2, 500, "500.00"},
                                         EqualSizes{"RestingAllOrNoneShort", 2, 500, 1, 499.99, nullptr},
                                         EqualSizes{"IncomingAllOrNoneShort", 1, 499.99, 2, 500, nullptr},
                                         EqualSizes{"BothAllOrNoneUnequal", 2, 500, 2, 500.01, nullptr}),
                         [](const testing::TestParamInfo<EqualSizes> &info) {
                             // Case names become test-name suffixes, so they must stay unique and
                             // contain only identifier characters.
                             return std::string(info.param.name);
                         });

// A non-competitive order addressed to a bank meets only that bank's non-competitive
// addressed order naming it, at the session's average points.
TEST_F(Matching, AddressedNonCompetitiveOrdersMeetOnlyTheirNamedCounterparty) {
    // Builds a non-competitive order of 100; a negative `to` leaves it unaddressed, otherwise type
    // 2 addresses it to dealer `to`'s bank.
    auto nonCompetitive = [&](int i, int buySale, int to) {
        OrderArgs o = order(dealer(i), instrument, buySale, 100, 0);
        o.mark = 2;
        if (to >= 0) {
            o.type = 2;
            o.ccl2 = dealer(to).bank;
        }
        return placeArgs(i, o);
    };
    // This competitive pair deals 100 at 20, which gives the session average that the
    // non-competitive deal later uses.
    const long long s20 = place(2, 1, 100, 20);
    const long long b20 = place(3, 0, 100, 20);
    const long long offer = nonCompetitive(0, 1, 1);
    nonCompetitive(1, 0, -1); // the named bank, but a system order
    nonCompetitive(2, 0, 0);  // names the owner, but is not the bank named
    EXPECT_EQ(deals(), (std::vector<Deal>{{s20, b20, "100.00", "20.00"}}));
    // Dealer 1 answering dealer 0 with a non-competitive addressed order is the only match, at the
    // average of 20.
    const long long answer = nonCompetitive(1, 0, 0);
    EXPECT_EQ(deals(),
              (std::vector<Deal>{{s20, b20, "100.00", "20.00"}, {offer, answer, "100.00", "20.00"}}));
}

TEST_F(Matching, OrdersOfOneParticipantNeverMeet) {
    // The colleague belongs to dealer 0's bank, so their buy must skip that bank's own sell even
    // though 12 is the best price.
    const Dealer colleague = addDealer(dealer(0).bank);
    auto colleagueSession = loginAs(colleague);
    const long long own = place(0, 1, 100, 12);
    const long long other = place(1, 1, 100, 11);
    OrderArgs o = order(colleague, instrument, 0, 150, 10);
    const CallResult buy = colleagueSession->addBs(o);
    ASSERT_GT(buy.res, 0) << buy.resStr;
    ASSERT_GE(colleagueSession->doDeal().res, 0);
    // The buy of 150 at 10 takes only the other bank's 100 at 11, keeps 50, and leaves the own
    // sell at 12 untouched in status 1.
    EXPECT_EQ(deals(), (std::vector<Deal>{{other, buy.res, "100.00", "11.00"}}));
    EXPECT_EQ(orderField(own, "bu_sp"), "1");
    EXPECT_EQ(orderField(buy.res, "bu_osto::numeric(18,2)"), "50.00");
}

TEST_F(Matching, AddressedOrdersMeetOnlyTheirNamedCounterparty) {
    // Builds an addressed order of 100 at `swap` points from dealer i, naming the bank of dealer
    // `to`.
    auto addressed = [&](int i, int buySale, int to, double swap) {
        OrderArgs o = order(dealer(i), instrument, buySale, 100, swap);
        o.type = 2;
        o.ccl2 = dealer(to).bank;
        return placeArgs(i, o);
    };
    const long long offer = addressed(0, 1, 1, 15);
    place(1, 0, 100, 15);   // a system order of the named bank does not answer it
    addressed(2, 0, 0, 15); // another bank naming the owner is not the one named
    addressed(1, 0, 0, 14); // the named bank at other points
    EXPECT_TRUE(deals().empty());
    // Only the named bank, naming the owner back at the same 15, answers the offer.
    const long long answer = addressed(1, 0, 0, 15);
    EXPECT_EQ(deals(), (std::vector<Deal>{{offer, answer, "100.00", "15.00"}}));
}

TEST_F(Matching, NonCompetitiveOrdersWaitThenFillAtTheSessionAverage) {
    // With no competitive deal yet there is no average, so both non-competitive orders wait in
    // status 5.
    const long long ncSell = placeNonCompetitive(0, 1, 100);
    const long long ncBuy = placeNonCompetitive(1, 0, 60);
    EXPECT_TRUE(deals().empty()) << "no competitive deal yet: they wait";
    EXPECT_EQ(orderField(ncSell, "bu_sp"), "5");
    const long long s20 = place(2, 1, 100, 20);
    const long long b20 = place(3, 0, 100, 20);
    // After the first competitive deal at 20, the non-competitive pair deals 60 at 20 and the sell
    // keeps 40 still waiting.
    EXPECT_EQ(deals(), (std::vector<Deal>{{s20, b20, "100.00", "20.00"}, {ncSell, ncBuy, "60.00", "20.00"}}));
    EXPECT_EQ(orderField(ncSell, "bu_sp"), "5") << "the rest keeps waiting";
    EXPECT_EQ(orderField(ncSell, "bu_osto::numeric(18,2)"), "40.00");
    EXPECT_EQ(orderField(ncBuy, "bu_sp"), "2");
    // The average is over the competitive deals only.
    const long long s30 = place(2, 1, 100, 30);
    const long long b30 = place(3, 0, 100, 30);
    // A new non-competitive buy of 40 now fills the waiting rest at 25, the average of the
    // competitive deals at 20 and 30.
    const long long lateBuy = placeNonCompetitive(1, 0, 40);
    const auto all = deals();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2], (Deal{s30, b30, "100.00", "30.00"}));
    EXPECT_EQ(all[3], (Deal{ncSell, lateBuy, "40.00", "25.00"}));
}

// A tiny competitive deal far out drags the average; a non-competitive pair whose deal at it
// would not fit a deal's sums waits, and matching goes on for everybody.
TEST_F(Matching, NonCompetitivePairTooLargeAtTheAverageWaits) {
    // 0.01 at 90000000 is the only competitive deal, so the average the non-competitive pair would
    // trade at is 90000000.
    place(0, 1, 0.01, 90000000);
    place(1, 0, 0.01, 90000000);
    ASSERT_EQ(deals().size(), 1u);
    const long long sell = placeNonCompetitive(2, 1, 2000000);
    const long long buy = placeNonCompetitive(3, 0, 2000000);
    // No second deal is made and both orders stay in status 5.
    EXPECT_EQ(deals().size(), 1u);
    EXPECT_EQ(orderField(sell, "bu_sp"), "5");
    EXPECT_EQ(orderField(buy, "bu_sp"), "5");
}

TEST_F(Matching, FormulaPricedOrdersMatchAtTheirComputedPoints) {
    OrderArgs formula = order(dealer(0), instrument, 1, 100, 0);
    // Cost type 2 has the server compute the points, so the sell's points are read back from
    // bu_swap instead of being chosen.
    formula.costType = 2;
    const long long sell = placeArgs(0, formula);
    const std::string points = orderField(sell, "bu_swap::numeric(18,2)");
    // A buy one point below the computed points crosses, and the deal is at the resting sell's
    // computed points.
    const long long buy = place(1, 0, 100, std::stod(points) - 1);
    EXPECT_EQ(deals(), (std::vector<Deal>{{sell, buy, "100.00", points}}));
}

TEST_F(Matching, BannedInstrumentIsNotMatched) {
    const long long sell = place(0, 1, 100, 10);
    // The instrument is flagged after the sell was placed, so the resting sell is already in the
    // book.
    admin().exec("UPDATE d_inst SET in_zapret = 1 WHERE in_id = $1", {std::to_string(instrument)});
    OrderArgs buy = order(dealer(1), instrument, 0, 100, 10);
    // A new order on the banned instrument is refused, matching still runs without error, and the
    // resting sell stays in status 1.
    EXPECT_LT(sessions[1]->addBs(buy).res, 0);
    EXPECT_GE(sessions[1]->doDeal().res, 0);
    EXPECT_EQ(orderField(sell, "bu_sp"), "1");
}

// A deal the book cannot make (here a trigger refuses it; in the field, whatever the orders
// hold that the checks let through) stops only its own instrument.
TEST_F(Matching, ABookThatCannotBeMatchedLeavesTheOthersTrading) {
    const int other = addInstrument(usdUzs7());
    // The trigger raises on every deal insert for the first instrument only, so only that book
    // fails.
    admin().exec("CREATE FUNCTION refuse_deal() RETURNS trigger LANGUAGE plpgsql "
                 "AS $$BEGIN RAISE EXCEPTION 'deal refused'; END$$");
    admin().exec("CREATE TRIGGER refuse_deal BEFORE INSERT ON d_deals FOR EACH ROW WHEN (NEW.de_cvi = " +
                 std::to_string(instrument) + ") EXECUTE FUNCTION refuse_deal()");
    const long long sell = place(0, 1, 100, 10);
    const long long buy = place(1, 0, 100, 10);
    // One call matches both books, the refused one first.
    placeArgs(2, order(dealer(2), other, 1, 100, 10));
    placeArgs(3, order(dealer(3), other, 0, 100, 10));

    EXPECT_TRUE(deals().empty());
    EXPECT_EQ(orderField(sell, "bu_sp"), "1");
    EXPECT_EQ(orderField(buy, "bu_sp"), "1");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_deals WHERE de_cvi = $1", {std::to_string(other)}), "1");
    // The refusal is written to d_prot with type 7 and result -99, carrying the trigger's message.
    EXPECT_NE(admin().scalar("SELECT count(*) FROM d_prot WHERE pr_type = 7 AND pr_res = -99 "
                             "AND pr_resstr LIKE '%deal refused%'"),
              "0");

    admin().exec("DROP TRIGGER refuse_deal ON d_deals");
    // Once the trigger is gone, a plain matching call makes the deal that was refused before.
    EXPECT_EQ(sessions[0]->doDeal().res, 1);
    EXPECT_EQ(deals().size(), 1u);
}

} // namespace
