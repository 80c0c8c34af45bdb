-- Roles and extensions of the exchange database.
--
-- Roles are cluster-wide while this file runs once per database, so every role is
-- created only when missing: the same cluster may hold several copies of the exchange.
--
--   exchange_owner     owns every object; routines that change data run with its rights
--                      (SECURITY DEFINER), so nobody else needs write access to anything.
--   exchange_terminal  holds every right of the trading terminals: read what the terminal
--                      shows and call the routines, nothing more. Nobody logs in as it.
--   terminal roles     the schema users the terminals log in as, members of
--                      exchange_terminal with no rights of their own: one per participant
--                      in a deployment (server/32_terminal_roles.sql), each with its own
--                      password and connection limit, so that one bank's clients can take
--                      only that bank's share of the server's connections. "DERIVA" is the
--                      demo's shared one, which any participant's dealer may use.
--
-- Only a superuser may change a role: the exchange's role guard (server/module), loaded by
-- the server at start, refuses ALTER ROLE and the like to everybody else. PostgreSQL alone
-- would let a terminal change its own role's password or session defaults and so lock out
-- every other terminal of that role. An exchange without the guard is not loaded at all.

DO $guard$
BEGIN
    IF NOT EXISTS (SELECT 1
                     FROM pg_catalog.unnest(pg_catalog.string_to_array(
                              pg_catalog.current_setting('shared_preload_libraries'), ',')) l (lib)
                    WHERE pg_catalog.btrim(l.lib, ' "') LIKE '%exchange_role_guard%') THEN
        RAISE EXCEPTION 'the server runs without the exchange''s role guard (server/module/role_guard.c in shared_preload_libraries)';
    END IF;
END
$guard$;

DO $roles$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'exchange_owner') THEN
        CREATE ROLE exchange_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'exchange_terminal') THEN
        CREATE ROLE exchange_terminal NOLOGIN;
    END IF;
END
$roles$;

-- Administrators' routines: callable by superusers only (the role guard would refuse
-- anybody else's role changes anyway).
CREATE SCHEMA exchange_admin;
REVOKE ALL ON SCHEMA exchange_admin FROM PUBLIC;

-- Creates or updates a role terminals log in as: a member of exchange_terminal with the
-- session defaults the terminal's statements need and at most p_limit connections. The
-- password is set only when given: scripts/exchange sets it with psql's \password, which
-- sends a verifier computed on the administrator's side, never the password itself.
-- Refuses a limit that would let the terminal roles together take connections the server
-- does not have for them (max_connections less superuser_reserved_connections).
CREATE PROCEDURE exchange_admin.terminal_login_role(p_role name, p_limit integer, p_password text DEFAULT NULL)
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_budget integer := pg_catalog.current_setting('max_connections')::integer
                        - pg_catalog.current_setting('superuser_reserved_connections')::integer;
    v_taken integer;
BEGIN
    IF p_limit IS NULL OR p_limit < 1 THEN
        RAISE EXCEPTION 'a terminal role needs a connection limit of at least 1';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = p_role) THEN
        EXECUTE pg_catalog.format('CREATE ROLE %I LOGIN', p_role);
    END IF;
    EXECUTE pg_catalog.format(
        'ALTER ROLE %I LOGIN NOSUPERUSER NOCREATEROLE NOCREATEDB NOREPLICATION NOBYPASSRLS INHERIT CONNECTION LIMIT %s',
        p_role, p_limit);
    EXECUTE pg_catalog.format('GRANT exchange_terminal TO %I', p_role);
    IF p_password IS NOT NULL THEN
        EXECUTE pg_catalog.format('ALTER ROLE %I PASSWORD %L', p_role, p_password);
    END IF;
    -- The terminal's Oracle texts need orafce first in the path (DUAL, DECODE, NVL,
    -- SYSDATE...), then the anonymous views of the market (server/15_market_views.sql).
    EXECUTE pg_catalog.format('ALTER ROLE %I SET search_path = oracle, "DERIVA", public, pg_catalog', p_role);
    -- The exchange's data stays in memory or on solid-state storage: random reads cost
    -- little more than sequential ones, so the board's lookups go through indexes.
    EXECUTE pg_catalog.format('ALTER ROLE %I SET random_page_cost = 1.1', p_role);
    -- The board sorts the whole day's deals of an instrument (some 25 000 rows, about 6 MB
    -- in memory); with the default 4 MB the sort goes to disk and takes a third of the re-read.
    EXECUTE pg_catalog.format('ALTER ROLE %I SET work_mem = %L', p_role, '16MB');

    SELECT COALESCE(pg_catalog.sum(CASE WHEN r.rolconnlimit < 0 THEN v_budget + 1 ELSE r.rolconnlimit END), 0)
      INTO v_taken
      FROM pg_catalog.pg_roles r
     WHERE r.rolcanlogin AND NOT r.rolsuper AND pg_catalog.pg_has_role(r.oid, 'exchange_terminal', 'MEMBER');
    IF v_taken > v_budget THEN
        RAISE EXCEPTION 'terminal roles would take % connections; the server has % for them '
                        '(max_connections less superuser_reserved_connections)', v_taken, v_budget;
    END IF;
END
$$;
REVOKE ALL ON PROCEDURE exchange_admin.terminal_login_role(name, integer, text) FROM PUBLIC;

-- The demo's shared terminal role. Its limit leaves room for the demo participants' own
-- roles (server/90_demo.sql) and for the load benchmarks' hundreds of terminals.
DO $shared$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'DERIVA') THEN
        CALL exchange_admin.terminal_login_role('DERIVA', 450);
    ELSE
        CALL exchange_admin.terminal_login_role('DERIVA', 450, 'TRADER');
    END IF;
END
$shared$;

-- Routines identify their caller by backend pid and backend start time; the owner must
-- be able to read that start time for sessions of other roles.
GRANT pg_read_all_stats TO exchange_owner;

DO $db$
BEGIN
    EXECUTE pg_catalog.format('GRANT CREATE ON DATABASE %I TO exchange_owner', pg_catalog.current_database());
END
$db$;

CREATE EXTENSION IF NOT EXISTS orafce;

-- Internal helpers live in a schema the terminal role cannot even look into; pgcrypto
-- goes there too, so password hashing is reachable only through the login routine.
CREATE SCHEMA exchange_core AUTHORIZATION exchange_owner;
CREATE EXTENSION IF NOT EXISTS pgcrypto SCHEMA exchange_core;

-- Declares a function of the exchange's server module (server/module), from the library the
-- server preloaded. Functions in C are a superuser's to make: the load calls this before it
-- turns to the owner's role.
CREATE PROCEDURE exchange_core.create_module_function(p_declaration text, p_symbol text)
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_library text;
BEGIN
    SELECT pg_catalog.btrim(l.lib, ' "') INTO STRICT v_library
      FROM pg_catalog.unnest(pg_catalog.string_to_array(
               pg_catalog.current_setting('shared_preload_libraries'), ',')) l (lib)
     WHERE pg_catalog.btrim(l.lib, ' "') LIKE '%exchange_role_guard%';
    EXECUTE pg_catalog.format('CREATE FUNCTION %s LANGUAGE c VOLATILE AS %L, %L', p_declaration, v_library,
                              p_symbol);
END
$$;
REVOKE ALL ON PROCEDURE exchange_core.create_module_function(text, text) FROM PUBLIC;

CREATE SCHEMA pkg_avtor AUTHORIZATION exchange_owner;
CREATE SCHEMA derivatives AUTHORIZATION exchange_owner;
CREATE SCHEMA dpk_deals AUTHORIZATION exchange_owner;
CREATE SCHEMA dpk_calc AUTHORIZATION exchange_owner;

REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT CREATE ON SCHEMA public TO exchange_owner;

-- Nothing the owner creates is callable by everybody unless granted explicitly.
ALTER DEFAULT PRIVILEGES FOR ROLE exchange_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
