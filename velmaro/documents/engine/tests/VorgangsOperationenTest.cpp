// The document operations on the client database: the editors and print windows are fakes
// that record their calls and return scripted results, the message boxes are scripted and the
// stored rows are read back through an attachment of their own.
#include "velmaro/documents/engine/tests/OperationenTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QStringList>

using namespace vorgang_test;

namespace {

// The tests here create, edit, delete and print documents through free functions that work on the
// engine in a global pointer. A typical test seeds linked rows, scripts the fake editor and the
// message boxes, calls one operation and compares its result with the stored rows. Code that has
// to run while a document is open is placed in the fake editor or print window. Two kinds of reads
// matter: anzahl, zahl and zeile see committed data, while offen also sees what the engine's open
// transaction has changed. The deletes are checked in both directions, for what must go and for
// what must stay.
const QString InBearbeitung = QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!");

// Order 1001 (5001) with line 2001 of 2, completely delivered by note 3001 (7001) and invoiced
// by its 1:1 invoice 4001 (9001); order 1002 (5002) with line 2002 of 1.
const char* const Kette
    = "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERDATE, ORDERDELSTATE, LOCATION) values (1001, "
      "5001, 2, 501, '2026-03-01', 2, 1);"
      "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
      "DELINPUTAMOUNT, DELCOMPLETE, TMPAMOUNT, PRICENET, VATCODE) values (2001, 1001, 5001, 1, 2, 2, 2, 2, 1, 0, "
      "5, 1);"
      "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERDATE, ORDERDELSTATE, LOCATION) values (1002, "
      "5002, 2, 501, '2026-03-01', 0, 1);"
      "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
      "DELINPUTAMOUNT, TMPAMOUNT, PRICENET, VATCODE) values (2002, 1002, 5002, 1, 1, 1, 0, 0, 1, 5, 1);"
      "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, DELINVSTATE, LOCATION) values (3001, 7001, '2026-03-02', 2, "
      "1);"
      "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT, INVAMOUNT, "
      "INVINPUTAMOUNT, INVCOMPLETE, TMPAMOUNT) values (3101, 3001, 1, 2001, 5001, 2, 2, 2, 2, 1, 0);"
      "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, LOCKED, LOCATION) values (4001, 9001, '2026-03-03', "
      "501, 0, 1);"
      "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT, "
      "INPUTAMOUNT) values (4101, 4001, 1, 2001, 5001, 3101, 7001, 2, 2);";

// Order 1003 (5003) with line 2003 of 4 on note 3003 (7003), invoiced by 4003 and 4004 with 2 each.
const char* const ZweiRechnungen
    = "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERDELSTATE, LOCATION) values (1003, 5003, 2, "
      "501, 2, 1);"
      "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
      "DELINPUTAMOUNT, DELCOMPLETE, TMPAMOUNT, VATCODE) values (2003, 1003, 5003, 1, 4, 4, 4, 4, 1, 0, 1);"
      "insert into MOV_DELIVERIES (ID, DELNO, DELINVSTATE, LOCATION) values (3003, 7003, 2, 1);"
      "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT, INVAMOUNT, "
      "INVINPUTAMOUNT, INVCOMPLETE, TMPAMOUNT) values (3103, 3003, 1, 2003, 5003, 4, 4, 4, 4, 1, 0);"
      "insert into MOV_INVOICES (ID, INVNO, CUSTID, LOCKED, LOCATION) values (4003, 9003, 501, 0, 1);"
      "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT, "
      "INPUTAMOUNT) values (4103, 4003, 1, 2003, 5003, 3103, 7003, 2, 2);"
      "insert into MOV_INVOICES (ID, INVNO, CUSTID, LOCKED, LOCATION) values (4004, 9004, 501, 0, 1);"
      "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT, "
      "INPUTAMOUNT) values (4104, 4004, 1, 2003, 5003, 3103, 7003, 2, 2);";

} // namespace

// The fixture installs the fake services and keeps their scripted results as members. Because the
// fakes look at these members when they are called, a test can change a result or set a callback
// at any time after SetUp.
class VorgangsOperationenTest : public OperationenTest
{
protected:
    // The user starts in group 20, which may do all the deletes tested here; the refusal tests
    // lower the group to 15 or 10.
    void SetUp() override
    {
        OperationenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Global->User->Group = 20;
        TVorgaengeDienste& d = VorgaengeDienste();
        // Builds one fake per document type. Just the pointer to the name is captured, so the name
        // has to be a string literal. If imEditor is set, its return value replaces
        // editorErgebnis.
        auto editor = [this](const char* name) {
            return [this, name] {
                aufrufe << QString::fromLatin1(name);
                return imEditor ? imEditor() : editorErgebnis;
            };
        };
        d.AngebotZeigen = editor("Angebot");
        d.AuftragZeigen = editor("Auftrag");
        d.LieferscheinZeigen = editor("Lieferschein");
        d.RechnungZeigen = editor("Rechnung");
        d.BriefZeigen = editor("Brief");
        // Works like the editor fakes, but also records the three flags as 0 or 1. A call without
        // preview, with dialog and with save is noted as "Rechnung drucken 0 1 1".
        auto druck = [this](const char* name) {
            return [this, name](bool vorschau, bool dialog, bool speichern) {
                aufrufe << QStringLiteral("%1 drucken %2 %3 %4")
                               .arg(QLatin1String(name))
                               .arg(vorschau)
                               .arg(dialog)
                               .arg(speichern);
                return imDruck ? imDruck() : druckErgebnis;
            };
        };
        d.Vorgangsdruck_Angebot = druck("Angebot");
        d.Vorgangsdruck_Auftrag = druck("Auftrag");
        d.Vorgangsdruck_Lieferschein = druck("Lieferschein");
        d.Vorgangsdruck_Rechnung = druck("Rechnung");
        d.Vorgangsdruck_RechnungAlsLieferschein = druck("RechnungAlsLieferschein");
        // The last number in the record tells whether the service was allowed to ask the user.
        d.BestellVorschlagAusAuftragErzeugen = [this](int auftrag, fb::Transaction&, bool fragen) {
            aufrufe << QStringLiteral("Bestellvorschlag %1 %2").arg(auftrag).arg(fragen);
            return 0;
        };
        // Records how many statement lines are to be re-evaluated, not which ones. A test sets
        // bankingErgebnis to 255 to make this step fail.
        d.BankingPaymentsAktualisieren = [this](fb::Transaction&, const QList<int>& zeilen) {
            aufrufe << QStringLiteral("Banking %1").arg(zeilen.size());
            return bankingErgebnis;
        };
    }
    // every row of the document tables, to compare before and after an operation
    QStringList alleZeilen() const
    {
        // In SQL, joining text with null gives null, so without coalesce a row with an empty field
        // would lose its ID as well. -1 also keeps null apart from 0. The fixed order makes two
        // snapshots comparable as lists. Payments are not part of the snapshot, so tests that care
        // about them count them separately.
        return zeilen({ "select ID || ':' || coalesce(ORDERDELSTATE, -1) from MOV_ORDERS order by ID",
            "select ID || ':' || coalesce(DELINPUTAMOUNT, -1) || ':' || coalesce(TMPAMOUNT, -1) from "
            "MOV_ORDERS_POSITIONS order by ID",
            "select ID || ':' || coalesce(DELINVSTATE, -1) from MOV_DELIVERIES order by ID",
            "select ID || ':' || coalesce(INVINPUTAMOUNT, -1) || ':' || coalesce(TMPAMOUNT, -1) from "
            "MOV_DELIVERIES_POSITIONS order by ID",
            "select ID from MOV_INVOICES order by ID", "select ID from MOV_INVOICES_POSITIONS order by ID",
            "select ID || ':' || coalesce(ORDERID, -1) from EXT_ORDERS order by ID" });
    }

    // Holds the calls of the fakes in the order they were made, so a comparison also checks the
    // sequence.
    QStringList aufrufe;
    // By default the editor is cancelled (2), while printing and the re-evaluation of statement
    // lines succeed (1). An editor result of 1 saves.
    int editorErgebnis = 2, druckErgebnis = 1, bankingErgebnis = 1;
    // Set these to run checks or changes while the document is open; leave them empty to use the
    // fixed results above.
    std::function<int()> imEditor, imDruck;
};

// ---------------------------------------------------------------- new documents

TEST_F(VorgangsOperationenTest, ACancelledNewQuoteLeavesNothingUnlessTheEditorCommittedIt)
{
    TDataModuleVorgaenge& e = engine();
    // Any value other than 0 will do; it shows that a cancelled call really resets the ID.
    int id = 99;
    {
        ui::test::MessageScript boxen; // no box
        EXPECT_EQ(AngebotNeu(id, 501), 0);
    }
    EXPECT_EQ(id, 0);
    EXPECT_EQ(aufrufe, QStringList { QStringLiteral("Angebot") });
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS_POSITIONS")), 0);
    // After the cancel the engine must hold no document, or the next operation would start with
    // the old one still loaded.
    EXPECT_EQ(e.Vorgangsart, vaKeiner);
    EXPECT_EQ(e.AuftragID, 0);

    // printed and issued from the editor, then cancelled: the quote stays
    int imEditorID = 0;
    // The editor commits and still returns 2 for cancel. The operation has to notice the commit
    // and report 1, because the quote now exists. The ID is noted in here, since the caller gets 0
    // back in this case too.
    imEditor = [&] {
        EXPECT_TRUE(e.PositionenBearbeitbar);
        EXPECT_TRUE(e.DatenEinfaerben);
        imEditorID = e.AuftragID;
        e.IB_TransactionVorgang.commit();
        return 2;
    };
    EXPECT_EQ(AngebotNeu(id, 501), 1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ORDERTYPE = 1 and ID = %1").arg(imEditorID)), 1);
    // A new quote is created with one line already in it, and that line was committed along with
    // the header.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS_POSITIONS"), QStringLiteral("ORDERID = %1").arg(imEditorID)), 1);
    // Both flags belong to the operation that just ended and must not carry over into the next
    // document.
    EXPECT_FALSE(e.VorgangFestgeschrieben);
    EXPECT_FALSE(e.PositionenBearbeitbar);
}

// An editor result of 1 commits the order, after which the purchase proposals are created for it.
// The empty message script states that no box may appear on the way.
TEST_F(VorgangsOperationenTest, ASavedNewOrderIsCommittedWithItsProposals)
{
    editorErgebnis = 1;
    int id = 0;
    {
        ui::test::MessageScript boxen;
        EXPECT_EQ(AuftragNeu(id, 501), 1);
    }
    // The ID is part of the expected call record and of the query below, so the test stops here if
    // there is none.
    ASSERT_GT(id, 0);
    EXPECT_EQ(aufrufe, QStringList({ QStringLiteral("Auftrag"), QStringLiteral("Bestellvorschlag %1 1").arg(id) }));
    EXPECT_EQ(
        anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ORDERTYPE = 2 and CUSTID = 501 and ID = %1").arg(id)), 1);
}

// An invoice without an earlier order brings its own order and delivery note. All three are
// written in the document transaction before the editor opens, so a cancel can drop them together.
TEST_F(VorgangsOperationenTest, ADirectInvoiceMakesThreeLinkedDocumentsThatACancelDrops)
{
    TDataModuleVorgaenge& e = engine();
    imEditor = [&] {
        EXPECT_TRUE(e.RechnungNeuAktiv);
        EXPECT_TRUE(e.Rechnung1zu1);
        EXPECT_TRUE(e.PositionenBearbeitbar);
        // These counts use offen because the three documents are not yet committed while the
        // editor is open.
        EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_ORDERS where ORDERTYPE = 2")), 1);
        EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_DELIVERIES")), 1);
        EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_INVOICES")), 1);
        // the delivery and invoice lines name the order line and the order's number
        EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_ORDERS_POSITIONS p join MOV_ORDERS o on o.ID = "
                                       "p.ORDERID join MOV_DELIVERIES_POSITIONS l on l.ORDPOSID = p.ID and "
                                       "l.ORDERNO = o.ORDERNO and l.DELID = %1 join MOV_INVOICES_POSITIONS r on "
                                       "r.ORDPOSID = p.ID and r.ORDERNO = o.ORDERNO and r.INVID = %2 where o.ID = %3")
                            .arg(e.LieferscheinID)
                            .arg(e.RechnungID)
                            .arg(e.AuftragID)),
            1);
        EXPECT_EQ(e.IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("CUSTID")).asInteger(), 501);
        // Passing on editorErgebnis lets the same checks run for both rounds, first the cancel
        // with 2 and then the save with 1.
        return editorErgebnis;
    };
    {
        ui::test::MessageScript boxen;
        EXPECT_EQ(RechnungNeu(501), 0);
    }
    // The three headers and their lines must be gone; a leftover order or note would be a document
    // nobody asked for.
    for (const char* tabelle : { "MOV_ORDERS", "MOV_ORDERS_POSITIONS", "MOV_DELIVERIES", "MOV_DELIVERIES_POSITIONS",
             "MOV_INVOICES", "MOV_INVOICES_POSITIONS" })
        EXPECT_EQ(anzahl(QString::fromLatin1(tabelle)), 0) << tabelle;
    EXPECT_FALSE(e.RechnungNeuAktiv);

    editorErgebnis = 1;
    int id = 0;
    {
        ui::test::MessageScript boxen;
        // Unlike AngebotNeu, this function returns the ID of the new document and not a plain
        // success code.
        id = RechnungNeu(501);
    }
    // Greater than 1, so that a success code of 1 cannot pass for an ID.
    ASSERT_GT(id, 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES"), QStringLiteral("ID = %1").arg(id)), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES_POSITIONS"), QStringLiteral("INVID = %1").arg(id)), 1);
}

// Customer 0 in the call means that none was chosen. The engine then takes the one from option
// 600, and a text that is no number, such as "kein", counts as customer 0.
TEST_F(VorgangsOperationenTest, ADirectInvoiceWithoutCustomerTakesTheDefaultInvoiceCustomer)
{
    struct Fall
    {
        const char* option;
        int kunde;
    };
    const Fall faelle[] = { { "501", 501 }, { "0", 0 }, { "", 0 }, { "kein", 0 } };
    TDataModuleVorgaenge& e = engine();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.option);
        sql(QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (600, '%1') matching (ID);")
                .arg(QLatin1String(f.option)));
        // -1 is no possible outcome of the cases, so it would reveal that the editor was not
        // opened.
        int kunde = -1;
        // The customer has to be read while the editor is open, because the cancel that follows
        // drops the invoice.
        imEditor = [&] {
            kunde = e.IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("CUSTID")).asInteger();
            return 2;
        };
        ui::test::MessageScript boxen;
        EXPECT_EQ(RechnungNeu(0), 0);
        EXPECT_EQ(kunde, f.kunde);
    }
}

// The opening and closing texts come from the text modules of kind 6 that are marked as default.
// The test checks the texts with such a mark and without it.
TEST_F(VorgangsOperationenTest, ANewLetterStartsWithTheDefaultLetterTexts)
{
    TDataModuleVorgaenge& e = engine();
    editorErgebnis = 1;
    int id = 0;
    imEditor = [&] {
        // Both must already be set when the editor opens, not just after the letter is saved.
        EXPECT_TRUE(e.TextbausteinWechselAktiv);
        EXPECT_EQ(e.Vorgangsart, vaBrief);
        return 1;
    };
    EXPECT_EQ(BriefNeu(0, id, 501, 0), 1);
    ASSERT_GT(id, 0);
    // The whole row is compared as a map, so each of the three selected columns has to match.
    EXPECT_EQ(zeile(QStringLiteral("select TEXT1, TEXT2, CUSTID from MOV_LETTERS where ID = %1").arg(id)),
        (QVariantMap { { QStringLiteral("TEXT1"), QStringLiteral("Sehr geehrte Damen und Herren,") },
            { QStringLiteral("TEXT2"), QStringLiteral("Mit freundlichen Grüßen") },
            { QStringLiteral("CUSTID"), 501 } }));

    // no letter module marked as default: the texts stay empty; a cancel leaves no letter
    sql(QStringLiteral("update SYS_TEXTMODULES set DEFAULTTXT = 0 where KIND = 6;"));
    EXPECT_EQ(BriefNeu(1, id, 701, 0), 1);
    EXPECT_TRUE(zeile(QStringLiteral("select TEXT1 from MOV_LETTERS where ID = %1").arg(id))
                    .value(QStringLiteral("TEXT1"))
                    .toString()
                    .isEmpty());
    // With the callback removed, the fixed result counts again, and 2 cancels the third letter.
    imEditor = nullptr;
    editorErgebnis = 2;
    EXPECT_EQ(BriefNeu(0, id, 0, 0), 0);
    EXPECT_EQ(id, 0);
    // The two letters saved before remain; the cancelled one left no row.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_LETTERS")), 2);
}

// ---------------------------------------------------------------- edit

TEST_F(VorgangsOperationenTest, AQuoteWithoutLinesIsNotOpened)
{
    // A quote header without any line in the position table.
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1006, 6006, 1, 1);"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(
            QStringLiteral("Der aktuelle Vorgang enthält keine Positionen und kann nicht geöffnet werden."), ui::Ok);
        // The result is the same 0 as for a cancel; what tells the two apart is the box and the
        // editor that was not called.
        EXPECT_EQ(AngebotBearbeiten(1006), 0);
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown().front().caption, QStringLiteral("Fehler beim Öffnen"));
    }
    EXPECT_TRUE(aufrufe.isEmpty());
    // nothing is left locked
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    // The second workstation can take the quote, so the refused call has released the lock it may
    // have taken while looking at the lines.
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(1006, nullptr, true));
}

// Invoice 4001 covers its order and note completely. Invoice 4003 bills 2 of the 4 pieces on note
// 3003, so its lines must not be changed from the invoice.
TEST_F(VorgangsOperationenTest, AnInvoiceIsEditedLineByLineOnlyWhenItIsOneToOne)
{
    sql(QString::fromLatin1(Kette) + QString::fromLatin1(ZweiRechnungen));
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        int rechnung;
        bool einsZuEins;
        int auftrag, lieferschein;
    };
    // For 4003 the order and the note are expected as 0: the engine loads the linked documents
    // just for a 1:1 invoice.
    for (const Fall& f : { Fall { 4001, true, 1001, 3001 }, Fall { 4003, false, 0, 0 } }) {
        SCOPED_TRACE(f.rechnung);
        imEditor = [&] {
            EXPECT_EQ(e.Rechnung1zu1, f.einsZuEins);
            EXPECT_EQ(e.PositionenBearbeitbar, f.einsZuEins);
            EXPECT_EQ(e.AuftragID, f.auftrag);
            EXPECT_EQ(e.LieferscheinID, f.lieferschein);
            // KundeID stays 0 for 4003 although its row names customer 501, so it cannot stand in
            // for the customer of such an invoice.
            EXPECT_EQ(e.KundeID, f.einsZuEins ? 501 : 0);
            return 2;
        };
        ui::test::MessageScript boxen;
        EXPECT_EQ(RechnungBearbeiten(f.rechnung), 0);
    }
}

// ---------------------------------------------------------------- delete

TEST_F(VorgangsOperationenTest, AnOrderThatCannotGoIsLeftAsItIs)
{
    // Two different reasons to refuse. Deleting order 1001 would take note 3001, which now also
    // delivers a line of order 1002. Order 1004 has an invoice with LOCKED 10, which marks it as
    // issued.
    sql(QString::fromLatin1(Kette)
        + QStringLiteral(
            // the note also carries a line of order 1002
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT) values "
            "(3102, 3001, 2, 2002, 5002, 1, 1);"
            // order 1004 with an issued invoice
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1004, 5004, 2, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT) values (2004, "
            "1004, 5004, 1, 1, 1);"
            "insert into MOV_INVOICES (ID, INVNO, LOCKED, LOCATION) values (4005, 9005, 10, 1);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT) values "
            "(4105, 4005, 1, 2004, 5004, 1, 1);"));
    const QStringList vorher = alleZeilen();
    for (int auftrag : { 1001, 1004 }) {
        SCOPED_TRACE(auftrag);
        ui::test::MessageScript boxen;
        // One box per order: the refusal comes before any question about deleting.
        boxen.expect(QStringLiteral("Der Auftrag kann nicht mehr gelöscht werden!"), ui::Ok);
        EXPECT_EQ(AuftragLoeschen(auftrag, nullptr, true), 0);
    }
    EXPECT_EQ(alleZeilen(), vorher);
}

// When a proposal of the order has already become a purchase order, that question takes the place
// of the usual ones. A second box would not be covered by the script.
TEST_F(VorgangsOperationenTest, AnOrderWhoseProposalWasOrderedAsksOnlyTheProposalQuestion)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1005, 5005, 2, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT) values (2005, 1005, 5005, "
        "1, 1, 1);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, LOCATION) values (801, 8801, 701, 1);"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, AMOUNT) values (811, 801, 1, 1);"
        "insert into MOV_PURCHASE_ADVICES (ID, ORDERPOSID, AMOUNT, PURCHASEPOSID) values (901, 2005, 1, 811);"));
    // No has to come first, because after Yes the order is gone and could not be deleted again.
    for (const ui::Button antwort : { ui::No, ui::Yes }) {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("aus dem bereits eine Bestellung erstellt wurde."), antwort);
        EXPECT_EQ(AuftragLoeschen(1005, nullptr, true), antwort == ui::Yes ? 1 : 0);
        EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ID = 1005")), antwort == ui::Yes ? 0 : 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_ADVICES")), 0);
    // The proposal goes with the order, but the line already ordered from the supplier stays.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PURCHASE_POSITIONS")), 1);
}

// Covers the same delete twice. Unasked, it removes the chain and keeps the web shop order without
// its link; asked, the user decides about the web shop order as well.
TEST_F(VorgangsOperationenTest, AnOrderDeletedWithoutQuestionsTakesItsChainAndUnlinksItsWebShopOrder)
{
    sql(QString::fromLatin1(Kette)
        + QStringLiteral("insert into EXT_ORDERS (ID, ORDERID) values (51, 1001);"
                         "insert into MOV_BANKINGPAYMENTS (ID) values (71);"
                         "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT, BANKINGPAYMENTID) values (61, 1, "
                         "4001, 11.9, 71);"));
    {
        ui::test::MessageScript boxen; // no box
        EXPECT_EQ(AuftragLoeschen(1001, nullptr, false), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ID = 1001")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS_POSITIONS"), QStringLiteral("ORDERID = 1001")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES_POSITIONS")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PAYMENTS")), 0);
    // Without a user to ask, the web shop order is kept and just loses its reference to the
    // deleted order.
    EXPECT_EQ(anzahl(QStringLiteral("EXT_ORDERS"), QStringLiteral("ID = 51 and ORDERID is null")), 1);
    // Order 1002 is part of the seed but not of the chain, so it survives. That is why the second
    // seeding below renames its keys 1002, 2002 and 5002; the original ones would be duplicates.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ID = 1002")), 1);
    EXPECT_TRUE(aufrufe.contains(QStringLiteral("Banking 1")));

    // interactive: the chain question and the web-shop question (Yes deletes it)
    sql(QString::fromLatin1(Kette)
            .replace(QStringLiteral("1002"), QStringLiteral("1012"))
            .replace(QStringLiteral("2002"), QStringLiteral("2012"))
            .replace(QStringLiteral("5002"), QStringLiteral("5012"))
        + QStringLiteral("insert into EXT_ORDERS (ID, ORDERID) values (52, 1001);"));
    // The boxes are expected in this order: the chain first, then the web shop order, whose Yes
    // deletes it instead of unlinking it.
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Es existieren bereits Lieferscheine und Rechnungen zu diesem Auftrag!"), ui::Yes);
    boxen.expect(QStringLiteral("Es existiert eine Webshopbestellung zu diesem Vorgang."), ui::Yes);
    EXPECT_EQ(AuftragLoeschen(1001, nullptr, true), 1);
    EXPECT_EQ(anzahl(QStringLiteral("EXT_ORDERS"), QStringLiteral("ID = 52")), 0);
}

// Deleting an order runs through its invoices and notes, and each of those has its own permission
// check. A refusal halfway must undo what was already deleted.
TEST_F(VorgangsOperationenTest, ARefusalInsideTheCascadeLeavesEveryRowAsBefore)
{
    sql(QString::fromLatin1(Kette) + QStringLiteral("insert into EXT_ORDERS (ID, ORDERID) values (51, 1001);"));
    const QStringList vorher = alleZeilen();
    // a clerk may delete orders, not their invoices
    Global->User->Group = 15;
    {
        ui::test::MessageScript boxen;
        // The box appears although the delete was called without questions; that flag suppresses
        // questions, not refusals.
        boxen.expect(QStringLiteral("Sie haben keine Berechtigung, diesen Vorgang zu löschen."), ui::Ok);
        EXPECT_EQ(AuftragLoeschen(1001, nullptr, false), 0);
    }
    EXPECT_EQ(alleZeilen(), vorher);

    // in the caller's transaction only the delete's own rows are undone
    TDataModuleVorgaenge& e = engine();
    // Stands for work a caller has already done in the same transaction before it starts the
    // delete.
    fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
    s.setSql(QStringLiteral("update MOV_ORDERS set NOTES = 'vorher' where ID = 1002"));
    s.execute();
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Sie haben keine Berechtigung"), ui::Ok);
        // Because the transaction was passed in, the delete may neither commit it nor roll it back
        // as a whole. It has to limit the undo to its own changes.
        EXPECT_EQ(AuftragLoeschen(1001, &e.IB_TransactionVorgang, false), 0);
    }
    // Read inside the open transaction. A full rollback would have lost this note, which was
    // written before the delete began.
    EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_ORDERS where ID = 1002 and NOTES = 'vorher'")), 1);
    EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS")), 1);
    // Ending the transaction is up to the caller, here the test.
    e.IB_TransactionVorgang.rollback();
}

TEST_F(VorgangsOperationenTest, AnInvoiceDeletedAloneGivesItsQuantitiesBackToTheNote)
{
    // Payment 62 has no statement line, so it is deleted with the invoice without a call to the
    // banking service.
    sql(QString::fromLatin1(ZweiRechnungen)
        + QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT) values (62, 2, 4003, 5);"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::Yes);
        EXPECT_EQ(RechnungLoeschen(4003, nullptr, true), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES"), QStringLiteral("ID = 4003")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_PAYMENTS")), 0);
    EXPECT_FALSE(aufrufe.contains(QStringLiteral("Banking 1")));
    // 4 delivered - 2 given back = 2 still invoiced by 4004. The other 2 are open again in
    // TMPAMOUNT, so the line no longer counts as complete.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ID = 3103")),
        { { "TMPAMOUNT", 2 }, { "INVINPUTAMOUNT", 2 }, { "INVAMOUNT", 2 }, { "INVCOMPLETE", 0 } });
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 3003")), 1);

    // the second invoice too: nothing of the note is invoiced any more
    EXPECT_EQ(RechnungLoeschen(4004, nullptr, false), 1);
    // Now 2 - 2 = 0 are invoiced and all 4 pieces are open.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ID = 3103")),
        { { "TMPAMOUNT", 4 }, { "INVINPUTAMOUNT", 0 }, { "INVAMOUNT", 0 } });
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 3003")), 0);
}

// For a 1:1 invoice the user is asked a second question: whether the order and the note should go
// too. No is not a cancel; the invoice is still deleted.
TEST_F(VorgangsOperationenTest, AOneToOneInvoiceTakesItsChainOnlyWhenAskedAndAlone)
{
    sql(QString::fromLatin1(Kette));
    // No to the chain question: order and note stay, the note's line is open again
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::Yes);
        boxen.expect(QStringLiteral("Es handelt sich um eine 1:1-Rechnung."), ui::No);
        // The result is 1 although the chain question was answered with No, because the invoice
        // itself is gone.
        EXPECT_EQ(RechnungLoeschen(4001, nullptr, true), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ID = 1001")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES"), QStringLiteral("ID = 3001")), 1);
    // Both pieces on the note can be invoiced again, and the state below returns to 0.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ID = 3101")),
        { { "TMPAMOUNT", 2 }, { "INVINPUTAMOUNT", 0 }, { "INVCOMPLETE", 0 } });
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 3001")), 0);

    // Yes: the whole chain goes
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, LOCKED, LOCATION) values (4001, 9001, 0, 1);"
                       "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, "
                       "AMOUNT, INPUTAMOUNT) values (4101, 4001, 1, 2001, 5001, 3101, 7001, 2, 2);"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("wirklich gelöscht werden?"), ui::Yes);
        boxen.expect(QStringLiteral("Es handelt sich um eine 1:1-Rechnung."), ui::Yes);
        EXPECT_EQ(RechnungLoeschen(4001, nullptr, true), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ID = 1001")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), 0);
    // Order 1002 has no part in the chain and must survive the Yes.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS"), QStringLiteral("ID = 1002")), 1);
}

// Note 3001 also holds a line of order 1002, so removing the chain would take goods of another
// order with it. The chain question is therefore not asked at all.
TEST_F(VorgangsOperationenTest, AOneToOneInvoiceWhoseNoteCarriesAnotherOrderIsDeletedAlone)
{
    sql(QString::fromLatin1(Kette)
        + QStringLiteral("insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, "
                         "INPUTAMOUNT, TMPAMOUNT) values (3102, 3001, 2, 2002, 5002, 1, 1, 1);"));
    {
        ui::test::MessageScript boxen; // no chain question
        // The one box that may appear; a chain question would come as an unexpected second one.
        boxen.expect(QStringLiteral("wirklich gelöscht werden?"), ui::Yes);
        EXPECT_EQ(RechnungLoeschen(4001, nullptr, true), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES_POSITIONS")), 2);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), 2);
}

// Each block tries a delete that has to fail, and one snapshot from the start is compared at the
// end. A row lost in any block would show up there. Blocks that add payments remove them again
// themselves.
TEST_F(VorgangsOperationenTest, DeletesThatAreRefused)
{
    sql(QString::fromLatin1(Kette) + QString::fromLatin1(ZweiRechnungen));
    const QStringList vorher = alleZeilen();
    {
        SCOPED_TRACE("a delivery note with an invoiced line");
        ui::test::MessageScript boxen;
        // The note is not even offered for deletion; the refusal replaces the usual question.
        boxen.expect(QStringLiteral("Bei diesem Lieferschein ist mindestens eine Position bereits abgerechnet "
                                    "worden!\n\nDer Lieferschein kann nicht mehr gelöscht werden!"),
            ui::Ok);
        EXPECT_EQ(LieferscheinLoeschen(3001, nullptr, true), 0);
    }
    {
        SCOPED_TRACE("the user declines");
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("wirklich gelöscht werden?"), ui::No);
        EXPECT_EQ(RechnungLoeschen(4003, nullptr, true), 0);
    }
    {
        SCOPED_TRACE("the statement lines cannot be re-evaluated");
        sql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID) values (72);"
                           "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT, BANKINGPAYMENTID) values (63, "
                           "3, 4004, 5, 72);"));
        // The invoice is deleted only if the statement lines of its payments can be evaluated
        // again. With 255 from that service the whole delete is undone, and the payment is still
        // there.
        bankingErgebnis = 255;
        ui::test::MessageScript boxen;
        EXPECT_EQ(RechnungLoeschen(4004, nullptr, false), 0);
        EXPECT_EQ(anzahl(QStringLiteral("MOV_PAYMENTS")), 1);
        sql(QStringLiteral("delete from MOV_PAYMENTS;"));
    }
    {
        // a payment whose booking went with an export: corrected by a reversal, not deleted along
        sql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT) values (64, 4, 4003, 5);"
                           "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT, FINANCIALACCOUNTING) values "
                           "(65, 4, 4003, 1, 1);"
                           "insert into MOV_FINACC_ACCRECORDS (ID, PAYMENTID, EXPORT_JOBNO) values (81, 65, 7);"));
        // Payment 65 was handed over with export 7. When asked, the user gets the reason with the
        // export number; without questions the delete fails silently with the same result.
        for (bool interaktiv : { true, false }) {
            SCOPED_TRACE(interaktiv ? "an exported payment, asked" : "an exported payment, unasked");
            ui::test::MessageScript boxen;
            if (interaktiv)
                boxen.expect(QStringLiteral("Zu dieser Rechnung gibt es Zahlungseingänge, die bereits mit dem Export "
                                            "Nr. 7 an die Finanzbuchhaltung übergeben wurden. Die Rechnung kann daher "
                                            "nicht gelöscht werden: Die Buchhaltung erführe davon nichts.\n\n"
                                            "Korrigieren Sie die Zahlungseingänge durch eine Rückbuchung; deren "
                                            "Gegenbuchung wird mit dem nächsten Export übergeben."),
                    ui::Ok);
            EXPECT_EQ(RechnungLoeschen(4003, nullptr, interaktiv), 0);
            // This way into the delete has to refuse as well, and it shows no box, since the
            // script allows for no further one.
            EXPECT_EQ(RechnungLoeschenOhneFrage(4003, true), 0);
            // Payment 64 was not exported, but it stays too: the refusal covers the whole invoice.
            EXPECT_EQ(anzahl(QStringLiteral("MOV_PAYMENTS")), 2);
        }
        sql(QStringLiteral("delete from MOV_FINACC_ACCRECORDS; delete from MOV_PAYMENTS;"));
    }
    Global->User->Group = 10;
    // The right is checked for the 1:1 invoice and the partial one alike, and before any question,
    // so the refusal is the single box.
    for (int rechnung : { 4001, 4003 }) {
        SCOPED_TRACE("a user of group 10");
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Sie haben keine Berechtigung, diesen Vorgang zu löschen."), ui::Ok);
        EXPECT_EQ(RechnungLoeschen(rechnung, nullptr, true), 0);
    }
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Sie haben keine Berechtigung"), ui::Ok);
        // Also without questions the missing right is reported with a box.
        EXPECT_EQ(LieferscheinLoeschen(3003, nullptr, false), 0);
    }
    EXPECT_EQ(alleZeilen(), vorher);
}

// The counterpart one step up the chain: deleting a note returns its quantities to the order line,
// just as deleting an invoice returns them to the note.
TEST_F(VorgangsOperationenTest, ADeletedDeliveryNoteGivesItsQuantitiesBackToTheOrder)
{
    // The invoice is removed first, because a note with an invoiced line cannot be deleted.
    sql(QString::fromLatin1(Kette) + QStringLiteral("delete from MOV_INVOICES_POSITIONS; delete from MOV_INVOICES;"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("wirklich gelöscht werden?"), ui::Yes);
        EXPECT_EQ(LieferscheinLoeschen(3001, nullptr, true), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES_POSITIONS")), 0);
    // The line goes from 2 delivered and 0 open to 0 delivered and 2 open. The order's state below
    // drops from 2 to 0 accordingly.
    pruefen(zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = 2001")),
        { { "DELINPUTAMOUNT", 0 }, { "DELAMOUNT", 0 }, { "DELCOMPLETE", 0 }, { "TMPAMOUNT", 2 } });
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 1001")), 0);
}

// ---------------------------------------------------------------- two workstations

TEST_F(VorgangsOperationenTest, AnInvoiceBeingEditedKeepsTheOtherWorkstationOutUntilItsOperationEnds)
{
    sql(QString::fromLatin1(Kette));
    // B saves through the totals module, which works on the main connection: A is the other one
    TDataModuleVorgaenge& b = engine();
    auto verbindungA = zweiteVerbindung();
    // The connection is declared before the engine that uses it, so it is also destroyed after it.
    TDataModuleVorgaenge a(*verbindungA);
    // This engine is created by the test itself, so it is given the fixed test date here.
    a.Heute = [] { return Heute; };
    // what workstation A tries while B's editor is open
    auto versucheA = [&](bool gesperrt) {
        DataModuleVorgaenge = &a;
        ui::test::MessageScript boxen;
        if (gesperrt) {
            // One box for each of the three attempts below.
            for (int i = 0; i < 3; ++i)
                boxen.expect(InBearbeitung, ui::Ok);
            EXPECT_EQ(RechnungBearbeiten(4001), -1);
            EXPECT_EQ(RechnungLoeschen(4001, nullptr, true), 0);
            // The order is held as well although B opened the invoice, because a 1:1 invoice is
            // edited together with its order.
            EXPECT_EQ(AuftragBearbeiten(1001), -1);
        } else {
            EXPECT_EQ(RechnungBearbeiten(4001), 0);
        }
        DataModuleVorgaenge = &b;
    };
    // The change is made in B's open header and not posted here; saving it is left to the
    // operation.
    auto notiz = [&](const char* text) {
        fb::Query& kopf = b.IBOQueryMOV_INVOICES;
        kopf.edit();
        kopf.fieldByName(QStringLiteral("NOTES")).setString(QString::fromLatin1(text));
    };
    // The same fake editor serves both workstations. The first call is B's edit; a later one
    // belongs to A and is cancelled at once. This also keeps the attempts from starting the whole
    // sequence again if a lock were missing.
    int durchlauf = 0;
    imEditor = [&] {
        if (durchlauf++ > 0)
            return 2; // A's own edit afterwards
        versucheA(true);
        notiz("erste");
        // Saves while the editor stays open. A commit releases the locks, so the invoice has to be
        // locked again at once for the rest of the edit.
        EXPECT_EQ(b.VorgangSpeichern(), 1);
        // the save re-locked the invoice
        versucheA(true);
        notiz("zweite");
        return 1;
    };
    DataModuleVorgaenge = &b;
    {
        ui::test::MessageScript boxen;
        EXPECT_EQ(RechnungBearbeiten(4001), 1);
    }
    // The operation has ended, so A may open the invoice now.
    versucheA(false);
    // The second text was written after the save in between, so it proves that the editor's final
    // result saved once more.
    EXPECT_EQ(zeile(QStringLiteral("select NOTES from MOV_INVOICES where ID = 4001")).value(QStringLiteral("NOTES")),
        QStringLiteral("zweite"));
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), 1);
}

// ---------------------------------------------------------------- print

TEST_F(VorgangsOperationenTest, APrintCommitsOnlyWhenItSaves)
{
    sql(QString::fromLatin1(Kette));
    TDataModuleVorgaenge& e = engine();
    // the page view issues the invoice in the document transaction
    imDruck = [&] {
        EXPECT_EQ(e.RechnungID, 4001);
        fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
        // Adding 10 instead of setting it makes leftovers visible: after three runs the value is
        // 10 only if the first two were rolled back.
        s.setSql(QStringLiteral("update MOV_INVOICES set LOCKED = LOCKED + 10 where ID = 4001"));
        s.execute();
        return druckErgebnis;
    };
    struct Fall
    {
        int fenster;
        bool speichern;
        int ergebnis, gesperrt;
    };
    // A print without save keeps nothing although it succeeds. A window that fails with 255 gives
    // -1 and keeps nothing even with save. Just the third case stores the change, and LOCKED
    // becomes 10.
    const Fall faelle[] = { { 1, false, 1, 0 }, { 255, true, -1, 0 }, { 1, true, 1, 10 } };
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.fenster);
        druckErgebnis = f.fenster;
        ui::test::MessageScript boxen;
        EXPECT_EQ(RechnungDrucken(4001, false, true, f.speichern), f.ergebnis);
        EXPECT_EQ(zahl(QStringLiteral("select LOCKED from MOV_INVOICES where ID = 4001")), f.gesperrt);
        // nothing stays locked for another workstation
        EXPECT_FALSE(b.RechnungDatenSatzInBearbeitung(4001, nullptr, true));
        // The check itself locks the invoice for B. Without this rollback the next print would
        // find it held by another workstation.
        b.IB_TransactionVorgang.rollback();
    }
    EXPECT_TRUE(aufrufe.contains(QStringLiteral("Rechnung drucken 0 1 1")));

    // the delivery note is always printed with save; its argument decides what stays
    imDruck = nullptr;
    druckErgebnis = 1;
    // The save argument is false here, yet the record below ends in 1: the window is told to save
    // in any case.
    EXPECT_EQ(LieferscheinDrucken(3001, true, true, false, true), 1);
    EXPECT_TRUE(aufrufe.contains(QStringLiteral("Lieferschein drucken 1 1 1")));
    // without refresh the note belongs to its caller's unit of work, which the print leaves open
    {
        // An uncommitted change in the engine's transaction, as a caller would have it while
        // working on the note.
        fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
        s.setSql(QStringLiteral("update MOV_DELIVERIES set NOTES = 'neu' where ID = 3001"));
        s.execute();
    }
    EXPECT_EQ(LieferscheinDrucken(3001, false, true, false, false), 1);
    // The change is still there, so the print did not roll back the caller's transaction.
    EXPECT_EQ(offen(QStringLiteral("select count(*) from MOV_DELIVERIES where NOTES = 'neu'")), 1);
    e.IB_TransactionVorgang.rollback();
    EXPECT_EQ(AuftragDrucken(1001, false, false, false), 1);
    EXPECT_EQ(RechnungAlsLieferscheinDrucken(4001, false, false, false), 1);
    EXPECT_TRUE(aufrufe.contains(QStringLiteral("RechnungAlsLieferschein drucken 0 0 0")));
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1008, 5008, 2, 1);"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(
            QStringLiteral("Der aktuelle Vorgang enthält keine Positionen und kann nicht ausgegeben werden."), ui::Ok);
        // -1 for a document without lines; the check comes before the print window is opened.
        EXPECT_EQ(AuftragDrucken(1008, false, false, false), -1);
    }
}

// ---------------------------------------------------------------- recurring invoices

TEST_F(VorgangsOperationenTest, ADeletedInvoiceOfASeriesStepsTheSeriesBack)
{
    // base 4010 with its series 21; 4011 (February) and 4001 (March, the latest) generated from it
    sql(QString::fromLatin1(Kette)
        + QStringLiteral(
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, LOCKED, LOCATION, INVID_SERIESBASE) values (4010, 9010, "
            "'2026-01-03', 0, 1, 4010);"
            "insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP, LASTEXEC, LASTINVID, NEXTEXEC) "
            "values (21, 4010, 3, 1, '2026-03-03', 4001, '2026-04-03');"
            "update MOV_INVOICES set INVID_SERIESBASE = 4010, SERIESID = 21, DESIRED_SERIESEXECDATE = "
            "'2026-03-03' where ID = 4001;"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, LOCKED, LOCATION, INVID_SERIESBASE, SERIESID, "
            "DESIRED_SERIESEXECDATE) values (4011, 9011, '2026-02-03', 0, 1, 4010, 21, '2026-02-03');"));
    {
        ui::test::MessageScript boxen;
        // Invoice 4001 is the latest one of series 21, so deleting it has to move the series back
        // by one step.
        EXPECT_EQ(RechnungLoeschen(4001, nullptr, false), 1);
    }
    // The series now ends with 4011: its date, 3 February, becomes the last run, and the date of
    // the deleted invoice, 3 March, is due again. Otherwise the March invoice would be missing
    // from the series.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_SERIES where ID = 21")),
        { { "LASTEXEC", QDate(2026, 2, 3) }, { "NEXTEXEC", QDate(2026, 3, 3) }, { "LASTINVID", 4011 } });

    // the base goes with its series; the generated invoice stays, unlinked
    {
        ui::test::MessageScript boxen;
        // Invoice 4010 is the base the series hangs on, so the series cannot exist without it.
        EXPECT_EQ(RechnungLoeschen(4010, nullptr, false), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES_SERIES")), 0);
    // The February invoice is a document of its own and stays. Its three series fields are
    // cleared, since they would point to rows that no longer exist.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = 4011")),
        { { "INVID_SERIESBASE", QVariant() }, { "SERIESID", QVariant() }, { "DESIRED_SERIESEXECDATE", QVariant() } });
}

// ---------------------------------------------------------------- edit and its follow-ups

TEST_F(VorgangsOperationenTest, EachEditorsResultSavesOrDropsItsDocument)
{
    sql(QString::fromLatin1(Kette)
        + QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (1009, 6009, 1, 1);"
                         "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT) values "
                         "(2009, 1009, 6009, 1, 1, 1);"
                         "insert into MOV_LETTERS (ID, LETTERDATE, LOCATION) values (31, '2026-03-01', 1);"));
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        const char* name;
        // Holds the function that opens the document, so one loop can run quotes, notes and
        // letters.
        std::function<int(int)> oeffnen;
        int id;
        // The header query the engine has to use for this document type; the editor below compares
        // it with the one the shared data source shows.
        fb::Query& kopf;
        const char* tabelle;
        int editor, ergebnis;
    };
    // Which results save depends on the document: 20, a converted quote, saves the quote and is
    // passed on to the caller, but for a delivery note 20 counts as a cancel and gives 0.
    const Fall faelle[] = {
        { "quote, converted", AngebotBearbeiten, 1009, e.IBOQueryMOV_ORDERS, "MOV_ORDERS", 20, 20 },
        { "quote, cancelled", AngebotBearbeiten, 1009, e.IBOQueryMOV_ORDERS, "MOV_ORDERS", 2, 0 },
        { "delivery note, OK", LieferscheinBearbeiten, 3001, e.IBOQueryDELIVERIES, "MOV_DELIVERIES", 1, 1 },
        { "delivery note, 20 is no save", LieferscheinBearbeiten, 3001, e.IBOQueryDELIVERIES, "MOV_DELIVERIES", 20, 0 },
        { "letter, OK", BriefBearbeiten, 31, e.IBOQueryMOV_LETTERS, "MOV_LETTERS", 1, 1 },
        { "letter, cancelled", BriefBearbeiten, 31, e.IBOQueryMOV_LETTERS, "MOV_LETTERS", 2, 0 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Several cases use the same document, so the text saved by an earlier case is cleared.
        // Without this a cancelled case would still find it.
        sql(QStringLiteral("update %1 set NOTES = null where ID = %2").arg(QLatin1String(f.tabelle)).arg(f.id));
        imEditor = [&] {
            EXPECT_EQ(e.wwDataSourceAktuellerVorgangskopf.DataSet(), &f.kopf);
            // The header is left in edit mode without a post, as an editor may leave it; saving
            // must write the pending change too.
            f.kopf.edit();
            f.kopf.fieldByName(QStringLiteral("NOTES")).setString(QStringLiteral("bearbeitet"));
            return f.editor;
        };
        ui::test::MessageScript boxen;
        EXPECT_EQ(f.oeffnen(f.id), f.ergebnis);
        const bool gespeichert = f.ergebnis > 0;
        EXPECT_EQ(anzahl(QString::fromLatin1(f.tabelle), QStringLiteral("ID = %1 and NOTES = 'bearbeitet'").arg(f.id)),
            gespeichert ? 1 : 0);
        EXPECT_EQ(e.Vorgangsart, vaKeiner);
    }
}

// Result 21 asks to deliver the order right after editing. The order is saved first either way,
// and the delivery step depends on whether anything is still open.
TEST_F(VorgangsOperationenTest, AnOrdersSecondFunctionButtonDeliversItUnlessItIsDelivered)
{
    sql(QString::fromLatin1(Kette));
    TDataModuleVorgaenge& e = engine();
    // 0 plays a user who closes the choice without picking a way to deliver, so no note is
    // created.
    VorgaengeDienste().Anzeigen_FormMeldungKomplettlieferung = [this] {
        aufrufe << QStringLiteral("Auswahl");
        return 0;
    };
    editorErgebnis = 21;
    {
        SCOPED_TRACE("delivered completely");
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Dieser Auftrag ist bereits komplett geliefert worden!"), ui::Ok);
        // The result stays 21 although nothing could be delivered, so the caller cannot tell from
        // it whether a delivery took place.
        EXPECT_EQ(AuftragBearbeiten(1001), 21);
    }
    // The proposals are created after the editor closes, with 21 as with a normal save. The choice
    // is missing, because order 1001 is already delivered.
    EXPECT_EQ(aufrufe, QStringList({ QStringLiteral("Auftrag"), QStringLiteral("Bestellvorschlag 1001 1") }));
    aufrufe.clear();
    {
        SCOPED_TRACE("still to deliver: the choice how to deliver");
        ui::test::MessageScript boxen;
        EXPECT_EQ(AuftragBearbeiten(1002), 21);
    }
    // The choice comes last, when the order and its proposals have been dealt with.
    EXPECT_EQ(aufrufe,
        QStringList(
            { QStringLiteral("Auftrag"), QStringLiteral("Bestellvorschlag 1002 1"), QStringLiteral("Auswahl") }));
    EXPECT_EQ(e.Vorgangsart, vaKeiner);
}
