#pragma once
// The article record without its form: the article kinds and stock-planning kinds, the
// number proposal and the number checks, the start values of a new row, the record check
// and the write of a row, the copy of the standard price into DEFAULTPRICE, the VAT
// captions, the property lookup of the report language and the paths of an article's
// documents folder and drawing files.
#include "velmaro/core/data/uDataModuleMain.h"

#include <QString>
#include <QStringList>

namespace fb {
class Transaction;
}

// BAS_ARTICLES.ARTKIND (empty counts as 0)
enum class TArtikelArt : int { VerkaufUndEinkauf = 0, Verkauf = -1, Einkauf = 1, NurStueckliste = 2 };
// BAS_ARTICLES.STOCKKIND
enum class TDispositionsArt : int { Keine = 0, Kundenauftrag = 1, Lagerbestand = 2, Stuecklistenaufloesung = 3 };

// caption of an article kind ("Verkaufs- und Einkaufsartikel", ...); unknown values as 0
QString ArtikelArtBezeichnung(int art);
// caption of a stock-planning kind ("keine Disposition", ...); empty for unknown values
QString DispositionsArtBezeichnung(int art);

// the captions of VAT codes 0, 1 and 2: "0 %" and options 55 and 56 with "#" as decimal
// separator and " %" appended
QStringList MwStBezeichnungen();

// the number proposed for a new article with numeric numbers: option 48 + 1 (1000 when the
// option is no number or the result is below 1), then the first number not yet used
int ArtikelnummerVorschlagen(fb::Transaction* transaktion = nullptr);
// true when numeric article numbers are in use (option 47 "0")
bool NumerischeArtikelnummern();
// true when another article (ID <> id) has exactly this number (case-sensitive)
bool ArtikelnummerVergeben(const QString& nummer, int id, fb::Transaction* transaktion = nullptr);

// Inserts the row the article form starts a new article with (defaults of the article
// record, the proposed number with numeric numbers) and returns its id; the proposal is
// handed back in vorschlag (0 without one).
int ArtikelNeuAnlegen(fb::Transaction* transaktion, int& vorschlag);
// After the own transaction of a new article was committed: option 48 receives the
// proposed number (not the one the user may have typed instead).
void ArtikelnummerVorschlagFestschreiben(int vorschlag);

// Result of the record check: the message shown and where the form puts the focus.
struct TArtikelPruefung
{
    bool Ok = true;
    QString Text;
    QString Caption;
    QString Seite; // "Artikel" or "Einkauf/Lager"
    QString Feld; // ARTNO, DESCRIPTION or STOCK_MINIMUM
};
// The values the record check looks at.
struct TArtikelPruefWerte
{
    int Id = 0;
    QString Artikelnummer;
    QString Beschreibung;
    double Mindestbestand = 0;
    double KritischerBestand = 0;
};
// Checks number, uniqueness, text and stock limits (the number is compared trimmed);
// a failure is shown with the error icon unless zeigen is false.
TArtikelPruefung CheckRecordBAS_ARTICLES(
    const TArtikelPruefWerte& werte, bool zeigen = true, fb::Transaction* transaktion = nullptr);

// Writes changed columns of article id after the record check: ARTNO trimmed, an empty
// PURCHASEPRICE as 0, DEFAULTPRICE copied from the standard price. Column names must be
// plain identifiers. False (and nothing written) when the check fails.
bool ArtikelZeileSchreiben(fb::Transaction* transaktion, int id, const TParameterListe& werte);

// DEFAULTPRICE of article id := the price of its row of the standard list (0) for all
// customers from quantity 1; empty without such a row or for price 0
void StandardpreisUebernehmen(fb::Transaction* transaktion, int id);

// the value of property merkmal (exact name) of the article whose number equals artNr in
// any letter case; empty when there is none
void ArtikelEingeschaftHolen(const QString& artNr, const QString& merkmal, QString& wert);

// <documents>/<client>/Artikel/Art.Nr <number> (number made safe as a folder name)
QString ArtikelOrdner(const QString& dokumente, int datenbank, const QString& artikelnummer);
// the same below the documents folder of the settings and the open client database
QString ArtikelOrdner(const QString& artikelnummer);

// true for a stored drawing name of the form "Z" followed by one to seven digits; any other
// text read from the database names no file
bool IstZeichnungsname(const QString& name);
// <drawings>/<client>/<name>.PNG; empty for a name that is no drawing name
QString ZeichnungsDatei(const QString& zeichnungen, int datenbank, const QString& name);
QString ZeichnungsDatei(const QString& name);
