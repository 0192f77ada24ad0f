#pragma once
// The incoming-payment editor "Zahlungseingänge": one received amount becomes a new payment
// group, assigned at once to one invoice, to the open invoices of a customer account or to the
// open invoices of a credit-card payment term in a period.
#include "platform/rtl/Money.h"
#include "platform/ui/core/DialogBase.h"

#include <QDate>
#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
struct TOffeneRechnungenAuswahl;
struct TSkontoBedingung;
namespace fb {
class Transaction;
}
namespace ui {
class DbDateEdit;
class DbNumberEdit;
} // namespace ui

// what Neu hands back when the user cancelled
constexpr int kZahlungseingangAbgebrochen = -1000;

class TFormZahlungseingang : public ui::DialogBase
{
    Q_OBJECT
public:
    enum TModus { zmKeiner, zmEinzelneRechnung, zmKundenkonto, zmKreditkarte };

    // every statement runs in transaktion; herkunft is the origin preset
    TFormZahlungseingang(fb::Transaction& transaktion, int herkunft, QWidget* parent = nullptr);

    // fixes the invoice of an invoice opening and prefills its open rest
    void FuerRechnung(int rechnungID, int rechnungsNr, int kundeID, double brutto, const QString& name, int status);

    // the matching ("Passende Rechnung finden..."): the picker, then its choice
    void PassendeRechnungFinden();
    void AuswahlAnwenden(const TOffeneRechnungenAuswahl& a);

    int Hauptzahlung() const { return hauptzahlung_; }
    int Differenzgruppe() const { return differenzgruppe_; }
    int Status() const { return status_; }
    bool Bestaetigt() const { return bestaetigt_; }
    TModus Modus() const { return modus_; }
    // a database error that ended the dialog (empty when none)
    const QString& Fehler() const { return fehler_; }

    ui::DbDateEdit* DateEditZahlungsdatum = nullptr;
    QComboBox* ComboBoxSachbearbeiter = nullptr;
    ui::DbNumberEdit* EditBetrag = nullptr;
    QLabel* LabelWaehrung = nullptr;
    QComboBox* ComboBoxHerkunft = nullptr;
    QPlainTextEdit* MemoAnmerkungen = nullptr;
    QLabel *LabelRechnungsnummerWert = nullptr, *LabelKundeWert = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionRechnungFinden = nullptr;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Zeile;
    double Betrag() const;
    int Herkunft() const;
    QDate Zahlungsdatum() const;
    QString Notiz() const;
    void AktionenPruefen();
    // one appended row of the run's group; its id
    int ZeileSchreiben(const Zeile& z);
    Zeile NeueZeile(int rechnungID, int kundeID, rtl::Money betrag) const;
    void StatusSetzen(int rechnungID, int status);
    void KassenbucheintragAnlegen(int zahlungID, int herkunft);
    double BereitsGezahlt(int rechnungID);
    // the cash discount of the invoice's payment term, for a payment on the editor's date
    TSkontoBedingung SkontoDerRechnung(int rechnungID);
    // the saving on "OK": false keeps the editor open
    bool Speichern();
    bool EinzelneRechnungSpeichern();
    void KundenkontoSpeichern();
    bool KreditkarteSpeichern();
    void RestVerrechnen(rtl::Money rest, int mwstCode);
    rtl::Money UnterzahlungDifferenzAnlegen(int art, int rechnungID, int rechnungsNr, double brutto, int kundeID);

    fb::Transaction& transaktion_;
    TModus modus_ = zmKeiner;
    int hauptzahlung_ = 0, differenzgruppe_ = 0;
    int rechnungID_ = 0, rechnungsNr_ = 0, kundeID_ = 0;
    double rechnungsbetrag_ = 0, zahlungsbetrag_ = 0;
    int zahlungsbedingung_ = 0;
    QDate von_, bis_;
    bool fuerRechnung_ = false;
    int status_ = 0;
    bool kassenbuchGestempelt_ = false;
    bool bestaetigt_ = false;
    QString benutzerName_;
    QString fehler_;
};

// Opens the editor for a new payment (none given: its own snapshot transaction, committed when
// confirmed). The run's main group id, or kZahlungseingangAbgebrochen when cancelled. Database
// errors pass to the caller (the own transaction is then rolled back).
int Neu(fb::Transaction* transaktion);

// Opens the editor for one invoice inside the document transaction (kundeID -1000 when the
// invoice has no stored customer): the invoice's payment state afterwards, the given one when
// nothing was set.
int Neu_NachZahlungsstatusaenderungInDerRechnung(int rechnungID, int rechnungsNr, int kundeID, double brutto,
    const QString& name, int status, fb::Transaction& transaktion);
