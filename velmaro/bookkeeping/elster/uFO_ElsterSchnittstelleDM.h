#pragma once
// The fixed-layout records of the electronic filing for one stored VAT pre-return
// (MOV_TAX_USTVA: header record "V", and the record file "STDÜV.UST" with the check record
// "1" and the data record "2") or annual VAT return of 2005 (MOV_TAX_USTEKL: header "V" and
// data record "D"), and the processing run that checks, previews or sends them.
//
// Records are texts of single-byte Windows-1252 characters (a character outside the code
// page becomes "?"), each ending with CR LF; values longer than their field are cut to it.
// Date, time and test mode are read from ElsterUmgebung() when a record is built.
#include "velmaro/bookkeeping/elster/uElsterSchnittstelle.h"

#include <QString>
#include <QVariantHash>

namespace fb {
class Query;
}

namespace elster {

// one stored row: column name → value (null or missing: empty)
using TElsterZeile = QVariantHash;
// the current row of an open query
TElsterZeile ElsterZeileLesen(fb::Query& q);

// Each writer returns the record with CR LF, or "" with the own check error (as an error
// line of the module) in `fehler`: office below 1000 (1), no tax number (2), no federal
// number (3), no state number (4, pre-return header only).
QString ErzeugeEDS_VDatensatzUmsatzSteuerVoranmeldung(TElsterSchnittstelle& s, QString& fehler);
QString ErzeugeEDS_DPruefsatzUmsatzSteuerVoranmeldung(TElsterSchnittstelle& s);
QString ErzeugeEDS_DDatensatzUmsatzSteuerVoranmeldung(
    TElsterSchnittstelle& s, const TElsterZeile& zeile, QString& fehler);
// Writes check and data record into "STDÜV.UST" in the interface object's private temporary
// folder (removed when the module is unloaded): true with the path; false with the reason.
bool ErzeugeSTDUEVDateiUmsatzSteuerVoranmeldung(
    TElsterSchnittstelle& s, const TElsterZeile& zeile, QString& pfad, QString& fehler);

// `bundessteuernummer` receives the federal number's text
QString ErzeugeEDS_VDatensatzUmsatzSteuerErklaerung(
    TElsterSchnittstelle& s, QString& fehler, QString& bundessteuernummer);
QString ErzeugeEDS_DDatensatzUmsatzSteuerErklaerung(
    TElsterSchnittstelle& s, const TElsterZeile& zeile, QString& fehler);

// the period text of a pre-return ("März 2006", "2. Quartal 2006")
QString ZeitraumText(const TElsterZeile& zeile);

// One run: loads the module, builds and checks the records of the row and previews them
// (`senden` false) or sends them (true); every error goes to the log, whose report comes
// back in `bericht`. `art` 1 pre-return, 0 annual return. True when the run ended without
// an error.
bool ElsterVerarbeiten(TElsterSchnittstelle& s, int art, const TElsterZeile& zeile, bool senden, QString& bericht);

// What a run reports and asks on its way (all may be empty).
struct TElsterLauf
{
    // each step's text as it starts or fails ("Elster-Überprüfung gestartet...")
    std::function<void(const QString&)> Schritt;
    // before the records are sent: true when a connection is there; `selbst` true when this
    // call opened it. False after it logged why (own errors 5 or 6).
    std::function<bool(TElsterVerarbeitungsProtokoll& p, bool& selbst)> VerbindungOeffnen;
    // closes a connection VerbindungOeffnen opened; called after the send, also on failure
    std::function<void()> VerbindungSchliessen;
};
// The run with its step texts; an error thrown by a step leaves the module unloaded and
// reaches the caller.
bool ElsterVerarbeiten(TElsterSchnittstelle& s, int art, const TElsterZeile& zeile, bool senden, QString& bericht,
    const TElsterLauf& lauf);

} // namespace elster
