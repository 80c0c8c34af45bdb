-- Storing and withdrawing orders.
--
-- Both routines report through RES/RESSTR and never raise: a refusal gives a negative RES
-- and a Russian reason, and leaves nothing behind. (The procedures the terminal calls raise
-- only when called inside a client's transaction; see exchange_core.own_transaction_text.)

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- Matching and withdrawal of one instrument's orders run under this transaction-level
-- advisory lock; the second key is the instrument id. Helpers that are plain expressions
-- carry no settings of their own and name everything in full, so they are inlined into
-- the routines' statements; those that read tables are PL/pgSQL, whose plans are kept for
-- the session (an SQL function with a subquery is planned anew on every call).
CREATE FUNCTION exchange_core.lock_instrument(p_inst integer) RETURNS void
    LANGUAGE sql VOLATILE
AS $$
    SELECT pg_catalog.pg_advisory_xact_lock(7301, p_inst)
$$;

-- Orders are stored and matched only under this lock held shared; opening and closing the
-- day take it exclusively, so no order or deal ever lands in a day that is being closed.
CREATE FUNCTION exchange_core.lock_day_shared() RETURNS void
    LANGUAGE sql VOLATILE
AS $$
    SELECT pg_catalog.pg_advisory_xact_lock_shared(7300, 0)
$$;

CREATE FUNCTION exchange_core.lock_day() RETURNS void
    LANGUAGE sql VOLATILE
AS $$
    SELECT pg_catalog.pg_advisory_xact_lock(7300, 0)
$$;

-- The commission share of a deal's UZS value (ko_proc), 0 when none is set.
CREATE FUNCTION exchange_core.commission_share() RETURNS numeric
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN COALESCE((SELECT k.ko_proc FROM public.d_komiss k WHERE k.ko_del = 1 ORDER BY k.ko_id LIMIT 1), 0);
END
$$;

-- UZS commission per unit of the base currency at its official rate.
CREATE FUNCTION exchange_core.unit_fee(p_base_rate numeric) RETURNS numeric
    LANGUAGE sql STABLE
AS $$
    SELECT COALESCE(p_base_rate, 0) OPERATOR(pg_catalog.*) exchange_core.commission_share()
$$;

-- What a participant pays per unit: participant 25 pays no commission.
CREATE FUNCTION exchange_core.fee_for(p_ccl integer, p_unit_fee numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN p_ccl OPERATOR(pg_catalog.=) 25 THEN 0::numeric ELSE p_unit_fee END
$$;

-- Commission in UZS on an amount of the base currency at a fee rate.
CREATE FUNCTION exchange_core.commission(p_fee_rate numeric, p_amount numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT pg_catalog.round(p_amount OPERATOR(pg_catalog.*) p_fee_rate, 2)
$$;

CREATE FUNCTION exchange_core.account_of(p_ccl integer, p_vip integer) RETURNS integer
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN (SELECT a.ac_id FROM public.d_accmn a WHERE a.ac_ucl = p_ccl AND a.ac_vip = p_vip AND a.ac_type = 7);
END
$$;

-- The trading routines take locks that stop the market for everyone while they are held: the
-- day's, an instrument's, the matcher's, the accounts'. A client that kept them in a
-- transaction of its own (BEGIN; CALL dpk_deals.dodeal(...); sleep ...) would hold every other
-- bank's orders and matching for as long as it liked. So each routine the terminal calls
-- (derivatives.addbs, derivatives.pr_recall, dpk_deals.dodeal, derivatives.refilldzrg) is a
-- plain procedure that commits the transaction its CALL began, calls the routine that does
-- the work (the same name with _txn) and commits again. PostgreSQL refuses a COMMIT inside a
-- client's transaction block, a query string of several statements included, so such a call
-- fails before it takes anything. The work needs the owner's rights, under which PostgreSQL
-- allows no COMMIT, so the terminal role may call the _txn routine directly too; the routine
-- refuses unless its transaction began inside the current statement, which only a COMMIT
-- inside a procedure brings about (PostgreSQL stamps a transaction begun there with the time
-- of the COMMIT, later than the statement's start). No procedure of the client's own can do
-- that: the terminal role may not write PL/pgSQL (server/70_grants.sql), and SQL-language
-- procedures cannot commit. Administrators may call the _txn routines in a transaction of
-- their own. The same text refuses a transaction that is not read committed.
-- A plain expression, inlined into the routines' statements: null when the call may go on.
CREATE FUNCTION exchange_core.own_transaction_text() RETURNS text
    LANGUAGE sql STABLE
AS $$
    SELECT CASE
               WHEN pg_catalog.transaction_timestamp() OPERATOR(pg_catalog.<=) pg_catalog.statement_timestamp()
                    AND NOT pg_catalog.pg_has_role(session_user, 'exchange_owner', 'USAGE')
               THEN 'Торговые операции выполняются только вне транзакции клиента, в режиме автоподтверждения'::text
               ELSE exchange_core.stale_snapshot_text()
           END
$$;

-- The trading routines and everything they call run their statements on generic plans:
-- the statements look orders up by instrument and price through fitting indexes whatever
-- the values, and with ten indexes on d_buysale planning each call anew cost more than
-- the rest of the call. A session's generic plan is made from the statistics of its first
-- call and kept until the next analyze; a morning's book is small, so those statistics
-- would choose full scans of d_buysale that grow with every order of the day. Sequential
-- scans are therefore off in these routines.
--
-- Checks and stores one order; RES is its new BU_ID. Prices and reservations use the
-- rates fixed for the open session. Refusal codes (RESSTR names the particular reason):
--   -1 session not logged in        -2 order not in the session's own name
--   -3 no open trading day          -4 instrument unknown, removed or not tradable
--   -5 a code out of range          -6 amount missing, not positive, too large (also in
--                                       the quote currency) or with more than two decimals
--   -7 base rate missing, not positive (to four decimals) or too large
--   -8 swap points missing, too large, or a final rate (the order's own or at the cross
--      rate) that is not positive
--   -9 counterparty invalid         -10 trading account missing
--   -11 not enough funds            -12 a value that is not a number
--   -13 no rate to price the order  -15 called in a transaction of the caller's, or in one
--                                       that is not read committed
--   -99 unexpected server error
CREATE PROCEDURE derivatives.addbs_txn(
    bu_ccl text, bu_cus text, bu_ccl2 text, bu_cvi text, bu_buysale text, bu_type text, bu_mark text,
    bu_costtype text, bu_swap text, bu_part text, bu_kol text, bu_basek text,
    INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = derivatives, exchange_core, public, oracle, pg_catalog, pg_temp
    SET plan_cache_mode = force_generic_plan
    SET enable_seqscan = off
AS $$
DECLARE
    c_max_amount constant numeric := 100000000000;   -- 1e11 units of the base currency
    c_max_rate constant numeric := 100000000;        -- 1e8 quote units per base unit
    c_max_value constant numeric := 100000000000000; -- 1e14 quote units, what a deal's sums hold
    v_me public.d_work := exchange_core.caller();
    v_day public.tb_days;
    v_inst public.d_inst;
    n_ccl integer; n_cus integer; n_ccl2 integer; n_cvi integer; n_buysale integer; n_type integer;
    n_mark integer; n_costtype integer; n_part integer;
    n_swap numeric; n_kol numeric; n_base numeric;
    v_rate_base numeric; v_rate_pay numeric;   -- official rates of the two currencies
    v_cross numeric; v_final numeric; v_swap numeric;
    v_vip integer;          -- currency the requirement is reserved in
    v_need numeric;         -- requirement in that currency
    v_comm numeric;         -- commission, UZS
    v_fee_rate numeric;
    v_ac_base integer; v_ac_pay integer; v_ac_uzs integer; v_ac_main integer; v_ac_comm integer;
    v_avail_main numeric; v_avail_comm numeric;
    v_id integer;
    v_now pg_catalog.timestamp := exchange_core.now_local();
BEGIN
    res := 0;
    resstr := '';
    IF v_me.wr_userid IS NULL THEN
        res := -1; resstr := exchange_core.not_logged_in_text();
        RETURN;
    END IF;

    n_ccl := exchange_core.to_int(bu_ccl);        n_cus := exchange_core.to_int(bu_cus);
    n_ccl2 := exchange_core.to_int(bu_ccl2);
    n_cvi := exchange_core.to_int(bu_cvi);        n_buysale := exchange_core.to_int(bu_buysale);
    n_type := exchange_core.to_int(bu_type);      n_mark := exchange_core.to_int(bu_mark);
    n_costtype := exchange_core.to_int(bu_costtype);
    n_part := exchange_core.to_int(bu_part);
    n_swap := exchange_core.to_num(bu_swap);      n_kol := exchange_core.to_num(bu_kol);
    n_base := exchange_core.to_num(bu_basek);

    IF bu_kol IS NOT NULL AND pg_catalog.btrim(bu_kol) <> '' AND n_kol IS NULL THEN
        res := -12; resstr := 'Сумма заявки не является числом';
    ELSIF bu_swap IS NOT NULL AND pg_catalog.btrim(bu_swap) <> '' AND n_swap IS NULL THEN
        res := -12; resstr := 'Своп-пункты заявки не являются числом';
    ELSIF bu_basek IS NOT NULL AND pg_catalog.btrim(bu_basek) <> '' AND n_base IS NULL THEN
        res := -12; resstr := 'Базовый курс заявки не является числом';
    ELSIF bu_ccl2 IS NOT NULL AND pg_catalog.btrim(bu_ccl2) <> '' AND n_ccl2 IS NULL THEN
        res := -12; resstr := 'Код контрагента заявки не является целым числом';
    ELSIF n_ccl IS DISTINCT FROM v_me.wr_ccl OR n_cus IS DISTINCT FROM v_me.wr_userid THEN
        res := -2; resstr := 'Заявка подается не от имени пользователя сессии';
    ELSIF exchange_core.own_transaction_text() IS NOT NULL THEN
        res := -15; resstr := exchange_core.own_transaction_text();
    ELSE
        PERFORM exchange_core.lock_day_shared();
        SELECT * INTO v_day FROM public.tb_days d WHERE d.da_pr = 1;
        SELECT * INTO v_inst FROM public.d_inst i WHERE i.in_id = n_cvi;
        IF v_day.da_torgnum IS NULL THEN
            res := -3; resstr := 'Торги закрыты: нет открытого торгового дня';
        ELSIF v_inst.in_id IS NULL THEN
            res := -4; resstr := 'Инструмент не найден';
        ELSIF v_inst.in_del <> 1 THEN
            res := -4; resstr := 'Инструмент исключен из торгов';
        ELSIF v_inst.in_zapret <> 0 THEN
            res := -4; resstr := 'Торги по инструменту запрещены';
        ELSIF n_buysale IS NULL OR n_buysale NOT IN (0, 1) THEN
            res := -5; resstr := 'Неверное направление заявки';
        ELSIF n_type IS NULL OR n_type NOT IN (1, 2) THEN
            res := -5; resstr := 'Неверный вид заявки: нужна системная или внесистемная';
        ELSIF n_mark IS NULL OR n_mark NOT IN (1, 2) THEN
            res := -5; resstr := 'Неверный признак заявки: нужна конкурентная или неконкурентная';
        ELSIF n_costtype IS NULL OR n_costtype NOT IN (1, 2) THEN
            res := -5; resstr := 'Неверный способ задания цены заявки';
        ELSIF n_part IS NULL OR n_part NOT IN (1, 2) THEN
            res := -5; resstr := 'Неверный способ исполнения заявки';
        ELSIF n_kol IS NULL THEN
            res := -6; resstr := 'Не указана сумма заявки';
        ELSIF n_kol <= 0 THEN
            res := -6; resstr := 'Сумма заявки должна быть положительной';
        ELSIF n_kol > c_max_amount THEN
            res := -6; resstr := 'Сумма заявки превышает предельную (100 000 000 000)';
        ELSIF n_kol <> pg_catalog.round(n_kol, 2) THEN
            res := -6; resstr := 'Сумма заявки может иметь не более двух знаков после запятой';
        END IF;
    END IF;
    IF res < 0 THEN
        PERFORM exchange_core.protocol(4, -1, v_me.wr_ccl, v_me.wr_userid, res, resstr, v_me.wr_logon);
        RETURN;
    END IF;
    n_ccl2 := COALESCE(n_ccl2, 0);

    v_rate_base := exchange_core.day_rate(v_day.da_torgnum, v_inst.in_baseactive);
    v_rate_pay := exchange_core.day_rate(v_day.da_torgnum, v_inst.in_payactive);
    v_cross := pg_catalog.round(v_rate_base / NULLIF(v_rate_pay, 0), 4);
    IF n_costtype = 1 THEN
        IF n_base IS NULL THEN
            res := -7; resstr := 'Не указан базовый курс заявки';
        -- The rate is kept to four decimals: one that rounds to nothing is no rate.
        ELSIF pg_catalog.round(n_base, 4) <= 0 THEN
            res := -7; resstr := 'Базовый курс заявки должен быть положительным';
        ELSIF n_base > c_max_rate THEN
            res := -7; resstr := 'Базовый курс заявки превышает предельный (100 000 000)';
        ELSIF n_swap IS NULL THEN
            res := -8; resstr := 'Не указаны своп-пункты заявки';
        ELSIF pg_catalog.abs(n_swap) > c_max_rate THEN
            res := -8; resstr := 'Своп-пункты заявки по модулю превышают предельные (100 000 000)';
        ELSIF n_base + n_swap <= 0 THEN
            res := -8; resstr := 'Неверная цена сделки СВОП: итоговый курс должен быть положительным';
        ELSE
            n_base := pg_catalog.round(n_base, 4);
            v_swap := pg_catalog.round(n_swap, 4);
            v_final := n_base + v_swap;
        END IF;
    ELSE
        IF n_base IS NULL OR pg_catalog.round(n_base, 4) <= 0 THEN
            n_base := v_cross;
        END IF;
        IF n_base IS NULL OR n_base <= 0 THEN
            res := -13; resstr := 'Нет официального курса валют инструмента';
        ELSIF n_base > c_max_rate THEN
            res := -7; resstr := 'Базовый курс заявки превышает предельный (100 000 000)';
        ELSE
            n_base := pg_catalog.round(n_base, 4);
            v_final := dpk_calc.calcfinbybasecourse(n_cvi, n_base);
            IF v_final IS NULL OR v_final <= 0 THEN
                res := -13; resstr := 'Не удалось определить итоговый курс по формуле';
            ELSE
                v_swap := v_final - n_base;
            END IF;
        END IF;
    END IF;

    IF res = 0 THEN
        IF n_type = 1 AND n_ccl2 <> 0 THEN
            res := -9; resstr := 'У системной заявки не может быть контрагента';
        ELSIF n_type = 2 AND n_ccl2 = 0 THEN
            res := -9; resstr := 'Не указан контрагент внесистемной заявки';
        ELSIF n_type = 2 AND n_ccl2 = v_me.wr_ccl THEN
            res := -9; resstr := 'Контрагентом внесистемной заявки не может быть сам участник';
        ELSIF n_type = 2 AND NOT EXISTS (
                  SELECT 1 FROM public.sp_uclnt c WHERE c.ul_cod = n_ccl2 AND c.ul_del = 1) THEN
            res := -9; resstr := 'Контрагент внесистемной заявки не найден или отключен от торгов';
        ELSIF v_cross IS NULL OR v_rate_base IS NULL THEN
            res := -13; resstr := 'Нет официального курса валют инструмента';
        -- Deals settle at the session's cross rate plus the points of the earlier order, and
        -- a deal is never larger than either order: each order's own points at the cross rate
        -- and its amount at its highest rate bound every deal it can make.
        ELSIF v_cross + v_swap <= 0 THEN
            res := -8; resstr := 'Неверная цена сделки СВОП: итоговый курс должен быть положительным';
        ELSIF n_kol * GREATEST(n_base, v_final, v_cross, v_cross + v_swap) >= c_max_value THEN
            res := -6; resstr := 'Сумма заявки в сопряженной валюте превышает предельную (100 000 000 000 000)';
        END IF;
    END IF;

    IF res = 0 THEN
        SELECT pg_catalog.max(a.ac_id) FILTER (WHERE a.ac_vip = v_inst.in_baseactive),
               pg_catalog.max(a.ac_id) FILTER (WHERE a.ac_vip = v_inst.in_payactive),
               pg_catalog.max(a.ac_id) FILTER (WHERE a.ac_vip = 1)
          INTO v_ac_base, v_ac_pay, v_ac_uzs
          FROM public.d_accmn a
         WHERE a.ac_ucl = v_me.wr_ccl AND a.ac_type = 7 AND a.ac_vip IN (v_inst.in_baseactive, v_inst.in_payactive, 1);
        v_fee_rate := exchange_core.fee_for(v_me.wr_ccl, exchange_core.unit_fee(v_rate_base));
        v_comm := exchange_core.commission(v_fee_rate, n_kol);
        IF n_buysale = 1 THEN
            -- Sell first: the amount of the base currency leaves at the first leg.
            v_vip := v_inst.in_baseactive;
            v_ac_main := v_ac_base;
            v_need := n_kol;
        ELSE
            -- Buy first: the quote currency leaves. Deals settle at the cross rate, so the
            -- reservation covers the higher of it and the order's own base rate.
            v_vip := v_inst.in_payactive;
            v_ac_main := v_ac_pay;
            v_need := pg_catalog.ceil(n_kol * GREATEST(n_base, v_cross) * 100) / 100;
        END IF;
        v_ac_comm := CASE WHEN v_comm > 0 THEN v_ac_uzs END;

        IF v_ac_base IS NULL OR v_ac_pay IS NULL OR (v_comm > 0 AND v_ac_comm IS NULL) THEN
            res := -10;
            resstr := 'Не найден торговый счет участника в валюте ' || COALESCE((
                          SELECT v.vi_abbr FROM public.d_vip v
                           WHERE v.vi_cod = CASE WHEN v_ac_base IS NULL THEN v_inst.in_baseactive
                                                 WHEN v_ac_pay IS NULL THEN v_inst.in_payactive
                                                 ELSE 1 END), '?');
        END IF;
    END IF;

    IF res = 0 THEN
        -- Lock both accounts (in ac_id order, once) and check what is still available.
        SELECT pg_catalog.max(a.ac_fctvir) FILTER (WHERE a.ac_id = v_ac_main),
               pg_catalog.max(a.ac_fctvir) FILTER (WHERE a.ac_id = v_ac_comm)
          INTO v_avail_main, v_avail_comm
          FROM (SELECT l.ac_id, l.ac_fctvir FROM public.d_accmn l
                 WHERE l.ac_id IN (v_ac_main, v_ac_comm) ORDER BY l.ac_id FOR NO KEY UPDATE) a;
        IF v_ac_main = v_ac_comm THEN
            IF v_avail_main < v_need + v_comm THEN
                res := -11;
            END IF;
        ELSIF v_avail_main < v_need OR (v_comm > 0 AND v_avail_comm < v_comm) THEN
            res := -11;
        END IF;
        IF res = -11 THEN
            resstr := 'Недостаточно средств для подачи заявки по ' || COALESCE((
                          SELECT v.vi_abbr FROM public.d_vip v
                           WHERE v.vi_cod = CASE WHEN v_ac_main <> v_ac_comm AND v_avail_main >= v_need
                                                 THEN 1 ELSE v_vip END), '?');
        END IF;
    END IF;

    IF res < 0 THEN
        PERFORM exchange_core.protocol(4, -1, v_me.wr_ccl, v_me.wr_userid, res, resstr, v_me.wr_logon);
        RETURN;
    END IF;

    -- The order, its reservation and the lowered available funds in one statement; the
    -- accounts are already locked above.
    v_id := pg_catalog.nextval('public.s_buysale');
    WITH ord AS (
        INSERT INTO public.d_buysale (bu_id, bu_pp, bu_ccl, bu_cus, bu_ccl2, bu_cus2, bu_cvi, bu_date, bu_time,
                                      bu_buysale, bu_type, bu_mark, bu_costtype, bu_acmn, bu_ts, bu_sp, bu_comiss,
                                      bu_cost, bu_swap, bu_prior, bu_part, bu_number, bu_kol, bu_osto, bu_basekurs)
        VALUES (v_id, v_id, v_me.wr_ccl, v_me.wr_userid, n_ccl2, NULL, n_cvi, v_day.da_day, v_now,
                n_buysale, n_type, n_mark, n_costtype, v_ac_main, v_day.da_torgnum,
                CASE WHEN n_mark = 2 THEN 5 ELSE 1 END, v_comm,
                v_final, v_swap, 0, n_part, NULL, n_kol, n_kol, n_base)),
    rs AS (
        INSERT INTO public.d_bsreserve (rs_buid, rs_ac_main, rs_main_left, rs_ac_comm, rs_comm_left)
        VALUES (v_id, v_ac_main, v_need, v_ac_comm, v_comm))
    UPDATE public.d_accmn a
       SET ac_fctvir = a.ac_fctvir - CASE WHEN a.ac_id = v_ac_main THEN v_need ELSE 0 END
                                   - CASE WHEN a.ac_id = v_ac_comm THEN v_comm ELSE 0 END
     WHERE a.ac_id IN (v_ac_main, v_ac_comm);

    res := v_id;
    resstr := '';
    PERFORM exchange_core.protocol(3, v_id, v_me.wr_ccl, v_me.wr_userid, res, resstr, v_me.wr_logon);
EXCEPTION
    WHEN OTHERS THEN
        res := -99;
        resstr := 'Ошибка сервера при вводе заявки: ' || SQLERRM;
END
$$;

-- What the terminal calls to store an order: the work in a transaction of its own (see
-- exchange_core.own_transaction_text). No settings of its own and no exception block, either
-- of which would forbid the COMMITs; it runs with the caller's rights and names everything in
-- full.
CREATE PROCEDURE derivatives.addbs(
    bu_ccl text, bu_cus text, bu_ccl2 text, bu_cvi text, bu_buysale text, bu_type text, bu_mark text,
    bu_costtype text, bu_swap text, bu_part text, bu_kol text, bu_basek text,
    INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql
AS $$
BEGIN
    COMMIT;
    CALL derivatives.addbs_txn(bu_ccl, bu_cus, bu_ccl2, bu_cvi, bu_buysale, bu_type, bu_mark, bu_costtype,
                               bu_swap, bu_part, bu_kol, bu_basek, res, resstr);
    COMMIT;
END
$$;

CREATE PROCEDURE derivatives.addbs(
    bu_ccl numeric, bu_cus numeric, bu_ccl2 numeric, bu_cvi numeric, bu_buysale numeric, bu_type numeric,
    bu_mark numeric, bu_costtype numeric, bu_swap numeric, bu_part numeric, bu_kol numeric, bu_basek numeric,
    INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql
AS $$
BEGIN
    CALL derivatives.addbs(bu_ccl::text, bu_cus::text, bu_ccl2::text, bu_cvi::text, bu_buysale::text,
                           bu_type::text, bu_mark::text, bu_costtype::text, bu_swap::text, bu_part::text,
                           bu_kol::text, bu_basek::text, res, resstr);
END
$$;

-- Withdraws one of the caller's own open orders (status 1, 3 or 5): it becomes 4 and what
-- it still reserved is released. RES is the order id. Refusal codes:
--   -1 session not logged in   -2 not the caller's order   -4 no such order
--   -5 order no longer open    -12 id is not a number     -15 as for addbs
--   -99 unexpected server error
CREATE PROCEDURE derivatives.pr_recall_txn(buid text, INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = derivatives, exchange_core, public, oracle, pg_catalog, pg_temp
    SET plan_cache_mode = force_generic_plan
    SET enable_seqscan = off
AS $$
DECLARE
    v_me public.d_work := exchange_core.caller();
    v_id integer := exchange_core.to_int(buid);
    v_cvi integer;
    v_order public.d_buysale;
    v_rs public.d_bsreserve;
BEGIN
    res := 0;
    resstr := '';
    IF v_me.wr_userid IS NULL THEN
        res := -1; resstr := exchange_core.not_logged_in_text();
        RETURN;
    END IF;
    IF v_id IS NULL THEN
        res := -12; resstr := 'Неверный номер заявки';
    ELSIF exchange_core.own_transaction_text() IS NOT NULL THEN
        res := -15; resstr := exchange_core.own_transaction_text();
    ELSE
        -- An order's owner and instrument never change, so the owner is checked before any
        -- lock: another bank's withdrawal must not hold this instrument or this order.
        SELECT b.bu_cvi, b.bu_ccl INTO v_order.bu_cvi, v_order.bu_ccl FROM public.d_buysale b WHERE b.bu_id = v_id;
        v_cvi := v_order.bu_cvi;
        IF v_cvi IS NULL THEN
            res := -4; resstr := 'Заявка не найдена';
        ELSIF v_order.bu_ccl <> v_me.wr_ccl THEN
            res := -2; resstr := 'Снимать можно только свои заявки';
        ELSE
            -- The matcher holds the same lock while it fills this instrument's orders.
            PERFORM exchange_core.lock_instrument(v_cvi);
            SELECT * INTO v_order FROM public.d_buysale b WHERE b.bu_id = v_id FOR UPDATE;
            IF v_order.bu_sp NOT IN (1, 3, 5) THEN
                res := -5; resstr := 'Заявка уже исполнена, снята или истекла';
            END IF;
        END IF;
    END IF;
    IF res < 0 THEN
        PERFORM exchange_core.protocol(6, v_id, v_me.wr_ccl, v_me.wr_userid, res, resstr, v_me.wr_logon);
        RETURN;
    END IF;

    UPDATE public.d_buysale b SET bu_sp = 4 WHERE b.bu_id = v_id;
    SELECT * INTO v_rs FROM public.d_bsreserve r WHERE r.rs_buid = v_id FOR UPDATE;
    IF FOUND THEN
        PERFORM exchange_core.move_money(ARRAY[v_rs.rs_ac_main, v_rs.rs_ac_comm],
                                         ARRAY[0, 0]::numeric[],
                                         ARRAY[v_rs.rs_main_left, v_rs.rs_comm_left]);
        UPDATE public.d_bsreserve r SET rs_main_left = 0, rs_comm_left = 0 WHERE r.rs_buid = v_id;
    END IF;
    res := v_id;
    PERFORM exchange_core.protocol(5, v_id, v_me.wr_ccl, v_me.wr_userid, res, resstr, v_me.wr_logon);
EXCEPTION
    WHEN OTHERS THEN
        res := -99;
        resstr := 'Ошибка сервера при снятии заявки: ' || SQLERRM;
END
$$;

-- What the terminal calls to withdraw an order; as derivatives.addbs.
CREATE PROCEDURE derivatives.pr_recall(buid text, INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql
AS $$
BEGIN
    COMMIT;
    CALL derivatives.pr_recall_txn(buid, res, resstr);
    COMMIT;
END
$$;

CREATE PROCEDURE derivatives.pr_recall(buid numeric, INOUT res numeric, INOUT resstr text)
    LANGUAGE plpgsql
AS $$
BEGIN
    CALL derivatives.pr_recall(buid::text, res, resstr);
END
$$;

RESET ROLE;
