/*
 * Turns one imported web-shop order into a quote, an order, a delivery note or an invoice, and
 * owns the web-shop data module used for the lookups. WebshopBestellungVerarbeiten reads the
 * EXT_ORDERS row, settles the customer, locks the row, collects header, lines and charges in a
 * TAuftrag and hands that to the document engine. One transaction t carries the whole run; the
 * module is given t at the start and loses it again on the way out. Expected failures show their
 * message first and then throw Ende, which a single handler turns into a rollback and a negative
 * result. The small readers at the top treat a missing column and a NULL alike, so the main
 * function works with 0 or an empty text for "not given".
 */
#include "velmaro/interchange/webshop/uWebshopBestellungVerarbeiten.h"

#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uAuftragAnlegen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#include "velmaro/interchange/uDataModuleWebShop.h"

#include <QDate>
#include <QDateTime>

#include <memory>
#include <optional>

namespace {

// Made on first use by DataModuleWebShop and destroyed by DataModuleWebShopFreigeben. Whether it
// is empty also tells WebshopBestellungVerarbeiten if it must free the module when it returns.
std::unique_ptr<TDataModuleWebShop> instanz;

const QString kFehler = QStringLiteral("Fehler...");
// KonditionNachNamenErmitteln: the kind of payment terms and its answer for a name it does not know
constexpr int kKonditionZahlung = 2, kKeineKondition = -1000;

// a message of the processing: its first sentence, then why nothing more is done
void meldung(const QString& satz, const QString& caption = StandardmeldungenAnwendungsname())
{
    ui::showMessage({ ui::Icon::Error, caption,
        satz + QStringLiteral("\n\r\n\r") + "Die Verarbeitung kann nicht durchgeführt werden!" });
}

// what the document engine handed back, in the box it names (nothing when it is empty)
void vorgangsMeldungZeigen(const TVorgangsMeldung& m)
{
    if (m.leer())
        return;
    const ui::WaitCursor zeiger(ui::ScreenCursor::Default); // the box with the arrow, then back
    // A message of the kind Standard passes on its text alone; m.titel is used only for the other
    // kinds.
    if (m.art == TVorgangsMeldung::Art::Standard)
        MeldungAnzeigen(m.text);
    else
        ui::showMessage({ ui::Icon::Error, m.titel, m.text, ui::buttons(ui::Ok) });
}

// raised to leave the processing after its message was shown
struct Ende
{
    // The value WebshopBestellungVerarbeiten returns, -1 or -2. Ende does not derive from
    // std::exception, so the general handler, which would show a second message, does not catch
    // it.
    int ergebnis;
};

// a date-time as the day number of the document records (days since 30.12.1899)
double tageszahl(const QDateTime& zeit)
{
    // Example: 1.1.2024 at noon gives 45292 whole days plus 43200000 / 86400000 = 0.5, so 45292.5.
    static const QDate basis(1899, 12, 30);
    // An invalid date-time gives 0.0, because Qt counts zero days to an invalid date and zero
    // milliseconds for an invalid time.
    return double(basis.daysTo(zeit.date())) + zeit.time().msecsSinceStartOfDay() / 86400000.0;
}

// The field of the current row, or nothing when the row has no such column or the column is NULL.
// The readers below all go through it, so a column absent from the table acts like an empty one
// instead of raising an error.
std::optional<fb::Field> feld(fb::RowSet& zeile, const char* name)
{
    fb::Field f = zeile.findField(QLatin1String(name));
    if (!f.isValid() || f.isNull())
        return std::nullopt;
    return f;
}

// 0 stands for "not given"; the callers therefore test IDs and numbers with >= 1 or < 1.
int ganz(fb::RowSet& zeile, const char* name)
{
    const auto f = feld(zeile, name);
    return f ? f->asInteger() : 0;
}

// As ganz, for amounts and rates: 0.0 when the column is absent or NULL.
double zahl(fb::RowSet& zeile, const char* name)
{
    const auto f = feld(zeile, name);
    return f ? f->asDouble() : 0.0;
}

// An empty text and a NULL cannot be told apart by the caller.
QString text(fb::RowSet& zeile, const char* name)
{
    const auto f = feld(zeile, name);
    return f ? f->asString() : QString();
}

// Overwrites the target only with a text that is not empty, so a value set before by the record's
// initialiser survives.
void textWennDa(QString& ziel, fb::RowSet& zeile, const char* name)
{
    if (const QString t = text(zeile, name); !t.isEmpty())
        ziel = t;
}

// Unlike textWennDa, a stored 0 counts as a value and overwrites the target; only a missing or
// NULL column leaves it alone.
void zahlWennDa(double& ziel, fb::RowSet& zeile, const char* name)
{
    if (const auto f = feld(zeile, name))
        ziel = f->asDouble();
}

// a line of the document from a line of the web-shop order
TAuftragsposition positionAusZeile(fb::RowSet& z, int artikel)
{
    TAuftragsposition p;
    // Must run before the copies below, which put the shop's values over whatever it sets.
    AuftragspositionRecordBearbeitungInitialisieren(p);
    p.ARTID = artikel;
    textWennDa(p.ARTDESCR, z, "ARTDESCRIPTION");
    // Without an AMOUNT the initialiser's value stays; the caller then checks the result and
    // refuses a line whose amount is not above 0.
    if (const auto menge = feld(z, "AMOUNT"))
        p.AMOUNT = menge->asDouble();
    // Pairs each target with its source column. The names differ in two cases: DISCPERC is read
    // from DISCOUNTPERC and DISCOUNT from DISCOUNTNET. The pointers lead into the local p, so the
    // table must not outlive it.
    const std::pair<double*, const char*> zahlen[]
        = { { &p.PRICENET, "PRICENET" }, { &p.PRICENET_AD, "PRICENET_AD" }, { &p.PRICEGROSS, "PRICEGROSS" },
              { &p.PRICEGROSS_AD, "PRICEGROSS_AD" }, { &p.TOTALNET, "TOTALNET" }, { &p.TOTALNET_AD, "TOTALNET_AD" },
              { &p.TOTALGROSS, "TOTALGROSS" }, { &p.TOTALGROSS_AD, "TOTALGROSS_AD" }, { &p.DISCPERC, "DISCOUNTPERC" },
              { &p.DISCOUNT, "DISCOUNTNET" }, { &p.VAT_PERC, "VAT_PERC" }, { &p.VAT_VALUE, "VAT_VALUE" } };
    for (const auto& [ziel, spalte] : zahlen)
        zahlWennDa(*ziel, z, spalte);
    const std::pair<QString*, const char*> texte[]
        = { { &p.INDIVIDUAL1, "INDIVIDUAL1" }, { &p.INDIVIDUAL2, "INDIVIDUAL2" }, { &p.INDIVIDUAL3, "INDIVIDUAL3" },
              { &p.INDIVIDUAL4, "INDIVIDUAL4" }, { &p.INDIVIDUAL5, "INDIVIDUAL5" } };
    for (const auto& [ziel, spalte] : texte)
        textWennDa(*ziel, z, spalte);
    return p;
}

// A freight or surcharge line: one unit of the configured article at the shop's net amount.
// An amount without its article is not left out of the invoice: the processing stops and names
// the setting.
void zuschlagAnhaengen(
    TAuftrag& auftrag, fb::RowSet& kopf, const char* betrag, const char* steuer, int artikel, const QString& was)
{
    // Read from the order's header row, not from its lines. A missing, zero or negative amount
    // adds no line, and then the article setting is not looked at either.
    const double netto = zahl(kopf, betrag);
    if (netto <= 0)
        return;
    // Example: SHIPPING_NET 4.90 with article 0 in the settings shows the message with 4.90 and
    // ends the processing with -1; with SHIPPING_NET 0 the same setting would not matter.
    if (artikel < 1) {
        meldung(QStringLiteral("Die Webshop-Bestellung enthält %1 von %2 (netto), für die in den "
                               "Webshop-Einstellungen kein Artikel eingestellt ist!")
                    .arg(was, rtl::FormatFixed(netto, 2)),
            QStringLiteral("Ungültige Artikeldaten..."));
        throw Ende { -1 };
    }
    TAuftragsposition p;
    AuftragspositionRecordBearbeitungInitialisieren(p);
    p.ARTID = artikel;
    p.AMOUNT = 1;
    p.PRICENET = netto;
    // A rate that is missing or 0 leaves VAT_PERC as the initialiser set it.
    if (const double satz = zahl(kopf, steuer); satz > 0)
        p.VAT_PERC = satz;
    // Appended at the end, so the charges follow the lines of the order itself.
    auftrag.POSITIONEN.push_back(p);
}

// the engine holds a document that was changed and not yet saved
bool ungespeicherteArbeit(TDataModuleVorgaenge& e)
{
    // Without a running document transaction nothing can be waiting to be saved, so the flag and
    // the queries need no look.
    if (!e.IB_TransactionVorgang.started())
        return false;
    if (e.VorgangGeaendert)
        return true;
    // VorgangGeaendert alone is not enough: a record that is in Edit or Insert state counts as
    // unsaved work even while the flag is still false.
    for (const fb::Query* q : { &e.IBOQueryMOV_ORDERS, &e.IBOQueryDELIVERIES, &e.IBOQueryMOV_INVOICES,
             &e.IBOQueryMOV_LETTERS, &e.IBOQueryMOV_PURCHASE })
        if (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert)
            return true;
    return false;
}

// Used for an order that already has an ORDERID and for one whose lock could not be had, hence the
// two halves of the sentence.
const QString kVergeben = QStringLiteral(
    "Diese Webshop-Bestellung wurde bereits verarbeitet oder wird gerade an einem anderen Arbeitsplatz verarbeitet!");

// Locks the web-shop order's row in t until t ends and tells whether it is still open. A
// second workstation that processes the same order waits for nothing: its lock request fails.
bool sperrenWennOffen(fb::Transaction& t, int bestellungID)
{
    // Runs in t itself, because a row lock belongs to the transaction that took it; a commit or
    // rollback of t gives it up.
    fb::Statement q(t.connection(), &t);
    q.setSql(QStringLiteral("SELECT ID, ORDERID FROM EXT_ORDERS WHERE ID=:ID WITH LOCK"));
    q.paramByName(QStringLiteral("ID")).setInteger(bestellungID);
    try {
        q.execute();
    } catch (const fb::Error& e) {
        // These three codes mean that somebody else holds or has just changed the row, which is an
        // answer and not a failure. Other database errors go on to the caller's general handler.
        if (e.hasCode(fb::isc::lock_conflict) || e.hasCode(fb::isc::update_conflict) || e.hasCode(fb::isc::deadlock))
            return false;
        throw;
    }
    // ORDERID, the second column, marks a processed order: NULL or a value below 1 means still
    // open. A row that no longer exists counts as not open.
    return q.hasRow() && (q.fields(1).isNull() || q.fields(1).asInteger() < 1);
}

} // namespace

// Returns the shared module, creating it if needed, or nullptr when its constructor threw; the
// message has then been shown already, so a caller only needs to stop. The pointer stays owned
// here.
TDataModuleWebShop* DataModuleWebShop()
{
    if (!instanz) {
        try {
            instanz = std::make_unique<TDataModuleWebShop>();
        } catch (const std::exception& e) {
            MeldungAnzeigen(QStringLiteral("Fehler beim Erzeugen von DataModuleWebShop!\r\nMeldung: ")
                + QString::fromUtf8(e.what()));
            return nullptr;
        }
    }
    return instanz.get();
}

// Pointers handed out earlier by DataModuleWebShop are invalid after this; the next call there
// makes a new module. Calling it without a module does nothing.
void DataModuleWebShopFreigeben()
{
    instanz.reset();
}

// Returns the ID of the last document made, or a negative number. -2 stands for an order that is
// missing or taken and for a document that could not be made, -1 for the other failures, such as
// customer, article, payment term or an exception. With a transaktion from the caller, this
// function itself neither commits nor rolls it back: after a negative result the caller has to
// discard the work.
int WebshopBestellungVerarbeiten(
    fb::Transaction* transaktion, int bestellungID, TWebshopBeleg art, bool reserviert, bool drucken, int druckOption)
{
    (void)reserviert;
    const ui::WaitCursor sanduhr;
    // a module made for this call goes with it: none outlives the connection it works on
    const bool neu = !instanz;
    TDataModuleWebShop* dm = DataModuleWebShop();
    if (!dm)
        return -1;
    // Frees the module on each way out, early returns included. It is declared before einheit, so
    // at the end the unit of work is destroyed first and the module after it.
    struct Freigeben
    {
        bool aktiv;
        ~Freigeben()
        {
            if (aktiv)
                DataModuleWebShopFreigeben();
        }
    } freigeben { neu };
    // The document engine is created on demand, with 1 as the answer for success. Unlike the
    // web-shop module it is not released here.
    if (!DataModuleVorgaenge && uDataModuleVorgaenge::DataModuleVorgaengeErzeugen() != 1)
        return -1;
    TDataModuleVorgaenge& engine = *DataModuleVorgaenge;

    const bool eigene = transaktion == nullptr;
    // A quote or an order waits in the document transaction for the editor. The chain to the
    // delivery note and the invoice runs in a unit of work of its own, committed when every
    // document was made: the invoice's in-use probe commits the document transaction, which
    // would keep the order and the note of an invoice that failed.
    const bool kette = art == TWebshopBeleg::Lieferschein || art == TWebshopBeleg::Rechnung;
    std::unique_ptr<fb::Transaction> einheit;
    if (eigene && kette) {
        einheit = std::make_unique<fb::Transaction>(engine.Verbindung());
        einheit->setIsolation(fb::Isolation::Concurrency);
        // Without waiting, the lock request in sperrenWennOffen fails at once when another
        // transaction holds the row, instead of hanging until that one ends.
        einheit->setLockWait(false);
    } else if (eigene && ungespeicherteArbeit(engine)) {
        // A quote or an order uses the document transaction, which is committed a few lines below
        // and rolled back on failure. Either would hit the half-finished document, so the
        // processing refuses to start. The chain with its own einheit does not need this check.
        meldung(QStringLiteral("Es wird gerade ein Vorgang bearbeitet, der noch nicht gespeichert wurde!"));
        return -1;
    }
    // The caller's transaction comes first, then the chain's own unit, then the document
    // transaction.
    fb::Transaction& t = transaktion ? *transaktion : einheit ? *einheit : engine.IB_TransactionVorgang;
    // Leaves a caller's transaction untouched, since it may hold work done before this call.
    auto zuruecknehmen = [&t, eigene] {
        if (eigene && t.started())
            t.rollback();
    };
    // Set back to nullptr on success and in both handlers; a new exit from the try block must do
    // the same.
    dm->TransaktionSetzen(&t);
    fb::Connection& v = t.connection();
    int letzter = 0;
    try {
        // Ends a transaction that is still open, so that a later rollback takes back only what
        // this call has done.
        if (eigene && t.started())
            t.commit();

        // 3: the web-shop order
        fb::Statement kopf(v, &t);
        // Executed twice: here to find the customer, and again once the row is locked.
        kopf.setSql(QStringLiteral("select * from EXT_ORDERS WHERE ID=:ID"));
        kopf.paramByName(QStringLiteral("ID")).setInteger(bestellungID);
        kopf.execute();
        if (!kopf.hasRow()) {
            meldung(QStringLiteral("Es wurde keine Webshop-Bestellung gefunden!"));
            throw Ende { -2 };
        }
        // An early check that stops before a customer is created for nothing. The binding one
        // follows under the lock, because another workstation can take the order in between.
        if (ganz(kopf, "ORDERID") >= 1) {
            meldung(kVergeben);
            throw Ende { -2 };
        }

        // 4-6: the customer
        TAuftrag auftrag;
        AuftragskopfRecordBearbeitungInitialisieren(auftrag.KOPF);
        // A reference into the header, so filling kunde fills the document record directly.
        TKundenRecord& kunde = auftrag.KOPF.KUNDE;
        // Decides between two roads. With an EXT_CUSTOMERS row the customer may be created;
        // without one the order must name an existing customer in BAS_CUSTOMERS.
        const int kaeuferID = ganz(kopf, "EXT_CUSTID");
        int kundeID = 0;
        // Does not return: it throws, so the code after a call can rely on a row being there.
        auto keinKunde = [] {
            meldung(QStringLiteral("Anhand der vorhandenen Daten konnte kein Kunde ermittelt werden!"),
                QStringLiteral("Ungültige Kundendaten..."));
            throw Ende { -1 };
        };
        if (kaeuferID >= 1) {
            fb::Statement kaeufer(v, &t);
            kaeufer.setSql(QStringLiteral("select * from EXT_CUSTOMERS where ID = :ID"));
            kaeufer.paramByName(QStringLiteral("ID")).setInteger(kaeuferID);
            kaeufer.execute();
            if (!kaeufer.hasRow())
                keinKunde();
            // The first value that is given decides, and the next ones are not tried when its
            // lookup fails. Example: CUSTID 0, CUSTNO 10023 and WS_CUSTNO 880 look up 10023 only;
            // if that finds nobody, kundeID is not positive and the customer is made new.
            if (const int id = ganz(kaeufer, "CUSTID"); id >= 1)
                kundeID = id;
            else if (const int nummer = ganz(kaeufer, "CUSTNO"); nummer >= 1)
                kundeID = dm->HoleKundenIDVonKundennummer(nummer);
            else if (const int shop = ganz(kaeufer, "WS_CUSTNO"); shop >= 1)
                kundeID = dm->HoleKundenIDVonWebshopKundennummer(shop);
            // a lookup that failed makes a new customer, like one that found none
            kunde.ID = kundeID > 0 ? kundeID : 0;
            FuelleKundenRecordAusDataSet(kunde, &kaeufer);
            // Set again after the fill, because the row's own ID column is the key of
            // EXT_CUSTOMERS. If that reached KundenAnlegen, it would be taken for the ID of a
            // customer.
            kunde.ID = kundeID > 0 ? kundeID : 0;
            // a known customer keeps its number when the buyer carries none
            if (kunde.ID > 0 && kunde.CUSTNO < 1)
                kunde.CUSTNO = kNichtAngegebenZahl;
            // Called for known and new customers alike; kunde.ID is above 0 for the one and 0 for
            // the other. The ID it returns is used from here on.
            kundeID = KundenAnlegen(&t, kunde);
            if (kundeID < 1) {
                meldung(QStringLiteral("Der Kunde konnte nicht angelegt werden, da Fehler aufgetreten sind!"), kFehler);
                throw Ende { -1 };
            }
            kunde.ID = kundeID;
        } else {
            fb::Statement bekannt(v, &t);
            // The ID goes before the customer number. If the order has neither, no query is run,
            // and the row test below leads to keinKunde.
            if (const int id = ganz(kopf, "CUSTID"); id >= 1) {
                bekannt.setSql(QStringLiteral("select * from BAS_CUSTOMERS where ID = :ID"));
                bekannt.paramByName(QStringLiteral("ID")).setInteger(id);
                bekannt.execute();
            } else if (const int nummer = ganz(kopf, "CUSTNO"); nummer >= 1) {
                bekannt.setSql(QStringLiteral("select * from BAS_CUSTOMERS where CUSTNO = :CUSTNO"));
                bekannt.paramByName(QStringLiteral("CUSTNO")).setInteger(nummer);
                bekannt.execute();
            }
            if (!bekannt.hasRow())
                keinKunde();
            // Taken from the row and not from the order, since the customer may have been found by
            // number.
            kundeID = ganz(bekannt, "ID");
            kunde.ID = kundeID;
            FuelleKundenRecordAusDataSet(kunde, &bekannt);
            kunde.ID = kundeID;
        }

        // 7: the customer stays even when the documents fail; from here on the web-shop order
        // is held against every other workstation until the documents are saved or discarded
        if (eigene)
            t.commit();
        // Has to come after the commit, which would have released the lock again. In a caller's
        // transaction there is no commit, and the new customer shares the fate of the rest.
        if (!sperrenWennOffen(t, bestellungID)) {
            meldung(kVergeben);
            throw Ende { -2 };
        }
        // Reads the header again, because the first read was made without the lock and another
        // workstation may have changed the row since.
        kopf.execute();
        if (!kopf.hasRow()) {
            meldung(QStringLiteral("Es wurde keine Webshop-Bestellung gefunden!"));
            throw Ende { -2 };
        }

        // 8: the header
        TAuftragsKopf& k = auftrag.KOPF;
        // 1 is a quote, 2 an order. A delivery note and an invoice also start from 2, as they are
        // derived from the order made in step 11.
        k.ORDERTYPE = art == TWebshopBeleg::Angebot ? 1 : 2;
        // Midnight makes it a whole day number, without a time of day.
        k.ORDERDATE = tageszahl(QDateTime(QDate::currentDate(), QTime(0, 0)));
        // A missing date gives 0.0, and so does one on or before 30.12.1899, whose day number
        // would not be positive.
        const auto datum = [&kopf](const char* spalte) {
            const auto f = feld(kopf, spalte);
            const double tage = f ? tageszahl(f->asDateTime()) : 0.0;
            return tage > 0 ? tage : 0.0;
        };
        k.CUSTORDDATE = datum("PURCHASE_DATE");
        k.DELDATE = datum("DELADVICEDATE");
        k.ORDERCATEGORY = 0;
        // NOTES takes its text from INTERNNOTES. Empty columns leave the header fields as
        // initialised.
        const std::pair<QString*, const char*> zusatz[]
            = { { &k.INDIVIDUAL1, "INDIVIDUAL1" }, { &k.INDIVIDUAL2, "INDIVIDUAL2" }, { &k.INDIVIDUAL3, "INDIVIDUAL3" },
                  { &k.INDIVIDUAL4, "INDIVIDUAL4" }, { &k.INDIVIDUAL5, "INDIVIDUAL5" }, { &k.NOTES, "INTERNNOTES" } };
        for (const auto& [ziel, spalte] : zusatz)
            textWennDa(*ziel, kopf, spalte);
        TWebshop einstellungen;
        const QString lieferart = text(kopf, "DELCONDITION");
        // The order's own wording wins; the default from the web-shop settings fills in only when
        // the column is empty.
        k.DELCONDITIONNAME = lieferart.isEmpty() ? einstellungen.GetStandardLieferart() : lieferart;
        const QString zahlungsart = text(kopf, "PAYCONDITION");
        k.PAYCONDITIONNAME = zahlungsart.isEmpty() ? einstellungen.GetStandardZahlungsart() : zahlungsart;
        // the shop's payment kind decides what the invoice asks for: one that names no payment
        // term is not replaced by the default term without a word
        if (!zahlungsart.isEmpty()
            && KonditionNachNamenErmitteln(&t, kKonditionZahlung, zahlungsart, false) == kKeineKondition) {
            meldung(QStringLiteral("Die Zahlungsart \"%1\" der Webshop-Bestellung ist in den Stammdaten nicht als "
                                   "Zahlungsbedingung angelegt!")
                        .arg(zahlungsart),
                QStringLiteral("Ungültige Bestelldaten..."));
            throw Ende { -1 };
        }

        // 9: the lines, each resolved to an article
        fb::Cursor zeilen(v, &t);
        // Sorted by POSNO, because the order of POSITIONEN is the order in which the loop appends.
        zeilen.setSql(
            QStringLiteral("select * from EXT_ORDERS_POSITIONS WHERE EXT_ORDERSID=:EXT_ORDERSID ORDER BY POSNO"));
        zeilen.paramByName(QStringLiteral("EXT_ORDERSID")).setInteger(bestellungID);
        // Closes the cursor when a message in the loop throws; the normal path closes it itself
        // after the last line.
        const fb::CloseAtEnd schliessen(zeilen);
        for (zeilen.open(); !zeilen.eof(); zeilen.next()) {
            // Here each road is tried when the one before found nothing, unlike with the customer.
            // Example: ARTID 0 and an ARTNO that the lookup does not know still leave WS_ARTICLENO
            // to find the article.
            int artikel = ganz(zeilen, "ARTID");
            if (artikel < 1)
                artikel = dm->HoleArtIDVonArtikelnummer(text(zeilen, "ARTNO"));
            if (artikel < 1)
                artikel = dm->HoleArtIDVonWSArtikelNO(text(zeilen, "WS_ARTICLENO"));
            if (artikel < 1) {
                meldung(QStringLiteral("Eine der Bestellpositionen enthält keinen Verweis auf einen der in den "
                                       "Stammdaten gespeicherten Artikel!"),
                    QStringLiteral("Ungültige Artikeldaten..."));
                throw Ende { -1 };
            }
            const TAuftragsposition p = positionAusZeile(zeilen, artikel);
            // One line without a usable amount stops the whole order, as does one without an
            // article, so that no document with a line missing is made.
            if (p.AMOUNT <= 0) {
                meldung(QStringLiteral("Die Bestellposition %1 enthält keine Menge!").arg(ganz(zeilen, "POSNO")),
                    QStringLiteral("Ungültige Artikeldaten..."));
                throw Ende { -1 };
            }
            auftrag.POSITIONEN.push_back(p);
        }
        zeilen.close();

        // 10: freight and surcharges, only through a configured article
        zuschlagAnhaengen(auftrag, kopf, "SHIPPING_NET", "SHIPPING_VATPERC", einstellungen.GetFrachtArtikelID(),
            QStringLiteral("Frachtkosten"));
        // Each surcharge has its own amount, rate and article setting. Together with the freight
        // an order can gain up to four extra lines.
        zuschlagAnhaengen(auftrag, kopf, "ADDCHARGE_NET1", "ADDCHARGE_VATPERC1", einstellungen.GetZuschlagArtikelID1(),
            QStringLiteral("Zuschlag 1"));
        zuschlagAnhaengen(auftrag, kopf, "ADDCHARGE_NET2", "ADDCHARGE_VATPERC2", einstellungen.GetZuschlagArtikelID2(),
            QStringLiteral("Zuschlag 2"));
        zuschlagAnhaengen(auftrag, kopf, "ADDCHARGE_NET3", "ADDCHARGE_VATPERC3", einstellungen.GetZuschlagArtikelID3(),
            QStringLiteral("Zuschlag 3"));

        // 11: the documents
        auftrag.KOPF.EXT_ORDERSID = bestellungID;
        TVorgangsMeldung fehler;
        // Works in t, so the new document can still be taken back together with everything below.
        const int auftragID = AuftragAnlegen(&t, auftrag, fehler);
        if (auftragID < 1) {
            // Shows the engine's own reason first, if it gave one; the general message follows in
            // either case.
            vorgangsMeldungZeigen(fehler);
            meldung(
                QStringLiteral("Es sind Fehler beim Erstellen des Angebots bzw. des Auftrags aufgetreten!"), kFehler);
            throw Ende { -2 };
        }
        fb::Statement sql(v, &t);
        // This marks the order as processed: both checks above read ORDERID. It is written in the
        // same transaction as the document, so a rollback opens the order again.
        sql.setSql(QStringLiteral("UPDATE EXT_ORDERS SET ORDERID=:ORDERID WHERE ID=:ID"));
        sql.paramByName(QStringLiteral("ORDERID")).setInteger(auftragID);
        sql.paramByName(QStringLiteral("ID")).setInteger(bestellungID);
        sql.execute();
        // Replaced by each later document. Example: order 501, delivery note 77 and invoice 33
        // make the call return 33.
        letzter = auftragID;

        // the buyer's mapping, for this and every other waiting order of the same shop customer
        if (kaeuferID >= 1) {
            fb::Statement kaeufer(v, &t);
            kaeufer.setSql(QStringLiteral("select * from EXT_CUSTOMERS where ID = :ID"));
            kaeufer.paramByName(QStringLiteral("ID")).setInteger(kaeuferID);
            kaeufer.execute();
            if (kaeufer.hasRow()) {
                int nummer = ganz(kaeufer, "CUSTNO");
                // Only a buyer without a customer is mapped here; an existing CUSTID is left as it
                // is.
                if (ganz(kaeufer, "CUSTID") < 1) {
                    fb::Statement setzen(v, &t);
                    setzen.setSql(
                        QStringLiteral("UPDATE EXT_CUSTOMERS SET CUSTID=:CUSTID, CUSTNO=:CUSTNO WHERE ID=:ID"));
                    setzen.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
                    // Without a number on the buyer, the one of the customer is looked up. nummer
                    // keeps it, because the update further down needs it too.
                    if (nummer < 1) {
                        nummer = dm->HoleKundennummerVonKundenID(kundeID);
                        if (nummer >= 1)
                            setzen.paramByName(QStringLiteral("CUSTNO")).setInteger(nummer);
                    } else {
                        setzen.paramByName(QStringLiteral("CUSTNO")).setInteger(nummer);
                    }
                    setzen.paramByName(QStringLiteral("ID")).setInteger(kaeuferID);
                    setzen.execute();
                }
                if (const int shop = ganz(kaeufer, "WS_CUSTNO"); shop >= 1) {
                    // Reaches the buyers with the same shop customer number that have no customer
                    // yet. Example: with WS_CUSTNO 880 and kundeID 45, rows with CUSTID 0 or NULL
                    // get 45, while a row already mapped to 46 stays.
                    sql.setSql(QStringLiteral("UPDATE EXT_CUSTOMERS SET CUSTID=:CUSTID WHERE (((CUSTID=0) or (CUSTID "
                                              "is null)) and (WS_CUSTNO=:WS_CUSTNO))"));
                    sql.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
                    sql.paramByName(QStringLiteral("WS_CUSTNO")).setInteger(shop);
                    sql.execute();
                    if (nummer >= 1) {
                        // Selects by CUSTID, so it has to follow the update above to catch the
                        // rows mapped just now. Numbers already entered are not overwritten.
                        sql.setSql(QStringLiteral("UPDATE EXT_CUSTOMERS SET CUSTNO=:CUSTNO WHERE (((CUSTNO=0) or "
                                                  "(CUSTNO is null)) and (CUSTID=:CUSTID))"));
                        sql.paramByName(QStringLiteral("CUSTNO")).setInteger(nummer);
                        sql.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
                        sql.execute();
                        dm->KundennummerImShopEintragen();
                    }
                }
            }
        }

        if (art == TWebshopBeleg::Lieferschein || art == TWebshopBeleg::Rechnung) {
            // Gets &t because the order is not committed yet and can be seen only inside this
            // transaction.
            const int lieferscheinID = AuftragKomplettlieferung(auftragID, drucken, true, &t, druckOption != 0);
            if (lieferscheinID < 1) {
                meldung(QStringLiteral("Es sind Fehler beim Erstellen des Lieferscheins aufgetreten!"), kFehler);
                // In an own unit of work the rollback also takes back the order and its ORDERID
                // mark, so the web-shop order can be processed again. Only the customer saved in
                // step 7 remains.
                throw Ende { -2 };
            }
            letzter = lieferscheinID;
            if (art == TWebshopBeleg::Rechnung) {
                // Here druckOption is passed on as the number; the delivery note above only learns
                // whether it is 0.
                const int rechnungID = LieferscheinKomplettrechnung(lieferscheinID, drucken, &t, druckOption, 0);
                if (rechnungID < 1) {
                    meldung(QStringLiteral("Es sind Fehler beim Erstellen der Rechnung aufgetreten!"), kFehler);
                    throw Ende { -2 };
                }
                letzter = rechnungID;
            }
        }
        if (einheit)
            einheit->commit();
        // einheit is destroyed on return, while a module that existed before the call lives on; it
        // must not keep a transaction that is gone.
        dm->TransaktionSetzen(nullptr);
        return letzter;
    } catch (const Ende& ende) {
        // No message here, since whoever threw Ende has shown one.
        dm->TransaktionSetzen(nullptr);
        try {
            // Guarded by its own try, so that a rollback that fails on a lost connection does not
            // replace the result with a new exception.
            zuruecknehmen();
        } catch (const std::exception&) {
            // the attachment is gone; the server dropped the unit of work
        }
        return ende.ergebnis;
    } catch (const std::exception& e) {
        // The module lets go of t before the rollback, as in the handler above.
        dm->TransaktionSetzen(nullptr);
        MeldungAnzeigen(QStringLiteral("In der Funktion uDataModuleWebShop.WebShopBestellungImportieren ist ein "
                                       "Fehler aufgetreten!\r\nMeldung: ")
            + QString::fromUtf8(e.what()));
        try {
            zuruecknehmen();
        } catch (const std::exception&) {
            // the attachment is gone; the server dropped the unit of work
        }
        return -1;
    }
}
