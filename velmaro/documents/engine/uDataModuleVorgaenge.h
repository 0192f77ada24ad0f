#pragma once
// The sales-document engine: the one data module through which quotes, orders, delivery
// notes, invoices, letters, dunning letters and purchase orders are opened, locked,
// numbered and totalled. It owns the document transaction, one header query per header
// table and one per line table, the lookup tables that follow the open header, the small
// cursors of numbering, prices and delivery states, the savepoint statement and the state
// of the open document. The services of later subsystems it calls are declared in
// uVorgaengeDienste.h, its data sources in uDatenquelle.h.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "velmaro/core/data/uUN_Recordtypen.h"
#include "velmaro/documents/engine/uBestellvorschlagspositionen.h"
#include "velmaro/documents/engine/uDatenquelle.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uLesestand.h"
#include "velmaro/documents/engine/uNummernSperre.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsTypen.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// the statements an in-use probe runs in its transaction (defined with the probes)
struct Sperrmittel;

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
    // Lookup rows read so far are read again when next needed; the options, default texts,
    // dunning days and the rows of the header lookups read so far are checked against their
    // rows at the next use of the options (GelesenesPruefen) and read again only when those
    // changed. Happens by itself at the end of the document transaction and when the state of
    // the open document is reset (around every document operation).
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
    // the same for the numbers of several documents in one statement, one answer each
    struct Nummernfrage
    {
        TVorgangsart art;
        int nummer, id;
    };
    std::vector<bool> VorgangsnummernDoppelt(const std::vector<Nummernfrage>& fragen);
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
    // tells the open purchase order's window again whether its goods can be received (after
    // its header was read anew, e.g. when an issue mark was taken back)
    void BestellungLieferaktionenMelden();
    // saves the open document: posts it, replaces a number another workstation committed
    // meanwhile (the lines follow), writes an order's project notes into its lines, advances
    // a recurring series, commits and locks the document again. 1 saved; 255 not saved (the
    // message was shown)
    unsigned char VorgangSpeichern();
    // the own order and delivery note of the open 1:1 invoice take its header data: 1, or 255.
    // Both are read again first; their header queries stay open on the rows as posted.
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
    // runs ausfuehren with the statements of a probe in the probe's transaction (Sperrmittel)
    bool probe(fb::Transaction* transaktion, bool refresh, const std::function<void(const Sperrmittel&)>& ausfuehren);
    // the probes run with every operation and their statements are a few texts: each stays
    // prepared, the no-op updates in a statement and the locking selects in a cursor of their own
    std::map<std::string, std::unique_ptr<fb::Statement>> sperrAnweisungen_;
    std::map<std::string, std::unique_ptr<fb::Cursor>> sperrAbfragen_;
    // after the save of a 1:1 invoice: its order's chain, the delivery note and the invoice's
    // chain locked again in one probe of the document transaction; true when one is in use
    bool RechnungMitKetteInBearbeitung(int auftragID, int lieferscheinID, int rechnungID);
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
    // the unit names, read at the first need while lines of an order, delivery note or
    // invoice are open; false when none are
    bool einheitenLesen();

    // defaults and field events of the headers
    struct Vorgaben;
    Vorgaben vorgabenLesen(int textbausteinArt, bool konditionen);
    void neuenKopfAnhaengen(fb::Query& kopf);
    void allgemeineVorgaben(fb::Query& kopf, const Vorgaben& v, bool mitBetraegen);
    void angebotAuftragBeginnen(int nummer, int auftragstyp, const QDate& heute);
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

    // a number field whose duplicate the validation may replace (uVorgangPruefen.cpp)
    struct NummernPruefung;
    bool nummerErneuern(fb::Query& kopf, const NummernPruefung& p, bool fragen);

    // saving: what differs between the kinds (uVorgangSpeichern.cpp)
    struct SpeicherArt;
    // doppelt: the duplicate test already made for the number (not given: it is made here)
    void nummerBeimSpeichern(fb::Query& kopf, const SpeicherArt& art, int id, std::optional<bool> doppelt = {});
    QString wiederSperren(const SpeicherArt& art, int id);
    unsigned char einfachSpeichern(fb::Query& kopf, const SpeicherArt& art, int id);
    unsigned char rechnungMitKetteSpeichern(
        const SpeicherArt& auftrag, const SpeicherArt& lieferschein, const SpeicherArt& rechnung);

    // numbering
    struct Nummernkreis;
    int naechsteNummer(const Nummernkreis& kreis, int id);
    // the text of an option (none without a row or value), a number (vorgabe when it is none
    // or no number), whether it reads "true"
    std::optional<QString> optionsText(int option);
    int optionAlsZahl(int option, int vorgabe);
    bool optionWahr(int option);
    // Options read during the current document transaction (unset: std::nullopt). Options
    // change rarely: one written by this program is read again at once (optionenStand_ notes
    // the writes counted when they were read); one another workstation wrote counts from the
    // next document transaction or operation on (GelesenesVergessen).
    std::map<int, std::optional<QString>> optionen_;
    unsigned optionenStand_ = 0;
    // Options, default texts and the dunning days of payment terms are kept across document
    // transactions: GelesenesVergessen only asks for a check, which the first of them needed
    // afterwards makes (one statement for all; what changed is dropped and read again).
    // (the header lookups each a group of their own from LesungLookups on)
    enum Lesung : int { LesungOptionen, LesungTexte, LesungMahntage, LesungLookups };
    std::unique_ptr<TLesestand> lesestand_;
    bool gelesenesPruefen_ = false;
    void GelesenesPruefen();
    // the default text modules by kind, read at once for the headers of one document
    // transaction and operation, as the options
    std::optional<std::map<int, kopffelder::Textbaustein>> standardtexte_;
    kopffelder::Textbaustein standardTextbaustein(int art);
    // the dunning days of payment terms by their ID, as the options
    std::map<qint64, std::array<QVariant, 4>> mahntage_;
    // hears the end of the document transaction (GelesenesVergessen)
    class Transaktionsende;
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
