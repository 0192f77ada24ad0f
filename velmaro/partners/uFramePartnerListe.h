#pragma once
// The customer list (frame 1) and the supplier list (frame 27) of the main window: the
// partners of the archive mode with search strip, letter bar and count title, and the
// actions on one partner (new, edit, delete, archive) through the partner dialogs.
#include "platform/ui/lists/ListFrame.h"

#include <QSet>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QPushButton;
class QVBoxLayout;
namespace fb {
class Query;
}
namespace ui {
class DetailsArea;
class PageControl;
class LetterBar;
class SearchBar;
}

class TFramePartnerListe : public ui::ListFrame
{
    Q_OBJECT
public:
    enum Art { kKunden = 0, kLieferanten = 1 };

    TFramePartnerListe(Art art, ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFramePartnerListe() override;

    Art art() const { return art_; }

    std::unique_ptr<fb::Query> IBOQueryListe;
    ui::DataSource* DataSourceListe = nullptr;
    ui::DataGrid* cxGrid1 = nullptr;
    ui::GridView* GridViewListe = nullptr;
    ui::SearchBar* SearchBarListe = nullptr;
    ui::LetterBar* LetterBarListe = nullptr;
    QPushButton* ButtonAlleAnzeigen = nullptr;
    QAction* ActionArchivieren = nullptr;
    QAction* ActionAktivereAlleArchivierten = nullptr;
    QAction* ActionStammblatt = nullptr;
    QAction* ActionVorgaenge = nullptr;
    QAction* ActionKopieren = nullptr;
    QAction* ActionKopierenBearbeiten = nullptr;
    QAction* ActionArchivierenDatum = nullptr;
    // the context menu of the list with the ways to reach the focused partner, rebuilt for
    // his row each time it opens (MenuBrief: customers only)
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QPushButton* ButtonWeitere = nullptr;
    QMenu* MenuAnrufen = nullptr;
    QMenu* MenuSMS = nullptr;
    QMenu* MenuBrief = nullptr;
    QMenu* MenuEmail = nullptr;
    QMenu* MenuVorgang = nullptr;
    // the details below the list; the tabs of the document lists are filled by their subsystems
    ui::PageControl* PageControlDetails = nullptr;
    ui::DetailsArea* Details = nullptr;
    // covers the details while the list has no partner
    QLabel* PanelKeineDetails = nullptr;
    // the articles the customer bought in his orders, or the articles assigned to the supplier
    std::unique_ptr<fb::Query> IBOQueryArtikel;
    ui::DataSource* DataSourceArtikel = nullptr;
    ui::GridView* GridViewArtikel = nullptr;
    // suppliers: the focused assigned article in the article form (also its double-click)
    QAction* ActionArtikelBearbeiten = nullptr;
    QAction* ActionPreview = nullptr;
    // the calendar history of the partner, filtered by the kinds of documents ticked
    std::unique_ptr<fb::Query> IBOQueryHistorie;
    ui::DataSource* DataSourceHistorie = nullptr;
    ui::GridView* GridViewHistorie = nullptr;
    std::vector<QCheckBox*> CheckBoxVorgaenge;
    QAction* ActionKalenderNeu = nullptr;
    QAction* ActionKalenderBearbeiten = nullptr;
    QAction* ActionKalenderLoeschen = nullptr;

    // the steps of the main window's frame switch
    void Activate(QWidget* panel);
    void Deactivate();

    // Enter in the search field: filters by the chosen column; false on input that does not
    // fit the column (the message is shown, the list stays unfiltered)
    bool Suchen();
    void AlleAnzeigen();
    // the partner of the focused row, 0 for none
    int AktuelleID() const;

    void Neu();
    void Bearbeiten();
    void Loeschen();
    // archives the focused partner, or activates it again when it is archived
    void ArchivierenUmschalten();
    void AlleArchiviertenAktivieren();
    // copies the focused partner and focuses the copy; bearbeiten opens it in its dialog.
    // The copy's id, 0 when nothing was copied.
    int Kopieren(bool bearbeiten);
    // asks the cut-off date and archives every partner not in use since then
    void InaktiveArchivieren();
    // fills the communication menus for the focused partner
    void KommunikationAnpassen();
    // the history shows the entries of the kinds ticked; plain entries always
    void AnzeigeVonVorgaengenAktualisieren();
    void KalenderNeu();
    void KalenderBearbeiten();
    void KalenderLoeschen();
    void ArtikelBearbeiten();
    // the columns of the individual fields in use may be shown under their names, the
    // others are hidden
    void IndividuelleFelderPruefen();
    // clears the filters, opens the details and focuses the partner
    void DetailsAnzeigen(int id);

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QString tabelle() const;
    // the search text fits a number column (customer or supplier number, discount)
    bool zahlGueltig() const;
    void aktionenAnpassen();

    // the parts of the list, made in this order
    void listeAnlegen(QVBoxLayout* layout);
    QHBoxLayout* fussAnlegen(QVBoxLayout* layout);
    void menuesAnlegen(QHBoxLayout* fuss);
    void listeVerbinden();
    // the tabs below the list: documents folder, articles and history with its calendar actions
    void detailsAufbauen();
    void artikelSeiteAnlegen();
    void historieSeiteAnlegen();
    QGroupBox* vorgaengeAnlegen(QWidget* seite);
    void detailsWechselVerbinden();
    // the browser on the details tab seite for the focused partner's folder
    void dokumenteZeigen(int seite);
    // (re)reads the article tab for the focused partner
    void artikelLaden();
    // the details of the active tab follow the focused partner
    void detailsLaden();
    void historieLaden();
    void historieSchliessen();
    void historieAktionenAnpassen();
    void artikelAktionenAnpassen();
    // the texts and colours of the history's "Art" column (the entry's label colour)
    void historieFarbenFuellen();
    QString historieDatei() const;

    Art art_;
    int dokumenteSeite_ = -1;
    int artikelSeite_ = -1;
    int historieSeite_ = -1;
    // the colours the history's "Art" column knows, shown on their colour
    QSet<int> historieFarben_;
    QStackedWidget* detailsStapel_ = nullptr;
    // the focused partner's row that the communication menus' entries refer to
    std::unique_ptr<fb::Query> zeile_;
};

// the frames of the main window (one each per process), created on first activation
TFramePartnerListe* FrameKunden();
TFramePartnerListe* FrameLieferanten();
// host: the main window when null
void FrameKundenActivate(QWidget* panel, ui::FrameHost* host = nullptr);
void FrameKundenDeactivate();
void FrameLieferantenActivate(QWidget* panel, ui::FrameHost* host = nullptr);
void FrameLieferantenDeactivate();
// the partner is not archived (ARCHIV 0 or below, or empty)
bool KundeSichtbar(int id);
bool LieferantSichtbar(int id);
// switches the main window to the list and focuses the partner, asking first to show the
// archived data when the partner is archived and only active data are shown
void FrameKundenKundenDetailsAnzeigen(int id);
void FrameLieferantenLieferantenDetailsAnzeigen(int id);
// forgets both frames (tests)
void PartnerListenFreigeben();
// registers frames 1 and 27 with the main window
void PartnerListenRegistrieren();
