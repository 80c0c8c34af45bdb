-- An administrator's correction of the open day's rate.
--
-- The rates fixed when the day opened (d_daykurs) price every reservation and every deal of
-- the day. An administrator corrects a wrong one by updating its row, and the correction
-- applies from that moment to every deal, those of the orders already in the book included:
-- the published rate was wrong, and no deal should settle at it any more. The open orders are
-- re-reserved at the corrected rate in the same transaction: each order, earliest first, has
-- its reservation raised from its participant's free funds or lowered back into them, to what
-- its remaining amount costs at the new rate. An order whose participant cannot cover the
-- difference is withdrawn by the exchange, its reservation released and the reason written
-- to its owner's protocol. Orders entered after the correction are reserved at the new rate
-- as always. Should anything else leave an order's reservation short of its next fill (a
-- change of the commission, say), matching withdraws that order alone and goes on
-- (exchange_core.make_deal).

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- Withdraws the orders (either id may be null) whose reservations cannot pay for their next
-- fill: each leaves the book as withdrawn (4), what it still reserved is released through
-- p_moves, and its owner's protocol tells why. Only the owner's protocol: the counterparty
-- and everyone else learn nothing but that the order is gone from the book.
CREATE FUNCTION exchange_core.withdraw_short(p_sell integer, p_buy integer, INOUT p_moves exchange_core.money_moves)
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
DECLARE
    v_r record;
BEGIN
    FOR v_r IN
        WITH gone AS (
            UPDATE public.d_buysale b SET bu_sp = 4
             WHERE b.bu_id IN (p_sell, p_buy)
            RETURNING b.bu_id, b.bu_ccl, b.bu_cus),
        released AS (
            UPDATE public.d_bsreserve r SET rs_main_left = 0, rs_comm_left = 0
              FROM public.d_bsreserve o
             WHERE r.rs_buid IN (p_sell, p_buy) AND o.rs_buid = r.rs_buid
            RETURNING r.rs_buid, r.rs_ac_main, r.rs_ac_comm, o.rs_main_left, o.rs_comm_left)
        SELECT g.bu_id, g.bu_ccl, g.bu_cus, x.rs_ac_main, x.rs_ac_comm, x.rs_main_left, x.rs_comm_left
          FROM gone g LEFT JOIN released x ON x.rs_buid = g.bu_id
    LOOP
        p_moves.ids := p_moves.ids || ARRAY[v_r.rs_ac_main, v_r.rs_ac_comm];
        p_moves.fct := p_moves.fct || ARRAY[0, 0]::numeric[];
        p_moves.vir := p_moves.vir || ARRAY[COALESCE(v_r.rs_main_left, 0), COALESCE(v_r.rs_comm_left, 0)];
        PERFORM exchange_core.protocol(5, v_r.bu_id, v_r.bu_ccl, v_r.bu_cus, -11,
                                       'Заявка снята биржей: зарезервированных по ней средств не хватает '
                                       || 'по курсу дня, исправленному после ее подачи', NULL);
    END LOOP;
END
$$;

CREATE FUNCTION exchange_core.rereserve_open_orders() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
DECLARE
    v_torgnum integer := (SELECT d.da_torgnum FROM public.tb_days d WHERE d.da_pr = 1);
    v_inst integer;
    o record;
    v_rate_base numeric;
    v_cross numeric;
    v_fee numeric;
    v_done numeric;
    v_need_main numeric;
    v_need_comm numeric;
    v_ac_comm integer;
    v_up_main numeric;
    v_up_comm numeric;
    v_avail_main numeric;
    v_avail_comm numeric;
    v_short boolean;
    v_moves exchange_core.money_moves;
BEGIN
    IF v_torgnum IS DISTINCT FROM NEW.dk_torgnum OR OLD.dk_kurs = NEW.dk_kurs THEN
        RETURN NULL;
    END IF;
    -- The lock order of every routine: the day (here exclusively, as opening and closing the
    -- day take it, so no order is being stored or matched meanwhile), the instruments (a
    -- withdrawal takes only its instrument's), then the accounts.
    PERFORM exchange_core.lock_day();
    FOR v_inst IN SELECT i.in_id FROM public.d_inst i
                   WHERE NEW.dk_vip IN (i.in_baseactive, i.in_payactive) ORDER BY i.in_id LOOP
        PERFORM exchange_core.lock_instrument(v_inst);
    END LOOP;
    PERFORM 1 FROM public.d_accmn a
     WHERE a.ac_id IN (SELECT x.id
                         FROM public.d_buysale b
                         JOIN public.d_inst i ON i.in_id = b.bu_cvi
                         JOIN public.d_bsreserve r ON r.rs_buid = b.bu_id
                        CROSS JOIN LATERAL (VALUES (r.rs_ac_main), (r.rs_ac_comm),
                                                   (exchange_core.account_of(b.bu_ccl, 1))) x (id)
                        WHERE b.bu_sp IN (1, 3, 5) AND NEW.dk_vip IN (i.in_baseactive, i.in_payactive))
     ORDER BY a.ac_id FOR NO KEY UPDATE;

    FOR o IN SELECT b.bu_id, b.bu_ccl, b.bu_buysale, b.bu_kol, b.bu_osto, b.bu_basekurs, i.in_baseactive,
                    i.in_payactive, r.rs_ac_main, r.rs_ac_comm, r.rs_main_left, r.rs_comm_left
               FROM public.d_buysale b
               JOIN public.d_inst i ON i.in_id = b.bu_cvi
               JOIN public.d_bsreserve r ON r.rs_buid = b.bu_id
              WHERE b.bu_sp IN (1, 3, 5) AND NEW.dk_vip IN (i.in_baseactive, i.in_payactive)
              ORDER BY b.bu_time, b.bu_id LOOP
        -- What the rest of the order costs now, as make_deal will charge it: the quote sum of
        -- a buy/sell order on its running total at the cross rate (never less than the rule
        -- an order is first reserved by), each side's commission on its own running total.
        v_rate_base := exchange_core.day_rate(v_torgnum, o.in_baseactive);
        v_cross := pg_catalog.round(v_rate_base / NULLIF(exchange_core.day_rate(v_torgnum, o.in_payactive), 0), 4);
        v_fee := exchange_core.fee_for(o.bu_ccl, exchange_core.unit_fee(v_rate_base));
        v_done := o.bu_kol - o.bu_osto;
        v_need_comm := exchange_core.commission(v_fee, o.bu_kol) - exchange_core.commission(v_fee, v_done);
        IF o.bu_buysale = 1 THEN
            v_need_main := o.rs_main_left;
        ELSE
            v_need_main := GREATEST(pg_catalog.ceil(o.bu_osto * GREATEST(o.bu_basekurs, v_cross) * 100) / 100,
                                    pg_catalog.round(o.bu_kol * v_cross, 2) - pg_catalog.round(v_done * v_cross, 2));
        END IF;
        v_ac_comm := COALESCE(o.rs_ac_comm, CASE WHEN v_need_comm > 0 THEN exchange_core.account_of(o.bu_ccl, 1) END);
        v_up_main := v_need_main - o.rs_main_left;
        v_up_comm := v_need_comm - o.rs_comm_left;
        SELECT pg_catalog.max(a.ac_fctvir) FILTER (WHERE a.ac_id = o.rs_ac_main),
               pg_catalog.max(a.ac_fctvir) FILTER (WHERE a.ac_id = v_ac_comm)
          INTO v_avail_main, v_avail_comm
          FROM public.d_accmn a WHERE a.ac_id IN (o.rs_ac_main, v_ac_comm);
        v_short := v_cross IS NULL OR (v_need_comm > 0 AND v_ac_comm IS NULL)
                   OR CASE WHEN o.rs_ac_main = v_ac_comm THEN v_avail_main < v_up_main + v_up_comm
                           ELSE v_avail_main < v_up_main OR (v_up_comm > 0 AND v_avail_comm < v_up_comm) END;
        IF v_short THEN
            v_moves := exchange_core.withdraw_short(o.bu_id, NULL, ROW('{}', '{}', '{}'));
            PERFORM exchange_core.move_money(v_moves.ids, v_moves.fct, v_moves.vir);
        ELSIF v_up_main <> 0 OR v_up_comm <> 0 THEN
            UPDATE public.d_bsreserve r
               SET rs_main_left = v_need_main, rs_comm_left = v_need_comm, rs_ac_comm = v_ac_comm
             WHERE r.rs_buid = o.bu_id;
            UPDATE public.d_accmn a
               SET ac_fctvir = a.ac_fctvir - CASE WHEN a.ac_id = o.rs_ac_main THEN v_up_main ELSE 0 END
                                           - CASE WHEN a.ac_id = v_ac_comm THEN v_up_comm ELSE 0 END
             WHERE a.ac_id IN (o.rs_ac_main, v_ac_comm);
        END IF;
    END LOOP;
    RETURN NULL;
END
$$;

CREATE TRIGGER d_daykurs_corrected AFTER UPDATE OF dk_kurs ON public.d_daykurs
    FOR EACH ROW EXECUTE FUNCTION exchange_core.rereserve_open_orders();

RESET ROLE;
