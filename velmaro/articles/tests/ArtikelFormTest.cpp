// The article form: new articles in a caller's transaction and in the form's own, the
// number check, the close question, and the sales prices with their duplicate check, the
// net and gross conversion and the standard price that follows them.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Each test starts from article 501 with one net price and drives the modal form through
// uFormArtikel::Neu or Bearbeiten. These calls return only when the dialog has closed, so the
// user's part runs in a callback registered with ModalScript under "FormArtikel", and message
// boxes are answered by MessageScript. Afterwards the return value (an article ID, or -1000 when
// nothing was saved) and SQL queries show what was stored. The last two tests register no
// callback, since the form must not open at all.
class ArtikelFormTest : public artikel_test::ArtikelTest
{
protected:
    void SetUp() override
    {
        // A skip or fatal failure inside the base SetUp ends only that function. The check after
        // it keeps the rest from using a database that was not set up.
        artikel_test::ArtikelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Without this global right the form answers "keine Berechtigung" and returns -1000, so it
        // is granted here and withdrawn only by the test of that refusal.
        BenutzerRecht05 = true;
        MehrwertSteuerSatz1 = 19;
        MehrwertSteuerSatz2 = 7;
        // numeric numbers, the last one given 1006
        DataModuleMain->SchreibeOptionsWert(47, QStringLiteral("0"));
        // Neu proposes the number after this one, 1007. The commit below is needed because other
        // Firebird transactions see only committed values.
        DataModuleMain->SchreibeOptionsWert(48, QStringLiteral("1006"));
        DataModuleMain->IB_TransactionMain().commit();
        // Article 501 has VAT code 1, and its price row belongs to list 0, customer -100 (all
        // customers), from quantity 1. NOTES stays null, which the close question test relies on.
        sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (501, '4711', "
                           "'Schraube', 1);"
                           "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values "
                           "(601, 501, 0, -100, 1, 100);"));
    }
    void TearDown() override
    {
        // The right is a global and would otherwise carry over into the next test of the same
        // process.
        BenutzerRecht05 = false;
        artikel_test::ArtikelTest::TearDown();
    }
    // The cast is unchecked, so it may be used only on dialogs that arrive under the name
    // "FormArtikel".
    static TFormArtikel& form(QDialog& d) { return static_cast<TFormArtikel&>(d); }
    static void eingeben(QDialog& d, const QString& nummer, const QString& text)
    {
        ui::test::find<QLineEdit>(d, QStringLiteral("DBEditArtikelnummer"))->setText(nummer);
        ui::test::find<QPlainTextEdit>(d, QStringLiteral("DBMemoBeschreibung"))->setPlainText(text);
    }
    // Writes an image only when VELMARO_TEST_OUTPUT is set; an ordinary run leaves no files
    // behind.
    void grab(QDialog& d, const QString& name)
    {
        const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        if (ordner.isEmpty())
            return;
        QDir().mkpath(ordner);
        ui::test::grabTo(&d, ordner + QLatin1Char('/') + name);
    }
    // sets a value of the current price row as a cell edit does
    static void setzen(TFormArtikel& f, const char* feld, const QVariant& wert)
    {
        // Works on whichever row is current, so a test has to position the table first, with
        // first() or a new row. The net and gross conversion has already run when post() returns,
        // and the tests read the other column right away.
        memtable::Table& t = f.Preise();
        t.edit();
        t.setValue(QLatin1String(feld), wert);
        t.post();
    }
    QString option48() const { return text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 48")); }
};

// The caller's transaction already holds an uncommitted change when the form opens in it.
// Cancelling has to take back the form's own row and nothing else.
TEST_F(ArtikelFormTest, NewInTheCallersTransactionThenCancel)
{
    const QString vorher = option48();
    fb::Transaction aufrufer(DataModuleMain->IB_ConnectionMain);
    {
        // a row the caller wrote before stays
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &aufrufer);
        s.setSql(QStringLiteral("update BAS_ARTICLES set NOTES = 'vom Aufrufer' where ID = 501"));
        s.execute();
    }
    ui::test::ModalScript dialoge;
    int neueId = 0;
    dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        // The ID is picked up while the form is open, because a cancelled Neu returns -1000 and
        // the row could not be looked up afterwards.
        neueId = form(d).ArtikelId();
        EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("DBEditArtikelnummer"))->text(), QStringLiteral("1007"));
        eingeben(d, QStringLiteral("1007"), QStringLiteral("Mutter M6"));
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(uFormArtikel::Neu(&aufrufer, QStringLiteral("-1")), -1000);
    // A transaction handed in belongs to the caller: the form may neither commit it nor roll it
    // back.
    EXPECT_TRUE(aufrufer.inTransaction());
    {
        // Asked inside the caller's transaction, since a leftover row that is not yet committed
        // would be visible only there. The same count is repeated after the commit.
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &aufrufer);
        s.setSql(QStringLiteral("select count(*) from BAS_ARTICLES where ID = %1").arg(neueId));
        s.execute();
        EXPECT_EQ(s.fields(0).asInteger(), 0);
    }
    aufrufer.commit();
    EXPECT_EQ(text(QStringLiteral("select NOTES from BAS_ARTICLES where ID = 501")), QStringLiteral("vom Aufrufer"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES where ID = %1").arg(neueId)), -1 + 1);
    // The proposed 1007 was not used up, so option 48 is still 1006 and the next new article gets
    // the same proposal.
    EXPECT_EQ(option48(), vorher);
}

// With nullptr the form works in a transaction of its own and has to commit it on OK; the queries
// below find the row without any commit by the test.
TEST_F(ArtikelFormTest, OkInTheOwnTransactionStoresRowAndProposal)
{
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        eingeben(d, QStringLiteral("1007"), QStringLiteral("Mutter M6"));
        auto* mwst = ui::test::find<QComboBox>(d, QStringLiteral("DBComboBoxMwSt"));
        // Looked up by the VAT code stored as item data, so the position of the entry in the box
        // does not matter.
        mwst->setCurrentIndex(mwst->findData(1));
        grab(d, QStringLiteral("artikelform_artikel.png"));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    const int id = uFormArtikel::Neu(nullptr, QStringLiteral("-1"));
    // Fatal, because the queries below are built with this ID.
    ASSERT_GT(id, 0);
    EXPECT_EQ(text(QStringLiteral("select ARTNO from BAS_ARTICLES where ID = %1").arg(id)), QStringLiteral("1007"));
    EXPECT_EQ(text(QStringLiteral("select DESCRIPTION from BAS_ARTICLES where ID = %1").arg(id)),
        QStringLiteral("Mutter M6"));
    EXPECT_EQ(zahl(QStringLiteral("select VATCODE from BAS_ARTICLES where ID = %1").arg(id)), 1);
    // Only OK moves the last given number on, here from 1006 to 1007.
    EXPECT_EQ(option48(), QStringLiteral("1007"));
    // the empty row the price tab offered is no price
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_PRICES where ARTID = %1").arg(id)), 0);
}

// Two refusals in one session: first the number, then the text. Each has to leave the dialog open
// with the input still correctable.
TEST_F(ArtikelFormTest, TakenNumberKeepsTheFormOpen)
{
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    meldungen.expect(
        QStringLiteral("Diese Artikelnummer ist bereits vergeben. Geben Sie bitte eine andere ein!"), ui::Ok);
    dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        // 4711 already belongs to article 501 from SetUp.
        eingeben(d, QStringLiteral("4711"), QStringLiteral("Mutter M6"));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
        EXPECT_TRUE(d.isVisible());
        // Page 0 is in front after the refusal, not the price page, which is page 1.
        EXPECT_EQ(form(d).PageControlArtikel->activePageIndex(), 0);
        // an empty text is the next refusal
        eingeben(d, QStringLiteral("4712"), QString());
        meldungen.expect(QStringLiteral("Sie müssen die Artikelbeschreibung eingeben!"), ui::Ok);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
        EXPECT_TRUE(d.isVisible());
        // The dialog has to be closed in the callback, otherwise the modal Neu below would not
        // return.
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(uFormArtikel::Neu(nullptr, QStringLiteral("-1")), -1000);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES where ARTNO = '4712'")), 0);
}

TEST_F(ArtikelFormTest, CloseButtonAsksWhetherToSave)
{
    // One answer to the question, with the result of Bearbeiten and the note expected in the
    // database. "<null>" is how the text helper reports a null column.
    struct Fall
    {
        ui::Button antwort;
        int ergebnis;
        QString notiz;
    };
    // The order matters: "No" leaves NOTES null, so the second pass starts from the same state as
    // the first.
    const Fall faelle[] = { { ui::No, -1000, QStringLiteral("<null>") }, { ui::Yes, 501, QStringLiteral("neu") } };
    for (const Fall& f : faelle) {
        ui::test::ModalScript dialoge;
        ui::test::MessageScript meldungen;
        // One expectation for each of the two closings: the first is cancelled, the second gets
        // the answer of the case.
        meldungen.expect(QStringLiteral("Daten wurden geändert..."), ui::Cancel);
        meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), f.antwort);
        dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
            auto* anmerkungen = ui::test::find<QPlainTextEdit>(d, QStringLiteral("DBMemoAnmerkungen"));
            // Emptied first so that the stored note is exactly "neu".
            anmerkungen->clear();
            ui::test::typeInto(anmerkungen, QStringLiteral("neu"));
            ui::test::closeWindow(&d);
            EXPECT_TRUE(d.isVisible()); // "Abbrechen" in the question keeps it open
            ui::test::closeWindow(&d);
        });
        EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), f.ergebnis);
        EXPECT_EQ(text(QStringLiteral("select NOTES from BAS_ARTICLES where ID = 501")), f.notiz);
    }
}

TEST_F(ArtikelFormTest, PricesNetGrossAndDuplicates)
{
    // List 7 exists but has no prices, which the switch of lists further down needs.
    sql(QStringLiteral("insert into SUP_RATELISTS (ID, RATELIST) values (7, 'Händler')"));
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        TFormArtikel& f = form(d);
        f.PageControlArtikel->setActivePageIndex(1);
        memtable::Table& t = f.Preise();
        ASSERT_EQ(t.rowCount(), 1);
        t.first();
        // VAT 19 %: net 100 shows gross 119
        EXPECT_DOUBLE_EQ(t.value(QStringLiteral("BRUTTO")).toDouble(), 119.0);
        // Entering a gross price recalculates the net one: 238 / 1.19 = 200. The 119 that follows
        // brings the net price back to 100 for the next steps.
        setzen(f, "BRUTTO", 238.0);
        EXPECT_DOUBLE_EQ(t.value(QStringLiteral("PRICE")).toDouble(), 200.0);
        setzen(f, "BRUTTO", 119.0);
        EXPECT_DOUBLE_EQ(t.value(QStringLiteral("PRICE")).toDouble(), 100.0);
        // gross 0 leaves the net price
        setzen(f, "BRUTTO", 0.0);
        EXPECT_DOUBLE_EQ(t.value(QStringLiteral("PRICE")).toDouble(), 100.0);
        // The gross column is filled again from the net price, 100 * 1.19 = 119, instead of
        // keeping the 0.
        EXPECT_DOUBLE_EQ(t.value(QStringLiteral("BRUTTO")).toDouble(), 119.0);

        // a second row for all customers from quantity 1 is refused, the form stays open
        f.ZeileNeu();
        setzen(f, "PRICE", 90.0);
        grab(d, QStringLiteral("artikelform_preise.png"));
        // Both rows of list 0 are for customer -100 from quantity 1, and that pair may occur only
        // once. The differing prices, 100 and 90, do not matter.
        meldungen.expect(
            QStringLiteral("Zu diesem Kunden wurde bereits ein Preis bei gleicher Menge definiert!"), ui::Ok);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
        EXPECT_TRUE(d.isVisible());
        // from quantity 10 it is a price scale
        setzen(f, "AMOUNT", 10.0);

        // another list without prices shows one new row for all customers from quantity 1
        f.PreislisteWaehlen(7);
        // The table now shows list 7 only; the two rows of list 0 are out of sight but must not be
        // lost.
        ASSERT_EQ(t.rowCount(), 1);
        t.first();
        EXPECT_EQ(t.value(QStringLiteral("CUSTID")).toInt(), -100);
        EXPECT_EQ(t.value(QStringLiteral("AMOUNT")).toDouble(), 1.0);
        EXPECT_TRUE(t.value(QStringLiteral("PRICE")).isNull());
        setzen(f, "PRICE", 80.0);
        // the standard list again: its rows as they were left
        f.PreislisteWaehlen(0);
        // The row from quantity 10 is back although no OK has succeeded yet, so changing lists
        // keeps unsaved edits.
        EXPECT_EQ(t.rowCount(), 2);
        // Moves to the row from quantity 1, so the 95 replaces the original 100 and the scale
        // price of 90 stays.
        t.first();
        setzen(f, "PRICE", 95.0);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), 501);
    // A single OK stores the edits of both lists, including the one not on display at that moment.
    EXPECT_EQ(wert(QStringLiteral("select PRICE from BAS_ARTICLES_PRICES where ARTID = 501 and RATELISTID = 0 and "
                                  "AMOUNT = 1")),
        95.0);
    EXPECT_EQ(wert(QStringLiteral("select PRICE from BAS_ARTICLES_PRICES where ARTID = 501 and RATELISTID = 0 and "
                                  "AMOUNT = 10")),
        90.0);
    EXPECT_EQ(wert(QStringLiteral("select PRICE from BAS_ARTICLES_PRICES where ARTID = 501 and RATELISTID = 7")), 80.0);
    // the standard price follows the list-0 row
    EXPECT_EQ(wert(QStringLiteral("select DEFAULTPRICE from BAS_ARTICLES where ID = 501")), 95.0);
}

TEST_F(ArtikelFormTest, DeletedRowsAndRowsWithoutPriceGo)
{
    // Together with row 601 the article has three rows: quantity 1 and 5 with a price, quantity 50
    // without one.
    sql(QStringLiteral("insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values "
                       "(602, 501, 0, -100, 5, 90);"
                       "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT) values "
                       "(603, 501, 0, -100, 50);"
                       // another article's empty row is none of this form's business
                       "insert into BAS_ARTICLES (ID, ARTNO) values (502, 'X');"
                       "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT) values "
                       "(604, 502, 0, -100, 1);"));
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Sollen die ausgewählten Zeilen wirklich gelöscht werden?"), ui::Yes);
    dialoge.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        TFormArtikel& f = form(d);
        ASSERT_EQ(f.Preise().rowCount(), 3);
        // Rows count from 0, so this is the second of the three.
        ASSERT_TRUE(f.GridViewVerkaufspreise->focusRow(1));
        f.ZeileLoeschen();
        EXPECT_EQ(f.Preise().rowCount(), 2);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), 501);
    // Of three rows one was deleted by hand and the one without a price went on OK, which leaves
    // one. Had the deleted row been the one without a price, two would remain.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_PRICES where ARTID = 501")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES_PRICES where ID = 604")), 1);
}

TEST_F(ArtikelFormTest, ArticleHeldElsewhereOpensNoForm)
{
    // another workstation edits the article: the form's write on opening is refused at once
    auto zweite = zweiteVerbindung();
    // The update stays uncommitted for the whole test, and this keeps the row locked against other
    // transactions. The transaction is declared after its connection and so is destroyed before
    // it.
    fb::Transaction andere(*zweite);
    fb::Statement s(*zweite, &andere);
    s.setSql(QStringLiteral("update BAS_ARTICLES set NOTES = 'dort' where ID = 501"));
    s.execute();
    ui::test::ModalScript dialoge;
    EXPECT_ANY_THROW(uFormArtikel::Bearbeiten(nullptr, 501));
    // Nothing was opened, so the exception came before the dialog was shown and the user cannot
    // type into an article that could not be saved.
    EXPECT_TRUE(dialoge.opened().isEmpty());
    andere.rollback();
}

TEST_F(ArtikelFormTest, UserWithoutTheRightGetsNoForm)
{
    BenutzerRecht05 = false;
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("keine Berechtigung"), ui::Ok);
    // A refusal returns the same -1000 as a cancelled form; callers cannot tell the two apart by
    // the value.
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), -1000);
    EXPECT_TRUE(dialoge.opened().isEmpty());
}

} // namespace
