/*
 * Holds the program-wide values as plain globals, each starting at zero, false or empty until a
 * loader elsewhere assigns it. Lookups sit on top of them: one turns a number into the matching
 * user right, the others resolve a calendar label by combining a fixed table of colours and names
 * with the texts loaded into KalenderEintragBeschriftung.
 */
#include "velmaro/core/data/uFormMainWerte.h"

int AktuelleBenutzerID = 0;
QString AktuellerBenutzerName;
QString AktuellerBenutzerAnzeigename;
int AktuelleBenutzerGruppe = 0;
bool BenutzerRecht01 = false, BenutzerRecht02 = false, BenutzerRecht03 = false, BenutzerRecht04 = false,
     BenutzerRecht05 = false, BenutzerRecht06 = false, BenutzerRecht07 = false, BenutzerRecht08 = false,
     BenutzerRecht09 = false, BenutzerRecht10 = false;

// The rights are ten separate variables, not an array, so the number is mapped by hand: a new
// right needs its variable, its extern declaration and a case here, and without the case it reads
// as denied.
bool BenutzerRecht(int nummer)
{
    switch (nummer) {
    case 1:
        return BenutzerRecht01;
    case 2:
        return BenutzerRecht02;
    case 3:
        return BenutzerRecht03;
    case 4:
        return BenutzerRecht04;
    case 5:
        return BenutzerRecht05;
    case 6:
        return BenutzerRecht06;
    case 7:
        return BenutzerRecht07;
    case 8:
        return BenutzerRecht08;
    case 9:
        return BenutzerRecht09;
    case 10:
        return BenutzerRecht10;
    default:
        return false;
    }
}

short AktuelleDatenbankNummer = 0;
QString AktuellerMandantenname;
int GridModusDatensatzAnzahl = 0;
bool ErinnerungenAktiv = false;
bool ElsterTestversandAktiv = false;

QString ProgrammPfad, VorlagenPfad, ReportPfad, SettingsPfad, ZeichnungenPfad, ArchivPfad, DokumentePfad;

double MehrwertSteuerSatz1 = 0, MehrwertSteuerSatz2 = 0;
QString StandardMwStSatzText;
int StandardLieferzeitInTagen = 0;
bool SchweizerRundungVerwenden = false;
QString Waehrung, Preisformat, PreisformatKurz, Einzelpreisformat;
// the installation's Swiss switch ("SWISS" of "System Configuration", read at start)
bool SchweizVersion = false;
QString MandantLaenderKennung;
unsigned char Preisart = 0;
bool AlphanumerischeArtikelnummer = false;

QString StandardVorlageAngebote, StandardVorlageAuftraege, StandardVorlageLieferscheine, StandardVorlageRechnungen,
    StandardVorlageGutschriften, StandardVorlageMahnungenEinzeln, StandardVorlageMahnungenKundenkonten,
    StandardVorlageBriefe, StandardVorlageBestellungen;

int KalenderFarbeBriefe = 0, KalenderFarbeAngebote = 0, KalenderFarbeAuftraege = 0, KalenderFarbeLieferscheine = 0,
    KalenderFarbeRechnungen = 0, KalenderFarbeBestellungen = 0;
QString KalenderEintragBeschriftung[10];

namespace {

struct KalenderBeschriftung
{
    int farbe;
    const char* name;
};
// The position is the label's index: entry i belongs with KalenderEintragBeschriftung[i], so
// reordering the rows would put an installation's own text beside another label's colour.
const KalenderBeschriftung kKalenderBeschriftungen[10] = { { 8689404, "Wichtig" }, { 14982788, "Geschäftlich" },
    { 6610596, "Privat" }, { 13952740, "Telefonanruf" }, { 7649020, "Geburtstag" }, { 16051844, "Meeting" },
    { 8703700, "Messe" }, { 16033476, "Außer Haus" }, { 12897956, "Feiertag" }, { 7661308, "Präsentation" } };

} // namespace

int KalenderBeschriftungsFarbe(int i)
{
    return i >= 0 && i < 10 ? kKalenderBeschriftungen[i].farbe : 0;
}

QString KalenderBeschriftungsText(int i)
{
    if (i < 0 || i >= 10)
        return QString();
    // With entry 1 empty the result is Geschäftlich, decoded as UTF-8 because the table's names
    // contain umlauts.
    return KalenderEintragBeschriftung[i].isEmpty() ? QString::fromUtf8(kKalenderBeschriftungen[i].name)
                                                    : KalenderEintragBeschriftung[i];
}
