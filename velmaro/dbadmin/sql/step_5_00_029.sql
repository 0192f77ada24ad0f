/* Step 5.00.029: defaults of the own account of a payment (the clearing account -100)
   and of the online switch of bank accounts. */
ALTER TABLE MOV_PAYMENTS ALTER ACCOUNTNOID SET DEFAULT -100;
ALTER TABLE BAS_CUSTOMERS_BANKACCOUNTS ALTER ONLINE SET DEFAULT 0;
COMMIT WORK;
