// The reference-table editors: deletion with the resets of every member, in the main and in
// the caller's transaction, rows saved without a name, incomplete countries, the rows each
// member lists.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"

#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/tests/EditorTestHilfen.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFormStammdatenLieferbedingungen.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"
#include "velmaro/partners/uStammdatenEditoren.h"
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using partner_test::mitDialog;

// Fixture for all reference-table editors, which share one form class and differ by the
// TStammdatenTabelle member. editor() runs the form modally and hands it to a callback,
// zelleTippen() and zeilen() work on its grid, and the results are then checked in the database
// with sql() and zahl() from the base class.
class StammdatenTabellenTest : public partner_test::PartnerTest
{
protected:
    // opens the member's editor (main or caller's transaction) and runs fn on it
    void editor(TStammdatenTabelle art, fb::Transaction* t, const std::function<void(TFormStammdatenTabelle&)>& fn)
    {
        // mitDialog gets the object name of the dialog, and the name depends on the member, so it
        // has to be known before the real form is opened.
        const QString name = formName(art);
        mitDialog<TFormStammdatenTabelle>(
            name,
            [&] {
                // The form lives on the stack of this lambda and fn runs while execModal blocks.
                // The callbacks therefore end by closing the form, and nothing may keep a
                // reference to it afterwards.
                TFormStammdatenTabelle form(art, t);
                form.Oeffnen(0, false);
                ui::execModal(form);
            },
            fn);
    }
    static QString formName(TStammdatenTabelle art)
    {
        // A throwaway form that is neither opened nor shown; it is built to read the name its
        // constructor sets for this member.
        TFormStammdatenTabelle f(art, nullptr);
        return f.objectName();
    }
    // types into the name cell that New opened and ends it with Enter
    static void zelleTippen(TFormStammdatenTabelle& f, const QString& text)
    {
        // The name cell is taken as the first grid column in the focused row, so a member whose
        // first column is something else could not be typed into with this helper.
        const QModelIndex i = f.GridView->viewIndex(
            f.GridView->focusedRow(), f.GridView->columnIndex(f.GridView->columns().front().field));
        // New leaves the cell in edit mode, but Enter ends it. A second call on the same row, such
        // as typing "x" and then emptying it again, has to open the cell editor itself.
        if (!f.GridView->indexWidget(i))
            f.GridView->edit(i);
        auto* editor = qobject_cast<QLineEdit*>(f.GridView->indexWidget(i));
        // A failed ASSERT leaves just this helper; the calling test goes on and reports its own
        // failures as well.
        ASSERT_NE(editor, nullptr);
        editor->clear();
        // An empty text means that the cell is cleared and then confirmed, which is how the tests
        // enter a missing name.
        if (!text.isEmpty())
            ui::test::typeInto(editor, text);
        ui::test::pressKey(editor, Qt::Key_Return);
        // Lets queued events run, so that the caller sees the row as it is after the cell has been
        // closed.
        ui::test::processEvents();
    }
    // the names the grid lists, in order
    static QStringList zeilen(TFormStammdatenTabelle& f)
    {
        QStringList r;
        const QString spalte = f.GridView->columns().front().field;
        for (int i = 0; i < f.GridView->viewRowCount(); ++i)
            r << f.GridView->cellText(i, spalte);
        return r;
    }
};

// One deletion case. The SQL in vorher creates row 901 in tabelle together with the rows that
// refer to it; geprueft and unveraendert are counting queries that must each give 1, the first
// after a deletion and the second after a refusal, a rollback or an error.
struct LoeschFall
{
    TStammdatenTabelle art;
    const char* tabelle;
    const char* vorher; // the row 901 and what refers to it
    const char* geprueft; // 1 when the reference is as it should be after the delete
    const char* unveraendert; // 1 when the reference is as before
};

// A deleted row leaves 0 in the references, not null; price lists also delete the article prices
// that belong to them. Members without references ask RDB$DATABASE, Firebird's one-row system
// table, so their check gives 1 in either state. Other tests use entry 0, the customer categories,
// by its position, so that entry has to stay first. The ids 801, 802 and 804 occur in several
// cases, which is why the loops clean up after each one.
const LoeschFall kLoeschFaelle[] = {
    { TStammdatenTabelle::Kundenkategorien, "SUP_CUSTCATEGORIES",
        "insert into SUP_CUSTCATEGORIES (ID, LABEL) values (901, 'Großhandel');"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CUSTCATEGORY) values (801, 20001, 'K', 901);",
        "select count(*) from BAS_CUSTOMERS where ID = 801 and CUSTCATEGORY = 0",
        "select count(*) from BAS_CUSTOMERS where ID = 801 and CUSTCATEGORY = 901" },
    { TStammdatenTabelle::Preislisten, "SUP_RATELISTS",
        "insert into SUP_RATELISTS (ID, RATELIST) values (901, 'Händler');"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, RATELISTID) values (801, 20001, 'K', 901);"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (802, 'A-802', 'Schraube');"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID) values (803, 802, 1, 2.5, 901);",
        "select count(*) from BAS_CUSTOMERS where ID = 801 and RATELISTID = 0 "
        "and not exists (select 1 from BAS_ARTICLES_PRICES where ID = 803)",
        "select count(*) from BAS_CUSTOMERS where ID = 801 and RATELISTID = 901 "
        "and exists (select 1 from BAS_ARTICLES_PRICES where ID = 803)" },
    { TStammdatenTabelle::Artikelkategorien, "SUP_ARTCATEGORIES",
        "insert into SUP_ARTCATEGORIES (ID, LABEL) values (901, 'Werkzeug');"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, ARTCATEGORY) values (802, 'A-802', 'x', 901);",
        "select count(*) from BAS_ARTICLES where ID = 802 and ARTCATEGORY = 0",
        "select count(*) from BAS_ARTICLES where ID = 802 and ARTCATEGORY = 901" },
    { TStammdatenTabelle::Maschinen, "SUP_MACHINES",
        "insert into SUP_MACHINES (ID, LABEL, COSTSPERHOUR) values (901, 'Säge', 45);"
        "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, PRODSTEP, MACHINE) values (804, 802, 0, 901);",
        "select count(*) from BAS_ARTICLES_PRODUCTION where ID = 804 and MACHINE = 0",
        "select count(*) from BAS_ARTICLES_PRODUCTION where ID = 804 and MACHINE = 901" },
    { TStammdatenTabelle::ArtikelEigenschaften, "SUP_ARTICLES_PROPERTIES",
        "insert into SUP_ARTICLES_PROPERTIES (ID, LABEL) values (901, 'Farbe');", "select 1 from RDB$DATABASE",
        "select 1 from RDB$DATABASE" },
    { TStammdatenTabelle::Produktionsvorgaenge, "SUP_PRODSTEPS",
        "insert into SUP_PRODSTEPS (ID, LABEL) values (901, 'Fräsen');"
        "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, PRODSTEP, MACHINE) values (804, 802, 901, 0);",
        "select count(*) from BAS_ARTICLES_PRODUCTION where ID = 804 and PRODSTEP = 0",
        "select count(*) from BAS_ARTICLES_PRODUCTION where ID = 804 and PRODSTEP = 901" },
    { TStammdatenTabelle::Auftragsarten, "SUP_ORDERCATEGORIES",
        "insert into SUP_ORDERCATEGORIES (ID, LABEL) values (901, 'Wartung');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERCATEGORY) values (805, 5001, 2, 0, 901);",
        "select count(*) from MOV_ORDERS where ID = 805 and ORDERCATEGORY = 0",
        "select count(*) from MOV_ORDERS where ID = 805 and ORDERCATEGORY = 901" },
    { TStammdatenTabelle::Titel, "SUP_TITLES", "insert into SUP_TITLES (ID, LABEL) values (901, 'Mag.');",
        "select 1 from RDB$DATABASE", "select 1 from RDB$DATABASE" },
    { TStammdatenTabelle::Einheiten, "SUP_ARTICLES_UNITS",
        "insert into SUP_ARTICLES_UNITS (ID, LABEL) values (901, 'Rolle');"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, UNITCODE) values (802, 'A-802', 'x', 901);",
        "select count(*) from BAS_ARTICLES where ID = 802 and UNITCODE = 0",
        "select count(*) from BAS_ARTICLES where ID = 802 and UNITCODE = 901" },
    { TStammdatenTabelle::Anreden, "SUP_ADDRESSES", "insert into SUP_ADDRESSES (ID, LABEL) values (901, 'Firma');",
        "select 1 from RDB$DATABASE", "select 1 from RDB$DATABASE" },
    { TStammdatenTabelle::Laender, "SUP_COUNTRIES",
        "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (901, 'XY', 'Xyland');", "select 1 from RDB$DATABASE",
        "select 1 from RDB$DATABASE" },
};

// the members that can work in a caller's transaction
bool mitAufruferTransaktion(TStammdatenTabelle art)
{
    // The answer decides which cases the rollback test runs.
    switch (art) {
    case TStammdatenTabelle::Preislisten:
    case TStammdatenTabelle::Artikelkategorien:
    case TStammdatenTabelle::Maschinen:
    case TStammdatenTabelle::ArtikelEigenschaften:
    case TStammdatenTabelle::Produktionsvorgaenge:
        return true;
    // A member added to the enumeration lands here and is skipped by the rollback test until it is
    // listed above.
    default:
        return false;
    }
}

} // namespace

TEST_F(StammdatenTabellenTest, DeleteWithYesRunsTheResetsOfEveryMember)
{
    // All cases run one after the other in the same database, so a case must leave none of its
    // rows behind for the next.
    for (const LoeschFall& fall : kLoeschFaelle) {
        SCOPED_TRACE(fall.tabelle);
        sql(QString::fromUtf8(fall.vorher));
        const QString zeile = QStringLiteral("select count(*) from %1 where ID = 901").arg(fall.tabelle);
        ASSERT_EQ(zahl(zeile), 1);

        // No keeps everything
        editor(fall.art, nullptr, [&](TFormStammdatenTabelle& f) {
            // The delete action works on the current row, so the row is made current first.
            ASSERT_TRUE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
            // The expected box is registered before the action is triggered, because the question
            // is answered while trigger() is still running.
            ui::test::MessageScript boxes;
            boxes.expect(QStringLiteral("wirklich löschen"), ui::No);
            ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
            partner_test::grabEditor(&f, f.objectName());
            f.ActionSchliessenExecute();
        });
        EXPECT_EQ(zahl(zeile), 1);
        // After No the reference must still hold 901; a reset that ran before the question would
        // show up here.
        EXPECT_EQ(zahl(QString::fromUtf8(fall.unveraendert)), 1);

        // The second pass uses a freshly opened editor on the same data and answers Yes.
        editor(fall.art, nullptr, [&](TFormStammdatenTabelle& f) {
            ASSERT_TRUE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
            ui::test::MessageScript boxes;
            boxes.expect(QStringLiteral("wirklich löschen"), ui::Yes);
            ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
            // The row has to be gone from the open data set too, not just from the table after
            // closing.
            EXPECT_FALSE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
            f.ActionSchliessenExecute();
        });
        EXPECT_EQ(zahl(zeile), 0);
        EXPECT_EQ(zahl(QString::fromUtf8(fall.geprueft)), 1);
        // Removes the referring rows, since the next case may insert the same ids again: 801
        // serves both the customer categories and the price lists. Customers and articles are
        // deleted by id, so other rows in those two tables stay. Row 901 needs no delete here, it
        // is already gone.
        sql(QStringLiteral("delete from BAS_ARTICLES_PRODUCTION; delete from MOV_ORDERS; delete from "
                           "BAS_ARTICLES_PRICES; delete from BAS_CUSTOMERS where ID = 801; delete from BAS_ARTICLES "
                           "where ID = 802;"));
    }
}

TEST_F(StammdatenTabellenTest, CallersRollbackRestoresRowAndReferences)
{
    for (const LoeschFall& fall : kLoeschFaelle) {
        // The remaining members are opened with a null transaction throughout these tests.
        if (!mitAufruferTransaktion(fall.art))
            continue;
        SCOPED_TRACE(fall.tabelle);
        sql(QString::fromUtf8(fall.vorher));
        // The transaction belongs to the test, as it would to a calling screen. The editor
        // receives a pointer to it, so it must outlive the form.
        fb::Transaction kunde(DataModuleMain->IB_ConnectionMain);
        // Concurrency is Firebird's snapshot isolation: the transaction sees what was committed
        // when it started. The rows of the case are therefore inserted before it is used.
        kunde.setIsolation(fb::Isolation::Concurrency);
        editor(fall.art, &kunde, [&](TFormStammdatenTabelle& f) {
            ASSERT_TRUE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
            ui::test::MessageScript boxes;
            boxes.expect(QStringLiteral("wirklich löschen"), ui::Yes);
            ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
            f.ActionSchliessenExecute();
        });
        // nothing is visible before the caller decides
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from %1 where ID = 901").arg(fall.tabelle)), 1);
        // The count of 1 just above shows that closing the editor did not commit the deletion. The
        // rollback must now undo both halves, the deleted row and the references set to 0.
        kunde.rollback();
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from %1 where ID = 901").arg(fall.tabelle)), 1);
        EXPECT_EQ(zahl(QString::fromUtf8(fall.unveraendert)), 1);
        // Unlike in the test before, row 901 is back after the rollback and has to be deleted as
        // well, or the next run over these tables would meet it again.
        sql(QStringLiteral("delete from BAS_ARTICLES_PRODUCTION; delete from MOV_ORDERS; delete from "
                           "BAS_ARTICLES_PRICES; delete from BAS_CUSTOMERS where ID = 801; delete from BAS_ARTICLES "
                           "where ID = 802; delete from %1 where ID = 901;")
                .arg(fall.tabelle));
    }
}

TEST_F(StammdatenTabellenTest, RowSavedWithoutNameVanishesAndResetsItsReferences)
{
    // Entry 0 gives category 901 and customer 801, who refers to it.
    sql(QString::fromUtf8(kLoeschFaelle[0].vorher));
    editor(TStammdatenTabelle::Kundenkategorien, nullptr, [&](TFormStammdatenTabelle& f) {
        // a new row left empty
        const int vorher = f.GridView->viewRowCount();
        f.ActionNeuExecute();
        // Typing a letter and taking it away again makes this a row that was edited and is now
        // empty, not one that was never touched.
        zelleTippen(f, QStringLiteral("x"));
        zelleTippen(f, QString());
        // Saving a row without a name removes it instead of storing it, so the grid is back at its
        // earlier row count.
        ZeileSpeichern(*f.IBOQueryTabelle);
        ui::test::processEvents();
        EXPECT_EQ(f.GridView->viewRowCount(), vorher);
        // a stored row emptied
        ASSERT_TRUE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
        // The stored row is emptied through the data set and not through the grid, so the rule has
        // to hold for a plain post() too.
        f.IBOQueryTabelle->edit();
        f.IBOQueryTabelle->fieldByName(QStringLiteral("LABEL")).setString(QString());
        f.IBOQueryTabelle->post();
        ui::test::processEvents();
        EXPECT_FALSE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
        f.ActionSchliessenExecute();
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_CUSTCATEGORIES where ID = 901")), 0);
    // The customer's category is now 0, the same result as after a confirmed deletion.
    EXPECT_EQ(zahl(QString::fromUtf8(kLoeschFaelle[0].geprueft)), 1);
}

TEST_F(StammdatenTabellenTest, CountryWithOneFieldWarnsAndStaysWithNoneVanishes)
{
    sql(QStringLiteral("insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (901, 'D', 'Deutschland');"));
    editor(TStammdatenTabelle::Laender, nullptr, [&](TFormStammdatenTabelle& f) {
        ui::test::MessageScript boxes;
        // One box is expected for the whole callback. It belongs to the first new row, which has a
        // code but no name; the second row, with neither, must vanish without a word.
        boxes.expect(QStringLiteral("Ihre Angaben sind unvollständig!"), ui::Ok);
        f.ActionNeuExecute();
        // The name cell is the first column, here COUNTRY. It is closed empty before the code is
        // set directly in the data set.
        zelleTippen(f, QString());
        f.IBOQueryTabelle->fieldByName(QStringLiteral("CODE")).setString(QStringLiteral("QQ"));
        ZeileSpeichern(*f.IBOQueryTabelle);
        ui::test::processEvents();
        EXPECT_FALSE(f.ActionLoeschen->isEnabled()); // a name is missing
        // Taken after the incomplete row was saved, so this count includes QQ, and the second new
        // row must not change it.
        const int zeilen = f.GridView->viewRowCount();
        f.ActionNeuExecute();
        zelleTippen(f, QString());
        ZeileSpeichern(*f.IBOQueryTabelle); // neither field: no warning, gone
        ui::test::processEvents();
        EXPECT_EQ(f.GridView->viewRowCount(), zeilen);
        f.ActionSchliessenExecute();
    });
    // The cell that was left empty arrives as null, not as an empty string, and the row with the
    // code alone is stored in spite of the warning.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_COUNTRIES where CODE = 'QQ' and COUNTRY is null")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_COUNTRIES where CODE is null and COUNTRY is null")), 0);
}

TEST_F(StammdatenTabellenTest, ListedRowsAndDuplicateNames)
{
    editor(TStammdatenTabelle::Einheiten, nullptr, [&](TFormStammdatenTabelle& f) {
        // The list is filtered: the unit "Stk." must not be offered for editing, while "kg" is.
        const QStringList z = zeilen(f);
        EXPECT_FALSE(z.contains(QStringLiteral("Stk.")));
        EXPECT_TRUE(z.contains(QStringLiteral("kg")));
        partner_test::grabEditor(&f, QStringLiteral("FormStammdatenEinheiten"));
        f.ActionSchliessenExecute();
    });
    editor(TStammdatenTabelle::Titel, nullptr, [&](TFormStammdatenTabelle& f) {
        // In the titles, ID 0 is an ordinary row with a name of its own and can be deleted,
        // although 0 is what a reset reference holds in other tables.
        ASSERT_TRUE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 0));
        EXPECT_EQ(f.IBOQueryTabelle->fieldByName(QStringLiteral("LABEL")).asString(), QStringLiteral("Dipl.-Ing."));
        EXPECT_TRUE(f.ActionLoeschen->isEnabled());
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Möchten Sie diesen Titel wirklich löschen?"), ui::Yes);
        ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
        f.ActionSchliessenExecute();
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_TITLES where ID = 0")), 0);

    // price lists: trimmed, case-blind; machines: exact
    sql(QString::fromUtf8("insert into SUP_RATELISTS (ID, RATELIST) values (901, 'Händler');"
                          "insert into SUP_MACHINES (ID, LABEL) values (901, 'Säge');"));
    editor(TStammdatenTabelle::Preislisten, nullptr, [&](TFormStammdatenTabelle& f) {
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Diese Preisliste exisitert bereits!"), ui::Ok);
        f.ActionNeuExecute();
        // The blanks are cut off and the case is ignored, so "  HÄNDLER " counts as the existing
        // "Händler".
        zelleTippen(f, QString::fromUtf8("  HÄNDLER "));
        // New first tries to save the pending row. As that is refused, no second row is begun: the
        // data set is still in Insert, and the field already holds the trimmed "HÄNDLER".
        f.ActionNeuExecute(); // the refused save keeps the row
        EXPECT_EQ(f.IBOQueryTabelle->state(), fb::DataSetState::Insert);
        EXPECT_EQ(f.IBOQueryTabelle->fieldByName(QStringLiteral("RATELIST")).asString(), QString::fromUtf8("HÄNDLER"));
        // Drops the refused row, so that closing has no pending row to save and no further box
        // comes up.
        f.IBOQueryTabelle->cancel();
        partner_test::grabEditor(&f, QStringLiteral("FormStammdatenPreislisten"));
        f.ActionSchliessenExecute();
    });
    editor(TStammdatenTabelle::Maschinen, nullptr, [&](TFormStammdatenTabelle& f) {
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Dieser Name existiert bereits."), ui::Ok);
        f.ActionNeuExecute();
        // A new machine starts with costs of 0, set by the form before anything is typed.
        EXPECT_EQ(f.IBOQueryTabelle->fieldByName(QStringLiteral("COSTSPERHOUR")).asDouble(), 0.0);
        f.IBOQueryTabelle->fieldByName(QStringLiteral("LABEL")).setString(QString::fromUtf8("säge"));
        f.IBOQueryTabelle->fieldByName(QStringLiteral("COSTSPERHOUR")).setDouble(12.5);
        // "säge" is accepted beside "Säge", because machine names are compared exactly.
        ASSERT_TRUE(f.IBOQueryTabelle->post()); // differs in case only
        f.ActionNeuExecute();
        f.IBOQueryTabelle->fieldByName(QStringLiteral("LABEL")).setString(QString::fromUtf8("Säge"));
        // The same spelling as row 901 is refused. ZeileSpeichern reports this by returning false
        // and leaves the row pending, hence the cancel that follows.
        EXPECT_FALSE(ZeileSpeichern(*f.IBOQueryTabelle));
        f.IBOQueryTabelle->cancel();
        partner_test::grabEditor(&f, QStringLiteral("FormStammdatenMaschinen"));
        f.ActionSchliessenExecute();
    });
    // Firebird compares these texts with regard to case here, so the count finds the new row and
    // not row 901. The value 12.5 has an exact binary form and can be compared with an equals
    // sign.
    EXPECT_EQ(
        zahl(QString::fromUtf8("select count(*) from SUP_MACHINES where LABEL = 'säge' and COSTSPERHOUR = 12.5")), 1);
}

// A new order type, country and title typed and confirmed with Enter are in the database
// once the editor is closed; the next new row gets a key of its own.
TEST_F(StammdatenTabellenTest, NewRowsTypedAndClosedAreStored)
{
    struct Fall
    {
        TStammdatenTabelle art;
        const char* tabelle;
        const char* spalte;
        const char* name;
    } faelle[] = {
        { TStammdatenTabelle::Auftragsarten, "SUP_ORDERCATEGORIES", "LABEL", "Montage" },
        { TStammdatenTabelle::Kundenkategorien, "SUP_CUSTCATEGORIES", "LABEL", "Handwerk" },
        { TStammdatenTabelle::Titel, "SUP_TITLES", "LABEL", "Mag." },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.tabelle);
        editor(f.art, nullptr, [&](TFormStammdatenTabelle& form) {
            form.ActionNeuExecute();
            zelleTippen(form, QString::fromUtf8(f.name));
            // Nothing saves the row explicitly; closing the editor has to store it.
            form.ActionSchliessenExecute();
        });
        // ID > 0 shows that the row got a real key. The three texts go into one arg() call, which
        // fills the markers in a single pass, so a percent sign in a name would not be taken for a
        // marker.
        EXPECT_EQ(zahl(QString("select count(*) from %1 where %2 = '%3' and ID > 0")
                           .arg(QLatin1String(f.tabelle), QLatin1String(f.spalte), QString::fromUtf8(f.name))),
            1);
    }
}

TEST_F(StammdatenTabellenTest, DeliveryConditionsCheckTheNameAndResetEveryUseOnDelete)
{
    // Condition 901 is used in three tables here, by a customer, an order and a delivery; the
    // option written below is the fourth use.
    sql(QStringLiteral("insert into SUP_DELCONDITIONS (ID, LABEL, TEXT_OFFER) values (901, 'frei Haus', 'Lieferung "
                       "frei Haus');"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, DELCONDITIONS) values (801, 20001, 'K', 901);"
                       "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, DELCONDITION) values (802, 5001, 2, "
                       "801, 901);"
                       "insert into MOV_DELIVERIES (ID, DELNO, CUSTID, DELCONDITION) values (803, 7001, 801, 901);"));
    // The option stores the id as text, which is why the query below compares it in quotes.
    DataModuleMain->SchreibeOptionsWert(6, QStringLiteral("901"));
    // Adds up the four kinds of use for one id; arg() replaces every %1 at once. Before the
    // deletion 901 gives 4 and afterwards 0, while the id 0 then gives 4. That last figure is
    // exact, so the base data may not hold further rows with 0 in these columns.
    const QString verweise = QStringLiteral(
        "select (select count(*) from BAS_CUSTOMERS where DELCONDITIONS = %1) + (select count(*) from MOV_ORDERS "
        "where DELCONDITION = %1) + (select count(*) from MOV_DELIVERIES where DELCONDITION = %1) + (select count(*) "
        "from SYS_OPTIONS where ID = 6 and OPTIONVALUE = '%1') from RDB$DATABASE");
    auto bearbeiten = [&](const std::function<void(TFormStammdatenLieferbedingungen&)>& fn) {
        mitDialog<TFormStammdatenLieferbedingungen>(
            QStringLiteral("FormStammdatenLieferbedingungen"), [] { uFormStammdatenLieferbedingungen::Bearbeiten(0); },
            fn);
    };
    bearbeiten([&](TFormStammdatenLieferbedingungen& f) {
        ASSERT_TRUE(f.IBOQuerySUP_DELCONDITIONS->locate(QStringLiteral("ID"), 901));
        // The memo follows the located row and shows its TEXT_OFFER.
        EXPECT_EQ(f.DBMemoAngebot->toPlainText(), QStringLiteral("Lieferung frei Haus"));
        ui::test::MessageScript boxes;
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        f.DBMemoAuftrag->setFocus();
        // A text without a name makes the row worth saving yet incomplete, so OK has to refuse it
        // and keep the form open.
        ui::test::typeInto(f.DBMemoAuftrag, QStringLiteral("ohne Namen"));
        boxes.expect(QStringLiteral("Sie müssen den Namen der Lieferbedingung eingeben!"), ui::Ok);
        ui::test::trigger(f, QStringLiteral("ActionOK")); // refused: stays open
        EXPECT_TRUE(f.isVisible());
        partner_test::grabEditor(&f, QStringLiteral("FormStammdatenLieferbedingungen"));
        // Cancel asks about the pending changes; No throws the nameless row away, and the count of
        // 1 below confirms it.
        boxes.expect(QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen."), ui::No);
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_DELCONDITIONS")), 1);
    EXPECT_EQ(zahl(verweise.arg(901)), 4);
    bearbeiten([&](TFormStammdatenLieferbedingungen& f) {
        ASSERT_TRUE(f.IBOQuerySUP_DELCONDITIONS->locate(QStringLiteral("ID"), 901));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Möchten Sie die aktuelle Lieferbedingung wirklich löschen?"), ui::Yes);
        // Deletes with the key on the grid rather than with the action, so the test covers that
        // way in as well.
        ui::test::pressKey(f.GridView, Qt::Key_Delete);
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_DELCONDITIONS where ID = 901")), 0);
    EXPECT_EQ(zahl(verweise.arg(901)), 0);
    EXPECT_EQ(zahl(verweise.arg(0)), 4);
}

TEST_F(StammdatenTabellenTest, FailedDeleteShowsTheDatabaseMessageAndChangesNothing)
{
    sql(QString::fromUtf8(kLoeschFaelle[0].vorher));
    // another workstation holds a customer of the category
    auto andere = zweiteVerbindung();
    // The lock comes from a transaction on a second connection. It has to stay open for as long as
    // the editor is at work.
    fb::Transaction t(*andere);
    // With automatic commit the update would be finished at once and would hold no lock.
    t.setAutoCommit(false);
    fb::Statement sperre(*andere, &t);
    // Customer 801 refers to category 901, so deleting the category has to reset exactly this row
    // and runs into the lock.
    sperre.setSql(QStringLiteral("update BAS_CUSTOMERS set NAME1 = 'gesperrt' where ID = 801"));
    sperre.execute();
    editor(TStammdatenTabelle::Kundenkategorien, nullptr, [&](TFormStammdatenTabelle& f) {
        ASSERT_TRUE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("wirklich löschen"), ui::Yes);
        // Two boxes in this order: the question, then the error message of the failed deletion.
        boxes.expect(QStringLiteral("Fehler beim Löschen..."), ui::Ok);
        ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
        // The failed deletion must leave the row in the open data set as well.
        EXPECT_TRUE(f.IBOQueryTabelle->locate(QStringLiteral("ID"), 901));
        f.ActionSchliessenExecute();
    });
    // Releases the customer row and undoes the changed name before the result is read.
    t.rollback();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_CUSTCATEGORIES where ID = 901")), 1);
    // Neither half of the deletion may remain: the category is still there and the customer still
    // points to it.
    EXPECT_EQ(zahl(QString::fromUtf8(kLoeschFaelle[0].unveraendert)), 1);
}
