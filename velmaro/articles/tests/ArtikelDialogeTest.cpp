// The small windows of the articles: the text editor with its question on cancelling, the
// placeholder picker with its formats, and the open orders and purchase orders of an article.
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/articles/tests/ArtikelGrab.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uFormArtikelOffeneVorgaenge.h"
#include "velmaro/articles/uFormArtikelTexte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>

using artikel_test::ArtikelTest;
using artikel_test::grab;

namespace {

// Finds a picker entry by its field name, so that the format cases work with the entries really
// offered instead of copies built in the test.
TArtikelVariable variable(const char* feld)
{
    for (const TArtikelVariable& v : ArtikelVariablen())
        if (v.Feld == QLatin1String(feld))
            return v;
    // A fatal assertion is only possible in a function returning void, so a miss is recorded as a
    // plain failure and the caller goes on with an empty variable.
    ADD_FAILURE() << "no variable " << feld;
    return {};
}

// Each case opens the editor on the same text, types or leaves it alone, and presses one button.
// The return value and the caller's string together show whether the edit was taken over.
TEST(ArtikelTexteTest, EditorAsksOnlyAfterAChange)
{
    // Line break and tab count as one character each: "Zeile 1" fills positions 0 to 6, the break
    // is 7, the tab 8, so the second "Zeile" starts at 9 and is 5 long. These are the numbers
    // passed to the editor below.
    const QString start = QStringLiteral("Zeile 1\n\tZeile 2");
    struct Fall
    {
        const char* name;
        QString neu; // typed over the selection; empty: nothing typed
        ui::Button antwort; // to the question; NoButton: no question expected
        // Object name of the action that the handler triggers.
        const char* knopf;
        // 1 when the text is taken over, 0 when the caller's text stays as it was.
        int ergebnis;
        QString text;
    };
    // The last two cases differ only in the answer: Nein drops the edit and returns 0, Ja makes
    // cancelling end like OK, with 1 and the new text.
    const Fall faelle[] = {
        { "unchanged OK", {}, ui::NoButton, "ActionOK", 1, start },
        { "unchanged cancel", {}, ui::NoButton, "ActionAbbrechen", 0, start },
        { "changed cancel, Nein", QStringLiteral("X"), ui::No, "ActionAbbrechen", 0, start },
        { "changed cancel, Ja", QStringLiteral("X"), ui::Yes, "ActionAbbrechen", 1, QStringLiteral("Zeile 1\n\tX 2") },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QString text = start;
        // Both scripts live for one case only, so an answer or handler of one case cannot serve
        // the next.
        ui::test::ModalScript dialoge;
        ui::test::MessageScript meldungen;
        if (f.antwort != ui::NoButton)
            meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), f.antwort);
        // Has to be registered before the editor is opened, because the call below returns only
        // after the dialog has closed. Capturing f by reference is possible for the same reason.
        dialoge.on(QStringLiteral("FormArtikeltextEdit"), [&](QDialog& d) {
            auto* memo = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoArtikeltext"));
            // the given range is selected
            EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("Zeile"));
            // insertPlainText replaces the selection, so "X" takes the place of "Zeile" and the
            // second line becomes "X 2".
            if (!f.neu.isEmpty())
                memo->insertPlainText(f.neu);
            // Compared as strings, since comparing the two char pointers would compare addresses.
            if (QLatin1String(f.name) == QLatin1String("changed cancel, Ja"))
                grab(d, QStringLiteral("artikeltext.png"));
            EXPECT_TRUE(ui::test::trigger(d, QLatin1String(f.knopf)));
        });
        EXPECT_EQ(ArtikelTextBearbeiten(text, 9, 5), f.ergebnis);
        EXPECT_EQ(text, f.text);
    }
}

TEST(ArtikelTexteTest, CancelInTheQuestionKeepsTheEditorOpen)
{
    QString text = QStringLiteral("alt");
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Daten wurden geändert..."), ui::Cancel);
    dialoge.on(QStringLiteral("FormArtikeltextEdit"), [&](QDialog& d) {
        auto* memo = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoArtikeltext"));
        memo->setPlainText(QStringLiteral("neu"));
        // The question is answered with Cancel while this call runs, so the next line already sees
        // the outcome.
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        EXPECT_TRUE(d.isVisible());
        // Ends the editor that stayed open; the 1 and the new text checked below come from this
        // OK, not from the cancelled attempt.
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(ArtikelTextBearbeiten(text, 0, 0), 1);
    EXPECT_EQ(text, QStringLiteral("neu"));
}

// Checks the placeholder text alone, without opening a window.
TEST(ArtikelTexteTest, PlaceholderFormats)
{
    struct Fall
    {
        const char* feld;
        int dezimal;
        bool tausender;
        QString datum;
        QString ergebnis;
    };
    // Decimals become zeros after the point and the thousands flag adds "#,##": 3 with the flag
    // gives "#,##0.000", 0 without it just "0". The text field P_UNIT gets no format, although 2
    // and true are passed for it too.
    const Fall faelle[] = {
        { "P_PRICE", 2, true, {}, QStringLiteral("<P_PRICE;#,##0.00>") },
        { "P_PRICE", 3, true, {}, QStringLiteral("<P_PRICE;#,##0.000>") },
        { "P_PRICE", 0, false, {}, QStringLiteral("<P_PRICE;0>") },
        { "P_UNIT", 2, true, {}, QStringLiteral("<P_UNIT>") },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ArtikelVariablenText(variable(f.feld), f.dezimal, f.tausender, f.datum), f.ergebnis) << f.feld;
    // dates: an emptied format gives the default one
    const TArtikelVariable datum { QStringLiteral("Lieferdatum"), QStringLiteral("P_DELDATE"), TVariablenArt::Datum };
    // The date variable is built by hand, so these checks do not depend on the list offering a
    // date field. The number settings 2 and false must leave no trace in the result.
    EXPECT_EQ(ArtikelVariablenText(datum, 2, false, QString()), QStringLiteral("<P_DELDATE;dd.mm.yyyy>"));
    EXPECT_EQ(ArtikelVariablenText(datum, 2, false, QStringLiteral("mm/yyyy")), QStringLiteral("<P_DELDATE;mm/yyyy>"));
    // every offered entry is a line field with a readable label
    for (const TArtikelVariable& v : ArtikelVariablen()) {
        EXPECT_TRUE(v.Feld.startsWith(QLatin1String("P_")));
        // An entry whose label merely repeats the field name fails here.
        EXPECT_NE(v.Bezeichnung, v.Feld);
    }
}

TEST(ArtikelTexteTest, PickerPanelsFollowTheChoice)
{
    // a number field is preset to 2 decimals
    QString text = QStringLiteral("vorher");
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormArtikelMengenVariablen"), [&](QDialog& d) {
        auto* box = ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxVariable"));
        auto* zahl = ui::test::find<QWidget>(d, QStringLiteral("PanelZahl"));
        auto* datum = ui::test::find<QWidget>(d, QStringLiteral("PanelDatum"));
        // Entries are selected by the field name stored as item data, which keeps the test
        // independent of labels and their order.
        box->setCurrentIndex(box->findData(QStringLiteral("P_PRICE")));
        // isVisibleTo asks whether the panel would show along with the dialog, so the result does
        // not depend on the dialog itself being on screen.
        EXPECT_TRUE(zahl->isVisibleTo(&d));
        EXPECT_FALSE(datum->isVisibleTo(&d));
        EXPECT_EQ(ui::test::find<QSpinBox>(d, QStringLiteral("SpinEditDezimalstellen"))->value(), 2);
        ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxTausender"))->setChecked(true);
        grab(d, QStringLiteral("variable.png"));
        // a text field shows neither panel
        box->setCurrentIndex(box->findData(QStringLiteral("P_UNIT")));
        EXPECT_FALSE(zahl->isVisibleTo(&d));
        EXPECT_FALSE(datum->isVisibleTo(&d));
        // Back to the number field after the detour: the two decimals and the ticked thousands box
        // must still be in force, as the expected "#,##0.00" shows.
        box->setCurrentIndex(box->findData(QStringLiteral("P_PRICE")));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    ArtikeltextVariableHolen(text);
    EXPECT_EQ(text, QStringLiteral("<P_PRICE;#,##0.00>"));

    // "Abbrechen" empties the caller's text
    dialoge.on(QStringLiteral("FormArtikelMengenVariablen"),
        [&](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionAbbrechen")); });
    // text still holds the placeholder of the first run, so finding it empty afterwards is the
    // work of the cancel.
    ArtikeltextVariableHolen(text);
    EXPECT_TRUE(text.isEmpty());
}

// Gives article 501 one open order line and one open purchase line, and article 502 nothing open,
// so that both lists can be tested filled and empty.
class OffeneVorgaengeTest : public ArtikelTest
{
protected:
    void SetUp() override
    {
        ArtikelTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before any SQL runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Of the order line for 501, 4 of 10 are delivered; of its purchase line, 8 of 20. Article
        // 502 has only a fully delivered order line and no purchase line at all. Headers are
        // inserted ahead of the lines that carry their IDs.
        sql(QStringLiteral(
            "insert into BAS_ARTICLES (ID, ARTNO) values (501, 'O-1');"
            "insert into BAS_ARTICLES (ID, ARTNO) values (502, 'O-2');"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, ORDERDELSTATE) values (701, 5001, 2, "
            "'2026-11-02', 1);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE) values (702, 5002, 1, '2026-11-03');"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, ARTID, ARTNO, AMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT, DELCOMPLETE) values (711, 701, 5001, 501, 'O-1', 10, 10, 4, 0);"
            // a quote line is never open
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, ARTID, ARTNO, AMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT, DELCOMPLETE) values (712, 702, 5002, 501, 'O-1', 3, 3, 0, 0);"
            // completely delivered
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, ARTID, ARTNO, AMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT, DELCOMPLETE) values (713, 701, 5001, 502, 'O-2', 2, 2, 2, 1);"
            "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, PURCHASESTATE) values (801, 9001, "
            "'2026-11-04', 20);"
            "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, ARTID, ARTNO, AMOUNT, DELAMOUNT, "
            "DELCOMPLETE) values (811, 801, 9001, 501, 'O-1', 20, 8, 0);"));
    }
};

TEST_F(OffeneVorgaengeTest, OpenLinesWithTheirCaptions)
{
    struct Fall
    {
        // 0 lists orders, 1 purchase orders.
        unsigned char art;
        int artikel;
        QString titel;
        int zeilen;
        const char* bild;
    };
    // The title tells the two outcomes apart: with rows it names the article number, without rows
    // it says that nothing was found. The single row for 501 among orders also proves that the
    // quote line is left out.
    const Fall faelle[] = {
        { 0, 501, QStringLiteral("Offene Aufträge zu Artikel: O-1"), 1, "offene_auftraege.png" },
        { 1, 501, QStringLiteral("Offene Bestellungen zu Artikel: O-1"), 1, nullptr },
        { 0, 502, QStringLiteral("Es wurden keine offenen Aufträge zu dem gewünschten Artikel gefunden"), 0, nullptr },
        { 1, 502, QStringLiteral("Es wurden keine offenen Bestellungen zu dem gewünschten Artikel gefunden"), 0,
            nullptr },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.titel.toStdString());
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormArtikelOffeneVorgaenge"), [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), f.titel);
            auto* grid = ui::test::find<ui::DataGrid>(d, QStringLiteral("cxGrid1"));
            ui::GridView* v = grid->activeView();
            // Fatal on purpose: with a wrong row count the handler stops before it reads cells of
            // a row that may not exist.
            ASSERT_EQ(ui::test::rowCount(v), f.zeilen);
            // The cells below are columns of the order list, so the purchase case checks just
            // title and row count.
            if (f.zeilen && f.art == 0) {
                EXPECT_EQ(ui::test::cell(v, 0, QStringLiteral("ORDERNO")), QStringLiteral("5001"));
                EXPECT_EQ(ui::test::cell(v, 0, QStringLiteral("DELINPUTAMOUNT")), QStringLiteral("4,00"));
                // The open quantity is ordered less delivered, 10 - 4 = 6, shown with a decimal
                // comma and two places.
                EXPECT_EQ(ui::test::cell(v, 0, QStringLiteral("xOFFEN")), QStringLiteral("6,00"));
                // The stored state 1 has to appear as its text, not as a number.
                EXPECT_EQ(ui::test::cell(v, 0, QStringLiteral("ORDERDELSTATE")), QStringLiteral("teilweise geliefert"));
            }
            if (f.bild)
                grab(d, QLatin1String(f.bild));
            ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
        });
        OffeneVorgaengeZeigen(f.art, f.artikel);
    }
}

} // namespace
