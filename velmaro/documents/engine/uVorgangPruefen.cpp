// Before a document is output: the validation of the open document (with new numbers for
// duplicates where the user agrees), the issue mark of invoices and purchase orders and the
// amount already paid on an invoice.
#include "platform/rtl/Money.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

using kopffelder::setzen;

namespace {

const QString CRLF = QStringLiteral("\r\n");
constexpr int Lastschrift = 3; // SUP_PAYCONDITIONS.KIND of direct debit
constexpr int ZahlungsstatusTeilweise = 20, ZahlungsstatusBezahlt = 30;

// a check failed: the user is told, the document may not be output
struct Fehlend
{
    QString text;
};

void fehlt(const QString& text)
{
    // Fehlend is not derived from std::exception, so CheckRecord can tell missing data, reported
    // to the user with result 0, from a technical failure with result 255.
    throw Fehlend { text };
}

bool leer(fb::Query& kopf, const char* feld)
{
    // Text made of blanks only counts as empty, which also covers fixed-length Char columns padded
    // with blanks. For other types only null is empty: a number field holding 0 passes.
    const fb::Field f = kopf.fieldByName(QString::fromLatin1(feld));
    return f.isNull()
        || ((f.type() == fb::FieldType::VarChar || f.type() == fb::FieldType::Char)
            && f.asString().trimmed().isEmpty());
}

void pflicht(fb::Query& kopf, const char* feld, const char* text)
{
    // Throws on the first empty field, so the order of the calls in CheckRecord decides which
    // missing entry the user hears of first.
    if (leer(kopf, feld))
        fehlt(QString::fromUtf8(text));
}

void bearbeiten(fb::Query& q)
{
    // A row already being inserted or edited keeps its state and pending changes; edit is called
    // only in other states.
    if (q.state() != fb::DataSetState::Insert && q.state() != fb::DataSetState::Edit)
        q.edit();
}

// at least one line with an article number or a description
bool hatArtikel(fb::Connection& v, fb::Transaction& t, const char* tabelle, const char* schluessel, int id)
{
    // Reads in the document transaction, so lines posted but not yet committed count. Table and
    // column names cannot be bound as parameters and go into the SQL text, so callers pass
    // literals. The column also names the parameter: ORDERID gives ORDERID = :ORDERID. A
    // description that is not null is enough, even an empty one.
    fb::Cursor c(v, &t);
    c.setSql(QStringLiteral("select ID from %1 where ((%2 = :%2) and (((ARTNO<>'') and (ARTNO is not null)) or "
                            "(ARTDESCR is not null)))")
                 .arg(QLatin1String(tabelle), QLatin1String(schluessel)));
    c.paramByName(QLatin1String(schluessel)).setInteger(id);
    c.open();
    const bool gefunden = !c.eof();
    c.close();
    return gefunden;
}

} // namespace

// a number field whose duplicate the validation may replace
struct TDataModuleVorgaenge::NummernPruefung
{
    // Filled by position in CheckRecord, so the order of the fields must match those initialisers.
    // nummerErneuern calls the functions in the order naechste, merken, kaskade.
    TVorgangsart art;
    const char* feld;
    int id; // the document, left out of the duplicate test
    const char* nomen; // "Die Angebotsnummer" ...
    const char* frage; // the question for a new number
    std::function<int()> naechste;
    std::function<void(int)> merken; // the engine's state takes the new number
    std::function<bool(int alt, int neu)> kaskade;
};

// The document's number is taken by another document of its kind: with the user's consent
// (or without asking) it gets the next one, which its change event carries into the lines.
// False when the user declined, the range is full or the lines could not follow.
bool TDataModuleVorgaenge::nummerErneuern(fb::Query& kopf, const NummernPruefung& p, bool fragen)
{
    const fb::Field feld = kopf.fieldByName(QString::fromLatin1(p.feld));
    const int alt = feld.asInteger();
    if (!VorgangsnummerDoppelt(p.art, alt, p.id))
        return true;
    if (fragen) {
        const TVorgangsFrage::Antwort antwort = VorgangFragen({ .titel = QStringLiteral("Bestätigung"),
            .text = QString::fromUtf8(p.nomen) + QLatin1Char(' ') + QString::number(alt)
                + QStringLiteral(" ist bereits vergeben.") + CRLF + CRLF + QString::fromUtf8(p.frage),
            .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Abbrechen } });
        if (antwort != TVorgangsFrage::Ja)
            return false;
    }
    const int neu = p.naechste();
    // The header has not been changed up to here, so with a full range or an invalid number it
    // keeps its old number.
    if (neu == NummernkreisVoll || neu <= 0)
        return false;
    // The engine's state takes the new number before the header is posted, so code that runs
    // during the post already finds it there. kaskade gets the old number as well, because the
    // field no longer holds it.
    p.merken(neu);
    bearbeiten(kopf);
    feld.setInteger(neu);
    kopf.post();
    return p.kaskade(alt, neu);
}

// Payments with FINANCIALACCOUNTING 2 are left out of the sum. The separate null test is needed
// because null <> 2 is not true in SQL and would drop rows without an entry.
double TDataModuleVorgaenge::GezahltenBetragRechnungHolen(int rechnungID, int kundeID)
{
    fb::Cursor c(verbindung_, &IB_TransactionVorgang);
    c.setSql(QStringLiteral("select sum(AMOUNT) as ZAHLSUMME from MOV_PAYMENTS where ((FINANCIALACCOUNTING<>2) or "
                            "(FINANCIALACCOUNTING is null)) and (CUSTID=:CUSTID) and INVID = :INVID"));
    c.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
    c.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
    c.open();
    // A sum over no rows gives one row with null, not an empty result, and has to become 0.
    const double summe = c.eof() || c.fields(0).isNull() ? 0.0 : c.fields(0).asDouble();
    c.close();
    // Rounded so that a trace of binary fraction, as in 0.30000000000000004, does not make a fully
    // paid invoice look unequal to its total.
    return rtl::RoundToCents(summe);
}

// Returns 1 when the document may be output, 0 when a check or the user refused, 255 on a
// technical error. It does more than check: it may renumber documents and change the payment
// state, and such changes are not taken back here when a later check refuses.
unsigned char TDataModuleVorgaenge::CheckRecord()
{
    constexpr unsigned char Ausgeben = 1, Abgelehnt = 0, Fehler = 255;
    const auto warten = VorgangWarten();
    try {
        fb::Query* aktuell = wwDataSourceAktuellerVorgangskopf.DataSet();
        if (!aktuell)
            return Abgelehnt;
        fb::Query& kopf = *aktuell;

        // Applies to whichever document has an order behind it; purchase orders are tested against
        // their own table of lines further down.
        if (AuftragID > 0
            && !hatArtikel(verbindung_, IB_TransactionVorgang, "MOV_ORDERS_POSITIONS", "ORDERID", AuftragID))
            fehlt(QStringLiteral("Geben Sie bitte mindestens einen Artikel an!"));
        pflicht(kopf, "NAME1",
            Vorgangsart == vaBestellung ? "Bitte geben Sie den Lieferanten an!" : "Bitte geben Sie den Kunden an!");
        pflicht(kopf, "EMPLID", "Sie müssen einen Sachbearbeiter angeben!");
        if (Vorgangsart == vaBrief)
            pflicht(kopf, "LETTERDATE", "Bitte geben das Datum an!");

        // Serves the open offer or order and also the order of a 1:1 invoice. The id field holds
        // AuftragID as it was when the record was made, while the functions read the member when
        // they are called.
        auto auftragsnummer = [this](bool angebot) {
            return NummernPruefung { angebot ? vaAngebot : vaAuftrag, "ORDERNO", AuftragID,
                angebot ? "Die Angebotsnummer" : "Die Auftragsnummer",
                angebot ? "Soll eine neue Angebotsnummer generiert werden?"
                        : "Soll eine neue Auftragsnummer generiert werden?",
                [this, angebot] {
                    return angebot ? NaechsteAngebotsnummerErmitteln(AuftragID)
                                   : NaechsteAuftragsnummerErmitteln(AuftragID);
                },
                [this](int neu) { AuftragNr = neu; },
                [this, angebot](int alt, int neu) {
                    return angebot ? UpdateAngebotsnummer(neu, AuftragID)
                                   : UpdateAuftragsnummer(alt, neu, AuftragID, false, false);
                } };
        };
        // Takes the query as a parameter because the delivery note may be the open header itself
        // or the one belonging to an invoice. id is read once, so that all steps refer to the same
        // row.
        auto lieferscheinnummer = [this](fb::Query& lieferschein) {
            const int id = lieferschein.fieldByName(QStringLiteral("ID")).asInteger();
            return NummernPruefung { vaLieferschein, "DELNO", id, "Die Lieferscheinnummer",
                "Soll eine neue Lieferscheinnummer generiert werden?",
                [this, id] { return NaechsteLieferscheinnummerErmitteln(id); },
                [this](int neu) { LieferscheinNr = neu; },
                [this, id](int alt, int neu) { return UpdateLieferscheinnummer(alt, neu, true, nullptr, id); } };
        };

        if (Vorgangsart == vaAngebot || Vorgangsart == vaAuftrag) {
            const bool angebot = Vorgangsart == vaAngebot;
            // The presence test comes before the duplicate test, which needs a number to compare.
            pflicht(kopf, "ORDERNO",
                angebot ? "Sie müssen eine Angebotsnummer eingeben!" : "Sie müssen eine Auftragsnummer eingeben!");
            if (!nummerErneuern(kopf, auftragsnummer(angebot), true))
                return Abgelehnt;
            pflicht(kopf, "ORDERDATE", "Bitte geben das Datum an!");
            pflicht(kopf, "DELCONDITION", "Sie müssen eine Lieferbedingung angeben!");
            if (!angebot)
                pflicht(kopf, "DELDATE", "Sie müssen einen Liefertermin angeben!");
            pflicht(kopf, "PAYCONDITION", "Sie müssen eine Zahlungsbedingung angeben!");
        }

        if (Vorgangsart == vaLieferschein) {
            pflicht(kopf, "DELNO", "Sie müssen eine Lieferscheinnummer eingeben!");
            if (!nummerErneuern(kopf, lieferscheinnummer(kopf), true))
                return Abgelehnt;
            pflicht(kopf, "DELDATE", "Bitte geben das Datum an!");
            pflicht(kopf, "DELCONDITION", "Sie müssen eine Lieferbedingung angeben!");
        }

        if (Vorgangsart == vaRechnung) {
            // the invoice total against the payments already made
            const rtl::Money bezahlt = rtl::Money::fromAmount(
                GezahltenBetragRechnungHolen(RechnungID, kopf.fieldByName(QStringLiteral("CUSTID")).asInteger()));
            // Only a positive sum is compared, so invoices without payments or with a negative sum
            // pass without a look at PAYSTATE.
            if (bezahlt.sign() > 0) {
                const rtl::Money brutto
                    = rtl::Money::fromAmount(kopf.fieldByName(QStringLiteral("TOTALGROSS")).asDouble());
                const int status = kopf.fieldByName(QStringLiteral("PAYSTATE")).asInteger();
                // Example with 119.00 paid: a total of 100.00 is refused, 119.00 sets the state to
                // paid without asking, and 150.00 in state paid asks whether to set partly paid
                // and refuses on no. 150.00 in another state goes through unchanged.
                if (brutto < bezahlt) {
                    VorgangMelden(QStringLiteral("Der Rechnungsbetrag darf nicht kleiner sein als die Summe der "
                                                 "bereits geleisteten Zahlungen!"));
                    return Abgelehnt;
                }
                if (brutto > bezahlt && status == ZahlungsstatusBezahlt) {
                    const TVorgangsFrage::Antwort antwort = VorgangFragen(
                        { .text = QStringLiteral("Der Rechnungsbetrag ist größer als die Summe der bereits geleisteten "
                                                 "Zahlungen!")
                                + CRLF
                                + QStringLiteral("Der Status der Rechnung kann aus diesem Grund nicht \"vollständig "
                                                 "bezahlt\" lauten.")
                                + CRLF + CRLF
                                + QStringLiteral("Soll der Rechnungsstatus auf \"teilweise bezahlt\" gesetzt werden?"),
                            .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Nein },
                            .standard = true });
                    if (antwort != TVorgangsFrage::Ja)
                        return Abgelehnt;
                    bearbeiten(kopf);
                    setzen(kopf, "PAYSTATE", ZahlungsstatusTeilweise);
                } else if (brutto == bezahlt && status != ZahlungsstatusBezahlt) {
                    bearbeiten(kopf);
                    setzen(kopf, "PAYSTATE", ZahlungsstatusBezahlt);
                }
            }
            // the own order and delivery note of a 1:1 invoice get free numbers without asking
            if (PositionenBearbeitbar) {
                // The conditions run from left to right, so nummerErneuern is reached only when
                // the query is open and has a row. If no new number can be given, the output is
                // refused even though nobody was asked.
                fb::Query& auftrag = IBOQueryMOV_ORDERS;
                if (auftrag.active() && !auftrag.isEmpty() && !nummerErneuern(auftrag, auftragsnummer(false), false))
                    return Abgelehnt;
                fb::Query& lieferschein = IBOQueryDELIVERIES;
                if (lieferschein.active() && !lieferschein.isEmpty()
                    && lieferschein.fieldByName(QStringLiteral("ID")).asInteger() > 0
                    && !nummerErneuern(lieferschein, lieferscheinnummer(lieferschein), false))
                    return Abgelehnt;
            }
            pflicht(kopf, "INVNO", "Sie müssen eine Rechnungsnummer eingeben!");
            // For an invoice number kaskade has nothing to carry on and returns true, so the
            // result depends on the header alone.
            const NummernPruefung rechnung { vaRechnung, "INVNO", RechnungID, "Die Rechnungsnummer",
                "Soll eine neue Rechnungsnummer generiert werden?",
                [this] { return NaechsteRechnungsnummerErmitteln(RechnungID); }, [this](int neu) { RechnungNr = neu; },
                [](int, int) { return true; } };
            if (!nummerErneuern(kopf, rechnung, true))
                return Abgelehnt;
            pflicht(kopf, "INVDATE", "Bitte geben das Datum an!");
            pflicht(kopf, "PAYCONDITION", "Sie müssen eine Zahlungsbedingung angeben!");
        }

        // a dunning letter has no order type: its header is an issued invoice, which the user
        // cannot complete from the dunning list
        if (Vorgangsart != vaBrief && Vorgangsart != vaBestellung && Vorgangsart != vaMahnung)
            pflicht(kopf, "ORDERCATEGORY", "Sie müssen eine Auftragsart angeben!");

        if (Vorgangsart == vaBestellung) {
            if (!hatArtikel(verbindung_, IB_TransactionVorgang, "MOV_PURCHASE_POSITIONS", "PURCHASEID", BestellungID))
                fehlt(QStringLiteral("Geben Sie bitte mindestens einen Artikel an!"));
            pflicht(kopf, "PURCHASENO", "Sie müssen eine Bestellnummer eingeben!");
            const NummernPruefung bestellung { vaBestellung, "PURCHASENO", BestellungID, "Die Bestellnummer",
                "Soll eine neue Bestellnummer generiert werden?",
                [this] { return NaechsteBestellnummerErmitteln(BestellungID); },
                [this](int neu) { BestellungNr = neu; }, [](int, int) { return true; } };
            if (!nummerErneuern(kopf, bestellung, true))
                return Abgelehnt;
            pflicht(kopf, "PURCHASEDATE", "Bitte geben das Datum an!");
        }
        return Ausgeben;
    } catch (const Fehlend& f) {
        VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Fehler, QStringLiteral("Fehlende Daten..."), f.text });
        return Abgelehnt;
    } catch (const std::exception&) {
        // the caller outputs nothing; the document stays as it is
        return Fehler;
    }
}

// Marks an invoice or purchase order as issued by setting LOCKED in its header. Returns 1 when
// marked, or when nurPruefen finds no obstacle; 0 when the type takes no mark or it is already
// set; 254 when direct-debit data is missing; 255 on an error. The mark is posted but not
// committed here.
unsigned char TDataModuleVorgaenge::VorgangSperren(fb::Transaction* transaktion, bool nurPruefen, bool meldung)
{
    constexpr unsigned char Ausgegeben = 1, NichtsZuTun = 0, Verweigert = 254, Fehler = 255;
    // the mark is written through the header query, that is in the document transaction
    (void)transaktion;
    const auto warten = VorgangWarten();
    try {
        fb::Query* kopf = nullptr;
        if (Vorgangsart == vaBestellung)
            kopf = &IBOQueryMOV_PURCHASE;
        else if (Vorgangsart == vaRechnung)
            kopf = &IBOQueryMOV_INVOICES;
        else
            return NichtsZuTun;
        const fb::Field gesperrt = kopf->fieldByName(QStringLiteral("LOCKED"));
        // A null LOCKED counts as not issued. A document already marked is left alone, so a second
        // output repeats neither the account check nor the post.
        if (!gesperrt.isNull() && gesperrt.asInteger() != agNichtAusgegeben)
            return NichtsZuTun;

        if (Vorgangsart == vaRechnung) {
            // a direct-debit invoice needs complete account data
            fb::Table& bedingung = IBOTableSUP_PAYCONDITIONS;
            bedingung.open();
            // Account data is demanded only when the payment condition is direct debit and the
            // application parameters have direct debits switched on.
            if (feldwerte::ganz(bedingung, "KIND") == Lastschrift && Global->Anwendungsparameter->Lastschriften()) {
                // The first empty field is enough to refuse, so the user gets one warning and not
                // four. Without meldung the refusal shows only in the result 254.
                for (const char* feld : { "CUSTACCNO", "BANKNAME", "BANKCODE", "BANKINGDESC1" }) {
                    if (!leer(*kopf, feld))
                        continue;
                    if (meldung)
                        VorgangFragen({ .art = TVorgangsFrage::Art::Warnung,
                            .titel = QStringLiteral("Fehlerhafte Daten"),
                            .text = QStringLiteral("Sie haben eine Zahlungsart vom Typ Lastschrift angegeben, jedoch "
                                                   "keine korrekten Lastschriftdaten.")
                                + CRLF + CRLF
                                + QStringLiteral("Ergänzen Sie die Lastschriftarten oder wählen Sie eine andere "
                                                 "Zahlungsart um die Rechnung ausgeben zu können.") });
                    return Verweigert;
                }
            }
        }
        // a check changes nothing, for purchase orders too
        if (nurPruefen)
            return Ausgegeben;
        bearbeiten(*kopf);
        setzen(*kopf, "LOCKED", int(agAusgegeben));
        kopf->post();
        return Ausgegeben;
    } catch (const std::exception&) {
        // another workstation holds the row (no waiting) or the post failed: nothing is issued
        fb::Query& kopf = Vorgangsart == vaBestellung ? IBOQueryMOV_PURCHASE : IBOQueryMOV_INVOICES;
        try {
            // Only a row still in edit state is cancelled, so that the mark does not stay behind
            // as a pending change. A cancel that fails itself must not replace the result 255.
            if (kopf.state() == fb::DataSetState::Edit)
                kopf.cancel();
        } catch (const std::exception&) {
            // the header is left as it was read; the caller rolls back
        }
        return Fehler;
    }
}
