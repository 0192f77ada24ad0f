#pragma once
// Settings of the workstation: the online-update check (section "ONLINE_UPDATE" of the
// settings file and "qvOnlUpd.ini"), the scanner defaults and the logging switch of the
// outside online-banking engine (kept in the current user's registry hive).
#include <QDate>
#include <QString>

class TOnlineUpdate
{
public:
    // the maker's update folder and download counter, used when qvOnlUpd.ini names none
    static constexpr const char* StandardInfUrl = "https://update.velmaro.example/";
    static constexpr const char* StandardCounterUrl = "https://update.velmaro.example/update/inccounter.php";

    signed char StartUp = 2;
    int Tagesintervall = 7;
    QString Url;
    QString ProxyServer;
    QString ProxyUserID;
    QString ProxyPassword; // plain in memory, stored sealed as "PROXY_PWD"
    QDate LetztePruefung;
    bool ErsterStart = false;
    QString CounterDatei;

    static QString OnlUpdDatei(); // program folder + "qvOnlUpd.ini"
    void Laden();
    void Speichern();
    void SetLetztePruefung(const QDate& datum);
};

enum TImageFormat { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor };

class TScannerStandardEinstellungen
{
public:
    int DPI_X() const { return GetDPI_X(); }
    int DPI_Y() const { return GetDPI_Y(); }
    TImageFormat Bildtyp() const { return GetBildtyp(); }
    signed char BildTypIndex() const { return GetBildTypIndex(); }
    bool ZeigeScanDialog() const { return GetZeigeScanDialog(); }
    bool BildInvertieren() const { return GetBildInvertieren(); }
    // the scanner chosen on this workstation (its SANE name); empty: the first one listed
    QString Geraet() const;
    void SetGeraet(const QString& name);

    int GetDPI_X() const;
    void SetDPI_X(int v);
    int GetDPI_Y() const;
    void SetDPI_Y(int v);
    TImageFormat GetBildtyp() const;
    void SetBildtyp(TImageFormat v);
    signed char GetBildTypIndex() const;
    void SetBildTypIndex(signed char v);
    bool GetZeigeScanDialog() const;
    void SetZeigeScanDialog(bool v);
    bool GetBildInvertieren() const;
    void SetBildInvertieren(bool v);

    bool ZeigeScannerAuswahl = false;
    bool MehrereSeiten = false;

private:
    mutable signed char index_ = 0;
};

class TPaydrelParameter
{
public:
    bool LoggingAktiv() const { return GetLoggingAktiv(); }
    bool GetLoggingAktiv() const;
    void SetLoggingAktiv(bool an) const;
};
