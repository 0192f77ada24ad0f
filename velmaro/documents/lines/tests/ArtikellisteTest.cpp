// The article list beside the line grid, the batch pick and the article picker, with grabs
// of the editor and the picker.
#include "platform/ui/core/ActionList.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/DropDownEditors.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/documents/lines/tests/PositionenTestDatenbank.h"
#include "velmaro/documents/lines/uFormArtikelAuswahlFuerVorgaenge.h"
#include "velmaro/documents/lines/uFormVorgangsPositionenBearbeiten.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace positionen_test;

namespace {

// The literals are UTF-8, and texts such as "0,25 €" contain characters outside ASCII, so they are
// converted explicitly.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// the article numbers the list shows
QStringList listennummern(fb::Query& liste)
{
    // Reads the rows by index, so the list does not have to be stepped through record by record.
    QStringList n;
    for (int r = 0; r < liste.rowCount(); ++r)
        n << liste.value(r, liste.fieldIndex(S("ARTNO"))).toString();
    return n;
}

// ticks the picker's articles with these numbers
void ankreuzen(QDialog& d, const QStringList& nummern)
{
    // The cast relies on the caller having registered its handler for
    // FormArtikelAuswahlFuerVorgaenge; another dialog must not be passed in.
    auto& form = static_cast<TFormArtikelAuswahlFuerVorgaenge&>(d);
    for (const QString& n : nummern) {
        // Locating makes the article the current row, which is the one the space key then ticks. A
        // failed assertion leaves this helper alone; the calling handler carries on and can still
        // close the dialog.
        ASSERT_TRUE(form.Artikel.locate(S("ARTNO"), n)) << n.toStdString();
        ui::test::pressKey(form.cxGridArtikelDBTableView1, Qt::Key_Space);
        EXPECT_TRUE(form.Artikel.value(S("TMPSELECT")).toBool());
    }
}

} // namespace

using ArtikellisteTest = PositionenTest;

// Checks the completion twice: through the cell editor with real typing, and by calling
// ArtikelnummerErgaenzen directly for the cases without a match.
TEST_F(ArtikellisteTest, TypeAheadCompletesTheNumberFromTheList)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    f.show();
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
    auto* edit = positionen_test_hilfen::artikelzelleOeffnen(*view);
    EXPECT_FALSE(f.PanelArtikelliste->isHidden());
    ASSERT_TRUE(edit);
    ui::test::typeInto(edit, S("10"));
    EXPECT_EQ(edit->text(), S("1000"));
    // The completed part is selected, so the next typed character replaces it: after "10" the cell
    // shows "1000" with "00" marked.
    EXPECT_EQ(edit->selectedText(), S("00"));

    // no number begins so: the category goes back to all, and typing on searches no more
    f.ComboBoxArtikelKategorien->setCurrentIndex(1);
    EXPECT_TRUE(f.ArtikelnummerErgaenzen(S("ZZ")).isEmpty());
    EXPECT_EQ(f.ComboBoxArtikelKategorien->currentIndex(), 0);
    // The category serves as the probe. A failed search sets it back to index 0, so if it stays at
    // 1 for "ZZ9", no search took place, because "ZZ" had already found nothing.
    f.ComboBoxArtikelKategorien->setCurrentIndex(1);
    EXPECT_TRUE(f.ArtikelnummerErgaenzen(S("ZZ9")).isEmpty());
    EXPECT_EQ(f.ComboBoxArtikelKategorien->currentIndex(), 1);
    f.ComboBoxArtikelKategorien->setCurrentIndex(0);
    // "100" does not continue the failed "ZZ", so it is searched for again and completed.
    EXPECT_EQ(f.ArtikelnummerErgaenzen(S("100")), S("1000"));
}

// An article number typed into the first line and confirmed gives that one line and the
// totals of it at once: no second line with the same article, quantity 1 and price 0,00.
TEST_F(ArtikellisteTest, ATypedArticleNumberMakesOneLine)
{
    // Return and Tab leave the cell in different ways, so both are tried, each with a newly opened
    // document and a new frame.
    for (const Qt::Key taste : { Qt::Key_Return, Qt::Key_Tab }) {
        SCOPED_TRACE(int(taste));
        oeffnen(vaAuftrag, Auftrag, 502);
        TFrameVorgangsPositionenBearbeiten& f = aktivieren();
        f.show();
        ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
        auto* edit = positionen_test_hilfen::artikelzelleOeffnen(*view);
        ASSERT_TRUE(edit);
        ui::test::typeInto(edit, S("SCH-M6"));
        ui::test::pressKey(edit, taste);
        ui::test::processEvents();
        // move on to the next line as the user does, then back
        ui::test::pressKey(view, Qt::Key_Down);
        ui::test::processEvents();
        fb::Query& q = *f.IBOQueryMOV_ORDERS_POSITIONS_Neukern;
        // A line still being edited is posted first, so that the walk through the records below
        // starts from a settled state.
        if (q.state() != fb::DataSetState::Browse)
            q.post();
        int mitArtikel = 0;
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName(S("ARTNO")).asString() == S("SCH-M6"))
                ++mitArtikel;
        // The lines are counted as well as totalled, since a duplicate with price 0,00 would leave
        // the net amount at 0,25 € and go unnoticed.
        EXPECT_EQ(mitArtikel, 1);
        EXPECT_EQ(f.LabelNettobetrag->text(), S("0,25 €"));
        // The frame is closed before its transaction is rolled back and then dropped, so the
        // second key starts without the line that the first one made.
        f.Deaktivieren();
        engine().IB_TransactionVorgang.rollback();
        frame_.reset();
    }
}

// The totals under the grid follow a quantity typed into a line as soon as the cell is left.
TEST_F(ArtikellisteTest, TheTotalsFollowEveryEdit)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    f.show();
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
    auto* edit = positionen_test_hilfen::artikelzelleOeffnen(*view);
    ASSERT_TRUE(edit);
    ui::test::typeInto(edit, S("SCH-M6"));
    ui::test::pressKey(edit, Qt::Key_Return);
    ui::test::processEvents();
    EXPECT_EQ(f.LabelNettobetrag->text(), S("0,25 €"));
    // The article costs 0,25 € a piece: 100 give 25,00 €, 40 give 10,00 € and 8 give 2,00 €. Each
    // quantity is confirmed with a different key, and the value changes every time, so a total
    // that was not refreshed shows up.
    const struct
    {
        const char* menge;
        Qt::Key taste;
        const char* netto;
    } eingaben[]
        = { { "100", Qt::Key_Return, "25,00 €" }, { "40", Qt::Key_Tab, "10,00 €" }, { "8", Qt::Key_Enter, "2,00 €" } };
    for (const auto& [menge, taste, netto] : eingaben) {
        SCOPED_TRACE(menge);
        const QModelIndex zelle = view->viewIndex(0, view->columnIndex(S("INPUTAMOUNT")));
        view->setCurrentIndex(zelle);
        view->edit(zelle);
        ui::test::processEvents();
        // The cell's editor is found through the keyboard focus, which is why the events are
        // processed first.
        auto* mengenfeld = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(mengenfeld);
        // Without the selection the typed digits would be added to the old quantity instead of
        // replacing it.
        mengenfeld->selectAll();
        ui::test::typeInto(mengenfeld, S(menge));
        ui::test::pressKey(mengenfeld, taste);
        ui::test::processEvents();
        EXPECT_EQ(f.LabelNettobetrag->text(), S(netto));
    }
    f.Deaktivieren();
    engine().IB_TransactionVorgang.rollback();
}

TEST_F(ArtikellisteTest, ListFilterBindsTheSearchText)
{
    // Category and search text apply together: "mutter" finds nothing under "Schrauben", although
    // article 1000 is called "Mutter M6". An empty search text leaves the category as the sole
    // condition, and a question mark stands for one character.
    const struct
    {
        const char* kategorie;
        const char* suche;
        QStringList treffer;
    } faelle[] = {
        { "- alle -", "schr?ube", { S("SCH-M6") } }, // the text
        { "- alle -", "sch-m?", { S("SCH-M6") } }, // the number
        { "- alle -", "O'Brien", {} }, // a quote finds nothing and breaks nothing
        { "- alle -", "O'Connor", { S("O-RING") } },
        { "Platten", "", { S("PL-1") } },
        { "Schrauben", "mutter", {} },
    };
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.suche);
        f.ComboBoxArtikelKategorien->setCurrentText(S(fall.kategorie));
        EXPECT_NO_THROW(f.RzEditSucheingabe->setText(S(fall.suche)));
        EXPECT_EQ(listennummern(*f.IBOQueryArtikelnummerLookup), fall.treffer);
    }
    // Traced for "O'B?": the text is put in upper case, the quote is doubled, the question mark
    // becomes the underscore of like, and percent signs go around it, which gives '%O''B_%' for
    // both description and number.
    EXPECT_EQ(uFrameVorgangsPositionenBearbeiten::ArtikelListenFilter(S("Schrauben"), S("O'B?")),
        S("(LABEL= 'Schrauben') AND ((upper(DESCRIPTION) like '%O''B_%') OR (upper(ARTNO) like '%O''B_%'))"));
    // The entry for all categories together with an empty text must give an empty filter, not a
    // condition that matches everything.
    EXPECT_TRUE(uFrameVorgangsPositionenBearbeiten::ArtikelListenFilter(S("- alle -"), QString()).isEmpty());
}

TEST_F(ArtikellisteTest, BatchPickFillsTheLinesAfterTheLast)
{
    zeilenAnlegen(Auftrag, 5);
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    // The handler is registered before StapelHolen, because that call shows the picker modally and
    // returns once the handler has ended it.
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormArtikelAuswahlFuerVorgaenge"), [](QDialog& d) {
        ankreuzen(d, { S("SCH-M6"), S("1001"), S("1000") });
        ui::test::trigger(d, S("ActionUebernehmen"));
    });
    f.StapelHolen();
    const auto z = zeilen(Auftrag, { S("POSID"), S("ARTNO"), S("INPUTAMOUNT"), S("ARTDESCR") });
    // Five existing lines plus three picked ones make at least eight; the check leaves room for
    // further lines after them.
    ASSERT_GE(z.size(), 8u);
    // The articles are ticked as SCH-M6, 1001, 1000 but expected in number order, so the order of
    // ticking must not show in the document.
    const QString soll[] = { S("1000"), S("1001"), S("SCH-M6") };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The rows count from 0 and POSID from 1: the first new line is z[5] with POSID 6, right
        // after the five existing ones.
        EXPECT_EQ(z[size_t(5 + i)][0].toInt(), 6 + i);
        EXPECT_EQ(z[size_t(5 + i)][1].toString(), soll[i]);
        EXPECT_DOUBLE_EQ(z[size_t(5 + i)][2].toDouble(), 1);
        EXPECT_FALSE(z[size_t(5 + i)][3].toString().isEmpty());
    }
}

TEST_F(ArtikellisteTest, PickerReturnsTheTickedArticlesInNumberOrder)
{
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormArtikelAuswahlFuerVorgaenge"), [this](QDialog& d) {
        ankreuzen(d, { S("SCH-M6"), S("O-RING"), S("1001") });
        // ticks write nothing: another workstation edits a ticked article at once
        auto c = zweiteVerbindung();
        fb::Transaction t(*c);
        // Without waiting, a row locked by the picker makes the update fail at once. With waiting,
        // the test would hang, since the picker cannot go on until this handler returns.
        t.setLockWait(false);
        fb::Statement s(*c, &t);
        s.setSql(S("update BAS_ARTICLES set TMPSELECT = 0 where ID in (801, 805, 806)"));
        EXPECT_NO_THROW(s.execute());
        t.commit();
        ui::test::trigger(d, S("ActionUebernehmen"));
    });
    EXPECT_EQ(uFormArtikelAuswahlFuerVorgaenge::AuswahlAnzeigen(0), 1);
    const QList<TArtikel>& liste = uFormArtikelAuswahlFuerVorgaenge::ArtikellisteVerkauf();
    ASSERT_EQ(liste.size(), 3);
    // SCH-M6 was ticked first and still comes last, so the result follows the article number.
    EXPECT_EQ(liste[0].ARTNO, S("1001"));
    EXPECT_EQ(liste[1].ARTNO, S("O-RING"));
    EXPECT_EQ(liste[2].ARTNO, S("SCH-M6"));
    EXPECT_EQ(liste[1].VATCODE, 2);
    // The ticks must not have reached the article table, where they would be visible to other
    // users.
    EXPECT_EQ(zahl(S("select count(*) from BAS_ARTICLES where TMPSELECT = 1")), 0);
}

// Both ways of leaving the picker without taking over must give 0, even though an article is
// ticked at that moment.
TEST_F(ArtikellisteTest, PickerCancelAndCloseReturnNothing)
{
    const struct
    {
        const char* name;
        std::function<void(QDialog&)> ende;
    } faelle[] = {
        { "Abbrechen", [](QDialog& d) { ui::test::trigger(d, S("ActionAbbrechen")); } },
        { "close button", [](QDialog& d) { ui::test::closeWindow(&d); } },
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormArtikelAuswahlFuerVorgaenge"), [&](QDialog& d) {
            ankreuzen(d, { S("SCH-M6") });
            fall.ende(d);
        });
        EXPECT_EQ(uFormArtikelAuswahlFuerVorgaenge::AuswahlAnzeigen(0), 0);
    }
    // nothing ticked: the message, and the dialog stays open
    ui::test::MessageScript boxen;
    boxen.expect("Sie haben keine Artikel ausgewählt!", ui::Ok);
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormArtikelAuswahlFuerVorgaenge"), [](QDialog& d) {
        ui::test::trigger(d, S("ActionUebernehmen"));
        EXPECT_TRUE(d.isVisible());
        // The refused takeover leaves the modal dialog open, so it has to be cancelled here for
        // AuswahlAnzeigen to return.
        ui::test::trigger(d, S("ActionAbbrechen"));
    });
    EXPECT_EQ(uFormArtikelAuswahlFuerVorgaenge::AuswahlAnzeigen(0), 0);
}

TEST_F(ArtikellisteTest, NewArticleFromThePickerNeedsTheRight)
{
    int aufrufe = 0;
    // Stands in for the article form: it inserts the article in the transaction it is given and
    // returns its ID, with which the picker can find the new row.
    uFormArtikelAuswahlFuerVorgaenge::ArtikelNeu() = [&](fb::Transaction& t, const QString& nummer) {
        ++aufrufe;
        EXPECT_EQ(nummer, S("-1"));
        fb::Statement s(t.connection(), &t);
        s.setSql(S("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (899, 'NEU-1', 'neu angelegt')"));
        s.execute();
        return 899;
    };
    for (bool recht : { false, true }) {
        SCOPED_TRACE(recht);
        BenutzerRecht05 = recht;
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormArtikelAuswahlFuerVorgaenge"), [&](QDialog& d) {
            auto& form = static_cast<TFormArtikelAuswahlFuerVorgaenge&>(d);
            EXPECT_EQ(form.ActionNeuerArtikel->isEnabled(), recht);
            // Called directly, because a disabled action would not get as far as the handler, and
            // its own check would stay untested.
            form.ActionNeuerArtikelExecute(); // the handler checks the right itself
            if (recht) {
                // the new article is in the list and current, not ticked
                EXPECT_EQ(form.Artikel.value(S("ARTNO")).toString(), S("NEU-1"));
                EXPECT_FALSE(form.Artikel.value(S("TMPSELECT")).toBool());
            }
            ui::test::trigger(d, S("ActionAbbrechen"));
        });
        uFormArtikelAuswahlFuerVorgaenge::AuswahlAnzeigen(0);
        // The counter runs on over both rounds: 0 after the one without the right, 1 after the one
        // with it.
        EXPECT_EQ(aufrufe, recht ? 1 : 0);
    }
    // The hook and the right outlive this test. The hook also refers to the local counter, so it
    // must be emptied before the function ends.
    uFormArtikelAuswahlFuerVorgaenge::ArtikelNeu() = nullptr;
    BenutzerRecht05 = false;
}

TEST_F(ArtikellisteTest, EditorAndPickerGrabs)
{
    zeilenAnlegen(Auftrag, 3);
    oeffnen(vaAuftrag, Auftrag, 501);
    ui::test::ModalScript dialoge;
    // The handler runs inside the editor's modal loop and registers the picker's handler from
    // there, so dialoge is captured by reference.
    dialoge.on(S("FormVorgangsPositionenBearbeiten"), [this, &dialoge](QDialog& d) {
        auto& form = static_cast<TFormVorgangsPositionenBearbeiten&>(d);
        TFrameVorgangsPositionenBearbeiten& f = *form.FrameVorgangsPositionenBearbeiten;
        fb::Query& q = *f.IBOQueryMOV_ORDERS_POSITIONS_Neukern;
        // Three lines were created, so POSID 4 is the line the editor offers after them.
        ASSERT_TRUE(q.locate(S("POSID"), 4));
        q.edit();
        q.fieldByName(S("ARTNO")).setString(S("SCH-M6"));
        q.fieldByName(S("INPUTAMOUNT")).setDouble(100);
        q.post();
        ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
        // Row index 4 is the fifth row, so the grab shows the finished fourth line with the cursor
        // below it.
        view->setCurrentIndex(view->viewIndex(4, view->columnIndex(S("ARTNO"))));
        ui::test::processEvents();
        ablegen(d, "positionen-bearbeiten.png");
        dialoge.on(S("FormArtikelAuswahlFuerVorgaenge"), [this](QDialog& p) {
            ankreuzen(p, { S("1000"), S("PL-1") });
            ui::test::processEvents();
            ablegen(p, "artikelauswahl.png");
            ui::test::trigger(p, S("ActionAbbrechen"));
        });
        f.StapelHolen();
        ui::test::trigger(d, S("ActionSchliessen"));
    });
    // The posted fourth line counts as a change and gives 1, although the batch pick was
    // cancelled.
    EXPECT_EQ(uFormVorgangsPositionenBearbeiten::RechnungsPositionenBearbeiten(), 1);
}

TEST_F(ArtikellisteTest, FormulaArticleQuantityThroughItsPanel)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    f.show();
    setzen("ARTNO", S("PL-1"));
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
    const QModelIndex menge = view->viewIndex(0, view->columnIndex(S("INPUTAMOUNT")));
    view->setCurrentIndex(menge);
    view->edit(menge);
    auto* panel = view->findChild<ui::DropDownPanel*>(S("PanelEingabewerte"));
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->lineCount(), 3); // "Anzahl:" and the two values the article asks for
    // Return on the first panel line keeps the number of pieces as it is and moves on; AMOUNT is
    // expected to be 1 below.
    ui::test::pressKey(panel->edit(0), Qt::Key_Return);
    ui::test::typeInto(panel->edit(1), S("250"));
    ui::test::pressKey(panel->edit(1), Qt::Key_Return);
    ui::test::typeInto(panel->edit(2), S("40"));
    // the last value is written when the panel closes
    ui::test::processEvents();
    ablegen(f, "positionen-eingabewerte.png");
    ui::test::pressKey(panel->edit(2), Qt::Key_Return);
    fb::Query& q = *f.IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    EXPECT_DOUBLE_EQ(q.fieldByName(S("INPUTVALUE1")).asDouble(), 250);
    EXPECT_DOUBLE_EQ(q.fieldByName(S("AMOUNT")).asDouble(), 1);
    EXPECT_DOUBLE_EQ(q.fieldByName(S("TOTALNET_AD")).asDouble(), 40);
    // Enter on the last line ends the panel and goes on as in any cell: to the quantity of the
    // next line, which has no article and is edited in the plain number editor
    ui::test::processEvents();
    ui::test::processEvents(); // the closed panel is deleted
    EXPECT_TRUE(view->findChildren<ui::DropDownPanel*>().isEmpty());
    // The panel was opened in row 0, so the cursor has to be in row 1 of the same column.
    EXPECT_EQ(view->currentIndex(), view->viewIndex(1, view->columnIndex(S("INPUTAMOUNT"))));
    auto* mengenfeld = qobject_cast<ui::DbNumberEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(mengenfeld);
    // An editor whose parent is the viewport sits in the cell itself, unlike the drop-down panel.
    EXPECT_EQ(mengenfeld->parentWidget(), view->viewport());
}

TEST_F(ArtikellisteTest, KeysOfTheArticleNumberCellStepThroughTheList)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    f.show();
    setzen("ARTNO", S("1000"));
    // Posting makes 1000 the line's stored article, which is what Escape has to return to at the
    // end.
    f.IBOQueryMOV_ORDERS_POSITIONS_Neukern->post();
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
    auto* edit = positionen_test_hilfen::artikelzelleOeffnen(*view);
    ASSERT_TRUE(edit);
    fb::Query& q = *f.IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    // The steps build on one another, from 1000 to 1001, to the last number, to the first and to
    // 1001 again. The second Down is needed: Home already gives 1000, so Escape straight after it
    // would prove nothing.
    const struct
    {
        int taste;
        const char* nummer;
    } schritte[] = {
        { Qt::Key_Down, "1001" }, // the next article, taken over
        { Qt::Key_End, "TEIL-AB" }, { Qt::Key_Home, "1000" }, { Qt::Key_Down, "1001" },
        { Qt::Key_Escape, "1000" }, // back to the line's article before
    };
    for (const auto& s : schritte) {
        SCOPED_TRACE(s.nummer);
        ui::test::pressKey(edit, s.taste);
        EXPECT_EQ(q.fieldByName(S("ARTNO")).asString(), S(s.nummer));
    }
    // Escape must bring back the description too, not just the number.
    EXPECT_EQ(q.fieldByName(S("ARTDESCR")).asString(), S("Mutter M6"));
}

// The counterpart to the grab test: with nothing edited the dialog returns 0, and the document
// still has its two lines, without an empty one added by opening the editor.
TEST_F(ArtikellisteTest, DialogClosedUntouchedReportsNoChange)
{
    zeilenAnlegen(Auftrag, 2);
    oeffnen(vaAuftrag, Auftrag, 502);
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormVorgangsPositionenBearbeiten"), [](QDialog& d) { ui::test::trigger(d, S("ActionSchliessen")); });
    EXPECT_EQ(uFormVorgangsPositionenBearbeiten::RechnungsPositionenBearbeiten(), 0);
    EXPECT_EQ(zeilen(Auftrag, { S("POSID") }).size(), 2u);
}

TEST_F(ArtikellisteTest, ListArticlesAreTakenOverByButtonAndByDrop)
{
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    f.show();
    fb::Query& q = *f.IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    fb::Query& liste = *f.IBOQueryArtikelnummerLookup;
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;

    // "Übernehmen": the article into the line, then on to the next line (the price is not 0)
    view->setCurrentIndex(view->viewIndex(0, view->columnIndex(S("ARTNO"))));
    ASSERT_FALSE(f.PanelArtikelliste->isHidden());
    // The button takes the list's current article, so the list is positioned first.
    ASSERT_TRUE(liste.locate(S("ARTNO"), S("1000")));
    ui::test::click(f.ButtonUebernehmen);
    // Read from the stored lines rather than from the grid, so the line must have been posted when
    // the cursor moved on. recNo counts from 0, so 1 is the second line.
    EXPECT_EQ(zeilen(Auftrag, { S("ARTNO") })[0][0].toString(), S("1000"));
    EXPECT_EQ(q.recNo(), 1);

    // a list row dropped on the current line; on another line it is not taken
    ASSERT_TRUE(liste.locate(S("ARTNO"), S("SCH-M6")));
    // The cursor is on record 1, so a drop on row 3 misses the current line and is refused. The
    // same article dropped on the focused row is accepted.
    EXPECT_FALSE(f.ArtikelFallenLassen(3));
    EXPECT_TRUE(f.ArtikelFallenLassen(view->focusedRow()));
    EXPECT_EQ(q.fieldByName(S("ARTNO")).asString(), S("SCH-M6"));
    EXPECT_EQ(q.recNo(), 1); // no moving on
}
