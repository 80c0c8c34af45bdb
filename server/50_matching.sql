-- Matching orders into deals and settling the first leg.
--
-- dpk_deals.dodeal first looks, without any lock, for the tradable instruments whose book
-- can make a deal at all, and matches only those, in id order, each under the instrument's
-- transaction-level advisory lock taken before its book is read again. Sessions calling it
-- at once take turns per instrument and never fill an order twice, while sessions on
-- different instruments never wait for each other. Money moves are collected while
-- matching and applied once at the end (exchange_core.move_money), which keeps the lock
-- order day -> instruments -> accounts in every routine.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- Money movements collected by one matching run: account, change of ac_fct, change of
-- ac_fctvir.
CREATE TYPE exchange_core.money_moves AS (ids integer[], fct numeric[], vir numeric[]);

-- What every deal of one instrument in one matching run shares: the exchange's fee
-- account, the cross rate and the commission per unit; read once per instrument rather
-- than once per deal.
CREATE TYPE exchange_core.deal_terms AS (fee_account integer, cross_rate numeric, unit_fee numeric);

-- Makes one deal of p_qty between a sell/buy order and a buy/sell order at p_swap points,
-- updates both orders and their reservations, and appends the settlement of the first leg
-- to p_moves. The seller gives the base currency and receives the quote currency, the
-- buyer the reverse; each pays its commission in UZS to the exchange's account.
--
-- Money is rounded to hundredths on an order's running total rather than fill by fill:
-- the quote sum is the buy/sell order's rounded total after the fill less its rounded
-- total before, and each side's commission likewise on its own order. However an order is
-- split, its fills then add up to exactly what it reserved for its whole amount, so no
-- fill ever spends money that was not set aside.
--
-- Its path is derivatives.addbs_txn's, though it names everything in full. An order filled a
-- second time in one matching call fires the foreign-key checks of d_buysale and
-- d_bsreserve again (the row is this transaction's own by then), and those checks are the
-- same cached plans that storing an order runs. PostgreSQL plans a cached statement anew
-- whenever it runs under another search path than last time, so with paths of their own
-- the two routines had every session re-plan six checks after most matching calls.
CREATE FUNCTION exchange_core.make_deal(p_sell public.d_buysale, p_buy public.d_buysale, p_qty numeric,
                                        p_swap numeric, p_inst public.d_inst, p_day public.tb_days,
                                        p_terms exchange_core.deal_terms, INOUT p_moves exchange_core.money_moves,
                                        OUT p_made boolean)
    LANGUAGE plpgsql VOLATILE
    SET search_path = derivatives, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_costbeg numeric := p_terms.cross_rate;
    v_sfee numeric := exchange_core.fee_for(p_sell.bu_ccl, p_terms.unit_fee);
    v_bfee numeric := exchange_core.fee_for(p_buy.bu_ccl, p_terms.unit_fee);
    v_sdone numeric := p_sell.bu_kol - p_sell.bu_osto;   -- filled before this deal
    v_bdone numeric := p_buy.bu_kol - p_buy.bu_osto;
    v_sfinal boolean := p_qty >= p_sell.bu_osto;
    v_bfinal boolean := p_qty >= p_buy.bu_osto;
    v_costend numeric := v_costbeg + p_swap;
    v_sum numeric := pg_catalog.round((v_bdone + p_qty) * v_costbeg, 2) - pg_catalog.round(v_bdone * v_costbeg, 2);
    v_kol2 numeric := pg_catalog.round(p_qty * v_costend, 2);
    v_scomm numeric := exchange_core.commission(v_sfee, v_sdone + p_qty) - exchange_core.commission(v_sfee, v_sdone);
    v_bcomm numeric := exchange_core.commission(v_bfee, v_bdone + p_qty) - exchange_core.commission(v_bfee, v_bdone);
    v_s_ac_main integer; v_s_ac_comm integer; v_b_ac_main integer; v_b_ac_comm integer;
    v_s_main numeric; v_s_comm numeric; v_b_main numeric; v_b_comm numeric;
    v_s_pay integer;        -- where the seller receives the quote currency
    v_b_base integer;       -- where the buyer receives the base currency
    v_sell_short boolean;
    v_buy_short boolean;
BEGIN
    p_made := false;
    IF v_costbeg IS NULL THEN
        RAISE EXCEPTION 'no cross rate for instrument %', p_inst.in_id;
    END IF;

    -- Whatever an order pays for a fill comes out of what it reserved, so no deal ever spends
    -- money its owner has not set aside. Under the rates and commission an order was
    -- reserved at, its reservation always covers each fill, and an administrator's
    -- correction of the day's rate re-reserves the book (server/55_rate_correction.sql).
    -- Should a reservation fall short all the same (a change of the commission, say), the
    -- order is withdrawn by the exchange (exchange_core.withdraw_short) rather than fail the
    -- whole matching run, and matching goes on with the rest of the book. Drawing the
    -- difference from the participant's free funds would lock its accounts in the middle of
    -- matching, against the lock order, and could still fall short.
    SELECT COALESCE(pg_catalog.bool_or(r.rs_main_left < p_qty OR r.rs_comm_left < v_scomm)
                        FILTER (WHERE r.rs_buid = p_sell.bu_id), true),
           COALESCE(pg_catalog.bool_or(r.rs_main_left < v_sum OR r.rs_comm_left < v_bcomm)
                        FILTER (WHERE r.rs_buid = p_buy.bu_id), true)
      INTO v_sell_short, v_buy_short
      FROM public.d_bsreserve r
     WHERE r.rs_buid IN (p_sell.bu_id, p_buy.bu_id);
    IF v_sell_short OR v_buy_short THEN
        p_moves := exchange_core.withdraw_short(CASE WHEN v_sell_short THEN p_sell.bu_id END,
                                                CASE WHEN v_buy_short THEN p_buy.bu_id END, p_moves);
        RETURN;
    END IF;

    -- The deal, both orders and both reservations in one statement; a fill consumes from
    -- a reservation what it pays, and the last fill releases the rest. The instrument's
    -- lock keeps every other writer off these rows, so reading a reservation and
    -- lowering it need no second look.
    WITH deal AS (
        INSERT INTO public.d_deals (de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, de_sale, de_buy, de_kol,
                                    de_sum, de_kol2, de_costbeg, de_costend, de_swap, de_dat1, de_dat2,
                                    de_skomis, de_bkomis, de_torgnum, de_scus, de_bcus, de_mark, de_type)
        VALUES (pg_catalog.nextval('public.s_deal_pp'), p_day.da_day, exchange_core.now_local(), p_inst.in_id,
                p_sell.bu_ccl, p_buy.bu_ccl, p_sell.bu_id, p_buy.bu_id, p_qty, v_sum, v_kol2, v_costbeg, v_costend,
                p_swap, p_day.da_day, p_day.da_day + p_inst.in_count, v_scomm, v_bcomm, p_day.da_torgnum,
                p_sell.bu_cus, p_buy.bu_cus, p_sell.bu_mark, p_sell.bu_type)),
    orders AS (
        UPDATE public.d_buysale b
           SET bu_osto = b.bu_osto - p_qty,
               bu_sp = CASE WHEN b.bu_osto - p_qty = 0 THEN 2 WHEN b.bu_mark = 2 THEN 5 ELSE 3 END,
               bu_cus2 = CASE WHEN b.bu_id = p_sell.bu_id THEN p_buy.bu_cus ELSE p_sell.bu_cus END
         WHERE b.bu_id IN (p_sell.bu_id, p_buy.bu_id)),
    used AS (
        UPDATE public.d_bsreserve r
           SET rs_main_left = r.rs_main_left - u.main, rs_comm_left = r.rs_comm_left - u.comm
          FROM (SELECT o.rs_buid,
                       CASE WHEN o.rs_buid = p_sell.bu_id
                            THEN CASE WHEN v_sfinal THEN o.rs_main_left ELSE LEAST(o.rs_main_left, p_qty) END
                            ELSE CASE WHEN v_bfinal THEN o.rs_main_left ELSE LEAST(o.rs_main_left, v_sum) END
                       END AS main,
                       CASE WHEN o.rs_buid = p_sell.bu_id
                            THEN CASE WHEN v_sfinal THEN o.rs_comm_left ELSE LEAST(o.rs_comm_left, v_scomm) END
                            ELSE CASE WHEN v_bfinal THEN o.rs_comm_left ELSE LEAST(o.rs_comm_left, v_bcomm) END
                       END AS comm
                  FROM public.d_bsreserve o
                 WHERE o.rs_buid IN (p_sell.bu_id, p_buy.bu_id)) u
         WHERE r.rs_buid = u.rs_buid
        RETURNING r.rs_buid, r.rs_ac_main, r.rs_ac_comm, u.main, u.comm)
    SELECT pg_catalog.max(x.rs_ac_main) FILTER (WHERE x.rs_buid = p_sell.bu_id),
           pg_catalog.max(x.rs_ac_comm) FILTER (WHERE x.rs_buid = p_sell.bu_id),
           pg_catalog.max(x.main) FILTER (WHERE x.rs_buid = p_sell.bu_id),
           pg_catalog.max(x.comm) FILTER (WHERE x.rs_buid = p_sell.bu_id),
           pg_catalog.max(x.rs_ac_main) FILTER (WHERE x.rs_buid = p_buy.bu_id),
           pg_catalog.max(x.rs_ac_comm) FILTER (WHERE x.rs_buid = p_buy.bu_id),
           pg_catalog.max(x.main) FILTER (WHERE x.rs_buid = p_buy.bu_id),
           pg_catalog.max(x.comm) FILTER (WHERE x.rs_buid = p_buy.bu_id),
           (SELECT a.ac_id FROM public.d_accmn a
             WHERE a.ac_ucl = p_sell.bu_ccl AND a.ac_vip = p_inst.in_payactive AND a.ac_type = 7),
           (SELECT a.ac_id FROM public.d_accmn a
             WHERE a.ac_ucl = p_buy.bu_ccl AND a.ac_vip = p_inst.in_baseactive AND a.ac_type = 7)
      INTO v_s_ac_main, v_s_ac_comm, v_s_main, v_s_comm, v_b_ac_main, v_b_ac_comm, v_b_main, v_b_comm,
           v_s_pay, v_b_base
      FROM used x;

    IF v_s_pay IS NULL OR v_b_base IS NULL OR v_s_ac_main IS NULL OR v_b_ac_main IS NULL THEN
        RAISE EXCEPTION 'accounts of deal % are incomplete', p_sell.bu_id;
    END IF;
    IF (v_scomm > 0 AND v_s_ac_comm IS NULL) OR (v_bcomm > 0 AND v_b_ac_comm IS NULL) THEN
        RAISE EXCEPTION 'commission account of deal % is missing', p_sell.bu_id;
    END IF;
    -- A movement without an account (no commission account, no fee) moves nothing: both
    -- compact_moves and move_money pass over it.
    p_moves.ids := p_moves.ids || ARRAY[v_s_ac_main, v_s_pay, v_b_ac_main, v_b_base, v_s_ac_comm, v_b_ac_comm,
                                        CASE WHEN v_scomm + v_bcomm <> 0 THEN p_terms.fee_account END];
    p_moves.fct := p_moves.fct || ARRAY[-p_qty, v_sum, -v_sum, p_qty, -v_scomm, -v_bcomm, v_scomm + v_bcomm];
    p_moves.vir := p_moves.vir || ARRAY[v_s_main - p_qty, v_sum, v_b_main - v_sum, p_qty, v_s_comm - v_scomm,
                                        v_b_comm - v_bcomm, v_scomm + v_bcomm];
    p_made := true;
END
$$;

-- Sums the collected movements per account, so a long matching run keeps a short list.
CREATE FUNCTION exchange_core.compact_moves(p_moves exchange_core.money_moves) RETURNS exchange_core.money_moves
    LANGUAGE sql IMMUTABLE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
    SELECT ROW(COALESCE(pg_catalog.array_agg(m.id ORDER BY m.id), '{}'),
               COALESCE(pg_catalog.array_agg(m.dfct ORDER BY m.id), '{}'),
               COALESCE(pg_catalog.array_agg(m.dvir ORDER BY m.id), '{}'))::exchange_core.money_moves
      FROM (SELECT x.id, pg_catalog.sum(x.dfct) AS dfct, pg_catalog.sum(x.dvir) AS dvir
              FROM unnest(p_moves.ids, p_moves.fct, p_moves.vir) AS x (id, dfct, dvir)
             WHERE x.id IS NOT NULL
             GROUP BY x.id) m
$$;

-- Deal points when two orders meet: those of the order that came first.
CREATE FUNCTION exchange_core.earlier_swap(a public.d_buysale, b public.d_buysale) RETURNS numeric
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN (a.bu_time, a.bu_id) <= (b.bu_time, b.bu_id) THEN a.bu_swap ELSE b.bu_swap END
$$;

-- Matches the book of one instrument; the caller holds the instrument's lock. Returns the
-- number of deals made.
CREATE FUNCTION exchange_core.match_instrument(p_inst public.d_inst, p_day public.tb_days, p_fee_account integer,
                                               INOUT p_moves exchange_core.money_moves, OUT p_deals integer)
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
DECLARE
    s public.d_buysale;
    b public.d_buysale;
    v_deal record;
    v_avg numeric;
    v_found boolean;
    -- The session's fixed rates: the same the orders were reserved at.
    v_base_rate numeric := exchange_core.day_rate(p_day.da_torgnum, p_inst.in_baseactive);
    v_terms exchange_core.deal_terms :=
        ROW(p_fee_account,
            pg_catalog.round(v_base_rate
                             / NULLIF(exchange_core.day_rate(p_day.da_torgnum, p_inst.in_payactive), 0), 4),
            exchange_core.unit_fee(v_base_rate));
BEGIN
    p_deals := 0;

    -- System competitive orders: sell/buy pays points, buy/sell earns them. They cross
    -- while the best sell/buy points (highest, then earliest) reach the best buy/sell
    -- points (lowest, then earliest). Orders of one participant never meet; all-or-none
    -- orders (bu_part 2) are only filled whole.
    LOOP
        v_found := false;
        -- Sell/buy orders reaching the lowest buy/sell points, read as the first entry of
        -- that side's index whatever the plan expects the book to hold; none when that
        -- side is empty.
        FOR s IN SELECT o.* FROM public.d_buysale o
                  WHERE o.bu_cvi = p_inst.in_id AND o.bu_buysale = 1 AND o.bu_sp IN (1, 3)
                    AND o.bu_type = 1 AND o.bu_mark = 1
                    AND o.bu_swap >= (SELECT m.bu_swap FROM public.d_buysale m
                                       WHERE m.bu_cvi = p_inst.in_id AND m.bu_buysale = 0 AND m.bu_sp IN (1, 3)
                                         AND m.bu_type = 1 AND m.bu_mark = 1
                                       ORDER BY m.bu_swap
                                       LIMIT 1)
                  ORDER BY o.bu_swap DESC, o.bu_time, o.bu_id
        LOOP
            SELECT o.* INTO b FROM public.d_buysale o
             WHERE o.bu_cvi = p_inst.in_id AND o.bu_buysale = 0 AND o.bu_sp IN (1, 3)
               AND o.bu_type = 1 AND o.bu_mark = 1 AND o.bu_swap <= s.bu_swap
               AND o.bu_ccl <> s.bu_ccl
               AND (s.bu_part <> 2 OR o.bu_osto >= s.bu_osto)
               AND (o.bu_part <> 2 OR s.bu_osto >= o.bu_osto)
             ORDER BY o.bu_swap, o.bu_time, o.bu_id
             LIMIT 1;
            IF FOUND THEN
                v_deal := exchange_core.make_deal(s, b, LEAST(s.bu_osto, b.bu_osto),
                                                  exchange_core.earlier_swap(s, b), p_inst, p_day, v_terms, p_moves);
                p_moves := v_deal.p_moves;
                p_deals := p_deals + v_deal.p_made::integer;
                IF pg_catalog.cardinality(p_moves.ids) > 256 THEN
                    p_moves := exchange_core.compact_moves(p_moves);
                END IF;
                v_found := true;
                EXIT;
            END IF;
        END LOOP;
        EXIT WHEN NOT v_found;
    END LOOP;

    -- Non-system competitive orders: an order is answered by an opposite one with the same
    -- points, each naming the other's owner (or naming no one). Earliest answer first.
    LOOP
        SELECT o.* INTO s FROM public.d_buysale o
          JOIN public.d_buysale p
            ON p.bu_cvi = o.bu_cvi AND p.bu_buysale = 0 AND p.bu_sp IN (1, 3) AND p.bu_type = 2
           AND p.bu_mark = 1 AND p.bu_swap = o.bu_swap AND p.bu_ccl <> o.bu_ccl
           AND COALESCE(o.bu_ccl2, 0) IN (0, p.bu_ccl) AND COALESCE(p.bu_ccl2, 0) IN (0, o.bu_ccl)
           AND (o.bu_part <> 2 OR p.bu_osto >= o.bu_osto) AND (p.bu_part <> 2 OR o.bu_osto >= p.bu_osto)
         WHERE o.bu_cvi = p_inst.in_id AND o.bu_buysale = 1 AND o.bu_sp IN (1, 3) AND o.bu_type = 2
           AND o.bu_mark = 1
         ORDER BY GREATEST(o.bu_time, p.bu_time), o.bu_time, o.bu_id, p.bu_time, p.bu_id
         LIMIT 1;
        EXIT WHEN NOT FOUND;
        SELECT p.* INTO b FROM public.d_buysale p
         WHERE p.bu_cvi = s.bu_cvi AND p.bu_buysale = 0 AND p.bu_sp IN (1, 3) AND p.bu_type = 2
           AND p.bu_mark = 1 AND p.bu_swap = s.bu_swap AND p.bu_ccl <> s.bu_ccl
           AND COALESCE(s.bu_ccl2, 0) IN (0, p.bu_ccl) AND COALESCE(p.bu_ccl2, 0) IN (0, s.bu_ccl)
           AND (s.bu_part <> 2 OR p.bu_osto >= s.bu_osto) AND (p.bu_part <> 2 OR s.bu_osto >= p.bu_osto)
         ORDER BY GREATEST(s.bu_time, p.bu_time), p.bu_time, p.bu_id
         LIMIT 1;
        v_deal := exchange_core.make_deal(s, b, LEAST(s.bu_osto, b.bu_osto), s.bu_swap, p_inst, p_day,
                                          v_terms, p_moves);
        p_moves := v_deal.p_moves;
        p_deals := p_deals + v_deal.p_made::integer;
        IF pg_catalog.cardinality(p_moves.ids) > 256 THEN
            p_moves := exchange_core.compact_moves(p_moves);
        END IF;
    END LOOP;

    -- Non-competitive orders meet each other at the session's average points of the
    -- instrument's competitive deals; while there is no such deal they wait. The average
    -- runs over the whole day's deals, so it is taken only when both sides have a waiting
    -- order.
    IF EXISTS (SELECT 1 FROM public.d_buysale o
                WHERE o.bu_cvi = p_inst.in_id AND o.bu_buysale = 1 AND o.bu_sp = 5 AND o.bu_mark = 2)
       AND EXISTS (SELECT 1 FROM public.d_buysale o
                    WHERE o.bu_cvi = p_inst.in_id AND o.bu_buysale = 0 AND o.bu_sp = 5 AND o.bu_mark = 2) THEN
        SELECT pg_catalog.round(pg_catalog.avg(d.de_swap), 4) INTO v_avg FROM public.d_deals d
         WHERE d.de_cvi = p_inst.in_id AND d.de_torgnum = p_day.da_torgnum AND d.de_mark = 1;
    END IF;
    -- The average is no order's own price, so the checks an order passed when it was stored do
    -- not bound a deal at it: a pair whose deal would not fit the deal's sums, or would settle
    -- at a rate that is not positive, waits rather than failing the whole matching run.
    IF v_avg IS NOT NULL AND v_terms.cross_rate + v_avg <= 0 THEN
        v_avg := NULL;
    END IF;
    IF v_avg IS NOT NULL THEN
        LOOP
            v_found := false;
            FOR s IN SELECT o.* FROM public.d_buysale o
                      WHERE o.bu_cvi = p_inst.in_id AND o.bu_buysale = 1 AND o.bu_sp = 5 AND o.bu_mark = 2
                      ORDER BY o.bu_time, o.bu_id
            LOOP
                SELECT o.* INTO b FROM public.d_buysale o
                 WHERE o.bu_cvi = p_inst.in_id AND o.bu_buysale = 0 AND o.bu_sp = 5 AND o.bu_mark = 2
                   AND o.bu_type = s.bu_type AND o.bu_ccl <> s.bu_ccl
                   AND (s.bu_type = 1 OR (COALESCE(s.bu_ccl2, 0) IN (0, o.bu_ccl)
                                          AND COALESCE(o.bu_ccl2, 0) IN (0, s.bu_ccl)))
                   AND (s.bu_part <> 2 OR o.bu_osto >= s.bu_osto)
                   AND (o.bu_part <> 2 OR s.bu_osto >= o.bu_osto)
                   AND LEAST(s.bu_osto, o.bu_osto) * (v_terms.cross_rate + v_avg) < 100000000000000
                 ORDER BY o.bu_time, o.bu_id
                 LIMIT 1;
                IF FOUND THEN
                    v_deal := exchange_core.make_deal(s, b, LEAST(s.bu_osto, b.bu_osto), v_avg, p_inst, p_day,
                                                      v_terms, p_moves);
                    p_moves := v_deal.p_moves;
                    p_deals := p_deals + v_deal.p_made::integer;
                    v_found := true;
                    EXIT;
                END IF;
            END LOOP;
            EXIT WHEN NOT v_found;
        END LOOP;
    END IF;
END
$$;

-- Tradable instruments whose book can make a deal, read from the indexes without any
-- lock: system points of two different participants cross, an addressed pair answers each
-- other, or non-competitive orders of both sides wait while the open session has a
-- competitive deal. Matching only ever removes orders from a book, and whoever stores an
-- order asks for matching after it, so a book found unable to match here is left to the
-- next caller. A view rather than a function: it is planned once with the statement that
-- reads it and kept for the session.
--
-- Points of two participants cross exactly when one of these does: the best sell/buy and
-- the best buy/sell, if their owners differ; the best sell/buy and the best buy/sell of
-- any other participant; the best buy/sell and the best sell/buy of any other participant.
-- A book crossed only by one participant's own orders is thus passed over.
CREATE VIEW exchange_core.matchable_instruments AS
    SELECT i.in_id
      FROM public.d_inst i
      LEFT JOIN LATERAL (SELECT o.bu_swap, o.bu_ccl FROM public.d_buysale o
                          WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 1 AND o.bu_sp IN (1, 3) AND o.bu_type = 1
                            AND o.bu_mark = 1
                          ORDER BY o.bu_swap DESC LIMIT 1) s ON true
      LEFT JOIN LATERAL (SELECT o.bu_swap, o.bu_ccl FROM public.d_buysale o
                          WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 0 AND o.bu_sp IN (1, 3) AND o.bu_type = 1
                            AND o.bu_mark = 1
                          ORDER BY o.bu_swap LIMIT 1) b ON true
     WHERE i.in_del = 1 AND i.in_zapret = 0
       AND ((s.bu_swap >= b.bu_swap
             AND (s.bu_ccl <> b.bu_ccl
                  OR EXISTS (SELECT 1 FROM public.d_buysale o
                              WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 0 AND o.bu_sp IN (1, 3)
                                AND o.bu_type = 1 AND o.bu_mark = 1 AND o.bu_swap <= s.bu_swap
                                AND o.bu_ccl <> s.bu_ccl)
                  OR EXISTS (SELECT 1 FROM public.d_buysale o
                              WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 1 AND o.bu_sp IN (1, 3)
                                AND o.bu_type = 1 AND o.bu_mark = 1 AND o.bu_swap >= b.bu_swap
                                AND o.bu_ccl <> b.bu_ccl)))
            OR EXISTS (SELECT 1 FROM public.d_buysale o
                         JOIN public.d_buysale p
                           ON p.bu_cvi = o.bu_cvi AND p.bu_buysale = 0 AND p.bu_sp IN (1, 3) AND p.bu_type = 2
                          AND p.bu_mark = 1 AND p.bu_swap = o.bu_swap AND p.bu_ccl <> o.bu_ccl
                          AND COALESCE(o.bu_ccl2, 0) IN (0, p.bu_ccl) AND COALESCE(p.bu_ccl2, 0) IN (0, o.bu_ccl)
                        WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 1 AND o.bu_sp IN (1, 3) AND o.bu_type = 2
                          AND o.bu_mark = 1)
            OR (EXISTS (SELECT 1 FROM public.d_buysale o
                         WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 1 AND o.bu_sp = 5 AND o.bu_mark = 2)
                AND EXISTS (SELECT 1 FROM public.d_buysale o
                             WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 0 AND o.bu_sp = 5 AND o.bu_mark = 2)
                AND EXISTS (SELECT 1 FROM public.d_deals d
                              JOIN public.tb_days t ON t.da_torgnum = d.de_torgnum AND t.da_pr = 1
                             WHERE d.de_cvi = i.in_id AND d.de_mark = 1)));

-- Counts the callers that left their orders to a running matcher.
CREATE SEQUENCE exchange_core.s_matching_left;
-- Number the matchers as they start, and tell the number of the last one that took its
-- last look: the running matcher is still to take it while the second is behind the first.
CREATE SEQUENCE exchange_core.s_matching_started;
CREATE SEQUENCE exchange_core.s_matching_looked;

-- One book matched on its own, for a matching call made again after a failure: a book
-- that fails is left as it was and its failure goes to the protocol.
CREATE FUNCTION exchange_core.match_instrument_apart(p_inst public.d_inst, p_day public.tb_days,
                                                     p_fee_account integer, p_me public.d_work,
                                                     INOUT p_moves exchange_core.money_moves, OUT p_deals integer)
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
DECLARE
    v_r record;
BEGIN
    p_deals := 0;
    PERFORM exchange_core.lock_instrument(p_inst.in_id);
    v_r := exchange_core.match_instrument(p_inst, p_day, p_fee_account, p_moves);
    p_moves := v_r.p_moves;
    p_deals := v_r.p_deals;
EXCEPTION
    WHEN OTHERS THEN
        p_deals := 0;
        PERFORM exchange_core.protocol(7, -1, p_me.wr_ccl, p_me.wr_userid, -99,
                                       'Ошибка сервера при сведении заявок по инструменту ' || p_inst.in_name
                                       || ': ' || SQLERRM, p_me.wr_logon);
END
$$;

-- Matches every tradable instrument. RES is the number of deals made by this call.
--
-- One session matches at a time (the matcher's lock, 7304). Every deal pays into the
-- exchange's fee account, whose row each matching transaction holds to its commit, so
-- matchers could never run side by side anyway; queueing them behind one another only made
-- each wait for the previous commit and then find the books already matched. A caller
-- that finds another session matching leaves its orders to it whenever that matcher is
-- still to take its last look at the books: the matcher takes the last-look lock (7305)
-- before a second pass over every book that can still make a deal, and a caller that can
-- take the same lock shared, however briefly, has committed its orders before that pass
-- begins, so the pass sees them (the pass is skipped when no caller left any). Otherwise
-- the caller waits for the matcher to commit and tries again. A book left crossed by one
-- call is thus always matched by a pass that starts after the later of its crossing
-- orders was stored, and one commit settles the deals of many callers' orders. A free
-- last-look lock alone does not tell a matcher still to look from one that is committing
-- (a commit releases the two locks in no set order), so the caller also checks the
-- matcher's number against the last one that looked.
--
-- Refusal codes:
--   -1 session not logged in   -3 no open trading day
--   -14 the exchange has no UZS account for commissions
--   -15 called in a transaction of the caller's, or in one that is not read committed
--   -99 unexpected server error
CREATE PROCEDURE dpk_deals.dodeal_txn(INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = dpk_deals, exchange_core, public, oracle, pg_catalog, pg_temp
    SET plan_cache_mode = force_generic_plan
    SET enable_seqscan = off
AS $$
DECLARE
    v_me public.d_work := exchange_core.caller();
    v_day public.tb_days;
    v_inst public.d_inst;
    v_fee integer := exchange_core.account_of(1, 1);
    v_moves exchange_core.money_moves;
    v_r record;
    v_total integer;
    v_pass integer;
    v_left bigint;
    v_started bigint;
    v_to_look boolean;
    v_apart boolean := false;
BEGIN
    -- A book that cannot be matched (whatever its orders hold that the checks let through)
    -- must not stop the others. The first try matches every book in one go; only when it
    -- fails is the call made again with each book in a block of its own, so that the
    -- failing one is left as it was, tried again by the next call, and written to the
    -- protocol.
    LOOP
        BEGIN
            res := 0;
            resstr := '';
            v_total := 0;
            v_moves := ROW('{}'::integer[], '{}'::numeric[], '{}'::numeric[]);
            IF v_me.wr_userid IS NULL AND NOT pg_catalog.pg_has_role(session_user, 'exchange_owner', 'USAGE') THEN
                res := -1; resstr := exchange_core.not_logged_in_text();
                RETURN;
            END IF;
            IF exchange_core.own_transaction_text() IS NOT NULL THEN
                res := -15; resstr := exchange_core.own_transaction_text();
                RETURN;
            END IF;
            PERFORM exchange_core.lock_day_shared();
            SELECT * INTO v_day FROM public.tb_days d WHERE d.da_pr = 1;
            IF v_day.da_torgnum IS NULL THEN
                res := -3; resstr := 'Торги закрыты: нет открытого торгового дня';
                RETURN;
            END IF;
            IF v_fee IS NULL THEN
                res := -14; resstr := 'Не найден счет биржи для комиссии';
                RETURN;
            END IF;

            -- The probes are session-level locks, released before the call goes on (and by the
            -- error handler below), so that nothing is held when this call ends. Only a matcher
            -- ever holds the matcher's lock exclusively. Waiters wait on the last-look lock, which
            -- the matcher holds to its commit, and wake together; one of them matches for all.
            LOOP
                EXIT WHEN pg_catalog.pg_try_advisory_xact_lock(7304, 0);
                IF pg_catalog.pg_try_advisory_lock_shared(7305, 0) THEN
                    v_to_look := COALESCE(pg_catalog.pg_sequence_last_value('exchange_core.s_matching_looked'), 0)
                                 < COALESCE(pg_catalog.pg_sequence_last_value('exchange_core.s_matching_started'), 0);
                    IF v_to_look THEN
                        PERFORM pg_catalog.nextval('exchange_core.s_matching_left');
                    END IF;
                    PERFORM pg_catalog.pg_advisory_unlock_shared(7305, 0);
                    IF v_to_look THEN
                        RETURN;
                    END IF;
                    -- Past its last look and committing: its matcher's lock goes within moments.
                    -- Waiting for it as a lock would hold it shared and keep the next matcher out.
                    PERFORM pg_catalog.pg_sleep(0.0002);
                ELSE
                    PERFORM pg_catalog.pg_advisory_lock_shared(7305, 0), pg_catalog.pg_advisory_unlock_shared(7305, 0);
                END IF;
            END LOOP;
            v_started := pg_catalog.nextval('exchange_core.s_matching_started');
            -- Callers that left their orders before this point had stored them before the first
            -- pass begins; only those counted after it need the second.
            v_left := COALESCE(pg_catalog.pg_sequence_last_value('exchange_core.s_matching_left'), 0);

            FOR v_pass IN 1 .. 2 LOOP
                IF v_pass = 2 THEN
                    PERFORM pg_catalog.pg_advisory_xact_lock(7305, 0);
                    PERFORM pg_catalog.setval('exchange_core.s_matching_looked', v_started);
                    EXIT WHEN COALESCE(pg_catalog.pg_sequence_last_value('exchange_core.s_matching_left'), 0) = v_left;
                END IF;
                FOR v_inst IN SELECT i.* FROM public.d_inst i
                               WHERE i.in_id IN (SELECT m.in_id FROM exchange_core.matchable_instruments m)
                               ORDER BY i.in_id LOOP
                    IF v_apart THEN
                        v_r := exchange_core.match_instrument_apart(v_inst, v_day, v_fee, v_me, v_moves);
                    ELSE
                        PERFORM exchange_core.lock_instrument(v_inst.in_id);
                        v_r := exchange_core.match_instrument(v_inst, v_day, v_fee, v_moves);
                    END IF;
                    v_moves := v_r.p_moves;
                    v_total := v_total + v_r.p_deals;
                END LOOP;
            END LOOP;

            res := v_total;
            IF v_total > 0 THEN
                PERFORM exchange_core.protocol(7, -1, v_me.wr_ccl, v_me.wr_userid, res, resstr, v_me.wr_logon);
            END IF;
            -- Last, so that the accounts (the exchange's fee account above all, which every deal
            -- pays into) stay locked only for the commit.
            PERFORM exchange_core.move_money(v_moves.ids, v_moves.fct, v_moves.vir);
            EXIT;
        EXCEPTION
            -- A cancel (the client's own, or its statement timeout) is not among OTHERS, yet it
            -- may come while a probe is held; kept, the probe would stop every later matcher's
            -- last look behind an idle terminal.
            WHEN query_canceled THEN
                PERFORM pg_catalog.pg_advisory_unlock_all();
                RAISE;
            WHEN OTHERS THEN
                -- The probes' session-level locks are the only ones the exchange takes; none
                -- may outlive a failed try.
                PERFORM pg_catalog.pg_advisory_unlock_all();
                -- What failed may name another bank's account or order: it goes to the
                -- protocol, which only the exchange reads, and the caller learns only that
                -- matching failed.
                IF v_apart THEN
                    PERFORM exchange_core.protocol(7, -1, v_me.wr_ccl, v_me.wr_userid, -99,
                                                   'Ошибка сервера при сведении заявок: ' || SQLERRM, v_me.wr_logon);
                    res := -99;
                    resstr := 'Ошибка сервера при сведении заявок; сделки не заключены, попробуйте позже';
                    EXIT;
                END IF;
                v_apart := true;
        END;
    END LOOP;
END
$$;

-- What the terminal calls to match; as derivatives.addbs (server/40_orders.sql).
CREATE PROCEDURE dpk_deals.dodeal(INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql
AS $$
BEGIN
    COMMIT;
    CALL dpk_deals.dodeal_txn(res, resstr);
    COMMIT;
END
$$;

RESET ROLE;
