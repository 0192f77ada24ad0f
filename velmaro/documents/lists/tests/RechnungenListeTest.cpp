// The invoice list on a copy of the client database, offscreen with a stand-in main window:
// title, search rules, layouts, payment symbols and open amounts, selection and batches,
// the engine operations behind the actions, the database event and client mode.
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/widgets/PageControl.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/documents/lists/tests/ListenFrameTest.h"
#include "velmaro/documents/lists/uFrameRechnungen.h"
#include "velmaro/documents/lists/uKundenVorgangslisten.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

namespace {

// Exercises the invoice list from search filter to engine call on 30 seeded invoices, shared
// evenly between the customers 501 and 502. The main list runs through aktivieren() and the one
// TListe frame; the customer tests create or find an embedded frame that is switched on and off
// with ClientActivate and ClientDeactivate. Message boxes are scripted with MessageScript, and
// editor, printing and payment selection are replaced by callbacks in VorgaengeDienste(). Tests
// reset these callbacks once the calls are done, since they are global and some refer to local
// counters.
class RechnungenListeTest : public vorgang_test::ListenFrameTest<vorgang_test::VorgangTest, TFrameRechnungen>
{
protected:
    void SetUp() override
    {
        VorgangTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Group 20 has the right to delete; the rights test lowers it to 15.
        Global->User->Group = 20;
        // One script collects all rows. Every seeded invoice position points to the same order
        // position 1501, so none of these invoices stands 1:1 with an order. For i = 1 the loop
        // gives ID 5001, number 9101, day 2 and customer 501; for i = 28 the day wraps to 1, so it
        // stays within 1 to 28.
        QString s = QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (501, 501, 'Kunde A');"
                                   "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (502, 502, 'Kunde B');"
                                   "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) "
                                   "values (1500, 5500, 2, '2026-01-01', '2026-01-01 10:00', 1);"
                                   "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, "
                                   "ARTDESCR) values (1501, 1500, 5500, 1, 1, 'Schraube');");
        // 30 invoices, numbers 9101 to 9130, the even ones for customer 502
        for (int i = 1; i <= 30; ++i)
            s += QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYSTATE, LOCKED, "
                                "PAYDAYS, TOTALNET, TOTALGROSS, EDITDATE, LOCATION) values (%1, %2, '2026-01-%3', "
                                "%4, '%5', 10, 10, 14, 100, 119, '2026-01-01', 1);")
                     .arg(5000 + i)
                     .arg(9100 + i)
                     .arg((i % 28) + 1)
                     .arg(i % 2 ? 501 : 502)
                     .arg(i % 2 ? QStringLiteral("Kunde A") : QStringLiteral("Kunde B"))
                + QStringLiteral("insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, AMOUNT, "
                                 "INPUTAMOUNT, TOTAL) values (%1, %2, 1, 1501, 1, 1, 119);")
                      .arg(7000 + i)
                      .arg(5000 + i);
        sql(s);
        hostAnlegen(1100, 600);
    }

    // Saves a picture of the widget in the test output folder. It only checks that the file could
    // be written, not what the picture shows.
    void grab(QWidget* w, const char* name)
    {
        w->show();
        const QString datei
            = QString::fromStdString(testing_support::TestOutputFile("documents/lists", std::string(name)));
        EXPECT_TRUE(w->grab().save(datei));
    }
    // Selects the rows from von to bis, both included, and drops the earlier selection. The
    // arguments are view rows in the current order, not invoice IDs.
    static void markieren(ui::GridView& v, int von, int bis)
    {
        v.selectionModel()->select(QItemSelection(v.viewIndex(von), v.viewIndex(bis)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

TEST_F(RechnungenListeTest, TitleSearchAndLayouts)
{
    // Changed before the list loads. The other invoices keep 119, so the amount search can find
    // just one row.
    sql(QStringLiteral("update MOV_INVOICES set TOTALGROSS = 1234.5 where INVNO = 9105;"));
    TFrameRechnungen& f = aktivieren();
    EXPECT_EQ(host_->title(), QStringLiteral("Rechnungen (30 Einträge)"));
    EXPECT_TRUE(host_->events.contains(QStringLiteral("MOV_INVOICES")));
    ui::GridView& v = *f.HauptView;
    ASSERT_EQ(v.viewRowCount(), 30);
    // The newest number is on top without any sorting by the test.
    EXPECT_EQ(v.cellText(0, QStringLiteral("INVNO")), QStringLiteral("9130"));

    // a number column takes whole numbers only
    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findText(QStringLiteral("Rechnungs-Nr.")));
    f.RzEditSucheingabe->setText(QStringLiteral("12a"));
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Der Wert muss nummerisch sein!"), ui::Ok);
        EXPECT_FALSE(f.Suchen());
    }
    // A refused search leaves the list as it was, with no partial filter.
    EXPECT_EQ(v.viewRowCount(), 30);
    f.RzEditSucheingabe->setText(QStringLiteral("912"));
    EXPECT_TRUE(f.Suchen());
    EXPECT_EQ(v.viewRowCount(), 10); // 9120 to 9129
    EXPECT_EQ(host_->title(), QStringLiteral("Rechnungen (10 Einträge)"));
    // an amount as the user types it, with a thousands dot
    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findData(QStringLiteral("TOTALGROSS")));
    // The dot is dropped and the comma becomes a decimal point, so the filter looks for amounts
    // starting with 1234.5.
    f.RzEditSucheingabe->setText(QStringLiteral("1.234,5"));
    EXPECT_TRUE(f.Suchen());
    ASSERT_EQ(v.viewRowCount(), 1);
    EXPECT_EQ(v.cellText(0, QStringLiteral("INVNO")), QStringLiteral("9105"));
    f.AlleAnzeigen();
    EXPECT_EQ(v.viewRowCount(), 30);

    struct Fall
    {
        const char* feld;
        const char* eingabe;
        const char* filter; // empty: refused
    };
    // Amounts match from their start, names and invoice numbers anywhere, dates exactly. In a name
    // the star turns into a percent sign, so "1*" gives '%1%%', while an amount refuses it. The
    // quote in O'B is doubled so that the SQL text does not end there. 31.02.2026 is refused
    // because the day does not exist, and 3.1.2026 is padded to 03.01.2026.
    const Fall faelle[] = {
        { "TOTALGROSS", "12,5", "\"TOTALGROSS\" like '12.5%'" },
        { "TOTALGROSS", "1.234,5", "\"TOTALGROSS\" like '1234.5%'" },
        { "TOTALGROSS", "1*", "" },
        { "NAME1", "1*", "\"NAME1\" like '%1%%'" },
        { "NAME1", "O'B", "\"NAME1\" like '%O''B%'" },
        { "INVDATE", "31.02.2026", "" },
        { "INVDATE", "3.1.2026", "\"INVDATE\" = '03.01.2026'" },
        { "INVNO", "9101", "\"INVNO\" like '%9101%'" },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.eingabe);
        // The refusal comes back as text in Meldung and not as a box, so this loop needs no
        // message script.
        const auto r = f.FilterFuer(QLatin1String(fall.feld), QString::fromUtf8(fall.eingabe));
        if (*fall.filter) {
            EXPECT_EQ(r.Filter, QString::fromUtf8(fall.filter));
        } else {
            EXPECT_FALSE(r.Meldung.isEmpty());
        }
    }

    // a hidden column stays hidden over deactivate and activate, in the settings folder, and
    // the details come back open on the tab last shown
    v.column(QStringLiteral("EMPLNAME1"))->visibility = ui::ColumnVisibility::Offered;
    // Changing the column's field alone is not enough; this call applies it to the view.
    v.applyColumns();
    f.ActionDetails->trigger();
    f.PageControl1->setActivePageIndex(2);
    // Leaving the list writes its settings, so column, details and tab have to be changed before
    // this. The frame itself lives on, which is why f can be used again after the next
    // aktivieren().
    TListe<TFrameRechnungen>::Deaktivieren();
    EXPECT_TRUE(QFileInfo::exists(QDir(ordner_.path()).filePath(QStringLiteral("GridFrameRechnungen.INI"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(ordner_.path()).filePath(QStringLiteral("FrameRechnungen.INI"))));
    // a user-defined field in use shows under its name, the others are not offered
    sql(QStringLiteral("update or insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (36, 1, 'Projekt') "
                       "matching (ID);"
                       "update or insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (37, 0, 'Alt') "
                       "matching (ID);"));
    // The list is inactive while the fields change, so this activation has to pick them up. Record
    // 36 belongs to INDIVIDUAL1 and is in use, 37 belongs to INDIVIDUAL2 and is not.
    aktivieren();
    EXPECT_FALSE(f.HauptView->column(QStringLiteral("EMPLNAME1"))->visible());
    EXPECT_TRUE(f.Details->shown());
    EXPECT_EQ(f.PageControl1->activePageIndex(), 2);
    EXPECT_EQ(f.HauptView->column(QStringLiteral("INDIVIDUAL1"))->caption, QStringLiteral("Projekt"));
    EXPECT_EQ(f.HauptView->column(QStringLiteral("INDIVIDUAL1"))->visibility, ui::ColumnVisibility::Offered);
    EXPECT_EQ(f.HauptView->column(QStringLiteral("INDIVIDUAL2"))->visibility, ui::ColumnVisibility::Never);
}

TEST_F(RechnungenListeTest, PaymentSymbols)
{
    // A fixed day passed in as today keeps the table independent of when the test runs.
    const QDate heute(2026, 12, 15);
    TRechnungsZeile basis;
    basis.LOCKED = 10;
    basis.PAYSTATE = 10;
    // 15 December less 15 days is 30 November; with 14 days to pay the invoice was due on 14
    // December.
    basis.INVDATE = heute.addDays(-15);
    basis.PAYDAYS = 14; // due yesterday
    basis.TOTALGROSS = 119;
    basis.REMIND = 1;
    basis.NEXTREMINDDATE = heute;
    basis.ATTEMPTSFAIL = 1;
    struct Fall
    {
        const char* was;
        // Changes the copy of the base row in one respect, so that a differing symbol can be put
        // down to that field.
        std::function<void(TRechnungsZeile&)> aendern;
        int symbol;
    };
    // Symbol 50 needs an issued, unpaid or partly paid invoice that is overdue, allows reminders
    // and has reached its next reminder date. A reminder already sent, reminders switched off or a
    // date of tomorrow bring it back to 10. With 15 days to pay it is due on 15 December, today,
    // and that is not yet overdue: 20. A missing ATTEMPTSFAIL does not prevent the reminder.
    const Fall faelle[] = {
        { "dunning due (the worked example)", [](TRechnungsZeile&) {}, 50 },
        { "level 1 already sent", [heute](TRechnungsZeile& z) { z.REMINDDATE[0] = heute.addDays(-3); }, 10 },
        { "not issued", [](TRechnungsZeile& z) { z.LOCKED = 0; }, 0 },
        { "no reminders", [](TRechnungsZeile& z) { z.REMIND = 0; }, 10 },
        { "next reminder tomorrow", [heute](TRechnungsZeile& z) { z.NEXTREMINDDATE = heute.addDays(1); }, 10 },
        { "no failed attempt", [](TRechnungsZeile& z) { z.ATTEMPTSFAIL = QVariant(); }, 50 },
        { "due today", [](TRechnungsZeile& z) { z.PAYDAYS = 15; }, 20 },
        { "partly paid, overdue", [](TRechnungsZeile& z) { z.PAYSTATE = 20; }, 50 },
        { "paid", [](TRechnungsZeile& z) { z.PAYSTATE = 30; }, 30 },
        { "uncollectable", [](TRechnungsZeile& z) { z.PAYSTATE = 50; }, 40 },
        { "credit note", [](TRechnungsZeile& z) { z.TOTALGROSS = -10; }, 10 },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.was);
        TRechnungsZeile z = basis;
        fall.aendern(z);
        EXPECT_EQ(RechnungsSymbol(z, heute), fall.symbol);
    }
    // The number at the start of the text is not the symbol's code: code 50 reads "2.", and the
    // paid state further down reads "5.".
    EXPECT_EQ(RechnungsSymbolText(50), QStringLiteral("2. Mahnung fällig"));

    // 119.00 with 50.00 paid (and a surcharge left out): 69.00 open in column, symbol and tab
    sql(QStringLiteral("update MOV_INVOICES set PAYSTATE = 20, INVDATE = CURRENT_DATE - 30, REMIND = 0 where ID = "
                       "5030;"
                       "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, "
                       "FINANCIALACCOUNTING) values (1, 1, 5030, 502, CURRENT_DATE, 50, 0);"
                       "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, PAYDATE, AMOUNT, "
                       "FINANCIALACCOUNTING) values (2, 1, 5030, 502, CURRENT_DATE, 5, 2);"));
    TFrameRechnungen& f = aktivieren();
    ui::GridView& v = *f.HauptView;
    ASSERT_TRUE(v.focusKey(5030));
    const int zeile = v.focusedRow();
    // 119 less the payment of 50 is 69. The second payment of 5 has FINANCIALACCOUNTING 2 and is
    // not deducted; counting it would give 64.
    EXPECT_EQ(v.cellValue(zeile, QStringLiteral("OFFENERBETRAG")).toDouble(), 69.0);
    // Issued 30 days ago with 14 days to pay, the invoice is 16 days overdue. REMIND is 0, so it
    // shows as overdue and not as due for a reminder.
    EXPECT_EQ(v.cellText(zeile, QStringLiteral("XZAHLUNG")), QStringLiteral("3. Zahlung überfällig"));
    EXPECT_EQ(v.cellText(zeile, QStringLiteral("PAYSTATE")), QStringLiteral("teilweise bezahlt"));
    f.ActionDetails->trigger();
    f.PageControl1->setActivePageIndex(1);
    // The tab lists both payments, also the one that the open amount leaves out.
    EXPECT_EQ(f.ZahlungenView->viewRowCount(), 2);
    EXPECT_EQ(f.LabelOffenerBetrag->text(), QStringLiteral("Offener Betrag: 69,00"));
    grab(host_->mainPanel(), "frame-rechnungen.png");
}

TEST_F(RechnungenListeTest, SelectionBatchPrintAndDeleteRights)
{
    int gedruckt = 0;
    // Counts the printouts and checks that a batch prints straight away, without preview or dialog
    // for each invoice. The result 1 reports the printout as done.
    VorgaengeDienste().Vorgangsdruck_Rechnung = [&gedruckt](bool vorschau, bool dialog, bool) {
        EXPECT_FALSE(vorschau);
        EXPECT_FALSE(dialog);
        ++gedruckt;
        return 1;
    };
    TFrameRechnungen& f = aktivieren();
    ui::GridView& v = *f.HauptView;
    markieren(v, 0, 1);
    EXPECT_EQ(f.ActionDrucken->text(), QStringLiteral("Alle drucken..."));
    EXPECT_EQ(f.ActionLoeschen->text(), QStringLiteral("Alle löschen..."));
    EXPECT_FALSE(f.ActionNeu->isVisible());
    // the customer's entries of the context menu are for one row only
    emit f.PopupMenu1->aboutToShow();
    // The menu is never really opened. Emitting aboutToShow runs the code that adjusts its entries
    // to the selection.
    EXPECT_FALSE(f.KundenmenuesPopup1.Vorgang->menuAction()->isVisible());
    {
        ui::test::MessageScript m; // no box: a box would fail the test
        f.ActionDrucken->trigger();
    }
    EXPECT_EQ(gedruckt, 2);
    VorgaengeDienste().Vorgangsdruck_Rechnung = nullptr;
    grab(host_->mainPanel(), "frame-rechnungen-auswahl.png");

    // a clerk cannot delete: the action is off and the handler refuses
    Global->User->Group = 15;
    // Back to a single row, so the customer's entries must return to the menu.
    v.focusRow(0);
    emit f.PopupMenu1->aboutToShow();
    EXPECT_TRUE(f.KundenmenuesPopup1.Vorgang->menuAction()->isVisible());
    EXPECT_FALSE(f.KundenmenuesPopup1.Vorgang->actions().isEmpty());
    // Changing the group tells the frame nothing, so the actions are brought up to date by hand.
    f.ActionsEnablen();
    EXPECT_FALSE(f.ActionLoeschen->isEnabled());
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("keine Berechtigung"), ui::Ok);
        // Called directly, past the disabled action, to show that the handler checks the right
        // itself.
        f.Loeschen();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES")), 30);
}

TEST_F(RechnungenListeTest, SetPaidWritesThePaymentThroughTheEngine)
{
    // Replaces the selection of the payment's source, which would otherwise have to be answered by
    // hand.
    VorgaengeDienste().ZahlungsherkunftAuswaehlen = [](int) { return 0; }; // cash
    TFrameRechnungen& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(5007));
    EXPECT_TRUE(f.ActionAufBezahltSetzen->isEnabled());
    {
        ui::test::MessageScript m;
        // The script needs only this part of the message, so the rest of its wording stays open.
        m.expect(QStringLiteral("wirklich auf \"vollständig bezahlt\" gesetzt werden?"), ui::Yes);
        f.ActionAufBezahltSetzen->trigger();
    }
    VorgaengeDienste().ZahlungsherkunftAuswaehlen = nullptr;
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 5007")), 30);
    // One full payment of the gross amount must have been written, not just the state changed. The
    // cast turns the decimal sum into the whole number that zahl() reads.
    EXPECT_EQ(zahl(QStringLiteral("select cast(sum(AMOUNT) as integer) from MOV_PAYMENTS where INVID = 5007")), 119);
    // The list has reloaded after the payment and must still stand on the same invoice. This is an
    // ASSERT because the next check reads the focused row.
    ASSERT_EQ(f.AktuelleID(), 5007);
    EXPECT_EQ(f.HauptView->cellText(f.HauptView->focusedRow(), QStringLiteral("XZAHLUNG")),
        QStringLiteral("5. Zahlung erfolgt"));
    EXPECT_FALSE(f.ActionAufBezahltSetzen->isEnabled());
}

// one 1:1 invoice among two: the chain question comes once and the data follow its answer
class RechnungenKetteTest : public RechnungenListeTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RechnungenKetteTest, BatchDeleteAsksTheChainQuestionOnce)
{
    ketteAnlegen(); // invoice 4001 (9001) with its order 1001 and delivery note 3001
    TFrameRechnungen& f = aktivieren();
    ui::GridView& v = *f.HauptView;
    ASSERT_TRUE(v.focusKey(4001));
    // the invoice's delivery note in the third tab, printed through the engine
    f.ActionDetails->trigger();
    f.PageControl1->setActivePageIndex(2);
    // The note is found from the invoice through the chain that ketteAnlegen() made, without being
    // looked up by the test.
    ASSERT_EQ(f.LieferscheineView->viewRowCount(), 1);
    EXPECT_EQ(f.LieferscheineView->cellText(0, QStringLiteral("DELNO")), QStringLiteral("7001"));
    EXPECT_TRUE(f.ButtonLieferscheinVorschau->isEnabled());
    // Triggering the action again closes the details before the batch starts.
    f.ActionDetails->trigger();
    // Both row numbers are noted before selecting, since focusing 5001 moves away from 4001. The
    // first select then clears the old selection and the second adds to it.
    const int zeile = v.focusedRow();
    ASSERT_TRUE(v.focusKey(5001));
    const int andere = v.focusedRow();
    v.selectionModel()->select(v.viewIndex(zeile), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    v.selectionModel()->select(v.viewIndex(andere), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const bool kette = GetParam();
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sollen die markierten Rechnungen wirklich gelöscht werden?"), ui::Yes);
        // Only 4001 is tied 1:1 to its order; 5001 shares its order position with 29 other
        // invoices. The question therefore has one cause and comes once for the whole batch.
        m.expect(QStringLiteral("Bei 1:1-Rechnungen werden die Aufträge"), kette ? ui::Yes : ui::No);
        f.ActionLoeschen->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES where ID in (4001, 5001)")), 0);
    // The answer decides about the order and delivery note only. Both invoices are deleted either
    // way.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ID = 1001")), kette ? 0 : 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES where ID = 3001")), kette ? 0 : 1);
    // 30 seeded invoices and 4001 make 31, less the two deleted.
    EXPECT_EQ(host_->title(), QStringLiteral("Rechnungen (29 Einträge)"));
}
// Runs the test twice, once with the answer No and once with Yes.
INSTANTIATE_TEST_SUITE_P(Antwort, RechnungenKetteTest, ::testing::Bool());

TEST_F(RechnungenListeTest, NewInvoiceIsFocusedAndEventsRefresh)
{
    VorgaengeDienste().RechnungZeigen = [] { return 1; };
    TFrameRechnungen& f = aktivieren();
    {
        // The empty script states that creating an invoice brings up no box.
        ui::test::MessageScript m;
        f.ActionNeu->trigger();
    }
    VorgaengeDienste().RechnungZeigen = nullptr;
    // Leaves out the 30 seeded IDs, so the new invoice is found whatever number its ID has.
    const int neu = zahl(QStringLiteral("select max(ID) from MOV_INVOICES where ID not between 5001 and 5030"));
    ASSERT_GE(neu, 1); // the first id of the generator: told apart from the result 1
    EXPECT_EQ(f.AktuelleID(), neu);
    // Focus alone is not enough: the new row must also be the only one selected, so that the next
    // action applies to it.
    EXPECT_EQ(f.HauptView->selectedKeys(), QVariantList { neu });
    EXPECT_EQ(host_->title(), QStringLiteral("Rechnungen (31 Einträge)"));

    // another screen shows an invoice: focused in the list and opened in its editor
    int geoeffnet = 0;
    // Counts the call, then returns 3 as the editor's result; the comma operator does both in one
    // expression.
    VorgaengeDienste().RechnungZeigen = [&geoeffnet] { return ++geoeffnet, 3; };
    {
        ui::test::MessageScript m;
        FrameRechnungenRechnungAnzeigen(5012);
    }
    VorgaengeDienste().RechnungZeigen = nullptr;
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_EQ(f.AktuelleID(), 5012);

    // another workstation adds an invoice and posts the event: the focused row stays
    f.HauptView->focusKey(5010);
    {
        // A connection of its own plays the other workstation, so the new row reaches the list
        // only through the database.
        auto zweite = zweiteVerbindung();
        fb::Transaction t(*zweite);
        t.start();
        fb::Statement s(*zweite, &t);
        s.setSql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, PAYSTATE, LOCKED, "
                                "LOCATION) values (6001, 9500, CURRENT_DATE, 501, 10, 0, 1)"));
        s.execute();
        // Firebird delivers a posted event only when the transaction commits, so listeners are not
        // told before the row is visible.
        s.setSql(QStringLiteral("execute block as begin POST_EVENT 'MOV_INVOICES'; end"));
        s.execute();
        t.commit();
    }
    // The main transaction has to be refreshed first, so that the list's next query can see what
    // the other connection has committed.
    DataModuleMain->IB_TransactionMain().refresh(true);
    // The fake host passes the event on by hand, so the test does not wait for the database's own
    // notification.
    host_->fireEvent(QStringLiteral("MOV_INVOICES"));
    // 30 seeded invoices, the one created above and 6001 make 32.
    EXPECT_EQ(f.HauptView->viewRowCount(), 32);
    EXPECT_EQ(f.AktuelleID(), 5010);
}

TEST_F(RechnungenListeTest, ClientModeShowsOneCustomerAndNeverPublishes)
{
    QWidget tab;
    tab.resize(900, 400);
    // Created directly inside a tab widget and not through TListe, because a client frame exists
    // beside the one main list.
    auto* f = new TFrameRechnungen(host_.get(), &tab);
    f->setEmbedded(true);
    f->SetCustID(502);
    f->ClientActivate();
    // The even numbers belong to customer 502, which is 15 of the 30.
    EXPECT_EQ(f->ClientView->viewRowCount(), 15);
    for (int i = 0; i < f->ClientView->viewRowCount(); ++i)
        EXPECT_EQ(f->ClientView->cellText(i, QStringLiteral("NAME1")), QStringLiteral("Kunde B"));
    // An embedded list must leave the main window alone: it publishes nothing, sets no title and
    // hides its own header.
    EXPECT_TRUE(host_->published.empty());
    EXPECT_TRUE(host_->titles.isEmpty());
    EXPECT_FALSE(f->PanelFrameHeader->isVisible());
    f->resize(900, 400);
    grab(f, "frame-rechnungen-kunde.png");

    // a new invoice in client mode goes to the customer of the tab
    VorgaengeDienste().RechnungZeigen = [] { return 1; };
    {
        ui::test::MessageScript m;
        f->ActionNeu->trigger();
    }
    VorgaengeDienste().RechnungZeigen = nullptr;
    EXPECT_EQ(f->ClientView->viewRowCount(), 16);
    // The customer comes from the tab and not from the user, so the new invoice must carry 502.
    EXPECT_EQ(zahl(QStringLiteral("select CUSTID from MOV_INVOICES where ID = %1").arg(f->AktuelleID())), 502);
    EXPECT_TRUE(host_->published.empty());
    f->ClientDeactivate();
    // Leaving client mode clears the customer, so an inactive frame reports 0.
    EXPECT_EQ(f->ClientKundenID(), 0);
}

TEST_F(RechnungenListeTest, TheCustomerListsInvoicesTabFollowsItsCustomer)
{
    FrameKundenActivate(host_->mainPanel(), host_.get());
    TFramePartnerListe& kunden = *FrameKunden();
    KundenVorgangslistenEinbauen(kunden);
    KundenVorgangslistenEinbauen(kunden); // once only
    // The second call found the tab already there and added no further frame.
    EXPECT_EQ(kunden.findChildren<TFrameRechnungen*>().size(), 1);
    // The customer list has published things of its own by now. This count is the base for
    // checking that the invoices tab adds nothing.
    const size_t veroeffentlicht = host_->published.size();
    ASSERT_TRUE(kunden.GridViewListe->focusKey(502));
    kunden.ActionVorgaenge->trigger(); // the details
    int seite = -1;
    // The page is looked up by its object name, so the test does not depend on the order of the
    // tabs. If it is missing, seite stays -1 and the ASSERT stops before it is used as an index.
    for (int i = 0; i < kunden.PageControlDetails->count(); ++i)
        if (kunden.PageControlDetails->page(i)->objectName() == QLatin1String("TabSheetRechnungen"))
            seite = i;
    ASSERT_GE(seite, 0);
    // Bringing the page to the front is what activates the embedded list for the focused customer.
    kunden.PageControlDetails->setActivePageIndex(seite);
    auto* rechnungen = kunden.PageControlDetails->page(seite)->findChild<TFrameRechnungen*>();
    ASSERT_NE(rechnungen, nullptr);
    EXPECT_EQ(rechnungen->ClientKundenID(), 502);
    EXPECT_EQ(rechnungen->ClientView->viewRowCount(), 15);
    // The tab stays open while the customer changes, so the invoice list has to follow without a
    // new activation of the page.
    ASSERT_TRUE(kunden.GridViewListe->focusKey(501));
    EXPECT_EQ(rechnungen->ClientKundenID(), 501);
    ASSERT_GT(rechnungen->ClientView->viewRowCount(), 0);
    EXPECT_EQ(rechnungen->ClientView->cellText(0, QStringLiteral("NAME1")), QStringLiteral("Kunde A"));
    EXPECT_EQ(host_->published.size(), veroeffentlicht);
    grab(host_->mainPanel(), "kunden-rechnungen.png");
    // F8 in the invoices tab prints the invoice, not the customer's function
    int gedruckt = 0;
    // The result 1 again stands for a completed printout; only the count matters here.
    VorgaengeDienste().Vorgangsdruck_Rechnung = [&gedruckt](bool, bool, bool) { return ++gedruckt, 1; };
    {
        ui::test::MessageScript m;
        // the list claims the key before the window's shortcuts see it, then runs its action
        QKeyEvent anspruch(QEvent::ShortcutOverride, Qt::Key_F8, Qt::NoModifier);
        // A new QKeyEvent starts out accepted. It is set to ignored first, so that isAccepted()
        // below proves the list really claimed the key.
        anspruch.ignore();
        QCoreApplication::sendEvent(rechnungen->ClientView, &anspruch);
        EXPECT_TRUE(anspruch.isAccepted());
        // The key press itself is sent separately, because sendEvent() delivers the events one by
        // one and the override alone runs no action.
        QKeyEvent taste(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QCoreApplication::sendEvent(rechnungen->ClientView, &taste);
    }
    VorgaengeDienste().Vorgangsdruck_Rechnung = nullptr;
    EXPECT_EQ(gedruckt, 1);
    kunden.PageControlDetails->setActivePageIndex(0);
    // Switching to another tab ends client mode, so the hidden list no longer belongs to a
    // customer.
    EXPECT_EQ(rechnungen->ClientKundenID(), 0);
    // The shared TearDown frees only the TListe frame of this fixture, so the partner lists are
    // released here, while the host they were built on still exists.
    PartnerListenFreigeben();
}

} // namespace
