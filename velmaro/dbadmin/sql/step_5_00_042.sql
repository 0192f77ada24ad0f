/* Step 5.00.042: options of the web-shop connection. */
INSERT INTO SYS_OPTIONS VALUES (821, 1000, 'Webshop Name', '(keine Angabe)', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (822, 1000, 'Webshop Ordner URL 1', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (823, 1000, 'Webshop Ordner URL 2', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (824, 1000, 'Webshop Ordner URL 3', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (825, 1000, 'Webshop Ordner URL 4', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (826, 1000, 'Webshop Ordner URL 5', '', 100, 'Systemeinstellungen', 1, -100, 'now');
INSERT INTO SYS_OPTIONS VALUES (830, 1000, 'Webshop Dateiimport möglich', '1', 100, 'Systemeinstellungen', 1, -100, 'now');
COMMIT WORK;
