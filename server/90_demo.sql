-- Demo data of the embedded exchange. Documented demo logons (not secrets of a deployment):
--
--   logon      password  participant                     note
--   birja      birja1    1  the exchange                 sees every deal in the archive
--   dealer1    pass1     7  Азия Банк
--   dealer2    pass2     7  Азия Банк                    hardware token 1A2B-3C4D-5E6F-7081
--   dealer3    pass3     9  Восток Банк
--   dealer4    pass4     11 Шелковый путь
--   dealer5    pass5     14 Самарканд Инвест Банк
--   dealer6    pass6     14 Самарканд Инвест Банк
--   dealer7    pass7     17 Хлопковый банк
--   dealer25   pass25    25 Центральный расчетный банк   pays no commission
--
-- Each participant has a terminal role of its own, named after its code, with a documented
-- demo password and 20 connections: "DERIVA_07" / TRADER_07 for Азия Банк, "DERIVA_01" /
-- TRADER_01 for the exchange, and so on. The shared "DERIVA" / TRADER takes every
-- participant's dealers, as a terminal's default settings name it.
--
-- Terminal version 3 is allowed. Today's trading day is open; its orders and deals are made
-- through the real routines, so balances, reservations and statistics agree with them.
-- Three earlier days are closed, with their deals in d_adeals.

SET search_path = public, pg_catalog;

INSERT INTO d_appver (av_ver, av_note) VALUES (3, 'Терминал деривативов, версия 3');

INSERT INTO sp_uclnt (ul_cod, ul_charcode, ul_sname, ul_lname, ul_del) VALUES
    (1, '01', 'Биржа «Ардвалия»', 'АО «Валютная биржа Ардвалия»', 1),
    (7, '07', 'Азия Банк', 'АКБ «Азия Банк»', 1),
    (9, '09', 'Восток Банк', 'АКБ «Восток Банк»', 1),
    (11, '11', 'Шелковый путь', 'ЧАКБ «Шелковый путь»', 1),
    (14, '14', 'Самарканд Инвест Банк', 'АКБ «Самарканд Инвест Банк»', 1),
    (17, '17', 'Хлопковый банк', 'АО «Хлопковый банк»', 1),
    (25, '25', 'Центральный расчетный банк', 'Центральный расчетный банк', 1);

DO $roles$
DECLARE
    v_participant record;
BEGIN
    FOR v_participant IN SELECT c.ul_cod, c.ul_charcode FROM sp_uclnt c ORDER BY c.ul_cod LOOP
        CALL exchange_admin.participant_role(v_participant.ul_cod, 'DERIVA_' || v_participant.ul_charcode, 20,
                                             'TRADER_' || v_participant.ul_charcode);
    END LOOP;
END
$roles$;

INSERT INTO d_users (us_cod, us_ccl, us_logon, us_pwhash, us_name, us_token, us_token_sn) VALUES
    (10, 1, 'birja', exchange_core.crypt('birja1', exchange_core.gen_salt('bf', 8)), 'Оператор биржи', 0, NULL),
    (12, 7, 'dealer1', exchange_core.crypt('pass1', exchange_core.gen_salt('bf', 8)), 'Каримов Азиз', 0, NULL),
    (13, 7, 'dealer2', exchange_core.crypt('pass2', exchange_core.gen_salt('bf', 8)), 'Юсупова Нилуфар', 1,
     '1A2B-3C4D-5E6F-7081'),
    (14, 9, 'dealer3', exchange_core.crypt('pass3', exchange_core.gen_salt('bf', 8)), 'Рахимов Бахтиёр', 0, NULL),
    (15, 11, 'dealer4', exchange_core.crypt('pass4', exchange_core.gen_salt('bf', 8)), 'Ташпулатова Дилноза', 0, NULL),
    (16, 14, 'dealer5', exchange_core.crypt('pass5', exchange_core.gen_salt('bf', 8)), 'Абдуллаев Шерзод', 0, NULL),
    (17, 14, 'dealer6', exchange_core.crypt('pass6', exchange_core.gen_salt('bf', 8)), 'Мирзаева Гульнора', 0, NULL),
    (18, 17, 'dealer7', exchange_core.crypt('pass7', exchange_core.gen_salt('bf', 8)), 'Хасанов Улугбек', 0, NULL),
    (19, 25, 'dealer25', exchange_core.crypt('pass25', exchange_core.gen_salt('bf', 8)), 'Назарова Камола', 0, NULL);

INSERT INTO d_vip (vi_cod, vi_name, vi_days, vi_percent, vi_abbr) VALUES
    (1, 'Узбекский сум', 365, 14.0000, 'UZS'),
    (2, 'Доллар США', 360, 5.2500, 'USD'),
    (20, 'Евро', 360, 3.5000, 'EUR');

-- Official rates of today and of the three earlier days.
INSERT INTO d_kurs (ku_vip, ku_date, ku_kurs)
SELECT v.vip, exchange_core.today() - g.back, v.kurs - g.back * v.step
  FROM (VALUES (2, 12850.4500, 3.1500), (20, 13420.1200, 4.2000)) v (vip, kurs, step),
       pg_catalog.generate_series(0, 3) g (back);

INSERT INTO d_inst (in_id, in_name, in_baseactive, in_payactive, in_count, in_zapret, in_del) VALUES
    (1, 'USD/UZS 7 дней', 2, 1, 7, 0, 1),
    (2, 'USD/UZS 30 дней', 2, 1, 30, 0, 1),
    (3, 'EUR/UZS 30 дней', 20, 1, 30, 0, 1),
    (4, 'EUR/USD 30 дней', 20, 2, 30, 0, 1);

INSERT INTO d_komiss (ko_id, ko_proc, ko_del) VALUES (1, 0.0001, 1);

-- Trading accounts (type 7) in UZS, USD and EUR; numbers: balance account 22613, the
-- currency's ISO code, 00, the participant code and a serial.
INSERT INTO d_accmn (ac_id, ac_numb, ac_desc, ac_ucl, ac_vip, ac_type, ac_tek, ac_fct, ac_fctvir)
SELECT c.ul_cod * 100 + v.vip,
       '22613' || v.iso || '00' || pg_catalog.lpad(c.ul_cod::text, 5, '0') || '00001',
       'Торговый счет ' || v.abbr || ' — ' || c.ul_sname,
       c.ul_cod, v.vip, 7, b.amount, b.amount, b.amount
  FROM sp_uclnt c
 CROSS JOIN (VALUES (1, '000', 'UZS', 50000000000.00), (2, '840', 'USD', 10000000.00),
                    (20, '978', 'EUR', 5000000.00)) v (vip, iso, abbr, start)
 CROSS JOIN LATERAL (SELECT CASE WHEN c.ul_cod = 1 THEN 0 ELSE v.start END AS amount) b;

-- Earlier days, closed, with their deals archived (first-leg money of those days is
-- already part of the balances above).
INSERT INTO tb_days (da_torgnum, da_day, da_pr, da_open, da_close, da_dealcnt)
SELECT 4 - g.back, exchange_core.today() - g.back, 0,
       (exchange_core.today() - g.back) + time '10:00', (exchange_core.today() - g.back) + time '15:00', 3
  FROM pg_catalog.generate_series(1, 3) g (back);

DO $archive$
DECLARE
    r record;
    v_sell integer;
    v_buy integer;
    v_cross numeric;
    v_time pg_catalog.timestamp;
    v_pp integer;
BEGIN
    FOR r IN
        SELECT d.da_torgnum, d.da_day, x.n, x.cvi, x.s_ccl, x.s_cus, x.b_ccl, x.b_cus, x.kol, x.swap
          FROM tb_days d
         CROSS JOIN (VALUES (1, 2, 7, 12, 9, 14, 500000.00, 128.00),
                            (2, 3, 11, 15, 14, 16, 250000.00, 95.00),
                            (3, 1, 25, 19, 17, 18, 300000.00, 31.00)) x (n, cvi, s_ccl, s_cus, b_ccl, b_cus, kol, swap)
         WHERE d.da_pr = 0
         ORDER BY d.da_torgnum, x.n
    LOOP
        v_time := r.da_day + time '10:30' + r.n * interval '47 minutes';
        SELECT pg_catalog.round(bk.ku_kurs / COALESCE(qk.ku_kurs, 1), 4) INTO v_cross
          FROM d_inst i
          JOIN d_kurs bk ON bk.ku_vip = i.in_baseactive AND bk.ku_date = r.da_day
          LEFT JOIN d_kurs qk ON qk.ku_vip = i.in_payactive AND qk.ku_date = r.da_day
         WHERE i.in_id = r.cvi;
        v_sell := pg_catalog.nextval('s_buysale');
        v_buy := pg_catalog.nextval('s_buysale');
        INSERT INTO d_buysale (bu_id, bu_pp, bu_ccl, bu_cus, bu_ccl2, bu_cus2, bu_cvi, bu_date, bu_time,
                               bu_buysale, bu_type, bu_mark, bu_costtype, bu_acmn, bu_ts, bu_sp, bu_comiss,
                               bu_cost, bu_swap, bu_prior, bu_part, bu_number, bu_kol, bu_osto, bu_basekurs)
        VALUES (v_sell, v_sell, r.s_ccl, r.s_cus, 0, r.b_cus, r.cvi, r.da_day, v_time - interval '5 minutes',
                1, 1, 1, 1, NULL, r.da_torgnum, 2, 0, v_cross + r.swap, r.swap, 0, 1, NULL, r.kol, 0, v_cross),
               (v_buy, v_buy, r.b_ccl, r.b_cus, 0, r.s_cus, r.cvi, r.da_day, v_time - interval '1 minute',
                0, 1, 1, 1, NULL, r.da_torgnum, 2, 0, v_cross + r.swap, r.swap, 0, 1, NULL, r.kol, 0, v_cross);
        v_pp := r.n;
        INSERT INTO d_adeals (de_id, de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, de_sale, de_buy, de_kol,
                              de_sum, de_kol2, de_costbeg, de_costend, de_swap, de_dat1, de_dat2, de_skomis,
                              de_bkomis, de_torgnum, de_scus, de_bcus, de_mark, de_type)
        SELECT pg_catalog.nextval('s_deals'), v_pp, r.da_day, v_time, r.cvi, r.s_ccl, r.b_ccl, v_sell, v_buy, r.kol,
               pg_catalog.round(r.kol * v_cross, 2), pg_catalog.round(r.kol * (v_cross + r.swap), 2),
               v_cross, v_cross + r.swap, r.swap, r.da_day, r.da_day + i.in_count,
               CASE WHEN r.s_ccl = 25 THEN 0 ELSE pg_catalog.round(r.kol * bk.ku_kurs * 0.0001, 2) END,
               CASE WHEN r.b_ccl = 25 THEN 0 ELSE pg_catalog.round(r.kol * bk.ku_kurs * 0.0001, 2) END,
               r.da_torgnum, r.s_cus, r.b_cus, 1, 1
          FROM d_inst i
          JOIN d_kurs bk ON bk.ku_vip = i.in_baseactive AND bk.ku_date = r.da_day
         WHERE i.in_id = r.cvi;
    END LOOP;
END
$archive$;

CALL derivatives.opentrade(0, '');

-- Today's orders, entered as the dealers would: logon, order, then matching as the
-- terminal asks for it after every accepted order.
CREATE PROCEDURE pg_temp.demo_order(p_logon text, p_password text, p_cvi integer, p_buysale integer,
                                    p_type integer, p_ccl2 integer, p_mark integer, p_costtype integer,
                                    p_swap numeric, p_part integer, p_kol numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_user numeric; v_bank numeric; v_name text; v_sost text; v_token numeric; v_err numeric; v_mess text;
    v_res numeric := 0;
    v_resstr text := '';
BEGIN
    CALL pkg_avtor.login(p_logon, p_password, v_user, v_bank, v_name, v_sost, v_token, v_err, v_mess);
    IF v_err <> 0 THEN
        RAISE EXCEPTION 'demo logon % refused: %', p_logon, v_mess;
    END IF;
    CALL derivatives.addbs(v_bank::text, v_user::text, p_ccl2::text, p_cvi::text, p_buysale::text, p_type::text,
                           p_mark::text, p_costtype::text, p_swap::text, p_part::text, p_kol::text,
                           public.df_getcrosskurs(p_cvi)::text, v_res, v_resstr);
    IF v_res < 0 THEN
        RAISE EXCEPTION 'demo order of % refused: % %', p_logon, v_res, v_resstr;
    END IF;
    v_res := 0;
    CALL dpk_deals.dodeal(v_res, v_resstr);
    IF v_res < 0 THEN
        RAISE EXCEPTION 'demo matching failed: % %', v_res, v_resstr;
    END IF;
    v_res := 0;
    CALL derivatives.refilldzrg(v_res, v_resstr);
END
$$;

--                         logon       password  inst dir type to  mark price swap      part amount
-- USD/UZS 30 days: two deals at 130 against the partly filled sell/buy order of Азия Банк
CALL pg_temp.demo_order('dealer1', 'pass1', 2, 1, 1, 0, 1, 1, 130, 1, 1000000);
CALL pg_temp.demo_order('dealer3', 'pass3', 2, 0, 1, 0, 1, 1, 125, 1, 400000);
CALL pg_temp.demo_order('dealer4', 'pass4', 2, 0, 1, 0, 1, 1, 128, 1, 300000);
CALL pg_temp.demo_order('dealer5', 'pass5', 2, 0, 1, 0, 1, 1, 140, 1, 500000);
CALL pg_temp.demo_order('dealer7', 'pass7', 2, 0, 1, 0, 1, 1, 145, 1, 200000);
CALL pg_temp.demo_order('dealer3', 'pass3', 2, 1, 1, 0, 1, 1, 120, 1, 250000);
CALL pg_temp.demo_order('dealer7', 'pass7', 2, 1, 1, 0, 1, 2, 0, 1, 150000);
-- non-system: an answered pair (a deal), an all-or-none order waiting for Восток Банк
CALL pg_temp.demo_order('dealer5', 'pass5', 2, 1, 2, 17, 1, 1, 131, 1, 50000);
CALL pg_temp.demo_order('dealer7', 'pass7', 2, 0, 2, 14, 1, 1, 131, 1, 50000);
CALL pg_temp.demo_order('dealer1', 'pass1', 2, 1, 2, 9, 1, 1, 135, 2, 150000);
-- non-competitive: filled in part at the session's average, the rest waits
CALL pg_temp.demo_order('dealer4', 'pass4', 2, 1, 1, 0, 2, 1, 130, 1, 100000);
CALL pg_temp.demo_order('dealer7', 'pass7', 2, 0, 1, 0, 2, 1, 130, 1, 60000);

-- USD/UZS 7 days: a deal with the commission-free participant
CALL pg_temp.demo_order('dealer25', 'pass25', 1, 1, 1, 0, 1, 1, 33, 1, 100000);
CALL pg_temp.demo_order('dealer4', 'pass4', 1, 0, 1, 0, 1, 1, 32, 1, 100000);
CALL pg_temp.demo_order('dealer6', 'pass6', 1, 1, 1, 0, 1, 1, 28, 1, 200000);
CALL pg_temp.demo_order('dealer3', 'pass3', 1, 0, 1, 0, 1, 1, 36, 1, 150000);
CALL pg_temp.demo_order('dealer25', 'pass25', 1, 0, 2, 7, 1, 1, 34, 1, 80000);

-- EUR/UZS 30 days
CALL pg_temp.demo_order('dealer1', 'pass1', 3, 1, 1, 0, 1, 1, 90, 1, 200000);
CALL pg_temp.demo_order('dealer7', 'pass7', 3, 0, 1, 0, 1, 1, 85, 1, 200000);
CALL pg_temp.demo_order('dealer3', 'pass3', 3, 1, 1, 0, 1, 1, 80, 1, 120000);
CALL pg_temp.demo_order('dealer4', 'pass4', 3, 0, 1, 0, 1, 1, 95, 1, 180000);
CALL pg_temp.demo_order('dealer4', 'pass4', 3, 0, 2, 14, 1, 1, 92, 1, 100000);
CALL pg_temp.demo_order('dealer3', 'pass3', 3, 1, 1, 0, 2, 1, 90, 1, 50000);

-- EUR/USD 30 days
CALL pg_temp.demo_order('dealer4', 'pass4', 4, 1, 1, 0, 1, 1, 0.02, 1, 100000);
CALL pg_temp.demo_order('dealer5', 'pass5', 4, 0, 1, 0, 1, 1, 0.01, 1, 100000);
CALL pg_temp.demo_order('dealer1', 'pass1', 4, 1, 1, 0, 1, 1, 0.01, 1, 70000);
CALL pg_temp.demo_order('dealer7', 'pass7', 4, 0, 1, 0, 1, 1, 0.03, 1, 90000);
CALL pg_temp.demo_order('dealer6', 'pass6', 4, 1, 2, 11, 1, 1, 0.02, 1, 60000);

-- The loading session is no dealer.
DELETE FROM d_work;
DELETE FROM d_login_guard;
