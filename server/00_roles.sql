-- Roles and extensions of the exchange database.
--
-- Roles are cluster-wide while this file runs once per database, so every role is
-- created only when missing: the same cluster may hold several copies of the exchange.
--
--   exchange_owner  owns every object; routines that change data run with its rights
--                   (SECURITY DEFINER), so nobody else needs write access to anything.
--   "DERIVA"        the schema user of the trading terminals: reads what the terminal
--                   shows and calls the routines, nothing more.

DO $roles$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'exchange_owner') THEN
        CREATE ROLE exchange_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'DERIVA') THEN
        CREATE ROLE "DERIVA" LOGIN PASSWORD 'TRADER';
    END IF;
END
$roles$;

-- The terminal's Oracle texts need orafce first in the path (DUAL, DECODE, NVL, SYSDATE...).
ALTER ROLE "DERIVA" SET search_path = oracle, "$user", public, pg_catalog;
-- The exchange's data stays in memory or on solid-state storage: random reads cost little
-- more than sequential ones, so the board's lookups go through indexes.
ALTER ROLE "DERIVA" SET random_page_cost = 1.1;
-- The board sorts the whole day's deals of an instrument (some 25 000 rows, about 6 MB in
-- memory); with the default 4 MB the sort goes to disk and takes a third of the re-read.
ALTER ROLE "DERIVA" SET work_mem = '16MB';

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

CREATE SCHEMA pkg_avtor AUTHORIZATION exchange_owner;
CREATE SCHEMA derivatives AUTHORIZATION exchange_owner;
CREATE SCHEMA dpk_deals AUTHORIZATION exchange_owner;
CREATE SCHEMA dpk_calc AUTHORIZATION exchange_owner;

REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT CREATE ON SCHEMA public TO exchange_owner;

-- Nothing the owner creates is callable by everybody unless granted explicitly.
ALTER DEFAULT PRIVILEGES FOR ROLE exchange_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
