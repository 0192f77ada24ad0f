// The business program velmaro.
#ifdef VELMARO_DESKTOP
#include "platform/desktop/OpenWith.h"
#include "platform/desktop/Workbook.h"
#endif
#ifdef VELMARO_BERICHTSDIAGRAMME
#include "platform/report/charts/ChartPainter.h"
#endif
#include "platform/rtl/ProgramFolder.h"
#include "velmaro/articles/MyCalcInterpreterFunctions.h"
#include "velmaro/articles/uArtikelEinkaufspreise.h"
#ifdef VELMARO_BANKING
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/banking/online/uPaydrel.h"
#endif
#ifdef VELMARO_BANKING_WORKBENCH
#include "velmaro/banking/workbench/uFO_KontoAuswaehlen01.h"
#include "velmaro/banking/workbench/uWorkbenchDienste.h"
#endif
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeitenDM.h"
#ifdef VELMARO_FIBUEXPORT
#include "velmaro/bookkeeping/export/uFO_FibuExport01.h"
#endif
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKontenDM.h"
#ifdef VELMARO_STEUERVORDRUCKE
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/bookkeeping/taxforms/uFR_Steuervordrucke01.h"
#endif
#ifdef VELMARO_ELSTER
#include "velmaro/bookkeeping/elster/uElsterDienste.h"
#include "velmaro/bookkeeping/elster/uFO_ELSTERSchnittstelle01.h"
#include "velmaro/bookkeeping/elster/uUN_ElsterSteuernummernPruefung.h"
#include "velmaro/core/uAnwendungslayout.h"
#include "velmaro/core/uProgrammPfade.h"
#endif
#include "velmaro/core/Velmaro.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uDemodatenAnpassen.h"
#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uFormMainBefehle.h"
#include "velmaro/core/uFormMainWerte.h"
#include "velmaro/core/uFormMorvikService.h"
#include "velmaro/core/uFormServerWaehlen.h"
#ifdef VELMARO_STARTSEITE
#include "velmaro/core/uFrameHeute02.h"
#endif
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uVerbindungPruefen.h"
#include "velmaro/dbadmin/uFormDatenbankRegistrieren.h"
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/documents/engine/uAuftragAnlegen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#ifdef VELMARO_KOMMUNIKATION
#include "velmaro/output/uKommunikationDienste.h"
#endif
#ifdef VELMARO_PORTO
#include "velmaro/output/uFO_STAMPITDM.h"
#endif
#ifdef VELMARO_VORLAGENDESIGNER
#include "velmaro/dbadmin/uUpdateSchritte_4.h"
#include "velmaro/dbadmin/uUpdateSchritte_5.h"
#include "velmaro/output/uFormReportVorlagen.h"
#include "velmaro/output/uReportVorlagenLader.h"
#endif
#ifdef VELMARO_BRIEFPAPIER
#include "velmaro/output/uBriefpapierDienste.h"
#endif
#ifdef VELMARO_AUSGABE
#include "velmaro/output/uDataModulePaketscheinDruck.h"
#include "velmaro/output/uSonderaktionen.h"
#endif
#ifdef VELMARO_DATENAUSTAUSCH
#include "velmaro/interchange/uImportDienste.h"
#ifdef VELMARO_ARBEITSMAPPENIMPORT
#include "velmaro/interchange/workbook/uFormExcelImport.h"
#endif
#endif
#ifdef VELMARO_BERICHTSLISTEN
#include "velmaro/reports/uReportListen.h"
#ifdef VELMARO_DIAGRAMME
#include "velmaro/reports/uFR_AllgemeineEntwicklung01.h"
#include "velmaro/reports/uFR_Auftragseingangsdiagramme01.h"
#include "velmaro/reports/uFR_Kostendiagramme01.h"
#include "velmaro/reports/uFR_Umsatzdiagramme01.h"
#endif
#endif
#ifdef VELMARO_DATENEXPORT
#include "velmaro/interchange/export/uDataModuleWinDataSchnittstelle.h"
#include "velmaro/interchange/export/uExportDienste.h"
#endif
#ifdef VELMARO_LAUFZETTEL
#include "velmaro/documents/screens/uFormLaufzettelDrucken.h"
#endif
#ifdef VELMARO_VORGANGSLISTEN
#include "velmaro/documents/screens/uFormLieferscheinerstellung.h"
#include "velmaro/documents/screens/uFormMeldungKomplettlieferung.h"
#include "velmaro/documents/screens/uFormTextFunktionBearbeiten.h"
#include "velmaro/documents/screens/uFormVorgangSerie.h"
#include "velmaro/documents/screens/uFormVorgangsTexte.h"
#include "velmaro/documents/screens/uFrameABOVorgaenge.h"
#include "velmaro/documents/screens/uFrameAngebote.h"
#include "velmaro/documents/screens/uFrameAuftraege.h"
#include "velmaro/documents/screens/uFrameBriefe.h"
#include "velmaro/documents/screens/uFrameLieferscheine.h"
#include "velmaro/documents/screens/uFrameRechnungen.h"
#include "velmaro/documents/screens/uKundenVorgangslisten.h"
#include "velmaro/documents/screens/uVorgangsMaskenDienste.h"
#endif
#ifdef VELMARO_PARTNERLISTEN
#include "velmaro/core/uFormEingabeParameter.h"
#include "velmaro/partners/uFO_Stammblatt.h"
#include "velmaro/partners/uFormKundenSuche.h"
#include "velmaro/partners/uFrameDokumente.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/partners/uPartnerDienste.h"
#endif
#ifdef VELMARO_USTIDPRUEFUNG
#include "velmaro/partners/uFO_UstIDCheck01.h"
#include "velmaro/partners/uPartnerDienste.h"
#endif
#ifdef VELMARO_ARTIKELLISTE
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uFrameArtikel.h"
#endif
#ifdef VELMARO_ARTIKELZEICHNUNGEN
#include "velmaro/articles/uFormArtikelZeichnungen.h"
#endif
#ifdef VELMARO_STAMMDATEN
#include "velmaro/partners/uFormStammdatenTextbausteine.h"
#include "velmaro/partners/uStammdatenBefehle.h"
#endif
#ifdef VELMARO_ONLINEUPDATE
#include "velmaro/settings/uOnlineUpdateDienste.h"
#include "velmaro/settings/uUN_VoskDataServiceInternetFunktionen.h"
#endif
#ifdef VELMARO_FIRMENDATEN
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uFinanzaemter.h"
#include "velmaro/settings/uFormEinstellungen.h"
#include "velmaro/settings/uFormEinstellungenMandant.h"
#include "velmaro/settings/uKonfigurationDienste.h"
#ifdef VELMARO_BANKING
#include "velmaro/banking/accounts/uFormEinstellungenBanking.h"
#endif
#endif
#ifdef VELMARO_VORGANGSMENUES
#include "velmaro/documents/engine/uVorgangsDienste.h"
#endif
#ifdef VELMARO_BESTELLFENSTER
#include "velmaro/partners/uFormLieferantenDialog.h"
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFormLagerUebersicht.h"
#include "velmaro/purchasing/screens/uFormLagerbewegungenBearbeiten.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/purchasing/screens/uFrameBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellvorschlaege.h"
#include "velmaro/purchasing/screens/uFrameLagerbestaende.h"
#include "velmaro/purchasing/screens/uFrameLagerbewegungen.h"
#include "velmaro/purchasing/screens/uFrameProduktionsliste.h"
#include "velmaro/purchasing/screens/uLagerlisten.h"
#ifdef VELMARO_LAGERLISTEN
#include "velmaro/reports/uFO_ListenvorschauDM.h"
#endif
#ifdef VELMARO_DATENAUSTAUSCH
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#endif
#endif
#ifdef VELMARO_EINKAUF
#include "velmaro/purchasing/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/uEinkaufLagerDienste.h"
#endif
#ifdef VELMARO_ZAHLUNGEN
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uZahlungenDienste.h"
#endif
#ifdef VELMARO_ZAHLUNGSEINGAENGE
#include "velmaro/core/uKontenplanDienste.h"
#include "velmaro/receivables/uFormKassenbuch.h"
#include "velmaro/receivables/uFrameKassenbuch.h"
#include "velmaro/receivables/uFrameMahnwesen.h"
#include "velmaro/receivables/uFrameZahlungseingang.h"
#include "velmaro/reports/uFO_ListenvorschauDM.h"
#endif
#ifdef VELMARO_LASTSCHRIFTEN
#include "velmaro/receivables/uFormLastschriftVerarbeitung.h"
#include "velmaro/receivables/uFrameLastschriften.h"
#ifdef VELMARO_BANKING
#include "velmaro/banking/accounts/uFormEinstellungenBanking.h"
#endif
#ifdef VELMARO_BANKING_ONLINE
#include "platform/banking/uPaydrelTresor.h"
#include "velmaro/banking/online/uOnlineDienste.h"
#include "velmaro/banking/online/uPaydrel.h"
#endif
#endif
#ifdef VELMARO_KALENDER
#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/calendar/uFrameKalender.h"
#endif
#ifdef VELMARO_SEITENANSICHT
#include "velmaro/documents/screens/uFormRechnungBearbeiten.h"
#include "velmaro/documents/screens/uFormVorgangsdruck.h"
#include "velmaro/output/uDokumentAusgabe.h"
#include "velmaro/output/uFrameSeitenansicht.h"

#include <QAction>
#include <QFrame>
#include <QVBoxLayout>
#endif

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

#ifdef VELMARO_SEITENANSICHT
// The document windows' page view: the output's page view with its output sequence attached.
class Seitenansicht : public TSeitenansicht
{
public:
    explicit Seitenansicht(QWidget* parent)
        : TSeitenansicht(parent)
        , f_(new output::TFrameSeitenansicht(*DataModuleVorgaenge, this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(f_);
        new output::TDokumentAusgabe(*f_, *DataModuleVorgaenge);
        connect(f_, &output::TFrameSeitenansicht::reportKlick, this, &TSeitenansicht::reportKlick);
    }
    bool Anzeigen(Beleg beleg, int id, bool bearbeitbar, const QString& modus, fb::Transaction* t) override
    {
        switch (beleg) {
        case Beleg::Angebot:
            f_->AngebotAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Auftrag:
            f_->AuftragAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Lieferschein:
            f_->LieferscheinAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Rechnung:
            f_->RechnungAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::RechnungAlsLieferschein:
            f_->RechnungAlsLieferscheinAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Brief:
            f_->BriefAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Bestellung:
            f_->BestellungAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::MahnungenOffeneRechnungen:
            f_->MahnungenOffeneRechnungenAnzeigen(t, modus);
            break;
        case Beleg::MahnungenKundenKonten:
            f_->MahnungenKundenKontenAnzeigen(t, modus);
            break;
        }
        return f_->Bericht() != nullptr;
    }
    void DruckAusfuehren(Druck druck) override
    {
        const char* const namen[] = { "ActionDrucken", "ActionDruckenOhneSpeichern", "ActionVerstecktDrucken",
            "ActionVerstecktDruckenOhneSpeichern" };
        if (auto* a = f_->findChild<QAction*>(QLatin1String(namen[int(druck)])))
            a->trigger();
    }
    void ReportAktualisieren() override { f_->RechnungReportAktualisieren(); }
    void BearbeitungZeigen(bool an) override { zeigen("PanelBearbeitung", an); }
    void TextvorlageZeigen(bool an) override { zeigen("PanelTextVorlage", an); }

private:
    void zeigen(const char* panel, bool an)
    {
        if (auto* p = f_->findChild<QFrame*>(QLatin1String(panel)))
            p->setVisible(an);
    }

    output::TFrameSeitenansicht* f_;
};
#endif

// The login brings a client database of another version to the program's one through the
// schema update.
bool schemaAktualisieren()
{
    if (!DataModuleMain)
        return false;
    dbadmin::UpdateKontext k;
    k.verbindung = &DataModuleMain->IB_ConnectionMain;
    k.datenbankNummer = AktuelleDatenbankNummer;
    if (Global && Global->Anwendungslayout)
        k.anwendungsnameKurz = Global->Anwendungslayout->AnwendungsnameKurz;
    if (Global && Global->Anwendungsparameter)
        k.sicherungVorUpdate = Global->Anwendungsparameter->SicherungVorUpdate();
    // the scripts live in the program folder, or beside the executable in a build tree
    const QString eigene = rtl::programFolder() + QStringLiteral("sql/");
    if (!QFileInfo(eigene).isDir())
        k.sqlOrdner = rtl::executableFolder() + QStringLiteral("sql/");
    return dbadmin::VersionPruefen(k);
}

// A repair of the service console in an update window of its own on the program's connection.
bool reparatur(bool (*routine)(dbadmin::UpdateKontext&))
{
    if (!DataModuleMain)
        return false;
    dbadmin::UpdateKontext k;
    k.verbindung = &DataModuleMain->IB_ConnectionMain;
    k.datenbankNummer = AktuelleDatenbankNummer;
    return routine(k);
}

} // namespace

int main(int argc, char** argv)
{
#ifdef VELMARO_ONLINEUPDATE
    // the program restarted by the online update installs the staged files first
    if (const auto installiert = OnlineUpdateAnwenden(argc, argv))
        return *installiert;
#endif
    HauptfensterDiensteEinrichten();
#ifdef VELMARO_STARTSEITE
    StartseiteRegistrieren();
#endif
#ifdef VELMARO_VORGANGSLISTEN
    AngeboteFrameRegistrieren();
    AuftraegeFrameRegistrieren();
    LieferscheineFrameRegistrieren();
    BriefeFrameRegistrieren();
    ABOVorgaengeFrameRegistrieren();
    // the series dialog of a recurring invoice
    VorgangSerieRegistrieren();
    RechnungenFrameRegistrieren();
    // the question how an order or quote is delivered and invoiced
    VorgaengeDienste().Anzeigen_FormMeldungKomplettlieferung = Anzeigen_FormMeldungKomplettlieferung;
    // the partial delivery of an order onto a new delivery note
    VorgaengeDienste().Teillieferung = [](int auftragID, int lieferscheinID, const QString& aufrufer) {
        return Teillieferung(auftragID, lieferscheinID, aufrufer) ? 1 : 0;
    };
#ifdef VELMARO_LAUFZETTEL
    // the routing sheets of an order: the order list's action and the order editor's button
    VorgaengeDienste().LaufzettelDrucken = LaufzettelDrucken;
#endif
#ifdef VELMARO_SEITENANSICHT
    // the page view of the print windows
    SeitenansichtErzeugen() = [](QWidget* parent) { return new Seitenansicht(parent); };
    VorgangsdruckEinrichten();
    // the document editor of the open quote, order, delivery note, invoice or letter
    VorgangsEditorEinrichten();
#ifdef VELMARO_FIRMENDATEN
    // "Individuelle Felder definieren..." of the editor: the kind's user-field group
    ::IndividuelleFelderDefinieren()
        = [](int gruppe) { return ::Anzeigen(nullptr, 1, static_cast<signed char>(gruppe)); };
#endif
#endif
    // the intro and closing texts of the open document
    VorgangsMaskenDienste().RechungsEinleitungstextBearbeiten = [] { return int(RechungsEinleitungstextBearbeiten()); };
    VorgangsMaskenDienste().RechungsSchlusstextBearbeiten = [] { return int(RechungsSchlusstextBearbeiten()); };
#ifdef VELMARO_BESTELLFENSTER
    // the purchase-order window, and the supplier writer of its address frame
    VorgaengeDienste().BestellungZeigen = BestellungZeigen;
    // "weitere Lieferantendaten...": the supplier dialog in the order's transaction
    BestellMaskenDienste().LieferantBearbeiten
        = [](int id, fb::Transaction& t) { uFormLieferanten::Bearbeiten(id, &t); };
    // the stock-movement dialog (partial goods receipt of the order window) and the movement
    // list of the article list and form
    VorgaengeDienste().LagerbewegungenNeu = LagerbewegungenNeu;
    VorgaengeDienste().BestellungAuswahlAnzeigen = BestellungAuswahlAnzeigen;
#ifdef VELMARO_ARTIKELLISTE
    {
        static QPointer<QWidget> lagerbewegungenSeite;
        ArtikelFensterDienste().LagerbewegungenAktivieren = [](QWidget* seite, int id, fb::Transaction* t) {
            lagerbewegungenSeite = seite;
            LagerbewegungenSeiteAktivieren(seite, id, 0, t);
        };
        ArtikelFensterDienste().LagerbewegungenDeaktivieren
            = [] { LagerbewegungenSeiteDeaktivieren(lagerbewegungenSeite.data()); };
        ArtikelFensterDienste().LagerbewegungenZeigen
            = [](int id, fb::Transaction* t) { LagerbewegungenZeigen(id, 0, t); };
    }
    // "Aktuellen Bestand erfassen..." of the article form asks for the counted stock
    ArtikelFensterDienste().LagerbestandEingeben = [](int, double bestand, double& gezaehlt) {
        double wert = bestand;
        if (EingabeLagerbastand(wert) != 1)
            return false;
        gezaehlt = wert;
        return true;
    };
#endif
    // the stock levels (frame 32) and the production planning list (frame 15) with their lists
    LagerbestaendeFrameRegistrieren();
    ProduktionslisteFrameRegistrieren();
#ifdef VELMARO_LAGERLISTEN
    LagerlistenDienste().ListeAusgeben
        = [](const report::PipelineSet& daten, const QString& vorlage, const QString& liste, bool vorschau) {
              TListenPipelines p;
              p.p1 = daten.all().empty() ? nullptr : daten.all().front();
              vorschau ? SeitenvorschauAnzeigen(p, vorlage, liste) : BerichtDrucken(p, vorlage, liste);
          };
#endif
#ifdef VELMARO_DATENAUSTAUSCH
    BestellMaskenDienste().LieferantenAnlegen = LieferantenAnlegen;
#endif
#ifdef VELMARO_FIRMENDATEN
    uFormBestellungen::IndividuelleFelderDefinieren() = [] { return ::Anzeigen(nullptr, 1, fgBestellungen); };
#endif
#endif
#ifdef VELMARO_STAMMDATEN
    // "Bedingung einfügen..." of the text-module editor
    TextbausteinDienste().TextFunktionNeu = [] { return TextFunktionNeu(); };
#endif
#endif
#ifdef VELMARO_PARTNERLISTEN
    PartnerListenRegistrieren();
#ifdef VELMARO_VORGANGSLISTEN
    KundenVorgangslistenRegistrieren();
#endif
#ifdef VELMARO_BESTELLFENSTER
    // the purchase orders and proposals, as frames 28 and 29 and as tabs of the supplier list
    BestellungenFrameRegistrieren();
    BestellvorschlaegeFrameRegistrieren();
    LieferantenEinkaufslistenRegistrieren();
#endif
    // the second text of the parameter dialog's search is a partner number
    FormEingabeParameterDienste().KundenLieferantenSuche
        = [](const QString& text, const QString& nummer, int art, fb::Transaction* t) {
              return uFormKundenSuche::KundenLieferantenSuche(text, nummer.toInt(), art, t);
          };
    PartnerDienste().DokumenteZeigen = FrameDokumenteActivateAusForms;
    PartnerDienste().DokumenteFreigeben = FrameDokumenteDeactivateAusForms;
    PartnerDienste().StammblattZeigen = [](int art, int id) {
        art == 0 ? KundenstammblattSeitenansicht(id) : LieferantenstammblattSeitenansicht(id);
    };
#endif
#ifdef VELMARO_USTIDPRUEFUNG
    UstIdUmgebung().Programmversion = QString::fromLatin1(ProgrammSchemaVersion);
    PartnerDienste().UstIdPruefen
        = [](const QString& ustId, const QString& eigeneUstId, bool dialogZeigen, bool ergebnisZeigen,
              QString& ergebnis) { UstIDPruefen(ustId, eigeneUstId, dialogZeigen, ergebnis, ergebnisZeigen); };
#endif
#ifdef VELMARO_ARTIKELLISTE
    ArtikelListeRegistrieren();
#ifdef VELMARO_ARTIKELZEICHNUNGEN
    // the drawings of an article, from the article list and the article form
    ArtikelFensterDienste().ZeichnungenBearbeiten
        = [](fb::Transaction* t, int id) { uFormArtikelZeichnungen::Bearbeiten(id, t); };
#endif
#ifdef VELMARO_EINKAUF
    // a saved article gets its purchase proposals checked, asking allowed
    ArtikelFensterDienste().BestellvorschlagPruefen
        = [](fb::Transaction* t, int id) { return BestellvorschlagArtikelPruefenErzeugen(t, id, true); };
    // the article form's purchase page: proposals not yet ordered and the booked stock count
    ArtikelFensterDienste().BestellvorschlagMenge = AnzahlArtikelInDenBestellvorschlaegenErmitteln;
    ArtikelFensterDienste().BestandAktualisieren
        = [](fb::Transaction* t, int id, const QString& grund, double alt, double neu) {
              return ArtikelbestandAktualisieren(t, id, grund, alt, neu, true);
          };
#endif
    // the revenue accounts of an article are chosen from the chart of accounts
    ArtikelFensterDienste().KontoWaehlen = [](QString& konto) {
        int nummer = konto.toInt();
        const int ergebnis = uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 0, nummer);
        if (ergebnis >= 1)
            konto = QString::number(nummer);
        return ergebnis;
    };
#ifdef VELMARO_FIRMENDATEN
    ArtikelFensterDienste().IndividuelleFelderDefinieren = [] { return ::Anzeigen(nullptr, 1, fgArtikel); };
#endif
#endif
#ifdef VELMARO_KALENDER
    calendar::KalenderRegistrieren();
#ifdef VELMARO_PARTNERLISTEN
    // the history below the customer and supplier lists edits through the calendar's dialog
    PartnerDienste().KalenderEintragNeu = [](int art, int partnerId, int& id) {
        return art == 0
            ? calendar::cxShowEventEditorNeu(id, partnerId, calendar::Herkunft::Kundenliste)
            : calendar::cxShowEventEditorNeuFuerLieferant(id, partnerId, calendar::Herkunft::Lieferantenliste);
    };
    PartnerDienste().KalenderEintragBearbeiten = [](int art, int id) {
        return calendar::cxShowEventEditorByID(
            id, art == 0 ? calendar::Herkunft::Kundenliste : calendar::Herkunft::Lieferantenliste);
    };
#endif
#endif
    DataModuleMainDienste().VersionPruefen = schemaAktualisieren;
    DataModuleMainDienste().DatenAnpassen = [] { uDemodatenAnpassen::DatenAnpassen(); };
    HauptfensterDienste().Mandantenverwaltung = uFormDatenbankRegistrieren::Mandantenverwaltung;
    DataModuleMainDienste().VerbindungPruefen
        = [](const QString& server) { return DataModuleMain && VerbindungPruefen(*DataModuleMain, server); };
    AnwendungsstartDienste().ServerWaehlen = uFormServerWaehlen::ServerWaehlen;
    VerbindungPruefenDienste().ServerWaehlen = [] { return ServerWaehlen(); };
    AnwendungsstartDienste().DataModuleVorgaengeErzeugen = uDataModuleVorgaenge::DataModuleVorgaengeErzeugen;
    AnwendungsstartDienste().DataModuleVorgaengeFreigeben = uDataModuleVorgaenge::DataModuleVorgaengeFreigeben;
    VorgaengeDienste().Rechnen
        = [](const QStringList& namen, const QList<double>& werte, const QString& formel, QString& text,
              QString& meldung, double& wert) { return Rechnen(namen, werte, formel, text, meldung, wert); };
    VorgaengeDienste().ArtikelpreisErmitteln = ArtikelpreisErmitteln;
    VorgaengeDienste().AuftragAnlegen = AuftragAnlegen;
#ifdef VELMARO_VORGANGSMENUES
    VorgangsDiensteEinrichten();
#endif
#ifdef VELMARO_EINKAUF
    EinkaufLagerDiensteEinrichten();
    // the purchasing engine works on the main connection: it goes before the connection does
    AnwendungsstartDienste().DataModuleVorgaengeFreigeben = [] {
        DataModuleEinkaufLagerFreigeben();
        uDataModuleVorgaenge::DataModuleVorgaengeFreigeben();
    };
#endif
#ifdef VELMARO_ZAHLUNGSEINGAENGE
    ZahlungseingangFrameRegistrieren();
    KassenbuchFrameRegistrieren();
    MahnwesenFrameRegistrieren();
    // the cash book's pickers: the chart of accounts and the booking categories
    KassenbuchDienste().KontoWaehlen = [](int konto) { return KontoAuswaehlen(konto); };
#ifdef VELMARO_BANKING_WORKBENCH
    KassenbuchDienste().KategorieWaehlen = [](int kategorie, int ohne) {
        int konto = kategorie;
        QString text;
        return banking::KontoAuswaehlenAnzeigen(konto, text, ohne, false, false) == 1 ? text : QString();
    };
#endif
    ZahlungseingangDienste().ListeAusgeben
        = [](const report::PipelineSet& daten, const QString& vorlage, const QString& liste, bool vorschau) {
              // the list's pipelines in their order (a list has five at most)
              TListenPipelines p;
              std::shared_ptr<report::Pipeline>* plaetze[] = { &p.p1, &p.p2, &p.p3, &p.p4, &p.p5 };
              for (size_t i = 0; i < daten.all().size() && i < 5; ++i)
                  *plaetze[i] = daten.all()[i];
              vorschau ? SeitenvorschauAnzeigen(p, vorlage, liste) : BerichtDrucken(p, vorlage, liste);
          };
#ifdef VELMARO_LASTSCHRIFTEN
    // the direct debits (frame 24) and their run: its printed list, the banking settings and
    // the banking engine
    LastschriftenFrameRegistrieren();
    LastschriftDienste().ListeAnzeigen
        = [](const report::PipelineSet& daten, const QString& vorlage, const QString& liste) {
              TListenPipelines p;
              p.p1 = daten.all().empty() ? nullptr : daten.all().front();
              SeitenvorschauAnzeigen(p, vorlage, liste);
          };
#ifdef VELMARO_BANKING
    LastschriftDienste().BankingEinstellungenZeigen
        = [] { return uFormEinstellungenBanking::BankingEinstellungenZeigen(); };
#endif
#ifdef VELMARO_BANKING_ONLINE
    LastschriftDienste().ZahlungenSenden
        = [](const banking::TBankverbindung& konto, const banking::TOnlineParams& parameter, const QString& zugangsArt,
              const banking::TZahlungen& zahlungen) {
              return banking::uPaydrel::ZahlungenSenden(
                  banking::OnlineMandant(), banking::TresorOrdner(), konto, parameter, zugangsArt, zahlungen);
          };
#endif
#endif
#ifdef VELMARO_DATENEXPORT
    // the payments list's exchange with the outside banking program
    ZahlungseingangDienste().OPOSAusfuehren = [](int) { return WinDataOPOSAusfuehren(); };
#endif
#endif
#ifdef VELMARO_ZAHLUNGEN
    ZahlungenDiensteEinrichten();
    // the statement-line module works on the main connection: it goes before the connection does
    AnwendungsstartDienste().DataModuleVorgaengeFreigeben
        = [vorher = AnwendungsstartDienste().DataModuleVorgaengeFreigeben] {
              FO_ZahlungenDMFreigeben();
              if (vorher)
                  vorher();
          };
#endif
    bookkeeping::KontenplanDiensteEinrichten();
#ifdef VELMARO_BANKING
    banking::BankingDiensteEinrichten();
#endif
#ifdef VELMARO_BANKING_ONLINE
    banking::BankingOnlineDiensteEinrichten();
#endif
#ifdef VELMARO_BANKING_WORKBENCH
    banking::BankingWorkbenchEinrichten();
#endif
    bookkeeping::FibuEinstellungenDiensteEinrichten();
#ifdef VELMARO_FIBUEXPORT
    bookkeeping::FibuExportDiensteEinrichten();
#endif
#ifdef VELMARO_STEUERVORDRUCKE
    SteuervordruckeFrameRegistrieren();
    // after an online update from the ELSTER wizard the program ends as when the user closes it
    SteuervordruckeFrameDienste().HauptfensterSchliessen = [] {
        if (FormMain)
            FormMain->close();
    };
#ifdef VELMARO_FIRMENDATEN
    SteuerVordruckeDienste().FinanzamtLesen = [](const QString& bufaNr, TFinanzamtDaten& amt) {
        const TFinanzaemter& t = FinanzamtSuche();
        const int zeile = t.ZeileVon(bufaNr);
        if (zeile < 0)
            return false;
        amt = { t.Wert(zeile, QStringLiteral("Finanzamtsname")), t.Wert(zeile, QStringLiteral("Strasse")),
            t.Wert(zeile, QStringLiteral("PLZ")), t.Wert(zeile, QStringLiteral("Ort")) };
        return true;
    };
#endif
#endif
#ifdef VELMARO_STAMMDATEN
    StammdatenBefehleEinrichten();
#endif
    ServiceDienste().GeneratorsAktualisieren = [] { return reparatur(dbadmin::GeneratorsAktualisieren); };
    ServiceDienste().NextRemindDateAktualisieren = [] { return reparatur(dbadmin::NextRemindDateAktualisieren); };
    ServiceDienste().LieferscheindatumAktualisieren = [] { return reparatur(dbadmin::LieferscheindatumAktualisieren); };
    ServiceDienste().DELDATEinRechnungspositionenAktualisieren
        = [] { return reparatur(dbadmin::DELDATEinRechnungspositionenAktualisieren); };
#ifdef VELMARO_ONLINEUPDATE
    OnlineUpdateDiensteEinrichten();
#endif
#ifdef VELMARO_FIRMENDATEN
    KonfigurationDiensteEinrichten();
    KonfigurationFirmendatenDienste().SchritteEinsetzen = EinstellungsSchritteEinsetzen;
    MenueDienste().Dialoge[QStringLiteral("ActionEinstellungenMandant")]
        = [] { return MandantenEinstellungenBearbeiten() ? 1 : 0; };
    MenueDienste().Dialoge[QStringLiteral("ActionEinstellungen")] = [] { return EinstellungenBearbeiten() ? 1 : 0; };
#ifdef VELMARO_PARTNERLISTEN
    EinstellungenKundenSuche() = [] { return uFormKundenSuche::KundenLieferantenSuche(QString(), 0, 0); };
#endif
#ifdef VELMARO_BANKING
    KonfigurationFirmendatenDienste().BankingEinstellungenZeigen
        = [] { return uFormEinstellungenBanking::BankingEinstellungenZeigen(); };
    EinstellungenBankverbindungen() = [](int& konto) {
        return int(uFormBankverbindungen::BankverbindungenBearbeiten(-100, QString(), 2, nullptr, konto, false, false));
    };
#endif
#endif
#ifdef VELMARO_ELSTER
    elster::ElsterDiensteEinrichten(
        [] {
            return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameLang
                                                      : QString::fromLatin1(TAnwendungslayout::StandardNameLang);
        },
        QString::fromLatin1(ProgrammSchemaVersion));
    MenueDienste().Dialoge[QStringLiteral("ActionElsterTeilnahmeErklaerung")] = elster::TeilnahmeErklaerungDrucken;
    SteuerVordruckeDienste().ElsterExport = elster::ElsterExport;
    {
        // the ELSTER wizard: update check, online update and internet functions
        auto& e = elster::ElsterAssistentDienste();
        e.UpdateVerfuegbar = [] {
            const auto& h = HauptfensterDienste();
            return h.UpdateVerfuegbar ? h.UpdateVerfuegbar(false, false, false, 0) : 0;
        };
        e.OnlineUpdate = [](bool geprueft) {
            const auto& h = HauptfensterDienste();
            return h.OnlineUpdate ? h.OnlineUpdate(geprueft) : 0;
        };
#ifdef VELMARO_ONLINEUPDATE
        e.InternetVerbindung = Vosk_InternetVerbindung;
        e.InternetZugangKonfiguriert = Vosk_InternetZugangKonfiguriert;
        e.InternetVerbindungAufbauen = Vosk_InternetVerbindungAufbauen;
        e.InternetVerbindungAbbauen = Vosk_InternetVerbindungAbbauen;
        e.InternetZugangKonfigurieren = Vosk_InternetZugangKonfigurieren;
#endif
        // the update needs the program ended once the open windows have returned
        e.ProgrammBeenden = [] {
            if (FormMain)
                QMetaObject::invokeMethod(FormMain, "close", Qt::QueuedConnection);
        };
    }
#ifdef VELMARO_FIRMENDATEN
    KonfigurationFirmendatenDienste().IstSteuernummerKorrekt
        = [](const QString& nummer, int finanzamt, QString& formatiert) {
              QString meldung;
              return elster::IstSteuernummerKorrekt(nummer, finanzamt, meldung, formatiert,
                  [](int amt) { return FinanzamtSuche().ZeileVon(QString::number(amt)) >= 0; });
          };
#endif
#endif
#ifdef VELMARO_KOMMUNIKATION
    output::KommunikationDiensteEinrichten();
#endif
#ifdef VELMARO_DATENAUSTAUSCH
    interchange::ImportDiensteEinrichten();
#ifdef VELMARO_ARBEITSMAPPENIMPORT
    // "Datenimport": the wizard for customers (0) and articles (1); the active list is refreshed after it
    MenueDienste().Dialoge[QStringLiteral("Kundenimport")] = [] {
        ImportAssistentenZeigen(0);
        return 1;
    };
    MenueDienste().Dialoge[QStringLiteral("Artikelimport")] = [] {
        ImportAssistentenZeigen(1);
        return 1;
    };
#endif
#endif
#ifdef VELMARO_DATENEXPORT
    ExportDiensteEinrichten();
#endif
#ifdef VELMARO_BRIEFPAPIER
    output::BriefpapierDiensteEinrichten();
#endif
#ifdef VELMARO_VORLAGENDESIGNER
    MenueDienste().Dialoge[QStringLiteral("ActionVorlagenDesigner")] = [] {
        output::ReportVorlagenZeigen(QString(), QStringLiteral("04"));
        return 0;
    };
    dbadmin::ReportVorlagenFelderErsetzen = output::ReportVorlagenFelderErsetzen;
    dbadmin::ReportVorlagenBriefMemoDurchRTFErsetzen = output::ReportVorlagenBriefMemoDurchRTFErsetzen;
#endif
#ifdef VELMARO_PORTO
    HauptfensterDienste().StampItBereitstellen = [] {
        QString meldung;
        const int r = output::TFO_STAMPITDM::Bereitstellen(QStringLiteral("QVA"), 5, meldung);
        if (r == 1)
            output::TFO_STAMPITDM::DiensteEinrichten();
        return r;
    };
    HauptfensterDienste().StampItMenueFuellen = [](QMenu* menu) {
        if (output::TFO_STAMPITDM* m = output::TFO_STAMPITDM::Instanz())
            m->MainMenueItemFuellen(menu);
    };
#endif
#ifdef VELMARO_BERICHTSLISTEN
    ReportListenEinrichten();
#endif
#ifdef VELMARO_DIAGRAMME
    DiagrammFramesEinrichten();
    KostendiagrammeFrameRegistrieren();
    AuftragseingangsdiagrammeFrameRegistrieren();
    AllgemeineEntwicklungFrameRegistrieren();
#endif
#ifdef VELMARO_AUSGABE
    GlobalDienste().SonderaktionenRegistrieren = output::SonderaktionenRegistrieren;
    GlobalDienste().SonderaktionenDeregistrieren = output::SonderaktionenDeregistrieren;
    output::PaketscheinDruckDienst()
        = [](fb::Transaction* t, int art, int id) { return int(output::PaketscheinDruck(t, art, id)); };
#endif
#ifdef VELMARO_BERICHTSDIAGRAMME
    report::ChartPainter::install();
#endif
#ifdef VELMARO_DESKTOP
    desktop::installSpreadsheetExport();
    MenueDienste().DateiOeffnen = desktop::openFile;
    MenueDienste().AdresseOeffnen = desktop::openUrl;
#endif
    return VelmaroProgramm(argc, argv);
}
