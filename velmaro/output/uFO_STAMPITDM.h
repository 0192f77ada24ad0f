#pragma once
// The postage module: created at start-up when the outside postage program is installed.
// It offers the postage menu, starts the postage program with its switches, places the
// franking mark into the document of the page view and asks on each print whether a
// sample or a paid mark is printed.
#include "platform/report/layout/Report.h"
#include "platform/ui/core/DialogBase.h"
#include "velmaro/output/uSTAMPITVerwaltung.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QAction;

namespace output {

// the question "Drucken": a sample mark first or the paid one
class TFO_STAMPITDruckDialog : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_STAMPITDruckDialog(QWidget* parent = nullptr);
    // 4 paid print, 2 sample print (also when closed without a button)
    int Wahl() const { return wahl_; }

    QAction *ActionTestdruck = nullptr, *ActionPortodruck = nullptr;

private:
    int wahl_ = 2;
};

class TStampMarke;

class TFO_STAMPITDM : public QObject
{
    Q_OBJECT
public:
    // the mark's place on the page and its size (mm)
    static constexpr double kLinks = 21, kOben = 56, kBreite = 90, kHoehe = 45;

    // creates the module unless it exists and checks the installation: 1 available, 0 not
    // installed, -1 the check failed, -2 the postage program is missing, -3 the module
    // could not be made. Any result but 1 frees the module again.
    static int Bereitstellen(const QString& anwendungsCode, int nummer, QString& meldung);
    // the module, or nullptr when postage is not available
    static TFO_STAMPITDM* Instanz();
    // frees the module and empties the page view's postage service
    static void Freigeben();
    // hands the module to the page view and the document output (after Bereitstellen gave 1)
    static void DiensteEinrichten();

    ~TFO_STAMPITDM() override;

    // the postage program the menu entries start
    const QString& Programm() const { return programm_; }

    // the entries of the main menu (program entries and the user service)
    void MainMenueItemFuellen(QMenu* menu);
    // every entry, for the page view's postage menu
    void PopupMenueFuellen(QMenu* menu);

    // the page view's shown report (nullptr before a template is loaded) and how the view
    // produces its preview again
    // and, when the address can be edited there, how the view edits it
    void SetView(
        report::Report* bericht, std::function<void()> neuErzeugen = {}, std::function<void()> adresseBearbeiten = {});
    // a click on the placed mark: "Adresse bearbeiten..." and the settings at the mouse,
    // when the view edits the address
    void MarkeGeklickt(const QPoint& position);
    void SetNeuLaden(bool an);
    // a page view goes: its report is forgotten when it is the shown one
    void BerichtFreigegeben(report::Report* bericht);
    // the report-record field of the recipient address
    void SetAdressFeld(const QString& feld) { adressFeld_ = feld; }
    // 0 no view, 1 no report, 2 no address element, 3 a mark can be placed, 4 placed
    int Einfuegestufe() const;

    // "STAMPIT einfügen" / "STAMPIT entfernen"
    void EinfuegenEntfernen();
    void Einstellungen();
    void RichtigFrankieren();
    // after each print with the print dialog: ask again at the next printed mark
    bool DruckenMitDialog();
    int DruckenBeendet(QString& meldung);
    void AdresseAktualisieren();
    // 0 ask, 2 sample print, 4 paid print, 3 stopped after an error
    int Druckwahl() const { return druckwahl_; }

    TSTAMPITVerwaltung& Verwaltung() { return *verwaltung_; }
    const std::shared_ptr<TStampMarke>& Marke() const { return marke_; }
    const QStringList& VersteckteElemente() const { return versteckt_; }

    // starts the postage program with its argument list (tests replace it)
    static std::function<bool(const QString& programm, const QStringList& argumente)>& ProgrammStarter();
    // the postage provider's user-service page
    static QString AnwenderserviceAdresse();

    // the menu of a click on the mark
    QMenu* PopupMenuMarke = nullptr;
    QAction* ActionAdresseBearbeiten = nullptr;
    QAction *ActionEinfuegen = nullptr, *ActionEinstellungen = nullptr, *ActionRichtigFrankieren = nullptr,
            *ActionPortokasse = nullptr, *ActionFrankieren = nullptr, *ActionJournal = nullptr,
            *ActionEinlieferungslisten = nullptr, *ActionOptionen = nullptr, *ActionAnwenderservice = nullptr;

private:
    friend class TStampMarke;
    TFO_STAMPITDM(const QString& anwendungsCode, int nummer);
    int installationPruefen(QString& meldung);
    int markePlatzieren(QString& meldung);
    void markeEntfernen();
    void elementeZeigen();
    void menueAktualisieren();
    void neuErzeugen();
    void programmStarten(const QString& schalter);
    // around each printed copy of the mark
    void vorDemDruck();
    void nachDemDruck();

    QString programm_;
    report::Report* bericht_ = nullptr;
    std::function<void()> neuErzeugen_, adresseBearbeiten_;
    QString adressFeld_ = QStringLiteral("M_ADDRESSCOMPLETE");
    QString absenderFeld_;
    std::shared_ptr<TStampMarke> marke_;
    const report::Band* markeBand_ = nullptr;
    QStringList versteckt_;
    int druckwahl_ = 0;
    std::unique_ptr<TSTAMPITVerwaltung> verwaltung_;
};

// the franking mark drawn into the page: the object's picture, or a note without object
class TStampMarke : public report::CustomComponent
{
public:
    explicit TStampMarke(TFO_STAMPITDM& modul)
        : modul_(modul)
    {
    }
    void paint(QPainter& p, const QRectF& rect, report::Target target) override;
    void beforeOutput(report::Target target, int copy) override;
    void afterOutput(report::Target target, int copy) override;

private:
    TFO_STAMPITDM& modul_;
};

} // namespace output
