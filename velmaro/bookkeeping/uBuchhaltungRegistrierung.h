#pragma once
// The bookkeeping's part of the program's assembly.

// Fills the chart of accounts and the booking accounts, the bookkeeping export, the tax-forms
// frame, ELSTER with its wizard, and the account picker of the article form.
void BuchhaltungRegistrieren();
