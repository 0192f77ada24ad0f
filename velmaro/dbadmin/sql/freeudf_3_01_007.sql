/* Server functions that queries and triggers of the program use.

   The program once declared an external function library for these. They are
   stored functions now, with the same names and results, so no library has to
   be installed on the database server. The library's other functions were
   never called and are not declared. */

SET TERM ^ ;

/* size of a blob in bytes; 0 for NULL */
CREATE OR ALTER FUNCTION F_BLOBSIZE (B BLOB SUB_TYPE 0)
RETURNS INTEGER
AS
BEGIN
  IF (B IS NULL) THEN
    RETURN 0;
  RETURN OCTET_LENGTH(B);
END^

/* the first N characters of a text blob, at most 1024; empty for NULL */
CREATE OR ALTER FUNCTION F_BLOBLEFT (B BLOB SUB_TYPE 1, N INTEGER)
RETURNS VARCHAR(1024)
AS
BEGIN
  IF ((B IS NULL) OR (N IS NULL) OR (N <= 0)) THEN
    RETURN '';
  IF (N > 1024) THEN
    N = 1024;
  RETURN CAST(SUBSTRING(B FROM 1 FOR N) AS VARCHAR(1024));
END^

/* the date part of a point in time (midnight of that day) */
CREATE OR ALTER FUNCTION F_STRIPTIME (D TIMESTAMP)
RETURNS TIMESTAMP
AS
BEGIN
  IF (D IS NULL) THEN
    RETURN NULL;
  RETURN DATEADD(DAY, DATEDIFF(DAY, TIMESTAMP '2000-01-01 00:00:00', D),
                 TIMESTAMP '2000-01-01 00:00:00');
END^

SET TERM ; ^

COMMIT WORK;
