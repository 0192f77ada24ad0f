/*
 * Writes the first rows of a new client database: one user who holds all rights, and on request a
 * small, connected set of sample records. The user is stored and committed by itself; the sample
 * data start from that user and then run in a single transaction. They are inserted in order of
 * dependence: firm, customers, articles, orders, order lines, and last the delivery note and
 * invoice with their lines, which are selected from the order lines. Keys are fixed numbers that
 * later rows refer to, and the totals are partly typed in, so a change to one table has to be
 * followed through the others.
 */
#include "velmaro/dbadmin/tools/Musterdaten.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace dbadmin {

namespace {

using Parameter = std::vector<std::pair<QString, QVariant>>;

// the first VAT rate of a new installation, at which every sample line is sold
constexpr double kMwSt = 19;

// Runs one statement inside the caller's transaction and leaves the commit to the caller.
// Parameters are bound by name, so a name used several times in the text, such as :JETZT, is
// listed once in p. Nothing is caught here: an error ends the whole filling.
void sql(fb::Connection& c, fb::Transaction& t, const QString& text, const Parameter& p = {})
{
    fb::Statement q(c, &t);
    q.setSql(text);
    for (const auto& [name, wert] : p)
        q.paramByName(name).setValue(wert);
    q.execute();
}

// copies the latest chart before `jahr` into `jahr` (the installation brings one of an
// earlier year)
void kontenplanUebernehmen(fb::Connection& c, fb::Transaction& t, int jahr, const QDateTime& jetzt)
{
    // The column names are read from the database instead of being listed here, so the copy below
    // also takes along columns that a later schema step adds to the table.
    QStringList spalten;
    {
        fb::Cursor q(c, &t);
        // No row is fetched from this cursor; it is opened for its column descriptions alone.
        q.setSql("select * from BAS_FINACC_PLAN where ID is null");
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i)
            spalten << q.column(i).name;
        q.close();
    }
    QStringList werte;
    // Builds the select list that matches spalten position by position: a column normally copies
    // itself, while the year and the edit marks are replaced. The columns BOOKINGYEAR, EDITUSER, X
    // become ":JAHR, 1, X". The user 1 written here is the one ErstenBenutzerAnlegen inserts.
    for (const QString& s : spalten)
        werte << (s == QLatin1String("BOOKINGYEAR")                                  ? QStringLiteral(":JAHR")
                : s == QLatin1String("INSERTDATE") || s == QLatin1String("EDITDATE") ? QStringLiteral(":JETZT")
                : s == QLatin1String("INSERTUSER") || s == QLatin1String("EDITUSER") ? QStringLiteral("1")
                                                                                     : s);
    // With charts for 2005 and 2010 and jahr 2025, the inner select yields 2010 and that chart is
    // copied. Without an earlier chart it yields null, the comparison matches no row and nothing
    // is inserted, without an error.
    sql(c, t,
        QStringLiteral("insert into BAS_FINACC_PLAN (%1) select %2 from BAS_FINACC_PLAN where BOOKINGYEAR = (select "
                       "max(BOOKINGYEAR) from BAS_FINACC_PLAN where BOOKINGYEAR < :JAHR)")
            .arg(spalten.join(QStringLiteral(", ")), werte.join(QStringLiteral(", "))),
        { { "JAHR", jahr }, { "JETZT", jetzt } });
}

} // namespace

void ErstenBenutzerAnlegen(fb::Connection& c, const QString& kennwort)
{
    // the password is kept only as a salted hash, which needs a wider column than the schema's
    TDataModuleMain::KennwortSpalteVerbreitern(c);
    // Started only after the column has been widened, so that the insert works on the column in
    // its new width.
    fb::Transaction t(c);
    t.start();
    // The ID is fixed at 1 because the sample documents name this user in EMPLID and EDITUSER. The
    // password passes through PasswortFuerSpeicherung first; the plain text must not reach the
    // statement.
    sql(c, t,
        "insert into BAS_EMPLOYEES (ID, LOCATION, NAME1, NAME2, LOGIN, PASSWD, USERGROUP, USERRIGHT01, USERRIGHT02, "
        "USERRIGHT03, USERRIGHT04, USERRIGHT05, USERRIGHT06, USERRIGHT07, USERRIGHT08, USERRIGHT09, USERRIGHT10, "
        "HIDDEN, "
        "EDITUSER, EDITDATE) values (1, 1000, 'Administrator', NULL, :LOGIN, :PASSWD, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
        "0, "
        "-100, :JETZT)",
        { { "LOGIN", QString::fromLatin1(MusterLogin) },
            { "PASSWD", TDataModuleMain::PasswortFuerSpeicherung(kennwort) },
            { "JETZT", QDateTime::currentDateTime() } });
    // The row above got its ID without the generator, so the generator is moved up to it. Counting
    // in steps of one, it next hands out 2 and does not collide with the first user.
    sql(c, t, "set generator BAS_EMPL_PRIMARYKEY to 1");
    t.commit();
}

void MusterdatenAnlegen(fb::Connection& c, const QString& kennwort)
{
    // This call commits by itself before the transaction below starts. A failure in the sample
    // data therefore leaves the user in the database.
    ErstenBenutzerAnlegen(c, kennwort);
    fb::Transaction t(c);
    t.start();
    // The clock is read once and the date is derived from it, so time stamps, document dates and
    // numbers agree even when the run crosses midnight.
    const QDateTime jetzt = QDateTime::currentDateTime();
    const QDate heute = jetzt.date();
    // Document numbers are the date followed by a two-digit counter: on 7 March 2025 the counter 2
    // gives 2025000000 + 30000 + 700 + 2 = 2025030702. The counter has to stay below 100 or it
    // runs into the day. Orders use 1 and 2, the delivery note 3 and the invoice 4.
    const auto nummer
        = [&](int lfd) { return qint64(heute.year()) * 1000000 + heute.month() * 10000 + heute.day() * 100 + lfd; };

    // Changes an option row that must exist already; if it is absent, the update touches nothing
    // and reports nothing. The name is the same as NAME1 and the letterhead in BAS_COMPANY below.
    sql(c, t, "update SYS_OPTIONS set OPTIONVALUE = 'Musterfirma GmbH' where ID = 80");
    // the firm books in the current year: the chart of accounts of the installation is taken
    // over into it, as the chart window does for a booking year without a chart
    kontenplanUebernehmen(c, t, heute.year(), jetzt);
    // the firm set up, with the letterhead its company dialog fills from these data, so that
    // the sample documents print as the firm's and no set-up wizard asks for it
    sql(c, t,
        "insert into BAS_COMPANY (ID, LOCATION, INSERTUSER, INSERTDATE, EDITUSER, EDITDATE, NAME1, COMPANYKIND, "
        "STREET, COUNTRY, ZIPCODE, CITY, PHONE1, FAX, EMAIL, VATID, TAXNUMBER, LAYOUT_KIND, LAYOUT_EDITED, "
        "LAYOUT_COMPANYNAME, LAYOUT_COMPANYNAME_FONT, LAYOUT_COMPANYNAME_FONTSIZE, LAYOUT_COMPANYADDRESS_ROW1, "
        "LAYOUT_COMPANYADDRESS_ROW2, LAYOUT_COMPANYADDRESS_ROW3, LAYOUT_COMPANYADDRESS_ROW5, LAYOUT_ADDRESSROW, "
        "LAYOUT_USE_ADDRESSROW, LAYOUT_FOOTER_LEFT, LAYOUT_FOOTER_RIGHT, LAYOUT_USE_FOOTER, LAYOUT_USE_FOLDINGMARK) "
        "values (1, 1000, 1, :JETZT, 1, :JETZT, 'Musterfirma GmbH', 'GmbH', 'Bahnhofstraße 10', 'D', '86150', "
        "'Augsburg', '0821 123456-0', '0821 123456-99', 'info@musterfirma.example', 'DE123456789', '103/123/45678', "
        "2, 1, 'Musterfirma GmbH', 'Arial', 20, 'Bahnhofstraße 10', '86150 Augsburg', '0821 123456-0', "
        "'0821 123456-99', 'Musterfirma GmbH - Bahnhofstraße 10 - 86150 Augsburg', 1, :LINKS, "
        "'E-Mail: info@musterfirma.example', 1, 1)",
        { { "JETZT", jetzt }, { "LINKS", QStringLiteral("Steuernummer: 103/123/45678\r\nUst.-ID: DE123456789") } });

    const struct
    {
        // The id is the key that the orders refer to, nr the visible customer number. The ids run
        // from 1 without a gap, and the generator is set to the last of them by hand after the
        // loop.
        int id, nr;
        const char* name;
        const char* strasse;
        const char* plz;
        const char* ort;
    } kunden[] = {
        { 1, 10001, "Huber Metallbau GmbH", "Industriestraße 12", "80331", "München" },
        { 2, 10002, "Gärtnerei Maier", "Am Anger 3", "93047", "Regensburg" },
        { 3, 10003, "Schneider & Söhne KG", "Hauptstraße 45", "90402", "Nürnberg" },
    };
    for (const auto& k : kunden)
        sql(c, t,
            // the delivery and invoice addresses are the main address, as the customer form keeps them
            "insert into BAS_CUSTOMERS (ID, LOCATION, CUSTKIND, CUSTNO, NAME1, STREET, COUNTRY, ZIPCODE, CITY, "
            "DELNAME1, DELSTREET, DELCOUNTRY, DELZIPCODE, DELCITY, INVNAME1, INVSTREET, INVCOUNTRY, INVZIPCODE, "
            "INVCITY, PAYCONDITIONS, DELCONDITIONS, RATELISTID, ACTIVE_FOR_MAILMERGE, ACTIVE_FOR_NEWSLETTERS, "
            "EDITUSER, EDITDATE) values (:ID, 1000, 0, :NR, :NAME, :STRASSE, 'D', :PLZ, :ORT, :NAME, :STRASSE, 'D', "
            ":PLZ, :ORT, :NAME, :STRASSE, 'D', :PLZ, :ORT, 0, 0, 0, 1, 1, 1, :JETZT)",
            { { "ID", k.id }, { "NR", k.nr }, { "NAME", QString::fromUtf8(k.name) },
                { "STRASSE", QString::fromUtf8(k.strasse) }, { "PLZ", QString::fromUtf8(k.plz) },
                { "ORT", QString::fromUtf8(k.ort) }, { "JETZT", jetzt } });
    // Has to equal the highest customer id above; a fourth sample customer needs a 4 here.
    sql(c, t, "set generator BAS_CUST_PRIMARYKEY to 3");

    const struct
    {
        int id;
        const char* nr;
        const char* text;
        // Net prices per unit. The service has no purchase price and is entered with 0.
        double preis, einkauf;
        int einheit; // SUP_ARTICLES_UNITS: 0 "Stk.", 4 "Std."
        int lager; // STOCKKIND: 2 kept in stock, 0 a service
    } artikel[] = {
        { 1, "SCH-M6", "Sechskantschraube M6 x 30, verzinkt", 0.25, 0.10, 0, 2 },
        { 2, "WIN-90", "Winkelverbinder 90 x 90 mm", 1.80, 0.95, 0, 2 },
        { 3, "MONT-H", "Montagestunde", 48.00, 0, 4, 0 },
    };
    for (const auto& a : artikel) {
        // the base price (DEFAULTPRICE) is the price for all customers from quantity 1
        sql(c, t,
            "insert into BAS_ARTICLES (ID, LOCATION, ARTNO, ARTKIND, DESCRIPTION, VATCODE, UNITCODE, DEFAULTPRICE, "
            "PURCHASEPRICE, STOCKKIND, STOCK_MINIMUM, STOCK_CRITICAL, REPLACEMENT_DURATION, WEBSHOP, WS_RATELISTID, "
            "WS_SETINACTIV, EDITUSER, EDITDATE) values (:ID, 1000, :NR, 0, :TEXT, 1, :EINHEIT, :PREIS, :EINKAUF, "
            ":LAGER, "
            "0, 0, 14, 0, 0, 0, 1, :JETZT)",
            { { "ID", a.id }, { "NR", QString::fromLatin1(a.nr) }, { "TEXT", QString::fromUtf8(a.text) },
                { "EINHEIT", a.einheit }, { "PREIS", a.preis }, { "EINKAUF", a.einkauf }, { "LAGER", a.lager },
                { "JETZT", jetzt } });
        // Each article gets exactly one price row, so the article id also serves as the id of the
        // price. That is why both generators are set to the same value after the loop.
        sql(c, t,
            "insert into BAS_ARTICLES_PRICES (ID, LOCATION, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE, EDITUSER, "
            "EDITDATE) "
            "values (:ID, 1000, :ID, 0, -100, 1, :PREIS, 1, :JETZT)",
            { { "ID", a.id }, { "PREIS", a.preis }, { "JETZT", jetzt } });
    }
    sql(c, t, "set generator BAS_ART_PRIMARYKEY to 3");
    sql(c, t, "set generator BAS_ART_PR_PRIMARYKEY to 3");

    // a quote, an order with a delivery note and an invoice of customer 1
    const struct
    {
        int id, typ, lieferstatus, kunde;
        const char *name, *strasse, *plz, *ort;
        // The totals are typed in and must match the order lines further down. Order 1: 1 x 48 +
        // 20 x 2.10 = 90, 19 percent of it is 17.10, together 107.10. Order 2: 100 x 0.25 + 1 x 48
        // = 73, plus 13.87 makes 86.87.
        double netto, mwst, brutto;
    } auftraege[] = {
        { 1, 1, 0, 2, "Gärtnerei Maier", "Am Anger 3", "93047", "Regensburg", 90, 17.1, 107.1 },
        { 2, 2, 2, 1, "Huber Metallbau GmbH", "Industriestraße 12", "80331", "München", 73, 13.87, 86.87 },
    };
    // The customer's name and address are stored in the order itself, and the VAT rate stands in
    // the statement as a literal 19. A change of kMwSt has to be repeated here, in the invoice and
    // in the typed totals.
    for (const auto& a : auftraege)
        sql(c, t,
            "insert into MOV_ORDERS (ID, LOCATION, ORDERNO, ORDERDATE, ORDERTYPE, ORDERSTATE, ORDERDELSTATE, EMPLID, "
            "CUSTID, NAME1, STREET, ZIPCODE, CITY, COUNTRY, TOTALNET, VAT1PERC, VAT1, TOTALGROSS, EDITUSER, EDITDATE) "
            "values (:ID, 1000, :NR, :HEUTE, :TYP, 0, :LIEFERSTATUS, 1, :KUNDE, :NAME, :STRASSE, :PLZ, :ORT, 'D', "
            ":NETTO, 19, :MWST, :BRUTTO, 1, :JETZT)",
            { { "ID", a.id }, { "NR", nummer(a.id) }, { "HEUTE", heute }, { "TYP", a.typ },
                { "LIEFERSTATUS", a.lieferstatus }, { "KUNDE", a.kunde }, { "NAME", QString::fromUtf8(a.name) },
                { "STRASSE", QString::fromUtf8(a.strasse) }, { "PLZ", QString::fromLatin1(a.plz) },
                { "ORT", QString::fromUtf8(a.ort) }, { "NETTO", a.netto }, { "MWST", a.mwst }, { "BRUTTO", a.brutto },
                { "JETZT", jetzt } });
    const struct
    {
        int id, auftrag, pos, artikel;
        double menge, preis;
        const char* nr;
        const char* text;
    } positionen[] = {
        { 1, 1, 1, 3, 1, 48, "MONT-H", "Montagestunde" },
        { 2, 1, 2, 2, 20, 2.10, "WIN-90", "Winkelverbinder 90 x 90 mm" },
        { 3, 2, 1, 1, 100, 0.25, "SCH-M6", "Sechskantschraube M6 x 30, verzinkt" },
        { 4, 2, 2, 3, 1, 48, "MONT-H", "Montagestunde" },
    };
    const auto menge = [](const auto& p) { return rtl::Money::fromDouble(p.menge); };
    const auto preis = [](const auto& p) { return rtl::Money::fromDouble(p.preis); };
    // A net price of 0.25 becomes 0.2975. The unit price is stored with four decimals, because 100
    // times a price rounded to 0.30 would be 30.00, while the line total, computed from 25.00 net,
    // is 29.75.
    const auto brutto = [](const rtl::Money& netto) { return netto + netto.percent(rtl::Money::fromDouble(kMwSt)); };
    // Order number and unit are selected from MOV_ORDERS and BAS_ARTICLES, so both must be filled
    // before. The lines of order 2 are entered as fully delivered, in keeping with the delivery
    // note below; those of the quote have a delivered amount of 0.
    for (const auto& p : positionen)
        sql(c, t,
            "insert into MOV_ORDERS_POSITIONS (ID, LOCATION, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, ARTID, "
            "ARTNO, "
            "ARTDESCR, DISCPERC, DISCOUNT, PRICENET, PRICENET_AD, TOTALNET, TOTALNET_AD, PRICEGROSS, PRICEGROSS_AD, "
            "TOTALGROSS, TOTALGROSS_AD, VATCODE, DELAMOUNT, DELINPUTAMOUNT, DELCOMPLETE, UNITCODE, EDITUSER, "
            "EDITDATE) values (:ID, 1000, :AUFTRAG, (select ORDERNO from MOV_ORDERS where ID = :AUFTRAG), :POS, "
            ":MENGE, :MENGE, :ART, :NR, :TEXT, 0, 0, :PREIS, :PREIS, :SUMME, :SUMME, :BRUTTOPREIS, :BRUTTOPREIS, "
            ":BRUTTO, :BRUTTO, 1, :GELIEFERT, :GELIEFERT, :KOMPLETT, (select UNITCODE from BAS_ARTICLES where ID = "
            ":ART), 1, :JETZT)",
            // the gross amounts as a document line holds them: the net amounts at the first VAT rate
            { { "ID", p.id }, { "AUFTRAG", p.auftrag }, { "POS", p.pos }, { "MENGE", p.menge }, { "ART", p.artikel },
                { "NR", QString::fromLatin1(p.nr) }, { "TEXT", QString::fromUtf8(p.text) }, { "PREIS", p.preis },
                { "SUMME", (menge(p) * preis(p)).rounded().toDouble() },
                { "BRUTTOPREIS", brutto(preis(p)).rounded(4).toDouble() },
                { "BRUTTO", brutto(menge(p) * preis(p)).rounded().toDouble() },
                { "GELIEFERT", p.auftrag == 2 ? p.menge : 0.0 }, { "KOMPLETT", p.auftrag == 2 ? 1 : 0 },
                { "JETZT", jetzt } });
    // The delivery note has the fixed ID 1, under which its lines and the invoice lines look it
    // up.
    sql(c, t,
        "insert into MOV_DELIVERIES (ID, LOCATION, DELNO, DELDATE, EMPLID, CUSTID, NAME1, STREET, ZIPCODE, CITY, "
        "COUNTRY, EDITUSER, EDITDATE) values (1, 1000, :NR, :HEUTE, 1, 1, 'Huber Metallbau GmbH', "
        "'Industriestraße 12', '80331', 'München', 'D', 1, :JETZT)",
        { { "NR", nummer(3) }, { "HEUTE", heute }, { "JETZT", jetzt } });
    // Amounts and address repeat order 2 and have to change with it. The reminder date is PAYDAYS
    // plus REMINDDAYS1, 7 + 7 = 14 days: an invoice of 3 March is due for a reminder on 17 March.
    sql(c, t,
        "insert into MOV_INVOICES (ID, LOCATION, INVNO, INVDATE, EMPLID, CUSTID, NAME1, STREET, ZIPCODE, CITY, "
        "COUNTRY, PAYCONDITION, PAYDAYS, REMIND, REMINDDAYS1, REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, NEXTREMINDDATE, "
        "PAYSTATE, LOCKED, TOTALNET, VAT1PERC, VAT1, TOTALGROSS, EDITUSER, EDITDATE) values (1, 1000, :NR, :HEUTE, 1, "
        "1, 'Huber Metallbau GmbH', 'Industriestraße 12', '80331', 'München', 'D', 0, 7, 1, 7, 14, 21, 28, :MAHNUNG, "
        "10, 10, 73, 19, 13.87, 86.87, 1, :JETZT)",
        // an open invoice of the standard term "(keine Angabe)", issued (sent to the customer, so it can be
        // paid and dunned): 7 days net, reminded 7 days later
        { { "NR", nummer(4) }, { "HEUTE", heute }, { "MAHNUNG", heute.addDays(14) }, { "JETZT", jetzt } });
    for (const int pos : { 3, 4 }) {
        // Amounts and position come from the order line. The invoiced amount equals the delivered
        // one and the line is marked complete, since the invoice covers the whole delivery.
        sql(c, t,
            "insert into MOV_DELIVERIES_POSITIONS (ID, LOCATION, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT, "
            "INVAMOUNT, INVINPUTAMOUNT, INVCOMPLETE, EDITUSER, EDITDATE) select :ID, 1000, 1, POSID, ID, ORDERNO, "
            "AMOUNT, "
            "AMOUNT, AMOUNT, AMOUNT, 1, 1, :JETZT from MOV_ORDERS_POSITIONS where ID = :POS",
            { { "ID", pos - 2 }, { "POS", pos }, { "JETZT", jetzt } });
        // Must follow the delivery line, to which it points. TOTAL takes the order line's net
        // total, so the two lines add up to the 73 in the invoice head.
        sql(c, t,
            "insert into MOV_INVOICES_POSITIONS (ID, LOCATION, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, "
            "DELDATE, "
            "AMOUNT, INPUTAMOUNT, ARTID, VATCODE, TOTAL, EDITUSER, EDITDATE) select :ID, 1000, 1, POSID, ID, ORDERNO, "
            ":ID, "
            "(select DELNO from MOV_DELIVERIES where ID = 1), :HEUTE, AMOUNT, AMOUNT, ARTID, 1, TOTALNET, 1, :JETZT "
            "from "
            "MOV_ORDERS_POSITIONS where ID = :POS",
            { { "ID", pos - 2 }, { "POS", pos }, { "HEUTE", heute }, { "JETZT", jetzt } });
    }
    // Everything since the user becomes visible together, so no reader meets a document without
    // its lines.
    t.commit();
}

} // namespace dbadmin
