/*
 * Combines two kinds of settings in one class: public fields that are filled once and then read
 * directly, and methods that go to a file. Before HoleDaten has run, the fields hold the initial
 * values given here, so a new object can be read but does not describe the open database yet.
 * HoleDaten also covers the bookkeeping block, which HoleAlleFibuParameter can reload alone. The
 * methods need no load, but a const getter may still write: SicherungVorUpdate and the PDF getters
 * put an explicit value into their file.
 */
#pragma once
// Application parameters: typed option values of the open client database (a snapshot
// taken by HoleDaten), the function switches of the feature-switch file "qvint.dll" and the
// PDF settings of the workstation (both read on every access).
#include <QString>

using TVersteuerungsArt = int; // 1 agreed amounts, 2 received amounts

// Assigning to a field changes this object only. Neither the option table nor the global copies
// set by HoleDaten follow, and the next HoleDaten overwrites the assignment.
class TAnwendungsparameter
{
public:
    // --- option values (HoleDaten) ---------------------------------------------------
    double MehrwertSteuerSatz1 = 16.0;
    // Rates are percentages, so 7.0 stands for 7 percent and not for a factor of 0.07.
    double MehrwertSteuerSatz2 = 7.0;
    // HoleDaten sets rates 3 and 4 to 0, so their combo box texts are empty.
    double MehrwertSteuerSatz3 = 0;
    double MehrwertSteuerSatz4 = 0;
    // Number of the default rate, 1 or 2, not its percentage.
    int StandardMwStSatz = 1;
    short StandardBankverbindung = 0;
    // Dunning fees from options 18 to 21, in the order of the levels.
    double KostenMahnstufe1 = 5.0, KostenMahnstufe2 = 10.0, KostenMahnstufe3 = 15.0, KostenMahnstufe4 = 20.0;
    int StandardZahlungsArt = 0;
    int StandardLieferbedingung = 0;
    int StandardLieferzeitInTagen = 0;
    int StandardEinheit = 0;
    bool SchweizerRundungVerwenden = false;
    QString Waehrung;
    QString Preisformat;
    QString PreisformatKurz;
    unsigned char Preisart = 0;
    // Determines the zeros in Einzelpreisformat; after assigning it by hand, the format has to be
    // rebuilt with EinzelpreisformatFuer.
    unsigned char AnzahlNachkommastellen = 2;
    // Empty until HoleDaten has run, even though two decimals are already preset.
    QString Einzelpreisformat;
    bool AlphanumerischeArtikelnummer = false;
    int NummernKreisArtikelStartwert = 1000;
    int NummernKreisKundenStartwert = 1000;
    int NummernKreisLieferantenStartwert = 1000;
    // Each document type has three values: the kind of its number range, the start value and the
    // number of digits. The initial 3, 1 and 2 are repeated as fallbacks in HoleDaten.
    int NummernKreisAngebote = 3, NummernKreisAngeboteStartwert = 1, NummernKreisAngeboteAnzahlStellen = 2;
    int NummernKreisAuftraege = 3, NummernKreisAuftraegeStartwert = 1, NummernKreisAuftraegeAnzahlStellen = 2;
    int NummernKreisLieferscheine = 3, NummernKreisLieferscheineStartwert = 1,
        NummernKreisLieferscheineAnzahlStellen = 2;
    int NummernKreisRechnungen = 3, NummernKreisRechnungenStartwert = 1, NummernKreisRechnungenAnzahlStellen = 2;
    int NummernKreisBestellungen = 3, NummernKreisBestellungenStartwert = 1, NummernKreisBestellungenAnzahlStellen = 2;

    // --- bookkeeping values (HoleAlleFibuParameter) ------------------------------------
    int FibuKontoStandardKassenbuch = 0, FibuKontoStandardDebitor = 0, FibuKontoMwStSatz1 = 0, FibuKontoMwStSatz2 = 0,
        FibuKontoSkonti = 0, FibuKontoZuschlaege = 0, FibuKontoKreditkartenprovisionen = 0, FibuKontoVorsteuerSatz1 = 0,
        FibuKontoVorsteuerSatz2 = 0, FibuKontoStandardKassenbuchausgaben = 0, FibuKontoStandardKassenbucheinnahmen = 0,
        FibuKontoStandardErloeseMwStFrei = 0, FibuKontoStandardErloeseMwStSatz1 = 0,
        FibuKontoStandardErloeseMwStSatz2 = 0, FibuKontoBankgebuehren = 0, FibuKontoIstVersteuerungErloeseMwStFrei = 0,
        FibuKontoIstVersteuerungErloeseMwStSatz1 = 0, FibuKontoIstVersteuerungErloeseMwStSatz2 = 0,
        FibuKontoIstVersteuerungMwStSatz1 = 0, FibuKontoIstVersteuerungMwStSatz2 = 0;
    // True only for a stored "1".
    bool FibuDebitorNummerGleichKundenNummer = false;
    bool FibuKreditorNummerGleichLieferantenNummer = false;
    QString FibuexportEMailEmpfaenger;
    // Holds 1 or 2; the option text "1" is stored here as 2.
    TVersteuerungsArt FibuVersteuerungsArt = 1;
    // Stays 0 until a load finds at least one bookkeeping row; then it is the stored year or,
    // failing that, the current one.
    short AktuellesBuchungsjahr = 0;
    // rates 3 and 4: not loaded, stay 0
    int FibuKontoMwStSatz3 = 0, FibuKontoMwStSatz4 = 0, FibuKontoIstVersteuerungMwStSatz3 = 0,
        FibuKontoIstVersteuerungMwStSatz4 = 0, FibuKontoVorsteuerSatz3 = 0, FibuKontoVorsteuerSatz4 = 0,
        FibuKontoStandardErloeseMwStSatz3 = 0, FibuKontoStandardErloeseMwStSatz4 = 0,
        FibuKontoIstVersteuerungErloeseMwStSatz3 = 0, FibuKontoIstVersteuerungErloeseMwStSatz4 = 0,
        FibuKontoGastAuslage = 0;

    // whether list frames refresh on database events (set by the login and the settings dialog)
    bool VerwendeEvents = false;

    // Call it after the database is open and before the option fields are used. It passes on the
    // std::out_of_range of HoleAlleFibuParameter, and the values loaded after that point then keep
    // their old contents.
    void HoleDaten();
    // raises std::out_of_range when option 50 does not fit 16 bits
    bool HoleAlleFibuParameter();

    // --- function switches of qvint.dll ---------------------------------------------
    static QString FeatureSwitchDatei(); // program folder + "qvint.dll"
    // This switch, Spaltenwaehlen, Tapi, DatenExport_IBO and SicherungVorUpdate are on unless "0"
    // is stored; the other switches read from the file need a stored "1".
    bool Lastschriften() const;
    void SetLastschriften(bool v);
    bool Fibukonten() const;
    void SetFibukonten(bool v);
    bool Spaltenwaehlen() const;
    void SetSpaltenwaehlen(bool v);
    bool Tapi() const;
    void SetTapi(bool v);
    bool EingabeKundennummer() const;
    void SetEingabeKundennummer(bool v);
    bool EingabeLieferantennummer() const;
    void SetEingabeLieferantennummer(bool v);
    bool DebitorNummerVorschlagKundennummer() const;
    void SetDebitorNummerVorschlagKundennummer(bool v);
    bool KreditorNummerVorschlagLieferantennummer() const;
    void SetKreditorNummerVorschlagLieferantennummer(bool v);
    bool ListenReportsBearbeiten() const;
    void SetListenReportsBearbeiten(bool v);
    // When on, ArtikelStringStattMemoMoeglich answers false without a query.
    bool LinuxDBServer() const;
    void SetLinuxDBServer(bool v);
    bool DatenExport_IBO() const;
    void SetDatenExport_IBO(bool v);
    bool QueryBuilder() const;
    void SetQueryBuilder(bool v);
    bool VornameBeiFirmenEingeben() const;
    void SetVornameBeiFirmenEingeben(bool v);
    bool AnschriftformateBearbeiten() const;
    void SetAnschriftformateBearbeiten(bool v);
    bool KalenderOutlookExchange() const;
    void SetKalenderOutlookExchange(bool v);
    bool PreisMengenGenau() const;
    void SetPreisMengenGenau(bool v);
    bool SicherungVorUpdate() const; // writes "1" when true
    void SetSicherungVorUpdate(bool v);
    // The two webshop switches have no setter in this class.
    bool WebshopArtikelPflege() const;
    bool WebshopKundenPflege() const;
    // Always between 1 and 7, with 1 for an unusable entry.
    short EMailArt() const;
    // Ignores values outside 1 to 7 without reporting it.
    void SetEMailArt(short v);
    // switches with a setter only; their getters answer true
    bool SMS() const { return true; }
    void SetSMS(bool v);
    bool AutoUpdate() const { return true; }
    void SetAutoUpdate(bool v);
    // always available
    bool BriefeInRTF() const { return true; }
    bool ArtikelRabattSperre() const { return true; }
    bool ArtikelArt() const { return true; }
    bool MitarbeiterKontaktdaten() const { return true; }
    bool ArtikelTextSucheVorgaenge() const { return true; }
    bool ArtikelPreislisten() const { return true; }
    bool Webshop() const { return true; }
    bool ArtikellisteAusblenden() const { return true; }
    bool ArtikellisteLagerbestaende() const { return true; }
    bool ArtikelMerkmale() const { return true; }
    bool StandardKundeBeiRechnung() const { return true; }
    bool StuecklistenAufloesung() const { return true; }
    bool StampIt() const { return true; }
    bool Paydrel() const { return true; }

    // --- PDF settings (settings file, "System Configuration") -------------------------
    int PDF_DPI_Export() const;
    // The PDF setters store any integer; no limits are applied here or when reading.
    void SetPDF_DPI_Export(int v);
    int PDF_DPI_Mail() const;
    void SetPDF_DPI_Mail(int v);
    int PDF_DPI_Archiv() const;
    void SetPDF_DPI_Archiv(int v);
    int PDF_Format_Export() const;
    void SetPDF_Format_Export(int v);
    int PDF_Format_Mail() const;
    void SetPDF_Format_Mail(int v);
    int PDF_Format_Archiv() const;
    void SetPDF_Format_Archiv(int v);

    // --- computed --------------------------------------------------------------------
    QString MehrwertSteuerSatz1ComoboBox() const { return HoleMehrwertSteuerSatzComboBox(MehrwertSteuerSatz1, 1); }
    // The fixed second argument must match the number of the rate, since it becomes the part after
    // the tab.
    QString MehrwertSteuerSatz2ComoboBox() const { return HoleMehrwertSteuerSatzComboBox(MehrwertSteuerSatz2, 2); }
    QString MehrwertSteuerSatz3ComoboBox() const { return HoleMehrwertSteuerSatzComboBox(MehrwertSteuerSatz3, 3); }
    QString MehrwertSteuerSatz4ComoboBox() const { return HoleMehrwertSteuerSatzComboBox(MehrwertSteuerSatz4, 4); }
    static QString HoleMehrwertSteuerSatzComboBox(double satz, int nummer);
    // Runs up to two queries over all articles on each call, so keep the result when it is needed
    // repeatedly.
    bool ArtikelStringStattMemoMoeglich() const;

    // "#,##0." + n zeros, or "#,##0" for none
    static QString EinzelpreisformatFuer(unsigned char nachkommastellen);
    // a stored rate, "19,00" (or "19#00", "19.00") whatever this machine's locale; ok false when not a number
    static double SatzAusOption(const QString& text, bool* ok);
};
