-- Logon of a dealer, the terminal version gate, the token serial, and the protocol
-- writer the terminal calls at logout.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- Hash of a password no one has: compared against when the logon name is unknown, so a
-- wrong name costs the same time as a wrong password. It has the dealers' bcrypt rounds (8);
-- dealers hashed with other rounds would tell themselves apart by the time they take.
CREATE TABLE exchange_core.login_decoy (hash text NOT NULL);
INSERT INTO exchange_core.login_decoy
    VALUES (exchange_core.crypt(pg_catalog.md5(pg_catalog.random()::text), exchange_core.gen_salt('bf', 8)));

CREATE FUNCTION exchange_core.state_text() RETURNS text
    LANGUAGE sql STABLE
    SET search_path = exchange_core, public, pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM public.tb_days d WHERE d.da_pr = 1)
                THEN 'Торги открыты' ELSE 'Торги закрыты' END
$$;

-- Outputs: user code, participant code, name, state of the trading system and token flag;
-- p_errcode 0 when accepted. Accepting binds this database session to the user.
CREATE PROCEDURE pkg_avtor.login(
    p_username text, p_password text,
    INOUT p_usercode numeric, INOUT p_bankcode numeric, INOUT p_name text, INOUT p_sost text,
    INOUT p_token_ver numeric, INOUT p_errcode numeric, INOUT p_errmess text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pkg_avtor, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    c_window constant interval := interval '15 minutes';
    c_max_fails constant integer := 5;
    v_name text := pg_catalog.lower(pg_catalog.btrim(COALESCE(p_username, '')));
    v_addr text := COALESCE(pg_catalog.host(pg_catalog.inet_client_addr()), 'local');
    v_role_ccl integer := exchange_core.role_participant();
    v_user public.d_users;
    v_guard public.d_login_guard;
    v_hash text;
    v_ok boolean;
    v_now timestamptz := pg_catalog.clock_timestamp();
BEGIN
    p_usercode := 0;
    p_bankcode := 0;
    p_name := '';
    p_sost := exchange_core.state_text();
    p_token_ver := 0;
    p_errcode := 0;
    p_errmess := '';

    IF v_name = '' OR COALESCE(p_password, '') = '' OR pg_catalog.length(v_name) > 60
       OR pg_catalog.length(p_password) > 72 THEN
        p_errcode := 1;
        p_errmess := 'Неверное имя пользователя или пароль';
        RETURN;
    END IF;

    -- One row per logon name and client address, locked for the whole check so that
    -- parallel attempts are counted one after another.
    INSERT INTO public.d_login_guard (lg_logon, lg_addr) VALUES (v_name, v_addr)
        ON CONFLICT (lg_logon, lg_addr) DO NOTHING;
    SELECT * INTO v_guard FROM public.d_login_guard WHERE lg_logon = v_name AND lg_addr = v_addr FOR UPDATE;

    IF v_guard.lg_locked_until IS NOT NULL AND v_guard.lg_locked_until > v_now THEN
        p_errcode := 2;
        p_errmess := 'Вход временно заблокирован после неудачных попыток. Повторите через 15 минут';
        PERFORM exchange_core.protocol(2, -1, NULL, NULL, p_errcode, p_errmess, v_name);
        RETURN;
    END IF;

    SELECT * INTO v_user FROM public.d_users u WHERE pg_catalog.lower(u.us_logon) = v_name AND u.us_del = 1;
    v_hash := COALESCE(v_user.us_pwhash, (SELECT hash FROM exchange_core.login_decoy LIMIT 1));
    -- The hash is worked out first, whether or not the name is known: a condition written
    -- before it would skip it for an unknown name, and the quick answer would tell so.
    v_ok := exchange_core.crypt(p_password, v_hash) = v_hash;
    v_ok := v_ok AND v_user.us_cod IS NOT NULL;

    IF NOT v_ok THEN
        IF v_guard.lg_first IS NULL OR v_guard.lg_first <= v_now - c_window THEN
            v_guard.lg_fails := 1;
            v_guard.lg_first := v_now;
        ELSE
            v_guard.lg_fails := v_guard.lg_fails + 1;
        END IF;
        IF v_guard.lg_fails >= c_max_fails THEN
            v_guard.lg_locked_until := v_now + c_window;
            v_guard.lg_fails := 0;
            v_guard.lg_first := NULL;
        END IF;
        UPDATE public.d_login_guard
           SET lg_fails = v_guard.lg_fails, lg_first = v_guard.lg_first, lg_locked_until = v_guard.lg_locked_until
         WHERE lg_logon = v_name AND lg_addr = v_addr;
        p_errcode := 1;
        p_errmess := 'Неверное имя пользователя или пароль';
        PERFORM exchange_core.protocol(2, -1, NULL, NULL, p_errcode, p_errmess, v_name);
        RETURN;
    END IF;

    DELETE FROM public.d_login_guard WHERE lg_logon = v_name AND lg_addr = v_addr;

    IF NOT EXISTS (SELECT 1 FROM public.sp_uclnt c WHERE c.ul_cod = v_user.us_ccl AND c.ul_del = 1) THEN
        p_errcode := 3;
        p_errmess := 'Участник торгов отключен от торговой системы';
        PERFORM exchange_core.protocol(2, -1, v_user.us_ccl, v_user.us_cod, p_errcode, p_errmess, v_name);
        RETURN;
    END IF;

    IF v_role_ccl <> v_user.us_ccl THEN
        p_errcode := 4;
        p_errmess := exchange_core.foreign_role_text();
        PERFORM exchange_core.protocol(2, -1, v_user.us_ccl, v_user.us_cod, p_errcode, p_errmess, v_name);
        RETURN;
    END IF;

    -- A fresh logon voids the dealer's resume tokens of other sessions: the terminal that
    -- held one has been left, and its token must not take the binding from this one. (A
    -- row a resume holds at this moment is left to it, as below: it was resumed first.)
    UPDATE public.d_work w SET wr_resume_hash = NULL
     WHERE w.ctid IN (SELECT s.ctid FROM public.d_work s
                       WHERE s.wr_userid = v_user.us_cod AND s.wr_resume_hash IS NOT NULL
                         FOR UPDATE SKIP LOCKED);
    -- Rows of sessions that ended without logging out are dropped on the way, except those
    -- a terminal may still resume on a new connection. A row another login is removing at
    -- the same moment is left to it rather than waited for: that login may sit in a
    -- transaction its client keeps open.
    DELETE FROM public.d_work w
     WHERE w.ctid IN (SELECT s.ctid FROM public.d_work s
                       WHERE s.wr_resume_hash IS NULL
                         AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                                          WHERE a.pid = s.wr_pid AND a.backend_start = s.wr_backend_start)
                         FOR UPDATE SKIP LOCKED);
    -- A new logon on a bound session voids its resume token: it belonged to the user before.
    INSERT INTO public.d_work (wr_pid, wr_backend_start, wr_key_hash, wr_userid, wr_ccl, wr_logon,
                               wr_login_time)
    VALUES (pg_catalog.pg_backend_pid(), exchange_core.backend_start(), exchange_core.new_session_key(),
            v_user.us_cod, v_user.us_ccl, v_user.us_logon, exchange_core.now_local())
    ON CONFLICT (wr_pid, wr_backend_start) DO UPDATE
       SET wr_key_hash = EXCLUDED.wr_key_hash, wr_userid = EXCLUDED.wr_userid, wr_ccl = EXCLUDED.wr_ccl,
           wr_logon = EXCLUDED.wr_logon, wr_login_time = EXCLUDED.wr_login_time, wr_resume_hash = NULL;

    p_usercode := v_user.us_cod;
    p_bankcode := v_user.us_ccl;
    p_name := v_user.us_name;
    p_token_ver := v_user.us_token;
    PERFORM exchange_core.protocol(1, -1, v_user.us_ccl, v_user.us_cod, 0, '', v_user.us_logon);
END
$$;

-- Resume tokens: a terminal whose connection was lost binds its new database session to
-- the dealer again without keeping the password. A token is 32 random bytes in hex, held
-- only by the terminal; the exchange keeps its sha256 in the session's working row. Each
-- use replaces it; the logout record, the removal of the row, a fresh logon of the same
-- dealer anywhere and the close of the day void it.
CREATE FUNCTION exchange_core.resume_hash(p_token text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.encode(exchange_core.digest(p_token, 'sha256'), 'hex')
$$;

-- Gives a working row a fresh token and returns it; the one it had is void from now on.
CREATE FUNCTION exchange_core.issue_resume(p_pid integer, p_backend_start timestamptz) RETURNS text
    LANGUAGE plpgsql VOLATILE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
DECLARE
    v_token text := exchange_core.random_token();
BEGIN
    UPDATE public.d_work w
       SET wr_resume_hash = exchange_core.resume_hash(v_token)
     WHERE w.wr_pid = p_pid AND w.wr_backend_start = p_backend_start;
    RETURN v_token;
END
$$;

-- A token for the calling logged-in session; NULL for a session that has not logged in.
CREATE PROCEDURE pkg_avtor.new_resume(OUT p_token text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pkg_avtor, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_me public.d_work := exchange_core.caller();
BEGIN
    p_token := NULL;
    IF v_me.wr_userid IS NOT NULL THEN
        p_token := exchange_core.issue_resume(v_me.wr_pid, v_me.wr_backend_start);
    END IF;
END
$$;

-- Binds the calling session to the working row that holds the token's hash and hands out
-- the token that replaces it. RES is the user code; refusals change nothing:
--   -1 token unknown (forged, already used, or void after logout or the day's close)
--   -2 this session is bound to another user
--   -3 the user or the participant has been switched off since
--   -4 the session logged in as another participant's terminal role
CREATE PROCEDURE pkg_avtor.resume(p_token text, OUT p_newtoken text, OUT res numeric, OUT resstr text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pkg_avtor, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_pid integer := pg_catalog.pg_backend_pid();
    v_start timestamptz := exchange_core.backend_start();
    v_old public.d_work;
    v_mine public.d_work;
BEGIN
    p_newtoken := NULL;
    res := 0;
    resstr := '';
    -- Anything but a token's form cannot match a hash; it is not even looked up.
    IF p_token ~ '^[0-9a-f]{64}$' THEN
        -- Two calls with one token take turns here; the second no longer finds the hash.
        SELECT w.* INTO v_old FROM public.d_work w
         WHERE w.wr_resume_hash = exchange_core.resume_hash(p_token)
           FOR UPDATE;
    END IF;
    SELECT w.* INTO v_mine FROM public.d_work w WHERE w.wr_pid = v_pid AND w.wr_backend_start = v_start;
    IF v_old.wr_userid IS NULL THEN
        res := -1; resstr := 'Ключ восстановления сессии недействителен: выполните вход в систему заново';
    ELSIF v_mine.wr_userid IS NOT NULL AND v_mine.wr_userid <> v_old.wr_userid THEN
        res := -2; resstr := 'Сессия уже авторизована под другим пользователем';
    ELSIF NOT EXISTS (SELECT 1 FROM public.d_users u JOIN public.sp_uclnt c ON c.ul_cod = u.us_ccl
                       WHERE u.us_cod = v_old.wr_userid AND u.us_del = 1
                         AND c.ul_cod = v_old.wr_ccl AND c.ul_del = 1) THEN
        res := -3; resstr := 'Пользователь или участник торгов отключен от торговой системы';
    ELSIF exchange_core.role_participant() <> v_old.wr_ccl THEN
        res := -4; resstr := exchange_core.foreign_role_text();
    END IF;
    IF res < 0 THEN
        PERFORM exchange_core.protocol(13, -1, v_old.wr_ccl, v_old.wr_userid, res, resstr, v_old.wr_logon);
        RETURN;
    END IF;

    -- The same dealer logged in again on this connection meanwhile: the resumed row, with
    -- its original login time, takes that one's place.
    IF v_mine.wr_userid IS NOT NULL
       AND (v_mine.wr_pid, v_mine.wr_backend_start) <> (v_old.wr_pid, v_old.wr_backend_start) THEN
        DELETE FROM public.d_work w WHERE w.wr_pid = v_pid AND w.wr_backend_start = v_start;
    END IF;
    UPDATE public.d_work w
       SET wr_pid = v_pid, wr_backend_start = v_start, wr_key_hash = exchange_core.new_session_key()
     WHERE w.wr_pid = v_old.wr_pid AND w.wr_backend_start = v_old.wr_backend_start;
    p_newtoken := exchange_core.issue_resume(v_pid, v_start);
    res := v_old.wr_userid;
    PERFORM exchange_core.protocol(12, -1, v_old.wr_ccl, v_old.wr_userid, res, resstr, v_old.wr_logon);
END
$$;

-- Versions of the terminal allowed to work are listed in d_appver.
CREATE PROCEDURE pkg_avtor.app_ver(p_app_ver text, INOUT p_errcode numeric, INOUT p_errmess text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pkg_avtor, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_ver integer := exchange_core.to_int(p_app_ver);
BEGIN
    IF v_ver IS NOT NULL AND EXISTS (SELECT 1 FROM public.d_appver a WHERE a.av_ver = v_ver) THEN
        p_errcode := 0;
        p_errmess := '';
    ELSE
        p_errcode := 1;
        p_errmess := 'Версия программы устарела или не допущена к работе. Обновите терминал';
    END IF;
END
$$;

CREATE PROCEDURE pkg_avtor.app_ver(p_app_ver numeric, INOUT p_errcode numeric, INOUT p_errmess text)
    LANGUAGE plpgsql
    SET search_path = pkg_avtor, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
BEGIN
    CALL pkg_avtor.app_ver(p_app_ver::text, p_errcode, p_errmess);
END
$$;

-- The registered token serial, for the session's own user only; empty text for a user
-- without a token and for anybody else.
CREATE PROCEDURE pkg_avtor.token_sn(p_usercode text, INOUT p_token_serial_number text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pkg_avtor, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_me public.d_work := exchange_core.caller();
BEGIN
    p_token_serial_number := '';
    IF v_me.wr_userid IS NOT NULL AND v_me.wr_userid = exchange_core.to_int(p_usercode) THEN
        SELECT COALESCE(u.us_token_sn, '') INTO p_token_serial_number
          FROM public.d_users u WHERE u.us_cod = v_me.wr_userid;
    END IF;
END
$$;

CREATE PROCEDURE pkg_avtor.token_sn(p_usercode numeric, INOUT p_token_serial_number text)
    LANGUAGE plpgsql
    SET search_path = pkg_avtor, exchange_core, public, oracle, pg_catalog, pg_temp
AS $$
BEGIN
    CALL pkg_avtor.token_sn(p_usercode::text, p_token_serial_number);
END
$$;

-- Protocol record reported by the terminal. Only a logged-in session may write one, and
-- only in its own name: the participant and user it passes must be its own (the logon
-- name is taken from the session, whatever was passed).
CREATE PROCEDURE public.dpr_insertprot(
    pbuid text, ptype text, pccl text, puser text, ptime text,
    INOUT res numeric, INOUT resstr text, login text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
DECLARE
    v_me public.d_work := exchange_core.caller();
    v_type integer := exchange_core.to_int(ptype);
    v_buid integer := COALESCE(exchange_core.to_int(pbuid), -1);
    v_ccl integer := exchange_core.to_int(pccl);
    v_user integer := exchange_core.to_int(puser);
BEGIN
    IF v_me.wr_userid IS NULL THEN
        res := -1;
        resstr := exchange_core.not_logged_in_text();
    -- The terminal writes one kind itself, its logout; the exchange's routines write the rest.
    ELSIF v_type IS DISTINCT FROM 8 THEN
        res := -2;
        resstr := 'Неверный вид записи протокола';
    ELSIF (v_ccl IS NOT NULL AND v_ccl <> v_me.wr_ccl) OR (v_user IS NOT NULL AND v_user <> v_me.wr_userid) THEN
        res := -3;
        resstr := 'Запись протокола не от имени пользователя сессии';
    ELSE
        -- The record carries the exchange's own result, never a text the caller passed in.
        res := 0;
        resstr := '';
        PERFORM exchange_core.protocol(v_type, v_buid, v_me.wr_ccl, v_me.wr_userid, res, resstr, v_me.wr_logon);
        -- The dealer leaves: no new connection may take up this session again, whether or not
        -- the terminal goes on to remove its working row.
        UPDATE public.d_work w SET wr_resume_hash = NULL
         WHERE w.wr_pid = v_me.wr_pid AND w.wr_backend_start = v_me.wr_backend_start;
    END IF;
END
$$;

CREATE PROCEDURE public.dpr_insertprot(
    pbuid numeric, ptype numeric, pccl numeric, puser numeric, ptime numeric,
    INOUT res numeric, INOUT resstr text, login text)
    LANGUAGE plpgsql
    SET search_path = public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
BEGIN
    CALL public.dpr_insertprot(pbuid::text, ptype::text, pccl::text, puser::text, ptime::text, res, resstr, login);
END
$$;

RESET ROLE;
