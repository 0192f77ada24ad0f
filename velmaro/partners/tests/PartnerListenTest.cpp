// The customer and supplier lists: count title, search with the filter grammar and the
// number rule, the letter bar, archiving with the focus on the neighbour, a row that another
// attachment adds, and the frame settings kept apart in the settings folder.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/commands/uFormDatenArchivierenDatum.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormKundenDialog.h"
#include "velmaro/partners/uFrameDokumente.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/partners/uPartnerKopieren.h"

#include <QTabBar>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionViewItem>

namespace {

// The fixture shows the real list frames in a fake host window. Customers 11, 12 and 13 are
// visible and 14 is archived, so the customer list starts with three rows; supplier 21 is the only
// one of his kind. Tests add further rows with sql() where they need them, mostly before the frame
// is activated, and then compare the frame, the host's title and the database.
class PartnerListenTest : public partner_test::PartnerTest
{
protected:
    // Customer 13 is stored without a value in ARCHIV, so that an empty field is tested beside 0
    // and 1. The highest customer number, 10004, belongs to the archived customer 14, and the
    // highest supplier number is 70001; the copy tests count on from these two.
    QString vorlagenDaten() const override
    {
        return partner_test::PartnerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY, ARCHIV, DISCOUNT) values (11, 10001, "
                "'Gärtnerei Maier', 'Bamberg', 0, 0);"
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY, ARCHIV) values (12, 10002, "
                "'Huber Metallbau GmbH', 'Passau', 0);"
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (13, 10003, '4you Werbung', 'Köln');"
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, ARCHIV) values (14, 10004, 'O''Brien Ltd.', 1);"
                "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (21, 70001, 'Holz Lang KG');");
    }
    void SetUp() override
    {
        partner_test::PartnerTest::SetUp();
        // Without this check the host would be built on a base fixture that was skipped or failed,
        // as returning from the base SetUp does not stop this one.
        if (IsSkipped() || HasFatalFailure())
            return;
        host_ = std::make_unique<ui::test::FakeFrameHost>(einstellungen());
    }
    void TearDown() override
    {
        // The order matters: the frames were activated with the host's panel and a pointer to the
        // host, so they are released first, then the host goes, and the base fixture cleans up
        // last.
        PartnerListenFreigeben();
        host_.reset();
        partner_test::PartnerTest::TearDown();
    }
    QString einstellungen() const { return dokumente() + QStringLiteral("/Settings"); }
    // Activates the customer list in the host's panel and returns its frame. After
    // FrameKundenDeactivate a further call brings back the same frame, so pointers taken earlier
    // stay usable; after PartnerListenFreigeben it makes a new one and the old pointers must not
    // be used again.
    TFramePartnerListe* kunden()
    {
        FrameKundenActivate(host_->mainPanel(), host_.get());
        return FrameKunden();
    }
    // Does what a user does in the search bar, but starts the search directly. The column is
    // chosen before the text is set and searched. The filter stays on the list afterwards, so a
    // test that needs the full list again calls AlleAnzeigen.
    void suchen(TFramePartnerListe* f, const QString& spalte, const QString& text)
    {
        f->SearchBarListe->setCurrentField(spalte);
        f->SearchBarListe->RzEditSucheingabe->setText(text);
        f->Suchen();
    }
    // Saves a picture of a widget, and does nothing at all unless VELMARO_TEST_OUTPUT names a
    // folder. A widget inside the host is first brought to 900 x 500; dialogs and menus are
    // windows of their own and keep their size.
    void grab(QWidget* w, const QString& name)
    {
        const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        if (ordner.isEmpty())
            return;
        QDir().mkpath(ordner);
        if (!w->isWindow())
            w->resize(900, 500);
        w->grab().save(ordner + QLatin1Char('/') + name);
    }
    // the first column of a select's first row, as text
    QString text(const QString& select) const
    {
        // Each call reads in a transaction of its own, so it sees what has been committed up to
        // then. The first field is taken without asking whether there is a row, so the select has
        // to give one; callers that expect an empty field wrap it in coalesce.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
        s.setSql(select);
        s.execute();
        return s.fields(0).asString();
    }
    // Owned by the fixture and made anew for each test. The frames get the bare pointer, so the
    // host must outlive them.
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

TEST_F(PartnerListenTest, TitelSucheUndBuchstaben)
{
    TFramePartnerListe* f = kunden();
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (3 Einträge)"));
    // the details with the documents tab of the focused customer
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Gärtnerei Maier")));
    f->ActionVorgaenge->trigger();
    // The tab is switched through the tab bar, as by a click. The documents browser exists while
    // its tab is shown: it is there on tab 6 and gone again after the change to tab 0.
    f->PageControlDetails->tabBar()->setCurrentIndex(6);
    ASSERT_TRUE(FrameDokumente());
    EXPECT_TRUE(FrameDokumente()->BasisOrdner().endsWith(QStringLiteral("Kd.Nr. 10001 (Gärtnerei Maier)")));
    ASSERT_FALSE(host_->published.empty());
    // Activating the list has registered it with the host for the event of its own table, which
    // ArchivierenUndEreignis later fires.
    EXPECT_EQ(host_->events, QStringList { QStringLiteral("BAS_CUSTOMERS") });
    grab(f, QStringLiteral("kunden.png"));
    f->PageControlDetails->tabBar()->setCurrentIndex(0);
    EXPECT_FALSE(FrameDokumente());
    f->ActionVorgaenge->trigger();

    // The star stands for any characters, the match may begin inside the name, and case does not
    // count. "Gärtnerei Maier" fits through "Maier"; in "Huber Metallbau GmbH" no "er" follows the
    // M, so it is left out.
    suchen(f, QStringLiteral("NAME1"), QStringLiteral("m*er"));
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 1);
    EXPECT_EQ(ui::test::cell(f->GridViewListe, 0, QStringLiteral("NAME1")), QStringLiteral("Gärtnerei Maier"));
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (1 Eintrag)"));
    EXPECT_TRUE(f->ButtonAlleAnzeigen->isVisibleTo(f));

    // The filter of the search before has to go first, otherwise the checks below for an empty
    // filter and three rows would prove nothing about the refused search.
    f->AlleAnzeigen();
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Der Wert muss nummerisch sein!"), ui::Ok);
        // CUSTNO is a number column, so "abc" is turned down with the message before any filter is
        // set, and the list stays as it was.
        suchen(f, QStringLiteral("CUSTNO"), QStringLiteral("abc"));
    }
    EXPECT_TRUE(f->IBOQueryListe->filter().isEmpty());
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 3);

    // The button "123" stands for names that begin with a digit, here "4you Werbung". Choosing "H"
    // then replaces this choice and does not narrow it further, or no row would be left.
    f->LetterBarListe->choose(QStringLiteral("123"));
    ASSERT_EQ(ui::test::rowCount(f->GridViewListe), 1);
    EXPECT_EQ(ui::test::cell(f->GridViewListe, 0, QStringLiteral("NAME1")), QStringLiteral("4you Werbung"));
    f->LetterBarListe->choose(QStringLiteral("H"));
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 1);
    f->AlleAnzeigen();
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 3);
}

TEST_F(PartnerListenTest, ArchivierenUndEreignis)
{
    EXPECT_TRUE(KundeSichtbar(11));
    EXPECT_TRUE(KundeSichtbar(13)); // ARCHIV empty
    EXPECT_FALSE(KundeSichtbar(14));
    EXPECT_TRUE(LieferantSichtbar(21));
    TFramePartnerListe* f = kunden();
    // the last row of the list leaves in mode 1: the focus goes to the row before
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Huber Metallbau GmbH")));
    // Archiving takes customer 12 out of the visible rows and leaves two, 11 and 13. The focus
    // must land on a neighbour that still exists, here 11.
    f->ArchivierenUmschalten();
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 2);
    EXPECT_EQ(f->AktuelleID(), 11);

    // mode 2 counts the archived rows
    FrameKundenDeactivate();
    // The mode is taken over when the frame is activated, so it is changed between the
    // deactivation and the next kunden(). At this point 12 and 14 are archived and 11 and 13 are
    // not; a title of 4 shows that this mode counts both sorts.
    host_->archive = true;
    kunden();
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (4 Einträge)"));
    // This clears the archive mark of 12 and 14, so back in the first mode the title also shows
    // four customers.
    f->AlleArchiviertenAktivieren();
    FrameKundenDeactivate();
    host_->archive = false;
    kunden();
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (4 Einträge)"));

    // a row another attachment adds appears on the event, the focused row stays
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Huber Metallbau GmbH")));
    {
        // The second connection commits and is closed before the event is fired, so the list can
        // find the new row when it reads again.
        std::unique_ptr<fb::Connection> zweite = zweiteVerbindung();
        fb::Transaction t(*zweite);
        fb::Statement s(*zweite, &t);
        s.setSql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (15, 10005, 'Aalbach')"));
        s.execute();
        t.commit();
    }
    // Fires by hand the event that the database would send. The focus is held by ID and not by
    // position, so 12 stays focused although a row has been added.
    host_->fireEvent(QStringLiteral("BAS_CUSTOMERS"));
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 5);
    EXPECT_EQ(f->AktuelleID(), 12);
}

TEST_F(PartnerListenTest, EinstellungenGetrennt)
{
    TFramePartnerListe* k = kunden();
    // The two lists get different search columns, CITY here and NAME1 for the suppliers. The
    // suppliers are saved last, so with shared settings CITY would be overwritten and the check
    // further down would fail.
    k->SearchBarListe->setCurrentField(QStringLiteral("CITY"));
    FrameKundenDeactivate();
    FrameLieferantenActivate(host_->mainPanel(), host_.get());
    TFramePartnerListe* l = FrameLieferanten();
    EXPECT_EQ(host_->title(), QStringLiteral("Lieferanten (1 Eintrag)"));
    EXPECT_EQ(host_->events.last(), QStringLiteral("BAS_SUPPLIER"));
    grab(l, QStringLiteral("lieferanten.png"));
    // with the details open the supplier list deletes nothing (no question is asked)
    l->ActionVorgaenge->trigger();
    // No message script is set up around this call, as with the details open not even the question
    // may appear; the row count proves that the supplier is still there.
    l->Loeschen();
    EXPECT_EQ(ui::test::rowCount(l->GridViewListe), 1);
    l->ActionVorgaenge->trigger();
    l->SearchBarListe->setCurrentField(QStringLiteral("NAME1"));
    FrameLieferantenDeactivate();
    // Deactivating a frame is what writes its settings, so both files must exist by now, one for
    // each list.
    EXPECT_TRUE(QFileInfo::exists(einstellungen() + QStringLiteral("/FrameKunden.INI")));
    EXPECT_TRUE(QFileInfo::exists(einstellungen() + QStringLiteral("/FrameLieferanten.INI")));

    // a new frame (as after a restart) reads its own column back
    PartnerListenFreigeben();
    // This is a new frame, so CITY can only come from the settings file. The pointers k and l
    // belong to released frames from here on.
    TFramePartnerListe* wieder = kunden();
    EXPECT_EQ(wieder->SearchBarListe->currentField(), QStringLiteral("CITY"));

    // and its details and notes as they were left
    wieder->ActionVorgaenge->trigger();
    wieder->PageControlDetails->tabBar()->setCurrentIndex(5);
    wieder->ActionPreview->trigger();
    EXPECT_TRUE(wieder->GridViewListe->previewShown());
    FrameKundenDeactivate();
    PartnerListenFreigeben();
    TFramePartnerListe* danach = kunden();
    EXPECT_TRUE(danach->Details->shown());
    EXPECT_EQ(danach->PageControlDetails->activePageIndex(), 5);
    // The restored tab must also have loaded its data: an active page with a closed article query
    // would show an empty tab after a restart.
    EXPECT_TRUE(danach->IBOQueryArtikel->active());
    EXPECT_TRUE(danach->ActionPreview->isChecked());
    EXPECT_TRUE(danach->GridViewListe->previewShown());
    FrameKundenDeactivate();
    FrameLieferantenActivate(host_->mainPanel(), host_.get());
    // The customers' details were left open and the suppliers' closed, so this shows that the two
    // states do not mix.
    EXPECT_FALSE(FrameLieferanten()->Details->shown());
}

// the documents page of the customer dialog shows the browser for the customer's folder,
// which goes again when the page is left empty
TEST_F(PartnerListenTest, DokumenteSeiteDesKundendialogs)
{
    // The dialog reaches the documents browser through these two hooks. They are shared by the
    // whole program and are emptied at the end of the test. A failed ASSERT in the dialog's
    // handler leaves just the handler, so the reset is still reached.
    PartnerDienste().DokumenteZeigen = FrameDokumenteActivateAusForms;
    PartnerDienste().DokumenteFreigeben = FrameDokumenteDeactivateAusForms;
    const QString ordner = KundenDokumenteOrdner(QStringLiteral("10001"), QStringLiteral("Gärtnerei Maier"));
    ui::test::ModalScript script;
    script.on(QStringLiteral("FormKunden"), [&](QDialog& d) {
        auto& f = static_cast<TFormKunden&>(d);
        f.PageControlKunden->tabBar()->setCurrentIndex(6);
        ASSERT_TRUE(FrameDokumenteAusForms());
        EXPECT_TRUE(QFileInfo(ordner).isDir());
        EXPECT_EQ(FrameDokumenteAusForms()->BasisOrdner(), ordner);
        grab(&f, QStringLiteral("kundendialog-dokumente.png"));
        // Leaving the page releases the browser and, as nothing was put into it, also removes the
        // folder that opening the page had created.
        f.PageControlKunden->tabBar()->setCurrentIndex(0);
        EXPECT_FALSE(FrameDokumenteAusForms());
        EXPECT_FALSE(QFileInfo::exists(ordner));
        // the documents page saved the customer: only OK is left
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    // The dialog runs modally inside this call, so the script with its handler has to be ready
    // before; the checks above happen while the call is still waiting.
    uFormKunden::Bearbeiten(11);
    PartnerDienste().DokumenteZeigen = nullptr;
    PartnerDienste().DokumenteFreigeben = nullptr;
}

// the copy of a customer takes his contacts and bank account under a new number; his
// references point to the copied rows, a reference to another customer's contact is dropped
TEST_F(PartnerListenTest, KundenKopieren)
{
    // The customer gets four references: the contacts 31 and 32 and the account 41 are his own,
    // while contact 39 belongs to customer 12. The Outlook entry and the web shop login are filled
    // so that the test can see them missing from the copy.
    sql(QStringLiteral(
        "update BAS_CUSTOMERS set STREET = 'Am Hang 3', OUTLOOKENTRYID = 'outlook-1', WS_LOGIN = 'maier', "
        "CONTACTIDORD = 31, CONTACTIDDEL = 32, CONTACTIDINV = 39, BANKACCOUNT = 41 where ID = 11;"
        "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (31, 11, 'Anna Maier');"
        "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (32, 11, 'Bernd Maier');"
        "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (39, 12, 'Fremd');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, LABEL) values (41, 11, 2, 'Sparkasse');"));
    TFramePartnerListe* f = kunden();
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Gärtnerei Maier")));
    f->ActionKopieren->trigger();
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (4 Einträge)"));
    const int neu = f->AktuelleID();
    ASSERT_GT(neu, 0);
    ASSERT_NE(neu, 11);
    auto wert = [&](const QString& feld, const QString& tabelle, const QString& bedingung) {
        return text(QStringLiteral("select %1 from %2 where %3").arg(feld, tabelle, bedingung));
    };
    const QString beiNeu = QStringLiteral("ID = %1").arg(neu);
    EXPECT_EQ(
        wert(QStringLiteral("NAME1"), QStringLiteral("BAS_CUSTOMERS"), beiNeu), QStringLiteral("Gärtnerei Maier"));
    EXPECT_EQ(wert(QStringLiteral("STREET"), QStringLiteral("BAS_CUSTOMERS"), beiNeu), QStringLiteral("Am Hang 3"));
    // The copy gets the next free number. The archived customer 14 holds 10004 and counts too, so
    // the result is 10005.
    EXPECT_EQ(wert(QStringLiteral("CUSTNO"), QStringLiteral("BAS_CUSTOMERS"), beiNeu), QStringLiteral("10005"));
    EXPECT_EQ(wert(QStringLiteral("coalesce(OUTLOOKENTRYID, '-')"), QStringLiteral("BAS_CUSTOMERS"), beiNeu),
        QStringLiteral("-"));
    EXPECT_EQ(
        wert(QStringLiteral("coalesce(WS_LOGIN, '-')"), QStringLiteral("BAS_CUSTOMERS"), beiNeu), QStringLiteral("-"));
    // The -1 stands for an empty field: contact 39 was not copied, so there is no new row this
    // reference could point to.
    EXPECT_EQ(wert(QStringLiteral("coalesce(CONTACTIDINV, -1)"), QStringLiteral("BAS_CUSTOMERS"), beiNeu),
        QStringLiteral("-1"));
    // The select follows the copy's own reference and also asks that the contact belongs to the
    // copy. Had the reference stayed at 31, CUSTID would not fit and no row would come back. One
    // arg call fills both places of %1.
    EXPECT_EQ(
        wert(QStringLiteral("CONTNAME1"), QStringLiteral("BAS_CUSTOMERS_CONTACTS"),
            QStringLiteral("ID = (select CONTACTIDORD from BAS_CUSTOMERS where ID = %1) and CUSTID = %1").arg(neu)),
        QStringLiteral("Anna Maier"));
    EXPECT_EQ(
        wert(QStringLiteral("CONTNAME1"), QStringLiteral("BAS_CUSTOMERS_CONTACTS"),
            QStringLiteral("ID = (select CONTACTIDDEL from BAS_CUSTOMERS where ID = %1) and CUSTID = %1").arg(neu)),
        QStringLiteral("Bernd Maier"));
    EXPECT_EQ(
        wert(QStringLiteral("LABEL"), QStringLiteral("BAS_CUSTOMERS_BANKACCOUNTS"),
            QStringLiteral("ID = (select BANKACCOUNT from BAS_CUSTOMERS where ID = %1) and CUSTID = %1").arg(neu)),
        QStringLiteral("Sparkasse"));
    // The original customer still has both contacts, so they were copied and not moved.
    EXPECT_EQ(wert(QStringLiteral("count(*)"), QStringLiteral("BAS_CUSTOMERS_CONTACTS"), QStringLiteral("CUSTID = 11")),
        QStringLiteral("2"));

    // a customer without contacts is one row; a missing one gives 255 without a message
    int kopie = 0;
    EXPECT_EQ(KundenKopieren(nullptr, 13, kopie), 1);
    EXPECT_EQ(wert(QStringLiteral("count(*)"), QStringLiteral("BAS_CUSTOMERS_CONTACTS"),
                  QStringLiteral("CUSTID = %1").arg(kopie)),
        QStringLiteral("0"));
    int keine = -7;
    // A failed copy must leave the caller's ID untouched; the -7 makes this visible.
    EXPECT_EQ(KundenKopieren(nullptr, 999, keine), 255);
    EXPECT_EQ(keine, -7);

    // Enter in the list edits the focused customer
    {
        int offen = 0;
        ui::test::ModalScript tasten;
        tasten.on(QStringLiteral("FormKunden"), [&](QDialog& d) {
            offen = static_cast<TFormKunden&>(d).IBOQueryBAS_CUSTOMERS->fieldByName(QStringLiteral("ID")).asInteger();
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
        });
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent comes back after the dialog has been closed by the handler, so offen is
        // already filled when it is compared. The 0 it starts with would show that no dialog
        // opened.
        QCoreApplication::sendEvent(f->GridViewListe, &enter);
        EXPECT_EQ(offen, f->AktuelleID());
    }

    // copy and edit opens the copy in the dialog
    int bearbeitet = 0;
    ui::test::ModalScript script;
    script.on(QStringLiteral("FormKunden"), [&](QDialog& d) {
        bearbeitet = static_cast<TFormKunden&>(d).IBOQueryBAS_CUSTOMERS->fieldByName(QStringLiteral("ID")).asInteger();
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    f->ActionKopierenBearbeiten->trigger();
    // Cancelling the dialog ends the editing but does not take the copy back: it is still the
    // focused row. The next line makes sure it is a second copy and not the one made above.
    EXPECT_EQ(bearbeitet, f->AktuelleID());
    EXPECT_NE(bearbeitet, neu);
}

// the supplier copy takes his contacts and points his main contact to the copy
TEST_F(PartnerListenTest, LieferantenKopieren)
{
    // The contact is reached through the copy's CONTACTIDMAIN and must carry the copy's
    // SUPPLIERID, so a reference left at 51 would be noticed. The number follows on from 70001 and
    // becomes 70002.
    sql(QStringLiteral("insert into BAS_SUPPLIER_CONTACTS (ID, SUPPLIERID, CONTNAME1) values (51, 21, 'Lang');"
                       "update BAS_SUPPLIER set CONTACTIDMAIN = 51 where ID = 21;"));
    int neu = 0;
    ASSERT_EQ(LieferantenKopieren(nullptr, 21, neu), 1);
    EXPECT_EQ(text(QStringLiteral("select CONTNAME1 from BAS_SUPPLIER_CONTACTS where ID = (select CONTACTIDMAIN "
                                  "from BAS_SUPPLIER where ID = %1) and SUPPLIERID = %1")
                       .arg(neu)),
        QStringLiteral("Lang"));
    EXPECT_EQ(text(QStringLiteral("select NAME1 || '/' || SUPPNO from BAS_SUPPLIER where ID = %1").arg(neu)),
        QStringLiteral("Holz Lang KG/70002"));
}

// archiving by date: only quotes and orders after the cut-off date count as use
TEST_F(PartnerListenTest, InaktiveArchivieren)
{
    // Order 701 lies one day after the cut-off date and keeps customer 11 in the list. Order 703
    // has no customer: in SQL a "not in" over a list that holds a null is never true, so a search
    // written that way would archive nobody.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERDATE) values (701, 5001, 2, 11, '2026-03-02');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERDATE) values (702, 5002, 2, 12, '2026-03-01');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERDATE) values (703, 5003, 1, null, '2026-06-01');"
        "insert into MOV_INVOICES (ID, INVNO, CUSTID, INVDATE) values (801, 6001, 13, '2026-06-01');"
        "update BAS_CUSTOMERS set ARCHIV = 1 where ID = 14;"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, ORDERDATE) values (704, 5004, 2, 14, '2026-06-01');"));
    TFramePartnerListe* f = kunden();
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Gärtnerei Maier")));
    // The present day is fixed through a hook, so the date offered by the dialog does not depend
    // on the day of the run. With 1 March 2027 the cut-off date accepted by OK is 1 March 2026.
    // The hook is emptied right after the action.
    ArchivierungsHeute() = [] { return QDate(2027, 3, 1); };
    ui::test::ModalScript script;
    script.on(QStringLiteral("FormDatenArchivierenDatum"),
        [&](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK"))); });
    f->ActionArchivierenDatum->trigger();
    ArchivierungsHeute() = nullptr;
    // 12's order is on the cut-off day, 13 has only an invoice, 14 stays archived
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (1 Eintrag)"));
    EXPECT_EQ(f->AktuelleID(), 11);
    EXPECT_FALSE(KundeSichtbar(12));
    EXPECT_FALSE(KundeSichtbar(13));
    EXPECT_FALSE(KundeSichtbar(14));

    // The suppliers are archived by a direct call with the same cut-off date. Supplier 21 has no
    // document at all, so he goes into the archive.
    EXPECT_EQ(LieferantenArchiveren(QDateTime(QDate(2026, 3, 1), QTime())), 1);
    EXPECT_FALSE(LieferantSichtbar(21));
}

// the communication menus of the context menu follow the focused customer
TEST_F(PartnerListenTest, KommunikationsMenues)
{
    TFramePartnerListe* f = kunden();
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Gärtnerei Maier")));
    // Called directly, so the menus are filled for the focused customer without a context menu
    // having to be opened.
    f->KommunikationAnpassen();
    EXPECT_EQ(f->MenuVorgang->title(), QStringLiteral("Neuer Vorgang für: Gärtnerei Maier..."));
    QStringList vorgaenge;
    for (QAction* a : f->MenuVorgang->actions())
        vorgaenge << a->text();
    EXPECT_EQ(
        vorgaenge, (QStringList { QStringLiteral("Angebot"), QStringLiteral("Auftrag"), QStringLiteral("Rechnung") }));
    EXPECT_TRUE(f->MenuBrief->title().startsWith(QStringLiteral("Neuer Brief an: Gärtnerei Maier")));
    EXPECT_TRUE(f->PopupMenu1->actions().contains(f->ActionKopieren));
    // the footer's second menu holds the same ways
    EXPECT_TRUE(f->PopupMenu2->actions().contains(f->MenuVorgang->menuAction()));
    EXPECT_FALSE(f->PopupMenu2->actions().contains(f->ActionNeu));
    f->PopupMenu1->adjustSize();
    grab(f->PopupMenu1, QStringLiteral("kunden-kontextmenue.png"));

    FrameKundenDeactivate();
    FrameLieferantenActivate(host_->mainPanel(), host_.get());
    TFramePartnerListe* l = FrameLieferanten();
    l->KommunikationAnpassen();
    // The supplier frame has no letter menu, and the pointer stays null; code shared by both lists
    // has to ask before using it.
    EXPECT_EQ(l->MenuBrief, nullptr);
    ASSERT_EQ(l->MenuVorgang->actions().size(), 1);
    EXPECT_EQ(l->MenuVorgang->actions().first()->text(), QStringLiteral("Bestellung"));
    EXPECT_EQ(l->ActionArchivierenDatum->text(), QStringLiteral("inaktive Lieferanten archivieren..."));
}

// the articles tab sums what the customer ordered; without a customer the details give way
// to "keine Details verfügbar..."
TEST_F(PartnerListenTest, KaufartikelUndKeineDetails)
{
    // Article 61 is in two orders of customer 11 with 2 and 1.5 pieces and must show as one row
    // with 3.5, written "3,50". Article 62 is in the order of type 1 alone, so it would appear as
    // a second row if that type counted.
    sql(QStringLiteral(
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (61, 'A-100', 'Rasenmäher');"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (62, 'A-200', 'Heckenschere');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID) values (701, 5001, 2, 11);"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID) values (702, 5002, 2, 11);"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID) values (703, 5003, 1, 11);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, INPUTAMOUNT) values (1, 701, 61, 2);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, INPUTAMOUNT) values (2, 702, 61, 1.5);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, INPUTAMOUNT) values (3, 703, 62, 9);"
        "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO) values (81, 62, 21, 'HL-7');"));
    TFramePartnerListe* f = kunden();
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Gärtnerei Maier")));
    f->ActionVorgaenge->trigger();
    f->PageControlDetails->tabBar()->setCurrentIndex(5);
    // the quote (order type 1) does not count
    ASSERT_EQ(ui::test::rowCount(f->GridViewArtikel), 1);
    EXPECT_EQ(ui::test::cell(f->GridViewArtikel, 0, QStringLiteral("DESCRIPTION")), QStringLiteral("Rasenmäher"));
    EXPECT_EQ(ui::test::cell(f->GridViewArtikel, 0, QStringLiteral("ANZAHL")), QStringLiteral("3,50"));
    grab(f, QStringLiteral("kunden-kaufartikel.png"));
    // The article tab stays open while the focus moves, so it has to be read again for the newly
    // focused customer; 13 has ordered nothing.
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("4you Werbung")));
    EXPECT_EQ(ui::test::rowCount(f->GridViewArtikel), 0);

    // A search without a hit leaves no focused row. The frame then reports the ID 0, and the
    // actions that need a customer are switched off until AlleAnzeigen brings rows back.
    suchen(f, QStringLiteral("NAME1"), QStringLiteral("Niemand"));
    EXPECT_EQ(f->AktuelleID(), 0);
    EXPECT_TRUE(f->PanelKeineDetails->isVisibleTo(f));
    EXPECT_FALSE(f->ActionKopieren->isEnabled());
    EXPECT_FALSE(f->ActionVorgaenge->isEnabled());
    grab(f, QStringLiteral("kunden-keine-details.png"));
    f->AlleAnzeigen();
    EXPECT_FALSE(f->PanelKeineDetails->isVisibleTo(f));
    f->PageControlDetails->tabBar()->setCurrentIndex(0);
    f->ActionVorgaenge->trigger();

    FrameKundenDeactivate();
    FrameLieferantenActivate(host_->mainPanel(), host_.get());
    TFramePartnerListe* l = FrameLieferanten();
    l->ActionVorgaenge->trigger();
    // The suppliers have fewer tabs, so the articles are at index 2 here and at 5 for the
    // customers. The row comes from the assignment of article 62 to the supplier and needs no
    // order.
    l->PageControlDetails->tabBar()->setCurrentIndex(2);
    ASSERT_EQ(ui::test::rowCount(l->GridViewArtikel), 1);
    EXPECT_EQ(ui::test::cell(l->GridViewArtikel, 0, QStringLiteral("SUPPLIERARTNO")), QStringLiteral("HL-7"));
    l->PageControlDetails->tabBar()->setCurrentIndex(0);
    l->ActionVorgaenge->trigger();
}

// an individual field in use may be shown under its name, the others stay hidden
TEST_F(PartnerListenTest, IndividuelleFelder)
{
    // The settings are written before the frame is made, as it sets up these columns on
    // activation. Field 1 is in use, 2 is switched off, and 3 and 5 have no row at all; the last
    // two sorts are treated alike and can never be shown.
    sql(QStringLiteral("delete from SYS_INDIVIDUAL_FIELDS;"
                       "insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (1, 1, 'Branche');"
                       "insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (2, 0, 'Alt');"
                       "update BAS_CUSTOMERS set INDIVIDUAL1 = 'Gartenbau' where ID = 11;"));
    TFramePartnerListe* f = kunden();
    ui::GridColumn* branche = f->GridViewListe->column(QStringLiteral("INDIVIDUAL1"));
    ASSERT_NE(branche, nullptr);
    EXPECT_EQ(branche->caption, QStringLiteral("Branche"));
    EXPECT_EQ(branche->visibility, ui::ColumnVisibility::Offered);
    for (const char* feld : { "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL5" })
        EXPECT_EQ(f->GridViewListe->column(QLatin1String(feld))->visibility, ui::ColumnVisibility::Never) << feld;
    // Does what the user does when choosing the column: the visibility is changed first, and
    // applyColumns then carries it over to the view.
    branche->visibility = ui::ColumnVisibility::Shown;
    f->GridViewListe->applyColumns();
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("INDIVIDUAL1"), QStringLiteral("Gartenbau")));
    EXPECT_EQ(f->AktuelleID(), 11);

    // a field no longer in use leaves the list even where it was shown
    sql(QStringLiteral("update SYS_INDIVIDUAL_FIELDS set USED = 0 where ID = 1;"));
    FrameKundenDeactivate();
    // The frame is the same as before, so f stays valid; the activation reads the fields again and
    // withdraws the column although it was being shown.
    kunden();
    EXPECT_EQ(f->GridViewListe->column(QStringLiteral("INDIVIDUAL1"))->visibility, ui::ColumnVisibility::Never);
}

// the history shows the customer's entries without other users' private ones, filtered by
// the document kinds ticked (kept in the settings folder); plain entries of one's own can
// be deleted, entries of documents not
TEST_F(PartnerListenTest, HistorieUndFilter)
{
    // The kinds differ on purpose: 0 is a plain entry, 7 a letter and 4 an invoice. Entry 4 is
    // private and belongs to employee 902, so it must not appear for 901, whichever kinds are
    // ticked.
    sql(QStringLiteral("insert into BAS_EMPLOYEES (ID, NAME1, NAME2) values (901, 'Sommer', 'Eva');"
                       "insert into BAS_EMPLOYEES (ID, NAME1) values (902, 'Winter');"
                       "insert into MOV_CALENDARITEMS (ID, CUSTID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND, PRIVAT) values "
                       "(1, 11, 901, '2026-05-04 10:00', 'Besuch', 0, 0);"
                       "insert into MOV_CALENDARITEMS (ID, CUSTID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND, PRIVAT) values "
                       "(2, 11, 901, '2026-05-03 10:00', 'Brief 4711', 7, 0);"
                       "insert into MOV_CALENDARITEMS (ID, CUSTID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND, PRIVAT) values "
                       "(3, 11, 901, '2026-05-02 10:00', 'Rechnung 12', 4, 0);"
                       "insert into MOV_CALENDARITEMS (ID, CUSTID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND, PRIVAT) values "
                       "(4, 11, 902, '2026-05-01 10:00', 'Privat', 0, 1);"));
    // This fixture does not set the user itself, so the old value is kept and put back at the end
    // of the test.
    const int vorher = AktuelleBenutzerID;
    AktuelleBenutzerID = 901;
    TFramePartnerListe* f = kunden();
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Gärtnerei Maier")));
    f->ActionVorgaenge->trigger();
    auto labels = [&] {
        QStringList l;
        // the entries without the rows of their date groups
        for (int i = 0; i < ui::test::rowCount(f->GridViewHistorie); ++i)
            if (const QString t = ui::test::cell(f->GridViewHistorie, i, QStringLiteral("LABEL")); !t.isEmpty())
                l << t;
        return l;
    };
    // without a stored state no kind is ticked: the plain entries only
    f->PageControlDetails->tabBar()->setCurrentIndex(7);
    EXPECT_EQ(labels(), QStringList { QStringLiteral("Besuch") });
    // Ticking the kinds adds the letter and the invoice to the plain entry. The private one stays
    // away, so the ticks do not override the rule for other users' entries.
    for (QCheckBox* b : f->CheckBoxVorgaenge)
        b->setChecked(true);
    EXPECT_EQ(labels(),
        (QStringList { QStringLiteral("Besuch"), QStringLiteral("Brief 4711"), QStringLiteral("Rechnung 12") }));
    EXPECT_EQ(ui::test::cell(f->GridViewHistorie, 0, QStringLiteral("XNAME")), QStringLiteral("Eva Sommer"));
    f->CheckBoxVorgaenge[0]->setChecked(false); // letters
    EXPECT_EQ(labels(), (QStringList { QStringLiteral("Besuch"), QStringLiteral("Rechnung 12") }));
    grab(f, QStringLiteral("kunden-historie.png"));

    // an invoice's entry cannot be deleted here, a plain one after Yes
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewHistorie, QStringLiteral("LABEL"), QStringLiteral("Rechnung 12")));
    // Without a message script around it this call must do nothing at all; the invoice's entry is
    // still in the list after the next deletion.
    f->KalenderLoeschen();
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewHistorie, QStringLiteral("LABEL"), QStringLiteral("Besuch")));
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Soll der markierte Eintrag wirklich gelöscht werden?"), ui::Yes);
        f->KalenderLoeschen();
    }
    EXPECT_EQ(labels(), QStringList { QStringLiteral("Rechnung 12") });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = 1")), 0);

    // new entries come from the calendar's dialog and get the focus
    EXPECT_FALSE(f->ActionKalenderNeu->isEnabled());
    // The hook stands in for the calendar's dialog: it stores the entry itself, hands back its ID
    // and returns 1 for success. The frame passes the focused customer as partner and has to read
    // the list again to be able to focus entry 5.
    PartnerDienste().KalenderEintragNeu = [&](int art, int partner, int& id) {
        EXPECT_EQ(art, 0);
        sql(QStringLiteral("insert into MOV_CALENDARITEMS (ID, CUSTID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND) values "
                           "(5, %1, 901, '2026-06-01 09:00', 'Anruf', 0);")
                .arg(partner));
        id = 5;
        return 1;
    };
    // Whether the action is available is decided on entering the tab, so the test goes to another
    // tab and back after setting the hook.
    f->PageControlDetails->tabBar()->setCurrentIndex(0);
    f->PageControlDetails->tabBar()->setCurrentIndex(7);
    ASSERT_TRUE(f->ActionKalenderNeu->isEnabled());
    f->ActionKalenderNeu->trigger();
    PartnerDienste().KalenderEintragNeu = nullptr;
    EXPECT_EQ(f->GridViewHistorie->focusedKey().toInt(), 5);
    EXPECT_EQ(labels(), (QStringList { QStringLiteral("Anruf"), QStringLiteral("Rechnung 12") }));

    // leaving the tab keeps the ticks
    f->PageControlDetails->tabBar()->setCurrentIndex(0);
    // The file is opened after the tab has been left, because leaving it writes the ticks. The
    // number in the key is the index of the check box: box 0 was cleared and gives "0", box 4 is
    // still ticked and gives "1".
    QSettings ini(einstellungen() + QStringLiteral("/FrameKundenHistoryStates.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("VORGAENGE/STATE0")).toString(), QStringLiteral("0"));
    EXPECT_EQ(ini.value(QStringLiteral("VORGAENGE/STATE4")).toString(), QStringLiteral("1"));
    f->PageControlDetails->tabBar()->setCurrentIndex(7);
    EXPECT_FALSE(f->CheckBoxVorgaenge[0]->isChecked());
    EXPECT_TRUE(f->CheckBoxVorgaenge[4]->isChecked());
    f->PageControlDetails->tabBar()->setCurrentIndex(0);
    f->ActionVorgaenge->trigger();
    AktuelleBenutzerID = vorher;
}

// The supplier's assigned articles open in the article form through "Artikel bearbeiten..." and a
// double-click on a row (disabled without an article); the history's "Art" shows each entry's
// label on its colour, a purchase order's entry as "Bestellung" in the purchase-order colour.
TEST_F(PartnerListenTest, LieferantenArtikelBearbeitenUndHistorienFarben)
{
    // The lowest byte is red, then come green and blue: 255 + 128 * 256 + 64 * 65536 = 4227327. In
    // the same way the 8689404 of the second entry gives (252, 150, 132).
    constexpr int kBestellFarbe = 4227327; // (255, 128, 64)
    sql(QStringLiteral(
        "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (22, 70002, 'Zander Eisenwaren');"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (62, 'A-200', 'Heckenschere');"
        "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO) values (81, 62, 21, 'HL-7');"
        "insert into MOV_CALENDARITEMS (ID, SUPPLIERID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND, ITEMCOLOR, PRIVAT) "
        "values (1, 21, -1000, '2026-05-04 10:00', 'Bestellung 3001', 8, 4227327, 0);"
        "insert into MOV_CALENDARITEMS (ID, SUPPLIERID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND, ITEMCOLOR, PRIVAT) "
        "values (2, 21, -1000, '2026-05-03 10:00', 'Rückruf', 0, 8689404, 0);"));
    // The colour of purchase orders is a global setting, so it is kept here and put back at the
    // end. It is set to the colour stored with the first entry, so the result does not depend on
    // what was set before.
    const int farbeVorher = KalenderFarbeBestellungen;
    KalenderFarbeBestellungen = kBestellFarbe;
    std::vector<int> bearbeitet;
    // Instead of opening the article form the hook notes the ID it is given, so the test can tell
    // how often and for which article it was called.
    PartnerDienste().ArtikelBearbeiten = [&](int id) {
        bearbeitet.push_back(id);
        return id;
    };
    FrameLieferantenActivate(host_->mainPanel(), host_.get());
    TFramePartnerListe* l = FrameLieferanten();
    ASSERT_TRUE(l->ActionArtikelBearbeiten);
    EXPECT_EQ(l->ActionArtikelBearbeiten->text(), QStringLiteral("Artikel bearbeiten..."));
    ASSERT_TRUE(
        ui::test::focusRowWhere(l->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Zander Eisenwaren")));
    l->ActionVorgaenge->trigger();
    l->PageControlDetails->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(ui::test::rowCount(l->GridViewArtikel), 0);
    // Supplier 22 has no article, so the action is off; it must come on as soon as the focus moves
    // to supplier 21 with the tab still open.
    EXPECT_FALSE(l->ActionArtikelBearbeiten->isEnabled());

    ASSERT_TRUE(ui::test::focusRowWhere(l->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Holz Lang KG")));
    ASSERT_EQ(ui::test::rowCount(l->GridViewArtikel), 1);
    EXPECT_TRUE(l->ActionArtikelBearbeiten->isEnabled());
    l->ActionArtikelBearbeiten->trigger();
    ui::GridView* v = l->GridViewArtikel;
    // The grid gets a fixed size so that the cell has a place on which the double-click can land.
    // The event goes to the viewport, which receives the mouse events of an item view and to which
    // the cell's coordinates refer.
    v->resize(600, 200);
    const QRect zelle = v->visualRect(v->viewIndex(0, v->columnIndex(QStringLiteral("ARTNO"))));
    QMouseEvent doppelt(QEvent::MouseButtonDblClick, zelle.center(), v->viewport()->mapToGlobal(zelle.center()),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v->viewport(), &doppelt);
    // One 62 comes from the action and one from the double-click.
    EXPECT_EQ(bearbeitet, (std::vector<int> { 62, 62 }));
    // the form's changes show: the tab is read again, the article stays focused
    EXPECT_EQ(ui::test::rowCount(l->GridViewArtikel), 1);
    EXPECT_TRUE(l->ActionArtikelBearbeiten->isEnabled());
    PartnerDienste().ArtikelBearbeiten = nullptr;

    l->PageControlDetails->tabBar()->setCurrentIndex(4);
    l->CheckBoxVorgaenge[0]->setChecked(true);
    ui::GridView* h = l->GridViewHistorie;
    struct Fall
    {
        const char* bezeichnung;
        const char* art;
        QColor farbe;
    };
    // The label does not come from the entry's own text: the callback is shown as "Wichtig", and
    // its stored colour is the one expected behind it.
    const Fall faelle[] = { { "Bestellung 3001", "Bestellung", QColor(255, 128, 64) },
        { "Rückruf", "Wichtig", QColor(252, 150, 132) } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.bezeichnung);
        ASSERT_TRUE(ui::test::focusRowWhere(h, QStringLiteral("LABEL"), QString::fromUtf8(f.bezeichnung)));
        // The list also contains the rows of the date groups, so the row number is taken from the
        // focus and not assumed.
        const int zeile = h->focusedRow();
        EXPECT_EQ(ui::test::cell(h, zeile, QStringLiteral("ITEMCOLOR")), QString::fromUtf8(f.art));
        QStyleOptionViewItem o;
        o.index = h->viewIndex(zeile, h->columnIndex(QStringLiteral("ITEMCOLOR")));
        ASSERT_TRUE(h->onCellStyle);
        // The style function is called by hand with the cell's index, so the colour can be read
        // without painting. dataRowOf turns the row of the view into the row of the data, as the
        // two differ through the group rows.
        h->onCellStyle(h->dataRowOf(o.index), o);
        EXPECT_EQ(o.backgroundBrush.color(), f.farbe);
    }
    grab(l, QStringLiteral("lieferanten-historie.png"));
    l->PageControlDetails->tabBar()->setCurrentIndex(0);
    l->ActionVorgaenge->trigger();
    KalenderFarbeBestellungen = farbeVorher;
}

} // namespace
