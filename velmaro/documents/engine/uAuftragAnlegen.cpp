/*
 * Writes a quote or order from a filled record into MOV_ORDERS and MOV_ORDERS_POSITIONS, all in
 * one transaction. AuftragAnlegen works in a fixed order: the terms are resolved, the header is
 * posted, the lines are priced and posted, the totals go into the header, and a drawn number is
 * checked for duplicates last. The engine object is shared state, so its customer values are reset
 * at the start and then filled from the record. A helper that cannot go on throws Abbruch, which
 * AuftragAnlegen turns into its return value and message.
 */
#include "velmaro/documents/engine/uAuftragAnlegen.h"
#include "platform/rtl/GermanFormat.h"
#include "velmaro/documents/engine/uVorgangsSummen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"

#include <QDateTime>

#include <cmath>

using kopffelder::setzen;

namespace {

constexpr int Fehlgeschlagen = -1, VorgangFehlt = -2;
// Stands for "no term" in the lookups and in the options alike, and ends up as NULL in the header
// columns, never as -1000.
constexpr int KeineKondition = -1000;
constexpr int OptionStandardLieferbedingung = 6, OptionStandardZahlungsbedingung = 7;
constexpr int KonditionLieferung = 1, KonditionZahlung = 2, PartnerKunde = 1;
constexpr int AuftragsstatusNeu = 10;
constexpr int PreisartNetto = 0, PreisartBrutto = 1;
// the most numbers drawn for one new document before the last one is kept
constexpr int NummernVersuche = 100;

const QString NichtFortsetzen = QStringLiteral("\n\r\n\rDie Verarbeitung kann nicht fortgesetzt werden!");

// a failure that ends the writing; its message goes back to the caller (none: the user was
// already told)
struct Abbruch
{
    TVorgangsMeldung meldung;
};

// A record field that was left out holds the sentinel of its type. The overload is picked by the
// argument's type, which is why the callers cast enum fields to int first. The test is for exact
// equality, so a sentinel must reach this point unchanged, without any arithmetic on it.
bool gegeben(int wert)
{
    return wert != kNichtAngegebenZahl;
}
bool gegeben(double wert)
{
    return wert != kNichtAngegebenFloat;
}
bool gegeben(const QString& wert)
{
    return wert != kNichtAngegebenText;
}

// Abbruch is not derived from std::exception, so it passes handlers for that type and needs its
// own catch in AuftragAnlegen. Nothing after a call to this function runs, so callers need no
// return behind it.
[[noreturn]] void abbrechen(const QString& titel, const QString& text)
{
    throw Abbruch { { TVorgangsMeldung::Art::Fehler, titel, text } };
}
[[noreturn]] void abbrechenStandard(const QString& text)
{
    throw Abbruch { { TVorgangsMeldung::Art::Standard, QString(), text } };
}

// a record's day number (days since 30.12.1899, the fraction the time of day)
QDateTime zeitpunkt(double tage)
{
    static const QDate basis(1899, 12, 30);
    // The day and the time of day are split so that the time can be rounded to whole milliseconds.
    // 2.25 gives 2 days after the base, 01.01.1900, and 0.25 * 86400000 = 21600000 ms, which is
    // 06:00. datumSetzen only passes values above 0.
    const double ganzeTage = std::floor(tage);
    return QDateTime(basis.addDays(qint64(ganzeTage)), QTime(0, 0))
        .addMSecs(qint64(std::llround((tage - ganzeTage) * 86400000.0)));
}

// a record's date for a column: not given leaves it alone, 0 or less is today
void datumSetzen(fb::Query& kopf, const char* feld, double tage, const QDate& heute)
{
    if (!gegeben(tage))
        return;
    setzen(kopf, feld, tage <= 0 ? kopffelder::Tag(heute) : zeitpunkt(tage));
}

void textSetzen(fb::Query& q, const char* feld, const QString& wert)
{
    if (gegeben(wert))
        setzen(q, feld, wert);
}

// the VAT percent as the user reads it: shortest form with the German decimal comma
QString prozentText(double prozent)
{
    return rtl::FloatToStr(prozent);
}

// An option that is empty or not a whole number counts as "no term" instead of raising an error,
// so a missing setting does not stop the document.
int optionAlsZahl(int option)
{
    bool ok = false;
    const int wert = DataModuleMain->HoleOptionsWert(option).trimmed().toInt(&ok);
    return ok ? wert : KeineKondition;
}

// a delivery or payment term of the record: by name (an unknown name takes the default term
// of the options), or the customer's own (the option's without a customer row)
int konditionErmitteln(fb::Transaction& t, int art, int option, const QString& name, int kundeID)
{
    // Without a name the customer's term comes first and the option is read only when that lookup
    // finds none. If the option has none either, -1000 is returned and the header column becomes
    // NULL. A customer ID of -1000 takes the same path.
    if (!gegeben(name)) {
        const int id = StandardKonditionZuIDHolen(&t, art, PartnerKunde, kundeID);
        return id == KeineKondition ? optionAlsZahl(option) : id;
    }
    // Only a name that still yields no term here ends the document, with a message that depends on
    // the kind of term.
    const int id = KonditionNachNamenErmitteln(&t, art, name, true);
    if (id != KeineKondition)
        return id;
    const bool lieferung = art == KonditionLieferung;
    QString zitiert = name;
    zitiert.replace(QLatin1Char('\''), QStringLiteral("''"));
    abbrechen(lieferung ? QStringLiteral("Lieferkondition nicht vorhanden...")
                        : QStringLiteral("Zahlungskondition nicht vorhanden..."),
        (lieferung ? QStringLiteral("Es wurde keine Lieferkondition mit dem Namen '")
                   : QStringLiteral("Es wurde keine Zahlungskondition mit dem Namen '"))
            + zitiert + QStringLiteral("' gefunden!") + NichtFortsetzen);
}

// the columns of a lookup row copied into the header (nothing without a row)
void zeileKopieren(fb::Query& kopf, fb::Transaction& t, const QString& select, int id,
    std::initializer_list<std::pair<const char*, const char*>> felder)
{
    // In each pair the header column comes first and the column of the lookup row second. The
    // values are copied, so a later change to the looked-up row does not alter the document.
    feldwerte::Zeile z(DataModuleVorgaenge->Verbindung(), t, select, QStringLiteral("ID"), id);
    for (const auto& [ziel, quelle] : felder)
        setzen(kopf, ziel, z[quelle]);
}

int naechsteNummer(TDataModuleVorgaenge& e, bool angebot, int id)
{
    return angebot ? e.NaechsteAngebotsnummerErmitteln(id) : e.NaechsteAuftragsnummerErmitteln(id);
}

// The lines carry a copy of the header's ORDERNO, so both tables have to change together in the
// same transaction. Otherwise the lines would keep the number that turned out to be taken.
void nummerErsetzen(fb::Transaction& t, int auftragID, int nummer)
{
    fb::Statement s(DataModuleVorgaenge->Verbindung(), &t);
    s.setSql(QStringLiteral("update MOV_ORDERS set ORDERNO = :NR where ID = :ID"));
    s.paramByName(QStringLiteral("NR")).setInteger(nummer);
    s.paramByName(QStringLiteral("ID")).setInteger(auftragID);
    s.execute();
    s.setSql(QStringLiteral("update MOV_ORDERS_POSITIONS set ORDERNO = :NR where ORDERID = :ID"));
    s.paramByName(QStringLiteral("NR")).setInteger(nummer);
    s.paramByName(QStringLiteral("ID")).setInteger(auftragID);
    s.execute();
}

} // namespace

int AuftragAnlegen(fb::Transaction* transaktion, TAuftrag& auftrag, TVorgangsMeldung& fehler)
{
    fehler = {};
    // The engine is created on first use. If creation merely reports failure, fehler stays empty;
    // only an exception is turned into a message here.
    if (!DataModuleVorgaenge) {
        try {
            if (uDataModuleVorgaenge::DataModuleVorgaengeErzeugen() != 1 || !DataModuleVorgaenge)
                return Fehlgeschlagen;
        } catch (const std::exception& ex) {
            fehler = { TVorgangsMeldung::Art::Standard, QString(),
                QStringLiteral("Fehler beim Erzeugen von DataModuleVorgaenge!\r\nMeldung: ")
                    + QString::fromUtf8(ex.what()) };
            return Fehlgeschlagen;
        }
    }
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    // the whole document goes into the caller's unit of work, or the document transaction
    fb::Transaction& t = transaktion ? *transaktion : e.IB_TransactionVorgang;
    // A transaction handed in by the caller is left alone, because it may hold work from before
    // this call. The started test keeps the rollback from running on a transaction that never
    // began.
    auto zurueckrollen = [&] {
        if (!transaktion && t.started())
            t.rollback();
    };

    // These values outlive a call. KundeRabatt is set further down only for a discount above 0,
    // and lines without a discount fall back on it, so a leftover from the previous customer would
    // reach this document's lines.
    e.VorgangsstatusZuruecksetzen();
    e.KundeRabatt = 0;
    e.KundeMwstFrei = false;
    e.KundePreislisteID = 0;
    TAuftragsKopf& k = auftrag.KOPF;
    // A record without a kind is treated as an order, and the choice is written back so that the
    // caller sees it. Number range, engine mode, text modules and print template all follow from
    // it.
    if (!gegeben(int(k.ORDERTYPE)))
        k.ORDERTYPE = atAuftrag;
    const bool angebot = k.ORDERTYPE == atAngebot;
    e.Vorgangsart = angebot ? vaAngebot : vaAuftrag;
    e.AktuelleTextbausteinArt = (unsigned char)k.ORDERTYPE;

    try {
        if (!transaktion)
            t.refresh(true);
        // A caller may hand in a transaction that has not been started yet; it is then started
        // here, but ending it stays with the caller.
        if (!t.started())
            t.start();
        const int kundeID = gegeben(k.KUNDE.ID) ? k.KUNDE.ID : -1000;
        // Both terms are resolved before the header is opened, so an unknown name stops the
        // document before any row is written or a number drawn.
        const int lieferung
            = konditionErmitteln(t, KonditionLieferung, OptionStandardLieferbedingung, k.DELCONDITIONNAME, kundeID);
        const int zahlung
            = konditionErmitteln(t, KonditionZahlung, OptionStandardZahlungsbedingung, k.PAYCONDITIONNAME, kundeID);

        // the header: the named document, or a new one
        fb::Query kopf(v, &t);
        kopf.setSql(QStringLiteral("select * from MOV_ORDERS where ID = :ID"));
        kopf.setRequestLive(true);
        kopf.setGeneratorLinks({ QStringLiteral("ID=MOV_ORD_PRIMARYKEY") });
        // An ID of 0 or less means a new document. The query is then opened with -1000, only to
        // get a live result into which the new row can be appended.
        const bool neu = k.ID <= 0;
        kopf.params(0).setInteger(neu ? -1000 : k.ID);
        kopf.open();
        if (neu) {
            kopf.append();
            setzen(kopf, "LOCATION", Global->Location->ID);
        } else {
            if (kopf.isEmpty())
                return VorgangFehlt;
            kopf.edit();
            // For an existing document the stored number replaces the one in the record, so a
            // caller cannot renumber a document this way.
            k.ORDERNO = kopf.fieldByName(QStringLiteral("ORDERNO")).asInteger();
        }
        // The ID is read before the post, because drawing the number, the lines and the totals all
        // need it. For a new row it comes from the generator link set above.
        const int id = kopf.fieldByName(QStringLiteral("ID")).asInteger();

        // a new document always gets a number of its own range
        bool gezogen = false;
        // A new document without a number draws one, and so does any document whose number is
        // given as 0 or less. A new document that names 4711 keeps 4711, and gezogen stays false,
        // so that number is not checked for duplicates at the end.
        if ((neu && !gegeben(k.ORDERNO)) || (gegeben(k.ORDERNO) && k.ORDERNO <= 0)) {
            k.ORDERNO = naechsteNummer(e, angebot, id);
            if (k.ORDERNO <= 0)
                throw Abbruch {};
            gezogen = true;
        }
        if (gegeben(k.ORDERNO))
            setzen(kopf, "ORDERNO", k.ORDERNO);

        const QDate heute = e.Heute ? e.Heute() : QDate::currentDate();
        const TAnwendungsparameter& param = *Global->Anwendungsparameter;
        setzen(kopf, "ORDERTYPE", int(k.ORDERTYPE));
        if (gegeben(int(k.ORDERCATEGORY)))
            setzen(kopf, "ORDERCATEGORY", int(k.ORDERCATEGORY));
        // This applies to an existing document as well: its state goes back to 10 and its delivery
        // state to lsNochZuLiefern.
        setzen(kopf, "ORDERSTATE", AuftragsstatusNeu);
        setzen(kopf, "ORDERDELSTATE", int(lsNochZuLiefern));
        setzen(kopf, "EMPLID", Global->User->ID);
        zeileKopieren(kopf, t, QStringLiteral("select * from BAS_EMPLOYEES where ID = :ID"), Global->User->ID,
            { { "EMPLADDR", "ADDRESS" }, { "EMPLTITLE", "TITLE" }, { "EMPLNAME1", "NAME1" },
                { "EMPLNAME2", "NAME2" } });
        setzen(kopf, "CUSTID", kundeID);
        setzen(kopf, "CUSTKIND", gegeben(int(k.KUNDE.CUSTKIND)) ? int(k.KUNDE.CUSTKIND) : 0);
        const TKundenRecord& kunde = k.KUNDE;
        const std::pair<const char*, const QString*> anschrift[]
            = { { "ADDRESS", &kunde.ADDRESS }, { "TITLE", &kunde.TITLE }, { "NAME1", &kunde.NAME1 },
                  { "NAME2", &kunde.NAME2 }, { "NAME3", &kunde.NAME3 }, { "STREET", &kunde.STREET },
                  { "COUNTRY", &kunde.COUNTRY }, { "ZIPCODE", &kunde.ZIPCODE }, { "CITY", &kunde.CITY } };
        for (const auto& [feld, wert] : anschrift)
            textSetzen(kopf, feld, *wert);
        // Only the exact value 1 counts as free of VAT. The flag is kept on the engine and handed
        // to the totals after the lines are written.
        e.KundeMwstFrei = kunde.VATFREE == 1;
        if (gegeben(kunde.DISCOUNT) && kunde.DISCOUNT > 0)
            e.KundeRabatt = kunde.DISCOUNT;
        e.KundeID = kundeID;
        if (const int kontakt = kunde.ORDERCONTACT.ID; kontakt > 0) {
            setzen(kopf, "CONTACTID", kontakt);
            zeileKopieren(kopf, t, QStringLiteral("select * from BAS_CUSTOMERS_CONTACTS where ID = :ID"), kontakt,
                { { "CONTACTADDR", "CONTADDR" }, { "CONTACTTITLE", "CONTTITLE" }, { "CONTACTNAME1", "CONTNAME1" },
                    { "CONTACTNAME2", "CONTNAME2" } });
        }
        setzen(kopf, "DELCONDITION", lieferung == KeineKondition ? QVariant() : QVariant(lieferung));
        setzen(kopf, "PAYCONDITION", zahlung == KeineKondition ? QVariant() : QVariant(zahlung));
        // The order of the three dates matters. DELDATE is first derived from ORDERDATE and then
        // overwritten if the record names its own: an order date of 1 March with a lead time of 14
        // days gives 15 March, while a given DELDATE of 0 makes it today. ORDERDATE is read back
        // from the row, so the stored date of an existing document serves when the record has
        // none.
        datumSetzen(kopf, "ORDERDATE", k.ORDERDATE, heute);
        if (const fb::Field datum = kopf.fieldByName(QStringLiteral("ORDERDATE")); !datum.isNull())
            setzen(kopf, "DELDATE", datum.asDateTime().addDays(param.StandardLieferzeitInTagen));
        datumSetzen(kopf, "CUSTORDDATE", k.CUSTORDDATE, heute);
        datumSetzen(kopf, "DELDATE", k.DELDATE, heute);
        const std::pair<const char*, const QString*> individuell[]
            = { { "INDIVIDUAL1", &k.INDIVIDUAL1 }, { "INDIVIDUAL2", &k.INDIVIDUAL2 }, { "INDIVIDUAL3", &k.INDIVIDUAL3 },
                  { "INDIVIDUAL4", &k.INDIVIDUAL4 }, { "INDIVIDUAL5", &k.INDIVIDUAL5 }, { "NOTES", &k.NOTES } };
        for (const auto& [feld, wert] : individuell)
            textSetzen(kopf, feld, *wert);
        QString anfang, ende;
        const QString bedingung = QStringLiteral("(KIND = %1) and (DEFAULTTXT = 1)").arg(k.ORDERTYPE);
        DataModuleMain->ErmittleWert_String(
            &t, QStringLiteral("TEXTMODULE_INTRO"), QStringLiteral("SYS_TEXTMODULES"), bedingung, anfang);
        DataModuleMain->ErmittleWert_String(
            &t, QStringLiteral("TEXTMODULE_END"), QStringLiteral("SYS_TEXTMODULES"), bedingung, ende);
        setzen(kopf, "TEXT1", anfang);
        setzen(kopf, "TEXT2", ende);
        // a quote is printed with the quote template
        const TReportvorlagen& vorlagen = *Global->Reportvorlagen;
        setzen(
            kopf, "LASTPRINTTEMPLATE", angebot ? vorlagen.StandardVorlageAngebote : vorlagen.StandardVorlageAuftraege);
        // This is a starting value. The loop below sets PRICEKIND again with each line, so the
        // parameter's value survives that loop only in a document without lines.
        setzen(kopf, "PRICEKIND", int(param.Preisart));
        setzen(kopf, "EDITUSER", Global->User->ID);
        setzen(kopf, "EDITDATE", rtl::NowAsStored());
        kopf.post();
        e.AuftragID = id;
        e.AuftragNr = kopf.fieldByName(QStringLiteral("ORDERNO")).asInteger();
        // Number and delivery date are taken from the posted header, not from the record, so the
        // lines get the values really stored, including a derived delivery date.
        const QVariant auftragsNr = kopf.fieldByName(QStringLiteral("ORDERNO")).value();
        const QVariant lieferdatum = kopf.fieldByName(QStringLiteral("DELDATE")).value();

        // the lines
        fb::Cursor artikel(v, &t);
        artikel.setSql(QStringLiteral("select * from BAS_ARTICLES where ID=:ARTID"));
        fb::Query zeilen(v, &t);
        zeilen.setSql(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ORDERID = :ORDERID"));
        zeilen.setRequestLive(true);
        zeilen.setGeneratorLinks({ QStringLiteral("ID=MOV_ORDP_PRIMARYKEY") });
        zeilen.params(0).setInteger(id);
        zeilen.open();
        const double satz1 = param.MehrwertSteuerSatz1, satz2 = param.MehrwertSteuerSatz2;
        using feldwerte::wert;
        int posid = 0;
        for (TAuftragsposition& p : auftrag.POSITIONEN) {
            ++posid;
            // The cursor is closed and reopened for each line so that the new article ID takes
            // effect. An article that is not found ends the whole document, not just its line.
            artikel.close();
            artikel.paramByName(QStringLiteral("ARTID")).setInteger(p.ARTID);
            artikel.open();
            if (artikel.eof())
                abbrechenStandard(
                    QStringLiteral("Einer der angegebenen Artikel wurde in der Datenbank nicht gefunden!"));
            zeilen.append();
            setzen(zeilen, "LOCATION", Global->Location->ID);
            setzen(zeilen, "ORDERID", id);
            setzen(zeilen, "POSID", posid);
            setzen(zeilen, "INPUTAMOUNT", p.AMOUNT);
            setzen(zeilen, "AMOUNT", p.AMOUNT);
            setzen(zeilen, "ARTID", p.ARTID);
            setzen(zeilen, "UNITCODE", wert(artikel, "UNITCODE"));
            setzen(zeilen, "ARTNO", wert(artikel, "ARTNO"));
            setzen(zeilen, "ARTDESCR", gegeben(p.ARTDESCR) ? QVariant(p.ARTDESCR) : wert(artikel, "DESCRIPTION"));
            const std::pair<const char*, const QString*> felder[] = { { "INDIVIDUAL1", &p.INDIVIDUAL1 },
                { "INDIVIDUAL2", &p.INDIVIDUAL2 }, { "INDIVIDUAL3", &p.INDIVIDUAL3 }, { "INDIVIDUAL4", &p.INDIVIDUAL4 },
                { "INDIVIDUAL5", &p.INDIVIDUAL5 } };
            for (const auto& [feld, text] : felder)
                setzen(zeilen, feld, gegeben(*text) ? QVariant(*text) : wert(artikel, feld));

            // the VAT code: the article's, or the one whose rate the line names exactly
            int mwstCode = 0;
            // With rates of 19 and 7, a line naming 19 gets code 1, 7 gets code 2 and 0 gets code
            // 0, while 16 ends the document. Without a rate the article's code decides, and a code
            // other than 1 or 2 means 0 percent. The rate is put back into the record line, which
            // the amount calculation receives.
            if (!gegeben(p.VAT_PERC)) {
                mwstCode = feldwerte::ganz(artikel, "VATCODE");
                p.VAT_PERC = mwstCode == 1 ? satz1 : mwstCode == 2 ? satz2 : 0.0;
            } else if (p.VAT_PERC == satz1) {
                mwstCode = 1;
            } else if (p.VAT_PERC == satz2) {
                mwstCode = 2;
            } else if (p.VAT_PERC != 0.0) {
                abbrechen(QStringLiteral("Ungültiger Mehrwertsteuersatz..."),
                    QStringLiteral("Bei einer der Bestellpositionen ist ein Mehrwertsteuersatz von ")
                        + prozentText(p.VAT_PERC) + QStringLiteral("% angegeben, der nicht unterstützt wird!")
                        + NichtFortsetzen);
            }
            setzen(zeilen, "VATCODE", mwstCode);
            setzen(zeilen, "ORDERNO", auftragsNr);
            // Only a missing discount takes the customer's. With a customer discount of 5, a line
            // without one gets 5, while a line that names 0 stays at 0.
            if (!gegeben(p.DISCPERC))
                p.DISCPERC = e.KundeRabatt;
            setzen(zeilen, "DISCPERC", p.DISCPERC);
            const double einkauf = feldwerte::zahl(artikel, "PURCHASEPRICE");
            // The purchase price comes from the article in any case; whatever the record held is
            // overwritten.
            p.PURCHASEPRICE = einkauf;
            setzen(zeilen, "PURCHASEPRICE", einkauf);

            // the price: net before gross; without either the customer's price for the quantity
            kopf.edit();
            // If a line names both prices, the net price wins and PRICEGROSS is not looked at. The
            // kind found here goes into the header and, as NETENTRY, into the line, where it must
            // be set before the amounts are calculated.
            int preisart = PreisartNetto;
            if (gegeben(p.PRICENET)) {
                setzen(zeilen, "PRICENET", p.PRICENET);
            } else if (gegeben(p.PRICEGROSS)) {
                setzen(zeilen, "PRICEGROSS", p.PRICEGROSS);
                preisart = PreisartBrutto;
            } else {
                p.PRICENET = e.ArtikelPreisHolen(p.ARTID, kundeID, p.AMOUNT);
                setzen(zeilen, "PRICENET", p.PRICENET);
            }
            setzen(kopf, "PRICEKIND", preisart);
            kopf.post();
            p.NETENTRY = preisart == PreisartNetto ? 1 : 0;
            // The amounts are first worked out in the record line and then written to the row, so
            // price, discount and VAT rate have to be in p by now.
            PositionsBetraegeErrechnen(p, TZeilenRundung::Cent);
            PositionsBetraegeSchreiben(zeilen, p);
            setzen(zeilen, "DELDATE", lieferdatum);
            setzen(zeilen, "DELCOMPLETE", 0);
            setzen(zeilen, "TMPSELECT", 0);
            setzen(zeilen, "DELINPUTAMOUNT", 0);
            setzen(zeilen, "DELAMOUNT", 0);
            setzen(zeilen, "TMPAMOUNT", p.AMOUNT);
            setzen(zeilen, "EDITDATE", rtl::NowAsStored());
            setzen(zeilen, "EDITUSER", Global->User->ID);
            zeilen.post();
        }
        artikel.close();
        zeilen.close();

        // the totals
        TVorgangsSummen summen;
        summen.satz1 = satz1;
        summen.satz2 = satz2;
        // The call gets the transaction and the document ID, not the record, so the lines must
        // have been posted before it. Any result but 1 ends the document with an empty message.
        if (SummenInKopfBerechnen(kopf, TSummenBeleg::AngebotAuftrag, t, id, e.KundeMwstFrei, summen) != 1)
            throw Abbruch {};
        kopf.post();
        kopf.close();

        // a drawn number another workstation committed meanwhile is replaced
        if (gezogen) {
            // If 501 was drawn but is already taken and the next draw gives 502, which is free,
            // header and lines are changed to 502. The count limits the draws, so the loop ends
            // even when each number turns out to be taken. A draw of 0 or less ends the document.
            const TVorgangsart art = angebot ? vaAngebot : vaAuftrag;
            int nummer = k.ORDERNO;
            for (int versuch = 0; versuch < NummernVersuche && e.VorgangsnummerDoppelt(art, nummer, id); ++versuch) {
                nummer = naechsteNummer(e, angebot, id);
                if (nummer <= 0)
                    throw Abbruch {};
            }
            if (nummer != k.ORDERNO) {
                nummerErsetzen(t, id, nummer);
                k.ORDERNO = nummer;
                e.AuftragNr = nummer;
            }
        }
        return id;
    } catch (const Abbruch& a) {
        zurueckrollen();
        // The message is empty for an Abbruch thrown without one, and the caller then has nothing
        // to show.
        fehler = a.meldung;
        return Fehlgeschlagen;
    } catch (const std::exception& ex) {
        fehler = { TVorgangsMeldung::Art::Standard, QString(),
            QStringLiteral("In der Funktion uDataModuleVorgaenge.AuftragAnlegen ist ein Fehler aufgetreten!"
                           "\r\nMeldung: ")
                + QString::fromUtf8(ex.what()) };
        return Fehlgeschlagen;
    }
}
