// The statement screens on a copy of the client database: the booking-category picker, the
// income and expense position editor and the statement-line dialog "Buchung". What was
// committed is read through a second attachment; each window is grabbed.
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"
#include "velmaro/banking/workbench/uFO_KontoAuswaehlen01.h"
#include "velmaro/banking/workbench/uFO_KontoUmsatzBearbeiten01.h"
#include "velmaro/banking/workbench/uFO_KontoUmsatzDetailEinAusgabe01.h"
#include "velmaro/banking/workbench/uFrameKontenbewegungen.h"
#include "velmaro/banking/workbench/uKategorieAuswahl.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/SortFilterModel.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <set>

using namespace banking;

namespace {

// Booking year of the chart rows and, through SetUp, of the application parameters. The two have
// to agree, while account 4003 is put one year earlier so that the picker has a row of another
// year to leave out.
constexpr int Jahr = 2031;
constexpr int Hausbank = 9101; // kept by hand, booking account 1800
// The same ID stands as the literal 601 in vorlagenDaten, just as Hausbank stands there as 9101.
// Change the constant and the literal together, or the invoices and lines made by the helpers
// refer to rows that are not there.
constexpr int KundeA = 601;

// Folder for the window pictures: the value of VELMARO_TEST_OUTPUT if that variable is set, else
// the temp folder. mkpath also succeeds when the folder already exists, so calling this once per
// picture is fine.
QString ausgabeOrdner()
{
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(ordner);
    return ordner;
}

void grab(QWidget& w, const char* name)
{
    // EXPECT records a picture that could not be written as a failure but lets the test go on, so
    // the checks after it still run.
    EXPECT_TRUE(ui::test::grabTo(&w, ausgabeOrdner() + u'/' + QLatin1String(name)));
}

} // namespace

// Base fixture for the statement screens. vorlagenDaten adds SQL to the template data, the small
// writers umsatz, rechnung and position put rows in for one test, dm opens a data module on a
// line, and zeilen reads back what was committed. The derived fixtures extend the same chain and
// call their base class in SetUp, TearDown and vorlagenDaten.
class WorkbenchTest : public core_testing::ClientDatenbankTest
{
protected:
    QString vorlagenDaten() const override
    {
        // "update or insert ... matching (ID)" overwrites an account 9101 that the base data may
        // already hold, where a plain insert would fail on the duplicate key.
        QString s = QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (601, 10601, 'Anna Amsel');"
            "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE, FINANCIALACCOUNT, "
            "CUSTACCNO, BANKCODE) values (9101, 2, 1, 'Hausbank', 0, 1800, '123456', '10020030') matching (ID);");
        // account, text, kind, priority, version, year, VAT rate
        struct Konto
        {
            int id;
            const char* text;
            const char* art;
            int prio, version, jahr;
            double mwst;
        };
        // Each group of rows serves one rule of the picker. 12, 120, 129, 1200 and 1299 share the
        // leading digits 12, with 13 as the neighbour that must drop out. 4000 and 4001 have the
        // priorities 0 and 3, 4002 has version 0 and 4003 another year, and none of these four may
        // be listed. 4300 and 4400 differ in VAT rate and priority.
        const Konto konten[] = { { 12, "Kasse Nebenstelle", "Geld", 1, 1, Jahr, 0 },
            { 120, "Postbank", "Geld", 2, 1, Jahr, 0 }, { 129, "Sparkonto", "Geld", 1, 1, Jahr, 0 },
            { 1200, "Bank alt", "Geld", 2, 1, Jahr, 0 }, { 1299, "Festgeld", "Vermögen", 1, 1, Jahr, 0 },
            { 13, "Schecks", "Geld", 1, 1, Jahr, 0 }, { 1800, "Hausbank", "Geld", 1, 1, Jahr, 0 },
            { 4400, "Erlöse 19 %", "Einnahme", 1, 1, Jahr, 19 }, { 4300, "Erlöse 7 %", "Einnahme", 2, 1, Jahr, 7 },
            { 4930, "Bürobedarf", "Ausgabe", 1, 1, Jahr, 19 }, { 4000, "Ohne Priorität", "Ausgabe", 0, 1, Jahr, 0 },
            { 4001, "Priorität drei", "Ausgabe", 3, 1, Jahr, 0 }, { 4002, "Alte Fassung", "Ausgabe", 1, 0, Jahr, 0 },
            { 4003, "Anderes Jahr", "Ausgabe", 1, 1, Jahr - 1, 0 } };
        // arg fills the lowest marker left, so the calls have to follow the marker numbers. Both
        // texts go in with one call. The percent sign in 'Erlöse 19 %' survives the later calls
        // because no digit follows it, so it is not taken for a marker.
        for (const Konto& k : konten)
            s += QStringLiteral("insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, CATEGORY, PRIORITY, "
                                "TERNVERSION, VATDEFAULT) values (%1, %2, '%3', '%4', %5, %6, %7);")
                     .arg(k.id)
                     .arg(k.jahr)
                     .arg(QString::fromUtf8(k.text), QString::fromUtf8(k.art))
                     .arg(k.prio)
                     .arg(k.version)
                     .arg(k.mwst, 0, 'f', 2);
        // The base data comes first, so the rows added here can build on it and overwrite it.
        return ClientDatenbankTest::vorlagenDaten() + s;
    }
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only. Without
        // this test the lines below would run on globals that may not have been set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        Global->User->ID = 7;
        Global->Location->ID = 1000;
        Global->Anwendungsparameter->AktuellesBuchungsjahr = Jahr;
        // These settings give the VAT codes in the tests their meaning: code 1 is 19 %, code 2 is
        // 7 %, and code 1 is the default. An account with VATDEFAULT 7, such as 4300, therefore
        // leads to code 2, and 4930 with 19 leads to code 1.
        Global->Anwendungsparameter->MehrwertSteuerSatz1 = 19;
        Global->Anwendungsparameter->MehrwertSteuerSatz2 = 7;
        Global->Anwendungsparameter->StandardMwStSatz = 1;
    }
    void TearDown() override
    {
        // The data module works on the main connection, so it goes before the base class tears its
        // part down. GoogleTest also calls TearDown after a skipped SetUp; dm_ is then empty and
        // reset does nothing.
        dm_.reset();
        FO_ZahlungenDMFreigeben();
        ClientDatenbankTest::TearDown();
    }

    // a line of the house bank
    void umsatz(int id, double betrag, const QString& text = {}, int zuordnung = 0,
        const QString& datum = QStringLiteral("2031-03-10")) const
    {
        // Marker %3 stands twice, so one arg call sets booking date and value date to the same
        // day. The 'f' format writes 20 as 20.00 with a point in any locale, as SQL needs it. For
        // zuordnung the tests use 0 for an open line, 1 for an assigned one and 2 for a partly
        // assigned one.
        sql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, BOOKINGDATE, VALUTADATE, AMOUNT, "
                           "PAYMENTTEXT, ALLOCATION, RECIEVERNAME, CATEGORY) values (%1, %2, '%3', '%3', %4, '%5', "
                           "%6, 'Max Muster', 'Keine');")
                .arg(id)
                .arg(Hausbank)
                .arg(datum)
                .arg(betrag, 0, 'f', 2)
                .arg(text)
                .arg(zuordnung));
    }
    void rechnung(int id, double brutto) const
    {
        // The ID doubles as the invoice number, which is how a payment text such as "RE 4711" can
        // find the row. PAYSTATE starts at 10; the tests later expect 30 once the gross total is
        // covered and 20 after a part payment.
        sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, TOTALGROSS, PAYSTATE, LOCKED, "
                           "LOCATION) values (%1, %1, '2031-03-01', %2, 'Anna Amsel', %3, 10, 10, 1);")
                .arg(id)
                .arg(KundeA)
                .arg(brutto, 0, 'f', 2));
    }
    // a payment row of a line: invoice (0 none), customer (0 none), account, VAT, amount
    void position(int id, int zeile, int rechnungID, int kunde, int konto, int mwst, double betrag) const
    {
        // Turns 0 into the SQL word null, so that "no invoice", "no customer" and "no account"
        // reach the reference columns as null and not as a row with ID 0.
        auto n = [](int v) { return v ? QString::number(v) : QStringLiteral("null"); };
        // The row's ID is also written as MAINPAYMENTID, which makes each row its own payment
        // group, like the rows the position editor writes. ACCOUNTNOID always gets the house bank,
        // whatever line the row belongs to.
        sql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, BANKINGPAYMENTID, INVID, CUSTID, ACCOUNTNO, "
                           "VATCODE, AMOUNT, ACCOUNTNOID, PAYDATE) values (%1, %1, %2, %3, %4, %5, %6, %7, %8, "
                           "'2031-03-10');")
                .arg(id)
                .arg(zeile)
                .arg(n(rechnungID), n(kunde), n(konto))
                .arg(mwst)
                .arg(betrag, 0, 'f', 2)
                .arg(Hausbank));
    }
    // dm_ owns the module, so the returned reference holds only until the next call of dm or until
    // TearDown. A failed check here is recorded but does not stop the caller.
    TFO_KontoUmsatzBearbeitenDM& dm(int zeile)
    {
        dm_ = std::make_unique<TFO_KontoUmsatzBearbeitenDM>(DataModuleMain->IB_ConnectionMain);
        EXPECT_EQ(dm_->TransaktionSetzen(nullptr), 1);
        EXPECT_TRUE(dm_->UmsatzLaden(zeile));
        dm_->BankverbindungLesen(true);
        return *dm_;
    }
    std::vector<std::vector<QVariant>> zeilen(const QString& select) const
    {
        // Values come back as QVariant, so a database null stays visible through isNull and is not
        // mistaken for 0 or an empty text. Columns are addressed by their place in the select, so
        // changing a select means renumbering the indexes in the checks below it.
        auto c = zweiteVerbindung();
        std::vector<std::vector<QVariant>> ergebnis;
        {
            // The inner block ends the cursor's life before the commit that follows, so no cursor
            // is left open on the transaction when it ends.
            fb::Cursor q(*c);
            q.setSql(select);
            for (q.open(); !q.eof(); q.next()) {
                std::vector<QVariant> z;
                for (int i = 0; i < q.fieldCount(); ++i)
                    z.push_back(q.fields(i).value());
                ergebnis.push_back(z);
            }
            q.close();
        }
        c->defaultTransaction().commit();
        return ergebnis;
    }
    std::unique_ptr<TFO_KontoUmsatzBearbeitenDM> dm_;
};

// ---- the booking-category picker

namespace {

// the accounts the picker's view shows (filters applied), in view order of the data rows
std::vector<int> gezeigteKonten(TFO_KontoAuswaehlen01& f)
{
    std::vector<int> konten;
    // Reads the sort and filter model, not the rows behind it, so a row the filter drops is
    // missing from the result. EditRole yields the raw number where the display text could be
    // formatted.
    ui::SortFilterModel* m = f.cxGridKontenDBTableView1->sortFilterModel();
    const int spalte = f.cxGridKontenDBTableView1->columnIndex(QStringLiteral("ID"));
    for (int r = 0; r < m->rowCount(); ++r)
        konten.push_back(m->index(r, spalte).data(Qt::EditRole).toInt());
    return konten;
}

} // namespace

TEST_F(WorkbenchTest, PickerListsTheCurrentChartAndFiltersInTheModel)
{
    // The picker blocks its caller while it is open, so the script has to be in place before
    // KontoAuswaehlenAnzeigen is called at the end of the test. The checks in the handler run
    // while the dialog is up, and the last trigger closes it.
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoAuswaehlen01"), [](QDialog& d) {
        auto& f = static_cast<TFO_KontoAuswaehlen01&>(d);
        const auto alle = gezeigteKonten(f);
        const std::set<int> gelistet(alle.begin(), alle.end());
        // Nine of the fourteen accounts remain: 1800 is left out by the third argument of the call
        // below, and 4000 to 4003 fail on priority, version or year. Comparing sets keeps the sort
        // order out of this check.
        EXPECT_EQ(gelistet, (std::set<int> { 12, 120, 129, 1200, 1299, 13, 4400, 4300, 4930 }));
        grab(d, "kategorie-waehlen.png");
        // "12" lists 12, 120 to 129, 1200 to 1299 and nothing else
        f.EditGeheZuKonto->setText(QStringLiteral("12"));
        f.FilterAnwenden();
        const auto zwoelf = gezeigteKonten(f);
        EXPECT_EQ(std::set<int>(zwoelf.begin(), zwoelf.end()), (std::set<int> { 12, 120, 129, 1200, 1299 }));
        EXPECT_TRUE(f.ActionUebernehmen->isEnabled()); // the first data row is focused
        grab(d, "kategorie-waehlen-12.png");
        // a quote in the text is a character like any other: no match, no error
        f.EditGeheZuKonto->clear();
        // The number field is emptied first. With "12" still in it, an empty list would prove
        // nothing about the text search.
        f.EditSucheImText->setText(QStringLiteral("O'Neil"));
        f.FilterAnwenden();
        EXPECT_TRUE(gezeigteKonten(f).empty());
        // With no row left there is nothing to take, so the action has to be disabled again after
        // it was enabled for the list of "12".
        EXPECT_FALSE(f.ActionUebernehmen->isEnabled());
        // "?" stands for one character
        f.EditSucheImText->setText(QStringLiteral("erl?se 7"));
        f.FilterAnwenden();
        // The "?" takes the place of the "ö", and the lower-case "e" still finds "Erlöse", so case
        // does not matter. "Erlöse 19 %" is no match because the 7 has to follow the blank. The
        // one remaining row is also the one the next trigger takes.
        EXPECT_EQ(gezeigteKonten(f), std::vector<int> { 4300 });
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionUebernehmen")));
    });
    int konto = 0;
    QString text;
    // 1800 is the account to leave out, and the two flags permit the special choices, split
    // booking and customer payment. Both start values differ from the expected result, so the
    // checks below prove that the picker wrote them.
    EXPECT_EQ(KontoAuswaehlenAnzeigen(konto, text, 1800, true, true), 1);
    EXPECT_EQ(konto, 4300);
    EXPECT_EQ(text, QStringLiteral("Erlöse 7 %"));
}

TEST_F(WorkbenchTest, PickerSpecialChoicesAndHiddenButtons)
{
    struct Fall
    {
        const char* aktion;
        bool erlaubt;
        int ergebnis, konto;
        const char* text;
    };
    // A choice returns 1 and writes both outputs. "Keine" gives account 0, while split booking and
    // customer payment give -3 and -2, which no account of the chart uses. Cancelling returns 0
    // and must leave the caller's 4400 and "vorher" as they were.
    const Fall faelle[]
        = { { "ActionKeine", false, 1, 0, "Keine" }, { "ActionSplittbuchung", true, 1, -3, "Splittbuchung" },
              { "ActionZahlungVomKunden", true, 1, -2, "Zahlung vom Kunden" },
              { "ActionAbbrechen", false, 0, 4400, "vorher" } };
    for (const Fall& fall : faelle) {
        // Adds the action's name to failure messages, since all four cases run through the same
        // lines.
        SCOPED_TRACE(fall.aktion);
        ui::test::ModalScript modals;
        // The handler holds fall by reference. That works because the dialog opens and closes
        // within the same pass of the loop.
        modals.on(QStringLiteral("FO_KontoAuswaehlen01"), [&fall](QDialog& d) {
            auto& f = static_cast<TFO_KontoAuswaehlen01&>(d);
            EXPECT_EQ(f.ActionSplittbuchung->isVisible(), fall.erlaubt);
            // the entry account is focused; a hidden special button ignores its key
            int konto = 0;
            QString text;
            EXPECT_TRUE(f.GewaehlteZeile(konto, text));
            EXPECT_EQ(konto, 4400);
            if (!fall.erlaubt) {
                // If F3 or F4 still worked with its button hidden, the dialog would close here
                // with a special choice, and the trigger of the case's own action would come too
                // late.
                ui::test::pressKey(f.cxGridKontenDBTableView1, Qt::Key_F3);
                ui::test::pressKey(f.cxGridKontenDBTableView1, Qt::Key_F4);
                EXPECT_TRUE(d.isVisible());
            }
            EXPECT_TRUE(ui::test::trigger(d, QString::fromLatin1(fall.aktion)));
        });
        // 4400 is in the chart, so the picker can focus it on opening, and it doubles as the value
        // that has to survive the cancelled case.
        int konto = 4400;
        QString text = QStringLiteral("vorher");
        EXPECT_EQ(KontoAuswaehlenAnzeigen(konto, text, 1800, fall.erlaubt, fall.erlaubt), fall.ergebnis);
        EXPECT_EQ(konto, fall.konto);
        EXPECT_EQ(text, QString::fromUtf8(fall.text));
    }
}

// ---- the income and expense position editor

TEST_F(WorkbenchTest, IncomeExpenseRowChecksAndOwnPaymentGroups)
{
    // The line of 80 is later split into 50 and -30. These two do not add up to 80, and the editor
    // accepts them all the same: it checks a single row, not the line's total.
    umsatz(800, 80);
    TFO_KontoUmsatzBearbeitenDM& m = dm(800);
    m.FibuKontoGeldkonto = 1800;
    {
        // The first OK is pressed with amount 0, the second with 50 but still without a category.
        // As the category is missing both times and the first OK names the amount, the amount is
        // the check that comes first.
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Sie müssen den Betrag eingeben!"), ui::Ok);
        boxen.expect(QStringLiteral("Sie müssen eine Kategorie angeben!"), ui::Ok);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzDetailEinAusgabe01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailEinAusgabe01&>(d);
            // The second argument of NeueEinAusgabe, 30, is only a proposal for the amount. The
            // row saved in the end has 50.
            EXPECT_DOUBLE_EQ(f.cxDBCalcEditBetrag->value(), 30);
            f.cxDBCalcEditBetrag->setValue(0);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
            f.cxDBCalcEditBetrag->setValue(50);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
            EXPECT_TRUE(d.isVisible());
            // an account with the reduced rate as default switches the VAT choice
            EXPECT_EQ(f.cxDBImageComboBoxMehrwertsteuer->currentData().toInt(), 1);
            // Setting the text looks the name up in the chart: it sets Kontonummer and, through
            // the account's default rate of 7, moves the VAT choice from code 1 to code 2.
            f.Kategorie->setText(QStringLiteral("Erlöse 7 %"));
            EXPECT_EQ(f.Kontonummer, 4300);
            EXPECT_EQ(f.cxDBImageComboBoxMehrwertsteuer->currentData().toInt(), 2);
            grab(d, "einnahme-ausgabe.png");
            // an account of priority 2 is found in the extended tree only
            f.Kategorie->PanelOeffnen();
            EXPECT_TRUE(f.Kategorie->RadioErweitert->isChecked());
            // An ASSERT leaves only this handler, not the whole test. It is used here because the
            // next line would otherwise read through a null item.
            ASSERT_NE(f.Kategorie->SichtbarerBaum()->currentItem(), nullptr);
            EXPECT_EQ(f.Kategorie->SichtbarerBaum()->currentItem()->text(0), QStringLiteral("Erlöse 7 %"));
            grab(*f.Kategorie->Panel, "kategorie-panel.png");
            // a group node cannot be taken
            f.Kategorie->SichtbarerBaum()->setCurrentItem(f.Kategorie->SichtbarerBaum()->topLevelItem(1));
            EXPECT_FALSE(f.Kategorie->ButtonKategorieOK->isEnabled());
            // Closing with false does not take over the tree's current item, so the name set
            // before the panel was opened has to be still there.
            f.Kategorie->PanelSchliessen(false);
            EXPECT_EQ(f.Kategorie->text(), QStringLiteral("Erlöse 7 %"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        EXPECT_EQ(NeueEinAusgabe(m, 30), 1);
    }
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Die Kategorie Miete existiert nicht!"), ui::Ok);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzDetailEinAusgabe01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailEinAusgabe01&>(d);
            // The name is put into the inner edit field, as typing would do, and then checked by
            // Pruefen. An unknown name brings up the message and falls back to "Keine"; it is not
            // kept as free text.
            f.Kategorie->Edit->setText(QStringLiteral("Miete"));
            f.Kategorie->Pruefen();
            EXPECT_EQ(f.Kategorie->text(), QStringLiteral("Keine"));
            f.Kategorie->setText(QStringLiteral("Bürobedarf"));
            // A negative amount fits an expense category, so the script expects no question about
            // the sign. Income categories do raise one, as the dialog tests below show.
            f.cxDBCalcEditBetrag->setValue(-30);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        EXPECT_EQ(NeueEinAusgabe(m, 30), 1);
    }
    // Both rows were entered through the same module. zeilen reads over another connection, so
    // this call has to come first or the new rows would not be seen.
    m.Abschliessen(true);
    const auto z = zeilen(QStringLiteral(
        "select ID, MAINPAYMENTID, ACCOUNTNO, VATCODE, AMOUNT, INVID, CUSTID, NOTES, FINANCIALACCOUNTING from "
        "MOV_PAYMENTS where BANKINGPAYMENTID = 800 order by ID"));
    // ASSERT, as the checks after it index z[0] and z[1].
    ASSERT_EQ(z.size(), 2u);
    for (const auto& r : z) {
        EXPECT_EQ(r[1], r[0]); // each row is its own payment group
        // Columns 5 to 8 are invoice, customer, notes and the accounting mark. The editor must
        // leave them null, not fill them with 0 or an empty text.
        EXPECT_TRUE(r[5].isNull() && r[6].isNull() && r[7].isNull() && r[8].isNull());
    }
    EXPECT_NE(z[0][1], z[1][1]);
    // Ordering by ID puts the row entered first at z[0]: 4300 with code 2 and 50. The second is
    // 4930 with -30, and its code 1 follows from the account's default rate of 19.
    EXPECT_EQ(z[0][2].toInt(), 4300);
    EXPECT_EQ(z[0][3].toInt(), 2);
    EXPECT_DOUBLE_EQ(z[0][4].toDouble(), 50);
    EXPECT_EQ(z[1][2].toInt(), 4930);
    EXPECT_EQ(z[1][3].toInt(), 1);
    EXPECT_DOUBLE_EQ(z[1][4].toDouble(), -30);
}

// ---- the statement-line dialog "Buchung"

class BuchungTest : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        // Sets up the statement-line dialog for the tests below. TearDown empties
        // KontoUmsatzDialogAnzeigen again, so the next test in the same process does not start
        // with this one's dialog.
        KontoUmsatzDialogEinrichten();
    }
    void TearDown() override
    {
        KontoUmsatzDialogAnzeigen = nullptr;
        WorkbenchTest::TearDown();
    }
    // the frame's list as the navigation reads it: the committed lines in date order
    std::function<void(TFO_KontoUmsatzBearbeitenDM&)> liste(int fokusZeile)
    {
        // Stands in for the grid of the frame. The function returned here hangs two callbacks on
        // the data module: one delivers the list of lines with the focused index, the other moves
        // the focus. fokusZeile_ keeps the focus as a line ID, so the tests can read where
        // navigation has gone.
        fokusZeile_ = fokusZeile;
        return [this](TFO_KontoUmsatzBearbeitenDM& m) {
            // The lines are read from the database afresh on each call, so an assignment committed
            // while moving on shows up in the next list and the line can be skipped.
            m.UmsatzListeHolen = [this] {
                TFO_KontoUmsatzBearbeitenDM::TUmsatzListe l;
                for (const auto& z : zeilen(QStringLiteral("select ID, ALLOCATION from MOV_BANKINGPAYMENTS where "
                                                           "BANKACCOUNT = %1 order by BOOKINGDATE, ID")
                                                .arg(Hausbank))) {
                    // The index is taken before the line is appended, so the size of the list is
                    // the place this line is about to get. If the ID is not in the list, Fokus
                    // keeps its initial value.
                    if (z[0].toInt() == fokusZeile_)
                        l.Fokus = int(l.Zeilen.size());
                    // A null ALLOCATION becomes an empty optional and stays distinct from 0, the
                    // value of an open line.
                    l.Zeilen.append({ z[0].toInt(),
                        z[1].isNull() ? std::optional<short>() : std::optional<short>(short(z[1].toInt())) });
                }
                return l;
            };
            // Turns the index into an ID by reading the list again, so the index has to come from
            // a list that still has the same lines in the same order. The callback refers to m and
            // is stored in m.
            m.FokusSetzen = [this, &m](int index) { fokusZeile_ = m.UmsatzListeHolen().Zeilen[index].first; };
        };
    }
    int fokusZeile_ = 0;
};

TEST_F(BuchungTest, AcceptedSuggestionIsWrittenOnceAcrossNavigation)
{
    rechnung(4711, 119);
    // The dates put 901 between 900 and 902, so from the start both directions are open. 901 pays
    // 110 of the 119 of invoice 4711, and the missing 9 is what the suggestion calls Skonto.
    umsatz(900, 20, QStringLiteral("Miete"), 0, QStringLiteral("2031-03-09"));
    umsatz(901, 110, QStringLiteral("RE 4711 vom 3.5."), 0, QStringLiteral("2031-03-10"));
    umsatz(902, -5, QStringLiteral("Gebühr"), 0, QStringLiteral("2031-03-11"));
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [this](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        EXPECT_TRUE(f.PanelVorschlag->isVisible());
        EXPECT_EQ(f.LabelVorschlag->text(), QStringLiteral("Zahlung zur Rechnung-Nr.: 4711, Differenz als Skonto"));
        EXPECT_TRUE(f.ActionVorheriger->isEnabled());
        EXPECT_TRUE(f.ActionNaechster->isEnabled());
        grab(d, "buchung-vorschlag.png");
        // Moving on accepts the suggestion shown for 901 and commits it before 902 is loaded. That
        // commit is what makes the way back pass over 901.
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionNaechster")));
        EXPECT_EQ(fokusZeile_, 902);
        EXPECT_EQ(f.cxDBMemoVerwendung->toPlainText(), QStringLiteral("Gebühr"));
        // back skips the line just assigned
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionVorheriger")));
        EXPECT_EQ(fokusZeile_, 900);
        EXPECT_FALSE(f.ActionVorheriger->isEnabled());
        // OK is pressed on 900, which has no category and gets no rows. It must not write the
        // suggestion of 901 a second time either.
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
    // The call opens on 901 with navigation switched on by the third argument. liste(901) has to
    // name the same line, as it sets where in the list the dialog starts.
    EXPECT_EQ(KontenUmsatzBearbeiten(nullptr, 901, true, liste(901)), 1);
    const auto z = zeilen(QStringLiteral(
        "select AMOUNT, FINANCIALACCOUNTING from MOV_PAYMENTS where BANKINGPAYMENTID = 901 order by ID"));
    ASSERT_EQ(z.size(), 2u);
    // The payment of 110 and the discount of 9 are separate rows. Together they reach the gross
    // total of 119, so the invoice goes to PAYSTATE 30. FINANCIALACCOUNTING tells them apart: 0 on
    // the payment, 1 on the discount.
    EXPECT_DOUBLE_EQ(z[0][0].toDouble(), 110);
    EXPECT_EQ(z[0][1].toInt(), 0);
    EXPECT_DOUBLE_EQ(z[1][0].toDouble(), 9);
    EXPECT_EQ(z[1][1].toInt(), 1);
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 4711")), 30);
    EXPECT_EQ(zahl(QStringLiteral("select ALLOCATION from MOV_BANKINGPAYMENTS where ID = 901")), 1);
    // 900 and 902 were only visited, and passing through a line must not create payment rows.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID in (900, 902)")), 0);
}

TEST_F(BuchungTest, OneIncomeRowIsKeptOnlyWithItsAccountAndVat)
{
    struct Fall
    {
        int mwst;
        bool behalten;
    };
    // The line starts with one row on account 4400 with VAT code 1. Choosing code 1 again changes
    // nothing and keeps the row; choosing code 2 has to replace it with a new one.
    for (const Fall fall : { Fall { 1, true }, Fall { 2, false } }) {
        SCOPED_TRACE(fall.mwst);
        sql(QStringLiteral("delete from MOV_BANKINGPAYMENTS where ID = 910;"));
        umsatz(910, 119, QStringLiteral("Verkauf"), 1);
        // 9101 is the ID of the payment row here. It is also the number of the house bank, but in
        // another table, and the two have nothing to do with each other.
        position(9101, 910, 0, 0, 4400, 1, 119);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [&fall](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
            EXPECT_EQ(f.cxPopupEditKategorie->text(), QStringLiteral("Erlöse 19 %"));
            EXPECT_EQ(f.Kategoriecode(), 4400);
            EXPECT_TRUE(f.cxImageComboBoxMehrwertsteuer->isVisible());
            // The dialog is opened with false as its third argument, so there is no list to step
            // through and the navigation is hidden, not just disabled.
            EXPECT_FALSE(f.ActionVorheriger->isVisible());
            if (fall.behalten)
                grab(d, "buchung-einnahme.png");
            // The entry is looked up by its VAT code, so the test does not depend on the order of
            // the choices.
            f.cxImageComboBoxMehrwertsteuer->setCurrentIndex(f.cxImageComboBoxMehrwertsteuer->findData(fall.mwst));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        EXPECT_EQ(KontenUmsatzBearbeiten(nullptr, 910, false), 1);
        const auto z = zeilen(
            QStringLiteral("select ID, VATCODE, ACCOUNTNO, AMOUNT from MOV_PAYMENTS where BANKINGPAYMENTID = 910"));
        ASSERT_EQ(z.size(), 1u);
        // Compares two truth values: the row must still have ID 9101 when it is to be kept and
        // must have another ID when it is to be replaced. A plain check of the content could not
        // tell the two apart.
        EXPECT_EQ(z[0][0].toInt() == 9101, fall.behalten);
        EXPECT_EQ(z[0][1].toInt(), fall.mwst);
        EXPECT_EQ(z[0][2].toInt(), 4400);
        EXPECT_EQ(zahl(QStringLiteral("select ALLOCATION from MOV_BANKINGPAYMENTS where ID = 910")), 1);
    }
}

TEST_F(BuchungTest, PagesFollowTheRowsAndKeepThemUnlessConfirmed)
{
    rechnung(4712, 200);
    umsatz(920, 150, QStringLiteral("Zwei Dinge"), 1);
    position(9201, 920, 0, 0, 4400, 1, 100);
    position(9202, 920, 0, 0, 4300, 2, 50);
    umsatz(921, 200, QStringLiteral("RE 4712"), 1);
    position(9211, 921, 4712, KundeA, 0, 0, 200);
    {
        ui::test::MessageScript boxen;
        // The question comes up when the handler sets the category to "Keine", which would void
        // the two existing rows. The answer No has to bring "Splittbuchung" back.
        boxen.expect(QStringLiteral("ungültig"), ui::No);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
            EXPECT_EQ(f.cxPopupEditKategorie->text(), QStringLiteral("Splittbuchung"));
            EXPECT_EQ(f.PageControlZuordnung->currentWidget(), f.TabSheetSplitt);
            EXPECT_EQ(f.cxGridPositionen->rowCount(), 2);
            EXPECT_EQ(f.cxGridPositionen->item(0, 0)->text(), QStringLiteral("Einnahme/Ausgabe"));
            // The sum of the two rows, 100 and 50, shown with a decimal comma.
            EXPECT_EQ(f.LabelSumme->text(), QStringLiteral("150,00"));
            EXPECT_FALSE(f.ActionBearbeiten->isEnabled()); // an income row has no customer editor
            grab(d, "buchung-splitt.png");
            f.cxPopupEditKategorie->setText(QStringLiteral("Keine"));
            EXPECT_EQ(f.cxPopupEditKategorie->text(), QStringLiteral("Splittbuchung"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
        });
        EXPECT_EQ(KontenUmsatzBearbeiten(nullptr, 920, false), 0);
    }
    // Read after the dialog was cancelled: both rows must still be in the database.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 920")), 2);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        EXPECT_EQ(f.cxPopupEditKategorie->text(), QStringLiteral("Zahlung vom Kunden"));
        EXPECT_EQ(f.PageControlZuordnung->currentWidget(), f.TabSheetRechnungswahl);
        EXPECT_EQ(f.LabelRechnungNr->text(), QStringLiteral("4712"));
        EXPECT_EQ(f.LabelKunde->text(), QStringLiteral("Anna Amsel"));
        EXPECT_FALSE(f.PanelVorschlag->isVisible()); // a line with rows gets no suggestion
        grab(d, "buchung-kunde.png");
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    EXPECT_EQ(KontenUmsatzBearbeiten(nullptr, 921, false), 0);
}

TEST_F(BuchungTest, NewHandKeptLineTypedAndAssigned)
{
    ui::test::MessageScript boxen;
    // Raised by the first OK, when -25 stands against the income category "Erlöse 19 %". The
    // second OK follows with an expense category and has no box scripted for it.
    boxen.expect(QStringLiteral("negativen Betrag einer Einnahmenkategorie"), ui::No);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        // Built from the LABEL, CUSTACCNO and BANKCODE that vorlagenDaten gives the house bank.
        EXPECT_EQ(f.LabelKontobezeichnung->text(), QStringLiteral("Hausbank (Kto.: 123456, BLZ: 10020030)"));
        EXPECT_FALSE(f.cxDBTextEditEmpfaenger->isReadOnly());
        EXPECT_FALSE(f.cxDBTextEditBuchungsart->isVisible()); // not an online account
        // with amount 0 no category can be chosen
        EXPECT_FALSE(f.cxPopupEditKategorie->isEnabled());
        EXPECT_FALSE(f.ActionKontoWaehlen->isEnabled());
        f.cxDBTextEditEmpfaenger->setText(QStringLiteral("Bürohaus Becker"));
        f.cxDBMemoVerwendung->setPlainText(QStringLiteral("Papier"));
        f.cxDBCurrencyEditBetrag->setValue(-25);
        // Any amount other than 0 opens the category choice, negative ones included. The order
        // matters: amount first, then category, because assigning a category locks the amount.
        EXPECT_TRUE(f.cxPopupEditKategorie->isEnabled());
        EXPECT_EQ(f.cxDBCurrencyEditBetrag->text(), QStringLiteral("-25,00 EUR"));
        f.cxPopupEditKategorie->setText(QStringLiteral("Erlöse 19 %"));
        EXPECT_TRUE(f.cxDBCurrencyEditBetrag->isReadOnly()); // the amount is fixed once assigned
        grab(d, "buchung-neu.png");
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        EXPECT_TRUE(d.isVisible()); // "Nein" keeps the dialog open
        f.cxPopupEditKategorie->setText(QStringLiteral("Bürobedarf"));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
    // Returns the ID of the new line, which the select below needs to find it. A result of 0 or
    // less would mean that no line was written, hence the ASSERT.
    const int id = KontenUmsatzNeu(nullptr, Hausbank);
    ASSERT_GT(id, 0);
    const auto z = zeilen(
        QStringLiteral("select B.RECIEVERNAME, B.PAYMENTTEXT, B.AMOUNT, B.CATEGORY, B.ALLOCATION, "
                       "P.ACCOUNTNO, P.AMOUNT, P.VATCODE, B.VALUTADATE from MOV_BANKINGPAYMENTS B join MOV_PAYMENTS "
                       "P on (P.BANKINGPAYMENTID = B.ID) where B.ID = %1")
            .arg(id));
    // The join gives one result row per payment, so a single row shows both that the line was
    // assigned and that the refused first OK left no payment behind.
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0][0].toString(), QStringLiteral("Bürohaus Becker"));
    EXPECT_EQ(z[0][1].toString(), QStringLiteral("Papier"));
    EXPECT_DOUBLE_EQ(z[0][2].toDouble(), -25);
    EXPECT_EQ(z[0][3].toString(), QStringLiteral("Bürobedarf"));
    EXPECT_EQ(z[0][4].toInt(), 1);
    EXPECT_EQ(z[0][5].toInt(), 4930);
    EXPECT_DOUBLE_EQ(z[0][6].toDouble(), -25);
    // No VAT code was chosen in the dialog. Code 1 comes from the default rate of 19 of account
    // 4930.
    EXPECT_EQ(z[0][7].toInt(), 1);
    EXPECT_TRUE(z[0][8].isNull()); // an untouched booking date leaves the value date empty
}

TEST_F(BuchungTest, SplitRowsAddedByHandAndCustomerSuggestionOffset)
{
    // The line has 150, its only row 100, and it is marked 2 for partly assigned. The dialog has
    // to work out the missing 50 by itself.
    umsatz(930, 150, QStringLiteral("Zwei Posten"), 2);
    position(9301, 930, 0, 0, 4400, 1, 100);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        f.cxPopupEditKategorie->setText(QStringLiteral("Splittbuchung"));
        EXPECT_EQ(f.PageControlZuordnung->currentWidget(), f.TabSheetSplitt);
        // Opens the position editor on top of this dialog and returns when that editor is closed.
        // Its handler is registered further down, but still before the call that opens the first
        // dialog.
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionNeueEinAusgabe")));
        EXPECT_EQ(f.cxGridPositionen->rowCount(), 2);
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
    modals.on(QStringLiteral("FO_KontoUmsatzDetailEinAusgabe01"), [](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzDetailEinAusgabe01&>(d);
        // 150 of the line less the 100 already there.
        EXPECT_DOUBLE_EQ(f.cxDBCalcEditBetrag->value(), 50); // what the line still lacks
        f.Kategorie->setText(QStringLiteral("Bürobedarf"));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(KontenUmsatzBearbeiten(nullptr, 930, false), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 930")), 2);
    // 100 and 50 now cover the line, so ALLOCATION goes from 2 to 1.
    EXPECT_EQ(zahl(QStringLiteral("select ALLOCATION from MOV_BANKINGPAYMENTS where ID = 930")), 1);
    EXPECT_EQ(zeilen(QStringLiteral("select CATEGORY from MOV_BANKINGPAYMENTS where ID = 930"))[0][0].toString(),
        QStringLiteral("Splittbuchung"));

    // the amount does not fit invoice 4713: its customer is proposed and offset without a message
    rechnung(4713, 300);
    // 100 against an invoice of 300 is too far off to be taken for a payment less discount, unlike
    // the 110 against 119 in the navigation test. The suggestion therefore names the customer and
    // not the invoice.
    umsatz(931, 100, QStringLiteral("RE 4713"));
    ui::test::ModalScript kunde;
    kunde.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        EXPECT_EQ(f.LabelVorschlag->text(),
            QStringLiteral("Zahlung von Kunde Anna Amsel (Nr.: 10601), ggf. Rechnungen ausbuchen"));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(KontenUmsatzBearbeiten(nullptr, 931, false), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 931 and INVID = 4713 "
                                  "and AMOUNT = 100")),
        1);
    // 100 of 300 is paid and 200 stays open, so the invoice gets 20 and not 30.
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 4713")), 20);
}

TEST_F(BuchungTest, NextWithAFailingCheckStaysOnTheLine)
{
    umsatz(940, -25, QStringLiteral("Erstattung"), 0, QStringLiteral("2031-03-10"));
    // There has to be a later open line, or "next" would have nowhere to go and the test would not
    // reach the check.
    umsatz(941, 10, QStringLiteral("Danach"), 0, QStringLiteral("2031-03-11"));
    ui::test::MessageScript boxen;
    // The same question as for OK: -25 does not fit an income category. Answered No, it has to
    // stop the move as well.
    boxen.expect(QStringLiteral("negativen Betrag einer Einnahmenkategorie"), ui::No);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [this](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        f.cxPopupEditKategorie->setText(QStringLiteral("Erlöse 19 %"));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionNaechster")));
        // Focus and shown text are checked separately. Neither the list nor the dialog may have
        // moved on to 941.
        EXPECT_EQ(fokusZeile_, 940);
        EXPECT_EQ(f.cxDBMemoVerwendung->toPlainText(), QStringLiteral("Erstattung"));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    EXPECT_EQ(KontenUmsatzBearbeiten(nullptr, 940, true, liste(940)), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 940")), 0);
}

// ---- frame 34 "Kontenbewegungen"

class FrameTest : public BuchungTest
{
protected:
    // The template SQL below holds both IDs as literals, so they have to be changed there too.
    static constexpr int Giro = 9201, Tagesgeld = 9202;
    QString vorlagenDaten() const override
    {
        // The balance row is the starting point for the sums: 1000 on 1 January 2008, to which the
        // later lines of the account are added. The second account has STATE 0 and is therefore
        // shown as inactive.
        QString s = QStringLiteral(
            "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE, FINANCIALACCOUNT, "
            "BANKNAME, CUSTACCNO, BANKCODE) values (9201, 2, 1, 'Girokonto', 0, 1800, 'Sparkasse', '4711', "
            "'10020030') matching (ID);"
            "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (9202, 2, 0, "
            "'Zz Tagesgeld', 0) matching (ID);"
            "insert into MOV_BANKINGBALANCES (ID, BANKACCOUNT, BALANCEDATE, BEGINBALANCE, AMOUNT) values (1, 9201, "
            "'2008-01-01', 1, 1000);");
        // twelve lines on two accounts: date, amount, account, allocation
        struct Zeile
        {
            int id;
            const char* datum;
            double betrag;
            int konto, zuordnung;
        };
        // The lines sit on the edges the periods have to get right: 1004 on the first and 1008 on
        // the last day of March, 1009 just after it, and 1006 and 1007 on the same day. ALLOCATION
        // 2 on 1007 makes it the partly assigned line.
        const Zeile fixture[] = { { 1001, "2008-01-15", 200, Giro, 1 }, { 1002, "2008-02-03", -50, Giro, 1 },
            { 1003, "2008-02-20", 300, Giro, 0 }, { 1004, "2008-03-01", 100, Giro, 0 },
            { 1005, "2008-03-05", -20, Giro, 1 }, { 1006, "2008-03-10", -30.50, Giro, 0 },
            { 1007, "2008-03-10", 40, Giro, 2 }, { 1008, "2008-03-31", -10, Giro, 0 },
            { 1009, "2008-04-02", 5, Giro, 0 }, { 1010, "2008-03-02", 10, Tagesgeld, 0 },
            { 1011, "2008-03-15", -5, Tagesgeld, 0 }, { 1012, "2008-05-01", 7, Tagesgeld, 0 } };
        // One arg call fills all places of %1, so the ID also appears in the payment text. The
        // dialog tests recognise a line by it, for example "Zeile 1006".
        for (const Zeile& z : fixture)
            s += QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, BOOKINGDATE, AMOUNT, PAYMENTTEXT, "
                                "RECIEVERNAME, ALLOCATION, CATEGORY) values (%1, %2, '%3', %4, 'Zeile %1', "
                                "'Partner %1', %5, 'Keine');")
                     .arg(z.id)
                     .arg(z.konto)
                     .arg(QLatin1String(z.datum))
                     .arg(z.betrag, 0, 'f', 2)
                     .arg(z.zuordnung);
        return BuchungTest::vorlagenDaten() + s;
    }
    void SetUp() override
    {
        BuchungTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(1100, 560);
        FrameKontenbewegungenActivate(host_->mainPanel(), host_.get());
        f_ = FrameKontenbewegungenHalter().frame();
        // ASSERT, because the lines below use the frame at once.
        ASSERT_NE(f_, nullptr);
        // Pins the day the frame takes as today, so that the default periods do not move with the
        // calendar.
        f_->HeuteFest = QDate(2008, 3, 13);
        // KontoWaehlen takes a place in the list, not an ID, and the base data may hold further
        // accounts, so the place is searched for.
        for (int i = 0; i < f_->Konten.size(); ++i)
            if (f_->Konten[i].ID == Giro)
                f_->KontoWaehlen(i);
        // The frame was activated before its day was pinned. Choosing the tab afterwards works the
        // period out again from 13 March 2008.
        f_->ZeitraumTabWaehlen(TFrameKontenbewegungen::kVariabel);
    }
    void TearDown() override
    {
        // The frame sits in the host's panel, so it is released before the host, and the database
        // part of the base classes goes last. f_ must not be used after this call.
        FrameKontenbewegungenHalter().Freigeben();
        host_.reset();
        BuchungTest::TearDown();
    }
    // The IDs come in the order the grid shows them, so comparing them checks the period filter
    // and the sort order together.
    std::vector<int> ids() const
    {
        std::vector<int> v;
        ui::GridView* g = f_->cxGrid1DBTableViewZahlungseingaenge;
        for (int r = 0; r < g->viewRowCount(); ++r)
            v.push_back(g->cellValue(r, QStringLiteral("ID")).toInt());
        return v;
    }
    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
    // Not owned: the frame belongs to its holder, which releases it in TearDown.
    TFrameKontenbewegungen* f_ = nullptr;
};

// The subtitle names the bank data the account has, and nothing when it has none (never
// "(Bank: , Kto.: , BLZ: )").
TEST_F(FrameTest, TheSubtitleShowsOnlyTheBankDataTheAccountHas)
{
    struct Fall
    {
        const char* bank;
        const char* konto;
        const char* blz;
        const char* text;
    } faelle[] = {
        { "Sparkasse", "4711", "10020030", "(Bank: Sparkasse, Kto.: 4711, BLZ: 10020030)" },
        { "", "4711", "", "(Kto.: 4711)" },
        { "", "", "", "" },
    };
    // The bank data is changed in the frame's loaded list and not in the database. Choosing the
    // same index again then has to rebuild the subtitle even though the account has not changed.
    const int index = f_->KontoIndex;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        f_->Konten[index].Bankname = QString::fromUtf8(f.bank);
        f_->Konten[index].Kontonummer = QString::fromUtf8(f.konto);
        f_->Konten[index].Bankleitzahl = QString::fromUtf8(f.blz);
        f_->KontoWaehlen(index);
        EXPECT_EQ(f_->LabelUntertitel->text(), QString::fromUtf8(f.text));
    }
}

TEST_F(FrameTest, PeriodsBalancesAndRunningBalance)
{
    EXPECT_EQ(host_->title(), QStringLiteral("Kontenumsätze"));
    EXPECT_EQ(f_->LabelUntertitel->text(), QStringLiteral("(Bank: Sparkasse, Kto.: 4711, BLZ: 10020030)"));
    EXPECT_TRUE(f_->ComboBoxKonto->isVisibleTo(f_));
    // the default period ends today and starts a month before, plus a day
    EXPECT_EQ(f_->Von, QDate(2008, 2, 14));
    EXPECT_EQ(f_->Bis, QDate(2008, 3, 13));

    f_->ZeitraumTabWaehlen(TFrameKontenbewegungen::kMonat);
    // The index counts from 0, so 2 is March.
    f_->ComboBoxMonat->setCurrentIndex(2);
    f_->SpinEditMonatJahr->setValue(2008);
    EXPECT_EQ(f_->Von, QDate(2008, 3, 1));
    EXPECT_EQ(f_->Bis, QDate(2008, 3, 31));
    EXPECT_EQ(ids(), (std::vector<int> { 1004, 1005, 1006, 1007, 1008 }));
    // the opening balance is February's closing balance; the running balance is the hand sum
    EXPECT_EQ(f_->LabelAnfangssaldo->text(), QStringLiteral("Anfangssaldo am 01.03.2008 (EUR):"));
    EXPECT_EQ(f_->LabelAnfangssaldoWert->text(), QStringLiteral("1.450,00"));
    // From 1450: plus 100 is 1550, less 20 is 1530, less 30.50 is 1499.50, plus 40 is 1539.50,
    // less 10 is 1529.50. Comparing doubles for equality works here because halves are exact in
    // binary.
    EXPECT_EQ(f_->Saldo, (std::vector<double> { 1550, 1530, 1499.5, 1539.5, 1529.5 }));
    EXPECT_EQ(
        f_->cxGrid1DBTableViewZahlungseingaenge->cellText(2, QStringLiteral("xSaldo")), QStringLiteral("1.499,50"));
    EXPECT_EQ(f_->LabelEndsaldo->text(), QStringLiteral("Endsaldo am 31.03.2008 (EUR):"));
    EXPECT_EQ(f_->LabelEndsaldoWert->text(), QStringLiteral("1.529,50"));
    grab(*host_->mainPanel(), "kontenbewegungen-maerz.png");

    struct Fall
    {
        TFrameKontenbewegungen::TZeitraum tab;
        QDate von, bis;
        std::vector<int> zeilen;
    };
    // The day has two lines, the year takes in the nine lines of this account but none of the
    // other one, and February ends on the 29th because 2008 is a leap year.
    const Fall faelle[] = { { TFrameKontenbewegungen::kTag, QDate(2008, 3, 10), QDate(2008, 3, 10), { 1006, 1007 } },
        { TFrameKontenbewegungen::kJahr, QDate(2008, 1, 1), QDate(2008, 12, 31),
            { 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009 } },
        { TFrameKontenbewegungen::kVariabel, QDate(2008, 2, 1), QDate(2008, 2, 29), { 1002, 1003 } } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(int(fall.tab));
        f_->ZeitraumTabWaehlen(fall.tab);
        if (fall.tab == TFrameKontenbewegungen::kTag)
            f_->DateEditTag->setDate(fall.von);
        else if (fall.tab == TFrameKontenbewegungen::kJahr)
            f_->SpinEditJahr->setValue(2008);
        else {
            f_->DateEditBis->setDate(fall.bis);
            f_->DateEditVon->setDate(fall.von);
        }
        EXPECT_EQ(f_->Von, fall.von);
        EXPECT_EQ(f_->Bis, fall.bis);
        EXPECT_EQ(ids(), fall.zeilen);
    }
    // The last case was February, so its closing balance has to equal the opening balance shown
    // for March above.
    EXPECT_EQ(f_->LabelEndsaldoWert->text(), QStringLiteral("1.450,00"));

    // a balance that cannot be read is reported for both ends
    f_->SqlAnfangssaldo = QStringLiteral("select AMOUNT from KEINE_SALDEN where BANKACCOUNT=:BANK");
    // The changed statement names a table that does not exist, so the read fails. The closing
    // balance builds on the opening one, so it has to show the error too and not a sum without its
    // start.
    f_->UmsaetzeLaden();
    EXPECT_EQ(f_->LabelAnfangssaldo->text(), QStringLiteral("Fehler"));
    EXPECT_EQ(f_->LabelEndsaldo->text(), QStringLiteral("Fehler"));
    EXPECT_EQ(f_->LabelEndsaldoWert->text(), QStringLiteral("0,00"));
}

TEST_F(FrameTest, ActionsSelectionAndNoneAssignment)
{
    f_->ZeitraumTabWaehlen(TFrameKontenbewegungen::kMonat);
    f_->ComboBoxMonat->setCurrentIndex(2);
    ui::GridView* g = f_->cxGrid1DBTableViewZahlungseingaenge;
    // a hand-kept active account: new and delete, no retrieval
    g->focusRow(0);
    // Focus and selection are separate things in the view, so the focused row is selected
    // explicitly. AktionenAnpassen then works the states out from it.
    g->selectionModel()->select(g->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f_->AktionenAnpassen();
    EXPECT_FALSE(f_->ActionUmsaetzeAbrufen->isEnabled());
    EXPECT_TRUE(f_->ActionNeu->isEnabled());
    EXPECT_TRUE(f_->ActionBearbeiten->isEnabled());
    EXPECT_TRUE(f_->ActionLoeschen->isEnabled());
    // two lines: no editing, but the category menus work on both
    g->selectionModel()->select(g->viewIndex(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f_->AktionenAnpassen();
    // Adds the third row to the first, so 1004 and 1006 are selected. Editing and deleting are for
    // one line, while assigning works on several.
    EXPECT_FALSE(f_->ActionBearbeiten->isEnabled());
    EXPECT_FALSE(f_->ActionLoeschen->isEnabled());
    EXPECT_TRUE(f_->ActionZuordnen->isEnabled());
    f_->KategorieMenusAnpassen();
    ASSERT_EQ(f_->Kategoriemenus.size(), 8);
    EXPECT_EQ(f_->Kategoriemenus[0]->title(), QStringLiteral("Einnahmen"));
    EXPECT_EQ(f_->Kategoriemenus[0]->actions().size(), 1); // "Erlöse 19 %" of priority 1
    {
        ui::test::MessageScript boxen;
        // "No assignment" would overwrite what the lines hold, so it asks first. The script
        // answers Yes.
        boxen.expect(QStringLiteral("endgültig überschrieben"), ui::Yes);
        f_->ActionKeineZuordnung->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS where ID in (1004, 1006) and "
                                  "ALLOCATION = 0 and CATEGORY = 'Keine'")),
        2);
    // an inactive account: nothing is edited, entered or deleted, the assistant still works
    for (int i = 0; i < f_->Konten.size(); ++i)
        if (f_->Konten[i].ID == Tagesgeld)
            f_->KontoWaehlen(i);
    EXPECT_TRUE(f_->ComboBoxKonto->currentText().endsWith(QStringLiteral(" (inaktiv)")));
    // Still the March period: 1012 belongs to this account too but is dated 1 May.
    EXPECT_EQ(ids(), (std::vector<int> { 1010, 1011 }));
    g->selectionModel()->select(g->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f_->AktionenAnpassen();
    EXPECT_FALSE(f_->ActionBearbeiten->isEnabled());
    EXPECT_FALSE(f_->ActionNeu->isEnabled());
    EXPECT_FALSE(f_->ActionLoeschen->isEnabled());
    EXPECT_TRUE(f_->ActionZuordnungsAssistent->isEnabled());
    // nothing selected: nothing to assign
    g->clearSelection();
    // Clearing the selection leaves the current row in place, so it is removed as well to reach
    // the state with no line at all.
    g->setCurrentIndex(QModelIndex());
    f_->AktionenAnpassen();
    EXPECT_FALSE(f_->ActionZuordnen->isEnabled());
    EXPECT_FALSE(f_->ActionZuordnungsAssistent->isEnabled());
}

TEST_F(FrameTest, RetrievalShowsTheStatementPeriodAndOpensTheFirstOpenLine)
{
    // A second balance, dated 31 March, stands for the statement just retrieved. Its 1529.50 is
    // what the lines up to that day add up to.
    sql(QStringLiteral(
        "insert into MOV_BANKINGBALANCES (ID, BANKACCOUNT, BALANCEDATE, BEGINBALANCE, AMOUNT) values (2, "
        "9201, '2008-03-31', 0, 1529.50);"));
    // Together with 1005, which the fixture has assigned already, this makes 1006 the first open
    // line of March.
    sql(QStringLiteral("update MOV_BANKINGPAYMENTS set ALLOCATION = 1 where ID = 1004;"));
    // Starts on the year tab, so the change to the variable period further down is visible as the
    // work of the retrieval.
    f_->ZeitraumTabWaehlen(TFrameKontenbewegungen::kJahr);
    int abrufe = 0;
    // Takes the place of the real retrieval. It counts its calls and returns the count, so the
    // first call gives 1.
    f_->Abruf = [&abrufe] { return ++abrufe; };
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [](QDialog& d) {
        auto& b = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        // the statement's month up to its closing balance, from its first line not assigned
        EXPECT_EQ(b.cxDBMemoVerwendung->toPlainText(), QStringLiteral("Zeile 1006"));
        EXPECT_TRUE(b.ActionNaechster->isVisible());
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    f_->ActionUmsaetzeAbrufen->setEnabled(true); // the account is not online; the slot is what counts here
    f_->UmsaetzeAbrufen();
    EXPECT_EQ(abrufe, 1);
    EXPECT_EQ(f_->PageControlZeitraum->currentIndex(), int(TFrameKontenbewegungen::kVariabel));
    EXPECT_EQ(f_->Von, QDate(2008, 3, 1));
    EXPECT_EQ(f_->Bis, QDate(2008, 3, 31));
    EXPECT_EQ(ids(), (std::vector<int> { 1004, 1005, 1006, 1007, 1008 }));

    // deleting the last line moves the focus to the one before it
    ui::GridView* g = f_->cxGrid1DBTableViewZahlungseingaenge;
    // Focuses by the line's ID. 1008 is the last row shown, so after its deletion no row follows
    // that could take the focus.
    g->focusKey(1008);
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("löschen"), ui::Yes);
    f_->Loeschen();
    EXPECT_EQ(ids(), (std::vector<int> { 1004, 1005, 1006, 1007 }));
    EXPECT_EQ(g->focusedKey().toInt(), 1007);
}

TEST_F(FrameTest, AssistantStepsThroughTheGridSkippingAssignedLines)
{
    f_->ZeitraumTabWaehlen(TFrameKontenbewegungen::kMonat);
    f_->ComboBoxMonat->setCurrentIndex(2);
    ui::GridView* g = f_->cxGrid1DBTableViewZahlungseingaenge;
    g->focusKey(1004);
    g->selectionModel()->select(g->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The states are brought up to date by hand after the selection, so that the assistant's
    // action is enabled when it is triggered below.
    f_->AktionenAnpassen();
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzBearbeiten01"), [g](QDialog& d) {
        auto& b = static_cast<TFO_KontoUmsatzBearbeiten01&>(d);
        EXPECT_EQ(b.cxDBMemoVerwendung->toPlainText(), QStringLiteral("Zeile 1004"));
        // 1003 of 20 February is open too, but it is not in the grid. The assistant moves within
        // the period shown, and there 1004 comes first.
        EXPECT_FALSE(b.ActionVorheriger->isEnabled());
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionNaechster")));
        // 1005 is assigned: the next line is 1006, and the grid follows
        EXPECT_EQ(b.cxDBMemoVerwendung->toPlainText(), QStringLiteral("Zeile 1006"));
        EXPECT_EQ(g->focusedKey().toInt(), 1006);
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionNaechster")));
        EXPECT_EQ(g->focusedKey().toInt(), 1007); // partly assigned lines are visited
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    f_->ActionZuordnungsAssistent->trigger();
    // Cancelling does not take the grid back to 1004, where the assistant began: the focus stays
    // on the last line visited.
    EXPECT_EQ(g->focusedKey().toInt(), 1007);
}
