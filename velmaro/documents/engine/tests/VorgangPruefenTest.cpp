// Validation before output and the issue mark, on the client database; stored states are
// read back through an attachment of its own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

using namespace vorgang_test;

// Puts the engine into the state the calls under test start from. vorgang opens one document's
// header and notes its ID, and kette builds on it to add the order and the delivery note of an
// invoice. The tests then call CheckRecord, VorgangSperren or VorgangSpeichern, end
// IB_TransactionVorgang and compare the stored rows. A test that ends the transaction and wants a
// fresh header calls the helper again.
class VorgangPruefenTest : public KopfTest
{
protected:
    // the engine on an existing document with the state its operation sets
    void vorgang(TVorgangsart art, fb::Query TDataModuleVorgaenge::*kopf, int id, int schluessel)
    {
        // kopf is a pointer to member, so engine().*kopf picks the header query and one helper
        // serves orders, delivery notes, invoices, letters and purchase orders. schluessel goes to
        // bearbeiten and id into the engine's ID member below; the tests here pass the same number
        // for both.
        bearbeiten(art, engine().*kopf, schluessel);
        TDataModuleVorgaenge& e = engine();
        // Quotes and orders share the table MOV_ORDERS and therefore also AuftragID; the kind
        // alone tells them apart.
        if (art == vaAngebot || art == vaAuftrag)
            e.AuftragID = id;
        if (art == vaRechnung)
            e.RechnungID = id;
        if (art == vaBestellung)
            e.BestellungID = id;
        // A letter matches none of these branches and gets only its header query. The post below
        // closes the helper's work on the header, so a test that wants to change a field calls
        // edit() first.
        if (art == vaLieferschein)
            e.LieferscheinID = id;
        (e.*kopf).post();
    }
    // the engine on a 1:1 invoice (its lines edited directly) with its order and delivery note
    void kette(int rechnung, int auftrag, int lieferschein)
    {
        // Goes first because it opens the invoice header and sets RechnungID; the order and the
        // delivery note are then attached to that operation.
        vorgang(vaRechnung, &TDataModuleVorgaenge::IBOQueryMOV_INVOICES, rechnung, rechnung);
        TDataModuleVorgaenge& e = engine();
        e.AuftragID = auftrag;
        // The order is attached by its ID, the delivery note by its number. The test data gives
        // each chained delivery note the same value for ID and DELNO (2121 and 2121, for example),
        // so callers can pass one number; a row where they differ would need its DELNO here.
        e.LieferscheinNr = lieferschein;
        e.PositionenBearbeitbar = true;
    }
};

// Each case starts from the stored document, empties at most one field, runs CheckRecord and rolls
// back. The cases are therefore independent of their order, and a new one needs only a row in the
// table below.
TEST_F(VorgangPruefenTest, EveryMissingFieldStopsTheOutputWithItsText)
{
    // The documents are complete except for what a case is about. Order 1601 has a line with a
    // description, while the line of 1602 has none; purchase order 1681 has a line and 1682 has no
    // line at all. The delivery note, invoice and letter are stored without lines and must still
    // pass, so the demand for an article shows only with orders and purchase orders.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, NAME1, EMPLID, DELCONDITION, DELDATE, "
        "PAYCONDITION, ORDERCATEGORY, LOCATION) values (1601, 1601, 2, '2026-03-02', 'Kunde GmbH', 7, 21, "
        "'2026-03-12', 11, 0, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTDESCR) values (1611, 1601, 1601, 1, "
        "'nur Text');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, NAME1, EMPLID, DELCONDITION, DELDATE, "
        "PAYCONDITION, ORDERCATEGORY, LOCATION) values (1602, 1602, 2, '2026-03-02', 'Kunde GmbH', 7, 21, "
        "'2026-03-12', 11, 0, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTNO) values (1621, 1602, 1602, 1, '');"
        "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, NAME1, EMPLID, DELCONDITION, ORDERCATEGORY, LOCATION) "
        "values (1651, 1651, '2026-03-02', 'Kunde GmbH', 7, 21, 0, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, NAME1, EMPLID, PAYCONDITION, ORDERCATEGORY, CUSTID, "
        "TOTALGROSS, PAYSTATE, LOCATION) values (1661, 1661, '2026-03-02', 'Kunde GmbH', 7, 11, 0, 501, 10, 10, 1);"
        "insert into MOV_LETTERS (ID, LETTERDATE, NAME1, EMPLID, LOCATION) values (1671, '2026-03-02', 'Kunde "
        "GmbH', 7, 1);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, NAME1, EMPLID) values (1681, 1681, '2026-03-02', "
        "'Lieferant KG', 7);"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTNO) values (1691, 1681, 1681, "
        "1, 'A-1');"
        "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, NAME1, EMPLID) values (1682, 1682, '2026-03-02', "
        "'Lieferant KG', 7);"));
    TDataModuleVorgaenge& e = engine();
    using K = fb::Query TDataModuleVorgaenge::*;
    // Quote cases use the order query as well, since both kinds live in MOV_ORDERS.
    const K auftrag = &TDataModuleVorgaenge::IBOQueryMOV_ORDERS,
            lieferschein = &TDataModuleVorgaenge::IBOQueryDELIVERIES,
            rechnung = &TDataModuleVorgaenge::IBOQueryMOV_INVOICES, brief = &TDataModuleVorgaenge::IBOQueryMOV_LETTERS,
            bestellung = &TDataModuleVorgaenge::IBOQueryMOV_PURCHASE;
    struct Fall
    {
        TVorgangsart art;
        K kopf;
        int id, schluessel;
        const char* leeren; // the field emptied; none: the document as stored
        const char* text; // the message; none: the document may be output
    };
    // Order 1601 also serves the quote cases, although it is stored with ORDERTYPE 2. The kind
    // given to vorgang makes the difference: an emptied ORDERNO asks for an "Angebotsnummer" with
    // vaAngebot and for an "Auftragsnummer" with vaAuftrag, and an emptied DELDATE stops only the
    // order.
    const Fall faelle[] = {
        { vaAuftrag, auftrag, 1601, 1601, nullptr, nullptr }, // a line with only a description suffices
        { vaAuftrag, auftrag, 1602, 1602, nullptr, "Geben Sie bitte mindestens einen Artikel an!" },
        { vaAuftrag, auftrag, 1601, 1601, "NAME1", "Bitte geben Sie den Kunden an!" },
        { vaAuftrag, auftrag, 1601, 1601, "EMPLID", "Sie müssen einen Sachbearbeiter angeben!" },
        { vaAuftrag, auftrag, 1601, 1601, "ORDERNO", "Sie müssen eine Auftragsnummer eingeben!" },
        { vaAuftrag, auftrag, 1601, 1601, "ORDERDATE", "Bitte geben das Datum an!" },
        { vaAuftrag, auftrag, 1601, 1601, "DELCONDITION", "Sie müssen eine Lieferbedingung angeben!" },
        { vaAuftrag, auftrag, 1601, 1601, "DELDATE", "Sie müssen einen Liefertermin angeben!" },
        { vaAuftrag, auftrag, 1601, 1601, "PAYCONDITION", "Sie müssen eine Zahlungsbedingung angeben!" },
        { vaAuftrag, auftrag, 1601, 1601, "ORDERCATEGORY", "Sie müssen eine Auftragsart angeben!" },
        { vaAngebot, auftrag, 1601, 1601, "ORDERNO", "Sie müssen eine Angebotsnummer eingeben!" },
        { vaAngebot, auftrag, 1601, 1601, "DELDATE", nullptr }, // a quote needs no delivery date
        { vaLieferschein, lieferschein, 1651, 1651, nullptr, nullptr },
        { vaLieferschein, lieferschein, 1651, 1651, "DELDATE", "Bitte geben das Datum an!" },
        { vaLieferschein, lieferschein, 1651, 1651, "DELCONDITION", "Sie müssen eine Lieferbedingung angeben!" },
        { vaRechnung, rechnung, 1661, 1661, nullptr, nullptr },
        { vaRechnung, rechnung, 1661, 1661, "INVNO", "Sie müssen eine Rechnungsnummer eingeben!" },
        { vaRechnung, rechnung, 1661, 1661, "INVDATE", "Bitte geben das Datum an!" },
        { vaRechnung, rechnung, 1661, 1661, "PAYCONDITION", "Sie müssen eine Zahlungsbedingung angeben!" },
        { vaBrief, brief, 1671, 1671, nullptr, nullptr },
        { vaBrief, brief, 1671, 1671, "LETTERDATE", "Bitte geben das Datum an!" },
        { vaBestellung, bestellung, 1681, 1681, nullptr, nullptr },
        { vaBestellung, bestellung, 1681, 1681, "NAME1", "Bitte geben Sie den Lieferanten an!" },
        { vaBestellung, bestellung, 1681, 1681, "PURCHASEDATE", "Bitte geben das Datum an!" },
        { vaBestellung, bestellung, 1682, 1682, nullptr, "Geben Sie bitte mindestens einen Artikel an!" },
    };
    for (const Fall& f : faelle) {
        // The same assertions run for each case, so the trace carries the kind, the ID and the
        // emptied field, with "-" standing for a document left as stored.
        SCOPED_TRACE(testing::Message() << int(f.art) << " " << f.id << " " << (f.leeren ? f.leeren : "-"));
        // The query is a member of the engine, so the reference stays good while vorgang reopens
        // it for the next document.
        fb::Query& kopf = e.*f.kopf;
        vorgang(f.art, f.kopf, f.id, f.schluessel);
        // The field is emptied after vorgang, on the open header, and posted so that the check
        // meets a finished row and no half-done edit. The change lives only in the document
        // transaction.
        if (f.leeren) {
            kopf.edit();
            kopf.fieldByName(QString::fromLatin1(f.leeren)).clear();
            kopf.post();
        }
        ui::test::MessageScript boxen;
        // The messages contain umlauts, which take two bytes in UTF-8; fromLatin1 would turn each
        // into two wrong characters and the text would not match. The field names above are plain
        // ASCII, so there fromLatin1 is enough.
        if (f.text)
            boxen.expect(QString::fromUtf8(f.text), ui::Ok);
        // CheckRecord returns 1 when the document may be output and 0 when it is stopped.
        EXPECT_EQ(e.CheckRecord(), f.text ? 0 : 1);
        if (f.text) {
            // ASSERT and not EXPECT, because first() on an empty list is not allowed and the
            // checks below rely on it.
            ASSERT_EQ(boxen.shown().size(), 1);
            EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Fehlende Daten..."));
            EXPECT_EQ(boxen.shown().first().icon, ui::Icon::Error);
        }
        // Takes back the emptied field. Several cases share one document, and without the rollback
        // order 1601 would still lack NAME1 when the case for EMPLID runs, so the wrong message
        // could come first.
        e.IB_TransactionVorgang.rollback();
    }
}

// The same conflict is answered twice. Cancel must return 0 and leave number 100 in place; Yes
// must return 1 and put a new number on the header and its lines.
TEST_F(VorgangPruefenTest, AQuoteNumberAnotherWorkstationCommittedIsReplacedOnlyWithConsent)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, NAME1, EMPLID, DELCONDITION, PAYCONDITION, "
        "ORDERCATEGORY, LOCATION) values (1701, 100, 1, '2026-03-02', 'Kunde GmbH', 7, 21, 11, 0, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTNO) values (1711, 1701, 100, 1, 'A-1');"));
    TDataModuleVorgaenge& e = engine();
    vorgang(vaAngebot, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, 1701, 1701);
    // Ends A's transaction before B adds its quote. The engine keeps the document it was given, so
    // CheckRecord can be called below without another vorgang.
    e.IB_TransactionVorgang.commit();

    // workstation B commits a quote with the same number
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    // The statement runs in B's document transaction, so the commit of that transaction is what
    // makes row 1702 visible to A.
    fb::Statement angebotB(*verbindungB, &b.IB_TransactionVorgang);
    // Same number and same ORDERTYPE as A's quote 1701, under a different ID.
    angebotB.setSql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (1702, 100, 1)"));
    angebotB.execute();
    b.IB_TransactionVorgang.commit();

    {
        ui::test::MessageScript boxen;
        // Only the opening of the question is scripted; how it ends is checked separately below.
        boxen.expect(QStringLiteral("Die Angebotsnummer 100 ist bereits vergeben."), ui::Cancel);
        EXPECT_EQ(e.CheckRecord(), 0);
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_TRUE(
            boxen.shown().first().text.endsWith(QStringLiteral("Soll eine neue Angebotsnummer generiert werden?")));
        // The user must be able to decline, otherwise the number would be replaced without
        // consent.
        EXPECT_TRUE(ui::hasButton(boxen.shown().first().buttons, ui::Cancel));
    }
    // A commit and not a rollback: had the declined check written anything, it would now be stored
    // and the next line would show it.
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS where ID = 1701")), 100);

    {
        // Declining changed nothing, so the conflict still exists and the same question comes
        // again, this time answered with Yes.
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Die Angebotsnummer 100 ist bereits vergeben."), ui::Yes);
        EXPECT_EQ(e.CheckRecord(), 1);
    }
    // Taken from the engine before the commit and compared with the stored rows after it, so the
    // engine and the database must agree on the new number. 2026030201 reads as 2026, 03, 02 and
    // the counter 01.
    const int neu = e.AuftragNr;
    EXPECT_EQ(neu, 2026030201); // the day's first number of the default scheme
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS where ID = 1701")), neu);
    // Lines carry their own copy of the order number; a copy left at 100 would point to the other
    // workstation's quote.
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS_POSITIONS where ID = 1711")), neu);
}

TEST_F(VorgangPruefenTest, TheInvoiceTotalIsCheckedAgainstThePaymentsMade)
{
    // Only the first two payments count: 60 + 40 = 100. Taking in the correction of 5 and the 7 of
    // customer 503 would give 112, and the 100.004 case below would then be refused as too small.
    sql(QStringLiteral(
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, NAME1, EMPLID, PAYCONDITION, ORDERCATEGORY, CUSTID, "
        "TOTALGROSS, PAYSTATE, LOCATION) values (1801, 1801, '2026-03-02', 'Kunde GmbH', 7, 11, 0, 501, 100, 10, 1);"
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT) values (1811, 1, 1801, 501, 60);"
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT) values (1812, 2, 1801, 501, 40);"
        // a bookkeeping correction and another customer's payment do not count
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) values (1813, 3, "
        "1801, 501, 5, 2);"
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT) values (1814, 4, 1801, 503, 7);"));
    TDataModuleVorgaenge& e = engine();
    // Pins down the sum the cases compare with, so a wrong sum shows here and not merely as a
    // puzzling result further down.
    EXPECT_DOUBLE_EQ(e.GezahltenBetragRechnungHolen(1801, 501), 100.0);
    // One run of the check: the total and status put on the invoice, the box with its answer, and
    // the result with the status stored afterwards. antwort has no effect where box is null.
    struct Fall
    {
        double brutto;
        int status;
        const char* box; // the message or question; none: no box
        ui::Button antwort;
        int ergebnis, statusDanach;
    };
    // Against payments of 100, a total of 90 is refused. At 120 with status 30 the user is asked:
    // No stops and keeps 30, Yes goes on with 20. 100.004 is 100.00 in cents, so status 10 becomes
    // 30 without a question. At 120 with status 20 the status already fits and nothing is asked.
    const Fall faelle[] = {
        { 90.00, 10, "Der Rechnungsbetrag darf nicht kleiner sein als die Summe der bereits geleisteten Zahlungen!",
            ui::Ok, 0, 10 },
        { 120.00, 30, "Soll der Rechnungsstatus auf \"teilweise bezahlt\" gesetzt werden?", ui::No, 0, 30 },
        { 120.00, 30, "Der Rechnungsbetrag ist größer als die Summe der bereits geleisteten Zahlungen!", ui::Yes, 1,
            20 },
        { 100.004, 10, nullptr, ui::Ok, 1, 30 }, // equal in cents
        { 120.00, 20, nullptr, ui::Ok, 1, 20 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.brutto << " / " << f.status);
        // Each turn ends with a commit, so the invoice has to be opened anew.
        vorgang(vaRechnung, &TDataModuleVorgaenge::IBOQueryMOV_INVOICES, 1801, 1801);
        fb::Query& kopf = e.IBOQueryMOV_INVOICES;
        // Total and status are both written in each turn, because the previous turn's values were
        // committed. The case with 90.00 leaves that total in the table, and the next one
        // overwrites it.
        kopf.edit();
        kopf.fieldByName(QStringLiteral("TOTALGROSS")).setDouble(f.brutto);
        kopf.fieldByName(QStringLiteral("PAYSTATE")).setInteger(f.status);
        kopf.post();
        {
            ui::test::MessageScript boxen;
            if (f.box)
                boxen.expect(QString::fromUtf8(f.box), f.antwort);
            EXPECT_EQ(e.CheckRecord(), f.ergebnis);
        }
        // The check may leave the header in edit state with a changed PAYSTATE. That value is
        // still only in the query's buffer, and without this post the commit would not store it.
        if (kopf.state() == fb::DataSetState::Edit)
            kopf.post();
        // Refused cases are committed too, so that the status read next shows what the check
        // really left behind.
        e.IB_TransactionVorgang.commit();
        EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 1801")), f.statusDanach);
    }
}

// VorgangSperren returns 1 when the document is issued or, in a mere check, could be; 0 when there
// is nothing to issue; and 254 when a direct debit lacks bank data. An issued document has LOCKED
// at 10.
TEST_F(VorgangPruefenTest, IssuingMarksInvoicesAndPurchaseOrdersOnce)
{
    // Invoice 1901 has an account number and a bank name but no bank code, 1902 is already issued,
    // and 1903 is free with another payment condition. Order 1921 is inserted without a value for
    // LOCKED.
    sql(QStringLiteral(
        "insert into MOV_INVOICES (ID, INVNO, PAYCONDITION, CUSTACCNO, BANKNAME, BANKINGDESC1, LOCKED, LOCATION) "
        "values (1901, 1901, 14, '12345', 'Sparkasse', 'Einzug', 0, 1);"
        "insert into MOV_INVOICES (ID, INVNO, PAYCONDITION, LOCKED, LOCATION) values (1902, 1902, 11, 10, 1);"
        "insert into MOV_INVOICES (ID, INVNO, PAYCONDITION, LOCKED, LOCATION) values (1903, 1903, 11, 0, 1);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, LOCKED) values (1911, 1911, 0);"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1921, 1921, 2, 1);"));
    TDataModuleVorgaenge& e = engine();
    using K = fb::Query TDataModuleVorgaenge::*;
    // lastschriften is the application setting made before the call, nurPruefen the argument that
    // asks for a check without the mark. ergebnis is the return value of VorgangSperren.
    struct Fall
    {
        const char* name;
        TVorgangsart art;
        K kopf;
        int id;
        bool lastschriften, nurPruefen;
        int ergebnis;
        const char* tabelle;
        int gesperrt; // LOCKED afterwards
    };
    const K rechnung = &TDataModuleVorgaenge::IBOQueryMOV_INVOICES,
            bestellung = &TDataModuleVorgaenge::IBOQueryMOV_PURCHASE;
    // The order of the cases matters, since each one commits. Invoice 1901 is refused first, stays
    // at 0 and is issued by the second case. 1903 and 1911 are first checked, staying at 0, and
    // then issued; the other way round the check would meet a document already at 10. The -1 for
    // the order is read from a row inserted without LOCKED.
    const Fall faelle[] = {
        { "direct debit without bank code", vaRechnung, rechnung, 1901, true, false, 254, "MOV_INVOICES", 0 },
        { "direct debits switched off", vaRechnung, rechnung, 1901, false, false, 1, "MOV_INVOICES", 10 },
        { "already issued", vaRechnung, rechnung, 1902, true, false, 0, "MOV_INVOICES", 10 },
        { "check only", vaRechnung, rechnung, 1903, true, true, 1, "MOV_INVOICES", 0 },
        { "invoice", vaRechnung, rechnung, 1903, true, false, 1, "MOV_INVOICES", 10 },
        { "purchase order checked only", vaBestellung, bestellung, 1911, true, true, 1, "MOV_PURCHASE", 0 },
        { "purchase order", vaBestellung, bestellung, 1911, true, false, 1, "MOV_PURCHASE", 10 },
        { "an order is never issued", vaAuftrag, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, 1921, true, false, 0,
            "MOV_ORDERS", -1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The setting is global and outlives the turn, so each case sets it, also where it makes
        // no difference to the result.
        Global->Anwendungsparameter->SetLastschriften(f.lastschriften);
        vorgang(f.art, f.kopf, f.id, f.id);
        {
            ui::test::MessageScript boxen;
            // Only the missing bank data brings up a box. An invoice already issued and an order
            // return 0 without one, although the message flag is set in this loop.
            if (f.ergebnis == 254)
                boxen.expect(QStringLiteral("Sie haben eine Zahlungsart vom Typ Lastschrift angegeben"), ui::Ok);
            EXPECT_EQ(e.VorgangSperren(nullptr, f.nurPruefen, true), f.ergebnis);
            if (f.ergebnis == 254) {
                ASSERT_EQ(boxen.shown().size(), 1);
                EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Fehlerhafte Daten"));
                EXPECT_EQ(boxen.shown().first().icon, ui::Icon::Warning);
            }
        }
        // Committed after a check or a refusal as well, so that a mark written by mistake would be
        // found by the select.
        e.IB_TransactionVorgang.commit();
        EXPECT_EQ(zahl(QStringLiteral("select LOCKED from %1 where ID = %2").arg(QLatin1String(f.tabelle)).arg(f.id)),
            f.gesperrt);
    }
    // without the message flag the refusal is silent
    Global->Anwendungsparameter->SetLastschriften(true);
    // The second case above issued 1901 with direct debits off, leaving LOCKED at 10. Without this
    // reset the call below would return 0 for an issued invoice and never get to the bank data.
    sql(QStringLiteral("update MOV_INVOICES set LOCKED = 0 where ID = 1901;"));
    vorgang(vaRechnung, rechnung, 1901, 1901);
    {
        // Nothing is scripted, because with the last argument false the caller learns of the
        // refusal from 254 alone.
        ui::test::MessageScript boxen;
        EXPECT_EQ(e.VorgangSperren(nullptr, false, false), 254);
    }
    e.IB_TransactionVorgang.rollback();
}

TEST_F(VorgangPruefenTest, AnInvoiceAnotherWorkstationHoldsIsNotIssued)
{
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, PAYCONDITION, LOCKED, LOCATION) values (1931, 1931, 11, "
                       "0, 1);"));
    TDataModuleVorgaenge& a = engine();
    // False means nobody else holds the invoice. The probe also takes the row in A's document
    // transaction and keeps it until the rollback below, which is what B runs into.
    EXPECT_FALSE(a.RechnungDatenSatzInBearbeitung(1931, nullptr, true));

    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    // vorgang works only on engine(), so B's engine is prepared by hand: kind, current header and
    // the opened query. The ID has to be set before open().
    b.Vorgangsart = vaRechnung;
    b.wwDataSourceAktuellerVorgangskopf.SetDataSet(&b.IBOQueryMOV_INVOICES);
    b.IBOQueryMOV_INVOICES.paramByName(QStringLiteral("ID")).setInteger(1931);
    b.IBOQueryMOV_INVOICES.open();
    // 255 stands for a row held elsewhere, as distinct from 0 for nothing to issue and 254 for
    // missing bank data.
    EXPECT_EQ(b.VorgangSperren(nullptr, false, false), 255);
    // The refused call must not leave the header in edit state, where a later post could still
    // write to the invoice.
    EXPECT_NE(b.IBOQueryMOV_INVOICES.state(), fb::DataSetState::Edit);
    b.IB_TransactionVorgang.commit();
    // Releases A's hold; nothing was written on either side, so LOCKED must still be 0.
    a.IB_TransactionVorgang.rollback();
    EXPECT_EQ(zahl(QStringLiteral("select LOCKED from MOV_INVOICES where ID = 1931")), 0);
}

// Unlike the quote number in CheckRecord, an order number found taken while saving is replaced
// without asking: the box has only to be confirmed. The test then follows the new number into the
// lines and checks that the hold on the order outlives the save's commit.
TEST_F(VorgangPruefenTest, AnOrderWhoseNumberWasTakenIsSavedWithTheNextOneAndStaysLocked)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, PROJECTNOTES, LOCATION) values (2001, 300, 2, 'Baustelle "
        "Nord', 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID) values (2011, 2001, 300, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2021, 2021, 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO) values (2031, 2021, 1, 2011, 300);"
        "insert into MOV_INVOICES (ID, INVNO, LOCATION) values (2041, 2041, 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO) values (2051, 2041, 1, 2011, 300);"));
    TDataModuleVorgaenge& a = engine();
    // Takes the order for A before the operation starts, as in the test above.
    EXPECT_FALSE(a.AuftragDatenSatzInBearbeitung(2001, nullptr, true));
    vorgang(vaAuftrag, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, 2001, 2001);

    // workstation B commits an order with the same number meanwhile
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    {
        fb::Statement auftragB(*verbindungB, &b.IB_TransactionVorgang);
        // A holds row 2001, not the number 300, so B can commit another order with that number.
        auftragB.setSql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (2002, 300, 2)"));
        auftragB.execute();
        b.IB_TransactionVorgang.commit();
    }

    {
        // the user learns the number the order got
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Die Auftragsnummer 300 wurde inzwischen an einem anderen Arbeitsplatz vergeben. "
                                    "Gespeichert wurde unter der Auftragsnummer 2026030201."),
            ui::Ok);
        EXPECT_EQ(a.VorgangSpeichern(), 1);
    }
    EXPECT_FALSE(a.VorgangGeaendert);
    EXPECT_TRUE(a.VorgangFestgeschrieben);
    const int neu = a.AuftragNr;
    EXPECT_EQ(neu, 2026030201);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS where ID = 2001")), neu);
    // Lines of other documents copy the order number and have to change with it. Inside the loop
    // the variable zeile hides the function of that name, which is used again right after it.
    for (const char* zeile : { "select ORDERNO from MOV_ORDERS_POSITIONS where ID = 2011",
             "select ORDERNO from MOV_DELIVERIES_POSITIONS where ID = 2031",
             "select ORDERNO from MOV_INVOICES_POSITIONS where ID = 2051" })
        EXPECT_EQ(zahl(QString::fromLatin1(zeile)), neu) << zeile;
    // The line was inserted without project notes, so the text can only have come from the order
    // during the save.
    pruefen(zeile(QStringLiteral("select PROJECTNOTES from MOV_ORDERS_POSITIONS where ID = 2011")),
        { { "PROJECTNOTES", "Baustelle Nord" } });

    // the save committed, yet the order is still in use until A's operation ends
    EXPECT_TRUE(b.AuftragDatenSatzInBearbeitung(2001, nullptr, true));
    b.IB_TransactionVorgang.rollback();
    a.IB_TransactionVorgang.commit();
    // The probe now succeeds and so takes the order for B; the rollback gives it back.
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(2001, nullptr, true));
    b.IB_TransactionVorgang.rollback();
}

TEST_F(VorgangPruefenTest, SavingA1to1InvoiceUpdatesItsChainAndAdvancesOnlyItsOwnSeries)
{
    // Series 1 names invoice 2141 as its last one, and that is the invoice saved. Series 2 names
    // 9999, not 2142, so saving 2142 must leave its LASTEXEC empty although the invoice has a
    // SERIESID and a desired date.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, DELCONDITION, LOCATION) values (2101, 2101, 2, 22, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT) values (2111, 2101, 2101, "
        "1, 1, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2121, 2121, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, CUSTKIND, NAME1, PAYCONDITION, ORDERCATEGORY, "
        "SERIESID, DESIRED_SERIESEXECDATE, EMPLID, LOCATION) values (2141, 2141, '2026-03-15', 501, 1, 'Kunde "
        "Buchhaltung', 12, 0, 1, '2026-03-15', 7, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, SERIESID, "
        "DESIRED_SERIESEXECDATE, LOCATION) values (2142, 2142, '2026-03-16', 501, 'Kunde', 12, 2, '2026-03-16', 1);"
        "insert into MOV_INVOICES_SERIES (ID, INVID, LASTINVID) values (1, 2141, 2141);"
        "insert into MOV_INVOICES_SERIES (ID, INVID, LASTINVID) values (2, 2142, 9999);"));
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        int rechnung;
        int serie;
        QVariant letzteAusfuehrung;
    };
    // The second invoice is saved over the same order and delivery note. Both therefore end with
    // its date, 2026-03-16, and not with the 15th of the first.
    const Fall faelle[] = { { 2141, 1, QDate(2026, 3, 15) }, { 2142, 2, QVariant() } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.rechnung);
        kette(f.rechnung, 2101, 2121);
        e.RechnungNeuAktiv = true;
        EXPECT_EQ(e.VorgangSpeichern(), 1);
        e.IB_TransactionVorgang.commit();
        // Compared per turn: series 1 gets 2026-03-15, the desired date of its invoice, and series
        // 2 stays null.
        pruefen(zeile(QStringLiteral("select LASTEXEC from MOV_INVOICES_SERIES where ID = %1").arg(f.serie)),
            { { "LASTEXEC", f.letzteAusfuehrung } });
    }
    // the order and the delivery note follow the invoice (the customer's main and delivery address)
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS where ID = 2101")),
        { { "CUSTID", 501 }, { "NAME1", "Kunde GmbH" }, { "CONTACTID", 601 }, { "ORDERDELSTATE", 2 },
            { "PAYCONDITION", 12 }, { "CUSTORDDATE", QDate(2026, 3, 16) }, { "DELDATE", QDate(2026, 3, 16) } });
    // The delivery note was inserted without a DELCONDITION and the invoice has none either, so 22
    // must have come from the order: data runs from the invoice to the order and on to the
    // delivery note.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES where ID = 2121")),
        { { "CUSTID", 501 }, { "DELINVSTATE", 2 }, { "DELCONDITION", 22 }, { "DELDATE", QDate(2026, 3, 16) } });
    // The delivery date goes into the order's lines as well as its header.
    pruefen(zeile(QStringLiteral("select DELDATE from MOV_ORDERS_POSITIONS where ID = 2111")),
        { { "DELDATE", QDate(2026, 3, 16) } });
}

// The order edited beside its 1:1 invoice is written once with the chain: its own pending edits
// are stored with what it takes from the invoice, and the delivery note takes them from it. A
// save that cannot write the order (another workstation holds it) keeps them for the next one.
TEST_F(VorgangPruefenTest, AnOrderEditedBesideItsInvoiceKeepsItsEditsThroughTheChain)
{
    // Order and delivery note both start with DELCONDITION 21, so a 22 found later can only stem
    // from the edit made in this test.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, DELCONDITION, LOCATION) values (2501, 2501, 2, 21, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT) values (2511, 2501, 2501, "
        "1, 1, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, DELCONDITION, LOCATION) values (2521, 2521, 21, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, CUSTKIND, NAME1, PAYCONDITION, ORDERCATEGORY, EMPLID, "
        "LOCATION) values (2541, 2541, '2026-03-15', 501, 1, 'Kunde', 12, 0, 7, 1);"));
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    TDataModuleVorgaenge& e = engine();
    kette(2541, 2501, 2521);
    e.RechnungNeuAktiv = true;
    fb::Query& auftrag = e.IBOQueryMOV_ORDERS;
    // The order query is opened for this order beside the invoice. The parameter has to be set
    // while the query is closed, and the edit is deliberately left without a post, as a user's
    // unfinished input would be.
    auftrag.close();
    auftrag.paramByName(QStringLiteral("ID")).setInteger(2501);
    auftrag.open();
    auftrag.edit();
    auftrag.fieldByName(QStringLiteral("DELCONDITION")).setInteger(22);

    // B now holds the order, so A cannot write it.
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(2501, nullptr, true));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Die Änderungen wurden nicht gespeichert."), ui::Ok);
        // 255 reports that the save did not take place. The user gets one box and not one for each
        // document of the chain.
        EXPECT_EQ(e.VorgangSpeichern(), 255);
        EXPECT_EQ(boxen.shown().size(), 1u);
    }
    // The edit must survive the failed save, both the state and the value; otherwise the user's
    // input would be lost although the box only says it was not saved.
    EXPECT_EQ(auftrag.state(), fb::DataSetState::Edit);
    EXPECT_EQ(auftrag.fieldByName(QStringLiteral("DELCONDITION")).asInteger(), 22);

    b.IB_TransactionVorgang.rollback();
    // Saved again without calling kette or edit anew, which shows that the failed attempt left the
    // whole operation usable.
    EXPECT_EQ(e.VorgangSpeichern(), 1);
    e.IB_TransactionVorgang.commit();
    // 22 is the order's own edit, while the customer, the payment condition and the date come from
    // the invoice. Both arrive in one row, so neither write has overwritten the other.
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS where ID = 2501")),
        { { "DELCONDITION", 22 }, { "CUSTID", 501 }, { "NAME1", "Kunde GmbH" }, { "ORDERDELSTATE", 2 },
            { "PAYCONDITION", 12 }, { "CUSTORDDATE", QDate(2026, 3, 15) } });
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES where ID = 2521")),
        { { "DELCONDITION", 22 }, { "DELINVSTATE", 2 }, { "CUSTID", 501 } });
}

TEST_F(VorgangPruefenTest, NumbersOfA1to1ChainTakenMeanwhileAreReplacedWithTheirLines)
{
    // The order number 2201 is held by orders 2201 and 2202, and the delivery note number 2221 by
    // delivery notes 2221 and 2222. The lines of all three chained documents repeat these numbers.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (2201, 2201, 2, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT) values (2211, 2201, 2201, "
        "1, 1, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2221, 2221, 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values (2231, 2221, 1, "
        "2211, 2201, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, EMPLID, LOCATION) values (2241, "
        "2241, '2026-03-15', 501, 'Kunde', 12, 7, 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT) values "
        "(2251, 2241, 1, 2211, 2201, 2231, 2221, 1);"
        // other workstations committed an order and a delivery note with the chain's numbers
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (2202, 2201, 2, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2222, 2221, 1);"));
    TDataModuleVorgaenge& e = engine();
    kette(2241, 2201, 2221);
    {
        // one note names both new numbers
        ui::test::MessageScript boxen;
        // Only the opening is scripted, because the text goes on with numbers the test does not
        // fix in advance.
        boxen.expect(QStringLiteral("Die Auftragsnummer 2201 wurde inzwischen"), ui::Ok);
        EXPECT_EQ(e.VorgangSpeichern(), 1);
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_TRUE(
            boxen.shown().front().text.contains(QStringLiteral("Die Lieferscheinnummer 2221 wurde inzwischen")));
    }
    e.IB_TransactionVorgang.commit();

    // Read by ID, since the number is the very thing that changed. The test asks only that it
    // differs from the old one and agrees with the engine and the lines.
    const int auftrag = zahl(QStringLiteral("select ORDERNO from MOV_ORDERS where ID = 2201"));
    const int lieferschein = zahl(QStringLiteral("select DELNO from MOV_DELIVERIES where ID = 2221"));
    EXPECT_NE(auftrag, 2201);
    EXPECT_NE(lieferschein, 2221);
    EXPECT_EQ(e.AuftragNr, auftrag);
    EXPECT_EQ(e.LieferscheinNr, lieferschein);
    // the invoice's number was free and stays
    EXPECT_EQ(zahl(QStringLiteral("select INVNO from MOV_INVOICES where ID = 2241")), 2241);
    for (const char* zeile : { "select ORDERNO from MOV_ORDERS_POSITIONS where ID = 2211",
             "select ORDERNO from MOV_DELIVERIES_POSITIONS where ID = 2231",
             "select ORDERNO from MOV_INVOICES_POSITIONS where ID = 2251" })
        EXPECT_EQ(zahl(QString::fromLatin1(zeile)), auftrag) << zeile;
    // The invoice line copies two numbers, the order's and the delivery note's; both have to
    // follow.
    EXPECT_EQ(zahl(QStringLiteral("select DELNO from MOV_INVOICES_POSITIONS where ID = 2251")), lieferschein);
    // the other workstations' documents keep theirs
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS where ID = 2202")), 2201);
    // These rows have the old numbers too. An update that searched by number instead of by ID
    // would have changed them along with the chain.
    EXPECT_EQ(zahl(QStringLiteral("select DELNO from MOV_DELIVERIES where ID = 2222")), 2221);
}

// After the save of a 1:1 invoice the document transaction holds the chain again: the order
// with every delivery note and invoice of its number, the delivery note and the invoice's own
// chain, until the operation ends. A row another workstation holds meanwhile is reported.
TEST_F(VorgangPruefenTest, AfterSavingA1to1InvoiceTheWholeChainStaysInUseUntilTheOperationEnds)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (2401, 2401, 2, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT) values (2411, 2401, 2401, "
        "1, 2, 2);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2421, 2421, 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values (2431, 2421, 1, "
        "2411, 2401, 1);"
        // an earlier delivery note and invoice of the same order
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2422, 2422, 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values (2432, 2422, 1, "
        "2411, 2401, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, EMPLID, LOCATION) values (2442, "
        "2442, '2026-03-14', 501, 'Kunde', 12, 7, 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT) values "
        "(2452, 2442, 1, 2411, 2401, 2432, 2422, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, EMPLID, LOCATION) values (2441, "
        "2441, '2026-03-15', 501, 'Kunde', 12, 7, 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT) values "
        "(2451, 2441, 1, 2411, 2401, 2431, 2421, 1);"
        // a document outside the chain
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2423, 2423, 1);"));
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    TDataModuleVorgaenge& a = engine();
    // Only prepares the operation; the save itself is the VorgangSpeichern call after it. The
    // lambda has to stand before the array kette below, which hides the helper of the same name
    // for the rest of the test.
    auto speichern = [&] { kette(2441, 2401, 2421); };
    using Probe = bool (TDataModuleVorgaenge::*)(int, fb::Transaction*, bool);
    struct Beleg
    {
        const char* name;
        // The probes for orders, delivery notes and invoices share one signature, so a table can
        // pair each document with its own.
        Probe probe;
        int id;
    };
    const Beleg kette[] = { { "order", &TDataModuleVorgaenge::AuftragDatenSatzInBearbeitung, 2401 },
        { "its delivery note", &TDataModuleVorgaenge::LieferscheinDatenSatzInBearbeitung, 2421 },
        { "the order's earlier delivery note", &TDataModuleVorgaenge::LieferscheinDatenSatzInBearbeitung, 2422 },
        { "the invoice", &TDataModuleVorgaenge::RechnungDatenSatzInBearbeitung, 2441 },
        { "the order's earlier invoice", &TDataModuleVorgaenge::RechnungDatenSatzInBearbeitung, 2442 } };

    speichern();
    EXPECT_EQ(a.VorgangSpeichern(), 1);
    // B asks for each document in turn and rolls back after each, so one probe cannot influence
    // the next.
    for (const Beleg& beleg : kette) {
        EXPECT_TRUE((b.*beleg.probe)(beleg.id, nullptr, true)) << beleg.name;
        b.IB_TransactionVorgang.rollback();
    }
    // The counterpart: a document outside the chain stays free, so the save does not simply block
    // the whole table.
    EXPECT_FALSE(b.LieferscheinDatenSatzInBearbeitung(2423, nullptr, true));
    b.IB_TransactionVorgang.rollback();
    a.IB_TransactionVorgang.commit();
    // Each probe that finds its document free takes it for B. Without the rollback in the loop B
    // would still hold the chain when A saves again.
    for (const Beleg& beleg : kette) {
        EXPECT_FALSE((b.*beleg.probe)(beleg.id, nullptr, true)) << beleg.name;
        b.IB_TransactionVorgang.rollback();
    }

    // the other workstation holds the order's earlier delivery note: the save goes through,
    // the user learns that the order could not be locked again, the rest stays held
    EXPECT_FALSE(b.LieferscheinDatenSatzInBearbeitung(2422, nullptr, true));
    // The commit ended A's operation, so the chain is set up anew while B still holds 2422.
    speichern();
    {
        ui::test::MessageScript boxen;
        // The box names the order's table although the row in the way is a delivery note, because
        // the order is locked together with the documents of its number. The save has already gone
        // through by then and still returns 1.
        boxen.expect(QStringLiteral("MOV_ORDERS konnte nicht gesperrt werden!"), ui::Ok);
        EXPECT_EQ(a.VorgangSpeichern(), 1);
        EXPECT_EQ(boxen.shown().size(), 1u);
    }
    // B has to let go of 2422 first, so that the loop sees only what A holds.
    b.IB_TransactionVorgang.rollback();
    for (const Beleg& beleg : kette) {
        // True is expected for each document except 2422, which A failed to get. The order itself
        // counts as held in spite of the message.
        EXPECT_EQ((b.*beleg.probe)(beleg.id, nullptr, true), beleg.id != 2422) << beleg.name;
        b.IB_TransactionVorgang.rollback();
    }
    a.IB_TransactionVorgang.commit();
}

TEST_F(VorgangPruefenTest, TheChainTakesTheInvoicesOwnFieldsAsSoonAsTheOptionSaysSo)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (2301, 2301, 2, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (2321, 2321, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, EMPLID, INDIVIDUAL1, LOCATION) "
        "values (2341, 2341, '2026-03-15', 501, 'Kunde', 12, 7, 'Baustelle Nord', 1);"));
    // Starts from false so that the test can tell the two apart: an engine still working with the
    // value it read earlier would leave INDIVIDUAL1 unfilled in the order and the delivery note.
    DataModuleMain->SchreibeOptionsWert(OptionKetteIndividuell, QStringLiteral("false"));
    TDataModuleVorgaenge& e = engine();
    kette(2341, 2301, 2321);
    // the engine has read its options in this operation; the settings dialog then turns it on
    e.NaechsteRechnungsnummerErmitteln(2341);
    DataModuleMain->SchreibeOptionsWert(OptionKetteIndividuell, QStringLiteral("true"));
    // The save must look at the option again and not rely on what the engine read before the
    // change.
    EXPECT_EQ(e.VorgangSpeichern(), 1);
    e.IB_TransactionVorgang.commit();
    for (const char* abfrage : { "select INDIVIDUAL1 from MOV_ORDERS where ID = 2301",
             "select INDIVIDUAL1 from MOV_DELIVERIES where ID = 2321" })
        pruefen(zeile(QString::fromLatin1(abfrage)), { { "INDIVIDUAL1", "Baustelle Nord" } });
}

// The order's project notes reach every line of it, also when they are cleared; a line that
// holds them already keeps its row version (nothing written for it).
TEST_F(VorgangPruefenTest, ProjectNotesReachTheLinesThatLackThem)
{
    // One line already has the notes to be set, one has none and one has a different text, so the
    // first case covers an equal, a missing and a differing value.
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (2101, 310, 2, 1);"
                       "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, PROJECTNOTES) values (2111, "
                       "2101, 310, 1, 'Halle');"
                       "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID) values (2112, 2101, 310, 2);"
                       "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, PROJECTNOTES) values (2113, "
                       "2101, 310, 3, 'Keller');"));
    TDataModuleVorgaenge& e = engine();
    // RDB$RECORD_VERSION is Firebird's pseudo-column for the transaction that wrote the row
    // version. An update with identical values would still create a new version and change it, so
    // an equal number proves that the row was not written.
    auto version = [&](int id) {
        return wert(QStringLiteral("select RDB$RECORD_VERSION from MOV_ORDERS_POSITIONS where ID = %1").arg(id));
    };
    struct Fall
    {
        const char* name;
        QVariant notizen;
        int unveraendert; // the line whose row stays as it was
    };
    // The cases build on each other. After the first, all three lines hold "Halle", so clearing
    // must write each of them and 0 names no line to watch. In the third they are null already,
    // which needs a comparison that treats two nulls as equal.
    const std::vector<Fall> faelle {
        { "notes set", QStringLiteral("Halle"), 2111 },
        { "notes cleared", QVariant(), 0 },
        { "cleared again", QVariant(), 2112 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Read before the call, as there is nothing to compare with afterwards.
        const QVariant vorher = f.unveraendert ? version(f.unveraendert) : QVariant();
        e.MOV_ORDER_ProjektNotesinPositionenSchreiben(2101, f.notizen);
        // The values are read back through another attachment, which sees the change only after
        // the commit.
        e.IB_TransactionVorgang.commit();
        for (int id : { 2111, 2112, 2113 }) {
            EXPECT_EQ(
                wert(QStringLiteral("select PROJECTNOTES from MOV_ORDERS_POSITIONS where ID = %1").arg(id)), f.notizen)
                << id;
        }
        if (f.unveraendert) {
            EXPECT_EQ(version(f.unveraendert), vorher);
        }
    }
}
