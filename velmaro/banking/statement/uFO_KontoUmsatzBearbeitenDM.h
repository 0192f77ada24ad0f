#pragma once
// The engine under the statement screens: one statement line of MOV_BANKINGPAYMENTS and the
// payment rows (MOV_PAYMENTS) that assign it. Writes rows, removes them, keeps the payment
// state of every invoice touched through the receivables' state routine, proposes how a line
// is booked and offsets a customer's money against the customer's open invoices.
//
// All work runs in one transaction: the caller's, or the module's own snapshot transaction,
// which only then is committed or rolled back by the entry routines.
#include "velmaro/banking/online/uKontoUmsatzDaten.h"

#include "platform/fb/Transaction.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
struct TOffeneRechnungenAuswahl;

namespace fb {
class Connection;
}

namespace banking {

// the columns of the current statement line the engine works with
struct TKontoUmsatz
{
    int ID = 0;
    int Bankkonto = 0; // BANKACCOUNT
    QDate Buchungsdatum;
    double Betrag = 0;
    QString Zahlungstext; // PAYMENTTEXT
    QString Kategorie;
    std::optional<short> Zuordnung; // ALLOCATION, empty when null
    QString EmpfaengerBLZ, EmpfaengerKonto; // RECIEVERBANKCODE, RECIEVERBANKACCOUNT as decimal text
};

class TFO_KontoUmsatzBearbeitenDM
{
public:
    explicit TFO_KontoUmsatzBearbeitenDM(fb::Connection& verbindung);
    TFO_KontoUmsatzBearbeitenDM(const TFO_KontoUmsatzBearbeitenDM&) = delete;
    TFO_KontoUmsatzBearbeitenDM& operator=(const TFO_KontoUmsatzBearbeitenDM&) = delete;

    fb::Transaction IB_TransactionKontenumsatz; // concurrency (snapshot)

    // Uses transaktion, or the own transaction when none is given (started when needed): 1,
    // -1 on failure.
    int TransaktionSetzen(fb::Transaction* transaktion);
    fb::Transaction& Transaktion() const { return *transaktion_; }
    bool EigeneTransaktion() const { return transaktion_ == &IB_TransactionKontenumsatz; }
    // commits or rolls back, only when the own transaction is in use
    void Abschliessen(bool speichern);

    // Reads line zeilenID into Umsatz; false when it does not exist.
    bool UmsatzLaden(int zeilenID);
    TKontoUmsatz Umsatz;
    // writes CATEGORY and ALLOCATION (empty: null) of the current line
    void UmsatzZuordnungSchreiben(const QString& kategorie, std::optional<short> zuordnung);
    // the number of payment rows of a line
    int AnzahlZahlungspositionen(int zeilenID);

    // One payment row of the current line: the new row's ID, -1 on a database error.
    int ZahlungspositionEintragen(const TZahlungsdatensatz& position);
    // Deletes one row, after asking when fragen is set: true when deleted.
    bool ZahlungspositionLoeschen(int zeilenID, bool fragen);
    // All rows of a line / of an invoice: 1 removed, 0 none there, -1 failure. The other
    // statement lines that lose rows of the invoice are re-evaluated.
    int ZahlungspositionenZuHauptzahlungLoeschen(int zeilenID);
    int ZahlungspositionenZurRechnungLoeschen(int rechnungID);
    // The invoice's PAYSTATE recomputed from its rows: 1, -1 on failure.
    int ZahlungsstatusDerRechnungAktualisieren(int rechnungID);
    // false when a row of the line lies on an online account or in the cash book
    bool IstLoeschungDerZahlungspositionenMoeglich(int zeilenID);
    // the same for all rows of an invoice, whatever line they belong to
    bool IstLoeschungDerRechnungszahlungenMoeglich(int rechnungID);
    // VATDEFAULT of a booking account in the current booking year (0 when missing); code
    // becomes 1 or 2 for the two rates, else 0, and stays unchanged when the account is missing.
    double StandardMwStSatzZuKontoHolen(int konto, int& code);
    // ACCOUNTTEXT in the current booking year, empty when missing
    QString BezeichnungZuKontoHolen(int konto);
    bool KundenNrNameHolen(int kundeID, int& kundenNr, QString& name);

    // The suggestion for the current line; true when one was found.
    bool VorschlagErmitteln(QString& vorschlag);
    bool RechnungAusOPImTextSuchen(const QString& text, double& rest, double betrag, double toleranzProzent);
    // 0 no customer, 1 exactly one (KundeGefundenID/Nr set), 2 several
    int KundenIDundNummer_NachBankverbindungSuchen(const QString& konto, const QString& blz);
    bool LetzteEinAusgabeZuEmpfaengerSuchen(int& konto, int& mwst);
    // Drops a pending suggestion (after it was written, or when another line is loaded).
    void VorschlagVerwerfen();
    // Writes the pending suggestion's rows (and offsets a customer payment of betrag), then
    // empties it so that it is never written twice: 1, or -1 at the first failure.
    int VorschlagEintragen(double betrag);

    // Offsets betrag against the customer's open invoices, oldest first, the rest as credit:
    // 1 done, 0 or -1 failed.
    int OffeneRechnungenDesKundenAusgleichen(int kundeID, int mwst, double betrag, bool hinweis);

    // Books the line amount betrag for a choice of the open-invoice picker on booking
    // account konto (0 for none): a payment of the invoice, then the way the options dialog
    // offers for the difference. 1 booked; 0 cancelled (the line's rows are then removed);
    // -1 failed.
    int AuswahlBuchen(const TOffeneRechnungenAuswahl& auswahl, double betrag, int konto);
    // "Rechnung / Kundenkonto suchen...": after the question, removes the line's rows, lets the
    // user pick an invoice or customer account for the line amount and books it (AuswahlBuchen);
    // auswahl then holds the choice. 1 booked; 0 declined, cancelled or nothing booked; -1 failed.
    int RechnungKundenkontoSuchen(int konto, TOffeneRechnungenAuswahl& auswahl);
    // The options dialog for a difference and the rows its answer code asks for: 1 booked, 0
    // cancelled (nothing written), -1 failed.
    int DifferenzBuchen(bool kundenkonto, int rechnungID, qint64 rechnungsNr, int kundeID, int konto,
        int anzahlRechnungen, double gesamt, double betrag, double rest, double bezahlt);
    // Money received for an invoice that is already paid: 0 cancelled or not active, -1 failed,
    // else the code of the way taken (6: a reversal without question).
    int RechnungsauswahlAuswerten(
        bool aktiv, int rechnungID, int kundeID, qint64 rechnungsNr, int konto, double rechnungsbetrag, double betrag);

    // Reads the own account of the current line; lang: label with account number and bank
    // code (when both are known and the account is a real one).
    void BankverbindungLesen(bool lang);
    QString Kontobezeichnung;
    bool OnlineKonto = false;
    bool ManuellesKonto = false; // kept by hand: the line's own data may be edited
    int FibuKontoGeldkonto = 0;
    // a new booking date of a hand-kept account's line is its value date too
    void BuchungsdatumSetzen(const QDate& datum);

    // the display of a payment row: its kind (20 income/expense, 1 credit, 10-14 invoice
    // payment, discount, surcharge, commission, fee) and what it refers to
    struct TZeilenAnzeige
    {
        int Art = 0;
        QString DocInfo;
    };
    TZeilenAnzeige ZahlungspositionAnzeige(int zahlungID);

    // The frame's list as the navigation sees it: the lines in grid order with their
    // ALLOCATION and the index of the focused one (-1: none). Set by the frame.
    struct TUmsatzListe
    {
        QList<std::pair<int, std::optional<short>>> Zeilen;
        int Fokus = -1;
    };
    std::function<TUmsatzListe()> UmsatzListeHolen; // re-reads the list (after saving)
    std::function<void(int index)> FokusSetzen;
    bool NavigationErlaubt = false;
    bool VorherigerMoeglich = false, NaechsterMoeglich = false;
    void VorherigerNaechsterMoeglich();
    // Moves to the previous / next line not fully assigned, committing the own transaction
    // first; true when a line was loaded.
    bool VorherigerUmsatz();
    bool NaechsterUmsatz();

    // VATCODE of the line's first payment row when the dialog opens (0 without rows), -1 for
    // a new line
    int MwStErstePosition = -1;
    int ErsteMwSt(int zeilenID);

    QList<TZahlungsdatensatz> Vorschlagspositionen;
    bool KundenzahlungVorgeschlagen = false;
    int RechnungGefundenID = 0;
    qint64 RechnungGefundenNr = 0;
    int KundeGefundenID = 0;
    int KundeGefundenNr = 0;

private:
    bool navigieren(int schritt);

    fb::Connection& verbindung_;
    fb::Transaction* transaktion_ = nullptr;
};

// The statement-line dialog, filled by the screens: true when it was confirmed.
extern std::function<bool(TFO_KontoUmsatzBearbeitenDM& dm)> KontoUmsatzDialogAnzeigen;

// A new line of the own account, edited in the dialog: its ID when confirmed, 0 when
// cancelled (nothing stays), -1 when the transaction could not be bound.
int KontenUmsatzNeu(fb::Transaction* transaktion, int kontoID);
// Edits a line in the dialog: 1 confirmed, 0 otherwise.
int KontenUmsatzBearbeiten(fb::Transaction* transaktion, int zeilenID, bool navigationErlaubt,
    const std::function<void(TFO_KontoUmsatzBearbeitenDM&)>& vorbereiten = {});

// The close box of a statement dialog with changed data asks first: "Abbrechen" keeps the
// dialog open, "Ja" closes it when speichern succeeds, "Nein" closes it as it is.
void GeaendertSchliessen(QWidget* dialog, bool& canClose, const std::function<bool()>& speichern);

// Deletes a statement line with its payment rows after the standard question: 1 deleted, 0
// declined or failed, -1 when the transaction could not be bound.
int KontenUmsatzLoeschen(fb::Transaction* transaktion, int zeilenID);

// Assigns the lines to one booking account (0 or less: to none, with the given text) after a
// question, replacing their rows: 1 when a line changed, 0 declined or nothing changed, -1
// when the transaction could not be bound.
int DirekteZuordnungDurchfuehren(
    fb::Transaction* transaktion, const QList<int>& zeilenIDs, int kontoID, const QString& kategorie);

} // namespace banking
