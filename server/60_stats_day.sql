-- Instrument statistics and the day cycle.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- Rebuilds d_dzrg: one row per tradable instrument (keeping its dz_cod), none for the
-- others. Callable by any session: it only recomputes what everybody may read.
CREATE FUNCTION exchange_core.refill_statistics() RETURNS integer
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
DECLARE
    v_rows integer;
BEGIN
    DELETE FROM public.d_dzrg z
     WHERE NOT EXISTS (SELECT 1 FROM public.d_inst i
                        WHERE i.in_id = z.dz_cvi AND i.in_del = 1 AND i.in_zapret = 0);
    INSERT INTO public.d_dzrg AS z (dz_cvi, dz_smax, dz_smin, dz_klst, dz_bbst, dz_sbst, dz_avgkurs, dz_cnt,
                                    dz_torgnum, dz_time)
    SELECT i.in_id,
           COALESCE(st.smax, 0), COALESCE(st.smin, 0), COALESCE(lst.de_kol, 0),
           COALESCE((SELECT pg_catalog.min(o.bu_swap) FROM public.d_buysale o
                      WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 0 AND o.bu_sp IN (1, 3)
                        AND o.bu_type = 1 AND o.bu_mark = 1), 0),
           COALESCE((SELECT pg_catalog.max(o.bu_swap) FROM public.d_buysale o
                      WHERE o.bu_cvi = i.in_id AND o.bu_buysale = 1 AND o.bu_sp IN (1, 3)
                        AND o.bu_type = 1 AND o.bu_mark = 1), 0),
           COALESCE(pg_catalog.round(st.avgkurs, 4), 0), COALESCE(st.cnt, 0),
           (SELECT d.da_torgnum FROM public.tb_days d WHERE d.da_pr = 1),
           exchange_core.now_local()
      FROM public.d_inst i
      LEFT JOIN LATERAL (SELECT pg_catalog.max(d.de_swap) AS smax, pg_catalog.min(d.de_swap) AS smin,
                                pg_catalog.avg(d.de_costbeg) AS avgkurs, pg_catalog.count(*)::integer AS cnt
                           FROM public.d_deals d WHERE d.de_cvi = i.in_id) st ON true
      LEFT JOIN LATERAL (SELECT d.de_kol FROM public.d_deals d WHERE d.de_cvi = i.in_id
                          ORDER BY d.de_time DESC, d.de_id DESC LIMIT 1) lst ON true
     WHERE i.in_del = 1 AND i.in_zapret = 0
    ON CONFLICT (dz_cvi) DO UPDATE
       SET dz_smax = EXCLUDED.dz_smax, dz_smin = EXCLUDED.dz_smin, dz_klst = EXCLUDED.dz_klst,
           dz_bbst = EXCLUDED.dz_bbst, dz_sbst = EXCLUDED.dz_sbst, dz_avgkurs = EXCLUDED.dz_avgkurs,
           dz_cnt = EXCLUDED.dz_cnt, dz_torgnum = EXCLUDED.dz_torgnum, dz_time = EXCLUDED.dz_time;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_rows;
END
$$;

-- RES is the number of statistics rows. Refusal codes: -1 session not logged in,
-- -15 as for derivatives.addbs, -99 unexpected server error.
CREATE PROCEDURE derivatives.refilldzrg_txn(INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = derivatives, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
BEGIN
    res := 0;
    resstr := '';
    IF exchange_core.caller() IS NULL AND NOT pg_catalog.pg_has_role(session_user, 'exchange_owner', 'USAGE') THEN
        res := -1; resstr := exchange_core.not_logged_in_text();
        RETURN;
    END IF;
    IF exchange_core.own_transaction_text() IS NOT NULL THEN
        res := -15; resstr := exchange_core.own_transaction_text();
        RETURN;
    END IF;
    -- Parallel callers rebuild one after another instead of racing on the same rows.
    PERFORM pg_catalog.pg_advisory_xact_lock(7302, 0);
    res := exchange_core.refill_statistics();
EXCEPTION
    WHEN OTHERS THEN
        res := -99;
        resstr := 'Ошибка сервера при расчете статистики: ' || SQLERRM;
END
$$;

-- What the terminal calls to rebuild the statistics; as derivatives.addbs
-- (server/40_orders.sql).
CREATE PROCEDURE derivatives.refilldzrg(INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql
AS $$
BEGIN
    COMMIT;
    CALL derivatives.refilldzrg_txn(res, resstr);
    COMMIT;
    -- The terminals are told once the rebuild has committed and left its turn: a notice wakes
    -- every listening session at its commit, and the next order's rebuild should not wait
    -- behind that.
    IF res >= 0 THEN
        BEGIN
            PERFORM derivatives.tell_changes_soon();
        EXCEPTION
            WHEN OTHERS THEN
                NULL; -- the rebuild stands; the terminals' tick brings what the notice would have
        END;
        COMMIT;
    END IF;
END
$$;

-- Opens a new trading day (today in the exchange's zone) with the next session number,
-- fixing the official rates of the day for the whole session. RES is the session number;
-- -1 when a day is already open.
CREATE PROCEDURE derivatives.opentrade(INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = derivatives, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_num integer;
    v_day pg_catalog.date := exchange_core.today();
BEGIN
    res := 0;
    resstr := '';
    PERFORM exchange_core.lock_day();
    LOCK TABLE public.tb_days IN SHARE ROW EXCLUSIVE MODE;
    IF EXISTS (SELECT 1 FROM public.tb_days d WHERE d.da_pr = 1) THEN
        res := -1; resstr := 'Торговый день уже открыт';
        RETURN;
    END IF;
    SELECT COALESCE(pg_catalog.max(d.da_torgnum), 0) + 1 INTO v_num FROM public.tb_days d;
    INSERT INTO public.tb_days (da_torgnum, da_day, da_pr, da_open, da_dealcnt)
    VALUES (v_num, v_day, 1, exchange_core.now_local(), 0);
    INSERT INTO public.d_daykurs (dk_torgnum, dk_vip, dk_kurs)
    SELECT DISTINCT ON (k.ku_vip) v_num, k.ku_vip, k.ku_kurs
      FROM public.d_kurs k
     WHERE k.ku_date <= v_day
     ORDER BY k.ku_vip, k.ku_date DESC;
    -- Nobody matches while the day lock is held, so the numbering goes on cleanly after
    -- the last deal an earlier session of the same date made.
    PERFORM pg_catalog.setval('public.s_deal_pp',
                              COALESCE((SELECT pg_catalog.max(x.de_pp)
                                          FROM (SELECT d.de_pp FROM public.d_deals d WHERE d.de_dat = v_day
                                                UNION ALL
                                                SELECT a.de_pp FROM public.d_adeals a WHERE a.de_dat = v_day) x),
                                       0) + 1,
                              false);
    PERFORM exchange_core.refill_statistics();
    res := v_num;
    PERFORM exchange_core.protocol(10, -1, NULL, NULL, res, resstr, session_user::text);
EXCEPTION
    WHEN OTHERS THEN
        res := -99;
        resstr := 'Ошибка сервера при открытии торгов: ' || SQLERRM;
END
$$;

-- Closes the open day: open orders expire (status 6) and release their reservations,
-- the day's deals move to d_adeals. RES is the number of orders expired; -1 when no day
-- is open.
CREATE PROCEDURE derivatives.closetrade(INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = derivatives, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_day public.tb_days;
    v_inst integer;
    v_ids integer[];
    v_vir numeric[];
    v_expired integer;
    v_deals integer;
BEGIN
    res := 0;
    resstr := '';
    -- Same lock order as the other routines: the day, then instruments, then accounts.
    PERFORM exchange_core.lock_day();
    SELECT * INTO v_day FROM public.tb_days d WHERE d.da_pr = 1 FOR UPDATE;
    IF v_day.da_torgnum IS NULL THEN
        res := -1; resstr := 'Нет открытого торгового дня';
        RETURN;
    END IF;
    FOR v_inst IN SELECT i.in_id FROM public.d_inst i ORDER BY i.in_id LOOP
        PERFORM exchange_core.lock_instrument(v_inst);
    END LOOP;

    WITH expired AS (
        UPDATE public.d_buysale b SET bu_sp = 6 WHERE b.bu_sp IN (1, 3, 5) RETURNING b.bu_id
    ), released AS (
        SELECT r.rs_ac_main AS id, r.rs_main_left AS amount FROM public.d_bsreserve r JOIN expired e ON e.bu_id = r.rs_buid
        UNION ALL
        SELECT r.rs_ac_comm, r.rs_comm_left FROM public.d_bsreserve r JOIN expired e ON e.bu_id = r.rs_buid
         WHERE r.rs_ac_comm IS NOT NULL
    )
    SELECT pg_catalog.array_agg(x.id), pg_catalog.array_agg(x.amount),
           (SELECT pg_catalog.count(*) FROM expired)::integer
      INTO v_ids, v_vir, v_expired
      FROM released x;
    PERFORM exchange_core.move_money(v_ids, pg_catalog.array_fill(0::numeric, ARRAY[COALESCE(pg_catalog.cardinality(v_ids), 0)]), v_vir);
    UPDATE public.d_bsreserve r SET rs_main_left = 0, rs_comm_left = 0
     WHERE r.rs_main_left <> 0 OR r.rs_comm_left <> 0;

    INSERT INTO public.d_adeals SELECT * FROM public.d_deals;
    GET DIAGNOSTICS v_deals = ROW_COUNT;
    DELETE FROM public.d_deals;
    -- Resume tokens live no longer than the day: the next day starts with a login.
    UPDATE public.d_work w SET wr_resume_hash = NULL WHERE w.wr_resume_hash IS NOT NULL;
    UPDATE public.tb_days d
       SET da_pr = 0, da_close = exchange_core.now_local(), da_dealcnt = v_deals
     WHERE d.da_torgnum = v_day.da_torgnum;
    PERFORM exchange_core.refill_statistics();

    res := COALESCE(v_expired, 0);
    PERFORM exchange_core.protocol(11, -1, NULL, NULL, res, resstr, session_user::text);
EXCEPTION
    WHEN OTHERS THEN
        res := -99;
        resstr := 'Ошибка сервера при закрытии торгов: ' || SQLERRM;
END
$$;

RESET ROLE;
