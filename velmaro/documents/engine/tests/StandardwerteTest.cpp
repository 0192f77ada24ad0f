// Defaults of new documents and the header field events, on the client database; every
// stored state is read back through an attachment of its own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/ui/testing/MessageScript.h"

using namespace vorgang_test;

// The tests open a header query with oeffnen, let a StandardwerteSetzen_ routine append and fill
// the record, commit IB_TransactionVorgang and look at the database afterwards. That order is
// needed: the checks read through another attachment, which sees the new row only after the
// commit, and the row's ID has to be taken while the header query is still open. A routine answers
// 1 when the header was filled; 254 and 156 are the refusals covered here. The fixture adds
// nothing to KopfTest, it only gives the suite its name.
class StandardwerteTest : public KopfTest
{
};

// One table drives all kinds through the same steps on a single engine. The cases therefore run in
// the state left by their predecessors, and the checks after the loop depend on which case stands
// last.
TEST_F(StandardwerteTest, EveryKindGetsItsDefaults)
{
    TDataModuleVorgaenge& e = engine();
    using Aufruf = std::function<unsigned char(TDataModuleVorgaenge&)>;
    // soll names just the columns that matter to a case; columns it leaves out are not compared.
    struct Fall
    {
        const char* name;
        TVorgangsart art;
        // A pointer to member rather than a reference, so the table names the query without an
        // engine, and the loop uses the same query for opening, reading the ID and closing.
        fb::Query TDataModuleVorgaenge::*kopf;
        const char* tabelle;
        Aufruf aufruf;
        std::vector<Soll> soll;
    };
    // Expected value of a column that has to stay without a value, as CUSTID does when the
    // customer argument is 0.
    const QVariant leer;
    // The clerk's columns are the same for every header except the delivery note, so they are
    // compared once in the loop instead of being repeated in the cases.
    const std::vector<Soll> mitarbeiter { { "EMPLID", Mitarbeiter }, { "EMPLADDR", "Frau" }, { "EMPLTITLE", "Dr." },
        { "EMPLNAME1", "Muster" }, { "EMPLNAME2", "Erika" }, { "LOCATION", Standort }, { "EDITUSER", Mitarbeiter } };
    // Pairs of cases separate the defaults from the partner's values: without a customer a quote
    // gets the terms 11 and 21 and country D, while customer 501 brings 12, 22 and A. Dates differ
    // by kind: a quote has no DELDATE, an order gets Heute plus 10 days, a purchase order plans
    // Heute plus 14. NEXTREMINDDATE of the invoice is PAYDAYS 14 plus REMINDDAYS1 7, thus 21 days
    // after Heute.
    const std::vector<Fall> faelle {
        { "quote without customer", vaAngebot, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, "MOV_ORDERS",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Angebot(0); },
            { { "ORDERTYPE", 1 }, { "ORDERSTATE", 10 }, { "ORDERDATE", Heute }, { "CUSTKIND", 0 }, { "CUSTID", leer },
                { "COUNTRY", "D" }, { "PAYCONDITION", 11 }, { "DELCONDITION", 21 }, { "BANKINGDESC1", "Standardtext" },
                { "DELDATE", leer }, { "CUSTORDDATE", Heute }, { "VAT1PERC", 19.0 }, { "VAT2PERC", 7.0 },
                { "TOTALGROSS", 0.0 }, { "TEXT1", "Angebot Anfang" }, { "TEXT2", "Angebot Ende" },
                { "LASTPRINTTEMPLATE", "Angebot Standard.01" }, { "PRICEKIND", 0 } } },
        { "quote for a customer", vaAngebot, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, "MOV_ORDERS",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Angebot(501); },
            { { "CUSTID", 501 }, { "CUSTKIND", 1 }, { "ADDRESS", "Firma" }, { "NAME1", "Kunde GmbH" },
                { "STREET", "Ring 1" }, { "COUNTRY", "A" }, { "ZIPCODE", "1010" }, { "CITY", "Wien" },
                { "PAYCONDITION", 12 }, { "DELCONDITION", 22 }, { "CONTACTID", 601 }, { "CONTACTADDR", "Herr" },
                { "CONTACTNAME1", "Auftrag" }, { "CONTACTNAME2", "Anton" }, { "DELDATE", leer } } },
        { "order without customer", vaAuftrag, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, "MOV_ORDERS",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Auftrag(0); },
            { { "ORDERTYPE", 2 }, { "ORDERDELSTATE", 0 }, { "CUSTKIND", 0 }, { "COUNTRY", "D" }, { "PAYCONDITION", 11 },
                { "DELCONDITION", 21 }, { "DELDATE", Heute.addDays(10) }, { "TEXT1", "Auftrag Anfang" },
                { "TEXT2", "Auftrag Ende" }, { "LASTPRINTTEMPLATE", "Auftragsbestätigung Standard.01" } } },
        { "order for a customer", vaAuftrag, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, "MOV_ORDERS",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Auftrag(501); },
            { { "CUSTID", 501 }, { "NAME1", "Kunde GmbH" }, { "CITY", "Wien" }, { "PAYCONDITION", 12 },
                { "DELCONDITION", 22 }, { "CONTACTID", 601 }, { "CONTACTNAME1", "Auftrag" },
                { "DELDATE", Heute.addDays(10) } } },
        { "own order of an invoice", vaRechnung, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, "MOV_ORDERS",
            [](TDataModuleVorgaenge& m) {
                // Makes the invoice query the current header before the order is filled, which
                // together with vaRechnung turns the order into the invoice's own. The difference
                // shows in the expected values: 501 is passed but CUSTID stays empty, the term is
                // the default 11 instead of the customer's 12, and DELDATE is Heute instead of ten
                // days later.
                m.wwDataSourceAktuellerVorgangskopf.SetDataSet(&m.IBOQueryMOV_INVOICES);
                return m.StandardwerteSetzen_Auftrag(501);
            },
            { { "CUSTID", leer }, { "COUNTRY", "D" }, { "PAYCONDITION", 11 }, { "DELDATE", Heute } } },
        { "delivery note", vaLieferschein, &TDataModuleVorgaenge::IBOQueryDELIVERIES, "MOV_DELIVERIES",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Lieferschein(); },
            { { "DELDATE", Heute }, { "DELCONDITION", 21 }, { "ORDERCATEGORY", 0 }, { "TEXT1", "Lieferschein Anfang" },
                { "LASTPRINTTEMPLATE", "Lieferschein Standard.01" }, { "LOCATION", Standort }, { "EMPLID", leer } } },
        { "invoice without customer", vaRechnung, &TDataModuleVorgaenge::IBOQueryMOV_INVOICES, "MOV_INVOICES",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Rechnung(0); },
            { { "INVDATE", Heute }, { "PAYSTATE", 10 }, { "LOCKED", 0 }, { "REMIND", 1 }, { "CUSTKIND", 0 },
                { "COUNTRY", "D" }, { "PAYCONDITION", 11 }, { "PAYDAYS", 14 }, { "CASHDISCPERC", 2.0 },
                { "REMINDDAYS1", 7 }, { "NEXTREMINDDATE", Heute.addDays(14 + 7) }, { "TEXT1", "Rechnung Anfang" },
                { "BOOKKEEPING", 0 }, { "LASTPRINTTEMPLATE", leer } } },
        // the invoice address, the customer's term and cash discount, the default term's dunning days
        { "invoice for a customer", vaRechnung, &TDataModuleVorgaenge::IBOQueryMOV_INVOICES, "MOV_INVOICES",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Rechnung(501); },
            { { "CUSTID", 501 }, { "NAME1", "Kunde Buchhaltung" }, { "STREET", "Gasse 2" }, { "ZIPCODE", "8010" },
                { "CITY", "Graz" }, { "VATID", "ATU1" }, { "CONTACTID", 602 }, { "CONTACTNAME1", "Rechnung" },
                { "PAYCONDITION", 12 }, { "PAYDAYS", 30 }, { "CASHDISCDAYS", 10 }, { "CASHDISCPERC", 3.0 },
                { "REMINDDAYS1", 7 }, { "REMINDDAYS2", 10 }, { "REMINDDAYS3", 14 }, { "REMINDDAYS4", 21 } } },
        { "letter to a customer", vaBrief, &TDataModuleVorgaenge::IBOQueryMOV_LETTERS, "MOV_LETTERS",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Brief(0, 501, 0); },
            { { "LETTERDATE", Heute }, { "CUSTID", 501 }, { "NAME1", "Kunde GmbH" }, { "CONTACTNAME1", "Auftrag" },
                { "TEXTID", 906 }, { "TEXTLABEL", "Anschreiben" }, { "TEXT1", "Sehr geehrte Damen und Herren," },
                { "TEXT2", "Mit freundlichen Grüßen" }, { "LASTPRINTTEMPLATE", "Brief Standard.01" } } },
        // a supplier letter names the supplier's contact
        { "letter to a supplier", vaBrief, &TDataModuleVorgaenge::IBOQueryMOV_LETTERS, "MOV_LETTERS",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Brief(1, 701, 907); },
            { { "CUSTID", 701 }, { "CUSTKIND", 0 }, { "NAME1", "Lieferant KG" }, { "CITY", "Hamburg" },
                { "CONTACTID", 801 }, { "CONTACTADDR", "Herr" }, { "CONTACTNAME1", "Einkauf" },
                { "CONTACTNAME2", "Emil" }, { "TEXTID", 907 }, { "TEXT1", "Leider vermissen wir" } } },
        { "letter without partner", vaBrief, &TDataModuleVorgaenge::IBOQueryMOV_LETTERS, "MOV_LETTERS",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Brief(0, 0, 0); },
            { { "CUSTID", leer }, { "CUSTKIND", 0 }, { "COUNTRY", "D" }, { "TEXTID", 906 } } },
        { "purchase order", vaBestellung, &TDataModuleVorgaenge::IBOQueryMOV_PURCHASE, "MOV_PURCHASE",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Bestellung(701); },
            { { "PURCHASEDATE", Heute }, { "PURCHASESTATE", 10 }, { "LOCKED", 0 }, { "ARCHIV", 0 },
                { "SUPPLIERID", 701 }, { "NAME1", "Lieferant KG" }, { "CITY", "Hamburg" }, { "CONTACTID", 801 },
                { "CONTACTNAME1", "Einkauf" }, { "CUSTORDDATE", Heute }, { "DELDATE_PLANNED", Heute.addDays(14) },
                { "VAT1PERC", 19.0 }, { "TEXT2", "Bestellung Ende" },
                { "LASTPRINTTEMPLATE", "Bestellung Standard.01" } } },
        { "purchase order without supplier", vaBestellung, &TDataModuleVorgaenge::IBOQueryMOV_PURCHASE, "MOV_PURCHASE",
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Bestellung(0); },
            { { "SUPPLIERID", leer }, { "COUNTRY", "D" } } },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fb::Query& kopf = e.*f.kopf;
        oeffnen(f.art, kopf);
        // ASSERT leaves the whole test, so after a failed routine neither this case's ID is read
        // nor a later case started on an engine in an unknown state.
        ASSERT_EQ(f.aufruf(e), 1);
        // Taken while the query still stands on the new record; after close it would be the only
        // way left to find the row.
        const int id = kopf.fieldByName(QStringLiteral("ID")).asInteger();
        // Ends the document transaction, without which the reading attachment would not find the
        // row.
        e.IB_TransactionVorgang.commit();
        const QVariantMap z
            = zeile(QStringLiteral("select * from %1 where ID = %2").arg(QLatin1String(f.tabelle)).arg(id));
        pruefen(z, f.soll);
        // The string_view makes this a comparison of characters; two const char pointers would be
        // compared by address. Delivery notes are left out because they carry no clerk, which
        // their own case states by expecting an empty EMPLID.
        if (f.tabelle != std::string_view("MOV_DELIVERIES"))
            pruefen(z, mitarbeiter);
        // Several cases use the same query, so it is closed before the next oeffnen.
        kopf.close();
    }
    // the state of the open document follows the last routines
    EXPECT_GT(e.BestellungNr, 0);
    // The last case ran without a supplier, so the 701 of the purchase order before it must have
    // been replaced by 0 and not kept.
    EXPECT_EQ(e.LieferantID, 0);
}

// The default texts and the default term's dunning days stay from one document operation to the
// next; what another workstation changed in between is seen by the next new document.
TEST_F(StandardwerteTest, KeptDefaultsFollowWhatAnotherWorkstationChanged)
{
    TDataModuleVorgaenge& e = engine();
    // text and mahntage are the TEXT1 and REMINDDAYS1 expected in the invoice made after the
    // change.
    struct Fall
    {
        const char* name;
        const char* aenderung; // committed by another workstation before the invoice
        QVariant text, mahntage;
    };
    // The changes add up, so the order of the cases is part of the test: the last one still
    // expects 'Zweiter Anfang' from the case before it. The second case repeats the first without
    // a change, to show that kept defaults give the same header. When module 914 takes over, 904
    // loses its DEFAULTTXT in the same script, which leaves no doubt about which of the two is the
    // default.
    const std::vector<Fall> faelle {
        { "first invoice", "", "Rechnung Anfang", 7 },
        { "nothing changed", "", "Rechnung Anfang", 7 },
        { "the default text changed", "update SYS_TEXTMODULES set TEXTMODULE_INTRO = 'Neu Anfang' where ID = 904;",
            "Neu Anfang", 7 },
        { "another module became the default",
            "update SYS_TEXTMODULES set DEFAULTTXT = 0 where ID = 904;"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO) "
            "values (914, 1, 4, 1, 'Rechnung 2', 'Zweiter Anfang');",
            "Zweiter Anfang", 7 },
        { "the term's dunning days changed", "update SUP_PAYCONDITIONS set REMINDDAYS1 = 9 where ID = 11;",
            "Zweiter Anfang", 9 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        if (*f.aenderung)
            sql(QString::fromUtf8(f.aenderung));
        // Opened after the change is committed, and again for each case, because a new document is
        // the point at which changed defaults have to be noticed.
        oeffnen(vaRechnung, e.IBOQueryMOV_INVOICES);
        ASSERT_EQ(e.StandardwerteSetzen_Rechnung(0), 1);
        const int id = e.IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("ID")).asInteger();
        e.IB_TransactionVorgang.commit();
        e.IBOQueryMOV_INVOICES.close();
        pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(id)),
            { { "TEXT1", f.text }, { "REMINDDAYS1", f.mahntage } });
    }
}

// A direct invoice makes its own order and delivery note before its header opens: their
// headers read the clerk and the terms by ID, and the lookups that follow the invoice stay
// closed until it opens (they have no key to read). A lookup whose field the invoice lacks
// (the delivery term) stays closed also when the order opens again beside the invoice.
TEST_F(StandardwerteTest, TheChainOfANewInvoiceLeavesTheInvoicesLookupsClosedUntilItOpens)
{
    TDataModuleVorgaenge& e = engine();
    oeffnen(vaRechnung, e.IBOQueryMOV_INVOICES);
    // Puts the engine in the state of an invoice being created, so the order and the delivery note
    // below count as parts of it.
    e.RechnungNeuAktiv = true;
    // offen walks this list from front to back, so the expected names further down have to follow
    // the same order.
    const std::vector<fb::Table*> lookups { &e.IBOTableBAS_CUSTOMERS, &e.IBOTableBAS_CUSTOMERS_CONTACTS,
        &e.IBOTableSUP_PAYCONDITIONS, &e.IBOTableSUP_DELCONDITIONS, &e.IBOTableBAS_EMPLOYEES, &e.IBOTableSUP_COUNTRIES,
        &e.IBOTableSUP_ORDERCATEGORIES };
    // Collects the table names of the open lookups. Comparing names instead of a count lets a
    // failure tell which lookup was opened or left closed.
    auto offen = [&] {
        std::vector<std::string> namen;
        for (fb::Table* t : lookups)
            if (t->active())
                namen.push_back(t->tableName().toStdString());
        return namen;
    };
    // Order first, then delivery note, then invoice: the lookups are checked between the second
    // and the third step, which is the only moment at which they must all be closed.
    ASSERT_EQ(e.StandardwerteSetzen_Auftrag(501), 1);
    ASSERT_EQ(e.StandardwerteSetzen_Lieferschein(), 1);
    EXPECT_EQ(offen(), std::vector<std::string> {});
    fb::Query& auftrag = e.IBOQueryMOV_ORDERS;
    // The clerk's name and the banking text have arrived although BAS_EMPLOYEES and the other
    // lookups are closed, so the order cannot have taken them from there.
    EXPECT_EQ(auftrag.fieldByName(QStringLiteral("EMPLNAME1")).asString(), QStringLiteral("Muster"));
    EXPECT_EQ(auftrag.fieldByName(QStringLiteral("BANKINGDESC1")).asString(), QStringLiteral("Standardtext"));

    ASSERT_EQ(e.StandardwerteSetzen_Rechnung(501), 1);
    // Six of the seven lookups are open now; SUP_DELCONDITIONS is the missing one.
    EXPECT_EQ(offen(),
        (std::vector<std::string> { "BAS_CUSTOMERS", "BAS_CUSTOMERS_CONTACTS", "SUP_PAYCONDITIONS", "BAS_EMPLOYEES",
            "SUP_COUNTRIES", "SUP_ORDERCATEGORIES" }));
    // Being open is not enough: the lookups must also stand on the invoice's own records, customer
    // 501 and clerk Muster.
    EXPECT_EQ(e.IBOTableBAS_CUSTOMERS.fieldByName(QStringLiteral("ID")).asInteger(), 501);
    EXPECT_EQ(e.IBOTableBAS_EMPLOYEES.fieldByName(QStringLiteral("NAME1")).asString(), QStringLiteral("Muster"));

    // the save opens the order again beside the open invoice
    const int auftragID = e.AuftragID;
    // The order is closed and fetched again by its ID before anything is committed, so it can be
    // found only from inside the transaction that made it.
    auftrag.close();
    auftrag.paramByName(QStringLiteral("ID")).setInteger(auftragID);
    auftrag.open();
    ASSERT_FALSE(auftrag.isEmpty());
    // The order does have a delivery term, 21, yet fetching it must neither open this lookup nor
    // move the customer lookup away from the invoice's 501.
    EXPECT_FALSE(e.IBOTableSUP_DELCONDITIONS.active());
    EXPECT_EQ(e.IBOTableBAS_CUSTOMERS.fieldByName(QStringLiteral("ID")).asInteger(), 501);
    e.IB_TransactionVorgang.commit();
    // The stored order holds the default terms 11 and 21, not the 12 and 22 of customer 501,
    // although 501 was passed when it was made.
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS where ID = %1").arg(auftragID)),
        { { "EMPLNAME1", "Muster" }, { "PAYCONDITION", 11 }, { "DELCONDITION", 21 } });
}

// The default texts are read once for the headers of one document transaction; a module
// changed meanwhile reaches the next one, and a kind left without a default gets none.
TEST_F(StandardwerteTest, TheDefaultTextsAreReadAgainForTheNextDocumentTransaction)
{
    TDataModuleVorgaenge& e = engine();
    // Ends the document transaction as well as reading the two texts, and that end is what makes
    // the next header read the modules again. The ID is fetched before commit and close. A null
    // column comes back as an empty string, so a missing text and an empty one look alike here.
    auto texte = [&](fb::Query& kopf, const char* tabelle) {
        const int id = kopf.fieldByName(QStringLiteral("ID")).asInteger();
        e.IB_TransactionVorgang.commit();
        kopf.close();
        const QVariantMap z
            = zeile(QStringLiteral("select TEXT1, TEXT2 from %1 where ID = %2").arg(QLatin1String(tabelle)).arg(id));
        return std::vector<std::string> { z.value(QStringLiteral("TEXT1")).toString().toStdString(),
            z.value(QStringLiteral("TEXT2")).toString().toStdString() };
    };
    oeffnen(vaAuftrag, e.IBOQueryMOV_ORDERS);
    ASSERT_EQ(e.StandardwerteSetzen_Auftrag(0), 1);
    EXPECT_EQ(
        texte(e.IBOQueryMOV_ORDERS, "MOV_ORDERS"), (std::vector<std::string> { "Auftrag Anfang", "Auftrag Ende" }));

    {
        // The changes run in a transaction of the reading attachment, apart from the engine's, as
        // if made at another workstation.
        fb::Transaction t(leser());
        fb::Statement s(leser(), &t);
        s.setSql(QStringLiteral("update SYS_TEXTMODULES set TEXTMODULE_INTRO = 'Neuer Anfang' where ID = 902"));
        s.execute();
        // Takes the default flag from the module that supplied the delivery note's texts, and puts
        // it on no other.
        s.setSql(QStringLiteral("update SYS_TEXTMODULES set DEFAULTTXT = 0 where ID = 903"));
        s.execute();
        // Has to come before the next header is opened, since uncommitted changes are invisible to
        // the engine's attachment.
        t.commit();
    }
    oeffnen(vaAuftrag, e.IBOQueryMOV_ORDERS);
    ASSERT_EQ(e.StandardwerteSetzen_Auftrag(0), 1);
    // Only the intro was changed, so the closing text must still be the old one.
    EXPECT_EQ(texte(e.IBOQueryMOV_ORDERS, "MOV_ORDERS"), (std::vector<std::string> { "Neuer Anfang", "Auftrag Ende" }));
    oeffnen(vaLieferschein, e.IBOQueryDELIVERIES);
    ASSERT_EQ(e.StandardwerteSetzen_Lieferschein(), 1);
    EXPECT_EQ(texte(e.IBOQueryDELIVERIES, "MOV_DELIVERIES"), (std::vector<std::string> { "", "" }));
}

TEST_F(StandardwerteTest, TheOrderTakesTheCustomerStateAndRefusesAnUnknownCustomer)
{
    TDataModuleVorgaenge& e = engine();
    oeffnen(vaAuftrag, e.IBOQueryMOV_ORDERS);
    ASSERT_EQ(e.StandardwerteSetzen_Auftrag(501), 1);
    // A filled order also leaves the customer's ID, discount and VAT status in the engine, and
    // AuftragNr equals the number in the record.
    EXPECT_EQ(e.KundeID, 501);
    EXPECT_DOUBLE_EQ(e.KundeRabatt, 5);
    EXPECT_FALSE(e.KundeMwstFrei);
    EXPECT_EQ(e.AuftragNr, e.IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("ORDERNO")).asInteger());
    e.IB_TransactionVorgang.commit();
    // Counted after the first order is committed, so that order is part of the number and only a
    // second one could change it.
    const int vorher = zahl(QStringLiteral("select count(*) from MOV_ORDERS"));

    oeffnen(vaAuftrag, e.IBOQueryMOV_ORDERS);
    // An unknown customer is answered with 254, and the header query is closed instead of staying
    // open on an empty record.
    EXPECT_EQ(e.StandardwerteSetzen_Auftrag(999), 254);
    EXPECT_FALSE(e.IBOQueryMOV_ORDERS.active());
    // Committed rather than rolled back: a record appended by mistake would be stored by this and
    // show up in the count.
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS")), vorher);
}

TEST_F(StandardwerteTest, AFullNumberRangeAppendsNothing)
{
    // year numbering with one digit: the ninth document of the year fills the range
    const int voll = engine().Startjahr * 10 + 9;
    // With Startjahr 2024 the number is 20249, the last one that a single digit after the year
    // allows. Five pairs of options and five documents prepare the five number ranges; MOV_ORDERS
    // gets two rows because quote and order share the table and differ in ORDERTYPE. The matching
    // clause lets the script work whether or not an option row exists, and the one arg call
    // replaces every %1.
    sql(QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (27, '2') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (39, '1') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (30, '2') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (41, '1') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (33, '2') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (43, '1') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (36, '2') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (45, '1') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (3, '2') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (5, '1') matching (ID);"
                       "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (1, %1, 1);"
                       "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (2, %1, 2);"
                       "insert into MOV_DELIVERIES (ID, DELNO) values (3, %1);"
                       "insert into MOV_INVOICES (ID, INVNO) values (4, %1);"
                       "insert into MOV_PURCHASE (ID, PURCHASENO) values (5, %1);")
            .arg(voll));
    TDataModuleVorgaenge& e = engine();
    using Aufruf = std::function<unsigned char(TDataModuleVorgaenge&)>;
    struct Fall
    {
        const char* tabelle;
        TVorgangsart art;
        fb::Query TDataModuleVorgaenge::*kopf;
        Aufruf aufruf;
    };
    // The partners 501 and 701 exist, so a refusal can come only from the full number range and
    // not from an unknown partner.
    const Fall faelle[] = {
        { "MOV_ORDERS", vaAngebot, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS,
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Angebot(501); } },
        { "MOV_ORDERS", vaAuftrag, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS,
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Auftrag(501); } },
        { "MOV_DELIVERIES", vaLieferschein, &TDataModuleVorgaenge::IBOQueryDELIVERIES,
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Lieferschein(); } },
        { "MOV_INVOICES", vaRechnung, &TDataModuleVorgaenge::IBOQueryMOV_INVOICES,
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Rechnung(501); } },
        { "MOV_PURCHASE", vaBestellung, &TDataModuleVorgaenge::IBOQueryMOV_PURCHASE,
            [](TDataModuleVorgaenge& m) { return m.StandardwerteSetzen_Bestellung(701); } },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.tabelle);
        oeffnen(f.art, e.*f.kopf);
        const QString zaehlen = QStringLiteral("select count(*) from %1").arg(QLatin1String(f.tabelle));
        const int vorher = zahl(zaehlen);
        {
            // The expected box is registered before the call, because the routine shows it and
            // waits for the answer while it runs.
            ui::test::MessageScript boxen;
            boxen.expect(QStringLiteral("Maximale Zahl für diesen Nummernkreis ist erreicht worden!"), ui::Ok);
            // 156 is the answer for a full range, distinct from the 254 for an unknown customer.
            EXPECT_EQ(f.aufruf(e), 156);
            EXPECT_EQ(boxen.shown().size(), 1);
        }
        // The query must not be left with a begun record that a later post could store without a
        // number.
        EXPECT_NE((e.*f.kopf).state(), fb::DataSetState::Insert);
        // As above, the commit would bring a wrongly appended row into the count.
        e.IB_TransactionVorgang.commit();
        EXPECT_EQ(zahl(zaehlen), vorher);
    }
}
