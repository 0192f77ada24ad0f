#pragma once
// The store of the report templates: the folder tree per client firm under the reports
// root, the master copies in the program's "Templates" folder, the template names with
// their language number, the default template of every document category and the few
// file operations the designer and its dialogs run. The store keeps no state of its own;
// it reads the roots from the settings object and the client number of the logged-in
// database, and it never creates or fills the tree.
#include <QString>
#include <QStringList>

#include <vector>

namespace report {
class Template;
}

namespace output {

// The document categories and their folders "01" to "07".
enum class TVorlagenKategorie { Angebote = 1, Auftraege, Lieferscheine, Rechnungen, Mahnungen, Briefe, Bestellungen };

// The nine default templates; the value is the option id holding the name.
enum class TStandardVorlage {
    Angebot = 70,
    Auftrag = 71,
    Lieferschein = 72,
    Rechnung = 73,
    Gutschrift = 74,
    MahnungEinzeln = 75,
    MahnungKundenkonten = 76,
    Brief = 77,
    Bestellung = 78,
};

// The language numbers after the point of a template name.
enum class TVorlagenSprache {
    Deutsch = 1,
    Englisch,
    Franzoesisch,
    Portugiesisch,
    Spanisch,
    Daenisch,
    Niederlaendisch,
    Schwedisch,
    SpanischSuedamerika,
    Italienisch,
};
// new templates are made in the languages 1 to this one
inline constexpr int kNeueVorlagenSprachen = 7;
// the base name of a new template stays within the 50 characters of LASTPRINTTEMPLATE
inline constexpr int kMaxBasisnameLaenge = 47;

// the folder name of a category ("01" .. "07")
QString KategorieOrdnerName(TVorlagenKategorie k);
// the category a default template belongs to
TVorlagenKategorie KategorieVon(TStandardVorlage s);
// the shipped name of a default template ("Rechnung Standard.01")
QString GelieferterName(TStandardVorlage s);
// the name the client's option gives (empty when the option is empty)
QString StandardName(TStandardVorlage s);

// --- names ---------------------------------------------------------------------------------------

// "Rechnung Standard" of "Rechnung Standard.01": everything before the first point
QString Basisname(const QString& vorlagenName);
// "01" of "Rechnung Standard.01": everything after the first point
QString SprachNummer(const QString& vorlagenName);
// base name, a point and the two-digit language number
QString VorlagenName(const QString& basisname, int sprache);
// the first character a template's base name may not hold, tested in the order
// \ / : * ? " < > | . and then control characters; empty when there is none
QString CheckReportName(const QString& name);
// what CheckReportName stands for in the message naming all of them
inline constexpr const char* kVerboteneZeichen = "\\ / : * ? \" < > | .";

// the caption of a language number in an interface language ("01" .. "05"), with the
// blank and brackets (" (deutsch)"); empty where that language has none
QString SprachBeschriftung(int sprache, int oberflaechenSprache);
// the German caption the new-template dialog shows for all ten numbers
QString DialogSprachBeschriftung(int sprache);

// --- paths ---------------------------------------------------------------------------------------

// the reports root and the master-copy root, ending with '/', as the settings object read them
QString ReportsWurzel();
QString MasterWurzel();
// the client number of the logged-in database, as a folder name
QString MandantOrdner();

// R/n/cc/
QString KategorieOrdner(TVorlagenKategorie k);
// R/n/cc/name.rtm (the stored spelling of the extension when the file exists)
QString VorlagenDatei(TVorlagenKategorie k, const QString& vorlagenName);
// M/n/cc/name.rtm
QString MasterDatei(TVorlagenKategorie k, const QString& vorlagenName);
// R/n/Lists/nn/
QString ListenOrdner(int listenNummer);
// R/n/Layout/
QString LayoutOrdner();
// R/n/Layout/Layout<k>.RTM
QString LayoutDatei(int art);
// the free letterhead's picture and definition in R/n/Layout/
QString BriefkopfBildDatei();
QString BriefkopfDefinitionDatei();

// the existing file of `datei` whose name matches without regard to case ("x.RTM" for
// "x.rtm"); empty when there is none
QString VorhandeneDatei(const QString& datei);
// `datei` itself, or the existing file of the other spelling
QString DateiOhneGrossKlein(const QString& datei);

// --- lists and resolution ------------------------------------------------------------------------

struct VorlagenEintrag
{
    QString wert; // the template name
    QString text; // base name and language caption
};
// every "*.rtm" of the folder in the file system's order, captioned for the interface
// language of the settings file ("GUILanguage", German when empty)
std::vector<VorlagenEintrag> VorlagenListe(const QString& ordner);
// the same with the German captions of the new-template dialog
std::vector<VorlagenEintrag> BasisVorlagenListe(const QString& ordner);
// the index of the entry whose value is `vorlagenName`, or -1
int EintragIndex(const std::vector<VorlagenEintrag>& liste, const QString& vorlagenName);

// what a document is printed as, for the choice of its default template
enum class TDruckArt {
    Angebot,
    Auftrag,
    Lieferschein,
    LieferscheinAusRechnung,
    Rechnung,
    MahnungEinzeln,
    MahnungKundenkonten,
    Brief,
    Bestellung,
};
// the category a document of that kind is printed from
TVorlagenKategorie KategorieVon(TDruckArt art);
// the default of that kind; invoices with a gross total below 0 take the credit note's
TStandardVorlage StandardVorlageVon(TDruckArt art, double totalGross = 0);
// the template to show: the stored LASTPRINTTEMPLATE when it is not empty and its file
// exists in the category, otherwise `standard`
QString VorlageEinesDokuments(TVorlagenKategorie k, const QString& gespeichert, const QString& standard);
// the same with the default of the kind; delivery notes printed from an invoice and
// dunning letters always take their default
QString VorlageEinesDokuments(TDruckArt art, const QString& lastPrintTemplate, double totalGross);

// --- file operations -----------------------------------------------------------------------------

// copies the master copy over the template; the target is replaced only after the copy
// succeeded. Shows "Die Original-Vorlage fehlt oder ist beschädigt." or "Die ausgewählte
// Vorlage konnte nicht wieder hergestellt werden." (caption "Fehler...") and returns false.
bool VorlageWiederherstellen(TVorlagenKategorie k, const QString& vorlagenName);
// copies `quelle` to the new file `ziel`, which must not exist; no half file stays behind
// on failure
bool VorlageKopieren(const QString& quelle, const QString& ziel);
// the result of renaming a template
enum class TUmbenennen { Ok, NameLeer, UngueltigesZeichen, Vorhanden, Fehlt, Fehler };
// gives the template another base name and keeps its language number; the new name goes
// through CheckReportName, so it never leaves the category folder
TUmbenennen VorlageUmbenennen(TVorlagenKategorie k, const QString& vorlagenName, const QString& neuerBasisname);
// removes the template's file; false when it is missing or cannot be removed
bool VorlageLoeschen(TVorlagenKategorie k, const QString& vorlagenName);

// --- conventions inside a template ---------------------------------------------------------------

// the pipeline name of the document's report record
inline constexpr const char* kPipelineKrel = "Krel";
// the report parameter naming the sort field of the record
inline constexpr const char* kParameterSortierfeld = "Sortierfeld";
// the field the record is sorted by: the parameter, or "P_POSID" without it
QString Sortierfeld(const report::Template& t);
// tag of the first band: 1 a template of the user, 0 a shipped one
bool IstEigeneVorlage(const report::Template& t);
void AlsEigeneVorlageMarkieren(report::Template& t);
// switches every program with a fault off (its body enclosed in braces, every brace
// removed first with stripBracesFirst); returns the names of those programs
QStringList FehlerhafteProgrammeDeaktivieren(report::Template& t, bool stripBracesFirst);

} // namespace output
