/* Step 5.00.014: cash-book bookings point to their payments; payment kinds and options
   of the bookkeeping export. */
ALTER TABLE MOV_CASHBOOK ADD CONSTRAINT FK_MOV_CASHBOOK_PAYMENTID FOREIGN KEY (PAYMENTID)
    REFERENCES MOV_PAYMENTS (ID) ON DELETE CASCADE ON UPDATE CASCADE;
COMMIT WORK;

UPDATE MOV_CASHBOOK C SET VATCODE = 1, PAYMENTID = (SELECT MAX(P.ID) FROM MOV_PAYMENTS P
    WHERE P.INVID = C.INVID AND P.PAYDATE = C.BOOKINGDATE AND P.AMOUNT = C.AMOUNTIN)
  WHERE C.INVID IS NOT NULL;
UPDATE MOV_CASHBOOK SET VATCODE = 1 WHERE INVID IS NULL;
UPDATE MOV_PAYMENTS SET ACCOUNTNOID = 0 WHERE ID IN (SELECT PAYMENTID FROM MOV_CASHBOOK WHERE PAYMENTID > 0);
UPDATE SUP_PAYCONDITIONS SET PAYED=0, CASHBOOK=0 where KIND <> 2;
UPDATE SUP_PAYCONDITIONS SET CASHBOOK=PAYED where KIND = 2;
COMMIT WORK;

INSERT INTO SYS_OPTIONS VALUES (500, 1000, 'Datev Beraternummer', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (501, 1000, 'Datev Beratername', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (502, 1000, 'Datev Mandantennummer', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (503, 1000, 'Datev Abrechnungsnummer', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (504, 1000, 'Datev Passwort', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (505, 1000, 'Datev DatumVon', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (506, 1000, 'Datev DatumBis', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (507, 1000, 'Datev Kontenlaenge', '4', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (508, 1000, 'Datev Waehrungskennzeichen', 'EUR', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (550, 1000, 'FIBU Konto Kasse', '1000', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (551, 1000, 'FIBU StandardKonto Debitoren', '10000', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (553, 1000, 'FIBU Konto MwSt1', '1775', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (554, 1000, 'FIBU Konto MwSt2', '1771', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (555, 1000, 'FIBU Konto gew. Skonti', '8730', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (556, 1000, 'FIBU Konto Erlöse Zuschläge', '4971', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (557, 1000, 'FIBU Konto Kreditkarten Provisionen', '4760', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (558, 1000, 'FIBU Konto Vorsteuer 1', '1575', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (559, 1000, 'FIBU Konto Vorsteuer 2', '1571', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (560, 1000, 'FIBU StandardKonto Kassenausgaben', '4900', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (561, 1000, 'FIBU StandardKonto Kasseneinnahmen', '8400', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (562, 1000, 'FIBU StandardKonto Erloese MwSt0', '8000', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (563, 1000, 'FIBU StandardKonto Erloese MwSt1', '8400', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (564, 1000, 'FIBU StandardKonto Erloese MwSt2', '8300', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (565, 1000, 'FIBU Debitornummer gleich Kundennummer', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (566, 1000, 'FIBU Kreditornummer gleich Lieferantennummer', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (567, 1000, 'FIBU Email Empfänger', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (568, 1000, 'FIBU Konto Bankgebühren', '4970', 100, 'Systemeinstellungen', 1, -100, 'now');
COMMIT WORK;
