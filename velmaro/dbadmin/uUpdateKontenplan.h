#pragma once
// The chart of accounts of the client database (BAS_FINACC_PLAN): the import of the
// shipped SKR03 file, the pruning of an imported chart to the accounts in use, the
// default chart of booking year 2006, single added accounts, corrections and the move
// of the remaining 2005 accounts to 2006. The schema steps run these in their frame.
#include <QString>

namespace dbadmin {

class UpdateVerarbeitung;

// the import file inside the program folder
inline constexpr const char* KontenplanImportDatei = "SKR/SKR03.fkr";

// step 5.00.014: the file into BAS_FINACC_PLAN (append), then the audit columns;
// throws when the file is missing or unreadable or an account number is already there
void KontenplanImportieren(UpdateVerarbeitung& f);
// step 5.00.029: drops every account not in use, then the attribute defaults
void KontenplanBereinigen(UpdateVerarbeitung& f);
// step 5.00.030: the 129 accounts of the default chart of 2006
void StandardKontenplanEinfuegen(UpdateVerarbeitung& f);
// step 5.00.031: accounts 1771 and 1775 of 2006 when missing
void UmsatzsteuerKontenErgaenzen(UpdateVerarbeitung& f);
// step 5.00.036: corrections of every booking year
void KontenplanKorrigieren5036(UpdateVerarbeitung& f);
// step 5.00.038: account 4945 (script) and the new account texts
void KontenplanKorrigieren5038(UpdateVerarbeitung& f);
// step 5.00.042: the 2005 accounts moved to 2006 and the attribute copies
void KontenplanNach2006(UpdateVerarbeitung& f);

} // namespace dbadmin
