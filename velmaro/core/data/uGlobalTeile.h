#pragma once
// The global settings object TGlobal and its simple members: the logged-in user, the
// edition, the program folders, the client's country, the own company, the default report
// templates, the calendar colours and labels, the letter paper and the location number.
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uWindowsSystem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TUser
{
public:
    int ID = 0;
    QString Name;
    int Group = 0;
    int RightsLevel = 0;
    short KassenbuchID = -100;
    bool StammdatenAendern = true;
};

class TFrontend
{
public:
    QString Name;
    unsigned char Edition = 2; // 1 basic, 2 maker's own, 3 partner firm
};

// Program folders. Folders end with the separator unless said otherwise.
class TPfade
{
public:
    // the program folder (computed on each read)
    QString Frontend() const { return GetFrontendPath(); }
    static QString GetFrontendPath();
    // the program's settings file: program folder + executable name + ".ini"
    static QString EinstellungsDatei();

    QString INIDatei;
    QString Templates;
    QString Reports;
    QString Settings;
    QString Zeichnungen;
    QString Rechnungsarchiv; // as read, no separator added
    QString Dokumente; // as read, no separator added
    QString HelpDeskExe;

    void HoleDaten();
};

class TKunde
{
public:
    QString Country;
    void HoleDaten();
};

class TFirmenDaten
{
public:
    QString Name, AbweichenderName, UnternehmensArt, Strasse, Land, PostLeitZahl, Ort, BundeslandNummer, Telefon1,
        Telefon2, Fax, Handy, Email, Webseite, FinanzamtNummer, UmsatzSteuerIdentNummer, SteuerNummer;
    bool AutomatischeAuswertungUmsatzSteuerVoranmeldung = false;
    bool AutomatischeAuswertungUmsatzSteuerErklaerung = false;
    bool AutomatischeAuswertungGewerbeSteuerErklaerung = false;
    bool BuchenPerKontoNummer = false;
    bool BelegNummerAutomatischErhoehen = false;
    bool ZuletztAusgewaehltesGeldkontoVorbesetzen = false;
    bool BetragImmerBrutto = false;
    bool AlsGegenkontoAuchVermoegenskontenAnbieten = false;
    QString Beschreibung;
    void HoleDaten();
};

// The letterhead's layout (LAYOUT_KIND of the company row) as the settings load it: read when
// it is first used after the load, not with the other settings, since most work never prints.
// A kind set by the program stands until the settings are loaded again; 0 before any load.
class TBriefpapierArt
{
public:
    operator unsigned char() const;
    TBriefpapierArt& operator=(unsigned char art)
    {
        art_ = art;
        offen_ = false;
        return *this;
    }
    // the kind is read from the company row at its next use
    void neuLesen() { offen_ = true; }

private:
    mutable unsigned char art_ = 0;
    mutable bool offen_ = false;
};

class TReportvorlagen
{
public:
    QString StandardVorlageAngebote, StandardVorlageAuftraege, StandardVorlageLieferscheine, StandardVorlageRechnungen,
        StandardVorlageGutschriften, StandardVorlageMahnungenEinzeln, StandardVorlageMahnungenKundenkonten,
        StandardVorlageBriefe, StandardVorlageBestellungen;
    TBriefpapierArt BriefpapierIndex;
    void HoleDaten();
};

class TKalender
{
public:
    int FarbeBriefe = 0, FarbeAngebote = 0, FarbeAuftraege = 0, FarbeLieferscheine = 0, FarbeRechnungen = 0,
        FarbeBestellungen = 0;
    QString EintragBeschriftung[10]; // 01 .. 10
    // Raises std::invalid_argument for a colour option that is not an integer.
    void HoleDaten();
};

class TBriefpapier
{
public:
    int Art = 0;
    bool BereitsEditiert = false;
    QString Firmenname, Firmenname_Schriftart;
    unsigned char Firmenname_Schriftgroesse = 0;
    QString Slogan;
    QString Anschrift_Zeile1, Anschrift_Zeile2, Anschrift_Zeile3, Anschrift_Zeile4, Anschrift_Zeile5;
    QByteArray Logo; // the picture's bytes as stored
    QString Absenderzeile;
    bool Absenderzeile_Drucken = false;
    QString Fusszeile_Links, Fusszeile_Rechts;
    bool Fusszeile_Drucken = false;
    bool Falzmarke_Drucken = false;
    void HoleDaten();
};

class TLocation
{
public:
    int ID = 0;
};

class TGlobal
{
public:
    TGlobal();
    ~TGlobal();
    TGlobal(const TGlobal&) = delete;
    TGlobal& operator=(const TGlobal&) = delete;

    std::unique_ptr<TUser> User;
    std::unique_ptr<TFrontend> Frontend;
    std::unique_ptr<TPfade> Pfade;
    std::unique_ptr<TKunde> Kunde;
    std::unique_ptr<TFirmenDaten> FirmenDaten;
    std::unique_ptr<TReportvorlagen> Reportvorlagen;
    std::unique_ptr<TKalender> Kalender;
    std::unique_ptr<TBriefpapier> Briefpapier;
    std::unique_ptr<TLocation> Location;
    std::unique_ptr<TWindowsSystem> WindowsSystem;
    std::unique_ptr<TAnwendungsparameter> Anwendungsparameter;
    std::unique_ptr<TAnwendungslayout> Anwendungslayout;
    std::unique_ptr<TBankingEinstellungen> BankingEinstellungen;
    std::unique_ptr<TESREinstellungen> ESREinstellungen;
    std::unique_ptr<TScannerStandardEinstellungen> ScannerStandardEinstellungen;
    std::unique_ptr<TSMSVersand> SMSVersand;
    std::unique_ptr<TWebshop> Webshop;
    std::unique_ptr<TFIBUExport> FIBUExport;
    std::unique_ptr<TOnlineUpdate> OnlineUpdate;
    std::unique_ptr<TPaydrelParameter> PaydrelParameter;

    // reloads every member that depends on the client database; the result is that of the
    // web-shop field groups (true when their option rows exist)
    static bool EinstellungenLaden();
};

// The one instance (created by GlobalErzeugen, which the program runs once at start).
extern TGlobal* Global;
// A window's settings file dateiName in the settings folder; in the working folder while no
// settings folder is known (no global instance yet).
QString FensterEinstellungsDatei(const QString& dateiName);
// Creates the instance when it does not exist yet and returns it: switches the exception
// log on when "LOG_EXCEPTIONS" of "System Configuration" is "true" (any case), chooses the
// registry files, creates the members, sets the user defaults and the edition (2, or 1 to 3
// from "Edition" of "System Configuration"), registers the report-language functions.
TGlobal* GlobalErzeugen();
// Frees the instance: unregisters the report-language functions, switches the exception log off.
void GlobalFreigeben();

// Report-language functions of the document output, registered once with the global object.
struct TGlobalDienste
{
    std::function<void()> SonderaktionenRegistrieren;
    std::function<void()> SonderaktionenDeregistrieren;
};
TGlobalDienste& GlobalDienste();

// The registry files of the business program: HKLM, HKCC and HKU in the folder "Registry"
// of the program folder, the current user's hive in "Registry/users/<uid>.reg" there.
void VelmaroRegistryEinrichten();
