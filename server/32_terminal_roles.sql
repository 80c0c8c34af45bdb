-- Which participant's terminals log in as which role.
--
-- A deployment gives every participant a role of its own (the terminal's settings file
-- carries the schema user and password, so each bank's workstations get their bank's), with
-- a connection limit: the server's connections are shared out among the participants, and
-- one bank's clients, however many they open, cannot keep another bank's terminals out. The
-- login accepts on such a role only the dealers of its participant. A terminal role named
-- here by no participant (the demo's shared "DERIVA") accepts every participant's dealers;
-- a deployment takes its login away.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

CREATE TABLE exchange_core.terminal_role (
    tr_role name PRIMARY KEY,
    tr_ccl integer NOT NULL REFERENCES sp_uclnt (ul_cod)
);
CREATE INDEX terminal_role_ccl_ix ON exchange_core.terminal_role (tr_ccl);

-- The participant whose role the session logged in as; NULL for the shared role, an
-- administrator or the owner.
CREATE FUNCTION exchange_core.role_participant() RETURNS integer
    LANGUAGE sql STABLE
    SET search_path = exchange_core, pg_catalog, pg_temp
AS $$
    SELECT t.tr_ccl FROM exchange_core.terminal_role t WHERE t.tr_role = session_user
$$;

-- The refusal of a dealer on another participant's role.
CREATE FUNCTION exchange_core.foreign_role_text() RETURNS text
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT 'Подключение принадлежит другому участнику торгов: укажите в настройках пользователя схемы вашего банка'::text
$$;

RESET ROLE;

-- Gives a participant its terminal role (scripts/exchange participant-role): creates or
-- updates the role with its connection limit and names the participant as its owner.
-- Run by a superuser; the password is set apart from it (psql's \password), so that it
-- never appears in a statement's text, except in the demo data.
CREATE PROCEDURE exchange_admin.participant_role(p_ccl integer, p_role name, p_limit integer,
                                                 p_password text DEFAULT NULL)
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM public.sp_uclnt c WHERE c.ul_cod = p_ccl) THEN
        RAISE EXCEPTION 'no participant %', p_ccl;
    END IF;
    CALL exchange_admin.terminal_login_role(p_role, p_limit, p_password);
    INSERT INTO exchange_core.terminal_role (tr_role, tr_ccl) VALUES (p_role, p_ccl)
        ON CONFLICT (tr_role) DO UPDATE SET tr_ccl = EXCLUDED.tr_ccl;
END
$$;
REVOKE ALL ON PROCEDURE exchange_admin.participant_role(integer, name, integer, text) FROM PUBLIC;
