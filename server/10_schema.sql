-- Tables and views of the exchange.
--
-- Everything is created by exchange_owner. Types are written with pg_catalog where orafce
-- has a namesake (date), because the terminal's path puts orafce first.

SET ROLE exchange_owner;
SET search_path = public, pg_catalog;

-- Participants: banks trading on the exchange. Code 1 is the exchange itself, code 25
-- never pays commission.
CREATE TABLE sp_uclnt (
    ul_cod integer PRIMARY KEY,
    ul_charcode varchar(10) NOT NULL CHECK (ul_charcode ~ '^[0-9]+$'),
    ul_sname varchar(100) NOT NULL,
    ul_lname varchar(250) NOT NULL,
    ul_del integer NOT NULL DEFAULT 1
);

-- Dealers. Passwords are bcrypt hashes; us_token = 1 means the dealer must present the
-- hardware token registered as us_token_sn.
CREATE TABLE d_users (
    us_cod integer PRIMARY KEY,
    us_ccl integer NOT NULL REFERENCES sp_uclnt (ul_cod),
    us_logon varchar(60) NOT NULL,
    us_pwhash text NOT NULL,
    us_name varchar(100) NOT NULL,
    us_token integer NOT NULL DEFAULT 0 CHECK (us_token IN (0, 1)),
    us_token_sn varchar(19),
    us_del integer NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX d_users_logon_uk ON d_users (pg_catalog.lower(us_logon));

-- Failed logons per logon name (known or not, so the table tells nothing about which
-- names exist) and client address ('local' for the server's own socket). A name with 5
-- failures within 15 minutes from one address is locked for 15 minutes at that address
-- only: whoever guesses at one address cannot keep the dealer out at another.
CREATE TABLE d_login_guard (
    lg_logon varchar(60) NOT NULL,
    lg_addr varchar(64) NOT NULL,
    lg_fails integer NOT NULL DEFAULT 0,
    lg_first timestamptz,
    lg_locked_until timestamptz,
    PRIMARY KEY (lg_logon, lg_addr)
);

-- Terminal versions allowed to work.
CREATE TABLE d_appver (
    av_ver integer PRIMARY KEY,
    av_note varchar(100)
);

-- Working users: one row per logged-in database session. A row is named by its backend pid
-- together with the backend's start time, which no client can choose; the session proves
-- the row is its own by the pid and the session key the login gave it (see caller()).
CREATE TABLE d_work (
    wr_pid integer NOT NULL,
    wr_backend_start timestamptz NOT NULL,
    -- sha256 of the session key; the key itself lives only in the session's own setting
    wr_key_hash bytea NOT NULL CHECK (octet_length(wr_key_hash) = 32),
    wr_userid integer NOT NULL REFERENCES d_users (us_cod),
    wr_ccl integer NOT NULL REFERENCES sp_uclnt (ul_cod),
    wr_logon varchar(60) NOT NULL,
    wr_login_time pg_catalog.timestamp NOT NULL,
    -- sha256 (hex) of the session's resume token; the token itself is never stored
    wr_resume_hash text CHECK (wr_resume_hash ~ '^[0-9a-f]{64}$'),
    PRIMARY KEY (wr_pid, wr_backend_start)
);
CREATE INDEX d_work_user_ix ON d_work (wr_userid);
CREATE UNIQUE INDEX d_work_resume_uk ON d_work (wr_resume_hash) WHERE wr_resume_hash IS NOT NULL;

-- Currencies: 1 UZS, 2 USD, 20 EUR. vi_days is the day-count year, vi_percent the
-- interest rate used by the swap formula.
CREATE TABLE d_vip (
    vi_cod integer PRIMARY KEY,
    vi_name varchar(60) NOT NULL,
    vi_days integer NOT NULL CHECK (vi_days > 0),
    vi_percent numeric(10, 4) NOT NULL,
    vi_abbr varchar(3) NOT NULL
);
CREATE VIEW dv_vip AS
    SELECT vi_cod, vi_name, vi_days, vi_percent, vi_abbr FROM d_vip;

-- Official rates: UZS per unit of the currency, per day.
CREATE TABLE d_kurs (
    ku_vip integer NOT NULL REFERENCES d_vip (vi_cod),
    ku_date pg_catalog.date NOT NULL,
    ku_kurs numeric(18, 4) NOT NULL CHECK (ku_kurs > 0),
    PRIMARY KEY (ku_vip, ku_date)
);

-- Instruments: swap of in_baseactive against in_payactive over in_count days.
CREATE TABLE d_inst (
    in_id integer PRIMARY KEY,
    in_name varchar(100) NOT NULL,
    in_baseactive integer NOT NULL REFERENCES d_vip (vi_cod),
    in_payactive integer NOT NULL REFERENCES d_vip (vi_cod),
    in_count integer NOT NULL CHECK (in_count >= 0),
    in_zapret integer NOT NULL DEFAULT 0,
    in_del integer NOT NULL DEFAULT 1,
    CHECK (in_baseactive <> in_payactive)
);
CREATE VIEW dv_inst AS
    SELECT in_id, in_name, in_baseactive, in_payactive, in_count, in_zapret, in_del FROM d_inst;

-- Commission rate, applied to the UZS value of a deal's amount.
CREATE TABLE d_komiss (
    ko_id integer PRIMARY KEY,
    ko_proc numeric(12, 4) NOT NULL CHECK (ko_proc >= 0),
    ko_del integer NOT NULL DEFAULT 1
);

-- Money accounts. ac_fct is what the participant holds, ac_fctvir what it may still
-- commit: ac_fct less what its open orders reserve (see d_bsreserve).
CREATE TABLE d_accmn (
    ac_id integer PRIMARY KEY,
    ac_numb varchar(20) NOT NULL UNIQUE CHECK (ac_numb ~ '^[0-9]{20}$'),
    ac_desc varchar(200) NOT NULL,
    ac_ucl integer NOT NULL REFERENCES sp_uclnt (ul_cod),
    ac_vip integer NOT NULL REFERENCES d_vip (vi_cod),
    ac_type integer NOT NULL,
    ac_tek numeric(18, 4) NOT NULL DEFAULT 0,
    ac_fct numeric(18, 4) NOT NULL DEFAULT 0,
    ac_fctvir numeric(18, 4) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX d_accmn_owner_uk ON d_accmn (ac_ucl, ac_vip, ac_type);

-- Trading days. da_pr = 1 marks the open day; da_torgnum is the session number;
-- da_dealcnt the number of the day's deals, set when the day closes.
CREATE TABLE tb_days (
    da_torgnum integer PRIMARY KEY,
    da_day pg_catalog.date NOT NULL,
    da_pr integer NOT NULL DEFAULT 0,
    da_open pg_catalog.timestamp NOT NULL,
    da_close pg_catalog.timestamp,
    da_dealcnt integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX tb_days_one_open_uk ON tb_days (da_pr) WHERE da_pr = 1;
-- Deal numbers within the trading date. Opening a day sets the sequence past every number
-- already given on that date, so a second session of the same date goes on from the first.
-- Drawn without any row lock so that deals of different instruments are made at the same
-- time; a call that fails after drawing leaves its numbers unused.
CREATE SEQUENCE s_deal_pp;

-- Official rates fixed for a trading session when it opens. Every reservation, price and
-- deal of the session uses these: a rate loaded during the day, or one dated tomorrow while
-- the day stays open past midnight, cannot make a deal settle at another rate than the one
-- its orders reserved at.
CREATE TABLE d_daykurs (
    dk_torgnum integer NOT NULL REFERENCES tb_days (da_torgnum),
    dk_vip integer NOT NULL REFERENCES d_vip (vi_cod),
    dk_kurs numeric(18, 4) NOT NULL CHECK (dk_kurs > 0),
    PRIMARY KEY (dk_torgnum, dk_vip)
);

-- Orders. Status bu_sp: 1 active, 3 partly filled, 5 non-competitive waiting, 2 filled,
-- 4 withdrawn, 6 expired at the close of the day.
CREATE SEQUENCE s_buysale;
CREATE TABLE d_buysale (
    bu_id integer PRIMARY KEY DEFAULT pg_catalog.nextval('s_buysale'),
    bu_pp integer,                     -- order number; orders are numbered by their id
    bu_ccl integer NOT NULL REFERENCES sp_uclnt (ul_cod),
    bu_cus integer NOT NULL REFERENCES d_users (us_cod),
    bu_ccl2 integer,                   -- addressee of a non-system order, 0 for a system one
    bu_cus2 integer,                   -- dealer on the other side of the last fill
    bu_cvi integer NOT NULL REFERENCES d_inst (in_id),
    bu_date pg_catalog.date NOT NULL,
    bu_time pg_catalog.timestamp NOT NULL,
    bu_buysale integer NOT NULL CHECK (bu_buysale IN (0, 1)),
    bu_type integer NOT NULL CHECK (bu_type IN (1, 2)),
    bu_mark integer NOT NULL CHECK (bu_mark IN (1, 2)),
    bu_costtype integer NOT NULL CHECK (bu_costtype IN (1, 2)),
    bu_acmn integer,                   -- account the order's requirement is reserved on
    bu_ts integer,                     -- trading session number
    bu_sp integer NOT NULL CHECK (bu_sp BETWEEN 1 AND 6),
    bu_comiss numeric(18, 4),          -- commission reserved for the whole amount, UZS
    bu_cost numeric(18, 4) NOT NULL,
    bu_swap numeric(18, 4) NOT NULL,
    bu_prior integer,                  -- priority class; all orders are equal (0)
    bu_part integer NOT NULL CHECK (bu_part IN (1, 2)),
    bu_number integer,                 -- external order number; not assigned by this exchange
    bu_kol numeric(18, 4) NOT NULL CHECK (bu_kol > 0),
    bu_osto numeric(18, 4) NOT NULL CHECK (bu_osto >= 0 AND bu_osto <= bu_kol),
    bu_basekurs numeric(18, 4) NOT NULL
);
-- Matching walks the open orders of one side of a book in price order; every look at a
-- book goes through this index or the two below, which hold open orders only, so the
-- filled, withdrawn and expired orders piling up all day never lengthen it.
CREATE INDEX d_buysale_open_ix ON d_buysale (bu_cvi, bu_buysale, bu_swap, bu_time)
    WHERE bu_sp IN (1, 3, 5);
-- The system competitive book of each side in the order matching takes it: sell/buy
-- highest points first, buy/sell lowest first, then the earliest.
CREATE INDEX d_buysale_sysbook_sell_ix ON d_buysale (bu_cvi, bu_swap DESC, bu_time, bu_id)
    WHERE bu_buysale = 1 AND bu_sp IN (1, 3) AND bu_type = 1 AND bu_mark = 1;
CREATE INDEX d_buysale_sysbook_buy_ix ON d_buysale (bu_cvi, bu_swap, bu_time, bu_id)
    WHERE bu_buysale = 0 AND bu_sp IN (1, 3) AND bu_type = 1 AND bu_mark = 1;
-- Non-system competitive and non-competitive orders are few; every matching call asks
-- whether any wait in each book, which these answer without walking the system book.
CREATE INDEX d_buysale_nonsys_ix ON d_buysale (bu_cvi, bu_buysale, bu_swap)
    WHERE bu_sp IN (1, 3) AND bu_type = 2 AND bu_mark = 1;
CREATE INDEX d_buysale_noncomp_ix ON d_buysale (bu_cvi, bu_buysale, bu_time, bu_id)
    WHERE bu_sp = 5 AND bu_mark = 2;
CREATE INDEX d_buysale_ccl_ix ON d_buysale (bu_ccl);
-- The board's instrument list joins every order of an instrument and counts the open
-- ones; this narrow index answers both without reading the orders.
CREATE INDEX d_buysale_cvi_sp_ix ON d_buysale (bu_cvi, bu_sp);
-- The board names the owners of each deal's two orders; this index answers that without
-- touching the orders themselves, also where the terminal role reads an owner masked by the
-- order's type and addressee.
CREATE INDEX d_buysale_owner_ix ON d_buysale (bu_id) INCLUDE (bu_ccl, bu_type, bu_ccl2);

-- What an open order still holds back on its accounts: the requirement in the order's
-- currency (rs_main_left on rs_ac_main) and the commission in UZS (rs_comm_left on
-- rs_ac_comm). Both shrink with every fill and drop to 0 when the order ends.
CREATE TABLE d_bsreserve (
    rs_buid integer PRIMARY KEY REFERENCES d_buysale (bu_id),
    rs_ac_main integer NOT NULL REFERENCES d_accmn (ac_id),
    rs_main_left numeric(18, 4) NOT NULL CHECK (rs_main_left >= 0),
    rs_ac_comm integer REFERENCES d_accmn (ac_id),
    rs_comm_left numeric(18, 4) NOT NULL DEFAULT 0 CHECK (rs_comm_left >= 0)
);
CREATE INDEX d_bsreserve_main_ix ON d_bsreserve (rs_ac_main);
CREATE INDEX d_bsreserve_comm_ix ON d_bsreserve (rs_ac_comm);

-- Deals of the open day and archived deals. Both tables must keep the same columns in
-- the same order: readers join them with UNION ALL and select all columns.
CREATE SEQUENCE s_deals;
CREATE TABLE d_deals (
    de_id integer PRIMARY KEY DEFAULT pg_catalog.nextval('s_deals'),
    de_pp integer NOT NULL,            -- deal number within the day
    de_dat pg_catalog.date NOT NULL,
    de_time pg_catalog.timestamp NOT NULL,
    de_cvi integer NOT NULL,
    de_sbank integer NOT NULL,         -- sells in the first part, buys in the second
    de_bbank integer NOT NULL,
    de_sale integer NOT NULL,          -- bu_id of the sell/buy order
    de_buy integer NOT NULL,           -- bu_id of the buy/sell order
    de_kol numeric(18, 4) NOT NULL,
    de_sum numeric(18, 4) NOT NULL,
    de_kol2 numeric(18, 4) NOT NULL,
    de_costbeg numeric(18, 4) NOT NULL,
    de_costend numeric(18, 4) NOT NULL,
    de_swap numeric(18, 4) NOT NULL,
    de_dat1 pg_catalog.date NOT NULL,
    de_dat2 pg_catalog.date NOT NULL,
    de_skomis numeric(18, 4) NOT NULL,
    de_bkomis numeric(18, 4) NOT NULL,
    de_torgnum integer NOT NULL,
    de_scus integer,                   -- dealers who entered the two orders
    de_bcus integer,
    de_mark integer NOT NULL,          -- 1 competitive, 2 non-competitive
    de_type integer NOT NULL           -- 1 system, 2 non-system
);
CREATE INDEX d_deals_cvi_time_ix ON d_deals (de_cvi, de_time);
CREATE INDEX d_deals_cvi_cost_ix ON d_deals (de_cvi, de_costbeg);
CREATE INDEX d_deals_cvi_torg_ix ON d_deals (de_cvi, de_torgnum, de_mark);
CREATE INDEX d_deals_sale_ix ON d_deals (de_sale);
CREATE INDEX d_deals_buy_ix ON d_deals (de_buy);
CREATE INDEX d_deals_dat_ix ON d_deals (de_dat);

CREATE TABLE d_adeals (LIKE d_deals INCLUDING DEFAULTS INCLUDING CONSTRAINTS);
ALTER TABLE d_adeals ADD PRIMARY KEY (de_id);
CREATE INDEX d_adeals_dat_ix ON d_adeals (de_dat);
CREATE INDEX d_adeals_sbank_ix ON d_adeals (de_sbank);
CREATE INDEX d_adeals_bbank_ix ON d_adeals (de_bbank);

-- Statistics of the day per tradable instrument, rebuilt by derivatives.refilldzrg.
CREATE SEQUENCE s_dzrg;
CREATE TABLE d_dzrg (
    dz_cod integer PRIMARY KEY DEFAULT pg_catalog.nextval('s_dzrg'),
    dz_cvi integer NOT NULL UNIQUE REFERENCES d_inst (in_id),
    dz_smax numeric(18, 4) NOT NULL DEFAULT 0,   -- highest swap points of the day's deals
    dz_smin numeric(18, 4) NOT NULL DEFAULT 0,   -- lowest
    dz_klst numeric(18, 4) NOT NULL DEFAULT 0,   -- amount of the last deal
    dz_bbst numeric(18, 4) NOT NULL DEFAULT 0,   -- best (lowest) buy/sell points on the book
    dz_sbst numeric(18, 4) NOT NULL DEFAULT 0,   -- best (highest) sell/buy points on the book
    dz_avgkurs numeric(18, 4) NOT NULL DEFAULT 0,-- average base rate of the day's deals
    dz_cnt integer NOT NULL DEFAULT 0,           -- number of the day's deals
    dz_torgnum integer,
    dz_time pg_catalog.timestamp
);

-- Audit trail: what the terminals report (logout) and what every trading routine did.
CREATE TABLE d_prot (
    pr_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    pr_time pg_catalog.timestamp NOT NULL,
    pr_buid integer,
    pr_type integer NOT NULL,
    pr_ccl integer,
    pr_user integer,
    pr_res numeric,
    pr_resstr text,
    pr_login varchar(60),
    pr_pid integer NOT NULL DEFAULT pg_catalog.pg_backend_pid()
);
CREATE INDEX d_prot_time_ix ON d_prot (pr_time);

RESET ROLE;
