-- What the terminals may do: read what the terminal shows, call the routines the terminal
-- calls, and remove their own session's working row. Every change of orders, deals,
-- accounts and users goes through the SECURITY DEFINER routines. The rights go to
-- exchange_terminal, the group of every role terminals log in as (server/00_roles.sql), so
-- each participant's role has exactly the same ones.

SET search_path = public, pg_catalog;

-- Nothing is callable by everybody in the schemas of the exchange.
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA exchange_core, pkg_avtor, derivatives, dpk_deals, dpk_calc, public FROM PUBLIC;
REVOKE EXECUTE ON ALL PROCEDURES IN SCHEMA exchange_core, pkg_avtor, derivatives, dpk_deals, dpk_calc, public FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA exchange_core, public FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA exchange_core, pkg_avtor, derivatives, dpk_deals, dpk_calc FROM PUBLIC;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;

-- pgcrypto was installed by the superuser; its owner-side callers need it.
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA exchange_core TO exchange_owner;

GRANT USAGE ON SCHEMA pkg_avtor, derivatives, dpk_deals, dpk_calc, public TO exchange_terminal;

-- Orders and deals only as the anonymous views of the role's own schema show them; the
-- tables themselves stay closed, whatever search path a session sets.
REVOKE ALL ON ALL TABLES IN SCHEMA "DERIVA" FROM PUBLIC;
REVOKE ALL ON SCHEMA "DERIVA" FROM PUBLIC;
GRANT USAGE ON SCHEMA "DERIVA" TO exchange_terminal;
GRANT SELECT ON "DERIVA".d_buysale, "DERIVA".d_deals, "DERIVA".d_adeals TO exchange_terminal;
GRANT SELECT, DELETE ON "DERIVA".d_work TO exchange_terminal;

GRANT SELECT ON d_inst, dv_inst, dv_vip, dv_accmn, d_komiss, d_dzrg, sp_uclnt, tb_days TO exchange_terminal;
-- The change counters as a board reads them (server/55_changes.sql); LISTEN needs no right.
GRANT SELECT ON dv_changes TO exchange_terminal;

GRANT EXECUTE ON PROCEDURE
    pkg_avtor.login(text, text, numeric, numeric, text, text, numeric, numeric, text),
    pkg_avtor.app_ver(text, numeric, text),
    pkg_avtor.app_ver(numeric, numeric, text),
    pkg_avtor.token_sn(text, text),
    pkg_avtor.token_sn(numeric, text),
    pkg_avtor.new_resume(text),
    pkg_avtor.resume(text, text, numeric, text),
    public.dpr_insertprot(text, text, text, text, text, numeric, text, text),
    public.dpr_insertprot(numeric, numeric, numeric, numeric, numeric, numeric, text, text),
    derivatives.addbs(text, text, text, text, text, text, text, text, text, text, text, text, numeric, text),
    derivatives.addbs(numeric, numeric, numeric, numeric, numeric, numeric, numeric, numeric, numeric, numeric,
                      numeric, numeric, numeric, text),
    derivatives.pr_recall(text, numeric, text),
    derivatives.pr_recall(numeric, numeric, text),
    dpk_deals.dodeal(numeric, text),
    derivatives.refilldzrg(numeric, text)
TO exchange_terminal;

-- The work of the four trading procedures above, which the terminal role calls with its own
-- rights; they refuse a call in a transaction of the caller's (exchange_core.own_transaction_text).
GRANT EXECUTE ON PROCEDURE
    derivatives.addbs_txn(text, text, text, text, text, text, text, text, text, text, text, text, numeric, text),
    derivatives.pr_recall_txn(text, numeric, text),
    dpk_deals.dodeal_txn(numeric, text),
    derivatives.refilldzrg_txn(numeric, text)
TO exchange_terminal;

-- A procedure of the caller's own in PL/pgSQL (or a DO block) could commit, call the work of a
-- trading procedure in the fresh transaction, and then keep that transaction, with the
-- market's locks, open for as long as it liked. Only the exchange's owner writes PL/pgSQL.
REVOKE USAGE ON LANGUAGE plpgsql FROM PUBLIC;
GRANT USAGE ON LANGUAGE plpgsql TO exchange_owner;

GRANT EXECUTE ON FUNCTION
    public.df_getkurs(numeric),
    public.df_getcrosskurs(numeric),
    dpk_calc.calcfinbybasecourse(numeric, numeric),
    dpk_calc.calcfincourse(numeric),
    dpk_calc.calcfincoursebyday(numeric, numeric),
    public.get_time_norm(pg_catalog.timestamp),
    public.board_changes(integer),
    public.book_changes(integer, bigint),
    public.trunc(oracle.date),
    public.avg2(pg_catalog.date, integer, integer),
    public.avg2(pg_catalog.timestamp, integer, integer),
    derivatives.curtorgnum(),
    derivatives.getnewbsid(),
    -- evaluated inside dv_accmn, the working-row view and the market views with the reader's rights
    exchange_core.visible_participant(),
    exchange_core.visible_accounts(),
    exchange_core.visible_changes(),
    -- called by derivatives.refilldzrg, which runs with the caller's rights
    derivatives.tell_changes_soon(),
    exchange_core.own_work(),
    exchange_core.market_reader()
TO exchange_terminal;

-- Opening and closing the day are operations of the exchange, run by its administrators
-- (scripts/exchange opentrade|closetrade), not by the terminals.

-- orafce brings schemas of Oracle packages the terminal never uses, among them a routine
-- that runs with the superuser's rights and finds its table through the caller's path
-- (dbms_alert.signal), so that a table of the caller's own could run code as superuser.
-- Only the "oracle" schema, where the terminal's Oracle texts find DUAL, DECODE and the
-- rest, stays open.
DO $orafce$
DECLARE
    v_schema name;
BEGIN
    FOR v_schema IN
        SELECT n.nspname
          FROM pg_catalog.pg_namespace n
          JOIN pg_catalog.pg_depend d
            ON d.classid = 'pg_catalog.pg_namespace'::regclass AND d.objid = n.oid AND d.deptype = 'e'
          JOIN pg_catalog.pg_extension e ON e.oid = d.refobjid AND e.extname = 'orafce'
         WHERE n.nspname <> 'oracle'
    LOOP
        EXECUTE pg_catalog.format('REVOKE ALL ON SCHEMA %I FROM PUBLIC', v_schema);
    END LOOP;
END
$orafce$;

-- Every terminal connects as the same role, and PostgreSQL lets a session signal, watch
-- and lock against the sessions of its own role: one terminal could end the others'
-- sessions, see what and when the others send (an order's arrival gives away its owner),
-- or hold the advisory locks that trading and matching take and so stop them for every
-- bank. Only the exchange's own routines need these functions.
-- The statistics counters (pg_stat_get_*, behind pg_stat_user_tables, pg_stat_xact_user_tables,
-- pg_stat_database and the like) go too: they count the rows the owner's routines read in
-- tables closed to the caller, in the caller's own transaction at once, so that how far the
-- login's search ran through the dealers told whether a logon name exists.
DO $builtins$
DECLARE
    v_function regprocedure;
BEGIN
    FOR v_function IN
        SELECT p.oid::regprocedure
          FROM pg_catalog.pg_proc p
         WHERE p.pronamespace = 'pg_catalog'::regnamespace
           AND (p.proname ~ '^pg_(try_)?advisory_' OR p.proname ~ '^pg_stat_get_'
                OR p.proname IN ('pg_terminate_backend', 'pg_cancel_backend', 'pg_lock_status', 'pg_blocking_pids',
                                 'pg_safe_snapshot_blocking_pids', 'pg_isolation_test_session_is_blocked'))
    LOOP
        EXECUTE pg_catalog.format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', v_function);
        EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION %s TO exchange_owner', v_function);
    END LOOP;
END
$builtins$;

-- Nothing a terminal writes outlives its call but what the routines write. Large objects
-- would: any role may create them, they stay after the session ends, and no quota bounds
-- them. Temporary tables end with the session, yet fill the disk meanwhile without a
-- limit (temp_file_limit bounds only sorts and hashes). The exchange uses neither.
DO $lasting$
DECLARE
    v_function regprocedure;
BEGIN
    FOR v_function IN
        SELECT p.oid::regprocedure
          FROM pg_catalog.pg_proc p
         WHERE p.pronamespace = 'pg_catalog'::regnamespace
           AND (p.proname ~ '^lo_' OR p.proname IN ('loread', 'lowrite'))
    LOOP
        EXECUTE pg_catalog.format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', v_function);
    END LOOP;
    EXECUTE pg_catalog.format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', pg_catalog.current_database());
END
$lasting$;
