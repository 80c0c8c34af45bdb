-- Which databases of the cluster the terminal role may enter: the exchange's only.
--
-- The built-ins that the exchange database closes to the terminal role (server/70_grants.sql:
-- watching, signalling and locking against other sessions) are granted per database, yet
-- they act across the cluster: from the maintenance database a terminal could read every
-- other terminal's statements and end their sessions. The exchange databases are created
-- with the default rights, which let everybody connect.
REVOKE CONNECT, TEMPORARY ON DATABASE postgres, template1 FROM PUBLIC;
