#pragma once
// Schema steps 3.00.001 to 3.01.019: description columns as text blobs, payment state and
// first reminder date of open invoices, the documents and images folders moved into a
// subfolder "1", the server functions, currency, VAT and rounding settings from the
// settings file into the option table, and the booking kind of payments.
#include <QString>

#include <functional>

namespace dbadmin {

class UpdateVerarbeitung;
class UpdateKette;

// fills the entries 3.00.001 to 3.01.019 of the chain
void schritte3Eintragen(UpdateKette& kette);

bool Version_3_00_003(UpdateVerarbeitung& f);
bool Version_3_00_004(UpdateVerarbeitung& f);
bool Version_3_00_005(UpdateVerarbeitung& f);
bool Version_3_00_006(UpdateVerarbeitung& f);
bool Version_3_01_003(UpdateVerarbeitung& f);
bool Version_3_01_005(UpdateVerarbeitung& f);
bool Version_3_01_007(UpdateVerarbeitung& f);
bool Version_3_01_011(UpdateVerarbeitung& f);
bool Version_3_01_012(UpdateVerarbeitung& f);
// a step whose only work is writing its version (in the step frame)
bool NurVersion(UpdateVerarbeitung& f, const QString& version);

// the settings that step 3.01.011 copies into the option table
struct WaehrungsEinstellungen
{
    QString waehrung; // Currency
    double mwst1 = 0; // VAT1Percent
    double mwst2 = 0; // VAT2Percent
    QString standardMwst; // VATDefault
    QString preisFormatLang; // e.g. "#,##0.00 EUR"
    QString preisFormatKurz; // e.g. "#,##0 EUR"
    bool schweizerRundung = false;
};
// The program-wide settings variables take the values read by step 3.01.011 (the
// application parameters fill it; empty: nothing to do).
extern std::function<void(const WaehrungsEinstellungen&)> WaehrungsEinstellungenUebernehmen;

// a rate of the settings file as a number: "," and "." are taken as the decimal
// separator; false when the text is no number
bool prozentAusText(const QString& text, double& wert);
// a number with two decimals and the decimal comma ("19,50")
QString prozentAlsText(double wert);

} // namespace dbadmin
