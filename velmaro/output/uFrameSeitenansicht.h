#pragma once
// The page view of a sales document, purchase order or set of dunning letters: the live
// preview of the engine's report record through a template of the document's category, the
// template choice, the letter paper laid under the pages, the clickable editable data and
// the settings the later output reads. The output itself is the embedding window's: the
// frame's output actions call the slot DokumentAusgeben.
#include "velmaro/output/uBriefpapier.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TDataModuleVorgaenge;

namespace fb {
class Query;
class Transaction;
} // namespace fb

namespace report {
class PreviewWidget;
class Report;
struct HitRegion;
} // namespace report

namespace output {

class TDokumentAusgabe;

class TFrameSeitenansicht : public QWidget
{
    Q_OBJECT
    friend class TDokumentAusgabe; // the output sequence drives the frame's report and actions

public:
    // the frame shows what `engine` has loaded into its report record
    explicit TFrameSeitenansicht(TDataModuleVorgaenge& engine, QWidget* parent = nullptr);
    ~TFrameSeitenansicht() override;

    // --- show routines: the id and the transaction are not used; mode "PREVIEW" shows,
    // anything else prints at once without dialog
    void AngebotAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion);
    void AuftragAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion);
    void LieferscheinAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion);
    void RechnungAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion);
    void RechnungAlsLieferscheinAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion);
    void BriefAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion);
    void BestellungAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion);
    void MahnungenOffeneRechnungenAnzeigen(fb::Transaction* transaktion, const QString& modus);
    void MahnungenKundenKontenAnzeigen(fb::Transaction* transaktion, const QString& modus);

    // lists the templates of `ordner` and shows `vorlage` with `modus`
    void GetTemplates(const QString& ordner, const QString& vorlage, const QString& modus);
    // loads and shows (or prints) the template of the category: 1, or -1 on failure
    int ShowSelectedReport(const QString& vorlage, const QString& modus);
    // regenerates the preview after the document changed (another default template when
    // an invoice's total changed its sign)
    void RechnungReportAktualisieren();
    // lays the letter paper under the pages, or takes it away
    void LadeBriefpapier();
    void EntferneBriefpapier();
    // marks the editable data clickable and coloured while the engine's colouring is on
    void SetReportEvents();
    // sorts the report record by the template's "Sortierfeld", else by P_POSID
    void ReportSortierungSetzen();

    // handlers the document windows call directly
    void Schlutext1Click();
    void RzToolbarButtonMoveLastClick();

    // --- slots filled by the embedding window ----------------------------------------------
    // the output of the shown document: kind 0 to 4, recipient (kind 4), save flag
    std::function<void(int art, const QString& empfaenger, bool speichern)> DokumentAusgeben;
    // the text-module editor for letter texts ("definieren...")
    std::function<void()> TextvorlagenBearbeiten;
    // the postage component is installed (empty: it is not, and its buttons stay hidden)
    std::function<bool()> PortoVerfuegbar;
    // the postage feature is switched on (empty: the edition's switch)
    std::function<bool()> PortoFunktionAktiv;

    // --- state -------------------------------------------------------------------------------
    const QString& Kategorie() const { return FKategorie; }
    const QString& Vorlage() const { return FVorlage; }
    const QString& MailGeraet() const { return FMailGeraet; }
    int Kopien() const { return FKopien; }
    bool Bearbeitbar() const { return FBearbeitbar; }
    int Mahnungsart() const { return FMahnungsart; }
    bool RechnungAlsLieferschein() const { return FRechnungAlsLieferschein; }
    bool MitBriefpapier() const;
    report::Report* Bericht() const { return ppReportMain.get(); }
    report::PreviewWidget* Viewer() const { return ppViewer; }
    // the full path of the settings file of the frame
    static QString EinstellungsDatei();

    QString FDokumentname, FPDFDateiname, FMailEmpfaenger, FMailBetreff;
    int FAusgabeStatus = 0;
    bool FAusgabeLaeuft = false;
    // outputs that happened since the frame was built (printed, exported, mailed, faxed)
    int FAusgaben = 0;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

signals:
    // a click on editable data of the page (the data field's name)
    void reportKlick(const QString& feld);

private:
    struct Anzeige
    {
        const char* kategorie;
        int kopien;
        QString vorlage;
        bool textauswahl;
        TStandardVorlage standard; // taken when no default is named in the options
    };
    void anzeigen(const Anzeige& a, bool bearbeitbar, const QString& modus);
    QString letzteVorlage() const;
    double bruttoGesamt() const;
    fb::Query* kopfAbfrage() const;
    void vorlageMerken(const QString& vorlage);
    int ladenUndPruefen(const QString& datei);
    void erzeugen();
    void seitenKnoepfe(bool ersteSeite);
    void zoomKnoepfe();
    void zoomSetzen(int prozent);
    void klick(const report::HitRegion& region);
    void feldWeitergeben(QString feld);
    void popupVorbereiten();
    void einfaerbenUmschalten(bool an);
    void briefpapierUmschalten(bool an);
    void textvorlagenFuellen(bool binden);
    // the frame's widgets, made from the tables of its tool bar, side bar and page popup
    void aufbauen();
    void popupAnlegen();
    // the tool bar's, the viewer's and the edit panel's handlers
    void verbinden();
    struct Aufbau;

    // the show mode of the live preview
    static constexpr const char* kVorschau = "PREVIEW";
    // the zoom range of the buttons, in percent
    static constexpr int kZoomMin = 50, kZoomMax = 100;

    TDataModuleVorgaenge& engine_;
    std::unique_ptr<report::Report> ppReportMain;
    TBriefpapierUnterlage ppReportBriefpapier;
    QString datei_; // the file of the loaded template

    QString FKategorie, FVorlage, FMailGeraet;
    bool FVorlagenGeladen = false;
    int FKopien = 1;
    QString FKlickFeld;
    bool FBearbeitbar = false;
    unsigned char FMahnungsart = 0;
    bool FRechnungAlsLieferschein = false;

    report::PreviewWidget* ppViewer = nullptr;
    QToolButton *RzToolbarButtonZoomMinus = nullptr, *RzToolbarButtonZommPlus = nullptr,
                *RzToolbarButtonHoleSite = nullptr, *RzToolbarButtonSiteWidth = nullptr,
                *RzToolbarButton100Percent = nullptr;
    QToolButton *RzToolbarButtonMoveFirst = nullptr, *RzToolbarButtonMoveBack = nullptr,
                *RzToolbarButtonMoveFor = nullptr, *RzToolbarButtonMoveLast = nullptr;
    QLineEdit* edtReportPageNumber = nullptr;
    QComboBox* ComboBoxTemplates = nullptr;
    QToolButton* RzToolButtonBriefpapier = nullptr;
    QLabel* RzURLLabelVorlagenDesigner = nullptr;
    QToolButton *RzToolButtonMenuStampIt = nullptr, *RzToolButtonStampItEinfuegen = nullptr,
                *RzToolButtonStampItPortokasse = nullptr;
    QFrame* PanelFaxnummer = nullptr;
    QLabel* LabelFaxnummer = nullptr;
    QFrame* PanelBearbeitung = nullptr;
    QLabel* RzURLLabelWeitereDaten = nullptr;
    QToolButton* RzToolButtonEinfaerben = nullptr;
    QFrame* PanelTextVorlage = nullptr;
    QComboBox* RzDBLookupComboBoxTextvorlage = nullptr;
    QLabel* RzURLLabelTextVorlagenStamm = nullptr;
    QAction *ActionDrucken = nullptr, *ActionFax = nullptr, *ActionMail = nullptr, *ActionPDF = nullptr,
            *ActionSeite = nullptr;
    QAction *ActionVerstecktDrucken = nullptr, *ActionDruckenOhneSpeichern = nullptr,
            *ActionVerstecktDruckenOhneSpeichern = nullptr, *ActionStampItMenuButtonKlick = nullptr;
    QMenu *PopupMenuSeite = nullptr, *PopupMenuMail = nullptr, *PopupMenuStampIt = nullptr;
    QAction *Adresse1 = nullptr, *Artikel1 = nullptr, *Einleitungstext1 = nullptr, *Schlutext1 = nullptr,
            *WeitereDaten1 = nullptr, *Brieftext1 = nullptr, *AnschriftKopieren1 = nullptr;
    QMenu *KundenAnrufen1 = nullptr, *EMailSenden1 = nullptr;
};

} // namespace output
