-- Planner statistics for the reference tables.
--
-- Instruments, participants, users, days, rates, commissions and accounts hold a few rows each
-- and change too seldom for autovacuum ever to analyze them (it waits for 50 changed rows), so
-- without this the planner guesses: one tradable instrument where there are four, and under the
-- board's instrument list it then sorts every order of the day instead of reading the instruments
-- in key order. The day's tables (orders, deals, reservations, the protocol) grow enough for
-- autovacuum to keep theirs.
ANALYZE d_inst, d_vip, sp_uclnt, d_users, d_accmn, d_komiss, d_kurs, d_daykurs, tb_days, d_appver;
