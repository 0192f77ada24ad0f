#pragma once
// The online update: the check of the update server's signed control file, the wizard
// "Online-Update" around it and the routines the main window and the tax filing call.
#include "platform/ui/core/DialogBase.h"
#include "platform/update/Download.h"
#include "platform/update/Steuerdatei.h"

#include <QNetworkProxy>
#include <QString>

#include <atomic>
#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

// the installed program's version (four numbers, the first 5 above the release shown)
inline constexpr const char* ProgrammDateiVersion = "11.0.0.0";

// The check's results (UpdatePruefErgebnis).
enum : unsigned char {
    upKeinUpdate = 0,
    upUpdate = 1,
    upNeuesRelease = 2,
    upNichtGeprueft = 128,
    upKeineInformationen = 253,
    upKeineVerbindung = 254,
    upFehler = 255,
};

struct TUpdateVersion
{
    int a = 0, b = 0, c = 0, d = 0;
};
// four numbers at the dots; missing or non-numeric ones count as 0
TUpdateVersion VersionZerlegen(const QString& text);
// a * 10,000,000 + b * 100,000 + c * 1,000 + d
qint64 VersionWert(const TUpdateVersion& v);
// the version as shown: the first number less 5 (less 4 in edition 3)
QString VersionAnzeige(const TUpdateVersion& v, int edition);

// What the check and the wizard need from the program; tests replace members.
struct TOnlineUpdateUmgebung
{
    QString installierteVersion = QString::fromLatin1(ProgrammDateiVersion);
    // the public key file shipped with the program (32 raw bytes)
    QString schluesselDatei; // empty: program folder + "update-signing.pub"
    QString programmOrdner; // empty: the program folder
    int edition = -1; // -1: Global's
    // restarts the program to install the staged update; false when it could not start
    std::function<bool(const QString& staging)> neustart;
};
TOnlineUpdateUmgebung& OnlineUpdateUmgebung();

// The check against the update server (stands where the update component did).
class TUpdatePruefung
{
public:
    QString url;
    QNetworkProxy proxy { QNetworkProxy::NoProxy };
    update::Steuerdatei steuerdatei;
    QString releaseLink;
    TUpdateVersion installiert, angeboten;
    QString fehler;

    // fetches and checks the control file; one of the results above. LASTCHECK advances
    // only after a completed check.
    unsigned char Pruefen();
};

// Writes one line to the update log (program folder "Logs/OnlineUpdate/YYYYMMDD.LOG").
void OnlineUpdateLog(const QString& zeile);

class TFO_OnlineUpdate01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_OnlineUpdate01(QWidget* parent = nullptr);
    ~TFO_OnlineUpdate01() override;

    unsigned char UpdatePruefErgebnis = upNichtGeprueft;
    bool NachPruefungGeoeffnet = false;
    int Ergebnis = 0; // 0 nothing done, 1 updated without restart, 2 the program must close

    QStackedWidget* Seiten = nullptr;
    QWidget *TabSheetPruefen, *TabSheetErgebnis, *TabSheetNeu, *TabSheetKomponenten, *TabSheetDownload, *TabSheetEnde;
    QLabel *LabelInstallierteVersion, *LabelUpdateVersion, *LabelHinweis, *LabelNeuesRelease, *LabelReleaseLink;
    QLabel *LabelSuche, *LabelNeuRelease;
    QTextBrowser* MemoNeu = nullptr;
    QListWidget* ListKomponenten = nullptr;
    QLabel* LabelDatei = nullptr;
    QProgressBar *ProgressBarDatei, *ProgressBarGesamt;
    QPushButton *ButtonAbbrechen, *ButtonWeiter, *ButtonEinstellungen;

    TUpdatePruefung Pruefung;

    void PruefeNeuesUpdate();
    void ErgebnisZeigen(); // the result step
    void Weiter();
    void Abbrechen();
    void Einstellungen();
    QString StagingOrdner() const;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void Verbindungseinstellungen();
    void NeuigkeitenLaden();
    void KomponentenLesen();
    void Herunterladen();
    void Beenden(int ergebnis);
    void EndeAktion();

    bool ersterLeerlauf_ = true;
    std::atomic<bool> abbrechen_ { false };
    bool laeuft_ = false;
    bool neustartNoetig_ = false;
    bool amEnde_ = false;
};

// Opens the wizard; AlreadyChecked starts the check at its first idle moment. 0, 1, 2 or 255.
int OnlineUpdate(bool AlreadyChecked);
// Checks silently and opens the wizard only when there is something to offer.
int UpdateVerfuegbar(bool AskUser, bool StartWithoutAsking, bool ConsiderNewRelease);
