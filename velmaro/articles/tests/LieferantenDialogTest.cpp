// The suppliers of an article: the automatic first assignment with its row at quantity 1,
// OK and cancelling in a transaction of its own and in the caller's (where nothing of the
// dialog may stay behind, even after an error), the price scale's checks and the
// protection of the standard supplier.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/articles/tests/ArtikelGrab.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uFormArtikelLieferanten.h"
#include "velmaro/core/data/RowClipboard.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>

#include <stdexcept>

using artikel_test::ArtikelTest;
using artikel_test::grab;

namespace {

// Runs the supplier dialog of an article from the call to the stored rows. A handler on
// ModalScript works on the open dialog through its queries and actions, then closes it with OK or
// cancel; bearbeiten returns 1 or 0 and hands back the standard supplier and price through its
// reference arguments. What remains is then read from the database. Moving between assignments
// matters, because it finishes or drops the price row being entered. With a null transaction the
// dialog keeps or discards its own work, otherwise it must leave the caller's transaction as it
// was on cancel.
TFormArtikelLieferanten& form(QDialog& d)
{
    return dynamic_cast<TFormArtikelLieferanten&>(d);
}

// Reads a field as a double so that quantities and prices can be compared with plain numbers,
// whatever their column type.
double feld(fb::Query& q, const char* name)
{
    return q.fieldByName(QLatin1String(name)).asDouble();
}

// One name serves for registering the handlers and for checking which dialogs were opened.
const QString kDialog = QStringLiteral("FormArtikelLieferanten");

class LieferantenDialogTest : public ArtikelTest
{
protected:
    // Beta gets the lower id and supplier number, so choosing Alpha first can only come from
    // sorting by name. The article starts with the note 'alt', which the transaction test changes
    // to see whether the caller's own work survives.
    void SetUp() override
    {
        ArtikelTest::SetUp();
        // The return in a base SetUp ends that function alone, so a skipped or failed start has to
        // be asked for here before rows are inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral(
            "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (901, 70901, 'Beta');"
            "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (902, 70902, 'Alpha');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, PURCHASEPRICE, NOTES) values (501, 'SCH-M6', "
            "'Schraube M6', 0.12, 'alt');"));
    }
    // Fixes the article data and leaves open what the tests vary: the transaction, the standard
    // supplier, whether it may be changed, and the price. Both standard and preis are in-out
    // references, so a test sets them first and checks them after the call.
    short bearbeiten(fb::Transaction* t, int& standard, bool aenderbar, double& preis)
    {
        return LieferantenZuordnungBearbeiten(
            501, QStringLiteral("SCH-M6"), QStringLiteral("Schraube M6"), 0.12, t, standard, aenderbar, preis);
    }
    // Counts assignments of article 501, not price rows; the scale is counted separately where a
    // test needs it.
    double zeilen() const
    {
        return wert(QStringLiteral("select count(*) from BAS_ARTICLES_SUPPLIERS where ARTID = 501"));
    }
    // Alpha and Beta assigned, Alpha the standard supplier with rows at 1 and 50
    void zweiZuordnungen() const
    {
        // Beta gets no price row on purpose, so the dialog has to create its first one at quantity
        // 1 when Beta is selected. The replacement amounts differ, 1 for Alpha and 10 for Beta,
        // and the article itself names 902 as its standard supplier.
        sql(QStringLiteral(
            "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC, "
            "REPLACEMENT_AMOUNT) values (951, 501, 902, 'A-1', 'bei Alpha', 1);"
            "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC, "
            "REPLACEMENT_AMOUNT) values (952, 501, 901, 'B-1', 'bei Beta', 10);"
            "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) values "
            "(961, 951, 501, 902, 1, 0.12);"
            "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) values "
            "(962, 951, 501, 902, 50, 0.10);"
            "update BAS_ARTICLES set SUPPLIERID = 902 where ID = 501;"));
    }
};

TEST_F(LieferantenDialogTest, FirstAssignmentToTheAlphabeticallyFirstSupplier)
{
    // Cancelling comes first: it must leave nothing behind, so the OK pass meets the same empty
    // state and can check the automatic assignment again.
    for (const bool ok : { false, true }) {
        SCOPED_TRACE(ok ? "OK" : "Abbrechen");
        ui::test::ModalScript dialoge;
        dialoge.on(kDialog, [&](QDialog& d) {
            TFormArtikelLieferanten& l = form(d);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Lieferanten für diesen Artikel..."));
            ASSERT_FALSE(l.IBOQueryZuordnungen->isEmpty());
            EXPECT_EQ(l.IBOQueryZuordnungen->fieldByName(QStringLiteral("SUPPLIERID")).asInteger(), 902);
            // The supplier's article number is filled from the article's own number, and the price
            // of the first scale row from its purchase price of 0.12.
            EXPECT_EQ(l.IBOQueryZuordnungen->fieldByName(QStringLiteral("SUPPLIERARTNO")).asString(), "SCH-M6");
            ASSERT_EQ(l.IBOQueryPreise->rowCount(), 1);
            EXPECT_EQ(feld(*l.IBOQueryPreise, "AMOUNT"), 1);
            EXPECT_DOUBLE_EQ(feld(*l.IBOQueryPreise, "PRICE"), 0.12);
            if (ok)
                grab(d, QStringLiteral("lieferanten.png"));
            ui::test::trigger(d, ok ? QStringLiteral("ActionOK") : QStringLiteral("ActionAbbrechen"));
        });
        int standard = 0;
        double preis = 0;
        EXPECT_EQ(bearbeiten(nullptr, standard, true, preis), ok ? 1 : 0);
        // On cancel both references keep the 0 they were given; on OK they carry the new supplier
        // and the price at quantity 1.
        EXPECT_EQ(standard, ok ? 902 : 0);
        EXPECT_DOUBLE_EQ(preis, ok ? 0.12 : 0);
        EXPECT_EQ(zeilen(), ok ? 1 : 0);
        EXPECT_EQ(
            wert(QStringLiteral("select count(*) from BAS_ARTICLES_PURCHASEPRICES where ARTID = 501")), ok ? 1 : 0);
    }
}

// Closed without OK ("Abbrechen", Escape), the dialog asks whether to save exactly when the
// user changed something: a field of the assignment or a deleted price row. The answer No
// keeps nothing; Yes keeps the change.
TEST_F(LieferantenDialogTest, TheQuestionComesExactlyAfterAChange)
{
    zweiZuordnungen();
    // One way of closing the dialog and what must be stored afterwards. NoButton in antwort means
    // that no question may come, which the count of shown messages checks. The expected number and
    // row count are those of Alpha's assignment 951.
    struct Fall
    {
        const char* name;
        const char* aenderung; // "", "field", "row"
        bool escape;
        ui::Button antwort;
        const char* artikelnummer; // Alpha's article number afterwards
        int zeilen; // Alpha's price rows afterwards
    };
    const Fall faelle[] = {
        { "unchanged, Abbrechen", "", false, ui::NoButton, "A-1", 2 },
        { "unchanged, Escape", "", true, ui::NoButton, "A-1", 2 },
        { "field, Abbrechen, No", "field", false, ui::No, "A-1", 2 },
        { "field, Escape, No", "field", true, ui::No, "A-1", 2 },
        { "row, Abbrechen, No", "row", false, ui::No, "A-1", 2 },
        { "field, Abbrechen, Yes", "field", false, ui::Yes, "A-1-NEU", 2 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ui::test::ModalScript dialoge;
        ui::test::MessageScript meldungen;
        dialoge.on(kDialog, [&](QDialog& d) {
            TFormArtikelLieferanten& l = form(d);
            ASSERT_EQ(l.IBOQueryZuordnungen->fieldByName(QStringLiteral("SUPPLIERID")).asInteger(), 902);
            if (QByteArray(f.aenderung) == "field") {
                auto* nummer = ui::test::find<QLineEdit>(d, QStringLiteral("DBEditArtikelnummer"));
                // Selecting the old text lets the typed number replace it instead of being added
                // to it. The Tab key then leaves the field as a user would, before the dialog is
                // closed.
                nummer->selectAll();
                ui::test::typeInto(nummer, QStringLiteral("A-1-NEU"));
                ui::test::pressKey(nummer, Qt::Key_Tab);
            } else if (QByteArray(f.aenderung) == "row") {
                // Deleting a row asks for its own confirmation, which must be answered before the
                // question about saving can come up.
                meldungen.expect(QStringLiteral("Sollen die ausgewählten Zeilen wirklich gelöscht werden?"), ui::Yes);
                ui::test::trigger(d, QStringLiteral("ActionZeileLoeschen"));
            }
            ui::test::processEvents();
            // The answer has to be scripted before the dialog is closed, because the question
            // appears during that step.
            if (f.antwort != ui::NoButton)
                meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), f.antwort);
            if (f.escape)
                ui::test::pressKey(&d, Qt::Key_Escape);
            else
                ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
            ui::test::processEvents();
        });
        int standard = 902;
        double preis = 0;
        bearbeiten(nullptr, standard, true, preis);
        // The count is exact, so an unwanted question fails the test too. A deleted row gives 1
        // for its confirmation plus 1 for the saving question, 2 in total; an unchanged dialog
        // gives 0.
        EXPECT_EQ(meldungen.shown().size(), qsizetype(QByteArray(f.aenderung) == "row") + (f.antwort != ui::NoButton));
        EXPECT_EQ(dialoge.opened(), QStringList { kDialog });
        // A new transaction started after the dialog has ended reads what was really stored, not
        // the state of the dialog's queries.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        fb::Statement z(DataModuleMain->IB_ConnectionMain, &t);
        z.setSql(QStringLiteral("select SUPPLIERARTNO, (select count(*) from BAS_ARTICLES_PURCHASEPRICES where "
                                "ARTSUPPID = 951) from BAS_ARTICLES_SUPPLIERS where ID = 951"));
        z.execute();
        EXPECT_EQ(z.fields(0).asString(), QLatin1String(f.artikelnummer));
        // After the deletion was confirmed but saving was answered with No, both price rows must
        // be back.
        EXPECT_EQ(z.fields(1).asInteger(), f.zeilen);
        t.commit();
        // The case answered with Yes changes the stored number. Putting A-1 back keeps the cases
        // independent of their order.
        if (QByteArray(f.artikelnummer) != "A-1")
            sql(QStringLiteral("update BAS_ARTICLES_SUPPLIERS set SUPPLIERARTNO = 'A-1' where ID = 951;"));
    }
}

TEST_F(LieferantenDialogTest, FirstAssignmentWithoutArticleNumberIsRefusedAndNoDialogOpens)
{
    ui::test::ModalScript dialoge; // no dialog opens
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Sie müssen die Artikelnummer des Lieferanten eingeben!"), ui::Ok);
    int standard = 0;
    double preis = 0;
    // The supplier's article number is proposed from the article number, so an empty one leaves
    // the first assignment without a required value. The call then ends with 0 before a dialog is
    // shown.
    EXPECT_EQ(LieferantenZuordnungBearbeiten(
                  501, QString(), QStringLiteral("Schraube M6"), 0.12, nullptr, standard, true, preis),
        0);
    EXPECT_EQ(m.shown().first().caption, QStringLiteral("Fehlende Daten..."));
    EXPECT_EQ(zeilen(), 0);
}

TEST_F(LieferantenDialogTest, NothingStaysInTheCallersTransactionAfterCancelOrError)
{
    for (const bool fehler : { false, true }) {
        SCOPED_TRACE(fehler ? "error" : "Abbrechen");
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
        // An uncommitted change of the caller, made in the same transaction before the dialog
        // opens. It must outlast whatever the dialog takes back.
        s.setSql(QStringLiteral("update BAS_ARTICLES set NOTES = 'neu' where ID = 501"));
        s.execute();
        ui::test::ModalScript dialoge;
        dialoge.on(kDialog, [&](QDialog& d) {
            // Makes sure that the automatic assignment and its price row really exist at this
            // point; otherwise finding no rows afterwards would prove nothing.
            ASSERT_EQ(form(d).IBOQueryPreise->rowCount(), 1);
            if (fehler)
                throw std::runtime_error("eingeschleust");
            ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        ui::test::MessageScript meldungen;
        if (fehler)
            meldungen.expect(QStringLiteral("eingeschleust"), ui::Ok);
        int standard = 0;
        double preis = 0;
        EXPECT_EQ(bearbeiten(&t, standard, true, preis), 0);
        // The check reads inside the caller's transaction, where rows left by the dialog would be
        // visible even though nothing has been committed.
        fb::Statement z(DataModuleMain->IB_ConnectionMain, &t);
        z.setSql(QStringLiteral("select (select count(*) from BAS_ARTICLES_SUPPLIERS where ARTID = 501), "
                                "(select count(*) from BAS_ARTICLES_PURCHASEPRICES where ARTID = 501), NOTES "
                                "from BAS_ARTICLES where ID = 501"));
        z.execute();
        EXPECT_EQ(z.fields(0).asInteger(), 0);
        EXPECT_EQ(z.fields(1).asInteger(), 0);
        // Undoing the dialog's part must not reach back to the caller's update, so the note still
        // reads 'neu'.
        EXPECT_EQ(z.fields(2).asString(), "neu");
        // the savepoint was released
        EXPECT_NO_THROW(t.savepoint(QStringLiteral("LieferantenZuordnung")));
        // Drops the note as well, so the second pass starts from the stored article again.
        t.rollback();
    }
}

TEST_F(LieferantenDialogTest, ScaleRowsDuplicatesAndProposals)
{
    zweiZuordnungen();
    ui::test::ModalScript dialoge;
    dialoge.on(kDialog, [&](QDialog& d) {
        TFormArtikelLieferanten& l = form(d);
        fb::Query& p = *l.IBOQueryPreise;
        EXPECT_EQ(l.IBOQueryZuordnungen->fieldByName(QStringLiteral("ID")).asInteger(), 951);
        ASSERT_EQ(p.rowCount(), 2);
        // a second row at quantity 1 is refused
        {
            ui::test::MessageScript m;
            m.expect(
                QStringLiteral("Zu diesem Lieferanten wurde bereits ein Preis bei gleicher Menge definiert!"), ui::Ok);
            ui::test::trigger(d, QStringLiteral("ActionZeileNeu"));
            // Alpha's largest quantity is 50, so the new row is proposed at 51, with a price of 0
            // still to be entered.
            EXPECT_EQ(feld(p, "AMOUNT"), 51);
            EXPECT_EQ(feld(p, "PRICE"), 0);
            p.fieldByName(QStringLiteral("AMOUNT")).setDouble(1);
            // A price other than 0 makes sure the refusal comes from the repeated quantity and not
            // from an unfinished row.
            p.fieldByName(QStringLiteral("PRICE")).setDouble(0.5);
            EXPECT_FALSE(l.PreiszeileAbschliessen());
            // A refused row stays open for editing; cancelling drops it, so the next new row is
            // proposed at 51 again.
            p.cancel();
        }
        // a proposed row left at 0 is gone after changing the assignment
        ui::test::trigger(d, QStringLiteral("ActionZeileNeu"));
        EXPECT_EQ(feld(p, "AMOUNT"), 51);
        // Going to Beta and back makes the dialog finish the open row. With its price still 0 it
        // is discarded, and Alpha is back at two rows.
        l.IBOQueryZuordnungen->locate(QStringLiteral("ID"), 952);
        l.IBOQueryZuordnungen->locate(QStringLiteral("ID"), 951);
        EXPECT_EQ(p.rowCount(), 2);
        // a priced row stays
        ui::test::trigger(d, QStringLiteral("ActionZeileNeu"));
        // A price of 0.09 is enough to have the same change of assignment store the row instead of
        // dropping it.
        p.fieldByName(QStringLiteral("PRICE")).setDouble(0.09);
        l.IBOQueryZuordnungen->locate(QStringLiteral("ID"), 952);
        l.IBOQueryZuordnungen->locate(QStringLiteral("ID"), 951);
        EXPECT_EQ(p.rowCount(), 3);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    int standard = 902;
    double preis = 0;
    EXPECT_EQ(bearbeiten(nullptr, standard, true, preis), 1);
    // The new step at 51 leaves the returned price alone: it is still the 0.12 of the standard
    // supplier's first step.
    EXPECT_DOUBLE_EQ(preis, 0.12);
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select PRICE from BAS_ARTICLES_PURCHASEPRICES where ARTSUPPID = 951 and "
                                         "AMOUNT = 51")),
        0.09);
}

TEST_F(LieferantenDialogTest, StandardSupplierProtectedWhileProposalsWait)
{
    zweiZuordnungen();
    ui::test::ModalScript dialoge;
    dialoge.on(kDialog, [&](QDialog& d) {
        TFormArtikelLieferanten& l = form(d);
        fb::Query& z = *l.IBOQueryZuordnungen;
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht gelöscht werden."), ui::Ok);
        ui::test::trigger(d, QStringLiteral("ActionZuordnungLoeschen"));
        // The message alone would not show that the deletion was stopped, so the row count is
        // checked as well.
        EXPECT_EQ(z.rowCount(), 2);
        m.expect(QStringLiteral("Aus diesem Grund kann die Losgröße des Standard-Lieferanten nicht verändert"), ui::Ok);
        // The query must be in edit mode before a field can be set. The change to 5 is turned back
        // as soon as it is set, and the field already reads 1 again on the next line.
        z.edit();
        z.fieldByName(QStringLiteral("REPLACEMENT_AMOUNT")).setDouble(5);
        EXPECT_EQ(feld(z, "REPLACEMENT_AMOUNT"), 1);
        // OK on another assignment keeps the standard supplier
        z.locate(QStringLiteral("ID"), 952);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    ui::test::MessageScript danach;
    // This message belongs to closing with OK on Beta. It is scripted outside the handler, so it
    // is still waiting after the handler's own script has ended.
    danach.expect(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht geändert werden."), ui::Ok);
    int standard = 902;
    double preis = 0;
    // The third argument false forbids changing the standard supplier. The call still succeeds
    // with 1, because the other changes may be stored, and standard stays 902.
    EXPECT_EQ(bearbeiten(nullptr, standard, false, preis), 1);
    EXPECT_EQ(standard, 902);
    // Reads the stored value too, since the field in the dialog could show 1 while 5 had been
    // written.
    EXPECT_EQ(wert(QStringLiteral("select REPLACEMENT_AMOUNT from BAS_ARTICLES_SUPPLIERS where ID = 951")), 1);
}

TEST_F(LieferantenDialogTest, PriceRowsCopiedFromOneSupplierPasteIntoAnother)
{
    zweiZuordnungen();
    ui::test::ModalScript dialoge;
    dialoge.on(kDialog, [&](QDialog& d) {
        TFormArtikelLieferanten& l = form(d);
        // a copy from another grid is refused
        RowClipboard().copy({ QStringLiteral("FormArtikel"), QStringLiteral("wwDBGridVerkaufspreise"), { 961 } });
        {
            ui::test::MessageScript m;
            m.expect(QStringLiteral("Daten können nicht eingefügt werden. Die Quelltabelle stimmt nicht mit der "
                                    "Zieltabelle überein."),
                ui::Ok);
            ui::test::trigger(d, QStringLiteral("ActionZeilenEinfuegen"));
        }
        // Alpha's two rows into Beta's scale, which starts with its row at quantity 1 of 0.12
        l.cxGridPreiseDBTableView1->selectAll();
        ui::test::trigger(d, QStringLiteral("ActionZeilenKopieren"));
        const auto kopie = RowClipboard().read();
        ASSERT_TRUE(kopie);
        EXPECT_EQ(kopie->GridName, QStringLiteral("cxGridPreiseDBTableView1"));
        EXPECT_EQ(kopie->Ids.size(), 2);
        l.IBOQueryZuordnungen->locate(QStringLiteral("ID"), 952);
        // Beta had no price rows, so selecting it has just created the one at quantity 1, which
        // collides with the first copied row.
        ASSERT_EQ(l.IBOQueryPreise->rowCount(), 1);
        {
            // the row at quantity 1 exists already: the paste stops there
            ui::test::MessageScript m;
            m.expect(QStringLiteral("Einfügevorgang fehlgeschlagen! Bitte beenden Sie"), ui::Ok);
            ui::test::trigger(d, QStringLiteral("ActionZeilenEinfuegen"));
        }
        l.IBOQueryPreise->first();
        // Removing the row through the query skips the confirmation that ActionZeileLoeschen would
        // ask for. With quantity 1 free again, the same copy can be pasted without copying anew.
        l.IBOQueryPreise->remove();
        ui::test::trigger(d, QStringLiteral("ActionZeilenEinfuegen"));
        // Exactly the two copied rows are there, which also shows that the stopped paste left
        // nothing behind.
        EXPECT_EQ(l.IBOQueryPreise->rowCount(), 2);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    int standard = 902;
    double preis = 0;
    EXPECT_EQ(bearbeiten(nullptr, standard, true, preis), 1);
    // Pasted rows must take over the target's keys. Assignment 952 and supplier 901 are asked for
    // together, so a row that kept Alpha's 902 would not be counted.
    EXPECT_EQ(wert(QStringLiteral("select count(*) from BAS_ARTICLES_PURCHASEPRICES where ARTSUPPID = 952 and "
                                  "SUPPLIERID = 901")),
        2);
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select PRICE from BAS_ARTICLES_PURCHASEPRICES where ARTSUPPID = 952 and "
                                         "AMOUNT = 50")),
        0.10);
}

} // namespace
