#pragma once
// Settings of business features whose screens and engines belong to other subsystems:
// the outside banking program (settings file, section "BANKING"), Swiss payment slips,
// the SMS gateway, the web-shop import and the active bookkeeping export system (options
// of the client database).
#include <QDateTime>
#include <QString>

#include <functional>

class TBankingEinstellungen
{
public:
    signed char AktionManuell = 0;
    signed char BankingSoftware = 0; // 0 none, 1 "StarMoney Professional", 2 "windata professional"
    QString BankingSoftwareName;
    QString BankingSoftwarePfad;
    QString DateiLastschriften;
    QString DateiAbbuchungen;
    QString OPOS_EXE;
    QString Software_EXE;
    QString OPOS_DateiExportListe;
    QString OPOS_DateiImportZahlungen;
    QString DTAUSExportPfad;
    signed char DTAUSDruck = 0;
    short DebitsPreviewDays = 180;

    bool WinData() const { return GetWinData(); }
    bool GetWinData() const;
    void SetWinData(bool an);
    // the outside program's folder ("App.Path" of "win-data 7" in "win.ini") holds both executables
    static bool CheckWinData();
    static QString WinIniDatei();

    void Laden();
    void Speichern();

private:
    bool auswahl_ = false;
};

class TESREinstellungen
{
public:
    bool Aktiv = false;
    QString Konto;
    QString KontoNameZ1, KontoNameZ2, KontoNameZ3, KontoNameZ4;
    QString BelegArt;
    QString Importpfad;
    int BankAccountID = -1;
    int BESRIndex = 0;
    QString BESRName1, BESRName2;

    QString KontoName() const { return GetKontoName(); }
    QString GetKontoName() const;
    void Laden();
    void Speichern();
};

class TSMSVersand
{
public:
    // the two gateways (installation data)
    static constexpr const char* AnbieterAName = "SMS-Kurier";
    static constexpr const char* AnbieterAHost = "https://gateway.sms-kurier.example";
    static constexpr const char* AnbieterBName = "Funkbote";
    static constexpr const char* AnbieterBHost = "https://api.funkbote.example";

    bool Aktiv = false;
    QString Anbieter;
    QString Benutzer;
    QString Passwort; // held plain in memory, stored sealed (option 702)
    QString Absender;
    QString HTTPString;

    void Laden();
    void Speichern();
    // the request URL for one message, or the empty text
    QString HTTPStringFuellen(const QString& ziel, const QString& text) const;
};

// Normalises a telephone number as entered to what can be dialled or sent. The document
// output subsystem replaces it with its own routine; this one keeps digits and a leading "+".
std::function<QString(const QString&)>& TelefonNummerSaeubernDienst();

// The field groups a web-shop import takes over (options 806 to 818 and 820)
struct TWebshopFeldGruppen
{
    bool FeldGruppe_Lieferart = false;
    bool FeldGruppe_Zahlungsart = false;
    bool FeldGruppe_BestellSummen = false;
    bool FeldGruppe_AnmerkungenBestellung = false;
    bool FeldGruppe_WunschLieferdatum = false;
    bool FeldGruppe_Kunde = false;
    bool FeldGruppe_abweichendLieferung = false;
    bool FeldGruppe_abweichendRechnung = false;
    bool FeldGruppe_ZusatzfelderKunde = false;
    bool FeldGruppe_ZusatzfelderBestellung = false;
    bool FeldGruppe_ZusatzfelderPosition = false;
    bool FeldGruppe_abweichendeArtikeldaten = false;
    bool FeldGruppe_Rabatt = false;
    bool FeldGruppe_Auftragsart = false;
};

class TWebshop : public TWebshopFeldGruppen
{
public:
    QString GetStandardLieferart() const;
    void SetStandardLieferart(const QString& v);
    QString GetStandardZahlungsart() const;
    void SetStandardZahlungsart(const QString& v);
    int GetFrachtArtikelID() const;
    void SetFrachtArtikelID(int v);
    int GetZuschlagArtikelID1() const;
    void SetZuschlagArtikelID1(int v);
    int GetZuschlagArtikelID2() const;
    void SetZuschlagArtikelID2(int v);
    int GetZuschlagArtikelID3() const;
    void SetZuschlagArtikelID3(int v);
    QString GetZuVerwendendeAuftragsart() const;
    void SetZuVerwendendeAuftragsart(const QString& v);

    QString WebshopName;
    QString WebshopOrdnerURL;
    bool DateiImportMoeglich = false;

    bool HoleFeldGruppen();
    bool SchreibeFeldGruppen();
};

class TFIBUSystem
{
public:
    QString Name, MandantenNummer, MandantenName, BenutzerName, BenutzerKennwort, BeraterName, BeraterNummer,
        KontenLaenge, BelegnummernKreisRechnungen, BelegnummernKreisGutschriften, BelegnummernKreisKassenbuch,
        BelegnummernKreisZahlungsEingaenge;
    void Leeren() { *this = TFIBUSystem(); }
};

class TFIBUExport
{
public:
    TFIBUSystem AktuellesFIBUSystem;
    QDateTime ExportDatumBis;

    void HoleDaten();
    bool SetzeAktivesFibusystem(const QString& name);
    void SetExportDatumBis(const QDateTime& datum);

    // The login password of a bookkeeping system (row `systemId` of SYS_FINACCSYSTEMS) of
    // the open client database: sealed with the installation's key in the program's
    // settings file, never kept in the table. Empty when none is kept or it cannot be
    // opened; false when it could not be written.
    static QString Kennwort(int systemId);
    static bool KennwortSetzen(int systemId, const QString& kennwort);
};
