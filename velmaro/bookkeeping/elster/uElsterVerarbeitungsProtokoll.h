#pragma once
// The processing log of one ELSTER run: the error lists of the transfer module, the program's
// own check errors (written in the module's shape, "Nr|Idx|Vdnr|TkKz|Text|", so that one
// parser handles both) and the last return error, rendered as a German plain-text report.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace elster {

struct TElsterPlausiFehlermeldung
{
    bool EigenerFehler = false; // the entry has no error number
    QString Nr, Idx, Vdnr, TkKz, Text;
};

class TElsterVerarbeitungsProtokoll
{
public:
    TElsterVerarbeitungsProtokoll();

    // empties the entries, the completion time, the function and the last return error;
    // period, federal tax number and return kind stay
    void Clear();

    // the own check error `nummer` (0..7, others give 0) as an error line; "[SATZART]"
    // reads "Vorsatz" (kind 0), "Datensatz" (1) or "unbekannt"
    QString evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(int nummer, int satzart) const;
    // the own return error |nummer| (0..6); 1 and numbers beyond the table name the number
    QString evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(int nummer) const;

    // "Fehler <code>: <text>" becomes the last return error; an empty text changes nothing
    // (false)
    bool ElsterRueckgabeFehlerHinzufuegen(int code, const QString& text);
    // adds every error of a list in the module's format (five fields to an error)
    void ElsterPlausiFehlerHinzufuegen(const QString& liste);
    // adds one entry with only TkKz and Text
    bool EigenenPlausiFehlerHinzufuegen(const QString& kennzahl, const QString& text);

    int evpErmittleAnzahlFehler() const { return int(eintraege_.size()); }
    const std::vector<TElsterPlausiFehlermeldung>& Eintraege() const { return eintraege_; }
    const QString& LetzterRueckgabeFehler() const { return letzterRueckgabeFehler_; }

    // keeps `zeit` as completion time unless one is kept already, stores function
    // (0 check and preview, 1 check and send) and kind (0 annual return, 1 pre-return) and
    // renders the report
    QString VerarbeitungsProtokollErzeugen(int funktion, int art, const QDateTime& zeit);
    QString evpErstelleVerarbeitungsProtokoll() const;

    // what the report names
    QString Veranlagungszeitraum, Bundessteuernummer;
    QString Anwendungsname, Programmversion; // APPNAME_LONG and the version text
    QString EingegebeneSteuernummer, Finanzamt; // TAXNUMBER and TAXOFFICE as stored

private:
    void hinzufuegen(TElsterPlausiFehlermeldung f);

    QStringList eigenePlausiFehler_, eigeneRueckgabeFehler_;
    QDateTime fertigGestellt_;
    std::vector<TElsterPlausiFehlermeldung> eintraege_;
    int funktion_ = 0;
    int art_ = 1;
    QString letzterRueckgabeFehler_;
};

} // namespace elster
