// Quotes and orders written from a record of outside data: VAT codes and the refused rate,
// terms by name, prices from the price list, the price kind per line, the amounts of a
// three-line record against decimal arithmetic, numbers and the uncommitted result. Stored
// rows are read back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uAuftragAnlegen.h"

using namespace vorgang_test;

namespace {

// a record of customer 501 with everything else not given
TAuftrag auftrag(short art = 2)
{
    // A record made here asks for a new document. The tests vary it by setting single fields
    // before the call.
    TAuftrag a;
    // The initialiser has to run before the assignments, because it puts the not-given marker into
    // the fields and would overwrite values set earlier.
    AuftragskopfRecordBearbeitungInitialisieren(a.KOPF);
    // ID 0 creates a document. Another ID must name an existing one: 1002 is updated in
    // ExistingDocumentKeepsItsNumber, while 99999 gives -2.
    a.KOPF.ID = 0;
    a.KOPF.ORDERTYPE = art;
    // A date of 0 is stored as today's date, which HeaderTakesTheRecordAndTheDefaults checks
    // against Heute.
    a.KOPF.ORDERDATE = 0;
    a.KOPF.KUNDE.ID = 501;
    a.KOPF.KUNDE.NAME1 = QStringLiteral("Shop Kunde");
    return a;
}

// Without netto the line has no price of its own, so the price comes from a PRICEGROSS set
// afterwards or else from the price list. VAT_PERC also stays not given, which leaves the choice
// of the VAT code to the article.
TAuftragsposition pos(int artikel, double menge, double netto = kNichtAngegebenFloat)
{
    TAuftragsposition p;
    AuftragspositionRecordBearbeitungInitialisieren(p);
    p.ARTID = artikel;
    p.AMOUNT = menge;
    p.PRICENET = netto;
    return p;
}

} // namespace

// Runs AuftragAnlegen against a real database and compares what was stored. The record is written
// in a transaction of the engine's connection, while kopf, position and anzahl read through
// another attachment and therefore see committed rows only. A test must commit before it reads
// back, and an empty result before the commit proves that the call itself committed nothing.
class AuftragAnlegenTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here. Otherwise the inserts would run without the database they need.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Codes 1 and 2 come out as 19 and 7 percent in the tests below, code 0 as 0. Article 611
        // costs 10.00 from quantity 1 and 9.00 from quantity 10, 613 costs 4.99, and 612 has no
        // price row, so its lines must bring a price. Quote 4711 and order 9100 set the start of
        // the two number ranges: the next numbers are 4712 and 9101.
        sql(QStringLiteral(
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (55, '19') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (56, '7') matching (ID);"
            // quotes and orders numbered in running ranges of their own
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (27, '1') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (30, '1') matching (ID);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, UNITCODE, VATCODE, PURCHASEPRICE, INDIVIDUAL1) values "
            "(611, 'A-611', 'Schraube', 1, 1, 7.10, 'Stahl');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE) values (612, 'A-612', 'Buch', "
            "2, 6.05);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE) values (613, 'A-613', "
            "'Porto', 0, 2.33);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (711, 611, 1, "
            "10.00, 0, -100);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (712, 611, 10, "
            "9.00, 0, -100);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (713, 613, 1, "
            "4.99, 0, -100);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) values (1001, 4711, 1, "
            "'2026-01-01', '2026-01-01 10:00', 1);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) values (1002, 9100, 2, "
            "'2026-01-01', '2026-01-01 10:00', 1);"));
        // The parameters are loaded after the options are written, as an earlier load could not
        // contain the new values.
        Global->Anwendungsparameter->HoleDaten();
    }

    // writes the record in the document transaction and commits it on success; the engine
    // shows no box and has nothing to report then
    int anlegen(TAuftrag& a)
    {
        ui::test::MessageScript keineBox;
        TVorgangsMeldung fehler;
        // With nullptr the engine's document transaction is used, which is why the commit below
        // goes to IB_TransactionVorgang. A caller that passes its own transaction commits that one
        // instead.
        const int id = AuftragAnlegen(nullptr, a, fehler);
        EXPECT_TRUE(fehler.leer()) << fehler.text.toStdString();
        // Only a positive result is a document ID. Without this commit the reading attachment
        // would find neither the header nor the lines.
        if (id > 0)
            engine().IB_TransactionVorgang.commit();
        return id;
    }
    // writes a record that fails: -1, no box shown, and the message handed back
    TVorgangsMeldung scheitern(TAuftrag& a)
    {
        ui::test::MessageScript keineBox;
        TVorgangsMeldung fehler;
        // There is deliberately no commit or rollback after the call, so that the caller can still
        // look at the state in which the failure left the document transaction.
        EXPECT_EQ(AuftragAnlegen(nullptr, a, fehler), -1);
        EXPECT_FALSE(fehler.leer());
        return fehler;
    }
    // The map is empty when no committed row has this ID.
    QVariantMap kopf(int id) const { return zeile(QStringLiteral("select * from MOV_ORDERS where ID = %1").arg(id)); }
    // POSID counts from 1 within a document, so POSITIONEN[0] of the record is read back as POSID
    // 1.
    QVariantMap position(int id, int posid) const
    {
        return zeile(
            QStringLiteral("select * from MOV_ORDERS_POSITIONS where ORDERID = %1 and POSID = %2").arg(id).arg(posid));
    }
    // Counts committed rows. MOV_ORDERS starts at 2 in each test, from the orders 1001 and 1002 of
    // SetUp.
    int anzahl(const char* tabelle) const
    {
        return zeile(QStringLiteral("select count(*) as N from %1").arg(QString::fromLatin1(tabelle)))
            .value(QStringLiteral("N"))
            .toInt();
    }
};

// Each case writes one line of article 611, whose own VAT code is 1, so a stored code of 2 or 0
// can only come from the percentage in the record.
TEST_F(AuftragAnlegenTest, VatPercentPicksTheCodeOrIsRefused)
{
    struct Fall
    {
        double prozent;
        int code; // -1: refused
        const char* text;
    };
    // The rate must match exactly: 19.0001 is refused and not rounded to 19. The message shows the
    // rate with a decimal comma and without trailing zeros, so 16 appears as "16%" and 16.5 as
    // "16,5%".
    const Fall faelle[] = {
        { 7, 2, nullptr },
        { 0, 0, nullptr },
        { 19, 1, nullptr },
        { kNichtAngegebenFloat, 1, nullptr }, // the article's code
        { 16, -1, "Mehrwertsteuersatz von 16% angegeben, der nicht unterstützt wird!" },
        { 16.5, -1, "Mehrwertsteuersatz von 16,5% angegeben" },
        { 19.0001, -1, "Mehrwertsteuersatz von 19,0001% angegeben" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.prozent);
        // Counted anew for each case, because the accepted ones commit an order. After the first
        // four cases the table holds 2 + 4 = 6 rows.
        const int vorher = anzahl("MOV_ORDERS");
        TAuftrag a = auftrag();
        a.POSITIONEN.push_back(pos(611, 1, 10));
        a.POSITIONEN.back().VAT_PERC = f.prozent;
        if (f.code < 0) {
            const TVorgangsMeldung m = scheitern(a);
            EXPECT_EQ(m.art, TVorgangsMeldung::Art::Fehler);
            EXPECT_EQ(m.titel, QStringLiteral("Ungültiger Mehrwertsteuersatz..."));
            EXPECT_TRUE(m.text.contains(QString::fromUtf8(f.text))) << m.text.toStdString();
            EXPECT_TRUE(
                m.text.startsWith(QStringLiteral("Bei einer der Bestellpositionen ist ein Mehrwertsteuersatz von ")));
            EXPECT_TRUE(m.text.endsWith(QStringLiteral("\n\r\n\rDie Verarbeitung kann nicht fortgesetzt werden!")));
            // nothing of it is left in the document transaction
            EXPECT_FALSE(engine().IB_TransactionVorgang.started());
            // Committing makes anything left behind visible to the counting attachment. Without it
            // the count would stay the same even if rows were still pending.
            engine().IB_TransactionVorgang.commit();
            EXPECT_EQ(anzahl("MOV_ORDERS"), vorher);
            continue;
        }
        const int id = anlegen(a);
        ASSERT_GT(id, 0);
        pruefen(position(id, 1), { { "VATCODE", f.code } });
        // The percentage that was used is written back into the record, so a line that gave none
        // returns with 19.
        EXPECT_EQ(a.POSITIONEN[0].VAT_PERC, f.code == 1 ? 19.0 : f.code == 2 ? 7.0 : 0.0);
    }
}

TEST_F(AuftragAnlegenTest, TermsByNameInAnyCaseOrTheDefaultTerms)
{
    struct Fall
    {
        const char* liefer;
        const char* zahlung;
        int lieferID, zahlungID;
    };
    // Customer 501 has the terms 22 and 12 of its own, while options 6 and 7 name 21 and 11. An
    // unknown name therefore yields 21 and 11 and not the customer's terms, and "frei HAUS" is
    // found as 21 although its case differs.
    const Fall faelle[] = {
        { "frei HAUS", "KUNDENZIEL", 21, 12 }, { "abholung", "bar", 22, 13 },
        { "Express", "Scheck", 21, 11 }, // unknown: options 6 and 7, silently
        { nullptr, nullptr, 22, 12 }, // not given: the customer's own
    };
    for (const Fall& f : faelle) {
        // Joins both expected IDs into one number to name the case: 21 and 12 give 2112, 21 and 11
        // give 2111.
        SCOPED_TRACE(f.lieferID * 100 + f.zahlungID);
        TAuftrag a = auftrag();
        // A null entry leaves the field at its not-given marker, which is a different case from a
        // name that is not found.
        if (f.liefer)
            a.KOPF.DELCONDITIONNAME = QString::fromUtf8(f.liefer);
        if (f.zahlung)
            a.KOPF.PAYCONDITIONNAME = QString::fromUtf8(f.zahlung);
        const int id = anlegen(a);
        ASSERT_GT(id, 0);
        pruefen(kopf(id), { { "DELCONDITION", f.lieferID }, { "PAYCONDITION", f.zahlungID } });
    }
}

TEST_F(AuftragAnlegenTest, UnknownTermNameWithoutUsableDefaultStops)
{
    struct Fall
    {
        int option;
        bool liefer;
        const char* titel;
        const char* text;
    };
    // The message carries the name as an SQL literal, with the apostrophe doubled: O'Neil is shown
    // as 'O''Neil'. The name also checks that an apostrophe does not break the lookup.
    const Fall faelle[] = {
        { 6, true, "Lieferkondition nicht vorhanden...",
            "Es wurde keine Lieferkondition mit dem Namen 'O''Neil' gefunden!" },
        { 7, false, "Zahlungskondition nicht vorhanden...",
            "Es wurde keine Zahlungskondition mit dem Namen 'O''Neil' gefunden!" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.option);
        // The text 'keine' is no usable ID, so the fallback for an unknown name is gone and the
        // call has to stop.
        sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'keine' where ID = %1").arg(f.option));
        TAuftrag a = auftrag();
        (f.liefer ? a.KOPF.DELCONDITIONNAME : a.KOPF.PAYCONDITIONNAME) = QStringLiteral("O'Neil");
        const TVorgangsMeldung m = scheitern(a);
        EXPECT_EQ(m.art, TVorgangsMeldung::Art::Fehler);
        EXPECT_EQ(m.titel, QString::fromUtf8(f.titel));
        EXPECT_TRUE(m.text.startsWith(QString::fromUtf8(f.text))) << m.text.toStdString();
        // Puts the default back, 21 for option 6 and 11 for option 7, so that the next case fails
        // on its own term alone.
        sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '%1' where ID = %2")
                .arg(f.option == 6 ? 21 : 11)
                .arg(f.option));
    }
    EXPECT_EQ(anzahl("MOV_ORDERS"), 2);
}

// Quantity 10 reaches the second price step of article 611 and costs 9.00, while quantity 2 stays
// on the first step at 10.00. Each line is priced by its own quantity, although both name the same
// article.
TEST_F(AuftragAnlegenTest, LineWithoutPriceTakesThePriceListForCustomerAndQuantity)
{
    TAuftrag a = auftrag();
    a.POSITIONEN.push_back(pos(611, 10));
    a.POSITIONEN.push_back(pos(611, 2));
    // A description given in the record wins over the article's "Schraube". The first line gives
    // none and takes the article's text.
    a.POSITIONEN[1].ARTDESCR = QStringLiteral("Sonderschraube");
    const int id = anlegen(a);
    ASSERT_GT(id, 0);
    // The price that was found is also written back into the record, so the caller can read it
    // without a query.
    EXPECT_DOUBLE_EQ(a.POSITIONEN[0].PRICENET, 9.0);
    EXPECT_DOUBLE_EQ(a.POSITIONEN[1].PRICENET, 10.0);
    pruefen(position(id, 1),
        { { "PRICENET", 9.0 }, { "ARTNO", QStringLiteral("A-611") }, { "ARTDESCR", QStringLiteral("Schraube") },
            { "UNITCODE", 1 }, { "INDIVIDUAL1", QStringLiteral("Stahl") }, { "AMOUNT", 10 }, { "INPUTAMOUNT", 10 },
            { "TMPAMOUNT", 10 }, { "DELAMOUNT", 0 }, { "DELCOMPLETE", 0 }, { "PURCHASEPRICE", 7.10 } });
    pruefen(position(id, 2), { { "PRICENET", 10.0 }, { "ARTDESCR", QStringLiteral("Sonderschraube") } });
}

// The header has one price kind for the document: 0 if the last line was given net, 1 if it was
// given gross. Both orders of the same two lines are written to show that this choice does not
// change how the other line is calculated.
TEST_F(AuftragAnlegenTest, PriceKindFollowsTheLastLineAndEachLineUsesItsOwn)
{
    struct Fall
    {
        bool bruttoZuerst;
        int preisart;
    };
    for (const Fall f : { Fall { true, 0 }, Fall { false, 1 } }) {
        SCOPED_TRACE(f.bruttoZuerst);
        TAuftrag a = auftrag();
        TAuftragsposition brutto = pos(611, 2);
        // 11.90 is 10.00 plus 19 percent, so both lines describe the same price. PRICENET stays
        // not given here, which makes the gross price the starting point.
        brutto.PRICEGROSS = 11.90;
        const TAuftragsposition netto = pos(611, 2, 10.0);
        a.POSITIONEN = f.bruttoZuerst ? std::vector { brutto, netto } : std::vector { netto, brutto };
        const int id = anlegen(a);
        ASSERT_GT(id, 0);
        // With two pieces each line comes to 2 x 10.00 = 20.00 net and 2 x 11.90 = 23.80 gross,
        // whichever price was given.
        pruefen(kopf(id), { { "PRICEKIND", f.preisart } });
        // both lines come to the same amounts, each from the price it was given
        for (int posid : { 1, 2 })
            pruefen(position(id, posid),
                { { "PRICENET", 10.0 }, { "PRICEGROSS", 11.90 }, { "TOTALNET", 20.0 }, { "TOTALGROSS", 23.80 } });
    }
}

TEST_F(AuftragAnlegenTest, UnknownDocumentOrArticle)
{
    TAuftrag a = auftrag();
    a.KOPF.ID = 99999;
    {
        // scheitern cannot be used here: an unknown document gives -2 and an empty message, not -1
        // with a text.
        ui::test::MessageScript keineBox;
        TVorgangsMeldung fehler;
        EXPECT_EQ(AuftragAnlegen(nullptr, a, fehler), -2);
        EXPECT_TRUE(fehler.leer());
    }
    TAuftrag b = auftrag();
    // The valid line comes first, so the failure happens when a header and a line may already have
    // been written. Both must be gone as well.
    b.POSITIONEN.push_back(pos(611, 1, 5));
    b.POSITIONEN.push_back(pos(999, 1, 5));
    const TVorgangsMeldung m = scheitern(b);
    EXPECT_EQ(m.art, TVorgangsMeldung::Art::Standard);
    EXPECT_EQ(m.text, QStringLiteral("Einer der angegebenen Artikel wurde in der Datenbank nicht gefunden!"));
    // Commits whatever might still be pending, so that the two counts below would show leftovers.
    engine().IB_TransactionVorgang.commit();
    EXPECT_EQ(anzahl("MOV_ORDERS"), 2);
    EXPECT_EQ(anzahl("MOV_ORDERS_POSITIONS"), 0);
}

// The expected values come from tests/data/auftrag_anlegen_dreizeilen.py (decimal arithmetic).
TEST_F(AuftragAnlegenTest, ThreeLinesWithDiscountMatchDecimalArithmetic)
{
    // One expected line: the values up to bruttoAR are per unit, the sums are for the whole
    // quantity, and AR marks the amount after the discount.
    struct Soll3
    {
        int artikel;
        double rabatt, netto, nettoAR, brutto, bruttoAR;
        double summeNetto, summeNettoAR, summeBrutto, summeBruttoAR, rohgewinn;
    };
    // Unit prices keep their decimals and only the totals are rounded. First line: 12.35 less 10
    // percent is 11.115, and three of them make 33.345, stored as 33.35. The profit uses the
    // unrounded price: 3 x (11.115 - 7.10) = 12.045. In the second line the net price is derived
    // from the gross one: 10.99 / 1.07 = 10.27102803...
    const Soll3 soll[] = {
        { 611, 1.2350, 12.35, 11.1150, 14.6965, 13.22685, 37.05, 33.35, 44.09, 39.68, 12.0450 },
        { 612, 1.027102803738317757, 10.27102803738317757, 9.243925233644859813, 10.99, 9.891, 25.68, 23.11, 27.48,
            24.73, 7.984813084112149533 },
        { 613, 0.4990, 4.99, 4.4910, 4.9900, 4.49100, 34.93, 31.44, 34.93, 31.44, 15.1270 },
    };
    TAuftrag a = auftrag();
    // The customer's discount reaches each line as DISCPERC 10, although no line names one.
    a.KOPF.KUNDE.DISCOUNT = 10;
    a.POSITIONEN.push_back(pos(611, 3, 12.35));
    // The three lines cover the three sources of a price: net given, gross given, and the price
    // list, which supplies 4.99 for article 613.
    a.POSITIONEN.push_back(pos(612, 2.5));
    a.POSITIONEN.back().PRICEGROSS = 10.99;
    a.POSITIONEN.push_back(pos(613, 7));
    const int id = anlegen(a);
    ASSERT_GT(id, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Soll3& s = soll[i];
        const QVariantMap z = position(id, i + 1);
        EXPECT_EQ(z.value(QStringLiteral("ARTID")).toInt(), s.artikel);
        EXPECT_DOUBLE_EQ(z.value(QStringLiteral("DISCPERC")).toDouble(), 10.0);
        // Unrounded values are compared with a tolerance, since a quotient such as 10.99 / 1.07
        // has no exact binary form. The totals below are rounded to two decimals.
        const std::pair<const char*, double> naeherung[]
            = { { "DISCOUNT", s.rabatt }, { "PRICENET", s.netto }, { "PRICENET_AD", s.nettoAR },
                  { "PRICEGROSS", s.brutto }, { "PRICEGROSS_AD", s.bruttoAR }, { "TOTALGROSSPROFIT", s.rohgewinn } };
        for (const auto& [feld, wert] : naeherung)
            EXPECT_NEAR(z.value(QString::fromLatin1(feld)).toDouble(), wert, 1e-9) << feld;
        pruefen(z,
            { { "TOTALNET", s.summeNetto }, { "TOTALNET_AD", s.summeNettoAR }, { "TOTALGROSS", s.summeBrutto },
                { "TOTALGROSS_AD", s.summeBruttoAR } });
        // the record's line carries the amounts as they were written
        for (const auto& [feld, wert] : { std::pair { "TOTALNET_AD", a.POSITIONEN[size_t(i)].TOTALNET_AD },
                 std::pair { "TOTALGROSS_AD", a.POSITIONEN[size_t(i)].TOTALGROSS_AD },
                 std::pair { "TOTALGROSSPROFIT", a.POSITIONEN[size_t(i)].TOTALGROSSPROFIT } })
            EXPECT_DOUBLE_EQ(z.value(QString::fromLatin1(feld)).toDouble(), wert) << feld;
    }
    // The header adds up the rounded line totals after discount: 33.35 + 23.11 + 31.44 = 87.90.
    // VAT is the difference between gross and net of these totals, 39.68 - 33.35 = 6.33. Taking 19
    // percent of 33.35 would give 6.34 and the sum would no longer match 95.85.
    pruefen(kopf(id),
        { { "TOTALNET", 87.90 }, { "VAT1", 6.33 }, { "VAT2", 1.62 }, { "TOTALGROSS", 95.85 }, { "VAT1PERC", 19 },
            { "VAT2PERC", 7 }, { "PRICEKIND", 0 } });
    // The profit is the sum of the unrounded line profits: 12.045 + 7.984813... + 15.127.
    EXPECT_NEAR(kopf(id).value(QStringLiteral("GROSSPROFIT")).toDouble(), 35.156813084112149533, 1e-9);
}

TEST_F(AuftragAnlegenTest, HeaderTakesTheRecordAndTheDefaults)
{
    TAuftrag a = auftrag();
    // A document type that is not given becomes 2, an order, and is written back into the record.
    a.KOPF.ORDERTYPE = kNichtAngegebenZahl;
    a.KOPF.KUNDE.CITY = QStringLiteral("Linz");
    a.KOPF.KUNDE.ORDERCONTACT.ID = 601;
    // Dates in the record are days counted from 30.12.1899: 46023 is 01.01.2026, and 57 days later
    // is 27.02.2026.
    a.KOPF.CUSTORDDATE = 46080.0; // 27.02.2026
    a.KOPF.NOTES = QStringLiteral("Bitte klingeln");
    const int id = anlegen(a);
    ASSERT_GT(id, 0);
    EXPECT_EQ(a.KOPF.ORDERTYPE, 2);
    // STREET was not given and is expected as null, and the contact's name is filled in from its
    // ID 601. DELDATE lies ten days after the order date.
    pruefen(kopf(id),
        { { "ORDERTYPE", 2 }, { "ORDERSTATE", 10 }, { "ORDERDELSTATE", 0 }, { "EMPLID", Mitarbeiter },
            { "EMPLNAME1", QStringLiteral("Muster") }, { "CUSTID", 501 }, { "CUSTKIND", 0 },
            { "NAME1", QStringLiteral("Shop Kunde") }, { "CITY", QStringLiteral("Linz") }, { "STREET", QVariant() },
            { "CONTACTID", 601 }, { "CONTACTNAME1", QStringLiteral("Auftrag") }, { "ORDERDATE", Heute },
            { "DELDATE", Heute.addDays(10) }, { "CUSTORDDATE", QDate(2026, 2, 27) },
            { "NOTES", QStringLiteral("Bitte klingeln") }, { "TEXT1", QStringLiteral("Auftrag Anfang") },
            { "TEXT2", QStringLiteral("Auftrag Ende") }, { "TOTALNET", 0 }, { "TOTALGROSS", 0 },
            { "LOCATION", Standort }, { "EDITUSER", Mitarbeiter } });
}

// A quote draws from the quote range, an order from the order range; nothing is visible to
// other attachments before the caller commits.
TEST_F(AuftragAnlegenTest, NumbersOfTheirRangeAndNothingCommitted)
{
    struct Fall
    {
        short art;
        int nummer;
        const char* text1;
    };
    for (const Fall f : { Fall { 1, 4712, "Angebot Anfang" }, Fall { 2, 9101, "Auftrag Anfang" } }) {
        SCOPED_TRACE(f.art);
        TAuftrag a = auftrag(f.art);
        a.POSITIONEN.push_back(pos(611, 1, 5));
        // The caller's own transaction must be started before the call and is committed by the
        // caller. It runs on the engine's connection, not on the reading attachment, which is why
        // kopf finds nothing until the commit.
        fb::Transaction eigene(engine().Verbindung());
        eigene.start();
        TVorgangsMeldung fehler;
        const int id = AuftragAnlegen(&eigene, a, fehler);
        ASSERT_GT(id, 0);
        EXPECT_EQ(a.KOPF.ORDERNO, f.nummer);
        // The engine now points to the new document, even though it was written in a foreign
        // transaction.
        EXPECT_EQ(engine().AuftragID, id);
        EXPECT_EQ(engine().AuftragNr, f.nummer);
        EXPECT_EQ(engine().Vorgangsart, f.art == 1 ? vaAngebot : vaAuftrag);
        EXPECT_TRUE(kopf(id).isEmpty());
        eigene.commit();
        pruefen(kopf(id), { { "ORDERNO", f.nummer }, { "ORDERTYPE", f.art }, { "TEXT1", QString::fromUtf8(f.text1) } });
        pruefen(position(id, 1), { { "ORDERNO", f.nummer } });
    }
    // a record without lines: a header with zero totals
    TAuftrag leer = auftrag();
    // An explicit 0 draws a number just like one that is not given. It is 9102, because the loop
    // has already committed 9101.
    leer.KOPF.ORDERNO = 0;
    const int id = anlegen(leer);
    ASSERT_GT(id, 0);
    pruefen(kopf(id), { { "ORDERNO", 9102 }, { "TOTALNET", 0 }, { "TOTALGROSS", 0 } });
}

// An existing document named by the record is updated: its number stays, lines are added.
TEST_F(AuftragAnlegenTest, ExistingDocumentKeepsItsNumber)
{
    // The record gives no ORDERNO. The stored 9100 must survive and be handed back, while the name
    // and the totals are replaced by those of the record.
    TAuftrag a = auftrag();
    a.KOPF.ID = 1002;
    a.POSITIONEN.push_back(pos(612, 1, 20));
    EXPECT_EQ(anlegen(a), 1002);
    EXPECT_EQ(a.KOPF.ORDERNO, 9100);
    pruefen(kopf(1002), { { "ORDERNO", 9100 }, { "NAME1", QStringLiteral("Shop Kunde") }, { "TOTALNET", 20 } });
    pruefen(position(1002, 1), { { "ORDERNO", 9100 }, { "VATCODE", 2 } });
}

// Another workstation commits an order with the number just drawn while the lines are being
// written: the new order takes the next free number, its lines follow.
TEST_F(AuftragAnlegenTest, DrawnNumberTakenMeanwhileIsReplaced)
{
    // The trigger plays the other workstation. Its autonomous transaction commits order 1003 with
    // the number of the line just inserted, while the new order is still uncommitted. It uses a
    // fixed ID, so the record below has exactly one line. The changed terminator is needed because
    // the trigger body contains semicolons itself.
    sql(QStringLiteral("set term ^ ;\n"
                       "create trigger ANDERER_ARBEITSPLATZ for MOV_ORDERS_POSITIONS after insert as begin "
                       "in autonomous transaction do insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, "
                       "EDITDATE, LOCATION) values (1003, new.ORDERNO, 2, '2026-01-01', '2026-01-01 10:00', 2); end^\n"
                       "set term ; ^\n"));
    TAuftrag a = auftrag();
    a.POSITIONEN.push_back(pos(611, 1, 5));
    const int id = anlegen(a);
    ASSERT_GT(id, 0);
    // The other order keeps 9101, so there really was a clash and the new order had to give way.
    EXPECT_EQ(
        zeile(QStringLiteral("select ORDERNO from MOV_ORDERS where ID = 1003")).value(QStringLiteral("ORDERNO")), 9101);
    // The replacement number must reach every place that held the old one: the record, the engine,
    // the header and the line already written.
    EXPECT_EQ(a.KOPF.ORDERNO, 9102);
    EXPECT_EQ(engine().AuftragNr, 9102);
    pruefen(kopf(id), { { "ORDERNO", 9102 } });
    pruefen(position(id, 1), { { "ORDERNO", 9102 } });
}
