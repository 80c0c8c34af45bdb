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
-- the terminal role. Administrators and the exchange's own jobs are never touched.

CREATE SCHEMA exchange_watch;
REVOKE ALL ON SCHEMA exchange_watch FROM PUBLIC;

-- One look over the cluster, or over one of its databases; the number of sessions ended.
CREATE FUNCTION exchange_watch.end_stalled_terminals(p_idle interval, p_held interval,
                                                     p_database name DEFAULT NULL) RETURNS integer
    LANGUAGE sql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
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
      FROM pg_catalog.unnest(ARRAY(SELECT stalled.pid FROM stalled)) AS s (pid)
$$;
REVOKE ALL ON FUNCTION exchange_watch.end_stalled_terminals(interval, interval, name) FROM PUBLIC;

-- The terminal role as the exchange set it up. Any role may change its own password and its
-- own session defaults (ALTER ROLE ... PASSWORD, ALTER ROLE ... [IN DATABASE ...] SET), and no
-- right of PostgreSQL's takes that away; every terminal of every bank shares the one role,
-- so a single terminal could lock all the others out, or have their next sessions start with
-- settings that break them (a search path without the exchange's views, a statement timeout
-- of a millisecond, read-only transactions). The watchdog puts both back on every look.
-- Kept for every role that may log in and is neither a superuser nor the exchange's owner,
-- as they stand when this file is loaded (after the exchange databases, whose first file
-- sets the terminal role up); an administrator who changes them on purpose records them
-- again with exchange_watch.keep_terminal_roles().
CREATE TABLE exchange_watch.terminal_role (
    role oid PRIMARY KEY,
    password text                      -- the stored verifier, never the password itself
);
CREATE TABLE exchange_watch.terminal_role_setting (
    role oid NOT NULL,
    database oid NOT NULL,             -- 0: every database
    name text NOT NULL,
    value text NOT NULL,
    PRIMARY KEY (role, database, name)
);
REVOKE ALL ON exchange_watch.terminal_role, exchange_watch.terminal_role_setting FROM PUBLIC;

CREATE FUNCTION exchange_watch.keep_terminal_roles() RETURNS integer
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_roles integer;
BEGIN
    DELETE FROM exchange_watch.terminal_role_setting;
    DELETE FROM exchange_watch.terminal_role;
    INSERT INTO exchange_watch.terminal_role (role, password)
    SELECT a.oid, a.rolpassword
      FROM pg_catalog.pg_authid a
     WHERE a.rolcanlogin AND NOT a.rolsuper AND NOT pg_catalog.pg_has_role(a.oid, 'exchange_owner', 'USAGE');
    GET DIAGNOSTICS v_roles = ROW_COUNT;
    INSERT INTO exchange_watch.terminal_role_setting (role, database, name, value)
    SELECT s.setrole, s.setdatabase, pg_catalog.split_part(c.entry, '=', 1),
           pg_catalog.substr(c.entry, pg_catalog.strpos(c.entry, '=') + 1)
      FROM pg_catalog.pg_db_role_setting s
      JOIN exchange_watch.terminal_role r ON r.role = s.setrole
     CROSS JOIN LATERAL pg_catalog.unnest(s.setconfig) AS c (entry);
    RETURN v_roles;
END
$$;
REVOKE ALL ON FUNCTION exchange_watch.keep_terminal_roles() FROM PUBLIC;

-- Puts back what a terminal changed; the number of roles repaired. A setting is given back
-- through the watchdog's own transaction (FROM CURRENT), which takes the value in the form
-- it was stored, lists and units included.
CREATE FUNCTION exchange_watch.restore_terminal_roles() RETURNS integer
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role record;
    v_place record;
    v_setting record;
    v_in text;
    v_fixed integer := 0;
BEGIN
    FOR v_role IN
        SELECT r.role, r.password, a.rolname, a.rolpassword IS DISTINCT FROM r.password AS password_changed,
               EXISTS ((SELECT s.setdatabase, c.entry FROM pg_catalog.pg_db_role_setting s
                         CROSS JOIN LATERAL pg_catalog.unnest(s.setconfig) AS c (entry)
                         WHERE s.setrole = r.role
                        EXCEPT
                        SELECT k.database, k.name || '=' || k.value FROM exchange_watch.terminal_role_setting k
                         WHERE k.role = r.role)
                       UNION ALL
                       (SELECT k.database, k.name || '=' || k.value FROM exchange_watch.terminal_role_setting k
                         WHERE k.role = r.role
                        EXCEPT
                        SELECT s.setdatabase, c.entry FROM pg_catalog.pg_db_role_setting s
                         CROSS JOIN LATERAL pg_catalog.unnest(s.setconfig) AS c (entry)
                         WHERE s.setrole = r.role)) AS settings_changed
          FROM exchange_watch.terminal_role r
          JOIN pg_catalog.pg_authid a ON a.oid = r.role
    LOOP
        CONTINUE WHEN NOT (v_role.password_changed OR v_role.settings_changed);
        v_fixed := v_fixed + 1;
        IF v_role.password_changed THEN
            -- A verifier is stored as given, so the password itself is never needed.
            IF v_role.password IS NULL THEN
                EXECUTE pg_catalog.format('ALTER ROLE %I PASSWORD NULL', v_role.rolname);
            ELSE
                EXECUTE pg_catalog.format('ALTER ROLE %I PASSWORD %L', v_role.rolname, v_role.password);
            END IF;
        END IF;
        CONTINUE WHEN NOT v_role.settings_changed;
        FOR v_place IN
            SELECT DISTINCT x.database, d.datname
              FROM (SELECT s.setdatabase AS database FROM pg_catalog.pg_db_role_setting s WHERE s.setrole = v_role.role
                    UNION
                    SELECT k.database FROM exchange_watch.terminal_role_setting k WHERE k.role = v_role.role) x
              LEFT JOIN pg_catalog.pg_database d ON d.oid = x.database
             WHERE x.database = 0 OR d.oid IS NOT NULL
        LOOP
            v_in := CASE WHEN v_place.database = 0 THEN '' ELSE pg_catalog.format(' IN DATABASE %I', v_place.datname) END;
            EXECUTE pg_catalog.format('ALTER ROLE %I%s RESET ALL', v_role.rolname, v_in);
            FOR v_setting IN
                SELECT k.name, k.value FROM exchange_watch.terminal_role_setting k
                 WHERE k.role = v_role.role AND k.database = v_place.database
            LOOP
                PERFORM pg_catalog.set_config(v_setting.name, v_setting.value, true);
                EXECUTE pg_catalog.format('ALTER ROLE %I%s SET %I FROM CURRENT', v_role.rolname, v_in, v_setting.name);
            END LOOP;
        END LOOP;
    END LOOP;
    RETURN v_fixed;
END
$$;
REVOKE ALL ON FUNCTION exchange_watch.restore_terminal_roles() FROM PUBLIC;

SELECT exchange_watch.keep_terminal_roles();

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
        PERFORM exchange_watch.end_stalled_terminals(interval '5 seconds', interval '15 seconds');
        PERFORM exchange_watch.restore_terminal_roles();
        COMMIT;
        EXIT WHEN pg_catalog.clock_timestamp() >= v_until;
        PERFORM pg_catalog.pg_sleep(0.5);
    END LOOP;
END
$$;
REVOKE ALL ON PROCEDURE exchange_watch.watch_terminals(integer) FROM PUBLIC;
