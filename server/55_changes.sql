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
--   'O', instrument  its orders (the books, the instrument list's count of open orders);
--   'D', instrument  its deals of the day;
--   'S', instrument  its statistics row;
--   'A', participant its accounts.
-- Who tells: PostgreSQL lets one notifying transaction commit at a time (a cluster-wide lock
-- held through the commit's flush), so the order and matching routines, which many sessions
-- run at once, notify nothing: storing and matching orders would go at the pace of one flush.
-- The statistics' rebuild tells ('R'), which the order window calls after every save and
-- withdrawal and which runs one at a time anyway; so do the rare changes of the market ('M').
-- A notification carries no participant, instrument or account: only that there is something
-- to read.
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
CREATE TABLE d_changes (
    ch_kind char(1) NOT NULL CHECK (ch_kind IN ('M', 'O', 'D', 'S', 'A')),
    ch_key integer NOT NULL,
    ch_shard smallint NOT NULL,
    ch_count bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (ch_kind, ch_key, ch_shard)
);

-- Moves one counter, once per transaction.
CREATE FUNCTION exchange_core.note_change(p_kind text, p_key integer) RETURNS void
    LANGUAGE plpgsql
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO public.d_changes AS c (ch_kind, ch_key, ch_shard, ch_count)
    VALUES (p_kind, p_key, pg_catalog.pg_backend_pid() % 16, 1)
    ON CONFLICT (ch_kind, ch_key, ch_shard) DO UPDATE
       SET ch_count = c.ch_count + 1
     WHERE c.xmin <> pg_catalog.pg_current_xact_id()::xid;
END
$$;

-- The triggers run at the commit with the rights of the session's user, a terminal's role
-- when a routine of the terminal made the change: they take the owner's rights of their own.

CREATE FUNCTION exchange_core.order_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM exchange_core.note_change('O', COALESCE(NEW.bu_cvi, OLD.bu_cvi));
    RETURN NULL;
END
$$;

CREATE FUNCTION exchange_core.deal_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM exchange_core.note_change('D', COALESCE(NEW.de_cvi, OLD.de_cvi));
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
SELECT exchange_core.count_changes('d_dzrg', 'statistics_changed',
    '(OLD.dz_cod, OLD.dz_cvi, OLD.dz_smax, OLD.dz_smin, OLD.dz_klst, OLD.dz_bbst, OLD.dz_sbst, '
    'OLD.dz_avgkurs, OLD.dz_cnt, OLD.dz_torgnum) IS DISTINCT FROM '
    '(NEW.dz_cod, NEW.dz_cvi, NEW.dz_smax, NEW.dz_smin, NEW.dz_klst, NEW.dz_bbst, NEW.dz_sbst, '
    'NEW.dz_avgkurs, NEW.dz_cnt, NEW.dz_torgnum)');
SELECT exchange_core.count_changes('d_accmn', 'account_changed', 'OLD IS DISTINCT FROM NEW');
SELECT exchange_core.count_changes(t, 'market_changed', 'OLD IS DISTINCT FROM NEW')
  FROM pg_catalog.unnest(ARRAY['tb_days', 'd_daykurs', 'd_kurs', 'd_inst']) t;
DROP FUNCTION exchange_core.count_changes(text, text, text);

-- Every rebuild of the statistics tells the terminals to look, whatever it changed: it ends
-- an order's save or withdrawal in the order window.
CREATE FUNCTION exchange_core.statistics_rebuilt() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM pg_catalog.pg_notify('exchange_changes', 'R');
    RETURN NULL;
END
$$;
CREATE TRIGGER d_dzrg_rebuilt AFTER INSERT ON d_dzrg
    FOR EACH STATEMENT EXECUTE FUNCTION exchange_core.statistics_rebuilt();

-- The counters a terminal may read: the market's and every instrument's, and the accounts'
-- counter of its own participant only (another bank's would tell when that bank trades).
-- Chosen inside a routine of the owner's for the reason dv_accmn is.
CREATE FUNCTION exchange_core.visible_changes()
    RETURNS TABLE (ch_kind char(1), ch_key integer, ch_count bigint)
    LANGUAGE plpgsql STABLE SECURITY DEFINER ROWS 20
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
        SELECT c.ch_kind, c.ch_key, pg_catalog.sum(c.ch_count)::bigint FROM public.d_changes c
         WHERE c.ch_kind <> 'A' OR c.ch_key = COALESCE(exchange_core.visible_participant(), c.ch_key)
         GROUP BY c.ch_kind, c.ch_key;
END
$$;

CREATE VIEW dv_changes AS
    SELECT c.ch_kind, c.ch_key, c.ch_count FROM exchange_core.visible_changes() c;

RESET ROLE;
