#pragma once
// The line-item editor of quotes, orders and 1:1 invoices: a grid of the order lines in the
// document transaction with the article list beside it. Typed article numbers take the
// article's data and price, quantities go through the article's formula, every change
// recomputes the line and the document totals; the credit-limit and stock lines follow.
// The work of one run lies in the savepoint "RPos" of the document transaction.
#include "velmaro/documents/lines/uPositionenEditor.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QTimer;

class TFrameVorgangsPositionenBearbeiten : public positionen::ZeilenEditor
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
    // the blank lines kept below the last line (settings file, [TempZeilen] AnzahlZeilen)
    int AnzahlZeilen() const { return anzahlZeilen_; }

    // ---- line operations (actions of the grid and the line-functions menu; the rest are the
    // base's)
    void PositionLoeschen();
    // the list's current article dropped on view row zielZeile: taken into the line when that
    // is the current one (false otherwise)
    bool ArtikelFallenLassen(int zielZeile);
    // renumbers the lines of the order 1..n in line order
    static void AuftragspositionenNummerieren(int auftragID, fb::Transaction& transaktion);
    void AktuelleAuftragspositionenNummerieren();
    // "Stapel aus Artikelstamm holen...": the picker's articles into the lines after the last
    void StapelHolen();

    // ---- article list
    void ArtikelListenFilterSetzen();
    // type-ahead of the article-number cell: the list's number completing text, empty when none
    QString ArtikelnummerErgaenzen(const QString& text);
    // the list's current article into the current line
    void ArtikelAusListeUebernehmen() override;
    // the list positioned on the first number beginning with text (category reset when needed)
    bool ArtikellistePositionieren(const QString& text) override;

    // ---- the current line (the grid's focused row)
    // the price computation of the current line (skipped while the guard is set)
    void PreiseBerechnen() override;
    // the document totals into the headers, the credit line; the gross total
    double GesamtwertBerechnen() override;
    void ArtikelBestaendeSetzen(int artikelID);

    // ---- components (object names as the frame's component names)
    fb::Query* IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    fb::Query* IBOQueryArtikelnummerLookup;
    fb::Query* IBOQuerySUP_ARTICLES_UNITS;
    QLabel* LabelKundenlimit;
    QLabel* LabelLagerbestand;
    QLabel* LabelFormelfehler;
    QComboBox* ComboBoxPreisart;
    QLineEdit* RzEditSucheingabe;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setupUi();
    void spaltenAnlegen();
    void preisSpaltenSetzen();
    void befehlszustaendeSetzen();
    int kopfID() const override;
    int kopfNr() const override;
    fb::Query& kopf() const; // the header query of the open document
    fb::Query& auftragskopf() const; // the order header
    bool brutto() const;
    double mwstSatz(int code, bool zumUmrechnen) const;
    int standardMwstCode() const;
    QString preisformat() const;
    QString einstellungsDatei() const; // of the grid

    // data-set events
    void neueZeile(fb::Query& q) override;
    void zeileInitialisieren() override;
    void vorDemBuchen(fb::Query& q) override;
    void zeileBetreten(fb::Query& q) override;
    void feldEreignisseBinden();
    void artikelnummerGeaendert() override;
    void eingabemengeGeaendert();
    void mengeGeaendert(double alt);
    double artikelpreisInPreisart(double netto, int mwstCode) const;
    int bestellvorschlagPruefen(int modus);
    void rechnungPositionenErzeugen();
    void kreditlinieSetzen(double brutto);
    void artikellisteZeigen() override;
    void artikelzeileGewechselt();
    void artikelAusListeMitWeitergehen() override;
    void artikelnummerZurueck(QLineEdit* edit, const QString& vorher) override;
    void artikelnummerBestaetigen(QLineEdit* edit) override;
    QWidget* artikelnummerEditor(QWidget* parent);
    // the "Menge" cell of an article that asks for input values: a panel of the quantity and
    // the values; nullptr for the plain number editor
    QWidget* mengenEditor(QWidget* parent);
    void rowDrag(QObject* viewport, QEvent* e);
    void artikelZiehen(QEvent* e); // a row of the article list dragged

    bool angebotAuftragModus_ = false;
    bool rechnungModus_ = false;
    bool formelArtikelVorhanden_ = false;
    bool mengeWirdZurueckgesetzt_ = false;
    int anzahlZeilen_ = 20;
    int auftragID_ = 0;
    int zuletztGezeigterArtikel_ = -1;
    bool typeAheadGemerkt_ = false;
    QString typeAheadPraefix_;
    QTimer* blinken_;
    QPoint listeZiehStart_ { -1, -1 };
};

namespace uFrameVorgangsPositionenBearbeiten {
// The filter of the article list for a category ("- alle -" for none) and a search text found
// in the description or the number ("?" one character); empty for no filter. The texts are
// quoted as filter literals ('' inside), which the data set binds as values.
QString ArtikelListenFilter(const QString& kategorie, const QString& suche);
// the caption of the category list's first entry
QString AlleKategorien();
} // namespace uFrameVorgangsPositionenBearbeiten
