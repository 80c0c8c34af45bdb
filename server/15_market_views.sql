-- The market as a terminal reads it: anonymous.
--
-- Every terminal connects as the same schema role, whose password sits in every
-- workstation's settings file, so whatever that role may read, any dealer may read with
-- psql. The role therefore reads orders and deals only through the views below, which
-- carry the names of the tables and live in the role's own schema, first after orafce in
-- its search path: the terminal's statement texts stay as they are, while the routines,
-- whose paths are pinned without that schema, keep working on the tables.
--
-- Every row stays readable: the board shows every open order and every deal of the day,
-- and an archived deal is one the board showed on its day. What belongs to another bank is
-- masked in the select list, so that a filter, a join or an aggregate on a masked column
-- only ever meets the masked value. A bank code the reader may not know reads -1 ("another
-- bank", never a participant and never 0, so the board's counter-order test still refuses
-- an order addressed elsewhere); dealers, accounts and commissions of other banks read NULL.
--
-- The exchange (1) and the clearing participant (25) read everything, as in the archive;
-- so do administrators.

-- The reader a statement reads as, kept for the rest of the statement in the backend's own
-- memory (server/module/reader_memo.c, in the library the server preloads). Only the owner,
-- whose market_reader() below alone calls them, may.
CALL exchange_core.create_module_function('exchange_core.reader_memo_known() RETURNS boolean',
                                          'reader_memo_known');
CALL exchange_core.create_module_function('exchange_core.reader_memo() RETURNS integer', 'reader_memo');
CALL exchange_core.create_module_function('exchange_core.reader_memo_keep(integer) RETURNS integer',
                                          'reader_memo_keep');
REVOKE ALL ON FUNCTION exchange_core.reader_memo_known(), exchange_core.reader_memo(),
    exchange_core.reader_memo_keep(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION exchange_core.reader_memo_known(), exchange_core.reader_memo(),
    exchange_core.reader_memo_keep(integer) TO exchange_owner;

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- The participant whose view of the market the session gets: NULL for a full view, -1 for
-- a session that has not logged in. Each mention in a view is one call per statement (an
-- initplan); the first works the reader out and the others take it from the memo, since
-- the lookup (the working row, the key's hash, the owner's membership) costs more than a
-- board's rows. PL/pgSQL keeps the lookup's plan for the session, where an SQL function
-- with settings of its own is planned anew at every call.
CREATE FUNCTION exchange_core.market_reader() RETURNS integer
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_ccl integer;
BEGIN
    IF exchange_core.reader_memo_known() THEN
        RETURN exchange_core.reader_memo();
    END IF;
    IF pg_catalog.pg_has_role(session_user, 'exchange_owner', 'USAGE') THEN
        RETURN exchange_core.reader_memo_keep(NULL);
    END IF;
    v_ccl := (exchange_core.caller()).wr_ccl;
    RETURN exchange_core.reader_memo_keep(
        CASE WHEN v_ccl IN (1, 25) THEN NULL ELSE COALESCE(v_ccl, -1) END);
END
$$;

-- Owned by the exchange: the terminal role may read here but never create anything.
CREATE SCHEMA "DERIVA" AUTHORIZATION exchange_owner;

-- Orders. The owner is told to the owner itself and, for a non-system order, to the bank
-- it is addressed to (the counter-order must name the owner; one addressed to nobody may
-- be answered by anybody). The addressee is told to the owner and to the addressee itself;
-- a system order's 0 tells nothing. The dealer on the other side of a fill belongs to the
-- other bank even on an own order.
-- "b.bu_ccl = COALESCE(reader, b.bu_ccl)" reads "own order, or a full view".
CREATE VIEW "DERIVA".d_buysale AS
    SELECT b.bu_id,
           b.bu_pp,
           CASE
               WHEN b.bu_ccl = COALESCE((SELECT exchange_core.market_reader()), b.bu_ccl)
                    OR (b.bu_type = 2
                        AND COALESCE(b.bu_ccl2, 0) IN (0, (SELECT exchange_core.market_reader())))
               THEN b.bu_ccl
               ELSE -1
           END AS bu_ccl,
           CASE
               WHEN b.bu_ccl = COALESCE((SELECT exchange_core.market_reader()), b.bu_ccl) THEN b.bu_cus
           END AS bu_cus,
           CASE
               WHEN COALESCE(b.bu_ccl2, 0) IN (0, (SELECT exchange_core.market_reader()))
                    OR b.bu_ccl = COALESCE((SELECT exchange_core.market_reader()), b.bu_ccl)
               THEN b.bu_ccl2
               ELSE -1
           END AS bu_ccl2,
           CASE WHEN (SELECT exchange_core.market_reader()) IS NULL THEN b.bu_cus2 END AS bu_cus2,
           b.bu_cvi,
           b.bu_date,
           b.bu_time,
           b.bu_buysale,
           b.bu_type,
           b.bu_mark,
           b.bu_costtype,
           CASE
               WHEN b.bu_ccl = COALESCE((SELECT exchange_core.market_reader()), b.bu_ccl) THEN b.bu_acmn
           END AS bu_acmn,
           b.bu_ts,
           b.bu_sp,
           CASE
               WHEN b.bu_ccl = COALESCE((SELECT exchange_core.market_reader()), b.bu_ccl) THEN b.bu_comiss
           END AS bu_comiss,
           b.bu_cost,
           b.bu_swap,
           b.bu_prior,
           b.bu_part,
           b.bu_number,
           b.bu_kol,
           b.bu_osto,
           b.bu_basekurs
      FROM public.d_buysale b;

-- Deals of the day and archived deals read alike. A party reads both banks, as its archive
-- lists them, and its own side's dealer and commission; the other side's never.
CREATE FUNCTION exchange_core.create_masked_deals(p_table text) RETURNS void
    LANGUAGE plpgsql
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $create$
BEGIN
    EXECUTE pg_catalog.format($view$
        CREATE VIEW "DERIVA".%1$I AS
            SELECT d.de_id,
                   d.de_pp,
                   d.de_dat,
                   d.de_time,
                   d.de_cvi,
                   CASE
                       WHEN COALESCE((SELECT exchange_core.market_reader()), d.de_sbank)
                            IN (d.de_sbank, d.de_bbank)
                       THEN d.de_sbank
                       ELSE -1
                   END AS de_sbank,
                   CASE
                       WHEN COALESCE((SELECT exchange_core.market_reader()), d.de_bbank)
                            IN (d.de_sbank, d.de_bbank)
                       THEN d.de_bbank
                       ELSE -1
                   END AS de_bbank,
                   d.de_sale,
                   d.de_buy,
                   d.de_kol,
                   d.de_sum,
                   d.de_kol2,
                   d.de_costbeg,
                   d.de_costend,
                   d.de_swap,
                   d.de_dat1,
                   d.de_dat2,
                   CASE
                       WHEN d.de_sbank = COALESCE((SELECT exchange_core.market_reader()), d.de_sbank)
                       THEN d.de_skomis
                   END AS de_skomis,
                   CASE
                       WHEN d.de_bbank = COALESCE((SELECT exchange_core.market_reader()), d.de_bbank)
                       THEN d.de_bkomis
                   END AS de_bkomis,
                   d.de_torgnum,
                   CASE
                       WHEN d.de_sbank = COALESCE((SELECT exchange_core.market_reader()), d.de_sbank)
                       THEN d.de_scus
                   END AS de_scus,
                   CASE
                       WHEN d.de_bbank = COALESCE((SELECT exchange_core.market_reader()), d.de_bbank)
                       THEN d.de_bcus
                   END AS de_bcus,
                   d.de_mark,
                   d.de_type
              FROM public.%1$I d
        $view$, p_table);
END
$create$;

SELECT exchange_core.create_masked_deals('d_deals');
SELECT exchange_core.create_masked_deals('d_adeals');
DROP FUNCTION exchange_core.create_masked_deals(text);

-- The working users as a terminal reads and deletes them: its own session's row only (the
-- logout deletes it). The table itself stays closed, so no client can lock it and hold up
-- every routine, each of which looks its caller up there.
CREATE VIEW "DERIVA".d_work AS
    SELECT * FROM exchange_core.own_work();
CREATE TRIGGER d_work_remove_own INSTEAD OF DELETE ON "DERIVA".d_work
    FOR EACH ROW EXECUTE FUNCTION exchange_core.remove_own_work();

RESET ROLE;
