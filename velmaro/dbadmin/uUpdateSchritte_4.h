#pragma once
// Schema steps 4.00.000 to 4.01.012: article units, salutations and titles, gross prices,
// user rights, the calendar table filled from the existing documents, the triggers that
// post table events and keep one calendar entry per document; address templates, the
// default article price, clean-ups, ESR options, the standard payment condition, SQL
// dialect 3 with the calendar triggers rewritten for it, the delivery date of invoice
// positions.
#include <QString>
#include <QStringList>

#include <functional>

namespace fb {
class Connection;
}

namespace dbadmin {

class UpdateVerarbeitung;
class UpdateKette;

// fills the entries 4.00.000 to 4.01.012 of the chain
void schritte4Eintragen(UpdateKette& kette);

bool Version_4_00_000(UpdateVerarbeitung& f);
bool Version_4_00_001(UpdateVerarbeitung& f);
bool Version_4_00_002(UpdateVerarbeitung& f);
bool Version_4_00_003(UpdateVerarbeitung& f);
bool Version_4_00_004(UpdateVerarbeitung& f);
bool Version_4_00_008(UpdateVerarbeitung& f);
bool Version_4_00_014(UpdateVerarbeitung& f);
bool Version_4_01_001(UpdateVerarbeitung& f);

// Renames data fields in the report templates of a category ("01" quotes, "02" orders,
// "04" invoices ...), old and new names paired by position; 1 when all templates were
// handled, 255 on failure. The report subsystem fills it; until then the stand-in checks
// the two lists and has no templates to change.
extern std::function<int(const QString& kategorie, const QStringList& alt, const QStringList& neu)>
    ReportVorlagenFelderErsetzen;
int ReportVorlagenFelderErsetzenOhneVorlagen(const QString& kategorie, const QStringList& alt, const QStringList& neu);

// Sets the SQL dialect of the connection's database through the server's services
// (no outside program, no password on a command line). The connection is closed.
extern std::function<void(const fb::Connection& verbindung, int dialekt)> DatenbankDialektSetzen;
void datenbankDialektUeberDienste(const fb::Connection& verbindung, int dialekt);

// the two pauses of step 4.00.014 before the dialect is changed (tests set 0)
extern int DialektWartezeitMs;

// the VAT rate of option 55 or 56 as a number (the settings file's VAT1Percent or
// VAT2Percent when the option is empty); throws when it is no number
double mwstSatz(UpdateVerarbeitung& f, int option);

} // namespace dbadmin
