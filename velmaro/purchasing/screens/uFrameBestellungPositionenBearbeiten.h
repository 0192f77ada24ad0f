#pragma once
// The line editor of purchase orders: a grid of the open purchase order's lines in the
// document transaction with the purchasable articles beside it. A typed article number takes
// the supplier's article number, text and purchase price, quantities follow the supplier's
// order unit, every saved line recomputes the order's totals. The work of one run lies in
// the savepoint "BPos" of the document transaction.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/documents/lines/uPositionenEditor.h"

#include <QString>
#include <QStringList>

namespace uFrameBestellungPositionenBearbeiten {

// DELCOMPLETE of a line: 1 once something is delivered and at least the ordered quantity
int LieferungKomplett(double menge, double geliefert);

} // namespace uFrameBestellungPositionenBearbeiten

class TFrameBestellungPositionenBearbeiten : public positionen::ZeilenEditor
{
    Q_OBJECT
public:
    explicit TFrameBestellungPositionenBearbeiten(QWidget* parent = nullptr);

    // opens the lines of the engine's purchase order with 16 blank lines below them and sets
    // the savepoint "BPos"
    void Aktivieren();
    // drops the blank lines (one stays when nothing else is left), renumbers, releases "BPos":
    // 1 lines changed, 0 nothing changed, 255 failed (rolled back to "BPos", shown)
    unsigned char Deaktivieren();

    // ---- line operations (the rest are the base's)
    void PositionLoeschen();
    static void BestellpositionenNummerieren(int bestellungID, fb::Transaction& transaktion);
    void AktuelleBestellpositionenNummerieren();
    // "Stapel aus Artikelstamm holen...": the picked articles into the lines after the last
    void StapelHolen();

    // ---- article list
    void ArtikelAusListeUebernehmen() override;
    bool ArtikellistePositionieren(const QString& text) override;
    // the completion of a typed article number, empty when none
    QString ArtikelnummerErgaenzen(const QString& text);
    void KategorieGewaehlt();
    void IndividuelleFelderPruefen();

    // ---- the current line
    void PreiseBerechnen() override;
    // the order's totals into its header; the gross total (0 when the order is not found)
    double GesamtwertBerechnen() override;

    // the line query of the grid and the article list (the other components are the base's)
    fb::Query* IBOQueryMOV_PURCHASE_POSITIONS;
    fb::Query* IBOQueryArtikelliste;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setupUi();
    void spaltenAnlegen();
    void feldEreignisseBinden();
    int kopfID() const override;
    int kopfNr() const override;
    fb::Query& kopf() const;
    int standardMwstCode(int sonst) const;

    void neueZeile(fb::Query& q) override;
    void zeileInitialisieren() override;
    void vorDemBuchen(fb::Query& q) override;
    void artikelnummerGeaendert() override;
    void zeileBetreten(fb::Query& q) override;
    void mengeGeaendert(double alt);
    void losgroessePruefen();
    void artikellisteZeigen() override;
    void befehlszustaendeSetzen();
    void spaltenSperren();
    void kategorienLesen();
    void summenZeigen();
    void rowDrag(QEvent* e);
    void artikelAusListeMitWeitergehen() override;
    void artikelnummerZurueck(QLineEdit* edit, const QString& vorher) override;
    void artikelnummerBestaetigen(QLineEdit* edit) override;

    bool mengeZurueck_ = false;
    bool mwstBearbeitung_ = false;
    int bestellungID_ = 0;
    bool suchGemerkt_ = false;
    QString suchPraefix_;
    QStringList angeboteneErgaenzungen_;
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
