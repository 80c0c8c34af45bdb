-- Change counters and the push to the terminals.
--
-- A board re-reads a view only when something it shows has changed. Every change of what the
-- board reads moves a counter in the same transaction. A terminal LISTENs on the channel
-- exchange_changes, reads the counters in one statement when told, and re-reads only the views
-- whose counters moved; its timer reads them too, so a change never told is seen on the tick.
--
-- The counters are rows, not a sequence: a sequence is drawn in the order transactions ask,
-- not the order they commit, so a reader could see a number whose change is not committed
-- yet while a lower one is. A counter row is updated by the changing transaction and stays
-- locked by it until its commit, so its value never runs ahead of what is committed: a board
-- that reads a counter and then its views sees every change the counter counts.
--
-- What is counted (ch_kind, ch_key):
--   'M', 0           the market as a whole: the day, the rates, the instruments;
--   'U', instrument  its system sell/buy orders (one book; all three books together make the
--                    instrument list's count of open orders);
--   'V', instrument  its system buy/sell orders (another book);
--   'N', instrument  its non-system orders (the third book);
--   'D', instrument  its deals of the day;
--   'S', instrument  its statistics row;
--   'A', participant its accounts;
--   'E', participant the deals it is a party to: a new one moves it (the board's alert of a
--                    new deal of the bank, on any instrument).
-- Beside its count, a counter row of a book or of the deals keeps how many rows the changes it
-- counted added or took away: open orders (state 1 or 3) for a book, deals for the deals. Summed
-- over the shards (and the three books), these are the instrument list's count of the
-- instrument's open orders and the instrument's number of deals of the day, which a reader gets
-- as ('O', instrument) and ('C', instrument) with the counters. Counting them anew reads every
-- order or deal of the day; these cost a board nothing, and their row locks are the counters'
-- own.
-- Who tells: PostgreSQL lets one notifying transaction commit at a time (a cluster-wide lock
-- held through the commit's flush), so the order and matching routines, which many sessions
-- run at once, notify nothing: storing and matching orders would go at the pace of one flush.
-- The statistics' rebuild tells ('R'), which the order window calls after every save and
-- withdrawal, once it has committed, or has the server module's teller tell a little later
-- (derivatives.tell_changes_soon); the rare changes of the market ('M') tell at once.
-- The rebuild's notice names the instruments whose books or deals moved since the last one
-- ('R3,7'), so that a board on another instrument need not hurry; every board sees every
-- order and deal of every instrument anyway. A notification names no participant and no
-- account.
--
-- The counters are moved by deferred constraint triggers, at the commit: a routine's
-- transaction takes a counter row's lock last, after every lock on orders, accounts and
-- instruments, so that holding it to the commit adds no wait between two routines that the
-- data they change did not already impose. A counter moves once per transaction: the
-- triggers fire at the top level of the transaction, where a row version written by this
-- transaction carries its own transaction id.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- A counter is kept in shards, one chosen by the writing session: its row stays locked to the
-- commit, flush included, and with one row all orders of an instrument would commit one at a
-- time. A reader sums the shards; the sum moves whenever one of them does.
-- Every change rewrites a row: pages are left mostly free so that the new version stays on
-- the page (and the old one is pruned there), and the table is vacuumed after a few thousand
-- changes rather than after a fifth of its few hundred rows, or a reader's look at a handful of
-- counters would wade through every version written since.
CREATE TABLE d_changes (
    ch_kind char(1) NOT NULL CHECK (ch_kind IN ('M', 'U', 'V', 'N', 'D', 'S', 'A', 'E')),
    ch_key integer NOT NULL,
    ch_shard smallint NOT NULL,
    ch_count bigint NOT NULL DEFAULT 0,
    ch_rows bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (ch_kind, ch_key, ch_shard)
) WITH (fillfactor = 20, autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 2000,
        autovacuum_vacuum_cost_delay = 0);

-- Moves one counter, once per transaction; p_rows is added to its rows every time.
CREATE FUNCTION exchange_core.note_change(p_kind text, p_key integer, p_rows integer DEFAULT 0)
    RETURNS void
    LANGUAGE plpgsql
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO public.d_changes AS c (ch_kind, ch_key, ch_shard, ch_count, ch_rows)
    VALUES (p_kind, p_key, pg_catalog.pg_backend_pid() % 16, 1, p_rows)
    ON CONFLICT (ch_kind, ch_key, ch_shard) DO UPDATE
       SET ch_count = c.ch_count + CASE WHEN c.xmin <> pg_catalog.pg_current_xact_id()::xid THEN 1 ELSE 0 END,
           ch_rows = c.ch_rows + p_rows
     WHERE c.xmin <> pg_catalog.pg_current_xact_id()::xid OR p_rows <> 0;
END
$$;

-- Whether an order counts among its instrument's open ones.
CREATE FUNCTION exchange_core.open_order(p_state numeric) RETURNS integer
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN p_state IN (1, 3) THEN 1 ELSE 0 END
$$;

-- The triggers run at the commit with the rights of the session's user, a terminal's role
-- when a routine of the terminal made the change: they take the owner's rights of their own.

-- The book an order stands in: 'N' non-system, 'U' system sell/buy, 'V' system buy/sell.
CREATE FUNCTION exchange_core.book_kind(p_type numeric, p_buysale numeric) RETURNS text
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN p_type = 2 THEN 'N' WHEN p_buysale = 1 THEN 'U' ELSE 'V' END
$$;

-- Each order as last changed, by the changing transaction's id. A board that read its books
-- after a look at the counters holds every change of a transaction whose id lies below that
-- look's horizon (the oldest transaction still running then: every older one had ended, and
-- so shows in what was read after), so it reads again only the orders changed by transactions
-- at or above it. A transaction that changes an order after another did commits after it, so
-- the later id, the one kept, is never below a horizon the earlier one reached.
CREATE TABLE d_book_changes (
    bc_id integer PRIMARY KEY,
    bc_cvi integer NOT NULL,
    bc_xact xid8 NOT NULL
) WITH (fillfactor = 50);
CREATE INDEX d_book_changes_since_ix ON d_book_changes (bc_cvi, bc_xact);

CREATE FUNCTION exchange_core.order_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_moved boolean := TG_OP = 'DELETE' OR (TG_OP = 'UPDATE' AND (OLD.bu_type, OLD.bu_buysale, OLD.bu_cvi)
                                             IS DISTINCT FROM (NEW.bu_type, NEW.bu_buysale, NEW.bu_cvi));
    -- What the order's old version counted among the open ones of the book it stays in.
    v_was_open integer := CASE WHEN TG_OP = 'UPDATE' AND NOT v_moved THEN exchange_core.open_order(OLD.bu_sp)
                               ELSE 0 END;
BEGIN
    -- TG_OP, not "NEW IS NULL": a row with any null field is not "IS NOT NULL" either.
    IF TG_OP <> 'DELETE' THEN
        PERFORM exchange_core.note_change(exchange_core.book_kind(NEW.bu_type, NEW.bu_buysale), NEW.bu_cvi,
                                          exchange_core.open_order(NEW.bu_sp) - v_was_open);
        INSERT INTO public.d_book_changes AS c (bc_id, bc_cvi, bc_xact)
        VALUES (NEW.bu_id, NEW.bu_cvi, pg_catalog.pg_current_xact_id())
        ON CONFLICT (bc_id) DO UPDATE SET bc_cvi = EXCLUDED.bc_cvi, bc_xact = EXCLUDED.bc_xact;
    ELSE
        INSERT INTO public.d_book_changes AS c (bc_id, bc_cvi, bc_xact)
        VALUES (OLD.bu_id, OLD.bu_cvi, pg_catalog.pg_current_xact_id())
        ON CONFLICT (bc_id) DO UPDATE SET bc_cvi = EXCLUDED.bc_cvi, bc_xact = EXCLUDED.bc_xact;
    END IF;
    IF v_moved THEN
        PERFORM exchange_core.note_change(exchange_core.book_kind(OLD.bu_type, OLD.bu_buysale), OLD.bu_cvi,
                                          -exchange_core.open_order(OLD.bu_sp));
    END IF;
    RETURN NULL;
END
$$;

CREATE FUNCTION exchange_core.deal_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_moved boolean := TG_OP = 'DELETE' OR (TG_OP = 'UPDATE' AND OLD.de_cvi IS DISTINCT FROM NEW.de_cvi);
BEGIN
    IF TG_OP <> 'DELETE' THEN
        PERFORM exchange_core.note_change('D', NEW.de_cvi, CASE WHEN TG_OP = 'INSERT' OR v_moved THEN 1 ELSE 0 END);
    END IF;
    -- A deal moved to another instrument leaves the deals of its first one.
    IF v_moved THEN
        PERFORM exchange_core.note_change('D', OLD.de_cvi, -1);
    END IF;
    RETURN NULL;
END
$$;

-- A deal made, for both its parties; a deal archived or corrected is no news to them.
CREATE FUNCTION exchange_core.parties_dealt() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM exchange_core.note_change('E', NEW.de_sbank);
    PERFORM exchange_core.note_change('E', NEW.de_bbank);
    RETURN NULL;
END
$$;

CREATE FUNCTION exchange_core.statistics_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM exchange_core.note_change('S', COALESCE(NEW.dz_cvi, OLD.dz_cvi));
    RETURN NULL;
END
$$;

CREATE FUNCTION exchange_core.account_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM exchange_core.note_change('A', COALESCE(NEW.ac_ucl, OLD.ac_ucl));
    RETURN NULL;
END
$$;

CREATE FUNCTION exchange_core.market_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM exchange_core.note_change('M', 0);
    PERFORM pg_catalog.pg_notify('exchange_changes', 'M');
    RETURN NULL;
END
$$;

-- An update that leaves a row as it was changes nothing a board shows: the statistics are
-- rebuilt for every instrument on every call, and only dz_time (when they were rebuilt, which
-- no board shows) moves for most of them.
-- Each trigger is written per event: a WHEN condition of an insert may not name OLD.
CREATE FUNCTION exchange_core.count_changes(p_table text, p_function text, p_update_when text)
    RETURNS void
    LANGUAGE plpgsql
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $create$
BEGIN
    EXECUTE pg_catalog.format(
        'CREATE CONSTRAINT TRIGGER %1$I AFTER INSERT OR DELETE ON public.%2$I '
        'DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION exchange_core.%3$I()',
        p_table || '_changes', p_table, p_function);
    EXECUTE pg_catalog.format(
        'CREATE CONSTRAINT TRIGGER %1$I AFTER UPDATE ON public.%2$I '
        'DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (%4$s) EXECUTE FUNCTION exchange_core.%3$I()',
        p_table || '_updates', p_table, p_function, p_update_when);
END
$create$;

SELECT exchange_core.count_changes('d_buysale', 'order_changed', 'OLD IS DISTINCT FROM NEW');
SELECT exchange_core.count_changes('d_deals', 'deal_changed', 'OLD IS DISTINCT FROM NEW');
CREATE CONSTRAINT TRIGGER d_deals_parties AFTER INSERT ON public.d_deals
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION exchange_core.parties_dealt();
SELECT exchange_core.count_changes('d_dzrg', 'statistics_changed',
    '(OLD.dz_cod, OLD.dz_cvi, OLD.dz_smax, OLD.dz_smin, OLD.dz_klst, OLD.dz_bbst, OLD.dz_sbst, '
    'OLD.dz_avgkurs, OLD.dz_cnt, OLD.dz_torgnum) IS DISTINCT FROM '
    '(NEW.dz_cod, NEW.dz_cvi, NEW.dz_smax, NEW.dz_smin, NEW.dz_klst, NEW.dz_bbst, NEW.dz_sbst, '
    'NEW.dz_avgkurs, NEW.dz_cnt, NEW.dz_torgnum)');
SELECT exchange_core.count_changes('d_accmn', 'account_changed', 'OLD IS DISTINCT FROM NEW');
SELECT exchange_core.count_changes(t, 'market_changed', 'OLD IS DISTINCT FROM NEW')
  FROM pg_catalog.unnest(ARRAY['tb_days', 'd_daykurs', 'd_kurs', 'd_inst']) t;
DROP FUNCTION exchange_core.count_changes(text, text, text);

-- What the last notice covered: the next one names the instruments moved since. Written by
-- derivatives.tell_changes() alone.
CREATE TABLE d_changes_told (
    ch_kind char(1) NOT NULL,
    ch_key integer NOT NULL,
    ch_count bigint NOT NULL,
    PRIMARY KEY (ch_kind, ch_key)
) WITH (fillfactor = 20);

-- Tells the terminals to look, naming the instruments whose books or deals moved since the last
-- notice. The statistics' rebuild (derivatives.refilldzrg) has it called after its commit,
-- whatever it changed: it ends an order's save or withdrawal in the order window, so a change is
-- named by the notice after that rebuild at the latest. Two callers at once may both name an instrument; each names
-- what its own look saw move, and its notice goes out at its commit, after those changes.
CREATE FUNCTION derivatives.tell_changes() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_instruments text;
BEGIN
    WITH counted AS (
        SELECT c.ch_kind, c.ch_key, pg_catalog.sum(c.ch_count)::bigint AS ch_count
          FROM public.d_changes c
         WHERE c.ch_kind IN ('U', 'V', 'N', 'D')
         GROUP BY c.ch_kind, c.ch_key
    ), moved AS (
        INSERT INTO public.d_changes_told AS t (ch_kind, ch_key, ch_count)
        SELECT ch_kind, ch_key, ch_count FROM counted
        ON CONFLICT (ch_kind, ch_key) DO UPDATE SET ch_count = EXCLUDED.ch_count
         WHERE t.ch_count <> EXCLUDED.ch_count
        RETURNING t.ch_key
    )
    SELECT pg_catalog.string_agg(DISTINCT m.ch_key::text, ',') INTO v_instruments FROM moved m;
    PERFORM pg_catalog.pg_notify('exchange_changes', 'R' || COALESCE(v_instruments, ''));
END
$$;

-- Whether a rebuild tells now, or leaves it to the server module's teller, which tells within
-- exchange.notice_spacing of the last notice (server/module/changes_teller.c): a notice wakes
-- every listening session, and a busy market's rebuilds share them. Only the owner may call it.
RESET ROLE;
CALL exchange_core.create_module_function('exchange_core.changes_tell_now() RETURNS boolean',
                                          'changes_tell_now');
REVOKE ALL ON FUNCTION exchange_core.changes_tell_now() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION exchange_core.changes_tell_now() TO exchange_owner;
SET ROLE exchange_owner;

-- What the statistics' rebuild calls once it has committed.
CREATE FUNCTION derivatives.tell_changes_soon() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    IF exchange_core.changes_tell_now() THEN
        PERFORM derivatives.tell_changes();
    END IF;
END
$$;

-- The horizon of a look at the counters, as a row of its own ('X', 0, the oldest transaction
-- still running): the orders changed since, for the books read after that look, are those
-- book_changes() gives for it.
CREATE FUNCTION exchange_core.changes_horizon(OUT ch_kind char(1), OUT ch_key integer, OUT ch_count bigint)
    LANGUAGE sql STABLE
AS $$
    SELECT 'X'::char(1), 0, pg_catalog.pg_snapshot_xmin(pg_catalog.pg_current_snapshot())::text::bigint
$$;

-- Every instrument's count of open orders and of deals, as rows of their own ('O' and 'C',
-- instrument, count), from what its counters kept of them.
CREATE FUNCTION exchange_core.row_counts(OUT ch_kind char(1), OUT ch_key integer, OUT ch_count bigint)
    RETURNS SETOF record
    LANGUAGE sql STABLE
AS $$
    SELECT CASE WHEN c.ch_kind = 'D' THEN 'C' ELSE 'O' END::char(1), c.ch_key, pg_catalog.sum(c.ch_rows)::bigint
      FROM public.d_changes c
     WHERE c.ch_kind IN ('U', 'V', 'N', 'D')
     GROUP BY 1, 2
$$;

-- The orders of an instrument changed by transactions at or above a horizon the caller read.
-- Every order of the day is on the board, the closed ones too: their ids tell nothing new.
CREATE FUNCTION public.book_changes(p_instrument integer, p_horizon bigint) RETURNS SETOF integer
    LANGUAGE plpgsql STABLE SECURITY DEFINER ROWS 20
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
        SELECT c.bc_id FROM public.d_book_changes c
         WHERE c.bc_cvi = p_instrument AND c.bc_xact >= p_horizon::text::pg_catalog.xid8;
END
$$;

-- The counters a terminal may read: the market's and every instrument's (with its counts of open
-- orders and deals), and the accounts' and deals' counters of its own participant only (another bank's would tell when that bank trades).
-- Chosen inside a routine of the owner's for the reason dv_accmn is.
CREATE FUNCTION exchange_core.visible_changes()
    RETURNS TABLE (ch_kind char(1), ch_key integer, ch_count bigint)
    LANGUAGE plpgsql STABLE SECURITY DEFINER ROWS 20
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    -- Once per read: in the condition it would be worked out again for every row.
    v_reader integer := exchange_core.visible_participant();
BEGIN
    RETURN QUERY
        SELECT c.ch_kind, c.ch_key, pg_catalog.sum(c.ch_count)::bigint FROM public.d_changes c
         WHERE c.ch_kind NOT IN ('A', 'E') OR c.ch_key = COALESCE(v_reader, c.ch_key)
         GROUP BY c.ch_kind, c.ch_key;
    RETURN QUERY SELECT * FROM exchange_core.row_counts();
    RETURN QUERY SELECT * FROM exchange_core.changes_horizon();
END
$$;

CREATE VIEW dv_changes AS
    SELECT c.ch_kind, c.ch_key, c.ch_count FROM exchange_core.visible_changes() c;

-- What a board on one instrument looks at: the market's counter, the instrument's books, deals
-- and statistics, its own accounts' and deals', and every instrument's counts of open orders (for
-- its list) and of deals. A few index probes and the books' rows, where the whole table (every instrument's
-- counters and every participant's) is for the board's first look.
CREATE FUNCTION public.board_changes(p_instrument integer)
    RETURNS TABLE (ch_kind char(1), ch_key integer, ch_count bigint)
    LANGUAGE plpgsql STABLE SECURITY DEFINER ROWS 16
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_reader integer := exchange_core.visible_participant();
BEGIN
    RETURN QUERY
        SELECT c.ch_kind, c.ch_key, pg_catalog.sum(c.ch_count)::bigint FROM public.d_changes c
         WHERE (c.ch_kind, c.ch_key) IN (('M', 0), ('U', p_instrument), ('V', p_instrument),
                                         ('N', p_instrument), ('D', p_instrument), ('S', p_instrument),
                                         ('A', v_reader), ('E', v_reader))
         GROUP BY c.ch_kind, c.ch_key;
    RETURN QUERY SELECT * FROM exchange_core.row_counts();
    RETURN QUERY SELECT * FROM exchange_core.changes_horizon();
END
$$;

RESET ROLE;
