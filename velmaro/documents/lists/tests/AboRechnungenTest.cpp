// The recurring invoices on a copy of the client database, offscreen with a stand-in main
// window: the series dialog with its base invoice and next due date, the invoice search, and
// the series list with its states and the generation of the due series it shows.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/testing/KopfTest.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/lists/tests/ListenFrameTest.h"
#include "velmaro/documents/lists/uFormVorgangSerie.h"
#include "velmaro/documents/lists/uFrameABOVorgaenge.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>

namespace {

using namespace vorgang_test;

// Fixture that gives each test four invoices, each the 1:1 result of its own order, ready to serve
// as the base of a series. Tests add series rows through serie() and then open either the dialog
// or the list; series rows must exist before aktivieren() where the list is expected to show them.
class AboRechnungenTest : public vorgang_test::ListenFrameTest<KopfTest, TFrameABOVorgaenge>
{
protected:
    // Order matters: the database comes up first, then the service hooks are replaced, then the
    // invoices are made through the real delivery and invoice engine, and the main window is built
    // last.
    void SetUp() override
    {
        KopfTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be checked here before anything touches the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Copies the whole hook table before the first replacement; aufraeumen() puts this copy
        // back, so a test may overwrite further hooks without resetting them itself.
        vorher_ = VorgaengeDienste();
        VorgaengeDienste().BestellVorschlagAusAuftragErzeugen = [](int, fb::Transaction&, bool) { return 0; };
        // Replaces the invoice print with a counter that reports 1, so generating invoices needs
        // no printer and a test can check how often printing was asked for.
        VorgaengeDienste().Vorgangsdruck_Rechnung = [this](bool, bool, bool) {
            ++gedruckt;
            return 1;
        };
        VorgangSerieRegistrieren();
        // Orders 8601 to 8604 belong to "Kunde A" to "Kunde D"; basis[i] holds the ID of the
        // invoice, not of the order.
        for (int i = 0; i < 4; ++i) {
            basis[i] = basisRechnung(8601 + i, QStringLiteral("Kunde %1").arg(QChar(u'A' + i)));
            if (HasFatalFailure())
                return;
        }
        // The user group is global state, so the old value is kept for aufraeumen(). Group 20 is
        // the default for these tests; the deletion test switches to 10, where deleting is
        // refused.
        gruppe_ = Global->User->Group;
        Global->User->Group = 20;
        // Points the settings path at the fixture's own folder, so what the dialogs store there,
        // such as a chosen search column, does not mix with other settings.
        einstellungen_ = Global->Pfade->Settings;
        Global->Pfade->Settings = ordner_.path();
        hostAnlegen(1000, 520);
    }
    // Puts back the globals that SetUp() changed. The null check covers a setup that ended before
    // the global objects existed.
    void aufraeumen() override
    {
        if (Global && Global->User) {
            Global->User->Group = gruppe_;
            Global->Pfade->Settings = einstellungen_;
        }
        VorgaengeDienste() = vorher_;
        DataModuleVorgangsFunktionenFreigeben();
    }
    // an order delivered and invoiced completely: its invoice is a 1:1 invoice
    int basisRechnung(int auftrag, const QString& name)
    {
        // The chained arg() calls fill every %1 with the order number first and then %2 with the
        // name. The line is consistent in itself: 2 pieces at 10 net make 20, 23.8 gross, and a
        // profit of 2 * (10 - 6) = 8. Nothing is delivered yet, so the complete delivery below
        // takes both pieces.
        sql(QStringLiteral(
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, DELDATE, CUSTID, CUSTKIND, NAME1, "
            "PAYCONDITION, ORDERDELSTATE, LOCATION) values (%1, %1, 2, '2026-01-17', '2026-01-17', 501, 1, '%2', "
            "12, 0, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTDESCR, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
            "DELINPUTAMOUNT, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, PURCHASEPRICE, VATCODE, TOTALNET, "
            "TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, TOTALGROSSPROFIT) values (%1, %1, %1, 1, 'Wartung', 2, 2, 0, 0, "
            "10, 10, 11.9, 11.9, 6, 1, 20, 20, 23.8, 23.8, 8);")
                .arg(auftrag)
                .arg(name));
        // The delivery note must come first, because the invoice is built from its ID and not from
        // the order.
        const int lieferschein = AuftragKomplettlieferung(auftrag, false, false, nullptr, false);
        EXPECT_GT(lieferschein, 0);
        const int rechnung = LieferscheinKomplettrechnung(lieferschein, false, nullptr, 1, 0);
        EXPECT_GT(rechnung, 0);
        // Fixes the invoice date so that expectations such as day 17 and the following due date do
        // not depend on the day the test runs. The name is what the invoice search and the list
        // search look for.
        sql(QStringLiteral("update MOV_INVOICES set INVDATE = '2026-01-17', NAME1 = '%2' where ID = %1")
                .arg(rechnung)
                .arg(name));
        return rechnung;
    }
    // a series on the invoice, due on naechste (invalid: run out)
    void serie(int id, int rechnung, const QDate& naechste)
    {
        // Writes the series and links the invoice to it. The base invoice names itself in
        // INVID_SERIESBASE, so a count of generated invoices has to leave out the base's own ID.
        // The day stays 17 whatever due date is passed, and an invalid date becomes an unquoted
        // null.
        sql(QStringLiteral("insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP, LASTEXEC, NEXTEXEC) "
                           "values (%1, %2, 17, 1, '2026-01-17', %3);"
                           "update MOV_INVOICES set INVID_SERIESBASE = ID, SERIESID = %1 where ID = %2;")
                .arg(id)
                .arg(rechnung)
                .arg(naechste.isValid() ? u'\'' + naechste.toString(Qt::ISODate) + u'\'' : QStringLiteral("null")));
    }

    // Invoice IDs by index: 0 is "Kunde A", 3 is "Kunde D".
    int basis[4] = {};
    // Number of calls to the replaced invoice print.
    int gedruckt = 0;
    // State from before SetUp(), written back by aufraeumen().
    TVorgaengeDienste vorher_;
    int gruppe_ = 0;
    QString einstellungen_;
};

TEST_F(AboRechnungenTest, ANewSeriesTakesItsDayFromTheBaseInvoiceAndMarksIt)
{
    ui::test::ModalScript dialoge;
    // The handler is registered before the call because VorgangSerieNeu() blocks in the modal
    // dialog; the script then drives the dialog from inside.
    dialoge.on(QStringLiteral("FormVorgangSerie"), [](QDialog& d) {
        auto& f = static_cast<TFormVorgangSerie&>(d);
        EXPECT_TRUE(f.ActionOK->isEnabled());
        // The base invoice is dated 2026-01-17, which gives day 17.
        EXPECT_EQ(f.SpinEditTag->value(), 17);
        d.resize(d.sizeHint());
        EXPECT_TRUE(d.grab().save(
            QString::fromStdString(testing_support::TestOutputFile("documents/more-lists", "dialog-abo.png"))));
        f.ActionOK->trigger();
    });
    const int neu = VorgangSerieNeu(basis[0], nullptr);
    ASSERT_GT(neu, 0);
    // The base invoice counts as the first execution, so LASTEXEC is its own date and NEXTEXEC
    // lies one month step later: 17 January becomes 17 February. A null END_DATE means no end was
    // entered.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_SERIES where ID = %1").arg(neu)),
        { { "INVID", basis[0] }, { "DAYOFMONTH", 17 }, { "MONTHSTEP", 1 }, { "LASTEXEC", QDate(2026, 1, 17) },
            { "NEXTEXEC", QDate(2026, 2, 17) }, { "END_DATE", QVariant() } });
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(basis[0])),
        { { "INVID_SERIESBASE", basis[0] }, { "SERIESID", neu } });
}

TEST_F(AboRechnungenTest, TheInvoiceSearchOffersNoInvoiceOfASeries)
{
    // Puts the first invoice into a series, which is what should keep it out of the search; the
    // other three stay free.
    serie(41, basis[0], QDate::currentDate());
    QList<int> angeboten;
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormVorgangSerie"), [this](QDialog& d) {
        auto& f = static_cast<TFormVorgangSerie&>(d);
        // Called with 0, the dialog starts without a base invoice, so OK stays disabled until one
        // has been picked.
        EXPECT_FALSE(f.ActionOK->isEnabled());
        // Opens the search as a second modal dialog on top of this one. Its handler runs before
        // trigger() returns, so the chosen invoice can be checked on the next line.
        f.ActionRechnungAuswaehlen->trigger();
        EXPECT_EQ(f.Daten.INVID, basis[1]);
        EXPECT_TRUE(f.ActionOK->isEnabled());
        f.ActionOK->trigger();
    });
    dialoge.on(QStringLiteral("FormRechnungSuche"), [&angeboten](QDialog& d) {
        auto& s = static_cast<TFormRechnungSuche&>(d);
        // Collects the offered IDs before any search text narrows the rows. AktuelleID() follows
        // the focus, hence the focusRow() for each row.
        for (int i = 0; i < s.View->viewRowCount(); ++i) {
            s.View->focusRow(i);
            angeboten << s.AktuelleID();
        }
        s.resize(900, 500);
        EXPECT_TRUE(s.grab().save(
            QString::fromStdString(testing_support::TestOutputFile("documents/more-lists", "rechnung-suche.png"))));
        // "Kunde B" in "Nachname/Firma"
        s.ComboBoxSpalte->setCurrentIndex(s.ComboBoxSpalte->findText(QStringLiteral("Nachname/Firma")));
        // A lower-case fragment from the middle of the name: "de b" is found in "Kunde B" only, so
        // the match ignores case and is not bound to the start.
        s.EditSuche->setText(QStringLiteral("de b"));
        s.Suchen();
        EXPECT_EQ(s.View->viewRowCount(), 1);
        s.ActionUebernehmen->trigger();
    });
    const int neu = VorgangSerieNeu(0, nullptr);
    ASSERT_GT(neu, 0);
    // the search column is kept for the next search
    dialoge.on(QStringLiteral("FormRechnungSuche"), [](QDialog& d) {
        auto& s = static_cast<TFormRechnungSuche&>(d);
        EXPECT_EQ(s.ComboBoxSpalte->currentText(), QStringLiteral("Nachname/Firma"));
        s.ActionAbbrechen->trigger();
    });
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    // A cancelled search returns -1000 rather than an invoice ID.
    EXPECT_EQ(RechnungAuswaehlen(t), -1000);
    t.rollback();
    EXPECT_FALSE(angeboten.contains(basis[0]));
    EXPECT_TRUE(angeboten.contains(basis[1]));
    EXPECT_EQ(zahl(QStringLiteral("select INVID from MOV_INVOICES_SERIES where ID = %1").arg(neu)), basis[1]);
}

TEST_F(AboRechnungenTest, ANewInvoiceNotSavedGivesNoBaseInvoice)
{
    // Makes sure an invoice with ID 1 really exists. Otherwise a dialog that took the reported 1
    // for an ID could go unnoticed, as there would be no such invoice to pick up.
    ASSERT_GT(zahl(QStringLiteral("select count(*) from MOV_INVOICES where ID = 1")), 0);
    // the editor commits the document transaction and is cancelled: the engine reports 1
    // without an invoice
    VorgaengeDienste().RechnungZeigen = [] {
        DataModuleVorgaenge->IB_TransactionVorgang.commitRetaining();
        return 0;
    };
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormVorgangSerie"), [](QDialog& d) {
        auto& f = static_cast<TFormVorgangSerie&>(d);
        f.ActionNeueRechnung->trigger();
        EXPECT_EQ(f.Daten.INVID, 0);
        EXPECT_FALSE(f.ActionOK->isEnabled());
        // without a base the cancel closes at once
        f.ActionAbbrechen->trigger();
    });
    // A result of 0 means no series was made, and the table must be empty as well because this
    // test creates none by hand.
    EXPECT_EQ(VorgangSerieNeu(0, nullptr), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_SERIES")), 0);
}

// Inside a caller's transaction the dialog works behind a savepoint: OK leaves the series to
// the caller's commit or rollback, a cancel takes back nothing the caller wrote before.
TEST_F(AboRechnungenTest, InACallersTransactionTheDialogKeepsToItsSavepoint)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    // Runs a statement inside the caller's transaction, so it sees changes not yet committed. It
    // returns the first column, or -1 for a statement without a row, such as the update below.
    const auto imAufrufer = [&t](const QString& sql) {
        fb::Statement s(t.connection(), &t);
        s.setSql(sql);
        s.execute();
        return s.hasRow() ? s.fields(0).asInteger() : -1;
    };
    // Written before the dialog opens and left uncommitted; it is the change that a rollback
    // reaching too far would lose.
    imAufrufer(QStringLiteral("update MOV_INVOICES set NAME1 = 'Vom Aufrufer' where ID = %1").arg(basis[3]));
    const QString vomAufrufer
        = QStringLiteral("select count(*) from MOV_INVOICES where ID = %1 and NAME1 = 'Vom Aufrufer'").arg(basis[3]);

    ui::test::ModalScript dialoge;
    dialoge.on(
        QStringLiteral("FormVorgangSerie"), [](QDialog& d) { static_cast<TFormVorgangSerie&>(d).ActionOK->trigger(); });
    const int neu = VorgangSerieNeu(basis[0], &t);
    ASSERT_GT(neu, 0);
    const QString serie = QStringLiteral("select count(*) from MOV_INVOICES_SERIES where ID = %1").arg(neu);
    // Both checks run inside the caller's transaction: the new series is visible there, and the
    // earlier update is still in place after OK.
    EXPECT_EQ(imAufrufer(serie), 1);
    EXPECT_EQ(imAufrufer(vomAufrufer), 1);

    dialoge.on(QStringLiteral("FormVorgangSerie"),
        [](QDialog& d) { static_cast<TFormVorgangSerie&>(d).ActionAbbrechen->trigger(); });
    // The cancelled second dialog must undo only its own work. The caller's transaction stays
    // started, and both the first series and the earlier update survive.
    EXPECT_EQ(VorgangSerieNeu(0, &t), 0);
    EXPECT_TRUE(t.started());
    EXPECT_EQ(imAufrufer(serie), 1);
    EXPECT_EQ(imAufrufer(vomAufrufer), 1);

    // nothing was committed on the caller's behalf
    t.rollback();
    // After the rollback both are gone, which they could not be if the dialog had committed on its
    // own.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_SERIES")), 0);
    EXPECT_EQ(zahl(vomAufrufer), 0);
}

TEST_F(AboRechnungenTest, TheListShowsTheStatesAndGeneratesOnlyTheDueSeriesShown)
{
    const QDate heute = QDate::currentDate();
    // One series for each case: 51 is due today, 52 has no next date and so has run out, 53 is due
    // in 30 days, and 54 was due yesterday.
    serie(51, basis[0], heute);
    serie(52, basis[1], QDate());
    serie(53, basis[2], heute.addDays(30));
    serie(54, basis[3], heute.addDays(-1));
    TFrameABOVorgaenge& f = aktivieren();
    EXPECT_EQ(host_->title(), QStringLiteral("Abo-Rechnungen (4 Einträge)"));
    ui::GridView& v = *f.HauptView;
    struct Fall
    {
        int id;
        const char* status;
        // Whether the action for the next invoice is enabled. Only the series that has run out
        // lacks it; a waiting one may be invoiced early.
        bool naechste;
    };
    for (const Fall& fall : { Fall { 51, "Fällig", true }, Fall { 52, "Abgelaufen", false },
             Fall { 53, "Wartend", true }, Fall { 54, "Fällig", true } }) {
        SCOPED_TRACE(fall.id);
        ASSERT_TRUE(v.focusKey(fall.id));
        EXPECT_EQ(v.cellText(v.focusedRow(), QStringLiteral("xSTATUS")), QString::fromUtf8(fall.status));
        EXPECT_EQ(f.ActionNaechsteRechnung->isEnabled(), fall.naechste);
    }
    EXPECT_TRUE(f.ActionAlleFaelligen->isEnabled());
    ASSERT_TRUE(v.focusKey(51));
    f.ActionDetails->trigger();
    EXPECT_EQ(f.RechnungenView->viewRowCount(), 1);
    host_->mainPanel()->show();
    EXPECT_TRUE(host_->mainPanel()->grab().save(
        QString::fromStdString(testing_support::TestOutputFile("documents/more-lists", "frame-abo.png"))));
    // The second trigger closes the details again before the search starts.
    f.ActionDetails->trigger();

    // the search leaves series 51 of "Kunde A" (due) and no other due one
    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findText(QStringLiteral("Nachname/Firma")));
    f.RzEditSucheingabe->setText(QStringLiteral("Kunde A"));
    ASSERT_TRUE(f.Suchen());
    EXPECT_EQ(host_->title(), QStringLiteral("Abo-Rechnungen (1 Eintrag)"));
    f.AlleFaelligen();
    // Counts the generated invoices of a base. The second condition leaves out the base itself,
    // which carries its own ID in INVID_SERIESBASE.
    const QString erzeugt
        = QStringLiteral("select count(*) from MOV_INVOICES where INVID_SERIESBASE = %1 and ID <> %1");
    // Series 54 is due too, but the search has hidden it, so it gets no invoice and the print hook
    // is called just once.
    EXPECT_EQ(zahl(erzeugt.arg(basis[0])), 1);
    EXPECT_EQ(zahl(erzeugt.arg(basis[3])), 0);
    EXPECT_EQ(gedruckt, 1);
    // one step each: the generated series is due no more, the other one still is
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_SERIES where ID = 51 and NEXTEXEC > "
                                  "current_date")),
        1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_SERIES where ID = 54 and NEXTEXEC < "
                                  "current_date")),
        1);
}

TEST_F(AboRechnungenTest, TheNextInvoiceOfAWaitingSeriesIsMadeForItsDueDateAndOpened)
{
    // Thirty days ahead keeps the series waiting, so the invoice is made before its date.
    const QDate faellig = QDate::currentDate().addDays(30);
    serie(71, basis[2], faellig);
    int gezeigt = 0;
    // Catches the ID that the list asks to have opened, which is also the only handle on the new
    // invoice.
    VorgaengeDienste().FrameRechnungenRechnungAnzeigen = [&gezeigt](int id) { gezeigt = id; };
    TFrameABOVorgaenge& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(71));
    ASSERT_TRUE(f.ActionNaechsteRechnung->isEnabled());
    f.ActionNaechsteRechnung->trigger();
    ASSERT_GT(gezeigt, 0);
    // The invoice carries the due date of the series, not today's date, although it is made early.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(gezeigt)),
        { { "INVID_SERIESBASE", basis[2] }, { "SERIESID", 71 }, { "DESIRED_SERIESEXECDATE", faellig } });
}

TEST_F(AboRechnungenTest, AClerkCannotDeleteASeries)
{
    serie(61, basis[0], QDate::currentDate());
    // Set before the list is activated, so the actions are enabled for this group from the start.
    Global->User->Group = 10;
    TFrameABOVorgaenge& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(61));
    EXPECT_FALSE(f.ActionLoeschen->isEnabled());
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sie haben keine Berechtigung"), ui::Ok);
        // Calls the method directly, past the disabled action, to show that the permission is
        // checked there as well.
        f.Loeschen();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_SERIES where ID = 61")), 1);
}

} // namespace
