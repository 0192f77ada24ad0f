/* Step 5.00.030: a payment whose own account is deleted falls back to the clearing
   account; options of bookkeeping on a cash basis; the internal article 0. */
ALTER TABLE MOV_PAYMENTS ADD CONSTRAINT FK_MOV_PAYM_ACCOUNTNOID FOREIGN KEY (ACCOUNTNOID)
    REFERENCES BAS_CUSTOMERS_BANKACCOUNTS (ID) ON DELETE SET DEFAULT;
ALTER TABLE MOV_BANKINGPAYMENTS ALTER ALLOCATION SET DEFAULT 0;
COMMIT WORK;
INSERT INTO SYS_OPTIONS VALUES (569, 1000, 'FIBU-Istversteuerung', '1', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (570, 1000, 'FIBU StandardKonto Ist-Erloese MwSt0', '8100', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (571, 1000, 'FIBU StandardKonto Ist-Erloese MwSt1', '8400', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (572, 1000, 'FIBU StandardKonto Ist-Erloese MwSt2', '8300', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (573, 1000, 'FIBU StandardKonto Ist-MwStSatz1', '1775', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (574, 1000, 'FIBU StandardKonto Ist-MwStSatz2', '1771', 100, 'Systemeinstellungen', 1, -100, 'now');
insert into BAS_ARTICLES(ID, ARTNO) VALUES (0, '(intern)');
COMMIT WORK;
