#pragma once
// The sales-document engine: the one data module through which quotes, orders, delivery
// notes, invoices, letters, dunning letters and purchase orders are opened, locked,
// numbered and totalled. It owns the document transaction, one header query per header
// table and one per line table, the lookup tables that follow the open header, the small
// cursors of numbering, prices and delivery states, the savepoint statement and the state
// of the open document.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "velmaro/core/uUN_Recordtypen.h"
#include "velmaro/documents/engine/uBestellvorschlagspositionen.h"
#include "velmaro/documents/engine/uNummernSperre.h"
#include "velmaro/documents/engine/uVorgangsTypen.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Services of later subsystems that the engine calls. Each is filled by its subsystem
// when that is linked into the program; the comment says what an empty slot means.
struct TVorgaengeDienste
{
    // The formula interpreter: evaluates formel with the variables bound (names and values
    // of equal number); 1 evaluated (wert holds the value), 252 an error of the formula,
    // 254 names and values differ in number, 255 an exception (meldung holds its text).
    // Empty: 255.
    std::function<int(const QStringList& namen, const QList<double>& werte, const QString& formel,
        QString& ergebnisText, QString& meldung, double& wert)>
        Rechnen;
    // The net purchase price per unit of an article from a supplier for a quantity, read in
    // transaktion (none: the main transaction); -1 after an error (shown). Empty: -1.
    std::function<double(fb::Transaction* transaktion, int artId, int lieferantId, double menge)> ArtikelpreisErmitteln;
    // The purchase-order window: enables its actions "Komplettlieferung" and
    // "Teillieferung..." when goods can be received, disables them otherwise. Empty: no
    // such window is shown.
    std::function<void(bool wareneingangMoeglich)> BestellungLieferaktionenFreigeben;
    // The origin dialog of receivables: the own bank account (0 cash) that received a
    // payment, with vorgabe preselected; -1 when cancelled. Empty: -1.
    std::function<int(int vorgabe)> ZahlungsherkunftAuswaehlen;
    // Records the bank-account side of the payment groups just booked in transaktion.
    // Empty: nothing is recorded.
    std::function<void(fb::Transaction& transaktion, int gruppe1, int gruppe2)> BankingPaymentZuMainPaymentIDErstellen;
    // Re-evaluates the statement lines whose payment rows changed (after an invoice was
    // deleted) in transaktion: 1, or 255 at the first line that failed. Empty: 1, nothing done.
    std::function<int(fb::Transaction& transaktion, const QList<int>& zeilen)> BankingPaymentsAktualisieren;
    // The stock issues of a delivery note, booked in transaktion without messages: -1 failed,
    // anything else done. Empty: no stock is booked.
    std::function<int(fb::Transaction& transaktion, int lieferscheinID, int lieferscheinNr, const QDateTime& datum)>
        LagerbewegungenAusLieferscheinErzeugen;
    // Prints a delivery note through the print dialog (refresh goes to its in-use probe).
    // Empty: nothing is printed.
    std::function<void(int lieferscheinID, bool refresh)> LieferscheinDrucken;
    // Prints an invoice through the print dialog with a preview. Empty: nothing is printed.
    std::function<void(int rechnungID)> RechnungDrucken;
    // The question how an order is to be delivered and invoiced ("Auswahl..."): 0 cancelled,
    // 1 delivery note, 2 delivery note and invoice, 3 as 2 with the note printed, 4 partial or
    // collective delivery. Empty: 0.
    std::function<int()> Anzeigen_FormMeldungKomplettlieferung;
    // Copies a quote into a new order in transaktion (the quote is marked converted) and gives
    // its ID. Empty: the engine's own copy.
    std::function<void(fb::Transaction& transaktion, int angebotID, int& auftragID)> AngebotInAuftragKopieren;
    // The purchase proposals for an order (fragen: the user is asked first): 1 written, 128 to
    // 255 failed (the error was shown), anything else nothing written. Empty: none.
    std::function<int(int auftragID, fb::Transaction& transaktion, bool fragen)> BestellVorschlagAusAuftragErzeugen;
    // The complete goods receipt of a purchase order in transaktion (meldungen: the success,
    // no-lines and failure boxes): 1 received, 0 the order has no lines, -1 failed; the
    // caller commits on 1. Empty: no goods can be received.
    std::function<int(int bestellungID, bool meldungen, fb::Transaction& transaktion)> BestellungKomplettlieferung;
    // The partial-delivery dialog for an order; 0 when it was cancelled. Empty: 0.
    std::function<int(int auftragID, int lieferscheinID, const QString& aufrufer)> Teillieferung;
    // The lists that open a document in their editor. Empty: nothing is shown.
    std::function<void(int auftragID)> FrameAuftraegeAuftragAnzeigen;
    std::function<void(int lieferscheinID)> FrameLieferscheineNeuenLieferscheinAnzeigen;
    std::function<void(int rechnungID)> FrameRechnungenRechnungAnzeigen;
    // Writes a quote or an order from a record filled from outside data (a web-shop order)
    // in transaktion (none: the document transaction) without committing; its ID, -1 after a
    // failure the user was told of, -2 when the record names a document that does not exist.
    // Empty: -1, no document can be made from a record.
    std::function<int(fb::Transaction* transaktion, TAuftrag& auftrag)> AuftragAnlegen;
    // The print windows of the dunning letters per invoice and per customer account: they
    // read the report record (inside the document transaction); 1 output, anything else an
    // error. Empty: 0, no letter can be output.
    std::function<int(bool vorschau)> Vorgangsdruck_MahnungenOffeneRechnungen;
    std::function<int(bool vorschau)> Vorgangsdruck_MahnungenKundenKonten;
    // The document editors of the open document (its header query and report record): 1 OK,
    // 20 or 21 OK with the editor's first or second follow-up, anything else cancelled; an
    // editor may commit the document transaction itself (printed and issued from its page
    // view). Empty: cancelled.
    std::function<int()> AngebotZeigen, AuftragZeigen, LieferscheinZeigen, RechnungZeigen, BriefZeigen;
    // The print windows of the open document: preview shows the page view, else dialog prints
    // with the printer dialog, else without; speichern prints with issue and save. 1 done, 255
    // failed. Empty: 255.
    std::function<int(bool vorschau, bool dialog, bool speichern)> Vorgangsdruck_Angebot, Vorgangsdruck_Auftrag,
        Vorgangsdruck_Lieferschein, Vorgangsdruck_Rechnung, Vorgangsdruck_RechnungAlsLieferschein;
    // The purchase-order window of the engine's open purchase order: 1 OK, 20 partial goods
    // receipt, 21 complete goods receipt, anything else cancelled. Empty: cancelled.
    std::function<int()> BestellungZeigen;
    // The print window of the open purchase order (preview, else printed with or without the
    // printer dialog): 1 done, anything else failed. Empty: failed.
    std::function<int(bool vorschau, bool dialog)> Vorgangsdruck_Bestellung;
    // The stock-movement dialog for a partial goods receipt of the purchase order in
    // transaktion: 1 saved, 0 cancelled, 255 an error. Empty: 0.
    std::function<int(int artikelID, int bestellungID, fb::Transaction& transaktion)> LagerbewegungenNeu;
    // The choice of the supplier's purchase order to extend ("Bestellung auswählen..."): its
    // ID, 0 for a new order, -1 cancelled. Empty: 0.
    std::function<int(int lieferantID)> BestellungAuswahlAnzeigen;
    // The series dialogs of a recurring invoice: a new series on the base invoice, and the
    // series with this ID, in transaktion (none: their own). Above 0 when saved. Empty: 0.
    std::function<int(int rechnungID, fb::Transaction* transaktion)> VorgangSerieNeu;
    std::function<int(int serieID, fb::Transaction* transaktion)> VorgangSerieBearbeiten;
    // The routing sheets of an order, read in transaktion. Empty: none can be printed.
    std::function<void(int auftragID, fb::Transaction& transaktion)> LaufzettelDrucken;
};
TVorgaengeDienste& VorgaengeDienste();

// A data source: the data set that lookups and change events follow. The engine points
// one of them at the header query of whichever document is open.
class TDatenquelle : private fb::DataSetObserver
{
public:
    explicit TDatenquelle(fb::Query* dataSet = nullptr);
    ~TDatenquelle() override;
    TDatenquelle(const TDatenquelle&) = delete;
    TDatenquelle& operator=(const TDatenquelle&) = delete;

    fb::Query* DataSet() const { return dataSet_; }
    // points the source (and every lookup that follows it) at another data set
    void SetDataSet(fb::Query* dataSet);
    // a lookup table that follows masterFeld of the source's data set by its indexFeld
    void LookupBinden(fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld);
    // tabelle is bound as a lookup of this source
    bool Folgt(const fb::Table& tabelle) const;
    // Brings the lookup tabelle to the row of the current key. It is read again only when it
    // is closed, its key changed since it was read or the rows read before may have changed
    // (LookupsVeraltet); otherwise the row it holds is the current one.
    void LookupLesen(fb::Table& tabelle);
    // the lookup tabelle holds the current row of this key (read for it and not out of date)
    bool LookupHaelt(fb::Table& tabelle, const QVariant& schluessel) const;
    // the rows the lookups hold may be out of date: each is read again when it is next needed
    void LookupsVeraltet();
    // the data set opened, moved to another row or a field changed
    std::function<void()> OnDataChange;

private:
    void geaendert();
    void dataSetOpened(fb::Query&) override;
    void dataSetScrolled(fb::Query&) override { geaendert(); }
    void dataSetRefreshed(fb::Query&) override { geaendert(); }
    void dataSetFieldChanged(fb::Query&, int) override { geaendert(); }
    void dataSetDestroyed(fb::Query&) override { dataSet_ = nullptr; }

    // the key a lookup table was last read for, noted whenever it opens (also when it follows
    // a changed key by itself)
    struct Lookup : fb::DataSetObserver
    {
        Lookup(TDatenquelle& quelle, fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld);
        ~Lookup() override;
        Lookup(const Lookup&) = delete;
        Lookup& operator=(const Lookup&) = delete;
        QVariant schluessel() const;
        bool aktuell() const;
        void gelesen();
        void dataSetOpened(fb::Query&) override { gelesen(); }
        void dataSetRefreshed(fb::Query&) override { gelesen(); }
        void dataSetDestroyed(fb::Query&) override { tabelle = nullptr; }

        TDatenquelle& quelle;
        fb::Table* tabelle;
        QString masterFeld, indexFeld;
        bool hatGelesen = false;
        const fb::Query* gelesenVon = nullptr;
        QVariant gelesenFuer;
        unsigned gelesenImStand = 0;
    };
    fb::Query* dataSet_ = nullptr;
    std::vector<std::unique_ptr<Lookup>> lookups_;
    unsigned stand_ = 0;
};

class TDataModuleVorgaenge
{
public:
    // binds every component to the connection; nothing is opened
    explicit TDataModuleVorgaenge(fb::Connection& verbindung);
    ~TDataModuleVorgaenge();
    TDataModuleVorgaenge(const TDataModuleVorgaenge&) = delete;
    TDataModuleVorgaenge& operator=(const TDataModuleVorgaenge&) = delete;

    fb::Connection& Verbindung() const { return verbindung_; }

    // --- the document transaction (snapshot, no waiting for locks) -----------------------
    fb::Transaction IB_TransactionVorgang;

    // --- header queries (live) ------------------------------------------------------------
    fb::Query IBOQueryMOV_ORDERS; // quotes and orders by ID
    fb::Query IBOQueryDELIVERIES; // delivery notes by DELNO
    fb::Query IBOQueryMOV_INVOICES;
    fb::Query IBOQueryMAHNUNGEN; // the invoice behind a dunning letter, by IID
    fb::Query IBOQueryMOV_LETTERS;
    fb::Query IBOQueryMOV_PURCHASE;

    // --- line queries -----------------------------------------------------------------------
    fb::Query IBOQueryMOV_ORDERS_POSITIONS; // live
    fb::Query IBOQueryMOV_PURCHASE_POSITIONS; // live
    fb::Query IBOQueryMOV_INVOICES_POSITIONS; // joined with the order line and order
    fb::Query IBOQueryMOV_DELIVERIES_POSITIONS; // joined with the order line and order

    // --- lookup tables following the open header or a line ------------------------------
    fb::Table IBOTableBAS_CUSTOMERS;
    fb::Table IBOTableBAS_CUSTOMERS_CONTACTS;
    fb::Table IBOTableSUP_PAYCONDITIONS;
    fb::Table IBOTableSUP_DELCONDITIONS;
    fb::Table IBOTableBAS_EMPLOYEES;
    fb::Table IBOTableSUP_COUNTRIES;
    fb::Table IBOTableSUP_ORDERCATEGORIES;
    fb::Table IBOTableBAS_SUPPLIER;
    fb::Table IBOTableBAS_SUPPLIER_CONTACTS;
    fb::Table IBOTableSUP_ORDERCATEGORIES_Pos;
    fb::Table IBOTableBAS_ARTICLES;
    fb::Table IBOTableSUP_ARTCATEGORIES;

    // --- further queries --------------------------------------------------------------------
    fb::Query IBOQueryTEMP01; // scratch query of the operations
    fb::Query IBOQueryPrintBAS_CUSTOMERS;
    fb::Query IBOQueryPrintBAS_EMPLOYEES;
    fb::Query IBOQueryMOV_PAYMENTS;
    fb::Query IBOQueryMOV_BANKINGRECORDS;
    fb::Query IBOQuerySYS_TEXTMODULES;
    fb::Query IBOQuerySUP_PAYCONDITIONS;
    fb::Query IBOQuerySUP_ARTICLES_UNITS;

    // --- cursors and statements -------------------------------------------------------------
    fb::Statement IBOQueryVorgangsnummernAktualisieren; // renumbering, in the caller's transaction
    fb::Statement IB_CursorVorgangsnummernCheck; // connection's default transaction
    fb::Statement IB_CursorVorgangsnummernUpDate; // document or the caller's transaction
    fb::Cursor IB_CursorArtikeldaten;
    fb::Cursor IB_CursorArtikelPreise; // prepared on first use, kept prepared
    fb::Cursor IB_CursorDELIVERYKIND;
    fb::Cursor IB_CursorAuftragsLieferstatus;

    // --- data sources -------------------------------------------------------------------------
    TDatenquelle wwDataSourceMOV_ORDERS;
    TDatenquelle wwDataSourceMOV_INVOICES;
    TDatenquelle wwDataSourceMOV_PURCHASE;
    TDatenquelle wwDataSourceMOV_ORDERS_POSITIONS;
    TDatenquelle wwDataSourceMOV_INVOICES_POSITIONS;
    TDatenquelle wwDataSourceMOV_DELIVERIES_POSITIONS;
    TDatenquelle wwDataSourceMOV_PURCHASE_POSITIONS;
    TDatenquelle wwDataSourceBAS_CUSTOMERS;
    TDatenquelle wwDataSourceBAS_ARTICLES;
    TDatenquelle wwDataSourceTEXTMODULES;
    // the header query of the open document (at creation the invoices)
    TDatenquelle wwDataSourceAktuellerVorgangskopf;

    // --- the state of the open document (0 means none) -----------------------------------
    TVorgangsart Vorgangsart = vaKeiner;
    unsigned char AktuelleTextbausteinArt = tbKeine;
    int AuftragID = 0, AuftragNr = 0;
    int LieferscheinID = 0, LieferscheinNr = 0;
    int RechnungID = 0, RechnungNr = 0;
    int BriefID = 0;
    int KundeID = 0;
    double KundeRabatt = 0;
    bool KundeMwstFrei = false;
    int KundePreislisteID = 0;
    int LieferantID = 0;
    double LieferantRabatt = 0;
    bool LieferantMwstFrei = false;
    int BestellungID = 0, BestellungNr = 0;
    bool Rechnung1zu1 = false;
    bool PositionenBearbeitbar = false;
    bool DatenEinfaerben = false;
    bool TextbausteinWechselAktiv = false;
    // the open letter goes to a supplier: its contact names come from the supplier's contacts
    bool BriefAnLieferant = false;
    QVariant BriefTextAnfang, BriefTextEnde;
    QString EMailEmpfaenger;
    bool PreisMengenGenau = false;
    bool VorgangGeaendert = false;
    bool VorgangFestgeschrieben = false;
    bool RechnungNeuAktiv = false;
    bool VorzeichenGewechselt = false;
    bool DatensatzInBearbeitungErkannt = false;
    bool SperrpruefungAktiv = false;
    // refreshes the grid that shows the open order's lines (after their delivery dates
    // changed); empty while no such grid is shown
    std::function<void()> PositionenAnsicht;

    // Clears what an operation clears when it opens a document and when it ends: every ID,
    // number, customer and supplier field, the kind, the category, the committed flag and
    // whether lines are edited directly.
    void VorgangsstatusZuruecksetzen();
    // Lookup rows and options read so far are read again when next needed. Happens by itself
    // at the end of the document transaction and when the state of the open document is reset
    // (around every document operation).
    void GelesenesVergessen();

    // the option that holds the scheme of the kind's numbers (its row is the number lock)
    static int nummernOption(TVorgangsart art);
    // Held by a save from its number check until its document transaction has ended, so
    // that no two workstations commit one number (an attachment of its own, made on the
    // first save).
    TNummernSperre NummernSperre;

    // --- clock of the numbering -----------------------------------------------------------
    // today's date (schemes 3 and 4 read it at each call)
    std::function<QDate()> Heute;
    // the calendar year of the start-up (scheme 2 uses it until the program ends)
    int Startjahr = 0;

    // --- in-use probes ------------------------------------------------------------------------
    // true when another user holds one of the probed rows. Without a transaction the
    // document transaction is used; refresh commits it first for a fresh snapshot. Rows
    // probed without conflict stay locked by the transaction until it ends.
    bool RechnungDatenSatzInBearbeitung(int id, fb::Transaction* transaktion = nullptr, bool refresh = false);
    bool AuftragDatenSatzInBearbeitung(int id, fb::Transaction* transaktion = nullptr, bool refresh = false);
    bool LieferscheinDatenSatzInBearbeitung(int id, fb::Transaction* transaktion = nullptr, bool refresh = false);
    bool BriefDatenSatzInBearbeitung(int id, fb::Transaction* transaktion = nullptr, bool refresh = false);
    bool BestellungDatenSatzInBearbeitung(int id, fb::Transaction* transaktion = nullptr, bool refresh = false);

    // --- savepoints in the document transaction (names of the fixed list only) -------------
    void SavepointSetzen(const QString& name);
    void SavepointFreigeben(const QString& name);
    void SavepointZuruecksetzen(const QString& name);
    static bool SavepointNameZulaessig(const QString& name);

    // --- events of the document transaction --------------------------------------------------
    // swallows the lock conflict while a probe runs and records it; raises everything else
    void IB_TransactionVorgangError(const fb::Error& fehler, bool& ausloesen);
    void IB_TransactionVorgangAfterCommit();

    // --- numbering ------------------------------------------------------------------------------
    // The next number of the kind, leaving out the document id (0 for a new one); -100 when
    // the range of the scheme is full (after the message), 0 for an unknown scheme.
    int NaechsteAngebotsnummerErmitteln(int id);
    int NaechsteAuftragsnummerErmitteln(int id);
    int NaechsteLieferscheinnummerErmitteln(int id);
    int NaechsteRechnungsnummerErmitteln(int id);
    int NaechsteBestellnummerErmitteln(int id);
    // true when another committed row of the kind (quote, order, delivery note, invoice,
    // purchase order) has the number; raises for another kind
    bool VorgangsnummerDoppelt(TVorgangsart art, int nummer, int id);
    // copy a changed number into the lines that carry it; false when a statement failed
    bool UpdateAngebotsnummer(int neu, int angebotID, fb::Transaction* transaktion = nullptr);
    bool UpdateAuftragsnummer(int alt, int neu, int auftragID, bool lieferscheinPositionen, bool rechnungsPositionen,
        fb::Transaction* transaktion = nullptr);
    // lieferscheinID above 0 limits the invoice lines to those of that delivery note
    bool UpdateLieferscheinnummer(
        int alt, int neu, bool rechnungsPositionen, fb::Transaction* transaktion = nullptr, int lieferscheinID = 0);
    bool UpdateBestellnummer(int neu, int bestellungID, fb::Transaction* transaktion = nullptr);
    // after a batch of new documents: gives the document id a fresh number when another
    // document of its category (1 quote, 2 order, 3 delivery note, 4 invoice, 7 purchase
    // order) already has it; false when the renumbering failed (the number is then kept)
    bool PruefeVorgangsNummern(int kategorie, int& nummer, fb::Transaction* transaktion, int id);

    // --- defaults of a new document --------------------------------------------------------
    // Each appends the header of its kind to the kind's header query (the caller has pointed
    // wwDataSourceAktuellerVorgangskopf at it and set Vorgangsart) and fills number, dates,
    // clerk, partner, terms, VAT rates, texts and template; the row is posted, not
    // committed. 1 done; 156 the number range is full (nothing appended, the message was
    // shown). Only the order routine catches errors: 254 no such customer, 255 an error (the
    // row is dropped); the others let them pass to the calling operation.
    unsigned char StandardwerteSetzen_Angebot(int kundeID);
    unsigned char StandardwerteSetzen_Auftrag(int kundeID);
    unsigned char StandardwerteSetzen_Lieferschein();
    unsigned char StandardwerteSetzen_Rechnung(int kundeID);
    // partnerArt 0 customer, 1 supplier; textID 0 or less: the default letter module
    unsigned char StandardwerteSetzen_Brief(int partnerArt, int partnerID, int textID);
    unsigned char StandardwerteSetzen_Bestellung(int lieferantID);

    // --- header helpers of the field events and the save -----------------------------------
    // the direct-debit account of an order or invoice from the customer's active default
    // account: 1 copied; 2 the customer has no single such account; 0 not a direct-debit
    // order or invoice with a customer; 255 an error
    unsigned char StandardBankverbindungSetzen();
    // the order's project notes into every one of its lines (document transaction); errors pass
    void MOV_ORDER_ProjektNotesinPositionenSchreiben(int auftragID, const QVariant& notizen);
    // the lines of the order that had the old delivery date get the new one; false after an
    // error. Without a transaction the document transaction is used.
    bool UpdateLieferdatumPositionen(
        int auftragID, fb::Transaction* transaktion, const QDateTime& neu, const QDateTime& alt);

    // --- validation and issue before output -------------------------------------------------
    // checks the open document: 1 it may be output; 0 a check failed (the user was told) or
    // the user declined a new number for a duplicate; 255 an error
    unsigned char CheckRecord();
    // marks the open invoice or purchase order as issued (LOCKED 10) in the document
    // transaction (the caller commits); nurPruefen only checks. 1 issued (may be issued); 0
    // nothing to do (another kind, or already issued); 254 a direct-debit invoice without
    // complete account data (with meldung the user is told); 255 an error, e.g. another
    // workstation holds the row
    unsigned char VorgangSperren(fb::Transaction* transaktion, bool nurPruefen, bool meldung);
    // saves the open document: posts it, replaces a number another workstation committed
    // meanwhile (the lines follow), writes an order's project notes into its lines, advances
    // a recurring series, commits and locks the document again. 1 saved; 255 not saved (the
    // message was shown)
    unsigned char VorgangSpeichern();
    // the own order and delivery note of the open 1:1 invoice take its header data: 1, or 255
    unsigned char Rechnung_AuftragUndLieferscheinKopfAktualisieren();
    // --- states of the chain -------------------------------------------------------------------
    // recomputes and stores the order's ORDERDELSTATE from its lines' entered and delivered
    // quantities: 0 nothing delivered, 2 all, 1 otherwise; returns it. Without a transaction the
    // document transaction is used; errors pass to the caller.
    unsigned char LieferstatusAktualisieren(int auftragID, fb::Transaction* transaktion);
    // the same for the delivery note's DELINVSTATE from its entered and invoiced quantities
    void RechnungsstatusAktualisieren(int lieferscheinID, fb::Transaction* transaktion);
    // 1 the invoice takes everything of one order through one delivery note (auftragID is then
    // that order), 0 not (auftragID 0), 254 an error. Without a transaction the connection's
    // default transaction is used.
    unsigned char IstRechnung1zu1(int rechnungID, int& auftragID, fb::Transaction* transaktion = nullptr);

    // --- payments booked by the engine ----------------------------------------------------------
    // offers the customer's credits against the open invoice and books them in the document
    // transaction (not committed)
    void GuthabenDesKundenVerrechnen(int kundeID);
    // sets an invoice paid without dialog: the rest as a payment (or betrag when above 0),
    // surcharge and cash discount rows, the cash-book entry. kontoID 0 cash, an own account, or
    // -1000 to decide by the payment term or the origin dialog; values below 1 (brutto 0) are
    // read from the invoice. Without a transaction the document transaction is used and
    // committed or rolled back here. 1 done, 0 cancelled, 255 failed (shown; also when another
    // workstation holds the invoice)
    unsigned char Versteckt_RechnungAufBezahltSetzen(int rechnungID, int kontoID, int rechnungsNr, int kundeID,
        double brutto, int lastschriftID, int zahlungsbedingungID, fb::Transaction* transaktion, double zuschlag,
        double skonto, double betrag);
    // a cash payment row goes into the user's cash book: 1, or 255 after an error
    unsigned char Versteckt_KassenbucheintragAnlegen(int kontoID, int zahlungID, fb::Transaction* transaktion);
    // the amount paid on the invoice by the customer, in cents (bookkeeping corrections left out)
    double GezahltenBetragRechnungHolen(int rechnungID, int kundeID);

    // --- prices, quantities and the invoice total ---------------------------------------------
    // the sales unit price of the article for the customer and quantity; 0 without a price row
    double ArtikelPreisHolen(int artikelID, int kundeID, double menge);
    // the line quantity from the article's quantity formula and the five input values
    double MengenVerechnen(
        int artikelID, double menge, double wert1, double wert2, double wert3, double wert4, double wert5);
    // the same with the five values in a list; when the formula cannot be evaluated the result
    // is 0 and fehler (when given) holds the interpreter's text, else it is emptied
    double MengenVerechnen(int artikelID, double menge, const QList<double>& werte, QString* fehler);
    // computes and stores the invoice totals; the new gross total
    double Rechnung_GesamtwertBerechnen(int rechnungID, fb::Transaction* transaktion);
    // rounds the amount to 0.05 when the Swiss rounding setting is on
    bool EvtlSchweizerRundungAnwenden(double& betrag);

    // --- the report record: one row per printed line, the head data on every row ------------
    memtable::Table dxMemDataReport;
    // fills the record for the open document by Vorgangsart: 1 filled; -2 when there are no
    // lines (or no letter, or no kind with a fill), the record then stays as it was
    signed char Report_DatenFuellen();
    // drops every row of the record
    void Report_DatenSchliessen();
    signed char Angebot_FillMemData();
    signed char Lieferschein_FillMemData();
    signed char Rechnung_FillMemData();
    signed char Brief_FillMemData();
    signed char Bestellung_FillMemData();

    // --- purchase orders from proposals ----------------------------------------------------
    // Turns the proposals of one supplier (0 or less: none) into lines of a new purchase order
    // or of one of the supplier's open, unissued orders the user chooses, in transaktion
    // (committed first; festschreiben 1: committed or rolled back here). bestellungID is the
    // order that received the lines. 1 a new order; 2 an order extended; 3 a new order without
    // supplier, not committed; 0 the chosen order is in use (nothing written); -1 the choice
    // was cancelled, or no number could be given (nothing of it kept); -2 an error (shown).
    signed char BestellungAusBestellvorschlagGenerieren(int lieferantID,
        const TBestellvorschlagspositionen& vorschlaege, unsigned char festschreiben, fb::Transaction& transaktion,
        int& bestellungID);

    // --- dunning letters -----------------------------------------------------------------------
    // Prints one letter per invoice (ids in printing order) or one per customer account (every
    // due invoice of the customer) and raises the levels of the printed invoices when the user
    // agrees: 1 raised and committed; 0 output, the user declined (rolled back); 255 the print
    // window failed or another user holds one of the invoices (rolled back, shown). Other
    // errors are rolled back and passed on.
    unsigned char MahnungDrucken_OffeneRechnungen(const QList<int>& rechnungIDs, bool vorschau);
    unsigned char MahnungDrucken_Kundenkonten(const QList<int>& kundenIDs, bool vorschau);

    // --- text variables against the row of the record being built ---------------------------
    // document texts: blocks and head variables (kundenart: the header's CUSTKIND)
    QString TextVariablenSetzen(const QString& text, int kundenart);
    // article descriptions: record fields with formats, period variables from datum
    QString ArtikelTextVariablenSetzen(const QString& text, const QDate& datum);

    // --- Swiss inpayment slip --------------------------------------------------------------------
    static int Modulo10(const QString& ziffern);
    // the slip values of an invoice from the client firm's settings: 1, or 255 when a step failed
    unsigned char ESRWerteErmitteln(int rechnungsNr, QString& konto, double betrag, QString& referenz,
        QString& codierzeile, QString& kontoName, QString& bankName1, QString& bankName2);

private:
    // the statement of a probe for a text, in the probe's transaction
    using SperrAnweisung = std::function<fb::Statement&(const char* sql)>;
    bool probe(
        fb::Transaction* transaktion, bool refresh, const std::function<void(const SperrAnweisung&)>& ausfuehren);
    // the probes run with every operation and their no-op updates are a few texts: each stays
    // prepared in a statement of its own
    std::map<std::string, std::unique_ptr<fb::Statement>> sperrAnweisungen_;
    // the project notes of an order copied into its lines on every save: kept prepared (an
    // update is compiled with the triggers of its table, which costs more than running it)
    std::unique_ptr<fb::Statement> projektnotizen_;
    // a savepoint statement of the document transaction, for the names the screens use
    void savepointAusfuehren(void (fb::Transaction::*aktion)(const QString&), const QString& name);
    fb::Transaction& transaktionOder(fb::Transaction* t) { return t ? *t : IB_TransactionVorgang; }

    // header and line query events
    void kopfOeffnen(fb::Query& kopf, const std::vector<fb::Query*>& lookups, bool betragsformate);
    // closes what a header's closing closes
    void kopfSchliessen(const fb::Query& kopf, const std::vector<fb::Query*>& queries);
    void briefeVorDemOeffnen();
    void auftragVorDemBuchen(fb::Query& kopf);
    void rechnungVorDemBuchen(fb::Query& kopf);
    void positionenVorDemOeffnen(fb::Query& positionen);

    // defaults and field events of the headers
    struct Vorgaben;
    Vorgaben vorgabenLesen(int textbausteinArt, bool konditionen);
    void neuenKopfAnhaengen(fb::Query& kopf);
    void allgemeineVorgaben(fb::Query& kopf, const Vorgaben& v, bool mitBetraegen);
    void angebotAuftragBeginnen(int nummer, int auftragstyp, const QDateTime& heute);
    void angebotAuftragPartner(fb::Table* kunde, const Vorgaben& v);
    void angebotAuftragAbschliessen(const Vorgaben& v, const QString& vorlage);
    void kopfEreignisseBinden();
    void feldEreignis(fb::Query& kopf, const char* feld,
        std::function<void(fb::Query& kopf, const fb::Field& feld, const QVariant& alt)> ereignis);
    void mitarbeiterGeaendert(fb::Query& kopf);
    void kontaktGeaendert(fb::Query& kopf, fb::Table& kontakte);
    void kundeLaden(fb::Query& kopf);
    void auftragKundeGeaendert(fb::Query& kopf);
    void rechnungKundeGeaendert(fb::Query& kopf);
    void lieferantGeaendert(fb::Query& kopf);
    void auftragZahlungsbedingungGeaendert(fb::Query& kopf);
    void rechnungZahlungsbedingungGeaendert(fb::Query& kopf);
    void naechsteMahnungBerechnen(fb::Query& kopf);
    void auftragsnummerGeaendert(fb::Query& kopf, const QVariant& alt);
    void lieferscheinnummerGeaendert(fb::Query& kopf, const QVariant& alt);
    void bestellnummerGeaendert(fb::Query& kopf, const QVariant& alt);
    void lieferdatumGeaendert(fb::Query& kopf, const QVariant& alt);
    void bestellungAusgabestatusGeaendert(fb::Query& kopf);
    void briefTextbausteinGeaendert(fb::Query& kopf, const QVariant& alt);
    bool textbausteinAbfrageLaeuft_ = false;

    // a number field whose duplicate the validation may replace
    struct NummernPruefung
    {
        TVorgangsart art;
        const char* feld;
        int id; // the document, left out of the duplicate test
        const char* nomen; // "Die Angebotsnummer" ...
        const char* frage; // the question for a new number
        std::function<int()> naechste;
        std::function<void(int)> merken; // the engine's state takes the new number
        std::function<bool(int alt, int neu)> kaskade;
    };
    bool nummerErneuern(fb::Query& kopf, const NummernPruefung& p, bool fragen);

    // saving: what differs between the kinds
    struct SpeicherArt
    {
        TVorgangsart art;
        const char* sicherungspunkt; // also the kind's name in the messages
        const char* nummernFeld;
        std::function<int(int id)> naechste;
        std::function<void(int)> merken;
        std::function<bool(int alt, int neu, int id)> kaskade; // empty: the lines carry no number
        const char* kaskadenName;
        bool projektnotizen;
        const char* sperrMeldung;
        // the in-use probe of the kind, which also takes the row locks
        bool (TDataModuleVorgaenge::*sperren)(int id, fb::Transaction* transaktion, bool refresh);
    };
    void nummerBeimSpeichern(fb::Query& kopf, const SpeicherArt& art, int id);
    QString wiederSperren(const SpeicherArt& art, int id);
    unsigned char einfachSpeichern(fb::Query& kopf, const SpeicherArt& art, int id);
    unsigned char rechnungMitKetteSpeichern(
        const SpeicherArt& auftrag, const SpeicherArt& lieferschein, const SpeicherArt& rechnung);

    // numbering
    struct Nummernkreis;
    int naechsteNummer(const Nummernkreis& kreis, int id);
    int optionAlsZahl(int option, int vorgabe);
    // Options read during the current document transaction (unset: std::nullopt). Options
    // change rarely: one written by this program is read again at once (optionenStand_ notes
    // the writes counted when they were read); one another workstation wrote counts from the
    // next document transaction or operation on (GelesenesVergessen).
    std::map<int, std::optional<int>> optionen_;
    unsigned optionenStand_ = 0;
    // hears the end of the document transaction: lookups and options are read again after it
    class Transaktionsende : public fb::TransactionClient
    {
    public:
        Transaktionsende(fb::Transaction& t, std::function<void()> beendet);
        ~Transaktionsende() override;
        Transaktionsende(const Transaktionsende&) = delete;
        Transaktionsende& operator=(const Transaktionsende&) = delete;
        void transactionEnding(bool) override { beendet_(); }
        void transactionRefresh() override { beendet_(); }
        void transactionGone() override { transaktion_ = nullptr; }

    private:
        fb::Transaction* transaktion_;
        std::function<void()> beendet_;
    };
    std::unique_ptr<Transaktionsende> transaktionsende_;
    // the highest number of each kind (by its scheme option) found before
    std::map<int, qint64> hoechsteGesehen_;
    // report record
    enum class Kettenart { Auftrag, Lieferschein, Rechnung };
    signed char kettenbelegFuellen(Kettenart art);
    void reportAdresse(fb::Query& kopf, bool mitBank, const char* faxFeld, const char* emailFeld);
    void reportMitarbeiter(fb::Query& kopf, bool mitTitel);
    void reportArtikelbild();
    void reportOeffnen();
    int reportRecId_ = 0;
    // dunning letters
    struct Mahnlauf;
    unsigned char mahnungDrucken(bool kontoBrief, const QList<int>& ids, bool vorschau);
    void mahnzeile(Mahnlauf& lauf, const QVariantMap& rechnung);

    fb::Connection& verbindung_;
};

// the one engine of the program (created at start-up, never replaced)
extern TDataModuleVorgaenge* DataModuleVorgaenge;

// Start-up slots of the engine (the program's entry fills the core's hooks with them).
namespace uDataModuleVorgaenge {
// creates DataModuleVorgaenge on the main data module's connection: 1, or 255 after
// showing the error under "Verbindungsfehler..."
int DataModuleVorgaengeErzeugen();
// frees DataModuleVorgaenge and the document functions module
void DataModuleVorgaengeFreigeben();
} // namespace uDataModuleVorgaenge
