#pragma once
// The open-invoice picker "Offene Rechnungen / Offene Kundenkonten": where a received amount
// belongs, one invoice, one customer account, or one credit-card payment term with its
// invoices of a period.
#include "platform/memtable/MemTable.h"
#include "platform/ui/core/DialogBase.h"

#include <QDate>
#include <QString>

class QDateEdit;
class QLabel;
class QRadioButton;
namespace fb {
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
class PageControl;
} // namespace ui

// marks of the invoice number and id outputs for a customer account and a card term
constexpr int kMarkeKundenkonto = -1000;
constexpr int kMarkeKreditkarte = -2000;

// What the picker hands back, by the tab that was active on "OK".
struct TOffeneRechnungenAuswahl
{
    int RechnungsNr = 0; // INVNO, or a mark
    int RechnungsID = 0; // ID, or a mark
    int KundeID = 0;
    QString KundeName;
    double Gesamtbetrag = 0; // the invoice's total, of the open invoices, of the card's invoices
    double OffenerBetrag = 0; // the rest, or the account's open amount without credit (not set for cards)
    double BezahlterBetrag = 0;
    int AnzahlRechnungen = 0;
    bool Kundenkonto = false;
    int ZahlungsbedingungID = 0; // the card's payment term
    QDate ZeitraumVon, ZeitraumBis; // the card period
};

// The card period preset for a day: the first and the last day of the previous month.
void KreditkartenZeitraum(const QDate& heute, QDate& von, QDate& bis);

class TFormZahlungseingangRechnungsUebersicht : public ui::DialogBase
{
    Q_OBJECT
public:
    // all queries run in transaktion; heute presets the card period
    TFormZahlungseingangRechnungsUebersicht(bool nurRechnungen, bool nurOffene, bool nurKundenkonten,
        fb::Transaction& transaktion, double betrag, const QDate& heute, QWidget* parent = nullptr);

    // fills the outputs from the current row of the active tab
    void AuswahlUebernehmen(TOffeneRechnungenAuswahl& a) const;

    // the rows behind the three grids
    memtable::Table Rechnungen, Kundenkonten, Kreditkarten;

    QLabel *LabelBetrag = nullptr, *LabelBetragWert = nullptr;
    ui::PageControl* PageControl = nullptr;
    QWidget *TabSheetRechnungen = nullptr, *TabSheetKundenkonten = nullptr, *TabSheetKreditkarten = nullptr;
    QRadioButton *RadioButtonAlleRechnungen = nullptr, *RadioButtonOffeneRechnungen = nullptr,
                 *RadioButtonBereich = nullptr;
    QRadioButton *RadioButtonOffeneKundenkonten = nullptr, *RadioButtonAlleKundenkonten = nullptr;
    QDateEdit *DateEditVon = nullptr, *DateEditBis = nullptr;
    ui::DataGrid *GridRechnungen = nullptr, *GridKundenkonten = nullptr, *GridKreditkarten = nullptr;
    ui::GridView *GridRechnungenView = nullptr, *GridKundenkontenView = nullptr, *GridKreditkartenView = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

    // the range of the third invoice filter (amount ± 5 %)
    double Untergrenze() const { return unten_; }
    double Obergrenze() const { return oben_; }

private:
    // the three pages: the invoices, the customer accounts, the credit card accounts
    void rechnungsSeiteBauen(double zahlungsbetrag);
    void kundenkontenSeiteBauen();
    void kreditkartenSeiteBauen(const QDate& heute);
    void RechnungenLaden();
    void RechnungsfilterAnwenden();
    void KundenkontenLaden();
    void KundenkontenfilterAnwenden();
    void KreditkartenLaden();
    void SeiteGewechselt(int seite);

    fb::Transaction& transaktion_;
    double unten_ = 0, oben_ = 0;
    ui::DataSource *quelleRechnungen_ = nullptr, *quelleKundenkonten_ = nullptr, *quelleKreditkarten_ = nullptr;
};

// Shows the picker for betrag with the tabs the flags allow (none given: the main
// transaction): 1 chosen with "OK" or a double click, 0 cancelled, 255 after an error (no
// message). The invoice number output is 0 unless a choice was made.
unsigned char OffeneRechnungenAnzeigen(bool nurRechnungen, bool nurOffene, bool nurKundenkonten,
    fb::Transaction* transaktion, double betrag, TOffeneRechnungenAuswahl& auswahl);
