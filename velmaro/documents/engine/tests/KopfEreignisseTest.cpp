// Header field events of existing documents: payment terms and dunning days, the customer
// of an order with its totals and direct-debit account, delivery dates and numbers carried
// into the lines, the text module of a letter and the purchase window's actions.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDateTime>

using namespace vorgang_test;

namespace {

// Midnight of a day in 2026, which matches the date-only values the inserts store.
QDateTime tag(int monat, int t)
{
    return QDateTime(QDate(2026, monat, t), QTime(0, 0));
}

} // namespace

// Adds nothing to KopfTest; the type only gives these tests a suite of their own. They share one
// pattern: insert a document, open it with bearbeiten, set a header field so that its event runs,
// post and commit, then read the stored row back. The commit matters because the reading
// attachment sees committed rows only.
class KopfEreignisseTest : public KopfTest
{
};

TEST_F(KopfEreignisseTest, PaymentTermAndInvoiceDateKeepTheDunningDayInStep)
{
    // The payment days (14) and the dunning days of the four levels (7, 10, 14, 21) all differ
    // between neighbouring levels, so a wrong level shows up as a wrong date.
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYCONDITION, PAYDAYS, REMINDDAYS1, "
                       "REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, PAYSTATE, CUSTID, LOCATION) values (4101, 9101, "
                       "'2026-03-02', 11, 14, 7, 10, 14, 21, 10, 501, 1);"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    const QString rechnung = QStringLiteral("select * from MOV_INVOICES where ID = 4101");

    // a term under which invoices count as paid at once
    bearbeiten(vaRechnung, kopf, 4101);
    kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(13);
    kopf.post();
    e.IB_TransactionVorgang.commit();
    // With 0 payment days the next dunning date falls on the invoice date itself; no dunning days
    // are added for a paid invoice.
    pruefen(zeile(rechnung), { { "PAYSTATE", 30 }, { "PAYDAYS", 0 }, { "NEXTREMINDDATE", QDate(2026, 3, 2) } });

    // the dunning days of the next level: the levels already dunned decide
    struct Fall
    {
        const char* name;
        // Goes into REMINDDATE1 to REMINDDATE3; a null means that the level has not been dunned.
        QVariant gemahnt[3];
        int tage; // payment days + dunning days of the next level
    };
    const QVariant leer;
    // 30 December 1899 is day zero in Delphi's date count, so a date field holding 0 shows this
    // day instead of null.
    const QDateTime nullDatum(QDate(1899, 12, 30), QTime(0, 0));
    // With an invoice date of 10 June the sums lead to these days: 21 to 1 July, 24 to 4 July, 28
    // to 8 July and 35 to 15 July.
    const Fall faelle[] = {
        { "not dunned", { leer, leer, leer }, 14 + 7 },
        { "the zero date counts as not dunned", { nullDatum, leer, leer }, 14 + 7 },
        { "level 1 dunned", { tag(4, 1), leer, leer }, 14 + 10 },
        { "levels 1 and 2 dunned", { tag(4, 1), tag(4, 15), leer }, 14 + 14 },
        { "levels 1 to 3 dunned", { tag(4, 1), tag(4, 15), tag(5, 1) }, 14 + 21 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        bearbeiten(vaRechnung, kopf, 4101);
        // The step before left the invoice on term 13 with 0 payment days; going back to 11 has to
        // restore the 14 days the sums are built on.
        kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(11);
        // All three levels are written in every pass, nulls included, so that no date from the
        // previous case stays behind.
        for (int i = 0; i < 3; ++i)
            kopf.fieldByName(QStringLiteral("REMINDDATE%1").arg(i + 1)).setValue(f.gemahnt[i]);
        // The invoice date comes last, when the term and the dunned levels are in place and the
        // next level can be told from them.
        kopf.fieldByName(QStringLiteral("INVDATE")).setDateTime(tag(6, 10));
        kopf.post();
        e.IB_TransactionVorgang.commit();
        pruefen(zeile(rechnung), { { "NEXTREMINDDATE", QDate(2026, 6, 10).addDays(f.tage) }, { "PAYDAYS", 14 } });
    }
}

TEST_F(KopfEreignisseTest, CustomerOfAnOrderRecomputesItsVatAndTakesTheDirectDebitAccount)
{
    // The header starts out consistent: 150 net plus 19 and 3.5 VAT is 172.5 gross. Customer 504
    // has an active default account, 505 an inactive one and 506 none.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PAYCONDITION, TOTALNET, VAT1PERC, VAT1, VAT2PERC, "
        "VAT2, TOTALGROSS, LOCATION) values (1201, 1201, 2, 501, 11, 150, 19, 19, 7, 3.5, 172.5, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD, "
        "TOTALGROSSPROFIT) values (1211, 1201, 1201, 1, 1, 100, 119, 40);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD, "
        "TOTALGROSSPROFIT) values (1212, 1201, 1201, 2, 2, 50, 53.5, 10);"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, BANKACCOUNT) values (504, 504, 'Einzug aktiv', 9001);"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, BANKACCOUNT) values (505, 505, 'Einzug ruht', 9002);"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (506, 506, 'Ohne Konto');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, STATE, CUSTNAME, CUSTACCNO, BANKNAME, BANKCODE) values "
        "(9001, 504, 1, 'Anna Aktiv', '12345', 'Sparkasse', '20050550');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, STATE, CUSTNAME, CUSTACCNO, BANKNAME, BANKCODE) values "
        "(9002, 505, 0, 'Rolf Ruht', '999', 'Volksbank', '20190003');"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& kopf = e.IBOQueryMOV_ORDERS;
    const QString auftrag = QStringLiteral("select * from MOV_ORDERS where ID = 1201");

    // a VAT-free customer: no VAT, the net total stays
    bearbeiten(vaAuftrag, kopf, 1201);
    e.AuftragID = 1201;
    // Setting the field runs the customer event straight away; the VAT flag is checked before
    // anything is posted.
    kopf.fieldByName(QStringLiteral("CUSTID")).setInteger(503);
    EXPECT_TRUE(e.KundeMwstFrei);
    kopf.post();
    e.IB_TransactionVorgang.commit();
    // Both VAT amounts drop to 0, so the gross total falls from 172.5 to the net 150. The profit
    // of 50 is the sum of the two lines, 40 + 10; the inserted header had none.
    pruefen(zeile(auftrag),
        { { "VAT1", 0.0 }, { "VAT2", 0.0 }, { "TOTALGROSS", 150.0 }, { "TOTALNET", 150.0 }, { "GROSSPROFIT", 50.0 } });

    // a direct-debit term takes the customer's active default account, and only that
    struct Fall
    {
        const char* name;
        int kunde;
        // 1 means an account was taken over, 2 that the term asks for one but the customer has no
        // active default account. The 0 for nothing to do is checked after the loop.
        unsigned char ergebnis;
        QVariant konto, bankleitzahl, kontoinhaber;
    };
    const QVariant leer;
    const Fall faelle[] = {
        { "one active default account", 504, 1, "12345", "20050550", "Anna Aktiv" },
        { "the default account is inactive", 505, 2, leer, leer, leer },
        { "no account", 506, 2, leer, leer, leer },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        bearbeiten(vaAuftrag, kopf, 1201);
        e.AuftragID = 1201;
        // the account of the customer before does not stay behind
        kopf.fieldByName(QStringLiteral("CUSTID")).setInteger(504);
        // Term 14 is the direct-debit term here. It is set while 504 is still the customer, so 505
        // and 506 arrive as a change of customer on an order that already has the term.
        kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(14);
        kopf.fieldByName(QStringLiteral("CUSTID")).setInteger(f.kunde);
        EXPECT_EQ(e.StandardBankverbindungSetzen(), f.ergebnis);
        kopf.post();
        e.IB_TransactionVorgang.commit();
        // The two banking texts belong to the term and stay in all three cases; only the account
        // fields depend on the customer.
        pruefen(zeile(auftrag),
            { { "CUSTACCNO", f.konto }, { "BANKCODE", f.bankleitzahl }, { "CUSTACCNAME", f.kontoinhaber },
                { "BANKINGDESC1", "Einzug" }, { "BANKINGDESC2", "vom Konto" } });
    }

    // direct debits switched off, or a document that is no order: nothing to do
    bearbeiten(vaAuftrag, kopf, 1201);
    // The loop left term 14 stored in the order, so with customer 504 an account would be found.
    // Each 0 below therefore comes from the switch or the document kind, not from missing data.
    kopf.fieldByName(QStringLiteral("CUSTID")).setInteger(504);
    Global->Anwendungsparameter->SetLastschriften(false);
    EXPECT_EQ(e.StandardBankverbindungSetzen(), 0);
    // Turning the option on again restores the shared setting, and the result 1 shows that the
    // switch alone caused the 0 before.
    Global->Anwendungsparameter->SetLastschriften(true);
    EXPECT_EQ(e.StandardBankverbindungSetzen(), 1);
    // The header and its customer are unchanged; only the document kind differs, and that is
    // enough to skip the bank data.
    e.Vorgangsart = vaAngebot;
    EXPECT_EQ(e.StandardBankverbindungSetzen(), 0);
    kopf.cancel();
    e.IB_TransactionVorgang.rollback();
}

TEST_F(KopfEreignisseTest, DeliveryDateMovesTheLinesThatHadTheOldDate)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, DELDATE, LOCATION) values (1301, 1301, 2, '2026-03-01', 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, DELDATE) values (1311, 1301, 1301, 1, "
        "'2026-03-01');"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, DELDATE) values (1312, 1301, 1301, 2, "
        "'2026-03-05');"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, DELDATE) values (1313, 1301, 1301, 3, "
        "'2026-03-01');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, DELDATE, LOCATION) values (1302, 1302, 2, '2026-03-01', 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, DELDATE) values (1321, 1302, 1302, 1, "
        "'2026-03-01');"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& kopf = e.IBOQueryMOV_ORDERS;
    int angezeigt = 0;
    // Counts how often the view of the lines is asked to refresh.
    e.PositionenAnsicht = [&angezeigt] { ++angezeigt; };
    bearbeiten(vaAuftrag, kopf, 1301);
    // This one assignment does all the work: it moves the lines, posts the header and refreshes
    // the view. That is why no post() follows before the commit.
    kopf.fieldByName(QStringLiteral("DELDATE")).setDateTime(tag(3, 8));
    // the event posted the header
    EXPECT_EQ(kopf.state(), fb::DataSetState::Browse);
    EXPECT_EQ(angezeigt, 1);
    e.IB_TransactionVorgang.commit();
    // Reads the stored line and drops the time, so the comparison is by calendar day.
    auto lieferdatum = [this](int zeilenID) {
        return zeile(QStringLiteral("select DELDATE from MOV_ORDERS_POSITIONS where ID = %1").arg(zeilenID))
            .value(QStringLiteral("DELDATE"))
            .toDateTime()
            .date();
    };
    EXPECT_EQ(lieferdatum(1311), QDate(2026, 3, 8));
    EXPECT_EQ(lieferdatum(1312), QDate(2026, 3, 5));
    EXPECT_EQ(lieferdatum(1313), QDate(2026, 3, 8));
    EXPECT_EQ(lieferdatum(1321), QDate(2026, 3, 1)); // another order
    pruefen(
        zeile(QStringLiteral("select DELDATE from MOV_ORDERS where ID = 1301")), { { "DELDATE", QDate(2026, 3, 8) } });

    // a first date is no move
    bearbeiten(vaAuftrag, kopf, 1302);
    // Clearing the field first means that the next assignment finds no old date to compare the
    // lines with. The header staying in Edit shows that neither step posted it.
    kopf.fieldByName(QStringLiteral("DELDATE")).clear();
    kopf.fieldByName(QStringLiteral("DELDATE")).setDateTime(tag(3, 9));
    EXPECT_EQ(kopf.state(), fb::DataSetState::Edit);
    kopf.cancel();
    e.IB_TransactionVorgang.rollback();
    EXPECT_EQ(lieferdatum(1321), QDate(2026, 3, 1));
}

TEST_F(KopfEreignisseTest, ANewOrderNumberReachesEveryLineUnlessAnotherWorkstationHoldsOne)
{
    // The order number is stored in three places besides the header: the order line, the delivery
    // line and the invoice line. The last two point back through ORDPOSID 1411.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1401, 1000, 2, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID) values (1411, 1401, 1000, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (3401, 7401, 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO) values (3411, 3401, 1, 1411, "
        "1000);"
        "insert into MOV_INVOICES (ID, INVNO, LOCATION) values (4401, 9401, 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO) values (4411, "
        "4401, 1, 1411, 1000, 3411, 7401);"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& kopf = e.IBOQueryMOV_ORDERS;
    // Gives the numbers in a fixed order: order line, delivery line, invoice line.
    auto nummern = [this] {
        return QList<int> { zahl(QStringLiteral("select ORDERNO from MOV_ORDERS_POSITIONS where ID = 1411")),
            zahl(QStringLiteral("select ORDERNO from MOV_DELIVERIES_POSITIONS where ID = 3411")),
            zahl(QStringLiteral("select ORDERNO from MOV_INVOICES_POSITIONS where ID = 4411")) };
    };

    bearbeiten(vaAuftrag, kopf, 1401);
    // The field event carries the number into the lines in the open document transaction; the post
    // afterwards stores the header, and the commit makes both visible together.
    kopf.fieldByName(QStringLiteral("ORDERNO")).setInteger(1010);
    kopf.post();
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(nummern(), (QList<int> { 1010, 1010, 1010 }));

    // workstation B edits one of the order's invoices: the cascade fails at once and says so
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    fb::Statement rechnungB(*verbindungB, &b.IB_TransactionVorgang);
    // The update touches only AMOUNT, but an uncommitted change blocks the whole row for other
    // transactions. B leaves it open until its rollback at the end.
    rechnungB.setSql(QStringLiteral("update MOV_INVOICES_POSITIONS set AMOUNT = 3 where ID = 4411"));
    rechnungB.execute();

    bearbeiten(vaAuftrag, kopf, 1401);
    {
        ui::test::MessageScript boxen;
        // The script has to be in place before the field is set, because the event and its message
        // box run inside setInteger.
        boxen.expect(QStringLiteral("Fehler in UpdateAuftragsnummer (IBOQueryMOV_ORDERSORDERNOChange)!"), ui::Ok);
        kopf.fieldByName(QStringLiteral("ORDERNO")).setInteger(1020);
        // An ASSERT, since first() on an empty list would be undefined.
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Fehler..."));
        EXPECT_EQ(boxen.shown().first().icon, ui::Icon::Error);
    }
    // The failed cascade does not take the typed number back; the header stays in edit with 1020,
    // and the cancel below discards it.
    EXPECT_EQ(kopf.fieldByName(QStringLiteral("ORDERNO")).asInteger(), 1020);
    kopf.cancel();
    e.IB_TransactionVorgang.rollback();
    b.IB_TransactionVorgang.rollback();
    // All three lines still have 1010: lines the cascade may have reached before it met the locked
    // row are undone by the rollback too.
    EXPECT_EQ(nummern(), (QList<int> { 1010, 1010, 1010 }));
}

TEST_F(KopfEreignisseTest, OtherNumbersReachTheirLines)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1501, 500, 1, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID) values (1511, 1501, 500, 1);"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1502, 600, 2, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID) values (1521, 1502, 600, 1);"
        "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) values (3501, 700, 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO) values (3511, 3501, 1, 1521, "
        "600);"
        "insert into MOV_INVOICES (ID, INVNO, LOCATION) values (4501, 900, 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO) values (4511, "
        "4501, 1, 1521, 600, 3511, 700);"
        "insert into MOV_PURCHASE (ID, PURCHASENO) values (8501, 800);"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID) values (8511, 8501, 800, 1);"));
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        const char* name;
        TVorgangsart art;
        // A pointer to member picks the header query, so one loop can serve three kinds of
        // document. The call e.*f.kopf needs parentheses before a further member access, because
        // .* binds more weakly than the dot.
        fb::Query TDataModuleVorgaenge::*kopf;
        // The key handed to bearbeiten. For the delivery note this is its number 700, not the ID
        // 3501; the quote and the purchase order are opened by ID.
        int id;
        const char* feld;
        int neu;
        // Query for a dependent line that must show the new number. For the delivery note it is an
        // invoice line, since that is where DELNO is repeated.
        const char* zeile;
    };
    const Fall faelle[] = {
        { "quote", vaAngebot, &TDataModuleVorgaenge::IBOQueryMOV_ORDERS, 1501, "ORDERNO", 501,
            "select ORDERNO from MOV_ORDERS_POSITIONS where ID = 1511" },
        { "delivery note", vaLieferschein, &TDataModuleVorgaenge::IBOQueryDELIVERIES, 700, "DELNO", 701,
            "select DELNO from MOV_INVOICES_POSITIONS where ID = 4511" },
        { "purchase order", vaBestellung, &TDataModuleVorgaenge::IBOQueryMOV_PURCHASE, 8501, "PURCHASENO", 801,
            "select PURCHASENO from MOV_PURCHASE_POSITIONS where ID = 8511" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        bearbeiten(f.art, e.*f.kopf, f.id);
        (e.*f.kopf).fieldByName(QString::fromLatin1(f.feld)).setInteger(f.neu);
        (e.*f.kopf).post();
        e.IB_TransactionVorgang.commit();
        // The value is read after the commit and from a line, so it proves the cascade and not
        // just the post of the header.
        EXPECT_EQ(zahl(QString::fromLatin1(f.zeile)), f.neu);
        (e.*f.kopf).close();
    }
}

TEST_F(KopfEreignisseTest, ALetterWithEditedTextAsksBeforeTheTextModuleChanges)
{
    TDataModuleVorgaenge& e = engine();
    fb::Query& brief = e.IBOQueryMOV_LETTERS;
    e.AktuelleTextbausteinArt = tbBrief;
    oeffnen(vaBrief, brief);
    e.Vorgangsart = vaBrief;
    // Creates the letter for customer 501 and leaves its ID in BriefID. The text module it starts
    // with is 906, as the checks below show.
    ASSERT_EQ(e.StandardwerteSetzen_Brief(0, 501, 0), 1);
    const int id = e.BriefID;
    e.IB_TransactionVorgang.commit();
    // as the letter operation does after creating it
    e.BriefTextAnfang = brief.fieldByName(QStringLiteral("TEXT1")).asString();
    // The start and end texts are kept as the reference: a letter whose text still equals them
    // counts as unedited.
    e.BriefTextEnde = brief.fieldByName(QStringLiteral("TEXT2")).asString();
    e.TextbausteinWechselAktiv = true;
    // From here on the name hides the helper sql().
    const QString sql = QStringLiteral("select * from MOV_LETTERS where ID = %1").arg(id);

    // the text was edited: "Nein" keeps module and text
    bearbeiten(vaBrief, brief, id);
    // TEXT1 now differs from the kept start text, which is what makes the change of module below
    // ask first.
    brief.fieldByName(QStringLiteral("TEXT1")).setString(QStringLiteral("Eigener Text"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Durch das Ändern der Textvorlage wird der aktuelle Text ersetzt"), ui::No);
        brief.fieldByName(QStringLiteral("TEXTID")).setInteger(907);
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Textvorlage..."));
        EXPECT_TRUE(boxen.shown().first().text.endsWith(QStringLiteral("Möchten Sie wirklich fortfahren?")));
    }
    // The field already held 907 when the question came, so "Nein" has to set it back to 906.
    EXPECT_EQ(brief.fieldByName(QStringLiteral("TEXTID")).asInteger(), 906);
    // After a refusal the header is still being edited and has to be posted here, which keeps the
    // user's own text.
    brief.post();
    e.IB_TransactionVorgang.commit();
    pruefen(zeile(sql), { { "TEXTID", 906 }, { "TEXTLABEL", "Anschreiben" }, { "TEXT1", "Eigener Text" } });

    // "Ja" loads the new module's texts and fills the report record
    bearbeiten(vaBrief, brief, id);
    {
        ui::test::MessageScript boxen;
        // Part of the message is enough for the script to match; the full wording was checked in
        // the step before.
        boxen.expect(QStringLiteral("Textvorlage"), ui::Yes);
        brief.fieldByName(QStringLiteral("TEXTID")).setInteger(907);
        EXPECT_EQ(boxen.shown().size(), 1);
    }
    // Unlike the refusal, the accepted change posts the header itself, so the commit below needs
    // no post() before it.
    EXPECT_EQ(brief.state(), fb::DataSetState::Browse);
    // The reference text moves on to the new module as well. Without that, the freshly loaded text
    // would look edited and the next change would ask again.
    EXPECT_EQ(e.BriefTextAnfang.toString(), QStringLiteral("Leider vermissen wir"));
    EXPECT_GT(e.dxMemDataReport.rowCount(), 0);
    e.IB_TransactionVorgang.commit();
    pruefen(zeile(sql),
        { { "TEXTID", 907 }, { "TEXTLABEL", "Mahnung formlos" }, { "TEXT1", "Leider vermissen wir" },
            { "TEXT2", "Hochachtungsvoll" } });

    // an unchanged text is replaced without asking (a box would fail the script)
    bearbeiten(vaBrief, brief, id);
    {
        ui::test::MessageScript boxen;
        // TEXT1 is still the text that module 907 supplied, so it equals the reference and may be
        // replaced without a question.
        brief.fieldByName(QStringLiteral("TEXTID")).setInteger(906);
    }
    e.IB_TransactionVorgang.commit();
    pruefen(zeile(sql), { { "TEXTID", 906 }, { "TEXT1", "Sehr geehrte Damen und Herren," } });
}

TEST_F(KopfEreignisseTest, TheIssueStateOfAPurchaseOrderDrivesTheGoodsReceiptActions)
{
    sql(QStringLiteral("insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASESTATE, LOCKED) values (8601, 1, 10, 0);"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& kopf = e.IBOQueryMOV_PURCHASE;
    // without a window nothing happens
    bearbeiten(vaBestellung, kopf, 8601);
    kopf.fieldByName(QStringLiteral("LOCKED")).setInteger(10);
    kopf.cancel();

    // Collects each call of the hook, so a missing call and a surplus one both show up, not just a
    // wrong value.
    QList<bool> freigaben;
    VorgaengeDienste().BestellungLieferaktionenFreigeben = [&freigaben](bool an) { freigaben << an; };
    struct Fall
    {
        int status, gesperrt;
        bool an;
    };
    // The actions are released only when LOCKED is 10 and the state is 10 or 20. The last two
    // cases each break one of these conditions: LOCKED 0 with state 10, and state 30 with LOCKED
    // 10.
    const Fall faelle[] = { { 10, 10, true }, { 20, 10, true }, { 10, 0, false }, { 30, 10, false } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.status << "/" << f.gesperrt);
        freigaben.clear();
        bearbeiten(vaBestellung, kopf, 8601);
        // The state is set first because the check runs when LOCKED changes and reads both fields.
        kopf.fieldByName(QStringLiteral("PURCHASESTATE")).setInteger(f.status);
        kopf.fieldByName(QStringLiteral("LOCKED")).setInteger(f.gesperrt);
        // Exactly one entry is expected, so setting the state alone does not call the hook. The
        // third case writes the 0 that LOCKED already has, and even that counts as a change.
        EXPECT_EQ(freigaben, QList<bool> { f.an });
        // Nothing is stored, so each case starts again from state 10 and LOCKED 0.
        kopf.cancel();
    }
    // The hook writes into the local list, so it is removed before the list goes out of scope.
    VorgaengeDienste().BestellungLieferaktionenFreigeben = nullptr;
    e.IB_TransactionVorgang.rollback();
}

TEST_F(KopfEreignisseTest, ALookupRowIsReadAgainOnlyForAChangedKeyOrInTheNextDocumentTransaction)
{
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYCONDITION, PAYDAYS, PAYSTATE, CUSTID, "
                       "LOCATION) values (4102, 9102, '2026-03-02', 11, 14, 10, 501, 1);"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    // The counter of rows read from the terms table keeps rising, so only the difference between
    // two readings says anything.
    auto zahlungsbedingungen = [&e] { return zeilenGelesen(e.Verbindung(), "SUP_PAYCONDITIONS"); };
    // Opening the invoice already reads the row of term 11. This has to happen before the first
    // count, or it would be added to the first case.
    bearbeiten(vaRechnung, kopf, 4102);

    struct Fall
    {
        const char* name;
        int bedingung;
        qint64 lesungen; // rows of the terms read
        int zahltage;
    };
    // The cases build on each other and have to stay in this order: the first reads term 12, the
    // next two find it in place, and the last goes back to 11, which was read on opening.
    const Fall faelle[] = {
        { "another term is read once", 12, 1, 30 },
        { "the same term again is not read", 12, 0, 30 },
        { "and again", 12, 0, 30 },
        // the row of the first term, read when the invoice opened, is kept in this transaction
        { "back to the first term", 11, 0, 14 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const qint64 vorher = zahlungsbedingungen();
        kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(f.bedingung);
        EXPECT_EQ(zahlungsbedingungen() - vorher, f.lesungen);
        // The payment days have to follow the term even when no row is read; a lookup that merely
        // skipped the reading would leave 30 in the last case.
        EXPECT_EQ(kopf.fieldByName(QStringLiteral("PAYDAYS")).asInteger(), f.zahltage);
    }
    kopf.post();
    // The commit ends the document transaction, and with it the time for which the kept rows are
    // valid.
    e.IB_TransactionVorgang.commit();

    // another workstation changes the term; the next document transaction reads it again,
    // also for the key the lookup still holds
    sql(QStringLiteral("update SUP_PAYCONDITIONS set PAYDAYS = 20 where ID = 11;"));
    ASSERT_TRUE(kopf.active());
    // The header stayed open across the commit and goes back into edit without being reopened. The
    // single row counted below is therefore caused by setting the key, not by opening the invoice.
    kopf.edit();
    const qint64 vorher = zahlungsbedingungen();
    // The key is the same 11 the field already has, so it is the new transaction alone that calls
    // for another reading.
    kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(11);
    EXPECT_EQ(zahlungsbedingungen() - vorher, 1);
    // 20 is the value the other workstation stored; the old row would still give 14.
    EXPECT_EQ(kopf.fieldByName(QStringLiteral("PAYDAYS")).asInteger(), 20);
    kopf.cancel();
    e.IB_TransactionVorgang.rollback();
}

TEST_F(KopfEreignisseTest, TheOpenDocumentsLookupsKeepTheirRowWhileItsOwnOrderOpensAndCloses)
{
    // Order and invoice name the same customer 501, so opening the order gives the customer lookup
    // no reason to move.
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PAYCONDITION, LOCATION) values (1203, "
                       "1203, 2, 501, 11, 1);"
                       "insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYCONDITION, PAYSTATE, CUSTID, LOCATION) values "
                       "(4103, 9103, '2026-03-02', 12, 10, 501, 1);"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& rechnung = e.IBOQueryMOV_INVOICES;
    fb::Query& auftrag = e.IBOQueryMOV_ORDERS;
    fb::Table& kunde = e.IBOTableBAS_CUSTOMERS;
    auto kundenGelesen = [&e] { return zeilenGelesen(e.Verbindung(), "BAS_CUSTOMERS"); };
    bearbeiten(vaRechnung, rechnung, 4103);
    // Makes sure that the lookup holds the invoice's customer before the order is touched; the
    // later comparison depends on it.
    ASSERT_EQ(kunde.fieldByName(QStringLiteral("NAME1")).asString(), QStringLiteral("Kunde GmbH"));

    // the invoice's order opens and closes twice, as saving the invoice does
    qint64 vorher = kundenGelesen();
    // Each pass closes the query before the parameter is set, so the order is fetched anew both
    // times.
    for (int i = 0; i < 2; ++i) {
        auftrag.close();
        auftrag.paramByName(QStringLiteral("ID")).setInteger(1203);
        auftrag.open();
        // Without a row found, the order would have no customer to look up and the count of 0
        // below would mean nothing.
        ASSERT_FALSE(auftrag.isEmpty());
    }
    auftrag.close();
    EXPECT_EQ(kundenGelesen() - vorher, 0);
    // The row must still be there as well: closing the order must not close the lookup that the
    // open invoice goes on using.
    ASSERT_TRUE(kunde.active());
    EXPECT_EQ(kunde.fieldByName(QStringLiteral("NAME1")).asString(), QStringLiteral("Kunde GmbH"));
    rechnung.cancel();
    // Ending the document transaction here is what allows the next opening to see the new name.
    e.IB_TransactionVorgang.commit();

    // another workstation renames the customer: the invoice opened again reads it once
    sql(QStringLiteral("update BAS_CUSTOMERS set NAME1 = 'Kunde AG' where ID = 501;"));
    vorher = kundenGelesen();
    bearbeiten(vaRechnung, rechnung, 4103);
    // Exactly one row: 0 would mean the old name was kept beyond its transaction, and more would
    // mean the opening reads the same customer repeatedly.
    EXPECT_EQ(kundenGelesen() - vorher, 1);
    EXPECT_EQ(kunde.fieldByName(QStringLiteral("NAME1")).asString(), QStringLiteral("Kunde AG"));
    rechnung.cancel();
    e.IB_TransactionVorgang.rollback();
}
