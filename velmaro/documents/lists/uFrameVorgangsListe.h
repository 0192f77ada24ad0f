#pragma once
// What every list of sales documents shares: the header with its title and search switch,
// the search bar with its rules per column kind, the grid with a main and a client view,
// the symbol legend, the footer buttons, the details below, the title with the number of
// entries, single and multiple selection, batch print and delete under the progress window,
// refresh-and-locate after an engine operation, client mode inside the customer list and the
// database event of the list's table.
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/Summaries.h"
#include "platform/ui/lists/ListFrame.h"
#include "velmaro/documents/lists/uVorgangsListenSpalten.h"

#include <QColor>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace fb {
class Query;
}
namespace ui {
class PageControl;
}

// the user group that may delete documents
constexpr int kAdministratorGruppe = 20;

class TFrameVorgangsListe : public ui::ListFrame
{
    Q_OBJECT
    // the details tab last shown (kept with the frame's settings)
    Q_PROPERTY(int DetailsSeite READ DetailsSeite WRITE SetDetailsSeite)
public:
    // what a list is made of: its name, table, event and the fields the search treats apart
    struct Art
    {
        QString Name; // "Rechnungen": FrameRechnungen.INI, GridFrameRechnungen.INI, title
        QString Datei; // the files' name where it differs from the title ("Auftraege")
        QString Ereignis; // "MOV_INVOICES"
        QString Sql; // the main data set
        QString Nummernfeld; // "INVNO": whole numbers only
        QString Datumsfeld; // "INVDATE": a valid date, equal
        QStringList Betragsfelder; // start with the number typed ("12,5": 12.5%)
        QString HauptView, ClientView; // section names of the layout file
        QString Drucktext, Loeschtext; // "Rechnungen werden gedruckt..."
        // the list a new document of the customer menu's "Neuer Vorgang" shows up in
        enum class Neu { Keine, Angebote, Auftraege, Rechnungen, Bestellungen } NeueVorgaenge = Neu::Keine;
        // the partner menus reach the supplier of SUPPLIERID in place of the customer of CUSTID
        bool Lieferanten = false;
    };

    TFrameVorgangsListe(const Art& art, ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameVorgangsListe() override;

    // ---- the main window's frame switch and the customer list's tab
    void Aktivieren(QWidget* panel);
    void Deaktivieren();
    // client mode: the embedded instance shows the documents of one customer
    void SetCustID(int kundeID);
    void ClientActivate();
    void ClientDeactivate();
    int ClientKundenID() const { return clientKundenID_; }
    bool ClientModus() const { return embedded(); }
    // enables the actions for the focused document and the user (AktionsFreigaben)
    virtual void ActionsEnablen();

    // ---- the shared steps
    void TitelAktualisieren();
    QString Titel() const;
    void SuchfelderAktualisieren();
    // Enter in the search edit; false when the input does not fit the column
    bool Suchen();
    void AlleAnzeigen();
    void SucheUmschalten();
    // the focused document (0 for none) and a field of its row
    int AktuelleID() const;
    QVariant Feld(const QString& name) const;
    bool MehrereMarkiert() const;
    // the list again with the focused row kept
    void Aktualisieren();
    // the list again, then the document with id is the only selected row
    void AktualisierenUndFinden(int id);
    // a new document through anlegen (its id into neu): everything shown first outside the
    // client view, then the list again with the new document selected when anlegen gave one
    // (result 1 or more); anlegen's result
    int NeuerVorgang(const std::function<int(int& neu)>& anlegen);
    // each selected document through drucken (no dialog) under the progress window
    void AlleDrucken(const std::function<void(int id)>& drucken);
    // after a single delete: the focus goes to the neighbour row
    void NachLoeschen(const QVariant& nachbar);
    // deleting is the administrator's: false (and the user told) for anyone else
    static bool LoeschrechtPruefen();
    // the focused document through loeschen (true: deleted), the focus then on its neighbour
    void EinzelnLoeschen(const std::function<bool(int id)>& loeschen);
    // after the question, each selected document through loeschen under the progress window,
    // then the list again; how many were kept, -1 when the question was declined
    int MarkierteLoeschen(const QString& frage, const std::function<bool(int id)>& loeschen);
    void DetailsUmschalten();
    int DetailsSeite() const;
    void SetDetailsSeite(int seite);

    // the column shows the legend's dot of its value's text
    static void SymbolzelleSetzen(ui::GridView* v, int spalte, const QList<QPair<QColor, QString>>& legende);

    // the filter of a search input in field, or the message that refuses it
    struct Suchfilter
    {
        QString Filter;
        QString Meldung, Titel; // not empty: refused
    };
    Suchfilter FilterFuer(const QString& feld, const QString& eingabe) const;

    std::unique_ptr<fb::Query> Liste;
    ui::DataSource* DataSourceListe = nullptr;
    ui::DataGrid* Grid = nullptr;
    ui::GridView* HauptView = nullptr;
    ui::GridView* ClientView = nullptr;
    QWidget* PanelFrameHeader = nullptr;
    QLabel* LabelTitel = nullptr;
    QToolButton* RzToolButtonSuchen = nullptr;
    QToolButton* RzToolButtonAlleAnzeigen = nullptr;
    QWidget* RzPanelSuche = nullptr;
    QLineEdit* RzEditSucheingabe = nullptr;
    QComboBox* RzComboBoxSuchfeld = nullptr;
    QWidget* PanelSymbole = nullptr;
    QPushButton* RzBitBtnDetails = nullptr;
    QPushButton* RzMenuButtonWeitereFunktionen = nullptr;
    ui::PageControl* PageControl1 = nullptr;
    ui::DetailsArea* Details = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    // the ways to reach the customer of the focused document, in both menus, filled for his
    // row each time a menu opens (one selected row only)
    struct Kundenmenues
    {
        QMenu *Anrufen = nullptr, *SMS = nullptr, *Brief = nullptr, *Email = nullptr, *Vorgang = nullptr;
    };
    Kundenmenues KundenmenuesPopup1, KundenmenuesPopup2;
    void KundenmenuesAnpassen(const Kundenmenues& m);

    QAction *ActionDrucken = nullptr, *ActionSeitenansicht = nullptr, *ActionKopieren = nullptr,
            *ActionDetails = nullptr, *ActionGeheZuKundenDetails = nullptr, *ActionSucheEinblenden = nullptr;

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

    // ---- what each list adds
    virtual std::vector<ui::GridColumn> Spalten() const = 0;
    virtual std::vector<ui::SummaryItem> Summen() const = 0;
    // the client view's columns from the main view's
    virtual std::vector<ui::GridColumn> ClientSpalten() const;
    // the legend: picture colour and text per symbol
    virtual QList<QPair<QColor, QString>> Legende() const = 0;
    // the details tabs (pages of PageControl1) and loading them for the focused document
    virtual void DetailsAufbauen() = 0;
    virtual void DetailsLaden() = 0;
    virtual void DetailsSchliessen() = 0;
    // the enabling rule the lists share: the actions of mitDokument need a focused document,
    // "Löschen" also the administrator where only he deletes; "Gehe zu Kunde..." needs a
    // focused document with a partner in partnerFeld (none: the list enables it itself), is
    // off in the client view, where the partner is the client, and shown only outside it
    struct Freigaben
    {
        QList<QAction*> mitDokument;
        bool loeschenNurAdmin = false;
        QString partnerFeld = QStringLiteral("CUSTID");
        bool partnerNurEinzeln = false; // "Gehe zu Kunde..." off while several rows are selected
    };
    virtual Freigaben AktionsFreigaben() const { return {}; }
    // the list's own actions after the shared rule (da: a document is focused)
    virtual void EigeneActionsEnablen(ui::ActionList& /*a*/, bool /*da*/) { }
    // the actions shown for one selected row only
    virtual QList<QAction*> Einzelaktionen() const = 0;
    virtual QList<QAction*> MenueAktionen() const = 0;
    // the details open again at activation when they were open before
    virtual bool DetailsWiederOeffnen() const { return true; }
    // the list was (re)loaded: activated, refreshed, searched or shown in full again
    virtual void ListeGeladen() { }
    // the view whose visible stored columns the search offers
    virtual ui::GridView* SuchSpaltenView() const { return HauptView; }
    // the range of user-defined field ids (first of five)
    virtual int IndividuelleFelderErsteID() const = 0;
    // client mode: keeps the partner id and shows only the documents whose column feld holds it
    // (the customer's CUSTID, the supplier's SUPPLIERID)
    void PartnerFiltern(const QString& feld, int partnerID);
    // the first user-defined field id of a list whose documents carry the quotes' and orders'
    // fields along the chain when option 120 says so, else their own (eigene)
    static int IndividuelleFelderDerKette(int eigene);
    void IndividuelleFelderPruefen();

    // a details tab with a read-only grid over q (view: the layout section's name); the tab's
    // layout, for what goes below the grid
    QVBoxLayout* DetailsGridSeite(const QString& name, const QString& caption, const QString& view, fb::Query& q,
        std::vector<ui::GridColumn> spalten, ui::GridView*& gridView);

    // the list's action with this function key, or nullptr
    QAction* AktionFuerTaste(const QKeyEvent& k) const;
    QAction* aktion(const char* name, const QString& text, const QKeySequence& taste, std::function<void()> fn);
    // the actions every list names alike: "Neu..." F10 (when neu is given), "Bearbeiten..." F11
    // and "Löschen" F12
    void BearbeitenAktionen(
        std::function<void()> neu, std::function<void()> bearbeiten, std::function<void()> loeschen);
    // "Seitenvorschau..." F7 and "Drucken..." F8, both through drucken(vorschau)
    void DruckAktionen(std::function<void(bool vorschau)> drucken);
    // "Weitere Funktionen..." on its key: the menu of the footer's menu button
    void WeitereFunktionenAktion(const QKeySequence& taste);
    // "Gehe zu Kunde...": the customer of the focused document in the customer list
    void KundenAktion();
    void AuswahlGeaendert();

    Art art_;
    std::unique_ptr<fb::Query> kunde_;
    bool sucheAusgefuehrt_ = true;
    bool datenAktualisierung_ = false;
    int clientKundenID_ = 0;

private:
    // the parts of the frame in the order createFrame builds them (which is the focus order)
    void KopfAufbauen(QVBoxLayout* layout);
    void SucheAufbauen(QVBoxLayout* layout);
    void ListeAufbauen(QWidget* oben, QVBoxLayout* obenLayout);
    void FussAufbauen(QWidget* oben, QVBoxLayout* obenLayout);
    void DetailsBereichAufbauen(QVBoxLayout* layout, QWidget* oben);
    void MenuesAufbauen();
};

// The one instance of a list class the main window shows: made on the first activation with
// the main window (or the host given) as its host, kept until the program frees it.
class TListenInstanz
{
public:
    using Erzeugen = std::function<TFrameVorgangsListe*(ui::FrameHost* host)>;
    TListenInstanz(int frameNummer, QString name, Erzeugen erzeugen);

    TFrameVorgangsListe* Frame() const { return frame_.data(); }
    // false always (the frame register's protocol)
    bool Aktivieren(QWidget* panel, ui::FrameHost* host);
    bool Deaktivieren();
    void Freigeben();
    // enters the frame in the main window's frame register
    void Registrieren();
    // switches the main window to the frame: the frame when it is shown, else nullptr
    TFrameVorgangsListe* Zeigen();
    // switches to the frame, focuses the document with id (column filters cleared), opens it
    // through bearbeiten and shows the list again with it as the only selected row
    void DokumentAnzeigen(int id, const std::function<void(int id)>& bearbeiten);

private:
    int nummer_;
    QString name_;
    Erzeugen erzeugen_;
    QPointer<TFrameVorgangsListe> frame_;
};

// The one instance of the document list F: F gives its number in the main window's frame
// register (kFrameNummer) and its name there (kRegisterName).
template<class F> class TListe
{
public:
    static TListenInstanz& Instanz()
    {
        static TListenInstanz i(F::kFrameNummer, QString::fromLatin1(F::kRegisterName),
            [](ui::FrameHost* host) -> TFrameVorgangsListe* { return new F(host); });
        return i;
    }
    static F* Frame() { return static_cast<F*>(Instanz().Frame()); }
    // the frame in panel (made with host, else the main window, on first use); false always
    static bool Aktivieren(QWidget* panel, ui::FrameHost* host = nullptr) { return Instanz().Aktivieren(panel, host); }
    static bool Deaktivieren() { return Instanz().Deaktivieren(); }
    static void Freigeben() { Instanz().Freigeben(); }
};
