#pragma once
// The cash book: an entry is an income or an expense of the till, kept as a payment row with the
// cash-book number. The dialog "Kassenbuch" enters and changes one entry; the balances of a month
// are the signed sums of the entries before its first and after its last day.
#include "platform/ui/core/DialogBase.h"

#include <QDate>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimeEdit;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class GradientPanel;
}

enum TKassenbuchArt { kaEinnahme = 1, kaAusgabe = 2 };

struct TKassenbuchSalden
{
    double Anfang = 0, Ende = 0;
};
// the balances at the start and end of the month for the cash book (the user's number)
TKassenbuchSalden KassenbuchSaldenBerechnen(int monat, int jahr, int kassenbuchID, fb::Transaction& transaktion);

// what the cash book calls of the bookkeeping pickers; empty: not offered
struct TKassenbuchDienste
{
    // the chart-of-accounts picker: above 0 the chosen account
    std::function<int(int konto)> KontoWaehlen;
    // the category picker: the chosen category's text, empty when nothing was chosen
    std::function<QString(int kategorie, int ohne)> KategorieWaehlen;
};
TKassenbuchDienste& KassenbuchDienste();

class TFormKassenbuch : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormKassenbuch(QWidget* parent = nullptr);
    ~TFormKassenbuch() override;

    // a new entry of the kind: its id, -1000 when cancelled, -1 after an error
    static int Neu(TKassenbuchArt art);
    // changes the entry: its id after OK, 0 when cancelled, -1 after an error. An entry handed to
    // the bookkeeping, a cancelled entry and a counter-entry are not changed (said so); the first
    // may be cancelled instead (then the counter-entry's id).
    static int Bearbeiten(int id);

    // whether the entries pass the four checks and the till holds enough for the entry (each
    // failure is shown, its field focused)
    bool Pruefen();

    QDateEdit* DateTimePickerDatum = nullptr;
    QTimeEdit* DateTimePickerZeit = nullptr;
    QLineEdit* DBEditBelegNr = nullptr;
    QComboBox* ComboBoxMwSt = nullptr;
    QDoubleSpinBox* DBEditBetrag = nullptr;
    QSpinBox* DBEditFibuKonto = nullptr;
    QLabel* LabelFibuKonto = nullptr;
    QLineEdit* EditKategorie = nullptr;
    QLabel* LabelKategorie = nullptr;
    QLineEdit* DBEditEmpfaenger = nullptr;
    QComboBox* ComboBoxSachbearbeiter = nullptr;
    QPlainTextEdit* DBMemoVerwendung = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionKonto = nullptr, *ActionKategorie = nullptr;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void KategorienLaden();
    // the drop-down of the category field: the standard and the extended tree
    void KategorieAufklappen();
    void KategorieGeaendert();
    void Uebernehmen();
    void Oeffnen(int id);
    bool kategorieSichtbar() const;
    // the lowest balance of the cash book from the entry's time on, with the entry as typed and
    // without the change; a balance below zero that the change makes lower is refused
    bool KassenbestandReicht();

    std::unique_ptr<fb::Transaction> IB_TransactionKassenbuch;
    std::unique_ptr<fb::Query> IBOQueryKassenbuch;
    TKassenbuchArt art_ = kaEinnahme;
    int mwstCode_ = -1;
    int kategorieID_ = 0;
    // the category texts of the extended set and their account ids ("Keine" = 0)
    QMap<QString, int> kategorien_;
    struct Kategorie
    {
        QString text, gruppe;
        int id = 0, prioritaet = 0;
    };
    QList<Kategorie> baum_; // by text
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// "Löschen" of an entry: a cash book only grows, so the entry is cancelled by a counter-entry of
// today (after asking); an invoice's cash payment is reversed among the incoming payments
// instead (said so). True when the counter-entry was written.
bool KassenbuchLoeschen(int id, int rechnungID, double betrag);

// Cancels the entry by a counter-entry of now in the entry's own group: the negated amount with
// the entry's account, VAT code, voucher and counterparty. Refused (shown) for an entry cancelled
// already or a counter-entry, or when the till cannot pay it back. fragen: ask first. The
// counter-entry's id, 0 when nothing was written.
int KassenbucheintragStornieren(int id, bool fragen);
