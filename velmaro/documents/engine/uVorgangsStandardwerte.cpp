// Defaults of a new document: one routine per kind appends the header row and fills
// number, dates, clerk, partner, terms, VAT rates, intro and closing texts and template.
// Setting a field runs its change event (uKopfEreignisse.cpp), which copies the dependent
// names and terms. The partner's row is the one its lookup read for the key just set; it is
// read again only when the lookup does not hold it yet.
#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uVorgangsSummen.h"

#include <QDateTime>

using feldwerte::ganz;
using feldwerte::wert;
using kopffelder::setzen;
using kopffelder::uebernehmen;

namespace {

constexpr int OptionStandardLieferbedingung = 6;
constexpr int OptionStandardZahlungsbedingung = 7;
// Goes into PAYSTATE of an invoice. AuftragsstatusNeu has the same number but belongs to
// ORDERSTATE, so the two are not interchangeable.
constexpr int ZahlungsstatusOffen = 10;
constexpr int AuftragsstatusNeu = 10;
// Added to today for DELDATE_PLANNED of a purchase order: one made on 1 March is planned for 15
// March. Sales orders take their days from the application parameters instead.
constexpr int PlanLieferzeitBestellungInTagen = 14;
// text module kinds of the default texts (SYS_TEXTMODULES.KIND)
constexpr int TextartAngebot = 1, TextartAuftrag = 2, TextartLieferschein = 3, TextartRechnung = 4, TextartBrief = 6,
              TextartBestellung = 8;

// This and the next four helpers dereference Global and its members without a test, so the
// program's global objects must be set up before a document is created.
TAnwendungsparameter& parameter()
{
    return *Global->Anwendungsparameter;
}
int benutzer()
{
    return Global->User->ID;
}
int standort()
{
    return Global->Location->ID;
}
QString mandantenLand()
{
    return Global->Kunde->Country;
}
TReportvorlagen& vorlagen()
{
    return *Global->Reportvorlagen;
}

// the address lines a document takes from a partner's main address
const char* const Hauptanschrift[]
    = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };

// Works only where both sides use the same column names. Invoices read the INV columns, purchase
// orders leave one column out and supplier letters read from a cursor, so these three run their
// own loop over Hauptanschrift.
void hauptanschriftKopieren(fb::Query& kopf, fb::Query& partner)
{
    for (const char* feld : Hauptanschrift)
        uebernehmen(kopf, feld, partner, feld);
}

// a partner's contact when one is set (above 0)
void kontaktSetzen(fb::Query& kopf, const QVariant& kontakt)
{
    if (kontakt.toInt() > 0)
        setzen(kopf, "CONTACTID", kontakt.toInt());
}

} // namespace

// What a new document takes from the settings. It is read before the number is drawn and before
// the header row is appended, and is only passed on as const after that.
struct TDataModuleVorgaenge::Vorgaben
{
    QVariant lieferbedingung, zahlungsbedingung; // options 6 and 7; null when not set
    kopffelder::Textbaustein texte; // the default text module of the kind
    double mwst1 = 0, mwst2 = 0;
};

// With konditionen false the two terms stay null and their options are not read; purchase orders
// use this, as they fill neither field from here.
TDataModuleVorgaenge::Vorgaben TDataModuleVorgaenge::vorgabenLesen(int textbausteinArt, bool konditionen)
{
    Vorgaben v;
    if (konditionen) {
        // The smallest int stands for a missing option, so a stored 0 still counts as a value and
        // is taken over.
        constexpr int Fehlt = std::numeric_limits<int>::min();
        const int liefer = optionAlsZahl(OptionStandardLieferbedingung, Fehlt);
        const int zahlung = optionAlsZahl(OptionStandardZahlungsbedingung, Fehlt);
        if (liefer != Fehlt)
            v.lieferbedingung = liefer;
        if (zahlung != Fehlt)
            v.zahlungsbedingung = zahlung;
    }
    v.texte = standardTextbaustein(textbausteinArt);
    v.mwst1 = parameter().MehrwertSteuerSatz1;
    v.mwst2 = parameter().MehrwertSteuerSatz2;
    return v;
}

// The default texts of all kinds are read together on the first call and then served from
// standardtexte_. A kind without a default module gives an empty Textbaustein, so the document is
// still created, just without texts.
kopffelder::Textbaustein TDataModuleVorgaenge::standardTextbaustein(int art)
{
    // Comes before the look at the kept texts, so that its outcome already counts for this call.
    GelesenesPruefen();
    if (!standardtexte_) {
        TLesestand::Abdruck abdruck;
        standardtexte_ = kopffelder::StandardTextbausteineLesen(verbindung_, &abdruck);
        // The condition noted here is the one the texts were read with, and abdruck was filled by
        // that same read; the two have to stay in step when the reading changes.
        lesestand_->merken(LesungTexte, QStringLiteral("SYS_TEXTMODULES"), QStringLiteral("ID"),
            kopffelder::StandardTextbausteineBedingung, abdruck);
    }
    const auto modul = standardtexte_->find(art);
    return modul != standardtexte_->end() ? modul->second : kopffelder::Textbaustein();
}

// Leaves the query with one appended row that is not yet posted. The fields can be set only after
// this call, and the routine that made it has to end with a post or a cancel.
void TDataModuleVorgaenge::neuenKopfAnhaengen(fb::Query& kopf)
{
    kopf.close();
    // every header query has one key parameter; no row has the key, so none is read
    kopf.params(0).setInteger(NeuerVorgangSchluessel);
    kopf.openEmpty();
    kopf.append();
}

// Delivery notes pass mitBetraegen false, as their header gets no totals; the VAT rates in v are
// then not used. Letters do not come here, since they also store which text module they took.
void TDataModuleVorgaenge::allgemeineVorgaben(fb::Query& kopf, const Vorgaben& v, bool mitBetraegen)
{
    if (mitBetraegen) {
        // no lines yet: every total 0 with the program's VAT rates
        TVorgangsSummen leer;
        leer.satz1 = v.mwst1;
        leer.satz2 = v.mwst2;
        SummenInKopfSchreiben(kopf, leer);
    }
    setzen(kopf, "TEXT1", v.texte.anfang);
    setzen(kopf, "TEXT2", v.texte.ende);
}

// The fields that quotes and orders fill alike, up to the customer.
void TDataModuleVorgaenge::angebotAuftragBeginnen(int nummer, int auftragstyp, const QDate& heute)
{
    fb::Query& kopf = IBOQueryMOV_ORDERS;
    neuenKopfAnhaengen(kopf);
    setzen(kopf, "LOCATION", standort());
    setzen(kopf, "ORDERNO", nummer);
    setzen(kopf, "ORDERDATE", heute);
    setzen(kopf, "ORDERSTATE", AuftragsstatusNeu);
    // Quotes and orders share this header query, and this column tells them apart (atAngebot or
    // atAuftrag).
    setzen(kopf, "ORDERTYPE", auftragstyp);
    setzen(kopf, "ORDERCATEGORY", 0);
    setzen(kopf, "ORDERDELSTATE", int(lsNochZuLiefern));
    setzen(kopf, "EMPLID", benutzer());
}

// The customer's address, terms and order contact, or the defaults without a customer.
void TDataModuleVorgaenge::angebotAuftragPartner(fb::Table* kunde, const Vorgaben& v)
{
    fb::Query& kopf = IBOQueryMOV_ORDERS;
    // A null kunde means a document without a customer: the country is that of the program's own
    // company and the terms are the default options, which may be null.
    if (!kunde) {
        setzen(kopf, "CUSTKIND", 0);
        setzen(kopf, "COUNTRY", mandantenLand());
        setzen(kopf, "PAYCONDITION", v.zahlungsbedingung);
        setzen(kopf, "DELCONDITION", v.lieferbedingung);
        return;
    }
    uebernehmen(kopf, "CUSTKIND", *kunde, "CUSTKIND");
    hauptanschriftKopieren(kopf, *kunde);
    // With a customer the terms come from the customer's row alone; the default options in v are
    // not consulted in this branch.
    uebernehmen(kopf, "PAYCONDITION", *kunde, "PAYCONDITIONS");
    uebernehmen(kopf, "DELCONDITION", *kunde, "DELCONDITIONS");
    // The flag is module state that later total calculations read, for example
    // Rechnung_GesamtwertBerechnen. The branch without a customer does not touch it.
    KundeMwstFrei = ganz(*kunde, "VATFREE") == 1;
    kontaktSetzen(kopf, wert(*kunde, "CONTACTIDORD"));
}

// The texts, amounts and template of a quote or order; posts it.
void TDataModuleVorgaenge::angebotAuftragAbschliessen(const Vorgaben& v, const QString& vorlage)
{
    fb::Query& kopf = IBOQueryMOV_ORDERS;
    allgemeineVorgaben(kopf, v, true);
    setzen(kopf, "LASTPRINTTEMPLATE", vorlage);
    setzen(kopf, "PRICEKIND", int(parameter().Preisart));
    setzen(kopf, "EDITUSER", benutzer());
    setzen(kopf, "EDITDATE", rtl::NowAsStored());
    kopf.post();
    // ID and number reach the module only after the post has succeeded, so a failure further up
    // does not leave AuftragID pointing at a row that was never stored.
    AuftragID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    AuftragNr = kopf.fieldByName(QStringLiteral("ORDERNO")).asInteger();
}

// Returns 1 with the header posted, or NummernkreisVollErgebnis. Exceptions pass through to the
// caller, unlike in StandardwerteSetzen_Auftrag, which turns those raised while the header is
// filled into a result.
unsigned char TDataModuleVorgaenge::StandardwerteSetzen_Angebot(int kundeID)
{
    const Vorgaben v = vorgabenLesen(TextartAngebot, true);
    // The number is drawn before the header query is touched, so the early return leaves no
    // half-filled row behind. The other numbered kinds keep the same order.
    const int nummer = NaechsteAngebotsnummerErmitteln(0);
    if (nummer <= 0)
        return NummernkreisVollErgebnis;

    fb::Query& kopf = IBOQueryMOV_ORDERS;
    const QDate heute = Heute();
    angebotAuftragBeginnen(nummer, atAngebot, heute);
    if (kundeID > 0) {
        // discount and customer state come with the customer's event
        setzen(kopf, "CUSTID", kundeID);
        wwDataSourceAktuellerVorgangskopf.LookupLesen(IBOTableBAS_CUSTOMERS);
        angebotAuftragPartner(&IBOTableBAS_CUSTOMERS, v);
    } else {
        angebotAuftragPartner(nullptr, v);
    }
    setzen(kopf, "CUSTORDDATE", heute);
    angebotAuftragAbschliessen(v, vorlagen().StandardVorlageAngebote);
    return 1;
}

// Returns 1, NummernkreisVollErgebnis, 254 when the customer's row is not found, or 255 when
// filling or posting the header fails. Reading the defaults and drawing the number happen outside
// the try, so their exceptions still reach the caller.
unsigned char TDataModuleVorgaenge::StandardwerteSetzen_Auftrag(int kundeID)
{
    constexpr unsigned char KundeFehlt = 254, Fehler = 255;
    const Vorgaben v = vorgabenLesen(TextartAuftrag, true);
    const int nummer = NaechsteAuftragsnummerErmitteln(0);
    if (nummer <= 0)
        return NummernkreisVollErgebnis;

    fb::Query& kopf = IBOQueryMOV_ORDERS;
    try {
        const QDate heute = Heute();
        angebotAuftragBeginnen(nummer, atAuftrag, heute);
        // the own order of an invoice being created takes the defaults: the invoice has the customer
        if (kundeID > 0 && wwDataSourceAktuellerVorgangskopf.DataSet() == &kopf) {
            setzen(kopf, "CUSTID", kundeID);
            fb::Table& kunde = IBOTableBAS_CUSTOMERS;
            wwDataSourceAktuellerVorgangskopf.LookupLesen(kunde);
            // The lookup may hold no row or another one. Comparing the ID before anything is
            // copied keeps a wrong address out of the order; the appended row is cancelled and the
            // caller gets 254.
            if (wert(kunde, "ID") != QVariant(kundeID)) {
                kopf.cancel();
                kopf.close();
                return KundeFehlt;
            }
            angebotAuftragPartner(&kunde, v);
            KundeRabatt = feldwerte::zahl(kunde, "DISCOUNT");
            // ArtikelPreisHolen compares its customer with this field and, when they match, takes
            // the kept price list instead of reading it.
            KundeID = kundeID;
        } else {
            angebotAuftragPartner(nullptr, v);
        }
        setzen(kopf, "CUSTORDDATE", heute);
        // An order made for an invoice is due today. Otherwise, with 10 days in the parameters, an
        // order of 3 May gets 13 May.
        setzen(
            kopf, "DELDATE", Vorgangsart == vaRechnung ? heute : heute.addDays(parameter().StandardLieferzeitInTagen));
        angebotAuftragAbschliessen(v, vorlagen().StandardVorlageAuftraege);
        return 1;
    } catch (const std::exception&) {
        // The inner try keeps a second failure during the clean-up from leaving the function, so
        // the caller gets 255 either way.
        try {
            // nothing can fail after the post, so the row is still being appended
            if (kopf.state() == fb::DataSetState::Insert || kopf.state() == fb::DataSetState::Edit)
                kopf.cancel();
            kopf.close();
        } catch (const std::exception&) {
            // the operation rolls the document transaction back, which drops the row anyway
        }
        return Fehler;
    }
}

// The header takes no customer and no amounts. Of the two default terms only the delivery
// condition is used.
unsigned char TDataModuleVorgaenge::StandardwerteSetzen_Lieferschein()
{
    const Vorgaben v = vorgabenLesen(TextartLieferschein, true);
    const int nummer = NaechsteLieferscheinnummerErmitteln(0);
    if (nummer <= 0)
        return NummernkreisVollErgebnis;

    fb::Query& kopf = IBOQueryDELIVERIES;
    neuenKopfAnhaengen(kopf);
    setzen(kopf, "LOCATION", standort());
    setzen(kopf, "DELNO", nummer);
    setzen(kopf, "DELDATE", Heute());
    setzen(kopf, "DELCONDITION", v.lieferbedingung);
    setzen(kopf, "ORDERCATEGORY", 0);
    allgemeineVorgaben(kopf, v, false);
    setzen(kopf, "LASTPRINTTEMPLATE", vorlagen().StandardVorlageLieferscheine);
    setzen(kopf, "EDITUSER", benutzer());
    setzen(kopf, "EDITDATE", rtl::NowAsStored());
    kopf.post();
    LieferscheinID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    LieferscheinNr = kopf.fieldByName(QStringLiteral("DELNO")).asInteger();
    return 1;
}

unsigned char TDataModuleVorgaenge::StandardwerteSetzen_Rechnung(int kundeID)
{
    const Vorgaben v = vorgabenLesen(TextartRechnung, true);
    // the dunning days of the default payment term (kept as the options, see GelesenesPruefen)
    std::array<QVariant, 4> mahntage;
    bool istZahl = false;
    // A null term does not convert, so istZahl stays false, nothing is read and all four dunning
    // days are written as null further down.
    const qint64 zahlungsbedingung = v.zahlungsbedingung.toLongLong(&istZahl);
    if (istZahl) {
        GelesenesPruefen();
        if (const auto gelesen = mahntage_.find(zahlungsbedingung); gelesen != mahntage_.end()) {
            mahntage = gelesen->second;
        } else {
            // The same text serves the query and the note passed to merken below, so both name
            // exactly the same rows.
            const QString bedingung = QStringLiteral("ID = %1").arg(zahlungsbedingung);
            fb::Cursor c(verbindung_);
            c.setSql(QStringLiteral("select ID, REMINDDAYS1, REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, %1 from "
                                    "SUP_PAYCONDITIONS where %2")
                         .arg(TLesestand::spalten(QStringLiteral("ID")), bedingung));
            TLesestand::Abdruck abdruck;
            c.open();
            // The days have to be taken before the next loop, which moves the cursor to its end
            // while counting the rows into abdruck.
            for (int i = 0; i < 4; ++i)
                mahntage[size_t(i)] = wert(c, kopffelder::Mahntage[i]);
            for (; !c.eof(); c.next())
                TLesestand::zaehlen(abdruck, c);
            c.close();
            lesestand_->merken(
                LesungMahntage, QStringLiteral("SUP_PAYCONDITIONS"), QStringLiteral("ID"), bedingung, abdruck);
            // Stored last, so an exception during the read leaves no entry and the next invoice
            // reads the term again.
            mahntage_[zahlungsbedingung] = mahntage;
        }
    }
    const int nummer = NaechsteRechnungsnummerErmitteln(0);
    if (nummer <= 0)
        return NummernkreisVollErgebnis;

    fb::Query& kopf = IBOQueryMOV_INVOICES;
    neuenKopfAnhaengen(kopf);
    setzen(kopf, "LOCATION", standort());
    setzen(kopf, "INVNO", nummer);
    setzen(kopf, "PAYSTATE", ZahlungsstatusOffen);
    setzen(kopf, "LOCKED", int(agNichtAusgegeben));
    setzen(kopf, "REMIND", 1);
    setzen(kopf, "INVDATE", Heute());
    setzen(kopf, "ORDERCATEGORY", 0);
    setzen(kopf, "EMPLID", benutzer());
    if (kundeID <= 0) {
        setzen(kopf, "CUSTKIND", 0);
        setzen(kopf, "COUNTRY", mandantenLand());
        setzen(kopf, "PAYCONDITION", v.zahlungsbedingung);
    } else {
        setzen(kopf, "CUSTID", kundeID);
        fb::Table& kunde = IBOTableBAS_CUSTOMERS;
        wwDataSourceAktuellerVorgangskopf.LookupLesen(kunde);
        uebernehmen(kopf, "CUSTKIND", kunde, "CUSTKIND");
        // an invoice goes to the customer's invoice address
        for (const char* feld : Hauptanschrift)
            uebernehmen(kopf, feld, kunde, (QByteArray("INV") + feld).constData());
        // The address lines above come from columns with the prefix INV, for instance ZIPCODE from
        // INVZIPCODE; the payment term and the VAT number come from columns without it.
        uebernehmen(kopf, "PAYCONDITION", kunde, "PAYCONDITIONS");
        uebernehmen(kopf, "VATID", kunde, "VATID");
        KundeMwstFrei = ganz(kunde, "VATFREE") == 1;
        // Invoices use the customer's invoice contact, while quotes, orders and customer letters
        // use CONTACTIDORD.
        kontaktSetzen(kopf, wert(kunde, "CONTACTIDINV"));
    }
    allgemeineVorgaben(kopf, v, true);
    // the dunning days stay those of the default term, also under the customer's own term
    for (int i = 0; i < 4; ++i)
        setzen(kopf, kopffelder::Mahntage[i], mahntage[i]);
    setzen(kopf, "BOOKKEEPING", 0);
    setzen(kopf, "PRICEKIND", int(parameter().Preisart));
    setzen(kopf, "EDITUSER", benutzer());
    setzen(kopf, "EDITDATE", rtl::NowAsStored());
    kopf.post();
    RechnungID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    RechnungNr = kopf.fieldByName(QStringLiteral("INVNO")).asInteger();
    return 1;
}

// Follows the pattern of the sales documents with the supplier in place of the customer, and fills
// no payment or delivery condition. Without a supplier only the country is preset, and the
// module's supplier fields stay as they are.
unsigned char TDataModuleVorgaenge::StandardwerteSetzen_Bestellung(int lieferantID)
{
    const Vorgaben v = vorgabenLesen(TextartBestellung, false);
    const int nummer = NaechsteBestellnummerErmitteln(0);
    if (nummer <= 0)
        return NummernkreisVollErgebnis;

    fb::Query& kopf = IBOQueryMOV_PURCHASE;
    const QDate heute = Heute();
    neuenKopfAnhaengen(kopf);
    setzen(kopf, "LOCATION", standort());
    setzen(kopf, "PURCHASENO", nummer);
    setzen(kopf, "PURCHASEDATE", heute);
    setzen(kopf, "PURCHASESTATE", int(bsNochZuLiefern));
    setzen(kopf, "EMPLID", benutzer());
    setzen(kopf, "LOCKED", int(agNichtAusgegeben));
    setzen(kopf, "ARCHIV", 0);
    if (lieferantID <= 0) {
        setzen(kopf, "COUNTRY", mandantenLand());
    } else {
        setzen(kopf, "SUPPLIERID", lieferantID);
        fb::Table& lieferant = IBOTableBAS_SUPPLIER;
        wwDataSourceAktuellerVorgangskopf.LookupLesen(lieferant);
        // purchase orders keep no title
        for (const char* feld : Hauptanschrift)
            if (qstrcmp(feld, "TITLE") != 0)
                uebernehmen(kopf, feld, lieferant, feld);
        // Exemption, discount and ID go into the supplier's own module fields; those of the
        // customer are left alone.
        LieferantMwstFrei = ganz(lieferant, "VATFREE") == 1;
        LieferantRabatt = feldwerte::zahl(lieferant, "DISCOUNT");
        LieferantID = lieferantID;
        kontaktSetzen(kopf, wert(lieferant, "CONTACTIDMAIN"));
    }
    setzen(kopf, "CUSTORDDATE", heute);
    setzen(kopf, "DELDATE_PLANNED", heute.addDays(PlanLieferzeitBestellungInTagen));
    allgemeineVorgaben(kopf, v, true);
    setzen(kopf, "LASTPRINTTEMPLATE", vorlagen().StandardVorlageBestellungen);
    setzen(kopf, "EDITUSER", benutzer());
    setzen(kopf, "EDITDATE", rtl::NowAsStored());
    kopf.post();
    BestellungID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    BestellungNr = kopf.fieldByName(QStringLiteral("PURCHASENO")).asInteger();
    return 1;
}

// Letters have no number range, so 1 is the only result and failures arrive as exceptions. A
// textID above 0 chooses the text module; otherwise the default is read directly, not through the
// kept texts of standardTextbaustein.
unsigned char TDataModuleVorgaenge::StandardwerteSetzen_Brief(int partnerArt, int partnerID, int textID)
{
    constexpr int Lieferant = 1;
    const kopffelder::Textbaustein modul = textID > 0
        ? kopffelder::TextbausteinLesen(verbindung_, textID)
        : kopffelder::StandardTextbausteinLesen(verbindung_, TextartBrief);

    fb::Query& kopf = IBOQueryMOV_LETTERS;
    // A supplier letter needs a partner as well: partnerArt 1 with partnerID 0 gives false and a
    // letter to nobody. The flag is set before CUSTID, so it already holds when that field's
    // change event runs.
    BriefAnLieferant = partnerID > 0 && partnerArt == Lieferant;
    neuenKopfAnhaengen(kopf);
    setzen(kopf, "LOCATION", standort());
    setzen(kopf, "LETTERDATE", Heute());
    setzen(kopf, "EMPLID", benutzer());
    if (partnerID <= 0) {
        setzen(kopf, "CUSTKIND", 0);
        setzen(kopf, "COUNTRY", mandantenLand());
    } else if (!BriefAnLieferant) {
        setzen(kopf, "CUSTID", partnerID);
        fb::Table& kunde = IBOTableBAS_CUSTOMERS;
        wwDataSourceAktuellerVorgangskopf.LookupLesen(kunde);
        uebernehmen(kopf, "CUSTKIND", kunde, "CUSTKIND");
        hauptanschriftKopieren(kopf, kunde);
        KundeMwstFrei = ganz(kunde, "VATFREE") == 1;
        kontaktSetzen(kopf, wert(kunde, "CONTACTIDORD"));
    } else {
        // a letter has no supplier column: the supplier is read by its ID
        setzen(kopf, "CUSTID", partnerID);
        // Read in the document transaction, after CUSTID has been set. CUSTKIND and the address
        // are written after that, so the supplier's values stand whatever the change event filled
        // in.
        fb::Cursor lieferant(verbindung_, &IB_TransactionVorgang);
        lieferant.setSql(QStringLiteral("select * from BAS_SUPPLIER where ID = :ID"));
        lieferant.paramByName(QStringLiteral("ID")).setInteger(partnerID);
        lieferant.open();
        setzen(kopf, "CUSTKIND", 0);
        for (const char* feld : Hauptanschrift)
            uebernehmen(kopf, feld, lieferant, feld);
        LieferantMwstFrei = ganz(lieferant, "VATFREE") == 1;
        kontaktSetzen(kopf, wert(lieferant, "CONTACTIDMAIN"));
        lieferant.close();
    }
    // The letter keeps the module's ID and label beside copies of its two texts, so the chosen
    // module stays known in the header.
    setzen(kopf, "TEXTID", modul.id);
    setzen(kopf, "TEXTLABEL", modul.bezeichnung);
    setzen(kopf, "TEXT1", modul.anfang);
    setzen(kopf, "TEXT2", modul.ende);
    setzen(kopf, "LASTPRINTTEMPLATE", vorlagen().StandardVorlageBriefe);
    setzen(kopf, "EDITUSER", benutzer());
    setzen(kopf, "EDITDATE", rtl::NowAsStored());
    kopf.post();
    BriefID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    return 1;
}
