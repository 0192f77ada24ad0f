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
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormKundenDialog.h"
#include "velmaro/partners/uFrameDokumente.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/partners/uPartnerDienste.h"

#include <QTabBar>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>

namespace {

class PartnerListenTest : public partner_test::PartnerTest
{
protected:
    void SetUp() override
    {
        partner_test::PartnerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY, ARCHIV, DISCOUNT) values (11, 10001, 'Gärtnerei "
            "Maier', "
            "'Bamberg', 0, 0);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY, ARCHIV) values (12, 10002, 'Huber Metallbau GmbH', "
            "'Passau', 0);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (13, 10003, '4you Werbung', 'Köln');"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, ARCHIV) values (14, 10004, 'O''Brien Ltd.', 1);"
            "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (21, 70001, 'Holz Lang KG');"));
        host_ = std::make_unique<ui::test::FakeFrameHost>(einstellungen());
    }
    void TearDown() override
    {
        PartnerListenFreigeben();
        host_.reset();
        partner_test::PartnerTest::TearDown();
    }
    QString einstellungen() const { return dokumente() + QStringLiteral("/Settings"); }
    TFramePartnerListe* kunden()
    {
        FrameKundenActivate(host_->mainPanel(), host_.get());
        return FrameKunden();
    }
    void suchen(TFramePartnerListe* f, const QString& spalte, const QString& text)
    {
        f->SearchBarListe->setCurrentField(spalte);
        f->SearchBarListe->RzEditSucheingabe->setText(text);
        f->Suchen();
    }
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
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

TEST_F(PartnerListenTest, TitelSucheUndBuchstaben)
{
    TFramePartnerListe* f = kunden();
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (3 Einträge)"));
    // the details with the documents tab of the focused customer
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Gärtnerei Maier")));
    f->ActionVorgaenge->trigger();
    f->PageControlDetails->tabBar()->setCurrentIndex(6);
    ASSERT_TRUE(FrameDokumente());
    EXPECT_TRUE(FrameDokumente()->BasisOrdner().endsWith(QStringLiteral("Kd.Nr. 10001 (Gärtnerei Maier)")));
    ASSERT_FALSE(host_->published.empty());
    EXPECT_EQ(host_->events, QStringList { QStringLiteral("BAS_CUSTOMERS") });
    grab(f, QStringLiteral("kunden.png"));
    f->PageControlDetails->tabBar()->setCurrentIndex(0);
    EXPECT_FALSE(FrameDokumente());
    f->ActionVorgaenge->trigger();

    suchen(f, QStringLiteral("NAME1"), QStringLiteral("m*er"));
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 1);
    EXPECT_EQ(ui::test::cell(f->GridViewListe, 0, QStringLiteral("NAME1")), QStringLiteral("Gärtnerei Maier"));
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (1 Eintrag)"));
    EXPECT_TRUE(f->ButtonAlleAnzeigen->isVisibleTo(f));

    f->AlleAnzeigen();
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Der Wert muss nummerisch sein!"), ui::Ok);
        suchen(f, QStringLiteral("CUSTNO"), QStringLiteral("abc"));
    }
    EXPECT_TRUE(f->IBOQueryListe->filter().isEmpty());
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 3);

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
    f->ArchivierenUmschalten();
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 2);
    EXPECT_EQ(f->AktuelleID(), 11);

    // mode 2 counts the archived rows
    FrameKundenDeactivate();
    host_->archive = true;
    kunden();
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (4 Einträge)"));
    f->AlleArchiviertenAktivieren();
    FrameKundenDeactivate();
    host_->archive = false;
    kunden();
    EXPECT_EQ(host_->title(), QStringLiteral("Kunden (4 Einträge)"));

    // a row another attachment adds appears on the event, the focused row stays
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->GridViewListe, QStringLiteral("NAME1"), QStringLiteral("Huber Metallbau GmbH")));
    {
        std::unique_ptr<fb::Connection> zweite = zweiteVerbindung();
        fb::Transaction t(*zweite);
        fb::Statement s(*zweite, &t);
        s.setSql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (15, 10005, 'Aalbach')"));
        s.execute();
        t.commit();
    }
    host_->fireEvent(QStringLiteral("BAS_CUSTOMERS"));
    EXPECT_EQ(ui::test::rowCount(f->GridViewListe), 5);
    EXPECT_EQ(f->AktuelleID(), 12);
}

TEST_F(PartnerListenTest, EinstellungenGetrennt)
{
    TFramePartnerListe* k = kunden();
    k->SearchBarListe->setCurrentField(QStringLiteral("CITY"));
    FrameKundenDeactivate();
    FrameLieferantenActivate(host_->mainPanel(), host_.get());
    TFramePartnerListe* l = FrameLieferanten();
    EXPECT_EQ(host_->title(), QStringLiteral("Lieferanten (1 Eintrag)"));
    EXPECT_EQ(host_->events.last(), QStringLiteral("BAS_SUPPLIER"));
    grab(l, QStringLiteral("lieferanten.png"));
    // with the details open the supplier list deletes nothing (no question is asked)
    l->ActionVorgaenge->trigger();
    l->Loeschen();
    EXPECT_EQ(ui::test::rowCount(l->GridViewListe), 1);
    l->ActionVorgaenge->trigger();
    l->SearchBarListe->setCurrentField(QStringLiteral("NAME1"));
    FrameLieferantenDeactivate();
    EXPECT_TRUE(QFileInfo::exists(einstellungen() + QStringLiteral("/FrameKunden.INI")));
    EXPECT_TRUE(QFileInfo::exists(einstellungen() + QStringLiteral("/FrameLieferanten.INI")));

    // a new frame (as after a restart) reads its own column back
    PartnerListenFreigeben();
    TFramePartnerListe* wieder = kunden();
    EXPECT_EQ(wieder->SearchBarListe->currentField(), QStringLiteral("CITY"));
}

// the documents page of the customer dialog shows the browser for the customer's folder,
// which goes again when the page is left empty
TEST_F(PartnerListenTest, DokumenteSeiteDesKundendialogs)
{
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
        f.PageControlKunden->tabBar()->setCurrentIndex(0);
        EXPECT_FALSE(FrameDokumenteAusForms());
        EXPECT_FALSE(QFileInfo::exists(ordner));
        // the documents page saved the customer: only OK is left
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    uFormKunden::Bearbeiten(11);
    PartnerDienste().DokumenteZeigen = nullptr;
    PartnerDienste().DokumenteFreigeben = nullptr;
}

} // namespace
