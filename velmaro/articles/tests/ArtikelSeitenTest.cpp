// The pages of the article form beside the prices: bill of materials and production steps
// with their checks, renumbering and row copies; the picture, the date placeholders and the
// quantity template; figures, user fields and weight; purchase and stock with the proposal
// protection; properties, web shop, the edition without them and the documents page.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelLieferanten.h"
#include "velmaro/articles/uFormArtikelMengenVorlagen.h"
#include "velmaro/core/data/RowClipboard.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeView>

namespace {

// Drives the article form through its real dialog and checks the widgets, the messages and the
// rows left in the database. SetUp creates three articles, where A contains B and B contains C,
// and empties the service slots of the form. A test opens the form with a script that runs while
// the dialog is open, answers message boxes from a MessageScript prepared beforehand, and ends
// with OK or Abbrechen. The stored rows are checked after the form has closed. Pictures of the
// pages are written only when an output folder is set in the environment.
const QString kForm = QStringLiteral("FormArtikel");

// The cast is not checked at run time, so it may only be used on the dialog that was opened under
// kForm.
TFormArtikel& form(QDialog& d)
{
    return static_cast<TFormArtikel&>(d);
}

// An unset variable gives an empty string, which switches off the saving of pictures.
QString ausgabe()
{
    return qEnvironmentVariable("VELMARO_TEST_OUTPUT");
}

void grab(QWidget& w, const QString& name)
{
    if (ausgabe().isEmpty())
        return;
    // Creates missing levels of the path and does nothing when the folder is there already.
    QDir().mkpath(ausgabe());
    ui::test::grabTo(&w, ausgabe() + QLatin1Char('/') + name);
}

void setzen(fb::Query& q, const char* feld, const QVariant& wert)
{
    q.fieldByName(QLatin1String(feld)).setValue(wert);
}

// marks view rows of a grid as the row indicator does
void markieren(ui::GridView& v, std::initializer_list<int> zeilen)
{
    // The earlier selection is cleared first, so that exactly the given rows are marked. The
    // numbers are view rows counted from 0, so { 1, 2 } marks the second and third row; the Rows
    // flag extends each cell to its whole row.
    v.clearSelection();
    for (int z : zeilen)
        v.selectionModel()->select(v.viewIndex(z, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Fixture for the form tests. It saves program-wide state in SetUp and puts it back in TearDown,
// because user rights, service slots, edition and feature switches are global and would otherwise
// carry over into the next test.
class ArtikelSeitenTest : public artikel_test::ArtikelTest
{
protected:
    void SetUp() override
    {
        artikel_test::ArtikelTest::SetUp();
        // The base class may skip or fail, and neither stops this function by itself. Without the
        // return the inserts below would still run.
        if (IsSkipped() || HasFatalFailure())
            return;
        BenutzerRecht05 = true;
        MehrwertSteuerSatz1 = 19;
        MehrwertSteuerSatz2 = 7;
        // The slots are saved and then emptied, so a test starts without services and fills only
        // those it needs. An empty slot is itself a case that the tests check.
        dienste_ = ArtikelFensterDienste();
        ArtikelFensterDienste() = {};
        // Row 601 puts 502 into 501 and row 602 puts 503 into 502. The cycle tests rest on this
        // chain of two levels, and later counts expect exactly one material row each for 501 and
        // 502.
        sql(QStringLiteral(
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, STOCKKIND, REPLACEMENT_DURATION, "
            "PURCHASEPRICE) values (501, 'A', 'Gehäuse', 1, 0, 14, 0);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (502, 'B', 'Platine', 1);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (503, 'C', 'Chip', 1);"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (601, 501, 1, 502, 1);"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (602, 502, 1, 503, 4);"));
    }
    // GoogleTest also calls this after a skipped or failed SetUp, so Global and its parts are
    // tested for null before use. The two feature switches are reset only when the test turned
    // them on.
    void TearDown() override
    {
        ArtikelFensterDienste() = dienste_;
        BenutzerRecht05 = false;
        if (Global && Global->Frontend)
            Global->Frontend->Edition = 2;
        if (Global && Global->Anwendungsparameter && fibukontenGesetzt_)
            Global->Anwendungsparameter->SetFibukonten(false);
        if (webshopGesetzt_)
            webshopPflege(false);
        artikel_test::ArtikelTest::TearDown();
    }
    // edits article id with the script; the result of the form
    int bearbeiten(int id, const std::function<void(QDialog&, TFormArtikel&)>& script)
    {
        // The script is registered for this one call and runs inside the modal dialog. An ASSERT
        // in it leaves only the lambda, not the test. The form returns the article's id after OK
        // and -1000 after Abbrechen; the null pointer means there is no transaction of a caller.
        ui::test::ModalScript dialoge;
        dialoge.on(kForm, [&](QDialog& d) { script(d, form(d)); });
        return uFormArtikel::Bearbeiten(nullptr, id);
    }
    // Goes through the action instead of closing the dialog, so the checks of the form run. When a
    // check fails the dialog stays open, and the script has to go on from there.
    static void ok(QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionOK")); }
    static void abbrechen(QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionAbbrechen")); }

    // the web shop's article page is a switch of the program's feature file
    void webshopPflege(bool an)
    {
        // The setting is a file entry and outlives the form, so it has to be written before the
        // form opens. The flag follows the value: after switching on, TearDown writes the entry
        // back to 0.
        WriteINI(TAnwendungsparameter::FeatureSwitchDatei(), QStringLiteral("FUNKTIONSBEREICHE"),
            QStringLiteral("FUNKTIONSBEREICH_WEBSHOP_ARTIKEL"), an ? QStringLiteral("1") : QStringLiteral("0"));
        webshopGesetzt_ = an;
    }

    TArtikelFensterDienste dienste_;
    bool fibukontenGesetzt_ = false;
    bool webshopGesetzt_ = false;
};

// Article C is to receive A, which holds C two levels down: 503 would contain 501, that 502, and
// that 503 again. A check of the direct components alone would miss it.
TEST_F(ArtikelSeitenTest, MaterialCycleIsRefusedAndWiederholenFocusesTheArticle)
{
    ui::test::MessageScript meldungen;
    const QString zirkel
        = QStringLiteral("Dieses Material enthält den Artikel selber und kann nicht verwendet werden!");
    EXPECT_EQ(bearbeiten(503,
                  [&](QDialog& d, TFormArtikel& f) {
                      ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Material")));
                      fb::Query& m = *f.IBOQueryBAS_ARTICLES_MATERIAL;
                      // The new row takes its position from the rows present. Article 503 has
                      // none, so it gets 1.
                      f.MaterialZeileNeu();
                      EXPECT_EQ(m.fieldByName(QStringLiteral("POSID")).asInteger(), 1);
                      setzen(m, "ARTIDCONT", 501);
                      setzen(m, "QUANTITY", 1);
                      // Retry keeps the row in insert state and puts the cursor on the column at
                      // fault, so the input can be corrected. Cancel, further down, throws the row
                      // away.
                      meldungen.expect(zirkel, ui::Retry);
                      EXPECT_FALSE(f.MaterialPosten());
                      EXPECT_EQ(m.state(), fb::DataSetState::Insert);
                      EXPECT_EQ(f.GridViewMaterial->currentIndex().column(),
                          f.GridViewMaterial->columnIndex(QStringLiteral("ARTIDCONT")));
                      // leaving the page needs the row to pass
                      meldungen.expect(zirkel, ui::Retry);
                      EXPECT_FALSE(f.SeiteZeigen(QStringLiteral("Statistik")));
                      // no quantity is the second text, Abbrechen drops the row
                      setzen(m, "ARTIDCONT", 502);
                      // 502 also contains 503 and would be a cycle as well. That the quantity
                      // message appears shows that the quantity is checked before the cycle.
                      setzen(m, "QUANTITY", 0);
                      meldungen.expect(QStringLiteral("Sie haben keine Menge angegeben!"), ui::Cancel);
                      EXPECT_FALSE(f.MaterialPosten());
                      EXPECT_EQ(m.state(), fb::DataSetState::Browse);
                      EXPECT_TRUE(m.isEmpty());
                      grab(d, QStringLiteral("material.png"));
                      ok(d);
                  }),
        503);
    // OK after the dropped row must not bring it back.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_MATERIAL where ARTID = 503")), 0);
}

TEST_F(ArtikelSeitenTest, MaterialRowRefusedWhileTheGridMovesOn)
{
    // the grid posts the new row when another row is chosen: one message, no empty box
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Sie haben kein Material ausgewählt!"), ui::Cancel);
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      f.SeiteZeigen(QStringLiteral("Material"));
                      ui::GridView& v = *f.GridViewMaterial;
                      f.MaterialZeileNeu();
                      // One stored row and the new, still empty one. The next step moves from the
                      // new row to view row 0, so both must be there.
                      ASSERT_EQ(v.viewRowCount(), 2);
                      v.setCurrentIndex(v.viewIndex(0, v.columnIndex(QStringLiteral("QUANTITY"))));
                      // Lets work that the grid has queued run before the state is read; only then
                      // is it certain that no second message follows.
                      QCoreApplication::processEvents();
                      EXPECT_EQ(f.IBOQueryBAS_ARTICLES_MATERIAL->state(), fb::DataSetState::Browse);
                      // The refused row is gone and only the stored row 601 is left.
                      EXPECT_EQ(f.IBOQueryBAS_ARTICLES_MATERIAL->recordCount(), 1);
                      ok(d);
                  }),
        501);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_MATERIAL where ARTID = 501")), 1);
}

TEST_F(ArtikelSeitenTest, PastedMaterialHoldingTheArticleItselfIsRefused)
{
    // the row "A contains B" pasted into B would make B contain itself
    ASSERT_TRUE(RowClipboard().copy({ kForm, QStringLiteral("wwDBGridMaterialbedarf"), { 601 } }));
    ui::test::MessageScript meldungen;
    meldungen.expect(
        QStringLiteral("Dieses Material enthält den Artikel selber und kann nicht verwendet werden!"), ui::Cancel);
    EXPECT_EQ(bearbeiten(502,
                  [&](QDialog& d, TFormArtikel& f) {
                      f.SeiteZeigen(QStringLiteral("Material"));
                      // The clipboard holds the key 601 together with the names of the form and
                      // the grid. The pasted row passes the same cycle check as a typed one, and
                      // Cancel drops it.
                      f.StuecklistenZeilenEinfuegen(TStuecklistenTabelle::Material);
                      // This is row 602, which article B had before the paste.
                      EXPECT_EQ(f.IBOQueryBAS_ARTICLES_MATERIAL->recordCount(), 1);
                      ok(d);
                  }),
        502);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_MATERIAL where ARTID = 502")), 1);
}

TEST_F(ArtikelSeitenTest, AbbrechenInTheCallersTransactionDropsMaterialAndProduction)
{
    // The form works in a transaction that belongs to the caller. Abbrechen therefore has to take
    // back the form's own changes and may not end the transaction.
    fb::Transaction aufrufer(DataModuleMain->IB_ConnectionMain);
    ui::test::ModalScript dialoge;
    dialoge.on(kForm, [&](QDialog& d) {
        TFormArtikel& f = form(d);
        f.SeiteZeigen(QStringLiteral("Material"));
        f.MaterialZeileNeu();
        setzen(*f.IBOQueryBAS_ARTICLES_MATERIAL, "ARTIDCONT", 503);
        setzen(*f.IBOQueryBAS_ARTICLES_MATERIAL, "QUANTITY", 2);
        // Changing the page posts the material row, so it is already written in the transaction
        // when Abbrechen is triggered. The production row is posted explicitly below for the same
        // reason.
        ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Produktion")));
        f.ProduktionZeileNeu();
        setzen(*f.IBOQueryBAS_ARTICLES_PRODUCTION, "ADDINFO01", QStringLiteral("neu"));
        ASSERT_TRUE(f.ProduktionPosten());
        abbrechen(d);
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(&aufrufer, 501), -1000);
    // The commit makes anything the form left behind visible to the counts that follow. Without
    // it, rows not taken back could go unnoticed.
    ASSERT_TRUE(aufrufer.inTransaction());
    aufrufer.commit();
    // Row 601 from SetUp; the one with article 503 is gone.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_MATERIAL where ARTID = 501")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_PRODUCTION where ARTID = 501")), 0);
}

TEST_F(ArtikelSeitenTest, DeletingRowsTwoAndThreeOfFiveRenumbers)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (510, 'K', 'Kiste');"));
    // Creates the rows 701 to 705 with the positions 1 to 5. The quantity equals the position
    // because the second argument fills both places marked %2.
    for (int i = 1; i <= 5; ++i)
        sql(QStringLiteral("insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (%1, "
                           "510, %2, 503, %2)")
                .arg(700 + i)
                .arg(i));
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Sollen die ausgewählten Zeilen wirklich gelöscht werden?"), ui::Yes);
    EXPECT_EQ(bearbeiten(510,
                  [&](QDialog& d, TFormArtikel& f) {
                      f.SeiteZeigen(QStringLiteral("Material"));
                      ASSERT_EQ(f.GridViewMaterial->viewRowCount(), 5);
                      // View rows count from 0, so these are 702 and 703.
                      markieren(*f.GridViewMaterial, { 1, 2 });
                      ui::test::trigger(d, QStringLiteral("ActionZeileLoeschen"));
                      EXPECT_EQ(f.IBOQueryBAS_ARTICLES_MATERIAL->recordCount(), 3);
                      // a new row follows the last one
                      f.MaterialZeileNeu();
                      EXPECT_EQ(f.IBOQueryBAS_ARTICLES_MATERIAL->fieldByName(QStringLiteral("POSID")).asInteger(), 4);
                      // The new row has neither article nor quantity. Left pending, it would run
                      // into the row check at OK.
                      f.IBOQueryBAS_ARTICLES_MATERIAL->cancel();
                      ok(d);
                  }),
        510);
    // 701 stays at position 1, 704 moves from 4 to 2 and 705 from 5 to 3. The gap closes while the
    // order and the IDs stay.
    EXPECT_EQ(text(QStringLiteral("select list(ID || ':' || POSID, ' ') from (select ID, POSID from "
                                  "BAS_ARTICLES_MATERIAL where ARTID = 510 order by POSID)")),
        QStringLiteral("701:1 704:2 705:3"));
}

TEST_F(ArtikelSeitenTest, ProductionRowsCopiedAndPastedWithoutDurationNewStepNamed)
{
    // PRODSTEP holds a number and MACHINE a text, though both point to a row of a list. The
    // doubled quote is one apostrophe in SQL; it is there to show that copying keeps such a
    // character.
    sql(QStringLiteral(
        "insert into SUP_PRODSTEPS (ID, LABEL) values (41, 'Bohren');"
        "insert into SUP_MACHINES (ID, LABEL) values (42, 'Standbohrmaschine');"
        "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE, DURATIONMINUTES, ADDINFO01, NOTES) "
        "values (801, 501, 1, 41, '42', 12.5, 'Ø 6', 'O''Neill prüft');"));
    // copied in A
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Produktion")));
                      ASSERT_EQ(f.GridViewProduktion->viewRowCount(), 1);
                      // The cells show the labels of the lists, not the stored keys 41 and 42.
                      EXPECT_EQ(f.GridViewProduktion->cellText(0, QStringLiteral("PRODSTEP")), "Bohren");
                      EXPECT_EQ(f.GridViewProduktion->cellText(0, QStringLiteral("MACHINE")), "Standbohrmaschine");
                      markieren(*f.GridViewProduktion, { 0 });
                      EXPECT_TRUE(f.ActionZeilenKopieren->isEnabled());
                      ui::test::trigger(d, QStringLiteral("ActionZeilenKopieren"));
                      grab(d, QStringLiteral("produktion.png"));
                      // The form is left with Abbrechen after copying. The clipboard has to
                      // survive that, as the rows are pasted into another article next.
                      abbrechen(d);
                  }),
        -1000);
    ui::test::MessageScript meldungen;
    // Yes creates the unknown step in SUP_PRODSTEPS and enters it in the current row. Both are
    // checked in the database further down.
    meldungen.expect(QStringLiteral("Der Produktionsvorgang Fräsen ist nicht in den Stammdaten angelegt."), ui::Yes);
    EXPECT_EQ(bearbeiten(503,
                  [&](QDialog& d, TFormArtikel& f) {
                      f.SeiteZeigen(QStringLiteral("Produktion"));
                      ui::test::trigger(d, QStringLiteral("ActionZeilenEinfuegen"));
                      ASSERT_EQ(f.IBOQueryBAS_ARTICLES_PRODUCTION->recordCount(), 1);
                      // The pasted row has position 1, so the new one gets 2. It must exist before
                      // ProduktionsvorgangNeu is called, since that enters the step in the current
                      // row.
                      f.ProduktionZeileNeu();
                      EXPECT_TRUE(f.ProduktionsvorgangNeu(QStringLiteral("Fräsen")));
                      ok(d);
                  }),
        503);
    // The copied row arrives with step, machine and note, but its duration of 12.5 is not taken
    // along: the null appears as '-' in the joined text.
    EXPECT_EQ(text(QStringLiteral("select list(POSID || ':' || PRODSTEP || ':' || MACHINE || ':' || "
                                  "coalesce(DURATIONMINUTES, '-') || ':' || coalesce(NOTES, ''), ' ') from (select * "
                                  "from BAS_ARTICLES_PRODUCTION where ARTID = 503 and PRODSTEP = 41)")),
        QStringLiteral("1:41:42:-:O'Neill prüft"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PRODSTEPS where LABEL = 'Fräsen'")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_PRODUCTION p join SUP_PRODSTEPS s on s.ID = "
                                  "p.PRODSTEP where p.ARTID = 503 and s.LABEL = 'Fräsen' and p.POSID = 2")),
        1);

    // material rows do not go into the production grid
    ASSERT_TRUE(RowClipboard().copy({ kForm, QStringLiteral("wwDBGridMaterialbedarf"), { 601 } }));
    meldungen.expect(
        QStringLiteral(
            "Daten können nicht eingefügt werden. Die Quelltabelle stimmt nicht mit der Zieltabelle überein."),
        ui::Ok);
    // The clipboard names the material grid as its source. Pasting compares that with the target
    // and refuses with a message before any row is created.
    EXPECT_EQ(bearbeiten(502,
                  [&](QDialog& d, TFormArtikel& f) {
                      f.SeiteZeigen(QStringLiteral("Produktion"));
                      f.StuecklistenZeilenEinfuegen(TStuecklistenTabelle::Produktion);
                      EXPECT_TRUE(f.IBOQueryBAS_ARTICLES_PRODUCTION->isEmpty());
                      abbrechen(d);
                  }),
        -1000);
}

TEST_F(ArtikelSeitenTest, StepNameTypedInTheGridAsksWhetherToAddIt)
{
    sql(QStringLiteral("insert into SUP_PRODSTEPS (ID, LABEL) values (41, 'Bohren');"
                       "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE) values (801, 501, 1, "
                       "41, '0');"));
    // One case per answer. Cancel comes first because it leaves the database as it was, so the
    // second case starts from the same step and the same list.
    struct Fall
    {
        ui::Button antwort;
        const char* schritt; // the step's name afterwards
        int zeilen; // SUP_PRODSTEPS rows named "Fräsen"
    };
    for (const Fall& fall : { Fall { ui::Cancel, "Bohren", 0 }, Fall { ui::Yes, "Fräsen", 1 } }) {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Soll der Eintrag hinzugefügt werden?"), fall.antwort);
        EXPECT_EQ(bearbeiten(501,
                      [&](QDialog& d, TFormArtikel& f) {
                          ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Produktion")));
                          ui::GridView& v = *f.GridViewProduktion;
                          v.setFocus();
                          const QModelIndex zelle = v.viewIndex(0, v.columnIndex(QStringLiteral("PRODSTEP")));
                          v.setCurrentIndex(zelle);
                          // Opens the cell editor, which is a combo box created by the grid. It
                          // can only be found as a child of the grid after this call.
                          v.edit(zelle);
                          auto* box = v.findChild<QComboBox*>();
                          ASSERT_NE(box, nullptr);
                          ASSERT_NE(box->lineEdit(), nullptr);
                          box->lineEdit()->setText(QStringLiteral("Fräsen"));
                          // Setting the text from code does not send this signal, and the entry
                          // would go unnoticed. Sending it by hand stands for leaving the editor.
                          emit box->lineEdit()->editingFinished();
                          f.ProduktionPosten();
                          ok(d);
                      }),
            501);
        // After Cancel the row still points to 41, Bohren. After Yes it points to the new list
        // row.
        EXPECT_EQ(text(QStringLiteral("select s.LABEL from BAS_ARTICLES_PRODUCTION p join SUP_PRODSTEPS s on s.ID = "
                                      "p.PRODSTEP where p.ID = 801")),
            QString::fromUtf8(fall.schritt));
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_PRODSTEPS where LABEL = 'Fräsen'")), fall.zeilen);
    }
}

TEST_F(ArtikelSeitenTest, ReferenceEditorsOfTheProductionGridRereadTheLists)
{
    sql(QStringLiteral("insert into SUP_PRODSTEPS (ID, LABEL) values (41, 'Bohren');"
                       "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE) values (801, 501, 1, "
                       "41, '43');"));
    ui::test::ModalScript dialoge;
    // Filled by the script of the article form, because that transaction exists only while the
    // form is open. The scripts of the two list dialogs run later and reach it through the
    // reference.
    fb::Transaction* formTransaktion = nullptr;
    // Writes in the form's own transaction. The change is not committed, so the form can read it
    // only because both share that transaction.
    auto schreiben = [&](const QString& text) {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, formTransaktion);
        s.setSql(text);
        s.execute();
    };
    dialoge.on(QStringLiteral("FormStammdatenProduktionsvorgaenge"), [&](QDialog& d) {
        // The key 41 stays and only its label changes, so the grid has to read the list again to
        // show the new name.
        schreiben(QStringLiteral("update SUP_PRODSTEPS set LABEL = 'Tiefbohren' where ID = 41"));
        d.done(QDialog::Accepted);
    });
    dialoge.on(QStringLiteral("FormStammdatenMaschinen"), [&](QDialog& d) {
        // The production row has held '43' from the start without a matching machine. Inserting
        // that machine gives the cell a name without touching the row.
        schreiben(QStringLiteral("insert into SUP_MACHINES (ID, LABEL) values (43, 'Fräse')"));
        d.done(QDialog::Accepted);
    });
    dialoge.on(kForm, [&](QDialog& d) {
        TFormArtikel& f = form(d);
        // Must come before the first dialog is triggered, or the statements there would run with a
        // null transaction.
        formTransaktion = &f.transaktion();
        ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Produktion")));
        ui::test::trigger(d, QStringLiteral("ActionProduktionsvorgaengeOeffnen"));
        EXPECT_EQ(f.GridViewProduktion->cellText(0, QStringLiteral("PRODSTEP")), QStringLiteral("Tiefbohren"));
        ui::test::trigger(d, QStringLiteral("ActionMaschinenOeffnen"));
        EXPECT_EQ(f.GridViewProduktion->cellText(0, QStringLiteral("MACHINE")), QStringLiteral("Fräse"));
        abbrechen(d);
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), -1000);
    // The order shows that each action opened its own dialog, and that no further one appeared.
    EXPECT_EQ(dialoge.opened(),
        QStringList({ kForm, QStringLiteral("FormStammdatenProduktionsvorgaenge"),
            QStringLiteral("FormStammdatenMaschinen") }));
}

TEST_F(ArtikelSeitenTest, PictureSizeJpegAndDatePlaceholder)
{
    testing_support::TempDir tmp;
    const QString gross = QString::fromStdString((tmp.path() / "gross.png").string());
    const QString passt = QString::fromStdString((tmp.path() / "passt.png").string());
    // Only the width breaks the limit: 600 is above 500, while the height of 300 would pass.
    QImage(600, 300, QImage::Format_RGB32).save(gross);
    QImage bild(400, 300, QImage::Format_RGB32);
    bild.fill(QColor(30, 90, 160));
    bild.save(passt);
    // A file with the ending of a picture but plain text inside. It has to be refused for its
    // content, not for its name.
    const QString keinBild = QString::fromStdString((tmp.path() / "kein.png").string());
    {
        QFile f(keinBild);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kein Bild");
    }
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Das Bild darf max. 500 x 400 Pixel groß sein!"), ui::Ok);
    meldungen.expect(QStringLiteral("enthält kein lesbares Bild"), ui::Ok);
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      EXPECT_FALSE(f.BildLaden(gross));
                      EXPECT_TRUE(f.Bild().isEmpty());
                      EXPECT_FALSE(f.BildLaden(keinBild));
                      EXPECT_TRUE(f.Bild().isEmpty());
                      // "Monat" > "Monat ausgeschrieben" > "nächster Monat" at the caret
                      f.DBMemoBeschreibung->setPlainText(QStringLiteral("Abo  Ende"));
                      // textCursor returns a copy, so moving it has no effect until it is set
                      // again. Position 4 lies after "Abo ", between the two blanks, which is
                      // where the placeholder must appear.
                      QTextCursor c = f.DBMemoBeschreibung->textCursor();
                      c.setPosition(4);
                      f.DBMemoBeschreibung->setTextCursor(c);
                      QAction* eintrag = nullptr;
                      // The entry is searched by its text on all three menu levels, because
                      // "nächster Monat" alone would not say to which branch it belongs.
                      for (QAction* a : f.PopupMenuDatumsVariablen->actions())
                          if (a->text() == QLatin1String("Monat"))
                              for (QAction* b : a->menu()->actions())
                                  if (b->text() == QLatin1String("Monat ausgeschrieben"))
                                      for (QAction* e : b->menu()->actions())
                                          if (e->text() == QStringLiteral("nächster Monat"))
                                              eintrag = e;
                      ASSERT_NE(eintrag, nullptr);
                      eintrag->trigger();
                      EXPECT_EQ(f.DBMemoBeschreibung->toPlainText(), QStringLiteral("Abo <SERIE_MONATLANG_01> Ende"));
                      ok(d);
                  }),
        501);
    // The value -1 stands for null: the two refused files left no picture behind, not even an
    // empty one.
    EXPECT_EQ(text(QStringLiteral("select coalesce(octet_length(PHOTO), -1) from BAS_ARTICLES where ID = 501")),
        QStringLiteral("-1"));

    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      EXPECT_TRUE(f.BildLaden(passt));
                      grab(d, QStringLiteral("artikel.png"));
                      ok(d);
                  }),
        501);
    // the stored bytes, read through a second attachment, are a JPEG of the picture's size
    QByteArray jpeg;
    {
        // A second connection sees committed data only, so this also proves that OK has committed
        // the picture.
        auto c = zweiteVerbindung();
        fb::Statement s(*c);
        s.setSql(QStringLiteral("select PHOTO from BAS_ARTICLES where ID = 501"));
        s.execute();
        jpeg = s.fields(0).asBytes();
        // Ends the read transaction of the second connection before the form writes the same
        // article again.
        c->defaultTransaction().commit();
    }
    // FF D8 are the first two bytes of a JPEG. The source was a PNG, so the form has converted the
    // picture.
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    if (!ausgabe().isEmpty()) {
        QDir().mkpath(ausgabe());
        QFile datei(ausgabe() + QStringLiteral("/photo.jpg"));
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        datei.write(jpeg);
    }
    QImage gelesen;
    ASSERT_TRUE(gelesen.loadFromData(jpeg, "JPEG"));
    // The picture is within the limits and keeps its size; nothing is scaled.
    EXPECT_EQ(gelesen.size(), QSize(400, 300));

    // a picture too large keeps the one stored
    meldungen.expect(QStringLiteral("Das Bild darf max. 500 x 400 Pixel groß sein!"), ui::Ok);
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      EXPECT_FALSE(f.BildLaden(gross));
                      // The refused file leaves the loaded picture untouched byte for byte, so the
                      // OK that follows cannot damage it by compressing it a second time.
                      EXPECT_EQ(f.Bild(), jpeg);
                      ok(d);
                  }),
        501);
    EXPECT_EQ(zahl(QStringLiteral("select octet_length(PHOTO) from BAS_ARTICLES where ID = 501")), jpeg.size());
}

TEST_F(ArtikelSeitenTest, StockLimitsSendTheRecordCheckToThePurchasePage)
{
    // The minimum of 0 is below the critical 5, which the record check refuses. The values are set
    // by SQL, past the form, so the first OK meets them.
    sql(QStringLiteral("update BAS_ARTICLES set STOCKKIND = 2, STOCK_CRITICAL = 5, STOCK_MINIMUM = 0 where ID = 501"));
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Der Mindestbestand kann nicht kleiner als der kritische Bestand sein!"), ui::Ok);
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      // This OK is refused: the dialog stays open and shows the page with the
                      // field in question, although the form was on another page.
                      ok(d);
                      EXPECT_TRUE(d.isVisible());
                      EXPECT_EQ(
                          f.PageControlArtikel->activePageIndex(), f.SeitenIndex(QStringLiteral("Einkauf/Lager")));
                      // 8 is not below 5, so the second OK passes and closes the form.
                      f.DBEditMindestbestand->setValue(8.0);
                      ok(d);
                  }),
        501);
    EXPECT_EQ(zahl(QStringLiteral("select STOCK_MINIMUM from BAS_ARTICLES where ID = 501")), 8);
}

TEST_F(ArtikelSeitenTest, TemplateLoadsInputsAndFormula)
{
    testing_support::TempDir tmp;
    ui::test::ModalScript dialoge;
    // The cast to a reference throws when another dialog appears under this name, so a mistake
    // shows at once.
    dialoge.on(QStringLiteral("FormArtikelMengenVorlagen"), [&](QDialog& d) {
        auto& v = dynamic_cast<TFormArtikelMengenVorlagen&>(d);
        // The templates form a tree and the wanted one may lie below the top level, hence the
        // recursive search. The exact match keeps similar entries out.
        const QModelIndexList treffer = v.Modell->match(v.Modell->index(0, 0), Qt::DisplayRole,
            QStringLiteral("Eingabe Länge u. Breite in cm"), 1, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(treffer.isEmpty());
        v.VirtualStringTreeArtikelMengenVorlagen->setCurrentIndex(treffer.first());
        ui::test::trigger(d, QStringLiteral("ActionUebernehmen"));
    });
    dialoge.on(kForm, [&](QDialog& d) {
        TFormArtikel& f = form(d);
        // Points to a file in the fresh temporary folder, so the test does not depend on a
        // template file of the machine. It must be set before the button opens the dialog.
        f.VorlagenDatei = QString::fromStdString((tmp.path() / "ArtikelMengenVorlagen.tvw").string());
        ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Preisbezug")));
        f.ButtonVorlageLaden->click();
        EXPECT_EQ(f.DBEditBezeichnung[0]->text(), QStringLiteral("Länge in cm"));
        grab(d, QStringLiteral("preisbezug.png"));
        ok(d);
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), 501);
    EXPECT_EQ(
        text(QStringLiteral("select INPUTLABEL1 from BAS_ARTICLES where ID = 501")), QStringLiteral("Länge in cm"));
    EXPECT_EQ(zahl(QStringLiteral("select INPUTQUESTION1 from BAS_ARTICLES where ID = 501")), 1);
    // The formula turns two lengths in centimetres into square metres: 200 and 50 give 2 * 0.5 =
    // 1.
    EXPECT_EQ(
        text(QStringLiteral("select FORMULAR from BAS_ARTICLES where ID = 501")), QStringLiteral("(A/100)*(B/100)"));
}

TEST_F(ArtikelSeitenTest, FiguresUserFieldsAndWeight)
{
    // The order is dated 31 December of the year before the current one. It therefore counts as
    // last year on whatever day the test runs.
    const int jahr = QDate::currentDate().year();
    // The order line belongs to article 502, so 501 has no sales. The two field definitions are
    // written with update or insert because rows with these keys may exist already.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE) values (701, 5001, 2, '%1-12-31');"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT) values (711, 701, 502, 3);"
        "update or insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (6, 1, 'Farbe') matching (ID);"
        "update or insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (7, 0, 'Alt') matching (ID);")
            .arg(jahr - 1));
    // Joins the nine figures in a fixed order into one text, so a single comparison covers them
    // all.
    auto zahlen = [](TFormArtikel& f) {
        QStringList t;
        for (const char* n : { "VerkauftLetztesJahr", "VerkauftDiesesJahr", "VerkauftGesamt", "UmsatzLetztesJahr",
                 "UmsatzDiesesJahr", "UmsatzGesamt", "RohertragLetztesJahr", "RohertragDiesesJahr", "RohertragGesamt" })
            t << f.LabelStatistik.at(QLatin1String(n))->text();
        return t.join(QLatin1Char(' '));
    };
    Global->Anwendungsparameter->SetFibukonten(true);
    // Tells TearDown to switch the accounts off again, also when the test ends before it does so
    // itself.
    fibukontenGesetzt_ = true;
    // Stands in for the chart of accounts. It receives the account entered so far, here none, and
    // returns 1 after writing the chosen one into the same string.
    ArtikelFensterDienste().KontoWaehlen = [](QString& konto) {
        EXPECT_EQ(konto, QString());
        konto = QStringLiteral("8400");
        return 1;
    };
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Statistik")));
                      EXPECT_EQ(zahlen(f), QStringLiteral("0,00 0,00 0,00 0,00 0,00 0,00 0,00 0,00 0,00"));
                      grab(d, QStringLiteral("statistik.png"));
                      ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Sonstiges")));
                      // The first field takes its caption from the definition with ID 6. The one
                      // with ID 7 is marked as not used, so its name is hidden and its edit is
                      // locked.
                      EXPECT_EQ(f.LabelIndividuell[0]->text(), QStringLiteral("Farbe:"));
                      EXPECT_TRUE(f.DBEditIndividuell[0]->isEnabled());
                      EXPECT_EQ(f.LabelIndividuell[1]->text(), QStringLiteral("(inaktiv)"));
                      EXPECT_FALSE(f.DBEditIndividuell[1]->isEnabled());
                      f.DBEditIndividuell[0]->setText(QStringLiteral("rot"));
                      // the revenue accounts by VAT rate, chosen in the chart of accounts
                      EXPECT_TRUE(f.GroupBoxFibukonten->isVisibleTo(&d));
                      // The rates in the captions come from the two global values set in SetUp, 19
                      // and 7. Index 0 is the account without such a rate and is left empty here.
                      EXPECT_EQ(f.LabelFibukonto[1]->text(), QStringLiteral("MwSt. 19,00%:"));
                      EXPECT_EQ(f.LabelFibukonto[2]->text(), QStringLiteral("MwSt. 7,00%:"));
                      f.ButtonFibukonto[1]->click();
                      // Setting the value from code does not end the edit, so the signal is sent
                      // by hand. A negative weight then becomes 0.
                      f.DBEditGewicht->setValue(-2.0);
                      emit f.DBEditGewicht->editingFinished();
                      EXPECT_EQ(f.DBEditGewicht->value().toDouble(), 0.0);
                      f.DBEditGewicht->setValue(-2.0); // also when the edit does not end
                      f.DBEditVolumen->setValue(1.5);
                      grab(d, QStringLiteral("sonstiges.png"));
                      ok(d);
                  }),
        501);
    // The second -2 was never corrected in the edit, so it is the saving itself that turned it
    // into 0.
    EXPECT_EQ(zahl(QStringLiteral("select WEIGHT from BAS_ARTICLES where ID = 501")), 0);
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select VOLUME from BAS_ARTICLES where ID = 501")), 1.5);
    EXPECT_EQ(text(QStringLiteral("select INDIVIDUAL1 from BAS_ARTICLES where ID = 501")), QStringLiteral("rot"));
    EXPECT_EQ(zahl(QStringLiteral("select FINANCIALACCOUNTVAT1 from BAS_ARTICLES where ID = 501")), 8400);
    // Only the account whose button was clicked is filled; the others stay null and do not become
    // 0.
    EXPECT_EQ(
        text(QStringLiteral("select FINANCIALACCOUNTVAT0 from BAS_ARTICLES where ID = 501")), QStringLiteral("<null>"));
    Global->Anwendungsparameter->SetFibukonten(false);
    // Article 502 has the order line with amount 3. It counts for last year and for the total, but
    // not for this year.
    bearbeiten(502, [&](QDialog& d, TFormArtikel& f) {
        f.SeiteZeigen(QStringLiteral("Statistik"));
        EXPECT_EQ(f.LabelStatistik.at(QStringLiteral("VerkauftLetztesJahr"))->text(), QStringLiteral("3,00"));
        EXPECT_EQ(f.LabelStatistik.at(QStringLiteral("VerkauftDiesesJahr"))->text(), QStringLiteral("0,00"));
        EXPECT_EQ(f.LabelStatistik.at(QStringLiteral("VerkauftGesamt"))->text(), QStringLiteral("3,00"));
        abbrechen(d);
    });
}

TEST_F(ArtikelSeitenTest, NewCategorySavesFirstAndOffersTheNewOne)
{
    ui::test::ModalScript dialoge;
    // Set by the form's script before the button is clicked, since the category dialog runs inside
    // that click.
    fb::Transaction* formTransaktion = nullptr;
    dialoge.on(QStringLiteral("FormStammdatenArtikelkategorien"), [&](QDialog& d) {
        // the editor works in the form's transaction, where the article is written already
        fb::Statement s(DataModuleMain->IB_ConnectionMain, formTransaktion);
        s.setSql(QStringLiteral("select DESCRIPTION from BAS_ARTICLES where ID = 501"));
        s.execute();
        // The text was typed in the form and OK has not been triggered yet. Finding it in the
        // table proves that the form writes the article before it opens the category dialog.
        EXPECT_EQ(s.fields(0).asString(), QStringLiteral("Gehäuse groß"));
        fb::Statement neu(DataModuleMain->IB_ConnectionMain, formTransaktion);
        neu.setSql(QStringLiteral("insert into SUP_ARTCATEGORIES (ID, LABEL) values (77, 'Gehäuseteile')"));
        neu.execute();
        d.done(QDialog::Accepted);
    });
    dialoge.on(kForm, [&](QDialog& d) {
        TFormArtikel& f = form(d);
        formTransaktion = &f.transaktion();
        f.DBMemoBeschreibung->setPlainText(QStringLiteral("Gehäuse groß"));
        ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Statistik")));
        f.ButtonNeueKategorie->click();
        // The article has been saved on the way, so Abbrechen can no longer undo everything and is
        // switched off.
        EXPECT_FALSE(f.ActionAbbrechen->isEnabled());
        const int i = f.DBLookupKategorie->findText(QStringLiteral("Gehäuseteile"));
        // findText gives -1 when the entry is missing. Asserting here keeps the wrong index from
        // being set as the choice.
        ASSERT_GE(i, 0);
        f.DBLookupKategorie->setCurrentIndex(i);
        ok(d);
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), 501);
    EXPECT_EQ(zahl(QStringLiteral("select ARTCATEGORY from BAS_ARTICLES where ID = 501")), 77);
}

TEST_F(ArtikelSeitenTest, PurchaseAndStockWithProposalsAndSuppliers)
{
    // The movements 10 and -3 give the stock of 7 shown on the page. STOCKKIND 2 is needed because
    // the stock group is not enabled for every kind.
    sql(QStringLiteral(
        "update BAS_ARTICLES set STOCKKIND = 2 where ID = 501;"
        "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (902, 70902, 'Alpha');"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (611, 501, 10, '2025-03-01');"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (612, 501, -3, '2025-03-02');"));
    // Reports an open proposal of 5 for the article. As long as there is one, the form locks
    // replacement time and standard supplier.
    ArtikelFensterDienste().BestellvorschlagMenge = [](fb::Transaction*, int, double& menge) {
        menge = 5;
        return 1;
    };
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    dialoge.on(QStringLiteral("FormArtikelLieferanten"), [&](QDialog& d) {
        auto& l = dynamic_cast<TFormArtikelLieferanten&>(d);
        // The dialog offers one price row for the single supplier 902. It is edited and posted
        // like an entry in the grid, and OK takes it over.
        ASSERT_EQ(l.IBOQueryPreise->rowCount(), 1);
        l.IBOQueryPreise->edit();
        l.IBOQueryPreise->fieldByName(QStringLiteral("PRICE")).setDouble(0.12);
        l.IBOQueryPreise->post();
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    dialoge.on(kForm, [&](QDialog& d) {
        TFormArtikel& f = form(d);
        ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Einkauf/Lager")));
        EXPECT_TRUE(f.BestellvorschlaegeVorhanden());
        EXPECT_EQ(f.LabelLagerbestand->text(), QStringLiteral("7"));
        EXPECT_TRUE(f.GroupBoxLager->isEnabled());
        // an empty slot disables its button
        EXPECT_FALSE(f.ActionLagerbewegungen->isEnabled());
        EXPECT_FALSE(f.ActionBestandErfassen->isEnabled());
        // Messages are expected in the order in which the steps cause them: first the time, then
        // twice the supplier.
        meldungen.expect(
            QStringLiteral("Aus diesem Grund kann die Wiederbeschaffungsdauer nicht verändert werden."), ui::Ok);
        f.DBEditWiederbeschaffungsdauer->setValue(21);
        // The signal stands for leaving the edit. The form reports the lock and puts the stored 14
        // back in place of the 21.
        emit f.DBEditWiederbeschaffungsdauer->editingFinished();
        EXPECT_EQ(f.DBEditWiederbeschaffungsdauer->value().toInt(), 14);
        // typed without leaving the edit: OK keeps the stored time as well
        f.DBEditWiederbeschaffungsdauer->setValue(30);
        meldungen.expect(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht geändert werden."), ui::Ok);
        EXPECT_TRUE(f.StandardLieferantGesperrt());
        // a click on the list is refused the same way and the list stays shut
        meldungen.expect(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht geändert werden."), ui::Ok);
        // The event is sent straight to the list, as a click would arrive. A list that opened
        // anyway would show a choice which may not be made.
        QMouseEvent klick(
            QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.DBLookupStandardLieferant, &klick);
        EXPECT_FALSE(f.DBLookupStandardLieferant->view()->isVisible());
        ok(d);
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), 501);
    // Still 14: neither the 21 that was refused with a message nor the 30 typed before OK has been
    // stored.
    EXPECT_EQ(zahl(QStringLiteral("select REPLACEMENT_DURATION from BAS_ARTICLES where ID = 501")), 14);

    // without proposals the suppliers' dialog chooses the standard supplier and its price
    ArtikelFensterDienste().BestellvorschlagMenge = nullptr;
    // Registers a new script for the same form, which runs at the next opening in place of the
    // first one.
    dialoge.on(kForm, [&](QDialog& d) {
        TFormArtikel& f = form(d);
        ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Einkauf/Lager")));
        EXPECT_FALSE(f.BestellvorschlaegeVorhanden());
        f.DBEditWiederbeschaffungsdauer->setValue(21);
        // The list is locked as long as the article has no supplier to choose from. The assignment
        // dialog fills supplier and price.
        EXPECT_FALSE(f.DBLookupStandardLieferant->isEnabled());
        f.ButtonLieferantenZuordnen->click();
        EXPECT_EQ(f.DBLookupStandardLieferant->currentText(), QStringLiteral("Alpha"));
        EXPECT_DOUBLE_EQ(f.DBEditEinkaufspreis->value().toDouble(), 0.12);
        grab(d, QStringLiteral("einkauf_lager.png"));
        // an explosion by bill of materials has no supplier assignment of its own
        f.DispositionsartWaehlen(3);
        EXPECT_FALSE(f.ButtonLieferantenZuordnen->isEnabled());
        EXPECT_FALSE(f.GroupBoxLager->isEnabled());
        // Back to the kind the article had, so that OK stores supplier and price under the same
        // conditions as before the switch.
        f.DispositionsartWaehlen(2);
        ok(d);
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), 501);
    EXPECT_EQ(zahl(QStringLiteral("select SUPPLIERID from BAS_ARTICLES where ID = 501")), 902);
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select PURCHASEPRICE from BAS_ARTICLES where ID = 501")), 0.12);
    // The same 21 that was refused above is stored now, because no proposal stands against it.
    EXPECT_EQ(zahl(QStringLiteral("select REPLACEMENT_DURATION from BAS_ARTICLES where ID = 501")), 21);

    // fields never filled stay empty through an OK
    dialoge.on(kForm, [&](QDialog& d) { ok(d); });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 502), 502);
    // Empty numbers have to remain null. Opening and saving an article must not turn "not entered"
    // into 0.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES where ID = 502 and REPLACEMENT_DURATION is null "
                                  "and STOCK_MINIMUM is null and WEIGHT is null and VOLUME is null")),
        1);
}

TEST_F(ArtikelSeitenTest, StockCountBooksTheDifferenceAndRereadsTheFigures)
{
    sql(QStringLiteral(
        "update BAS_ARTICLES set STOCKKIND = 2 where ID = 501;"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (611, 501, 10, '2025-03-01');"));
    QStringList gebucht;
    // The slots are filled before the form opens, because the form enables the matching actions
    // only for filled slots. This one receives the current stock of 10 and returns the counted 12.
    ArtikelFensterDienste().LagerbestandEingeben = [](int id, double bestand, double& gezaehlt) {
        EXPECT_EQ(id, 501);
        EXPECT_EQ(bestand, 10);
        gezaehlt = 12;
        return true;
    };
    // Takes old and new stock and books the difference, 12 - 10 = 2. It writes in the transaction
    // passed in by the form, so the form sees the movement before any commit.
    ArtikelFensterDienste().BestandAktualisieren
        = [&](fb::Transaction* t, int id, const QString& grund, double alt, double neu) {
              gebucht << QStringLiteral("%1 %2 %3 %4").arg(id).arg(grund).arg(alt).arg(neu);
              fb::Statement s(DataModuleMain->IB_ConnectionMain, t);
              s.setSql(QStringLiteral("insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (612, 501, "
                                      "2, current_date)"));
              s.execute();
              return 1;
          };
    int gezeigt = 0;
    ArtikelFensterDienste().LagerbewegungenZeigen = [&](int id, fb::Transaction*) { gezeigt = id; };
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Einkauf/Lager")));
                      EXPECT_EQ(f.LabelLagerbestand->text(), QStringLiteral("10"));
                      ASSERT_TRUE(f.ActionBestandErfassen->isEnabled());
                      ui::test::trigger(d, QStringLiteral("ActionBestandErfassen"));
                      // The label is not set from the counted value alone: the new movement brings
                      // the sum in the table to 10 + 2 = 12 as well.
                      EXPECT_EQ(f.LabelLagerbestand->text(), QStringLiteral("12"));
                      ui::test::trigger(d, QStringLiteral("ActionLagerbewegungen"));
                      ok(d);
                  }),
        501);
    // Exactly one booking with the article, the reason, the old and the new stock. A second call
    // would add an entry and fail the comparison.
    EXPECT_EQ(gebucht, QStringList { QStringLiteral("501 Einzelkorrektur 10 12") });
    EXPECT_EQ(gezeigt, 501);
}

TEST_F(ArtikelSeitenTest, PropertiesAndWebShop)
{
    // The description is RTF behind two levels of escaping: a double backslash in C++ is one in
    // the text, and a doubled quote in SQL is one quote. The database thus receives \'e4, the RTF
    // notation for ä. Größe gets no value in this test.
    sql(QStringLiteral(
        "insert into SUP_ARTICLES_PROPERTIES (ID, LABEL) values (51, 'Farbe');"
        "insert into SUP_ARTICLES_PROPERTIES (ID, LABEL) values (52, 'Gewicht');"
        "insert into SUP_ARTICLES_PROPERTIES (ID, LABEL) values (53, 'Größe');"
        "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LABEL, PROPVALUE) values (61, 501, 'Farbe', 'rot');"
        "update BAS_ARTICLES set WS_LONGDESCRIPTION = '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Robustes "
        "\\b Geh\\''e4use\\b0\\par}' where ID = 502;"));
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Merkmale")));
                      memtable::Table& t = f.Merkmale();
                      ASSERT_EQ(t.rowCount(), 3);
                      // The rows are found by name because their order is not fixed. The table
                      // must be moved to a row before its values are read or edited.
                      for (int z = 0; z < t.rowCount(); ++z) {
                          t.moveTo(z);
                          const QString name = t.value(QStringLiteral("MERKMAL")).toString();
                          if (name == QLatin1String("Farbe")) {
                              EXPECT_EQ(t.value(QStringLiteral("WERT")).toString(), QStringLiteral("rot"));
                              t.edit();
                              // A null value stands for an emptied property and makes the stored
                              // row disappear at OK.
                              t.setValue(QStringLiteral("WERT"), QVariant());
                              t.post();
                          } else if (name == QLatin1String("Gewicht")) {
                              t.edit();
                              t.setValue(QStringLiteral("WERT"), QStringLiteral("5 kg"));
                              t.post();
                          }
                      }
                      grab(d, QStringLiteral("merkmale.png"));
                      ASSERT_TRUE(f.SeiteZeigen(QStringLiteral("Webshop")));
                      // The number is locked while the article is not in the web shop.
                      EXPECT_FALSE(f.DBEditWebshopNummer->isEnabled());
                      // Switching on fills the empty shop fields from the article: the number from
                      // ARTNO and the short text from DESCRIPTION.
                      f.WebshopUmschalten(true);
                      EXPECT_EQ(f.DBEditWebshopNummer->text(), QStringLiteral("A"));
                      EXPECT_EQ(f.DBEditKurzbeschreibung->text(), QStringLiteral("Gehäuse"));
                      grab(d, QStringLiteral("webshop.png"));
                      ok(d);
                  }),
        501);
    // Farbe was emptied and is gone, Gewicht is new, and Größe was never filled and gets no row.
    EXPECT_EQ(text(QStringLiteral("select list(LABEL || '=' || PROPVALUE, ' ') from BAS_ARTICLES_PROPERTIES where "
                                  "ARTID = 501")),
        QStringLiteral("Gewicht=5 kg"));
    EXPECT_EQ(text(QStringLiteral("select WS_ARTICLENO from BAS_ARTICLES where ID = 501")), QStringLiteral("A"));
    EXPECT_EQ(
        text(QStringLiteral("select WS_SHORTDESCRIPTION from BAS_ARTICLES where ID = 501")), QStringLiteral("Gehäuse"));
    EXPECT_EQ(zahl(QStringLiteral("select WEBSHOP from BAS_ARTICLES where ID = 501")), 1);

    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      EXPECT_TRUE(f.DBCheckBoxWebshop->isChecked());
                      f.WebshopUmschalten(false);
                      ok(d);
                  }),
        501);
    EXPECT_EQ(zahl(QStringLiteral("select WEBSHOP from BAS_ARTICLES where ID = 501")), 0);
    // Switching off does more than reset the mark: it also sets this second one, which tells that
    // the article was in the shop before.
    EXPECT_EQ(zahl(QStringLiteral("select WS_SETINACTIV from BAS_ARTICLES where ID = 501")), 1);

    bearbeiten(502, [&](QDialog& d, TFormArtikel& f) {
        const QString detail = f.DBRichEditDetailbeschreibung->toPlainText();
        // The bold part starts inside the sentence, so this also shows that formatting does not
        // tear the text apart. The missing backslash below shows that the RTF was interpreted and
        // not displayed as source.
        EXPECT_TRUE(detail.contains(QStringLiteral("Robustes Gehäuse"))) << detail.toStdString();
        EXPECT_FALSE(detail.contains(QLatin1Char('\\'))) << detail.toStdString();
        abbrechen(d);
    });
}

TEST_F(ArtikelSeitenTest, EditionThreeHidesPagesAndDocumentsNeedAText)
{
    // Set before the form opens, as the form arranges its pages by edition. TearDown sets it back
    // to 2.
    Global->Frontend->Edition = 3;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Sie müssen die Artikelbeschreibung eingeben!"), ui::Ok);
    bearbeiten(501, [&](QDialog& d, TFormArtikel& f) {
        auto* reiter = d.findChild<QTabBar*>();
        ASSERT_NE(reiter, nullptr);
        // The page index is looked up by title, so hidden pages still count and the numbers of the
        // others do not shift.
        for (const char* titel : { "Preisbezug", "Material", "Produktion", "Einkauf/Lager", "Merkmale", "Webshop" })
            EXPECT_FALSE(reiter->isTabVisible(f.SeitenIndex(QString::fromUtf8(titel)))) << titel;
        for (const char* titel : { "Artikel", "Preise", "Statistik", "Sonstiges", "Dokumente" })
            EXPECT_TRUE(reiter->isTabVisible(f.SeitenIndex(QString::fromUtf8(titel)))) << titel;
        EXPECT_FALSE(f.PanelRohertrag->isVisibleTo(&d));
        EXPECT_FALSE(f.ButtonFeldVariablen->isVisibleTo(&d));
        EXPECT_FALSE(f.ButtonDatumsVariablen->isVisibleTo(&d));
        f.DBMemoBeschreibung->clear();
        // The documents page needs a saved article, and saving needs a description. The message
        // appears, the page does not change and the form stays on the first one.
        EXPECT_FALSE(f.SeiteZeigen(QStringLiteral("Dokumente")));
        EXPECT_EQ(f.PageControlArtikel->activePageIndex(), 0);
        // Nothing was saved by the refused attempt, so leaving without changes is still possible.
        EXPECT_TRUE(f.ActionAbbrechen->isEnabled());
        abbrechen(d);
    });
}

TEST_F(ArtikelSeitenTest, EveryPageGrabbedAndDocumentsShownAfterTheSave)
{
    sql(QStringLiteral("insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE, DURATIONMINUTES) "
                       "values (802, 501, 1, 0, '0', 5)"));
    // The switch is read from the feature file, so it has to be on before the form is created.
    // Otherwise the loop below would meet a hidden web shop page.
    webshopPflege(true);
    EXPECT_EQ(bearbeiten(501,
                  [&](QDialog& d, TFormArtikel& f) {
                      auto* reiter = d.findChild<QTabBar*>();
                      ASSERT_NE(reiter, nullptr);
                      EXPECT_TRUE(reiter->isTabVisible(f.SeitenIndex(QStringLiteral("Webshop"))));
                      // Walks the pages in their order by the title stored as a property. Each
                      // change of page runs the checks of the one being left.
                      for (int i = 0; i < f.PageControlArtikel->count(); ++i) {
                          const QString titel = f.PageControlArtikel->page(i)->property("seitentitel").toString();
                          ASSERT_TRUE(f.SeiteZeigen(titel)) << titel.toStdString();
                          QString datei = titel.toLower();
                          // A slash would be taken as a folder in the file name: "Einkauf/Lager"
                          // becomes "einkauf_lager".
                          datei.replace(QLatin1Char('/'), QLatin1Char('_'));
                          // The index is padded to two digits, as in 03, so the pictures sort in
                          // the order of the pages.
                          grab(d, QStringLiteral("seite_%1_%2.png").arg(i, 2, 10, QLatin1Char('0')).arg(datei));
                      }
                      // the documents page saved the article: no way back
                      EXPECT_FALSE(f.ActionAbbrechen->isEnabled());
                      ok(d);
                  }),
        501);
}

} // namespace
