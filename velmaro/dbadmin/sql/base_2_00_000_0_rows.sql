/* The rows of the base database 2.00.000.0 that an installation brings along: they are
   there before the first schema step runs, so the steps find them as in a database of the
   installation (the dunning texts keep their fixed ids 5 to 9, the none entries their id
   0). Run on a new database right after base_2_00_000_0.sql, in SQL dialect 1. */

/* the none entries: 0 means "no term" and "no category" wherever a row refers to these tables */
INSERT INTO SUP_PAYCONDITIONS (ID, LOCATION, LABEL, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, PAYED, TEXT_OFFER,
    TEXT_ORDER, TEXT_INVOICE, EDITUSER, EDITDATE, CASHBOOK)
  VALUES (0, 1000, '(keine Angabe)', 0, NULL, NULL, 0, NULL, NULL, 'Zahlbar bis <ZAHLUNGSZIEL DATUM> ohne Abzug.',
    -100, 'now', 0);
INSERT INTO SUP_DELCONDITIONS (ID, LOCATION, LABEL, TEXT_OFFER, TEXT_ORDER, TEXT_DELIVERY, EDITUSER, EDITDATE)
  VALUES (0, 1000, '(keine Angabe)', NULL, NULL, NULL, -100, 'now');
INSERT INTO SUP_CUSTCATEGORIES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (0, 1000, '(keine Zuordnung)', -100, 'now');
INSERT INTO SUP_ARTCATEGORIES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (0, 1000, '(keine Zuordnung)', -100, 'now');
INSERT INTO SUP_ORDERCATEGORIES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (0, 1000, '(keine Zuordnung)', -100, 'now');
/* the default delivery term (option 6) and payment term (option 7) of new documents and customers */
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, EDITDATE)
  VALUES (6, 1000, 'Standard-Lieferbedingung', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, EDITDATE)
  VALUES (7, 1000, 'Standard-Zahlungsbedingung', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
/* the dunning fees of levels 1 to 4 (options 18 to 21), read by every dunning run */
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, EDITDATE)
  VALUES (18, 1000, 'Mahngebühr für Zahlungserinnerung', '5,00', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, EDITDATE)
  VALUES (19, 1000, 'Mahngebühr für 1. Mahnung', '10,00', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, EDITDATE)
  VALUES (20, 1000, 'Mahngebühr für 2. Mahnung', '15,00', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, EDITDATE)
  VALUES (21, 1000, 'Mahngebühr für letzte Mahnung', '20,00', 100, 'Systemeinstellungen', 1, -100, 'now');
COMMIT WORK;

/* payment states of invoices (MOV_INVOICES.PAYSTATE) and user groups of employees (BAS_EMPLOYEES.USERGROUP) */
INSERT INTO SYS_PAYSTATES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (10, 1000, 'offen', -100, 'now');
INSERT INTO SYS_PAYSTATES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (20, 1000, 'teilweise bezahlt', -100, 'now');
INSERT INTO SYS_PAYSTATES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (30, 1000, 'vollständig bezahlt', -100, 'now');
INSERT INTO SYS_PAYSTATES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (40, 1000, 'in Prüfung', -100, 'now');
INSERT INTO SYS_PAYSTATES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (50, 1000, 'uneinbringbar', -100, 'now');
INSERT INTO SYS_USERGROUPS (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (15, 1000, 'Sachbearbeiter', -100, 'now');
INSERT INTO SYS_USERGROUPS (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (20, 1000, 'Administrator', -100, 'now');
COMMIT WORK;

/* the country list: international vehicle code, name, dialling prefix */
INSERT INTO SUP_COUNTRIES VALUES (1, 1000, 'D', 'Deutschland', '0049', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (2, 1000, 'A', 'Österreich', '0043', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (3, 1000, 'CH', 'Schweiz', '0041', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (4, 1000, 'FL', 'Liechtenstein', '00423', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (5, 1000, 'B', 'Belgien', '0032', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (6, 1000, 'DK', 'Dänemark', '0045', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (7, 1000, 'E', 'Spanien', '0034', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (8, 1000, 'F', 'Frankreich', '0033', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (9, 1000, 'FIN', 'Finnland', '00358', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (10, 1000, 'GB', 'Großbritannien', '0044', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (11, 1000, 'GR', 'Griechenland', '0030', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (12, 1000, 'H', 'Ungarn', '0036', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (13, 1000, 'HR', 'Kroatien', '00385', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (14, 1000, 'I', 'Italien', '0039', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (15, 1000, 'IRL', 'Irland', '00353', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (16, 1000, 'L', 'Luxemburg', '00352', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (17, 1000, 'N', 'Norwegen', '0047', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (18, 1000, 'NL', 'Niederlande', '0031', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (19, 1000, 'P', 'Portugal', '00351', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (20, 1000, 'PL', 'Polen', '0048', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (21, 1000, 'S', 'Schweden', '0046', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (22, 1000, 'SK', 'Slowakei', '00421', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (23, 1000, 'SLO', 'Slowenien', '00386', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (24, 1000, 'CZ', 'Tschechien', '00420', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (25, 1000, 'TR', 'Türkei', '0090', -100, 'now');
INSERT INTO SUP_COUNTRIES VALUES (26, 1000, 'USA', 'Vereinigte Staaten', '001', -100, 'now');
SET GENERATOR SUP_CNTR_PRIMARYKEY TO 26;
COMMIT WORK;

/* the dunning texts: 5 to 8 the four levels (the texts every payment term names), 9 the
   letter of a customer account; each opens with the letter's salutation */
INSERT INTO SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END,
    EDITUSER, EDITDATE)
  VALUES (5, 1000, 1, 5, 1, 'Zahlungserinnerung',
    '<M_LETTERADDRESS>' || ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) ||
    'sicher haben Sie in der Hektik des Alltags übersehen, dass die folgende Rechnung noch nicht bezahlt ist. Wir bitten Sie, den offenen Betrag in den nächsten Tagen zu überweisen.',
    'Sollten Sie die Zahlung bereits veranlasst haben, betrachten Sie dieses Schreiben bitte als gegenstandslos.',
    -100, 'now');
INSERT INTO SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END,
    EDITUSER, EDITDATE)
  VALUES (6, 1000, 1, 5, 1, '1. Mahnung',
    '<M_LETTERADDRESS>' || ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) ||
    'leider konnten wir bis heute keinen Zahlungseingang zu der folgenden Rechnung feststellen. Bitte überweisen Sie den offenen Betrag umgehend.',
    'Sollten Sie die Zahlung inzwischen veranlasst haben, betrachten Sie dieses Schreiben bitte als gegenstandslos.',
    -100, 'now');
INSERT INTO SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END,
    EDITUSER, EDITDATE)
  VALUES (7, 1000, 1, 5, 1, '2. Mahnung',
    '<M_LETTERADDRESS>' || ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) ||
    'trotz unserer Mahnung ist die folgende Rechnung noch immer nicht bezahlt. Wir fordern Sie auf, den offenen Betrag innerhalb von 7 Tagen zu überweisen.',
    'Bitte haben Sie Verständnis dafür, dass wir für diese Mahnung eine Gebühr berechnen.',
    -100, 'now');
INSERT INTO SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END,
    EDITUSER, EDITDATE)
  VALUES (8, 1000, 1, 5, 1, '3. Mahnung',
    '<M_LETTERADDRESS>' || ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) ||
    'die folgende Rechnung ist trotz zweier Mahnungen noch immer nicht bezahlt. Dies ist unsere letzte Mahnung vor der Übergabe an ein Inkassobüro.',
    'Wir bitten Sie, den offenen Betrag sofort zu überweisen.',
    -100, 'now');
INSERT INTO SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END,
    EDITUSER, EDITDATE)
  VALUES (9, 1000, 1, 5, 0, 'Kontoauszug',
    '<M_LETTERADDRESS>' || ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) ||
    'nach unseren Unterlagen sind die folgenden Rechnungen noch nicht oder nicht vollständig bezahlt:',
    'Bitte überweisen Sie den offenen Betrag in den nächsten Tagen. Sollten Sie die Zahlung bereits veranlasst haben, betrachten Sie dieses Schreiben bitte als gegenstandslos.',
    -100, 'now');
SET GENERATOR SYS_TXT_PRIMARYKEY TO 9;
COMMIT WORK;
