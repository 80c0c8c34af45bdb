-- The terminals' watchdog, loaded into the cluster's maintenance database ("postgres"),
-- where the cluster scripts keep a session running it (scripts/lib/cluster.sh).
--
-- The exchange's routines hold their locks (an instrument, the matcher, the accounts a deal
-- pays into, the rows they write) to the end of the caller's transaction. A terminal
-- always works in autocommit, so its transaction ends with the call; but the terminal role's
-- password sits in every workstation's settings file, and a client that opens a transaction
-- around a call and keeps it open holds those locks for as long as it likes, stopping the
-- trading of every bank. No routine can tell from inside whether its caller will commit, and
-- the session may set any timeout back, so the watchdog ends such sessions from outside:
--   - idle in a transaction for more than p_idle (a terminal never is, even for a moment
--     between two statements) while holding anything another session may need;
--   - in a transaction for more than p_held while holding an exchange lock of its own (an
--     instrument, the matcher) or keeping a lock from another session. A terminal's longest
--     call, a year of the archive, reads and blocks nobody; matching, which holds the
--     matcher's lock, takes milliseconds, and a whole busy day's deals in one call well
--     under p_held. Sessions waiting for the one that stalls hold the day only shared.
-- Only sessions of roles that are neither superusers nor the exchange's owner are ended:
-- the terminal roles. Administrators and the exchange's own jobs are never touched.

CREATE SCHEMA exchange_watch;
REVOKE ALL ON SCHEMA exchange_watch FROM PUBLIC;

-- One look over the cluster, or over one of its databases; the number of sessions ended.
-- PL/pgSQL keeps the look's plan for the watching session, where an SQL function with settings
-- of its own is planned anew at every call: with a thousand sessions the planning took longer
-- than the look.
CREATE FUNCTION exchange_watch.end_stalled_terminals(p_idle interval, p_held interval,
                                                     p_database name DEFAULT NULL) RETURNS integer
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ended integer;
BEGIN
    -- The candidates are settled before any is ended: in one WHERE the planner would be
    -- free to call pg_terminate_backend before the conditions that pick them. Even a
    -- materialized CTE is read row by row as the outer query asks, so its rows are gathered
    -- into an array first: otherwise a session waiting for the first one ended could take the
    -- locks it freed before the CTE reached it, and then be ended as their holder.
    WITH stalled AS MATERIALIZED (
        SELECT a.pid
          FROM pg_catalog.pg_stat_activity a
          JOIN pg_catalog.pg_roles r ON r.oid = a.usesysid
         CROSS JOIN LATERAL (SELECT a.state IN ('idle in transaction', 'idle in transaction (aborted)') AS idle) t
         WHERE a.pid <> pg_catalog.pg_backend_pid()
           AND a.datname = COALESCE(p_database, a.datname)
           AND NOT r.rolsuper
           AND NOT pg_catalog.pg_has_role(r.oid, 'exchange_owner', 'USAGE')
           AND CASE
                   WHEN t.idle THEN a.state_change < pg_catalog.clock_timestamp() - p_idle
                   ELSE a.xact_start < pg_catalog.clock_timestamp() - p_held
               END
           -- Holding something: rows written or locked, an exchange lock (only exclusively
           -- while busy: whoever waits for a stalled session holds the day shared), or a
           -- lock another session waits for.
           AND ((t.idle AND a.backend_xid IS NOT NULL)
                OR EXISTS (SELECT 1 FROM pg_catalog.pg_locks l
                            WHERE l.pid = a.pid AND l.granted AND l.locktype = 'advisory'
                              AND l.classid BETWEEN 7300 AND 7399 AND (t.idle OR l.mode = 'ExclusiveLock'))
                OR EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity w
                            WHERE w.wait_event_type = 'Lock'
                              AND a.pid = ANY (pg_catalog.pg_blocking_pids(w.pid))))
    )
    SELECT pg_catalog.count(*) FILTER (WHERE pg_catalog.pg_terminate_backend(s.pid))::integer
      INTO v_ended
      FROM pg_catalog.unnest(ARRAY(SELECT stalled.pid FROM stalled)) AS s (pid);
    RETURN v_ended;
END
$$;
REVOKE ALL ON FUNCTION exchange_watch.end_stalled_terminals(interval, interval, name) FROM PUBLIC;

-- Looks every half second for p_seconds, committing after each look so that it holds no
-- snapshot back from vacuum. (A procedure with settings of its own may not commit, hence
-- the qualified names.)
CREATE PROCEDURE exchange_watch.watch_terminals(p_seconds integer)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_until timestamptz := pg_catalog.clock_timestamp() + pg_catalog.make_interval(secs => p_seconds);
BEGIN
    LOOP
        -- A look that fails (a catalogue row changed under it, a backend gone between two
        -- reads) is told in the server's log; the next one comes half a second later.
        BEGIN
            PERFORM exchange_watch.end_stalled_terminals(interval '5 seconds', interval '15 seconds');
        EXCEPTION
            WHEN query_canceled THEN
                RAISE;
            WHEN OTHERS THEN
                RAISE WARNING 'exchange watchdog: %', SQLERRM;
        END;
        COMMIT;
        EXIT WHEN pg_catalog.clock_timestamp() >= v_until;
        PERFORM pg_catalog.pg_sleep(0.5);
    END LOOP;
END
$$;
REVOKE ALL ON PROCEDURE exchange_watch.watch_terminals(integer) FROM PUBLIC;
