-- Who is calling: the session binding shared by every routine.
--
-- pkg_avtor.login writes one d_work row for the database session it accepts, named by the
-- backend pid and the backend's start time, and gives the session a key: 32 random bytes
-- in hex, put into the session's own setting exchange.session_key, of which the row keeps
-- only the sha256. A call belongs to the row with its backend pid and its key's hash. Any
-- client may set the setting, but only the session the key was given to knows it, so the
-- row of an ended session whose pid a new backend reuses stays out of reach.
--
-- The backend start alone would do as well, but reading it (pg_stat_get_activity) copies
-- every backend's activity entry once per transaction: about 1 ms with 250 connections,
-- paid by every statement of every terminal. It is read only at login and resume.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- The activity entry of the own backend is read directly: the pg_stat_activity view would
-- list and join every backend of the cluster on each call.
CREATE FUNCTION exchange_core.backend_start() RETURNS timestamptz
    LANGUAGE sql STABLE
AS $$
    SELECT (SELECT a.backend_start FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a)
$$;

-- 32 random bytes in hex: the session keys and the resume tokens.
CREATE FUNCTION exchange_core.random_token() RETURNS text
    LANGUAGE sql VOLATILE
AS $$
    SELECT pg_catalog.encode(exchange_core.gen_random_bytes(32), 'hex')
$$;

-- A fresh key for the calling session, put into its setting; returns the hash to keep.
-- A plain (not local) setting outlives the routine and goes back with its transaction.
CREATE FUNCTION exchange_core.new_session_key() RETURNS bytea
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_key text := exchange_core.random_token();
BEGIN
    PERFORM pg_catalog.set_config('exchange.session_key', v_key, false);
    RETURN pg_catalog.sha256(pg_catalog.convert_to(v_key, 'UTF8'));
END
$$;

-- The hash of the calling session's key, as its working row keeps it; null before a login. A
-- plain expression without settings of its own, inlined into the statements that use it.
CREATE FUNCTION exchange_core.session_key_hash() RETURNS bytea
    LANGUAGE sql STABLE
AS $$
    SELECT pg_catalog.sha256(
               pg_catalog.convert_to(pg_catalog.current_setting('exchange.session_key', true), 'UTF8'))
$$;

-- The one refusal every trading routine gives a session that has not logged in.
CREATE FUNCTION exchange_core.not_logged_in_text() RETURNS text
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT 'Сессия не авторизована: выполните вход в систему'::text
$$;

-- The trading routines take their locks and then read the day, the instruments and the books,
-- trusting what they read to be current. In a transaction of the caller's at repeatable read
-- or serializable every statement reads the snapshot taken at its start, before those locks:
-- an order went into a day closed in the meantime, and a deal was made on an instrument the
-- exchange had stopped. Such callers are refused; the terminal always works in autocommit.
-- A plain expression, inlined into the routines' statements: null when the call may go on.
CREATE FUNCTION exchange_core.stale_snapshot_text() RETURNS text
    LANGUAGE sql STABLE
AS $$
    SELECT CASE
               WHEN pg_catalog.current_setting('transaction_isolation') OPERATOR(pg_catalog.<>) 'read committed'
               THEN 'Торговые операции выполняются только в транзакции READ COMMITTED'::text
           END
$$;

-- The caller's working row with the dealer and participant still active; no row when
-- the session has not logged in (or its user or participant was switched off since).
-- PL/pgSQL keeps the statement's plan for the whole session; every routine asks this first.
CREATE FUNCTION exchange_core.caller() RETURNS public.d_work
    LANGUAGE plpgsql STABLE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_me public.d_work;
BEGIN
    SELECT w.* INTO v_me
      FROM public.d_work w
      JOIN public.d_users u ON u.us_cod = w.wr_userid AND u.us_del = 1
      JOIN public.sp_uclnt c ON c.ul_cod = w.wr_ccl AND c.ul_del = 1
     WHERE w.wr_pid = pg_catalog.pg_backend_pid() AND w.wr_key_hash = exchange_core.session_key_hash();
    RETURN v_me;
END
$$;

-- Administrators (members of the owner role, superusers) see every participant's data
-- in the filtered views; a terminal session sees its own participant only.
CREATE FUNCTION exchange_core.visible_participant() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
    SELECT CASE
               WHEN pg_catalog.pg_has_role(session_user, 'exchange_owner', 'USAGE') THEN NULL
               ELSE COALESCE((SELECT (exchange_core.caller()).wr_ccl), -1)
           END
$$;

-- Accounts as the terminal reads them: only the logged-in participant's own. They are chosen
-- inside a routine of the owner's, so that no condition of the reader's reaches the accounts
-- before that choice: a view, even a security barrier, lets a leakproof condition (a text
-- comparison on the account number) into the index scan, and EXPLAIN ANALYZE then counts the
-- other banks' accounts it turned away, one digit of their numbers at a time.
-- PL/pgSQL keeps the statement's plan for the session; an SQL function with settings of its
-- own would be planned anew on every read of the board.
CREATE FUNCTION exchange_core.visible_accounts() RETURNS SETOF public.d_accmn
    LANGUAGE plpgsql STABLE SECURITY DEFINER ROWS 4
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    -- Once per read: in the condition it would be worked out again for every account.
    v_reader integer := exchange_core.visible_participant();
BEGIN
    RETURN QUERY
        SELECT a.* FROM public.d_accmn a
         WHERE a.ac_ucl = COALESCE(v_reader, a.ac_ucl);
END
$$;

CREATE VIEW dv_accmn AS
    SELECT a.ac_id, a.ac_numb, a.ac_desc, a.ac_ucl, a.ac_vip, a.ac_type, a.ac_tek, a.ac_fct, a.ac_fctvir
      FROM exchange_core.visible_accounts() a;

-- Exchange time: the routines stamp times in the exchange's zone whatever the client set.
-- Both are plain expressions without settings of their own, so they are inlined into the
-- statements that use them.
CREATE FUNCTION exchange_core.now_local() RETURNS pg_catalog.timestamp
    LANGUAGE sql VOLATILE
AS $$
    SELECT (pg_catalog.clock_timestamp() AT TIME ZONE 'Asia/Tashkent')::pg_catalog.timestamp
$$;

CREATE FUNCTION exchange_core.today() RETURNS pg_catalog.date
    LANGUAGE sql STABLE
AS $$
    SELECT (pg_catalog.now() AT TIME ZONE 'Asia/Tashkent')::pg_catalog.date
$$;

-- The open trading day, if any.
CREATE FUNCTION exchange_core.open_day() RETURNS public.tb_days
    LANGUAGE sql STABLE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
    SELECT d.* FROM public.tb_days d WHERE d.da_pr = 1
$$;

-- Numbers arrive from the terminal as text. Anything that is not a plain decimal number
-- (either separator) gives NULL, so callers refuse it instead of failing.
CREATE FUNCTION exchange_core.parse_num(p text) RETURNS numeric
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    t text := pg_catalog.btrim(p);
BEGIN
    IF t IS NULL OR t = '' THEN
        RETURN NULL;
    END IF;
    IF pg_catalog.strpos(t, '.') = 0 THEN
        t := pg_catalog.replace(t, ',', '.');
    END IF;
    IF t !~ '^[-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]{1,3})?$' THEN
        RETURN NULL;
    END IF;
    RETURN t::numeric;
EXCEPTION
    WHEN numeric_value_out_of_range OR invalid_text_representation THEN
        RETURN NULL;
END
$$;

-- Whole numbers within integer range, else NULL.
CREATE FUNCTION exchange_core.parse_int(p text) RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
    SELECT CASE
               WHEN n IS NOT NULL AND n = pg_catalog.trunc(n) AND n BETWEEN -2147483648 AND 2147483647
               THEN n::integer
           END
      FROM (SELECT exchange_core.parse_num(p) AS n) x
$$;

-- What terminals send is nearly always a short plain number: that form is converted on the
-- spot, inlined into the caller's statement; only other texts go through the full parse
-- above. Both paths give the same value for every text the short form accepts.
CREATE FUNCTION exchange_core.to_num(p text) RETURNS numeric
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE
               WHEN p OPERATOR(pg_catalog.~) '^ *[-+]?[0-9]{1,20}(\.[0-9]{1,20})? *$' THEN p::numeric
               ELSE exchange_core.parse_num(p)
           END
$$;

CREATE FUNCTION exchange_core.to_int(p text) RETURNS integer
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE
               WHEN p OPERATOR(pg_catalog.~) '^ *[-+]?[0-9]{1,9} *$' THEN p::integer
               ELSE exchange_core.parse_int(p)
           END
$$;

-- Protocol kinds written by the server (8 is the terminal's logout):
--   1 logon accepted, 2 logon refused, 3 order stored, 4 order refused, 5 order withdrawn,
--   6 withdrawal refused, 7 deals made, 8 logout, 10 day opened, 11 day closed,
--   12 session resumed, 13 resume refused.
CREATE FUNCTION exchange_core.protocol(p_type integer, p_buid integer, p_ccl integer, p_user integer,
                                       p_res numeric, p_resstr text, p_login text) RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    -- PL/pgSQL keeps the insert's plan for the session; as an SQL function it was planned
    -- anew for every record.
    INSERT INTO public.d_prot (pr_time, pr_buid, pr_type, pr_ccl, pr_user, pr_res, pr_resstr, pr_login)
    VALUES (exchange_core.now_local(), p_buid, p_type, p_ccl, p_user, p_res, p_resstr, p_login);
END
$$;

-- Applies money movements to accounts. All the account rows a transaction needs are
-- locked in one go, in ac_id order, and no routine locks accounts a second time, so two
-- routines can never wait for each other's accounts. Each movement changes ac_fct and
-- ac_tek by p_fct and the available ac_fctvir by p_vir.
--
-- Reservations are made so that no movement ever takes an account below zero; should one
-- do so all the same, the movement fails and the caller's whole operation with it, rather
-- than leave a participant owing money it never set aside.
CREATE FUNCTION exchange_core.move_money(p_ids integer[], p_fct numeric[], p_vir numeric[]) RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_overdrawn integer;
BEGIN
    IF p_ids IS NULL OR pg_catalog.cardinality(p_ids) = 0 THEN
        RETURN;
    END IF;
    PERFORM 1 FROM public.d_accmn a WHERE a.ac_id = ANY (p_ids) ORDER BY a.ac_id FOR NO KEY UPDATE;
    WITH moved AS (
        UPDATE public.d_accmn a
           SET ac_fct = a.ac_fct + m.dfct,
               ac_tek = a.ac_tek + m.dfct,
               ac_fctvir = a.ac_fctvir + m.dvir
          FROM (SELECT x.id, pg_catalog.sum(x.dfct) AS dfct, pg_catalog.sum(x.dvir) AS dvir
                  FROM unnest(p_ids, p_fct, p_vir) AS x (id, dfct, dvir)
                 GROUP BY x.id) m
         WHERE a.ac_id = m.id
        RETURNING a.ac_id, a.ac_fct, a.ac_fctvir, m.dfct, m.dvir)
    SELECT pg_catalog.min(v.ac_id) INTO v_overdrawn
      FROM moved v
     WHERE (v.ac_fct < 0 AND v.dfct < 0) OR (v.ac_fctvir < 0 AND v.dvir < 0);
    IF v_overdrawn IS NOT NULL THEN
        RAISE EXCEPTION 'account % would go below zero', v_overdrawn;
    END IF;
END
$$;

-- Row-level security on the working users: only the owner's routines reach the table; a
-- terminal sees and removes its own row through the view "DERIVA".d_work.
ALTER TABLE d_work ENABLE ROW LEVEL SECURITY;
ALTER TABLE d_work FORCE ROW LEVEL SECURITY;
CREATE POLICY d_work_owner ON d_work TO exchange_owner USING (true) WITH CHECK (true);

-- The session's own working row, chosen inside a routine of the owner's for the reason given
-- at dv_accmn: row security on the table let a reader's condition on the dealer into its
-- index, and EXPLAIN ANALYZE then told who else was logged in.
CREATE FUNCTION exchange_core.own_work() RETURNS SETOF public.d_work
    LANGUAGE plpgsql STABLE SECURITY DEFINER ROWS 1
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
        SELECT w.* FROM public.d_work w
         WHERE w.wr_pid = pg_catalog.pg_backend_pid() AND w.wr_key_hash = exchange_core.session_key_hash();
END
$$;

-- Removes the row a terminal deletes through its view: only ever its own session's.
CREATE FUNCTION exchange_core.remove_own_work() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
BEGIN
    DELETE FROM public.d_work w
     WHERE w.wr_pid = OLD.wr_pid AND w.wr_backend_start = OLD.wr_backend_start
       AND w.wr_pid = pg_catalog.pg_backend_pid();
    RETURN OLD;
END
$$;

RESET ROLE;
