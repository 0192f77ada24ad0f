#pragma once
// The line editor of purchase orders: a grid of the open purchase order's lines in the
// document transaction with the purchasable articles beside it. A typed article number takes
// the supplier's article number, text and purchase price, quantities follow the supplier's
// order unit, every saved line recomputes the order's totals. The work of one run lies in
// the savepoint "BPos" of the document transaction.
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Frame.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace positionen {
template<class Frame> struct ZeilenZustand;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui
class TDataModuleVorgaenge;

namespace uFrameBestellungPositionenBearbeiten {

// the prices of one line after its discount (fields of the same names)
struct Preise
{
    double DISCOUNT = 0;
    double PRICE_AD = 0;
    double TOTAL = 0;
    double TOTAL_AD = 0;
};
// price p, quantity q and discount d in percent; totals rounded to cents (half away from zero)
Preise PreiseRechnen(double p, double q, double d);
// DELCOMPLETE of a line: 1 once something is delivered and at least the ordered quantity
int LieferungKomplett(double menge, double geliefert);

} // namespace uFrameBestellungPositionenBearbeiten

class TFrameBestellungPositionenBearbeiten : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameBestellungPositionenBearbeiten(QWidget* parent = nullptr);
    ~TFrameBestellungPositionenBearbeiten() override;

    // opens the lines of the engine's purchase order with 16 blank lines below them and sets
    // the savepoint "BPos"
    void Aktivieren();
    // drops the blank lines (one stays when nothing else is left), renumbers, releases "BPos":
    // 1 lines changed, 0 nothing changed, 255 failed (rolled back to "BPos", shown)
    unsigned char Deaktivieren();

    bool Aktiv() const { return aktiv_; }
    bool Geaendert() const { return geaendert_; }

    // ---- line operations
    void ZeileEinfuegen();
    void PositionLoeschen();
    void ZeileKopieren();
    void KopieEinfuegen();
    void ZeileNachOben();
    void ZeileNachUnten();
    // moves (or copies) the line quellId to the place of the line numbered ziel (before it,
    // or after it when vor is false); the caller renumbers
    void ZeileVerschieben(int ziel, int quellId, bool vor, bool kopieren);
    // the line quellId dropped on the grid's source row zielZeile (with Ctrl: copied)
    void ZeileFallenLassen(int zielZeile, int quellId, bool kopieren);
    static void BestellpositionenNummerieren(int bestellungID, fb::Transaction& transaktion);
    void AktuelleBestellpositionenNummerieren();
    void LeereZeilenAnfuegen(int anzahl = 1);
    void GridGescrollt();
    // "Stapel aus Artikelstamm holen...": the picked articles into the lines after the last
    void StapelHolen();

    // ---- article list
    void ArtikelAusListeUebernehmen();
    bool ArtikellistePositionieren(const QString& text);
    // the completion of a typed article number, empty when none
    QString ArtikelnummerErgaenzen(const QString& text);
    void KategorieGewaehlt();
    void IndividuelleFelderPruefen();

    // ---- the current line
    void PreiseBerechnen();
    // the order's totals into its header; the gross total (0 when the order is not found)
    double GesamtwertBerechnen();

    // the line query of the grid and the article list
    fb::Query* IBOQueryMOV_PURCHASE_POSITIONS;
    fb::Query* IBOQueryArtikelliste;
    ui::DataSource* DataSourcePositionen;
    ui::DataSource* DataSourceArtikel;
    ui::DataGrid* cxGridPositionsBearbeitung;
    ui::GridView* cxGridPositionsBearbeitungDBTableView1;
    ui::DataGrid* cxGridArtikel;
    ui::GridView* cxGridArtikelDBTableView1;
    QWidget* PanelArtikelliste;
    QCheckBox* CheckBoxArtikellisteEinblenden;
    QComboBox* ComboBoxArtikelKategorien;
    QCheckBox* CheckBoxAnzeigeEinzeilig;
    QPushButton* ButtonUebernehmen;
    QLabel* LabelNettobetrag;
    QLabel* LabelBruttobetrag;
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
    void feldEreignisseBinden();
    TDataModuleVorgaenge& engine() const;
    fb::Transaction& transaktion() const;
    fb::Query& kopf() const;
    QString einstellungsDatei() const;
    int standardMwstCode(int sonst) const;

    void neueZeile(fb::Query& q);
    void zeileInitialisieren();
    void vorDemBuchen(fb::Query& q);
    void leereZeilenLoeschen();
    void artikelnummerGeaendert();
    void mengeGeaendert(double alt);
    void losgroessePruefen();
    void artikellisteZeigen();
    void befehlszustaendeSetzen();
    void spaltenSperren();
    void kategorienLesen();
    void summenZeigen();
    void rowDrag(QEvent* e);
    // the state the shared line commands work on
    positionen::ZeilenZustand<TFrameBestellungPositionenBearbeiten> zeilenZustand();
    // the keys of the article-number cell and of the article list: true when handled
    bool artikelnummerTaste(QWidget* editor, int taste);
    void artikelAusListeMitWeitergehen();
    bool listenTaste(int taste);

    bool aktiv_ = false;
    bool geaendert_ = false;
    bool rechenSperre_ = false;
    bool beschaeftigt_ = false;
    bool mengeZurueck_ = false;
    bool mwstBearbeitung_ = false;
    int zeilenHoehe_ = 30;
    int bestellungID_ = 0;
    QVariant kopierteZeile_;
    QVariant fokusZeile_;
    bool suchGemerkt_ = false;
    QString suchPraefix_;
    QStringList angeboteneErgaenzungen_;
    QVariant vorigeArtikelnummer_; // the line's number before it was put in edit
    QPoint dragStart_;
    int dragZeile_ = -1;
    std::unique_ptr<fb::Query> neuZeilen_;
};

// "Positionen bearbeiten...": the line editor alone with "Schließen"
class TFormBestellPositionenBearbeiten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormBestellPositionenBearbeiten(QWidget* parent = nullptr);

    TFrameBestellungPositionenBearbeiten* FrameBestellungPositionenBearbeiten1;
    QAction* ActionSchliessen;
};

// edits the lines of the engine's open purchase order in the dialog: 1 lines changed, 0
// nothing changed, 255 failed
unsigned char BestellPositionenBearbeiten();
