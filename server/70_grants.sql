-- What the terminal role may do: read what the terminal shows, call the routines the
-- terminal calls, and remove its own session's working row. Every change of orders,
-- deals, accounts and users goes through the SECURITY DEFINER routines.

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

GRANT USAGE ON SCHEMA pkg_avtor, derivatives, dpk_deals, dpk_calc, public TO "DERIVA";

-- Orders and deals only as the anonymous views of the role's own schema show them; the
-- tables themselves stay closed, whatever search path a session sets.
REVOKE ALL ON ALL TABLES IN SCHEMA "DERIVA" FROM PUBLIC;
REVOKE ALL ON SCHEMA "DERIVA" FROM PUBLIC;
GRANT USAGE ON SCHEMA "DERIVA" TO "DERIVA";
GRANT SELECT ON "DERIVA".d_buysale, "DERIVA".d_deals, "DERIVA".d_adeals TO "DERIVA";

GRANT SELECT ON d_inst, dv_inst, dv_vip, dv_accmn, d_komiss, d_dzrg, sp_uclnt, tb_days, d_work TO "DERIVA";
GRANT DELETE ON d_work TO "DERIVA";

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
TO "DERIVA";

GRANT EXECUTE ON FUNCTION
    public.df_getkurs(numeric),
    public.df_getcrosskurs(numeric),
    dpk_calc.calcfinbybasecourse(numeric, numeric),
    dpk_calc.calcfincourse(numeric),
    dpk_calc.calcfincoursebyday(numeric, numeric),
    public.get_time_norm(pg_catalog.timestamp),
    public.trunc(oracle.date),
    public.avg2(pg_catalog.date, integer, integer),
    public.avg2(pg_catalog.timestamp, integer, integer),
    derivatives.curtorgnum(),
    derivatives.getnewbsid(),
    -- evaluated inside dv_accmn and the market views with the reader's rights
    exchange_core.visible_participant(),
    exchange_core.market_reader()
TO "DERIVA";

-- Opening and closing the day are operations of the exchange, run by its administrators
-- (scripts/exchange opentrade|closetrade), not by the terminals.
