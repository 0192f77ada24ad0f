// Change events of document header fields: they keep the dependent fields and the lines in
// step whenever a field is set, by the user or by code. Also the helpers they call: the
// direct-debit account of the customer, delivery dates and project notes into the lines.
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsSummen.h"

#include <memory>

using feldwerte::ganz;
using feldwerte::wert;
using kopffelder::setzen;
using kopffelder::uebernehmen;

namespace {

constexpr int Lastschrift = 3; // SUP_PAYCONDITIONS.KIND of direct debit
constexpr int ZahlungsstatusBezahlt = 30;
const QString CRLF = QStringLiteral("\r\n");

void fehlerMelden(const QString& text)
{
    VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Fehler, QStringLiteral("Fehler..."), text });
}

bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Insert || q.state() == fb::DataSetState::Edit;
}

// a date column that holds a day after the zero date (30.12.1899)
bool datumGesetzt(fb::Query& kopf, const char* feld)
{
    const fb::Field f = kopf.fieldByName(QString::fromLatin1(feld));
    return !f.isNull() && f.asDate() > QDate(1899, 12, 30);
}

// old and new value of a number or date event: both set and different
bool geaendert(const QVariant& alt, const fb::Field& feld)
{
    return !alt.isNull() && !feld.isNull() && alt != feld.value();
}

// Runs lesen on the row of a lookup table that the header's field names. The lookups follow
// the header of the open document (a key that did not change is not read again); for another
// header (the own order of an invoice) the row is read by its ID in the lookup's transaction,
// unless the lookup already holds the current row of that ID or the ID is null.
template<class Lesen>
void lookupZeile(TDatenquelle& aktuellerKopf, fb::Table& lookup, fb::Query& kopf, const char* feld, Lesen&& lesen)
{
    if (aktuellerKopf.DataSet() == &kopf) {
        aktuellerKopf.LookupLesen(lookup);
        lesen(lookup);
        return;
    }
    const QVariant id = kopf.fieldByName(QString::fromLatin1(feld)).value();
    if (aktuellerKopf.LookupHaelt(lookup, id)) {
        lesen(lookup);
        return;
    }
    fb::Cursor c(lookup.connection(), &lookup.transaction());
    c.setSql(QStringLiteral("select * from ") + lookup.tableName() + QStringLiteral(" where ID = :ID"));
    // no row has a null key: the cursor stays closed and every column reads as empty
    if (!id.isNull()) {
        c.paramByName(QStringLiteral("ID")).setValue(id);
        c.open();
    }
    lesen(c);
    c.close();
}

} // namespace

// ---------------------------------------------------------------- binding

void TDataModuleVorgaenge::feldEreignis(fb::Query& kopf, const char* feld,
    std::function<void(fb::Query& kopf, const fb::Field& feld, const QVariant& alt)> ereignis)
{
    // the value before the change is kept by the validation, which runs just before it
    auto alt = std::make_shared<QVariant>();
    const QString name = QString::fromLatin1(feld);
    kopf.setFieldValidate(name, [alt](fb::Query&, fb::Field f, const QVariant&) { *alt = f.value(); });
    // the event gets a copy: a value it sets runs the validation again
    kopf.setFieldChange(name, [alt, ereignis](fb::Query& q, fb::Field f) {
        const QVariant vorher = *alt;
        ereignis(q, f, vorher);
    });
}

void TDataModuleVorgaenge::kopfEreignisseBinden()
{
    auto einfach = [this](fb::Query& kopf, const char* feld, void (TDataModuleVorgaenge::*ereignis)(fb::Query&)) {
        feldEreignis(
            kopf, feld, [this, ereignis](fb::Query& q, const fb::Field&, const QVariant&) { (this->*ereignis)(q); });
    };
    auto mitAltwert = [this](fb::Query& kopf, const char* feld,
                          void (TDataModuleVorgaenge::*ereignis)(fb::Query&, const QVariant&)) {
        feldEreignis(kopf, feld,
            [this, ereignis](fb::Query& q, const fb::Field&, const QVariant& alt) { (this->*ereignis)(q, alt); });
    };

    for (fb::Query* kopf : { &IBOQueryMOV_ORDERS, &IBOQueryDELIVERIES, &IBOQueryMOV_INVOICES, &IBOQueryMOV_LETTERS,
             &IBOQueryMOV_PURCHASE })
        einfach(*kopf, "EMPLID", &TDataModuleVorgaenge::mitarbeiterGeaendert);
    for (fb::Query* kopf : { &IBOQueryMOV_ORDERS, &IBOQueryDELIVERIES, &IBOQueryMOV_INVOICES })
        feldEreignis(*kopf, "CONTACTID", [this](fb::Query& q, const fb::Field&, const QVariant&) {
            kontaktGeaendert(q, IBOTableBAS_CUSTOMERS_CONTACTS);
        });
    // a letter to a supplier names one of the supplier's contacts
    feldEreignis(IBOQueryMOV_LETTERS, "CONTACTID", [this](fb::Query& q, const fb::Field&, const QVariant&) {
        kontaktGeaendert(q, BriefAnLieferant ? IBOTableBAS_SUPPLIER_CONTACTS : IBOTableBAS_CUSTOMERS_CONTACTS);
    });
    feldEreignis(IBOQueryMOV_PURCHASE, "CONTACTID", [this](fb::Query& q, const fb::Field&, const QVariant&) {
        kontaktGeaendert(q, IBOTableBAS_SUPPLIER_CONTACTS);
    });

    einfach(IBOQueryMOV_ORDERS, "CUSTID", &TDataModuleVorgaenge::auftragKundeGeaendert);
    einfach(IBOQueryMOV_INVOICES, "CUSTID", &TDataModuleVorgaenge::rechnungKundeGeaendert);
    einfach(IBOQueryDELIVERIES, "CUSTID", &TDataModuleVorgaenge::kundeLaden);
    einfach(IBOQueryMOV_PURCHASE, "SUPPLIERID", &TDataModuleVorgaenge::lieferantGeaendert);
    einfach(IBOQueryMOV_ORDERS, "PAYCONDITION", &TDataModuleVorgaenge::auftragZahlungsbedingungGeaendert);
    einfach(IBOQueryMOV_INVOICES, "PAYCONDITION", &TDataModuleVorgaenge::rechnungZahlungsbedingungGeaendert);
    einfach(IBOQueryMOV_INVOICES, "INVDATE", &TDataModuleVorgaenge::naechsteMahnungBerechnen);
    mitAltwert(IBOQueryMOV_ORDERS, "ORDERNO", &TDataModuleVorgaenge::auftragsnummerGeaendert);
    mitAltwert(IBOQueryDELIVERIES, "DELNO", &TDataModuleVorgaenge::lieferscheinnummerGeaendert);
    mitAltwert(IBOQueryMOV_PURCHASE, "PURCHASENO", &TDataModuleVorgaenge::bestellnummerGeaendert);
    mitAltwert(IBOQueryMOV_ORDERS, "DELDATE", &TDataModuleVorgaenge::lieferdatumGeaendert);
    einfach(IBOQueryMOV_PURCHASE, "LOCKED", &TDataModuleVorgaenge::bestellungAusgabestatusGeaendert);
    mitAltwert(IBOQueryMOV_LETTERS, "TEXTID", &TDataModuleVorgaenge::briefTextbausteinGeaendert);
}

// ---------------------------------------------------------------- names and partners

void TDataModuleVorgaenge::mitarbeiterGeaendert(fb::Query& kopf)
{
    lookupZeile(wwDataSourceAktuellerVorgangskopf, IBOTableBAS_EMPLOYEES, kopf, "EMPLID", [&kopf](auto& m) {
        uebernehmen(kopf, "EMPLADDR", m, "ADDRESS");
        uebernehmen(kopf, "EMPLTITLE", m, "TITLE");
        uebernehmen(kopf, "EMPLNAME1", m, "NAME1");
        uebernehmen(kopf, "EMPLNAME2", m, "NAME2");
    });
}

void TDataModuleVorgaenge::kontaktGeaendert(fb::Query& kopf, fb::Table& kontakte)
{
    lookupZeile(wwDataSourceAktuellerVorgangskopf, kontakte, kopf, "CONTACTID", [&kopf](auto& k) {
        uebernehmen(kopf, "CONTACTADDR", k, "CONTADDR");
        uebernehmen(kopf, "CONTACTTITLE", k, "CONTTITLE");
        uebernehmen(kopf, "CONTACTNAME1", k, "CONTNAME1");
        uebernehmen(kopf, "CONTACTNAME2", k, "CONTNAME2");
    });
}

// The customer state of the open document: discount, VAT exemption and price list.
void TDataModuleVorgaenge::kundeLaden(fb::Query& kopf)
{
    const fb::Field kunde = kopf.fieldByName(QStringLiteral("CUSTID"));
    if (kunde.isNull() || kunde.asInteger() < 1) {
        KundeID = 0;
        KundeRabatt = 0;
        KundeMwstFrei = false;
        KundePreislisteID = 0;
        return;
    }
    KundeID = kunde.asInteger();
    lookupZeile(wwDataSourceAktuellerVorgangskopf, IBOTableBAS_CUSTOMERS, kopf, "CUSTID", [this](auto& k) {
        KundeRabatt = feldwerte::zahl(k, "DISCOUNT");
        KundeMwstFrei = ganz(k, "VATFREE") == 1;
        KundePreislisteID = ganz(k, "RATELISTID");
    });
}

namespace {

void bankverbindungLeeren(fb::Query& kopf)
{
    for (const char* feld : { "CUSTACCNAME", "CUSTACCNO", "BANKNAME", "BANKCODE" })
        setzen(kopf, feld, QVariant());
}

} // namespace

void TDataModuleVorgaenge::auftragKundeGeaendert(fb::Query& kopf)
{
    bankverbindungLeeren(kopf);
    kundeLaden(kopf);
    if (KundeID == 0)
        return;
    // the totals that depend on the customer (the net total does not)
    TVorgangsSummen summen;
    SummenInKopfBerechnen(
        kopf, TSummenBeleg::AngebotAuftrag, IB_TransactionVorgang, AuftragID, KundeMwstFrei, summen, false);
    StandardBankverbindungSetzen();
}

void TDataModuleVorgaenge::rechnungKundeGeaendert(fb::Query& kopf)
{
    bankverbindungLeeren(kopf);
    kundeLaden(kopf);
    if (KundeID == 0)
        return;
    fb::Query& auftrag = IBOQueryMOV_ORDERS;
    if (AuftragID >= 1 && auftrag.active() && !auftrag.isEmpty()) {
        // the invoice's own order follows; its event recomputes it
        if (!bearbeitet(auftrag))
            auftrag.edit();
        setzen(auftrag, "CUSTID", kopf.fieldByName(QStringLiteral("CUSTID")).value());
        for (const char* feld : { "VAT1", "VAT2", "TOTALGROSS", "GROSSPROFIT" })
            uebernehmen(kopf, feld, auftrag, feld);
    } else {
        // an invoice that takes its lines from other documents
        TVorgangsSummen summen;
        SummenInKopfBerechnen(
            kopf, TSummenBeleg::Rechnung, IB_TransactionVorgang, RechnungID, KundeMwstFrei, summen, false);
    }
    StandardBankverbindungSetzen();
}

void TDataModuleVorgaenge::lieferantGeaendert(fb::Query& kopf)
{
    const fb::Field lieferant = kopf.fieldByName(QStringLiteral("SUPPLIERID"));
    if (lieferant.isNull() || lieferant.asInteger() < 1) {
        LieferantID = 0;
        LieferantRabatt = 0;
        LieferantMwstFrei = false;
        return;
    }
    LieferantID = lieferant.asInteger();
    lookupZeile(wwDataSourceAktuellerVorgangskopf, IBOTableBAS_SUPPLIER, kopf, "SUPPLIERID", [this](auto& l) {
        LieferantRabatt = feldwerte::zahl(l, "DISCOUNT");
        LieferantMwstFrei = ganz(l, "VATFREE") == 1;
    });
    TVorgangsSummen summen;
    summen.satz1 = kopf.fieldByName(QStringLiteral("VAT1PERC")).asDouble();
    summen.satz2 = kopf.fieldByName(QStringLiteral("VAT2PERC")).asDouble();
    SummenInKopfBerechnen(
        kopf, TSummenBeleg::Bestellung, IB_TransactionVorgang, BestellungID, LieferantMwstFrei, summen, false);
}

// ---------------------------------------------------------------- payment terms and dunning

void TDataModuleVorgaenge::auftragZahlungsbedingungGeaendert(fb::Query& kopf)
{
    lookupZeile(wwDataSourceAktuellerVorgangskopf, IBOTableSUP_PAYCONDITIONS, kopf, "PAYCONDITION", [&kopf](auto& b) {
        uebernehmen(kopf, "BANKINGDESC1", b, "BANKINGDESC1");
        uebernehmen(kopf, "BANKINGDESC2", b, "BANKINGDESC2");
    });
    // the account of an earlier direct-debit term does not stay behind
    bankverbindungLeeren(kopf);
    StandardBankverbindungSetzen();
}

void TDataModuleVorgaenge::rechnungZahlungsbedingungGeaendert(fb::Query& kopf)
{
    bool bezahlt = false;
    lookupZeile(wwDataSourceAktuellerVorgangskopf, IBOTableSUP_PAYCONDITIONS, kopf, "PAYCONDITION", [&](auto& b) {
        for (const char* feld : { "PAYDAYS", "REMINDDAYS1", "REMINDDAYS2", "REMINDDAYS3", "REMINDDAYS4", "CASHDISCDAYS",
                 "CASHDISCPERC", "BANKINGDESC1", "BANKINGDESC2" })
            uebernehmen(kopf, feld, b, feld);
        bezahlt = ganz(b, "PAYED") == 1;
    });
    naechsteMahnungBerechnen(kopf);
    // invoices under this term count as paid at once
    if (bezahlt)
        setzen(kopf, "PAYSTATE", ZahlungsstatusBezahlt);
    bankverbindungLeeren(kopf);
    StandardBankverbindungSetzen();
}

// The next dunning day: invoice date + payment days + the dunning days of the next level.
void TDataModuleVorgaenge::naechsteMahnungBerechnen(fb::Query& kopf)
{
    const fb::Field rechnungsdatum = kopf.fieldByName(QStringLiteral("INVDATE"));
    if (rechnungsdatum.isNull())
        return;
    int stufe = 0;
    for (const char* gemahnt : { "REMINDDATE1", "REMINDDATE2", "REMINDDATE3" }) {
        if (!datumGesetzt(kopf, gemahnt))
            break;
        ++stufe;
    }
    const int tage = kopf.fieldByName(QStringLiteral("PAYDAYS")).asInteger()
        + kopf.fieldByName(QString::fromLatin1(kopffelder::Mahntage[stufe])).asInteger();
    setzen(kopf, "NEXTREMINDDATE", rechnungsdatum.asStoredDateTime().addDays(tage));
}

// ---------------------------------------------------------------- numbers and dates into the lines

void TDataModuleVorgaenge::auftragsnummerGeaendert(fb::Query& kopf, const QVariant& alt)
{
    const fb::Field nummer = kopf.fieldByName(QStringLiteral("ORDERNO"));
    if (!geaendert(alt, nummer))
        return;
    const int id = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    if (kopf.fieldByName(QStringLiteral("ORDERTYPE")).asInteger() == atAngebot) {
        if (!UpdateAngebotsnummer(nummer.asInteger(), id))
            fehlerMelden(QStringLiteral("Fehler in UpdateAngebotsnummer (IBOQueryMOV_ORDERSORDERNOChange)!"));
    } else if (!UpdateAuftragsnummer(alt.toInt(), nummer.asInteger(), id, true, true)) {
        fehlerMelden(QStringLiteral("Fehler in UpdateAuftragsnummer (IBOQueryMOV_ORDERSORDERNOChange)!"));
    }
}

void TDataModuleVorgaenge::lieferscheinnummerGeaendert(fb::Query& kopf, const QVariant& alt)
{
    const fb::Field nummer = kopf.fieldByName(QStringLiteral("DELNO"));
    if (!geaendert(alt, nummer))
        return;
    if (!UpdateLieferscheinnummer(
            alt.toInt(), nummer.asInteger(), true, nullptr, kopf.fieldByName(QStringLiteral("ID")).asInteger()))
        fehlerMelden(QStringLiteral("Fehler in UpdateLieferscheinnummer (IBOQueryDELIVERIESDELNOChange)!"));
}

void TDataModuleVorgaenge::bestellnummerGeaendert(fb::Query& kopf, const QVariant& alt)
{
    const fb::Field nummer = kopf.fieldByName(QStringLiteral("PURCHASENO"));
    if (!geaendert(alt, nummer))
        return;
    if (!UpdateBestellnummer(nummer.asInteger(), kopf.fieldByName(QStringLiteral("ID")).asInteger()))
        fehlerMelden(QStringLiteral(
            "Fehler in UpdateBestellnummer (IBOQueryMOV_PURCHASEPURCHASENO.NewValue, MOV_PURCHASE_ID)!"));
}

void TDataModuleVorgaenge::lieferdatumGeaendert(fb::Query& kopf, const QVariant& alt)
{
    const fb::Field datum = kopf.fieldByName(QStringLiteral("DELDATE"));
    if (!geaendert(alt, datum))
        return;
    if (UpdateLieferdatumPositionen(
            kopf.fieldByName(QStringLiteral("ID")).asInteger(), nullptr, datum.asDateTime(), alt.toDateTime()))
        kopf.post();
    else
        fehlerMelden(QStringLiteral("Fehler in UpdateLieferdatumPositionen (Sender.OldValue, Sender.NewValue, "
                                    "MOV_ORDER_ID)!"));
}

// Goods can be received only for an issued purchase order that is not completely delivered.
void TDataModuleVorgaenge::bestellungAusgabestatusGeaendert(fb::Query& kopf)
{
    const auto& freigeben = VorgaengeDienste().BestellungLieferaktionenFreigeben;
    if (!freigeben)
        return;
    try {
        freigeben(kopf.fieldByName(QStringLiteral("PURCHASESTATE")).asInteger() < bsKomplettGeliefert
            && kopf.fieldByName(QStringLiteral("LOCKED")).asInteger() > 0);
    } catch (const std::exception&) {
        // the window's actions only follow the state; the purchase order itself is unchanged
    }
}

void TDataModuleVorgaenge::BestellungLieferaktionenMelden()
{
    if (IBOQueryMOV_PURCHASE.active() && !IBOQueryMOV_PURCHASE.isEmpty())
        bestellungAusgabestatusGeaendert(IBOQueryMOV_PURCHASE);
}

// ---------------------------------------------------------------- text module of a letter

void TDataModuleVorgaenge::briefTextbausteinGeaendert(fb::Query& kopf, const QVariant& alt)
{
    if (!TextbausteinWechselAktiv || textbausteinAbfrageLaeuft_)
        return;
    const fb::Field textID = kopf.fieldByName(QStringLiteral("TEXTID"));
    const QString anfang = kopf.fieldByName(QStringLiteral("TEXT1")).asString();
    const QString ende = kopf.fieldByName(QStringLiteral("TEXT2")).asString();
    if (anfang != BriefTextAnfang.toString() || ende != BriefTextEnde.toString()) {
        const TVorgangsFrage::Antwort antwort = VorgangFragen({ .titel = QStringLiteral("Textvorlage..."),
            .text = QStringLiteral("Durch das Ändern der Textvorlage wird der aktuelle Text ersetzt und überschreibt "
                                   "Ihre Änderungen!")
                + CRLF + CRLF + QStringLiteral("Möchten Sie wirklich fortfahren?"),
            .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Nein } });
        if (antwort != TVorgangsFrage::Ja) {
            // the field keeps its old module; no event runs for the way back
            textbausteinAbfrageLaeuft_ = true;
            struct Zurueck
            {
                bool& f;
                ~Zurueck() { f = false; }
            } zurueck { textbausteinAbfrageLaeuft_ };
            textID.setValue(alt);
            return;
        }
    }
    if (textID.isNull())
        return;
    const kopffelder::Textbaustein modul = kopffelder::TextbausteinLesen(verbindung_, textID.asInteger());
    if (!modul.gefunden)
        return;
    setzen(kopf, "TEXTLABEL", modul.bezeichnung);
    setzen(kopf, "TEXT1", modul.anfang);
    setzen(kopf, "TEXT2", modul.ende);
    kopf.post();
    BriefTextAnfang = modul.anfang;
    BriefTextEnde = modul.ende;
    Report_DatenFuellen();
}

// ---------------------------------------------------------------- helpers of the header

unsigned char TDataModuleVorgaenge::StandardBankverbindungSetzen()
{
    constexpr unsigned char NichtZutreffend = 0, Kopiert = 1, KeinKonto = 2, Fehler = 255;
    try {
        if (Vorgangsart != vaAuftrag && Vorgangsart != vaRechnung)
            return NichtZutreffend;
        fb::Query* kopf = wwDataSourceAktuellerVorgangskopf.DataSet();
        if (!kopf)
            return NichtZutreffend;
        fb::Table& bedingung = IBOTableSUP_PAYCONDITIONS;
        const fb::Field kunde = kopf->fieldByName(QStringLiteral("CUSTID"));
        if (ganz(bedingung, "KIND") != Lastschrift || !Global->Anwendungsparameter->Lastschriften() || kunde.isNull()
            || kunde.asInteger() <= 0)
            return NichtZutreffend;

        fb::Cursor c(verbindung_);
        c.setSql(QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (CUSTID=:CUSTID) AND (STATE=1)")
            + QStringLiteral(" AND (BAS_CUSTOMERS_BANKACCOUNTS.ID = (SELECT BANKACCOUNT FROM BAS_CUSTOMERS WHERE "
                             "(BAS_CUSTOMERS.ID=:CUSTID)))"));
        c.paramByName(QStringLiteral("CUSTID")).setInteger(kunde.asInteger());
        c.open();
        const bool einKonto = !c.eof();
        QVariant name, konto, bank, bankleitzahl;
        if (einKonto) {
            name = wert(c, "CUSTNAME");
            konto = wert(c, "CUSTACCNO");
            bank = wert(c, "BANKNAME");
            bankleitzahl = wert(c, "BANKCODE");
        }
        const bool weitere = einKonto && c.next();
        c.close();
        if (!einKonto || weitere)
            return KeinKonto;
        setzen(*kopf, "CUSTACCNAME", name);
        setzen(*kopf, "CUSTACCNO", konto);
        setzen(*kopf, "BANKNAME", bank);
        setzen(*kopf, "BANKCODE", bankleitzahl);
        return Kopiert;
    } catch (const std::exception&) {
        // the header keeps empty account fields; the issue check asks for them later
        return Fehler;
    }
}

// Lines that hold the notes already are left as they are: no new version of them to write
// (their update trigger looks at the amounts only).
void TDataModuleVorgaenge::MOV_ORDER_ProjektNotesinPositionenSchreiben(int auftragID, const QVariant& notizen)
{
    if (!projektnotizen_) {
        projektnotizen_ = std::make_unique<fb::Statement>(verbindung_, &IB_TransactionVorgang);
        projektnotizen_->setSql(
            QStringLiteral("UPDATE MOV_ORDERS_POSITIONS SET PROJECTNOTES=:PROJNOTES where ORDERID = "
                           ":ORDID and PROJECTNOTES is distinct from :PROJNOTES"));
    }
    fb::Statement& s = *projektnotizen_;
    s.paramByName(QStringLiteral("PROJNOTES")).setValue(notizen);
    s.paramByName(QStringLiteral("ORDID")).setInteger(auftragID);
    s.execute();
}

bool TDataModuleVorgaenge::UpdateLieferdatumPositionen(
    int auftragID, fb::Transaction* transaktion, const QDateTime& neu, const QDateTime& alt)
{
    try {
        fb::Statement& s = IB_CursorVorgangsnummernUpDate;
        s.setTransaction(&transaktionOder(transaktion));
        s.setSql(QStringLiteral("UPDATE MOV_ORDERS_POSITIONS SET DELDATE=:LieferdatumNeu WHERE (ORDERID=:VID AND "
                                "DELDATE=:LieferdatumAlt)"));
        s.paramByName(QStringLiteral("LieferdatumNeu")).setDateTime(neu);
        s.paramByName(QStringLiteral("VID")).setInteger(auftragID);
        s.paramByName(QStringLiteral("LieferdatumAlt")).setDateTime(alt);
        s.execute();
        if (PositionenAnsicht)
            PositionenAnsicht();
        return true;
    } catch (const std::exception&) {
        // the caller reports the failed update by the routine's name
        return false;
    }
}
