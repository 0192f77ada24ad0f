// Frame 7: the due rule of the invoice and account lists, the ticks kept in the frame, the
// levels raised through the document engine's letter routine (its print window a fake), the
// edition of the distributing firm and the dunning history from the frame.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lists/uVorgangsBoxen.h"
#include "velmaro/receivables/uFrameMahnwesen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>

using namespace zahlungen_test;
namespace t = ui::test;

// Fixture for the dunning frame. A test seeds invoices with faellig(), sets the edition and the
// services it needs, and then calls aktivieren(), so the frame finds data and settings in place
// when it opens. Frame holder, service hooks and edition are globals that outlive one test, which
// is why TearDown() puts them back.
class FrameMahnwesenTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        // A skip or a fatal failure in the base SetUp() leaves only that function, so it is
        // checked again here; otherwise the statements below would run without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Condition 901 carries four levels at 14, 21, 28 and 35 days, all printed with text
        // module 911. "update or insert ... matching (ID)" works whether or not the row exists;
        // the plain insert needs id 911 to be free. '7,5' is text with a decimal comma.
        sql(QStringLiteral(
            "update or insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, REMINDDAYS1, REMINDDAYS2, "
            "REMINDDAYS3, REMINDDAYS4, REMINDTEXTID1, REMINDTEXTID2, REMINDTEXTID3, REMINDTEXTID4) values (901, "
            "'Rechnung', 1, 10, 14, 21, 28, 35, 911, 911, 911, 911) matching (ID);"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL, TEXT_HEADER) values (911, 1, 5, 'M', 'Mahnung');"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (18, '0') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (19, '5') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (20, '7,5') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (21, '10') matching (ID);"));
        // The host gets the temporary folder as its path, so the layout file the frame writes on
        // deactivation lands there.
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(1100, 420);
        Global->Frontend->Edition = 2;
        // the dunning run's questions and errors as the program shows them
        VorgangsBoxenEinsetzen();
    }
    void TearDown() override
    {
        // The frame was activated on the host's main panel, so it is released while that panel
        // still exists.
        FrameMahnwesenHalter().Freigeben();
        host_.reset();
        // The hooks hold lambdas that capture locals of the test body by reference. Those locals
        // are gone by now, so the hooks must not survive into the next test.
        MahnwesenDienste() = {};
        VorgaengeDienste().Vorgangsdruck_MahnungenOffeneRechnungen = nullptr;
        VorgaengeDienste().Vorgangsdruck_MahnungenKundenKonten = nullptr;
        // TearDown() also runs after a skipped SetUp(), when Global may not be set.
        if (Global && Global->Frontend)
            Global->Frontend->Edition = 2;
        ZahlungenTest::TearDown();
    }
    // a due invoice (issued, open, due yesterday) with the given changes
    void faellig(int id, int kunde, const QString& aenderung = {})
    {
        rechnung(id, kunde, 119);
        // The database computes the date, so the invoice is due on whatever day the test runs. The
        // four day values repeat those of condition 901.
        sql(QStringLiteral("update MOV_INVOICES set REMIND = 1, PAYCONDITION = 901, PAYDAYS = 10, REMINDDAYS1 = 14, "
                           "REMINDDAYS2 = 21, REMINDDAYS3 = 28, REMINDDAYS4 = 35, NEXTREMINDDATE = current_date - 1 "
                           "where ID = %1;")
                .arg(id));
        // The changes go in last and therefore win over the values above. The text is pasted into
        // the set clause as it stands, so it may hold several assignments separated by commas.
        if (!aenderung.isEmpty())
            sql(QStringLiteral("update MOV_INVOICES set %1 where ID = %2;").arg(aenderung).arg(id));
    }
    TFrameMahnwesen& aktivieren()
    {
        // The frame lives in the global holder. The returned reference is valid until Freigeben()
        // is called, after which aktivieren() has to be called again.
        FrameMahnwesenActivate(host_->mainPanel(), host_.get());
        return *FrameMahnwesenHalter().frame();
    }
    QList<int> nummern(ui::GridView& v, const char* feld = "INVNO")
    {
        QList<int> n;
        for (int r = 0; r < v.viewRowCount(); ++r)
            n << v.cellValue(r, QString::fromLatin1(feld)).toInt();
        // Sorted, so that a test compares which invoices are listed and does not depend on the
        // order of the grid.
        std::sort(n.begin(), n.end());
        return n;
    }
    void bild(const QString& name)
    {
        // The panel stays visible for the rest of the test.
        host_->mainPanel()->show();
        bildSichern(*host_->mainPanel(), name);
    }
    // Declared before host_ and so destroyed after it: the folder is still there while the host
    // goes.
    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

TEST_F(FrameMahnwesenTest, TheDueRuleDecidesWhatIsListed)
{
    struct Fall
    {
        int id;
        const char* aenderung;
        bool gelistet;
    };
    // Each row changes one condition of an otherwise due invoice; 708 combines two. Today counts
    // as due (701) and tomorrow does not (702). A failed attempt lists the invoice (707) unless a
    // first reminder date is already set (708).
    const Fall faelle[] = {
        { 701, "NEXTREMINDDATE = current_date", true },
        { 702, "NEXTREMINDDATE = current_date + 1", false },
        { 703, "TOTALGROSS = 0", false },
        { 704, "REMIND = 0", false },
        { 705, "LOCKED = 0", false },
        { 706, "ATTEMPTSFAIL = 0", false },
        { 707, "ATTEMPTSFAIL = 1", true },
        { 708, "ATTEMPTSFAIL = 1, REMINDDATE1 = current_date - 5", false },
        { 709, "ATTEMPTSFAIL = 5", false },
        { 710, "PAYSTATE = 30", false },
        { 711, "PAYSTATE = 20", true },
    };
    // Filled in the ascending id order of the table, so it can be compared with the sorted result
    // of nummern() directly.
    QList<int> soll;
    for (const Fall& f : faelle) {
        faellig(f.id, KundeA, QString::fromLatin1(f.aenderung));
        if (f.gelistet)
            soll << f.id;
    }
    // customer B's only due invoice is not issued
    faellig(720, KundeB, QStringLiteral("LOCKED = 0"));
    // A part payment on 711, which the table put in state 20: 119,00 less 19,00 leaves the 100,00
    // checked below.
    zahlung(9301, 93, 711, KundeA, 19);

    TFrameMahnwesen& f = aktivieren();
    ui::GridView& r = *f.cxGrid1DBTableViewMahnungenEinzeln;
    EXPECT_EQ(nummern(r), soll);
    // The row of 711 is searched for because the order of the list is not assumed. That it is
    // listed at all is already covered by the comparison with soll.
    for (int z = 0; z < r.viewRowCount(); ++z)
        if (r.cellValue(z, QStringLiteral("INVNO")).toInt() == 711) {
            EXPECT_EQ(r.cellText(z, QStringLiteral("OffenerBetrag")), "100,00");
        }
    bild(QStringLiteral("FrameMahnwesen_Rechnungen"));
    // the customer entries follow the invoice's customer
    ASSERT_TRUE(r.focusKey(711));
    // Emitting the signal runs the preparation of the menu for the focused row without opening a
    // popup that would wait for input.
    emit f.PopupMenuWeitereFunktionen->aboutToShow();
    EXPECT_FALSE(f.MenuAnrufen->title().isEmpty());

    f.PageControl->setCurrentIndex(1);
    ui::GridView& k = *f.cxGrid1DBTableViewMahnungenKonten;
    // Customer B has only the unissued invoice 720 and so gets no account row.
    ASSERT_EQ(k.viewRowCount(), 1);
    EXPECT_EQ(k.cellValue(0, QStringLiteral("ID")).toInt(), KundeA);
    // the count and the open amount cover the listed invoices only
    EXPECT_EQ(k.cellValue(0, QStringLiteral("ANZRG")).toInt(), 3);
    // 119,00 for 701, 119,00 for 707 and the remaining 100,00 of 711.
    EXPECT_EQ(k.cellText(0, QStringLiteral("OffenerBetrag")), "338,00");
    // The action opens the history of one invoice, so it is hidden while accounts are listed.
    EXPECT_FALSE(f.ActionMahnstatus->isVisible());
    emit f.PopupMenuWeitereFunktionen->aboutToShow();
    bild(QStringLiteral("FrameMahnwesen_Kundenkonten"));
}

TEST_F(FrameMahnwesenTest, TicksStayInTheFrameAndAnotherUserCanUpdate)
{
    faellig(701, KundeA);
    faellig(702, KundeA);
    TFrameMahnwesen& f = aktivieren();
    f.AlleAuswaehlen();
    EXPECT_EQ(f.Ausgewaehlt().size(), 2);
    // no row is locked by the ticks
    sql(QStringLiteral("update MOV_INVOICES set NAME3 = 'anderswo' where ID = 701;"));
    // Invoice 701 is ticked at this moment. The update getting through shows that a tick is no
    // write and holds no open lock on the row.
    EXPECT_EQ(wert(QStringLiteral("select NAME3 from MOV_INVOICES where ID = 701")).toString(), "anderswo");
    f.AlleAbwaehlen();
    EXPECT_TRUE(f.Ausgewaehlt().isEmpty());
    // Umschalten() flips a single id, so from the empty set exactly 702 is ticked.
    f.Umschalten(702);
    EXPECT_EQ(f.Ausgewaehlt(), QSet<int>({ 702 }));
}

TEST_F(FrameMahnwesenTest, TheEngineRaisesTheLevelsOnYesOnly)
{
    faellig(701, KundeA);
    faellig(702, KundeA,
        QStringLiteral("REMINDDATE1 = '2026-01-01', REMINDDATE2 = '2026-01-10', REMINDDATE3 = "
                       "'2026-01-20'"));
    faellig(703, KundeA);
    TDataModuleVorgaenge engine(DataModuleMain->IB_ConnectionMain);
    // The engine's day is pinned so that the dates it writes can be checked exactly. The list
    // itself still goes by the current date of the database.
    engine.Heute = [] { return QDate(2026, 3, 1); };
    int fenster = 0;
    // Stands in for the print window: it counts its calls and reports 1. The engine is real, so
    // the question and the level change are the program's own.
    VorgaengeDienste().Vorgangsdruck_MahnungenOffeneRechnungen = [&fenster](bool) {
        ++fenster;
        return 1;
    };
    // The frame prints through this hook. The second argument selects between letters per customer
    // account and letters per invoice.
    MahnwesenDienste().MahnungDrucken = [&engine](const QList<int>& ids, bool konten, bool vorschau) {
        return int(konten ? engine.MahnungDrucken_Kundenkonten(ids, vorschau)
                          : engine.MahnungDrucken_OffeneRechnungen(ids, vorschau));
    };
    TFrameMahnwesen& f = aktivieren();
    ui::GridView& r = *f.cxGrid1DBTableViewMahnungenEinzeln;

    // "Nein": nothing changes, the ticks are gone all the same
    const auto vorher = zeile(QStringLiteral("select * from MOV_INVOICES where ID = 701"));
    f.Umschalten(701);
    {
        t::MessageScript meldungen;
        // The question is in the singular because one id was handed over; with two ticked invoices
        // the plural text is expected further down.
        meldungen.expect(QStringLiteral("Soll die Mahnstufe der Rechnung erhöht werden?"), ui::No);
        f.ActionMahnungenSeitenansicht->trigger();
    }
    // The whole row is compared, so a change in any column would show.
    EXPECT_EQ(zeile(QStringLiteral("select * from MOV_INVOICES where ID = 701")), vorher);
    EXPECT_TRUE(f.Ausgewaehlt().isEmpty());

    // levels 1 and 4 confirmed
    f.Umschalten(701);
    f.Umschalten(702);
    {
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Sollen die Mahnstufen der ausgewählten Rechnungen erhöht werden?"), ui::Yes);
        f.ActionMahnungenDrucken->trigger();
    }
    const auto erste = zeile(QStringLiteral("select * from MOV_INVOICES where ID = 701"));
    EXPECT_EQ(erste.at("REMINDDATE1").toDateTime().date(), QDate(2026, 3, 1));
    // Seven days after the pinned 1 March, which matches the distance between the first level at
    // 14 days and the second at 21.
    EXPECT_EQ(erste.at("NEXTREMINDDATE").toDateTime().date(), QDate(2026, 3, 8));
    // Three reminder dates were already set, so this run was the fourth level. It moves the
    // invoice to state 40, which takes it off the list.
    EXPECT_EQ(wert(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 702")).toInt(), 40);
    // 702 left the list (701 is due again from 8 March, which has passed)
    EXPECT_EQ(nummern(r), QList<int>({ 701, 703 }));

    // nothing ticked: the focused invoice alone
    ASSERT_TRUE(r.focusKey(703));
    {
        t::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Soll die Mahnstufe der Rechnung erhöht werden?"), ui::Yes);
        f.ActionMahnungenDrucken->trigger();
    }
    EXPECT_FALSE(wert(QStringLiteral("select REMINDDATE1 from MOV_INVOICES where ID = 703")).isNull());
    // Three print runs: the preview answered with "Nein", one call for 701 and 702 together, and
    // the one for 703. Printing thus happens whether or not the level is raised.
    EXPECT_EQ(fenster, 3);
}

TEST_F(FrameMahnwesenTest, Edition3DunsTheFocusedInvoiceWithoutTicks)
{
    // Set before aktivieren(), so that the frame already finds edition 3 when it is built.
    Global->Frontend->Edition = 3;
    faellig(701, KundeA);
    faellig(702, KundeA);
    QList<int> gedruckt;
    // Records the ids only. Without the engine no question is asked and no level changes.
    MahnwesenDienste().MahnungDrucken = [&gedruckt](const QList<int>& ids, bool, bool) {
        gedruckt = ids;
        return 0;
    };
    TFrameMahnwesen& f = aktivieren();
    ui::GridView& r = *f.cxGrid1DBTableViewMahnungenEinzeln;
    EXPECT_FALSE(f.PageControl->isTabVisible(1));
    EXPECT_TRUE(r.isColumnHidden(r.columnIndex(QStringLiteral("Auswahl"))));
    EXPECT_FALSE(f.ActionWaehlen->isVisible());
    bild(QStringLiteral("FrameMahnwesen_Edition3"));
    // The second row is focused, so a frame that simply took the first row would fail. The key is
    // read from the grid because the row order is not assumed.
    ASSERT_TRUE(r.focusRow(1));
    const int fokus = r.focusedKey().toInt();
    f.ActionMahnungenDrucken->trigger();
    EXPECT_EQ(gedruckt, QList<int>({ fokus }));
}

TEST_F(FrameMahnwesenTest, TheHistoryExcludesAnInvoiceFromTheList)
{
    faellig(701, KundeA);
    faellig(702, KundeA);
    TFrameMahnwesen& f = aktivieren();
    ui::GridView& r = *f.cxGrid1DBTableViewMahnungenEinzeln;
    ASSERT_TRUE(r.focusKey(701));
    t::ModalScript modals;
    // Registered before the action is triggered: trigger() returns only after the modal dialog is
    // closed, so the handler has to be waiting by then.
    modals.on(QStringLiteral("FormMahnhistory"), [](QDialog& d) {
        t::click(t::find<QCheckBox>(d, QStringLiteral("RzDBCheckBoxNichtMahnen")));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    f.ActionMahnstatus->trigger();
    // Ticking the box is stored as REMIND = 0, and the next check shows that the list was read
    // again without being told to.
    EXPECT_EQ(wert(QStringLiteral("select REMIND from MOV_INVOICES where ID = 701")).toInt(), 0);
    EXPECT_EQ(nummern(r), QList<int>({ 702 }));
}

TEST_F(FrameMahnwesenTest, AClickInTheTickColumnTicksAndBothLayoutsAreKept)
{
    faellig(701, KundeA);
    faellig(702, KundeA);
    TFrameMahnwesen& f = aktivieren();
    // The cells need a laid-out, visible grid; otherwise visualRect() has no rectangle to click
    // into.
    host_->mainPanel()->show();
    ui::GridView& r = *f.cxGrid1DBTableViewMahnungenEinzeln;
    const int spalte = r.columnIndex(QStringLiteral("Auswahl"));
    const int zeile = 1;
    const int id = r.cellValue(zeile, QStringLiteral("ID")).toInt();
    // Sends press and release straight to the viewport. The ASSERT leaves only this lambda, not
    // the test, so the checks after each call still run.
    auto klick = [&r](int z, int s) {
        const QRect zelle = r.visualRect(r.viewIndex(z, s));
        ASSERT_FALSE(zelle.isEmpty());
        const QPointF p(zelle.center());
        const QPointF g(r.viewport()->mapToGlobal(zelle.center()));
        QMouseEvent druck(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // On release the button that caused the event is the left one, but none is held down any
        // more, hence NoButton as the state.
        QMouseEvent los(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(r.viewport(), &druck);
        QApplication::sendEvent(r.viewport(), &los);
    };
    klick(zeile, spalte);
    EXPECT_EQ(f.Ausgewaehlt(), QSet<int>({ id }));
    // The frame's set and the cell shown in the grid have to agree.
    EXPECT_EQ(r.cellValue(zeile, QStringLiteral("Auswahl")).toBool(), true);
    bild(QStringLiteral("FrameMahnwesen_Haekchen"));
    // a click elsewhere in the row does not tick
    klick(0, r.columnIndex(QStringLiteral("NAME1")));
    EXPECT_EQ(f.Ausgewaehlt(), QSet<int>({ id }));
    klick(zeile, spalte);
    EXPECT_TRUE(f.Ausgewaehlt().isEmpty());

    // both views keep their layout in GridFrameMahnwesen.INI, each in its own section
    ui::GridView& k = *f.cxGrid1DBTableViewMahnungenKonten;
    k.column(QStringLiteral("CITY"))->visibility = ui::ColumnVisibility::Shown;
    k.applyColumns();
    r.setColumnWidth(r.columnIndex(QStringLiteral("NAME1")), 233);
    // The accounts page is in front when the frame is deactivated, so the layout of the page
    // behind it has to be saved as well.
    f.PageControl->setCurrentIndex(1);
    FrameMahnwesenDeactivate();
    const QString ini = QDir(ordner_.path()).filePath(QStringLiteral("GridFrameMahnwesen.INI"));
    ASSERT_TRUE(QFile::exists(ini));
    QFile datei(ini);
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(datei.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[cxGrid1DBTableViewMahnungenEinzeln]")));
    EXPECT_TRUE(text.contains(QStringLiteral("[cxGrid1DBTableViewMahnungenKonten]")));
    // Drops the frame with its grids; f, r and k must not be used from here on. The new frame can
    // have the column and the width of 233 only from the file.
    FrameMahnwesenHalter().Freigeben();
    TFrameMahnwesen& g = aktivieren();
    EXPECT_TRUE(g.cxGrid1DBTableViewMahnungenKonten->column(QStringLiteral("CITY"))->visible());
    EXPECT_EQ(g.cxGrid1DBTableViewMahnungenEinzeln->columnWidth(
                  g.cxGrid1DBTableViewMahnungenEinzeln->columnIndex(QStringLiteral("NAME1"))),
        233);
}
