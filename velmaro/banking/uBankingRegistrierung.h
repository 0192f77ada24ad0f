#pragma once
// The banking's part of the program's assembly.

// Fills the bank accounts and their settings, online banking with the statement retrieval,
// the statement screens, and the banking steps of the cash book and the direct debits.
void BankingRegistrieren();
