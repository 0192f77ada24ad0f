#pragma once
// Program-wide values that the login and the loaders of the global settings object set
// and that the main window and the older units of every subsystem read. They are written
// on the main thread only.
#include <QString>

// the logged-in user (set by TDataModuleMain::BenutzerPruefen)
extern int AktuelleBenutzerID; // BAS_EMPLOYEES.ID, 0 before the first login
extern QString AktuellerBenutzerName; // NAME1
extern QString AktuellerBenutzerAnzeigename; // NAME2 + " " + NAME1, or NAME1
extern int AktuelleBenutzerGruppe; // USERGROUP
extern bool BenutzerRecht01, BenutzerRecht02, BenutzerRecht03, BenutzerRecht04, BenutzerRecht05, BenutzerRecht06,
    BenutzerRecht07, BenutzerRecht08, BenutzerRecht09, BenutzerRecht10;
// BenutzerRecht(1) .. BenutzerRecht(10); other numbers give false
bool BenutzerRecht(int nummer);

// the client database logged into
extern short AktuelleDatenbankNummer;
extern QString AktuellerMandantenname;
extern int GridModusDatensatzAnzahl;
extern bool ErinnerungenAktiv;
extern bool ElsterTestversandAktiv;

// folders (all without trailing separator except ProgrammPfad)
extern QString ProgrammPfad, VorlagenPfad, ReportPfad, SettingsPfad, ZeichnungenPfad, ArchivPfad, DokumentePfad;

// option values copied by TAnwendungsparameter::HoleDaten
extern double MehrwertSteuerSatz1, MehrwertSteuerSatz2;
extern QString StandardMwStSatzText; // option 57 as stored
extern int StandardLieferzeitInTagen;
extern bool SchweizerRundungVerwenden;
extern QString Waehrung, Preisformat, PreisformatKurz, Einzelpreisformat;
extern QString MandantLaenderKennung; // option 61
extern bool SchweizVersion; // "SWISS" of "System Configuration"
extern unsigned char Preisart;
extern bool AlphanumerischeArtikelnummer;

// default report templates copied by TReportvorlagen::HoleDaten
extern QString StandardVorlageAngebote, StandardVorlageAuftraege, StandardVorlageLieferscheine,
    StandardVorlageRechnungen, StandardVorlageGutschriften, StandardVorlageMahnungenEinzeln,
    StandardVorlageMahnungenKundenkonten, StandardVorlageBriefe, StandardVorlageBestellungen;

// calendar colours and labels copied by TKalender::HoleDaten
extern int KalenderFarbeBriefe, KalenderFarbeAngebote, KalenderFarbeAuftraege, KalenderFarbeLieferscheine,
    KalenderFarbeRechnungen, KalenderFarbeBestellungen;
extern QString KalenderEintragBeschriftung[10]; // 01 .. 10
// The colour (a stored colour number) of calendar entry label i (0 .. 9), and its text: the
// one the installation gave it, else the label's own name.
int KalenderBeschriftungsFarbe(int i);
QString KalenderBeschriftungsText(int i);
