#pragma once
// Schema steps 5.00.000 to 6.00.000: purchasing and stock keeping, recurring invoices,
// the DIN 5008 address template, the export tables for bookkeeping systems and the chart
// of accounts, own bank accounts for every payment, stock procedures, price lists, the
// web-shop exchange tables, user rights, bank statements, tax tables and tax forms, the
// cash book moved into the payments, the default chart of 2006, mailing flags and the
// letter texts converted to rich text in the maker's own edition.
#include "velmaro/dbadmin/uUpdateSchritte.h"

#include <QString>

#include <functional>

namespace dbadmin {

class UpdateVerarbeitung;

// fills the entries 5.00.000 to 6.00.000 of the chain
void schritte5Eintragen(UpdateKette& kette);

bool Version_5_00_000(UpdateVerarbeitung& f);
bool Version_5_00_002(UpdateVerarbeitung& f);
bool Version_5_00_003(UpdateVerarbeitung& f);
bool Version_5_00_010(UpdateVerarbeitung& f);
bool Version_5_00_012(UpdateVerarbeitung& f);
bool Version_5_00_013(UpdateVerarbeitung& f);
bool Version_5_00_014(UpdateVerarbeitung& f);
bool Version_5_00_022(UpdateVerarbeitung& f);
bool Version_5_00_027(UpdateVerarbeitung& f);
bool Version_5_00_029(UpdateVerarbeitung& f);
bool Version_5_00_030(UpdateVerarbeitung& f);
bool Version_5_00_031(UpdateVerarbeitung& f);
bool Version_5_00_034(UpdateVerarbeitung& f);
bool Version_5_00_036(UpdateVerarbeitung& f);
bool Version_5_00_038(UpdateVerarbeitung& f);
bool Version_5_00_042(UpdateVerarbeitung& f);
bool Version_6_00_000(UpdateVerarbeitung& f);
// steps whose whole work is their script of the SQL folder
extern const SchrittRoutine Version_5_00_001;
extern const SchrittRoutine Version_5_00_015;
extern const SchrittRoutine Version_5_00_016;
extern const SchrittRoutine Version_5_00_017;
extern const SchrittRoutine Version_5_00_019;
extern const SchrittRoutine Version_5_00_020;
extern const SchrittRoutine Version_5_00_024;
extern const SchrittRoutine Version_5_00_025;
extern const SchrittRoutine Version_5_00_026;
extern const SchrittRoutine Version_5_00_028;
extern const SchrittRoutine Version_5_00_043;
extern const SchrittRoutine Version_5_00_044;

// The edition of the program (1 basic, 2 the maker's own, 3 partner firm). Steps 5.00.042
// and 6.00.000 convert the letter templates and letter texts only in edition 2. The
// program's global settings fill it; the default is the basic edition.
extern std::function<int()> ProgrammEdition;

// Replaces the memo components bound to a data field of the letter templates by rich
// text (document output fills it; the stand-in has no templates to change). Its result
// is not looked at.
extern std::function<int(const QString& datenfeld)> ReportVorlagenBriefMemoDurchRTFErsetzen;

// Converts the stored letter texts and text modules to rich text on the update
// transaction (the memo conversion of the update fills it); a result of 0 or less is a
// failure. Empty: no conversion available, the step fails in edition 2.
extern std::function<int(UpdateVerarbeitung&)> BriefTexteDurchRTFErsetzen;

} // namespace dbadmin
