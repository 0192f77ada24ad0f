/* Step 5.00.025: requested delivery date and line numbers of shop orders; the field
   groups of the shop import. */
ALTER TABLE EXT_ORDERS ADD DELADVICEDATE TIMESTAMP;
ALTER TABLE EXT_ORDERS_POSITIONS ADD POSNO INTEGER;
COMMIT WORK;
ALTER TABLE EXT_ORDERS ALTER DELADVICEDATE POSITION 14;
ALTER TABLE EXT_ORDERS_POSITIONS ALTER POSNO POSITION 8;
COMMIT WORK;
UPDATE SYS_OPTIONS SET OPTIONVALUE = '(keine Angabe)' WHERE ID IN (800, 801);
INSERT INTO SYS_OPTIONS VALUES (806, 1000, 'Webshop FeldGruppe_Lieferart', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (807, 1000, 'Webshop FeldGruppe_Zahlungsart', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (808, 1000, 'Webshop FeldGruppe_BestellSummen', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (809, 1000, 'Webshop FeldGruppe_AnmerkungenBestellung', '1', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (810, 1000, 'Webshop FeldGruppe_WunschLieferdatum', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (811, 1000, 'Webshop FeldGruppe_Kunde', '1', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (812, 1000, 'Webshop FeldGruppe_abweichendLieferung', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (813, 1000, 'Webshop FeldGruppe_abweichendRechnung', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (814, 1000, 'Webshop FeldGruppe_ZusatzfelderKunde', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (815, 1000, 'Webshop FeldGruppe_ZusatzfelderBestellung', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (816, 1000, 'Webshop FeldGruppe_ZusatzfelderPosition', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (817, 1000, 'Webshop FeldGruppe_abweichendeArtikeldaten', '1', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (818, 1000, 'Webshop FeldGruppe_Rabatt', '0', 100, 'Systemeinstellungen', 1, -100, 'now');
COMMIT WORK;
