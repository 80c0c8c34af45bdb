-- Rates, the swap formula and small informative functions the terminal reads from DUAL.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- Official rate of the day: UZS per unit of the currency (1 for UZS itself). While a
-- trading day is open, the rate fixed for it when it opened (d_daykurs), whatever has been
-- loaded since; with no day open, the latest rate set on or before today. NULL for a
-- currency without such a rate. The routines use these two, whose plans are kept for the
-- session; df_getkurs is what the terminal reads.
CREATE FUNCTION exchange_core.day_rate(p_torgnum integer, code integer) RETURNS numeric
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF code = 1 THEN
        RETURN 1;
    END IF;
    RETURN (SELECT k.dk_kurs FROM public.d_daykurs k WHERE k.dk_torgnum = p_torgnum AND k.dk_vip = code);
END
$$;

CREATE FUNCTION exchange_core.rate_of(code integer) RETURNS numeric
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_torgnum integer;
BEGIN
    IF code = 1 THEN
        RETURN 1;
    END IF;
    SELECT d.da_torgnum INTO v_torgnum FROM public.tb_days d WHERE d.da_pr = 1;
    IF FOUND THEN
        RETURN exchange_core.day_rate(v_torgnum, code);
    END IF;
    RETURN (SELECT k.ku_kurs
              FROM public.d_kurs k
             WHERE k.ku_vip = code AND k.ku_date <= exchange_core.today()
             ORDER BY k.ku_date DESC
             LIMIT 1);
END
$$;

CREATE FUNCTION public.df_getkurs(code numeric) RETURNS numeric
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT CASE
               WHEN code = pg_catalog.round(code) AND pg_catalog.abs(code) <= 2147483647
               THEN exchange_core.rate_of(code::integer)
           END
$$;

-- Cross rate of an instrument: quote currency per unit of the base currency.
CREATE FUNCTION exchange_core.cross_rate(p_inst integer) RETURNS numeric
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_base integer;
    v_pay integer;
BEGIN
    SELECT i.in_baseactive, i.in_payactive INTO v_base, v_pay FROM public.d_inst i WHERE i.in_id = p_inst;
    RETURN round(exchange_core.rate_of(v_base) / NULLIF(exchange_core.rate_of(v_pay), 0), 4);
END
$$;

-- The board's instrument list calls it on every row of every read: PL/pgSQL keeps its plan for
-- the session, where an SQL function with settings of its own is planned anew at every call.
CREATE FUNCTION public.df_getcrosskurs(in_id numeric) RETURNS numeric
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
BEGIN
    RETURN (SELECT pg_catalog.round(exchange_core.rate_of(i.in_baseactive)
                                    / NULLIF(exchange_core.rate_of(i.in_payactive), 0), 4)
              FROM d_inst i
             WHERE i.in_id = df_getcrosskurs.in_id);
END
$$;

-- Final (forward) rate for a base rate over a number of days:
--   base * (1 + Pq*D / (100*Yq)) / (1 + Pb*D / (100*Yb))
-- with P the interest rate and Y the day-count year of the quote (q) and base (b)
-- currencies. NULL when the instrument or the base rate is missing.
CREATE FUNCTION exchange_core.final_rate(p_inst numeric, p_base numeric, p_days numeric) RETURNS numeric
    LANGUAGE sql STABLE
    SET search_path = public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.round(
               p_base * (1 + q.vi_percent * p_days / (100 * q.vi_days))
                      / NULLIF(1 + b.vi_percent * p_days / (100 * b.vi_days), 0),
               4)
      FROM d_inst i
      JOIN d_vip b ON b.vi_cod = i.in_baseactive
      JOIN d_vip q ON q.vi_cod = i.in_payactive
     WHERE i.in_id = p_inst
$$;

-- What the calculator passes in, refused in the dealer's language rather than computed into
-- NaN or a rate of nothing: a base rate must be finite and positive to four decimals, a term
-- finite.
CREATE FUNCTION exchange_core.checked_base_rate(p numeric) RETURNS numeric
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p IN ('NaN', 'Infinity', '-Infinity') OR round(p, 4) <= 0 THEN
        RAISE EXCEPTION 'Базовый курс должен быть конечным положительным числом (не менее 0,0001)'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    RETURN p;
END
$$;

CREATE FUNCTION exchange_core.checked_days(p numeric) RETURNS numeric
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p IN ('NaN', 'Infinity', '-Infinity') THEN
        RAISE EXCEPTION 'Срок должен быть конечным числом дней' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    RETURN p;
END
$$;

CREATE FUNCTION dpk_calc.calcfinbybasecourse(in_id numeric, base numeric) RETURNS numeric
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = dpk_calc, public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT exchange_core.final_rate(i.in_id, exchange_core.checked_base_rate(calcfinbybasecourse.base), i.in_count)
      FROM d_inst i
     WHERE i.in_id = calcfinbybasecourse.in_id
$$;

CREATE FUNCTION dpk_calc.calcfincourse(in_id numeric) RETURNS numeric
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = dpk_calc, public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT exchange_core.final_rate(i.in_id, df_getcrosskurs(i.in_id), i.in_count)
      FROM d_inst i
     WHERE i.in_id = calcfincourse.in_id
$$;

CREATE FUNCTION dpk_calc.calcfincoursebyday(in_id numeric, days numeric) RETURNS numeric
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = dpk_calc, public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT exchange_core.final_rate(i.in_id, df_getcrosskurs(i.in_id), exchange_core.checked_days(calcfincoursebyday.days))
      FROM d_inst i
     WHERE i.in_id = calcfincoursebyday.in_id
$$;

-- Time of an order or a deal as the board shows it, 'HH24:MI:SS' with the fraction of the
-- second cut off. Kept inlinable (no settings of its own, names qualified): the board
-- calls it for every deal of the day. A time of day prints in exactly that form and costs
-- half of what to_char with a format does; infinite times give NULL either way.
CREATE FUNCTION public.get_time_norm(t pg_catalog.timestamp) RETURNS text
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT pg_catalog.date_trunc('second', t)::pg_catalog.time::pg_catalog.text
$$;

-- TRUNC(SYSDATE) names a day. orafce's sysdate() is a timestamp type, whose TRUNC keeps a
-- time of day; for that type the day itself is returned, so texts such as the board's
-- trading-day query read a plain date.
CREATE FUNCTION public.trunc(value oracle.date) RETURNS pg_catalog.date
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT value::pg_catalog.date
$$;

-- Number of the open trading session, 0 while no day is open.
CREATE FUNCTION derivatives.curtorgnum() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = derivatives, public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT COALESCE((SELECT d.da_torgnum FROM tb_days d WHERE d.da_pr = 1), 0)
$$;

-- The id the next order would get. Informative only: ids are drawn when orders are
-- stored, so this never uses one up.
CREATE FUNCTION derivatives.getnewbsid() RETURNS bigint
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = derivatives, public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN s.is_called THEN s.last_value + 1 ELSE s.last_value END FROM s_buysale s
$$;

-- Average swap points of the deals of a day. p_mark selects competitive (1) or
-- non-competitive (2) deals, 0 both; p_round is the number of decimals. 0 when none.
CREATE FUNCTION public.avg2(p_day pg_catalog.date, p_mark integer, p_round integer) RETURNS numeric
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT COALESCE(pg_catalog.round(pg_catalog.avg(x.de_swap), GREATEST(LEAST(COALESCE(p_round, 4), 10), 0)), 0)
      FROM (SELECT d.de_swap, d.de_mark FROM d_deals d WHERE d.de_dat = p_day
            UNION ALL
            SELECT a.de_swap, a.de_mark FROM d_adeals a WHERE a.de_dat = p_day) x
     WHERE COALESCE(p_mark, 0) = 0 OR x.de_mark = p_mark
$$;

CREATE FUNCTION public.avg2(p_day pg_catalog.timestamp, p_mark integer, p_round integer) RETURNS numeric
    LANGUAGE sql STABLE
    SET search_path = public, exchange_core, oracle, pg_catalog, pg_temp
AS $$
    SELECT public.avg2(p_day::pg_catalog.date, p_mark, p_round)
$$;

RESET ROLE;
