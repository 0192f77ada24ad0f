#pragma once
// The line-item editor of quotes, orders and 1:1 invoices: a grid of the order lines in the
// document transaction with the article list beside it. Typed article numbers take the
// article's data and price, quantities go through the article's formula, every change
// recomputes the line and the document totals; the credit-limit and stock lines follow.
// The work of one run lies in the savepoint "RPos" of the document transaction.
#include "platform/ui/core/Frame.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace fb {
class Cursor;
class Field;
class Query;
class Transaction;
} // namespace fb
namespace positionen {
template<class Frame> struct ZeilenZustand;
}
namespace ui {
class ActionList;
class DataGrid;
class DataSource;
class GridView;
} // namespace ui
class TDataModuleVorgaenge;

class TFrameVorgangsPositionenBearbeiten : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameVorgangsPositionenBearbeiten(QWidget* parent = nullptr);
    ~TFrameVorgangsPositionenBearbeiten() override;

    // prepares the grid, the article list and blank lines for the engine's open document and
    // sets the savepoint "RPos"
    void Aktivieren();
    // tidies and renumbers the lines, regenerates a 1:1 invoice's lines and releases "RPos":
    // 1 lines changed, 0 nothing changed, 255 failed (rolled back to "RPos", shown)
    unsigned char Deaktivieren();

    // ---- state
    bool Aktiv() const { return aktiv_; }
    bool Geaendert() const { return geaendert_; }
    // the blank lines kept below the last line (settings file, [TempZeilen] AnzahlZeilen)
    int AnzahlZeilen() const { return anzahlZeilen_; }

    // ---- line operations (actions of the grid and the line-functions menu)
    void ZeileEinfuegen();
    void PositionLoeschen();
    void ZeileKopieren();
    void KopieEinfuegen();
    void ZeileNachOben();
    void ZeileNachUnten();
    // moves (or copies) the line sourceId to the place of the line numbered ziel (before it,
    // or after it when vor is false)
    void ZeileVerschieben(int ziel, int quellId, bool vor, bool kopieren);
    // the line sourceId dropped on the line at row zielZeile of the grid (with Ctrl: copied)
    void ZeileFallenLassen(int zielZeile, int quellId, bool kopieren);
    // the list's current article dropped on view row zielZeile: taken into the line when that
    // is the current one (false otherwise)
    bool ArtikelFallenLassen(int zielZeile);
    // renumbers the lines of the order 1..n in line order
    static void AuftragspositionenNummerieren(int auftragID, fb::Transaction& transaktion);
    void AktuelleAuftragspositionenNummerieren();
    // blank lines below the last
    void LeereZeilenAnfuegen(int anzahl = 1);
    // the grid scrolled: when its end is in view, one more blank line to type into
    void GridGescrollt();
    // "Stapel aus Artikelstamm holen...": the picker's articles into the lines after the last
    void StapelHolen();

    // ---- article list
    void ArtikelListenFilterSetzen();
    // type-ahead of the article-number cell: the list's number completing text, empty when none
    QString ArtikelnummerErgaenzen(const QString& text);
    // the list's current article into the current line
    void ArtikelAusListeUebernehmen();
    // the list positioned on the first number beginning with text (category reset when needed)
    bool ArtikellistePositionieren(const QString& text);

    // ---- the current line (the grid's focused row)
    // the price computation of the current line (skipped while the guard is set)
    void PreiseBerechnen();
    // the document totals into the headers, the credit line; the gross total
    double GesamtwertBerechnen();
    void ArtikelBestaendeSetzen(int artikelID);

    // ---- components (object names as the frame's component names)
    fb::Query* IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    fb::Query* IBOQueryArtikelnummerLookup;
    fb::Query* IBOQuerySUP_ARTICLES_UNITS;
    ui::DataSource* DataSourcePositionen;
    ui::DataSource* DataSourceArtikel;
    ui::DataGrid* cxGridPositionsBearbeitung;
    ui::GridView* cxGridPositionsBearbeitungDBTableView1;
    ui::DataGrid* cxGridArtikel;
    ui::GridView* cxGridArtikelDBTableView1;
    QCheckBox* CheckBoxArtikellisteEinblenden;
    QLabel* LabelKundenlimit;
    QLabel* LabelLagerbestand;
    QLabel* LabelFormelfehler;
    QLabel* LabelNettobetrag;
    QLabel* LabelBruttobetrag;
    QComboBox* ComboBoxPreisart;
    QWidget* PanelArtikelliste;
    QComboBox* ComboBoxArtikelKategorien;
    QLineEdit* RzEditSucheingabe;
    QCheckBox* CheckBoxAnzeigeEinzeilig;
    QPushButton* ButtonUebernehmen;
    QMenu* PopupMenuGrid;
    QMenu* PopupMenuZeilenFunktionen;
    QAction *ActionNeuePosition, *ActionPositionLoeschen, *ActionZeileKopieren, *ActionKopierenEinfuegen,
        *ActionZeileNachOben, *ActionZeileNachUnten, *ActionStapelHolen, *ActionSpaltenDefinieren,
        *ActionAutoSpaltenbreite;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setupUi();
    void spaltenAnlegen();
    void preisSpaltenSetzen();
    void befehlszustaendeSetzen();
    TDataModuleVorgaenge& engine() const;
    fb::Transaction& transaktion() const;
    fb::Query& kopf() const; // the header query of the open document
    fb::Query& auftragskopf() const; // the order header
    bool brutto() const;
    double mwstSatz(int code, bool zumUmrechnen) const;
    int standardMwstCode() const;
    QString preisformat() const;
    QString einstellungsDatei() const;

    // data-set events
    void neueZeile(fb::Query& q);
    void zeileInitialisieren();
    void vorDemBuchen(fb::Query& q);
    void nachDemBuchen();
    void feldEreignisseBinden();
    void artikelnummerGeaendert();
    void eingabemengeGeaendert();
    void mengeGeaendert(double alt);
    double artikelpreisInPreisart(double netto, int mwstCode) const;
    int bestellvorschlagPruefen(int modus);
    void leereZeilenLoeschen();
    void rechnungPositionenErzeugen();
    void kreditlinieSetzen(double brutto);
    void artikellisteZeigen();
    void artikelzeileGewechselt();
    bool artikelnummerTaste(QWidget* editor, int taste);
    void artikelAusListeMitWeitergehen();
    QWidget* artikelnummerEditor(QWidget* parent);
    // the "Menge" cell of an article that asks for input values: a panel of the quantity and
    // the values; nullptr for the plain number editor
    QWidget* mengenEditor(QWidget* parent);
    void rowDrag(QObject* viewport, QEvent* e);
    // the state the shared line commands work on
    positionen::ZeilenZustand<TFrameVorgangsPositionenBearbeiten> zeilenZustand();
    void artikelZiehen(QEvent* e); // a row of the article list dragged

    bool aktiv_ = false;
    bool angebotAuftragModus_ = false;
    bool rechnungModus_ = false;
    bool geaendert_ = false;
    bool rechenSperre_ = false;
    bool beschaeftigt_ = false;
    bool formelArtikelVorhanden_ = false;
    bool mengeWirdZurueckgesetzt_ = false;
    int anzahlZeilen_ = 20;
    int zeilenHoehe_ = 30;
    int auftragID_ = 0;
    int zuletztGezeigterArtikel_ = -1;
    QVariant kopierteZeile_; // the ID of the remembered line
    QVariant fokusZeile_; // the ID of the line last initialised on a move
    bool typeAheadGemerkt_ = false;
    QString typeAheadPraefix_;
    QVariant vorigeArtikelnummer_;
    QTimer* blinken_;
    QPoint dragStart_;
    int dragZeile_ = -1;
    QPoint listeZiehStart_ { -1, -1 };
    std::unique_ptr<fb::Query> neukernTemp_;
};

namespace uFrameVorgangsPositionenBearbeiten {
// The filter of the article list for a category ("- alle -" for none) and a search text found
// in the description or the number ("?" one character); empty for no filter. The texts are
// quoted as filter literals ('' inside), which the data set binds as values.
QString ArtikelListenFilter(const QString& kategorie, const QString& suche);
// the caption of the category list's first entry
QString AlleKategorien();
} // namespace uFrameVorgangsPositionenBearbeiten
