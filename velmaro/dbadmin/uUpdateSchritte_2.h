#pragma once
// Schema steps 2.00.000.0 to 2.00.013: the conversion of a first-generation database and
// its master data, options 50 to 53, debit, archive and lock columns, bank accounts and
// banking records with the customers' bank data moved into them, payment kinds and
// dunning, "(alle)" rows of the category lists and print switches of article drawings.
// Also the small helpers that the step units share.
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace fb {
class Dsql;
}

namespace dbadmin {

class UpdateVerarbeitung;
class UpdateKette;

// fills the entries 2.00.000.0 to 2.00.013 of the chain
void schritte2Eintragen(UpdateKette& kette);

bool Version_2_00_000_0(UpdateVerarbeitung& f);
bool Version_2_00_003(UpdateVerarbeitung& f);
bool Version_2_00_004(UpdateVerarbeitung& f);
bool Version_2_00_005(UpdateVerarbeitung& f);
bool Version_2_00_006(UpdateVerarbeitung& f);
bool Version_2_00_007(UpdateVerarbeitung& f);
bool Version_2_00_008(UpdateVerarbeitung& f);
bool Version_2_00_009(UpdateVerarbeitung& f);
bool Version_2_00_010(UpdateVerarbeitung& f);
bool Version_2_00_011(UpdateVerarbeitung& f);
bool Version_2_00_012(UpdateVerarbeitung& f);
bool Version_2_00_013(UpdateVerarbeitung& f);

// --- what step 2.00.000.0 needs of the program --------------------------------------

// the server administrator and his password (settings file, section "Database Server",
// key "AdminPassword"; the server's default password when it is missing)
QString administratorKennwort();
// login name of the default user that the shipped databases hold (section
// "Database Server", key "DefaultLogin")
QString standardBenutzerLogin();

// --- helpers of the step units --------------------------------------------------------

using SqlParameter = std::vector<std::pair<QString, QVariant>>;

// one statement with parameters on the update transaction, then messages are pumped
void SqlAusfuehren(UpdateVerarbeitung& f, const QString& sql, const SqlParameter& p = {});
// the first column of the first row of a query on the update transaction (invalid: no row)
QVariant SqlWert(UpdateVerarbeitung& f, const QString& sql, const SqlParameter& p = {});
// every row of a query on the update transaction, by column name
std::vector<std::vector<std::pair<QString, QVariant>>> SqlZeilen(
    UpdateVerarbeitung& f, const QString& sql, const SqlParameter& p = {});
QVariant spalte(const std::vector<std::pair<QString, QVariant>>& zeile, const QString& name);

// an option of SYS_OPTIONS read on the update transaction (empty text when missing)
QString optionLesen(UpdateVerarbeitung& f, int id);
// a key of section "System Configuration" of the program's settings file
QString einstellungLesen(UpdateVerarbeitung& f, const QString& schluessel);
QString einstellungsDatei(UpdateVerarbeitung& f);
// the current date and time as the locale writes it, for statements that carry it
QString ortsDatumZeit();
// a message box of a step (plain box: icon None)
void schrittMeldung(UpdateVerarbeitung& f, const QString& text, const QString& caption, int icon);
// a statement of a step whose parameters are set by the caller
void parameterSetzen(fb::Dsql& q, const SqlParameter& p);

} // namespace dbadmin
