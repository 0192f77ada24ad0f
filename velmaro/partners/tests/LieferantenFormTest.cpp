// The supplier dialog: a new supplier's defaults and its cancel, the save test at the field
// without an offered number, the creditor number, the postcode completion, the purchase
// statistics, the contacts with the main-contact reset, the folder rename and the row lock.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/tests/EditorTestHilfen.h"
#include "velmaro/partners/tests/FormTestHilfen.h"
#include "velmaro/partners/tests/PartnerFormTest.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormAnsprechpartner.h"
#include "velmaro/partners/uFormLieferanten.h"
#include "velmaro/partners/uFormLieferantenDialog.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uPartnerDienste.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {

using partner_test::mitDialog;
using partner_test::tippenUndVerlassen;

// Opens the supplier dialog on known rows and runs a function on the open form. Both helpers give
// back what the dialog returned: the supplier's ID after a successful OK, or -1000 when it was
// closed without saving.
class LieferantenFormTest : public partner_test::PartnerFormTest<TFormLieferanten>
{
protected:
    // The numbers are part of the tests: 7002 serves as the taken number, and 7003 is the next
    // free one. Supplier 701 has a full address, while 702 has only a number and a name.
    QString partnerZeilen() const override
    {
        return QStringLiteral("insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, STREET, COUNTRY, ZIPCODE, CITY, LOCATION) "
                              "values (701, 7001, 'Holz AG', 'Weg 1', 'D', '10115', 'Berlin', 1);"
                              "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (702, 7002, 'Zweiter');");
    }
    // Opens a new supplier with "keins" for all nine texts, which means that no text is given and
    // the row starts with its defaults alone. An empty text is not used for this.
    static int neuKeins(const std::function<void(TFormLieferanten&)>& fn)
    {
        const QString k = QStringLiteral("keins");
        return imDialog(
            QStringLiteral("FormLieferanten"), [&] { return uFormLieferanten::Neu(k, k, k, k, k, k, k, k, k); }, fn);
    }
    static int bearbeiten(int id, const std::function<void(TFormLieferanten&)>& fn)
    {
        return imDialog(
            QStringLiteral("FormLieferanten"), [&] { return uFormLieferanten::Bearbeiten(id); }, fn);
    }
};

} // namespace

// Checks the defaults twice, first in the open form and then in the stored row, because a default
// shown in a field could still be missing from the saved columns.
TEST_F(LieferantenFormTest, NewSupplierGetsTheDefaultTerms)
{
    // Both options are written before the dialog opens, since the new row takes its terms from
    // them. Option 7 ends up in PAYCONDITIONS and option 6 in DELCONDITIONS; the different values
    // 3 and 2 would reveal a swap.
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(7, QStringLiteral("3")), 1);
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(6, QStringLiteral("2")), 1);
    const int naechste = NaechsteLieferantennummerErmitteln();
    ASSERT_EQ(naechste, 7003);
    const int id = neuKeins([&](TFormLieferanten& f) {
        EXPECT_EQ(f.DBEditLieferantennummer->text(), QStringLiteral("7003"));
        EXPECT_EQ(f.DBLookupLand->currentText(), DataModuleMain->HoleOptionsWert(61));
        // The order must match the page indexes of the form, because the position in this array
        // selects the page and also names its picture.
        static const char* const seiten[]
            = { "Adresse", "Ansprechpartner", "Konditionen", "Statistik", "Individuell", "Dokumente" };
        for (int i = 0; i < 6; ++i) {
            f.PageControlLieferanten->setActivePageIndex(i);
            f.SeiteVorbereiten(i);
            partner_test::grabForm(&f, QStringLiteral("FormLieferanten-") + QString::fromLatin1(seiten[i]));
        }
        // Index 2 holds the total over the years. A supplier not yet saved has no orders, and the
        // page must show zeros rather than stay blank or fail.
        EXPECT_EQ(f.LabelBestellungen[2]->text(), QStringLiteral("0"));
        EXPECT_TRUE(f.LabelNettowert[2]->text().startsWith(QStringLiteral("0,00")));
        f.PageControlLieferanten->setActivePageIndex(0);
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Neu KG"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    ASSERT_GT(id, 0);
    const QString w = QStringLiteral(" from BAS_SUPPLIER where ID = %1").arg(id);
    EXPECT_EQ(zahl(QStringLiteral("select SUPPNO") + w), 7003);
    EXPECT_EQ(zahl(QStringLiteral("select PAYCONDITIONS") + w), 3);
    EXPECT_EQ(zahl(QStringLiteral("select DELCONDITIONS") + w), 2);
    EXPECT_EQ(zahl(QStringLiteral("select VATFREE") + w), 0);
    EXPECT_EQ(zahl(QStringLiteral("select EDITUSER") + w), 501);
    EXPECT_EQ(text(QStringLiteral("select COUNTRY") + w), DataModuleMain->HoleOptionsWert(61));
    EXPECT_EQ(text(QStringLiteral("select NAME1") + w), QStringLiteral("Neu KG"));
}

// Runs the same new supplier through both ways of leaving, the window button and the cancel
// action. The apostrophe in O'Neill would end an SQL string literal early, so the name also shows
// that given texts reach the row unharmed.
TEST_F(LieferantenFormTest, GivenTextsFillTheirColumnsAndCancelLeavesNoRow)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_SUPPLIER"));
    struct Fall
    {
        bool fenster; // closed by the window button, else Abbrechen
    } faelle[] = { { false }, { true } };
    for (const Fall& fall : faelle) {
        // the given texts are no change of the user's: closed without a question
        ui::test::MessageScript fragen;
        // Starts at 0 so that the expected -1000 can only come from Neu itself. The variable is
        // filled inside the opening function, as mitDialog is used here without a result of its
        // own.
        int ergebnis = 0;
        mitDialog<TFormLieferanten>(
            QStringLiteral("FormLieferanten"),
            [&] {
                // Only five of the nine texts are given; the "keins" between them must not shift
                // the others into a neighbouring column.
                const QString k = QStringLiteral("keins");
                ergebnis = uFormLieferanten::Neu(k, k, QStringLiteral("O'Neill Werkzeug"), k, QStringLiteral("Abt. 3"),
                    QStringLiteral("Hafen 2"), k, QStringLiteral("93047"), QStringLiteral("Regensburg"));
            },
            [&](TFormLieferanten& f) {
                EXPECT_EQ(f.DBEditName1->text(), QStringLiteral("O'Neill Werkzeug"));
                EXPECT_EQ(f.DBEditName3->text(), QStringLiteral("Abt. 3"));
                EXPECT_EQ(f.DBEditStrasse->text(), QStringLiteral("Hafen 2"));
                EXPECT_EQ(f.DBEditOrt->text(), QStringLiteral("Regensburg"));
                if (fall.fenster)
                    ui::test::closeWindow(&f);
                else
                    EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionAbbrechen")));
            });
        EXPECT_EQ(ergebnis, -1000);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER")), vorher);
}

// Each case opens supplier 701, types a number and a name and presses OK. A refusal must show the
// help at the field at fault, keep the form open and leave the stored row alone; 7002 is refused
// because supplier 702 owns it.
TEST_F(LieferantenFormTest, SaveTestRefusesAtTheFieldWithoutOfferingANumber)
{
    struct Fall
    {
        const char* nummer;
        const char* name;
        const char* hilfeAnfang; // empty: saved
    } faelle[] = {
        { "", "Holz AG", "Geben Sie hier eine eindeutige Lieferantennummer ein." },
        { "0", "Holz AG", "Geben Sie hier eine eindeutige Lieferantennummer ein." },
        { "7002", "Holz AG", "Geben Sie hier eine eindeutige Lieferantennummer ein." },
        { "7001", "", "Geben Sie den Namen der Firma ein." },
        { "7001", "Holz und Co", "" }, // the unchanged number is not tested against itself
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(std::string(fall.nummer) + "/" + fall.name);
        const int ergebnis = bearbeiten(701, [&](TFormLieferanten& f) {
            tippenUndVerlassen(f.DBEditLieferantennummer, QString::fromUtf8(fall.nummer));
            tippenUndVerlassen(f.DBEditName1, QString::fromUtf8(fall.name));
            EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
            const QString hilfe = QString::fromUtf8(fall.hilfeAnfang);
            // No help text means that OK has saved and ended the dialog, so the checks for a
            // refused save do not apply.
            if (hilfe.isEmpty())
                return;
            EXPECT_TRUE(f.isVisible());
            EXPECT_TRUE(balloonText(f).startsWith(hilfe)) << balloonText(f).toStdString();
            // Only the case with the empty name has a valid number, so there the name is the field
            // at fault; in the other refused cases it is the number.
            QLineEdit* feld = QString::fromUtf8(fall.name).isEmpty() ? f.DBEditName1 : f.DBEditLieferantennummer;
            EXPECT_EQ(f.focusWidget(), feld);
            // The refusal comes before the row is posted: the data set is still in edit state, and
            // the user can go on typing.
            EXPECT_EQ(f.IBOQueryBAS_SUPPLIER->state(), fb::DataSetState::Edit);
            // A refused OK leaves the modal form open. Without this close, bearbeiten() would not
            // return and the loop would stop at the first refused case.
            EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
        });
        EXPECT_EQ(ergebnis, QString::fromUtf8(fall.hilfeAnfang).isEmpty() ? 701 : -1000);
    }
    EXPECT_EQ(zahl(QStringLiteral("select SUPPNO from BAS_SUPPLIER where ID = 701")), 7001);
    EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_SUPPLIER where ID = 701")), QStringLiteral("Holz und Co"));

    // a new supplier with a taken number is refused as well
    neuKeins([&](TFormLieferanten& f) {
        // The name is filled first, so that the taken number is the only thing left to refuse.
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Dritter"));
        tippenUndVerlassen(f.DBEditLieferantennummer, QStringLiteral("7002"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(balloonText(f).startsWith(QStringLiteral("Geben Sie hier eine eindeutige Lieferantennummer")));
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
    // The one row counted is supplier 702 itself; a second would mean that the refused new
    // supplier had been stored.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER where SUPPNO = 7002")), 1);
}

// With option 566 on, the creditor number is no input of its own: the field is read-only, a hint
// is shown, and leaving the supplier number copies it over. The copy must also reach the
// KREDITORNO column on OK.
TEST_F(LieferantenFormTest, CreditorNumberFollowsTheSupplierNumberUnderTheOption)
{
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(566, QStringLiteral("1")), 1);
    bearbeiten(701, [&](TFormLieferanten& f) {
        EXPECT_TRUE(f.DBEditKreditorNr->isReadOnly());
        // isHidden() asks for the label's own flag only, so the check holds even when the page
        // with the label is not in front, where isVisible() would be false.
        EXPECT_FALSE(f.LabelKreditorHinweis->isHidden());
        tippenUndVerlassen(f.DBEditLieferantennummer, QStringLiteral("7050"));
        EXPECT_EQ(f.DBEditKreditorNr->text(), QStringLiteral("7050"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(text(QStringLiteral("select KREDITORNO from BAS_SUPPLIER where ID = 701")), QStringLiteral("7050"));
}

// Works through the completion in one open form, so each step starts from the address the step
// before it left. The start is 10115 Berlin, and the end is the pair taken from the picker.
TEST_F(LieferantenFormTest, PostcodeAndTownCompleteWheneverLeft)
{
    bearbeiten(701, [&](TFormLieferanten& f) {
        // a wrong pair: the postcode gives its town
        tippenUndVerlassen(f.DBEditPlz, QStringLiteral("93047"));
        // Typing 93047 beside Berlin makes a pair that does not exist, and the postcode just left
        // wins: the town changes to match it.
        EXPECT_EQ(f.DBEditOrt->text(), QStringLiteral("Regensburg"));
        // an existing pair stays as it is, the town in other case finds its postcode
        tippenUndVerlassen(f.DBEditOrt, QStringLiteral("Regensburg"));
        EXPECT_EQ(f.DBEditPlz->text(), QStringLiteral("93047"));
        // The old postcode is emptied before the town is typed, so that the town has to supply it.
        // "MÜNCHEN" also checks that the comparison ignores case for an umlaut.
        tippenUndVerlassen(f.DBEditPlz, QString());
        tippenUndVerlassen(f.DBEditOrt, QStringLiteral("MÜNCHEN"));
        EXPECT_EQ(f.DBEditPlz->text(), QStringLiteral("80331"));
        // two towns for the postcode open the picker, which takes the current entry
        ui::test::ModalScript picker;
        // The answer has to be in place before the postcode is left, because the picker is modal
        // and opens while that field is being left.
        picker.on(QStringLiteral("FormOrtPLZSuche"),
            [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionUebernehmen"))); });
        // The town is emptied first, so that 99999 has no existing pair to keep and the choice
        // between its two towns is really asked for.
        tippenUndVerlassen(f.DBEditOrt, QString());
        tippenUndVerlassen(f.DBEditPlz, QStringLiteral("99999"));
        EXPECT_EQ(f.DBEditOrt->text(), QStringLiteral("Oberdorf"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(text(QStringLiteral("select ZIPCODE || ' ' || CITY from BAS_SUPPLIER where ID = 701")),
        QStringLiteral("99999 Oberdorf"));
}

// Two counts with different rules are checked together. The punctuality figures take only orders
// in state 30, while the order counts and net sums per year take every order of this supplier,
// whatever its state.
TEST_F(LieferantenFormTest, StatisticsCountOnlyCompletelyDeliveredOrders)
{
    // The rows are dated relative to today, because the page counts the current and the previous
    // year. In the SQL text, %1 becomes this year in all places and %2 the year before.
    const int jahr = QDate::currentDate().year();
    // state 30 on time, twice early, late; a late one not yet delivered completely; last year's
    sql(QStringLiteral(
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASEDATE, DELDATE_PLANNED, DELDATE_REAL, "
        "PURCHASESTATE, TOTALNET) values (811, 9811, 701, '%1-03-01', '%1-03-10', '%1-03-10', 30, 100);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASEDATE, DELDATE_PLANNED, DELDATE_REAL, "
        "PURCHASESTATE, TOTALNET) values (812, 9812, 701, '%1-03-01', '%1-03-10', '%1-03-08', 30, 1000.5);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASEDATE, DELDATE_PLANNED, DELDATE_REAL, "
        "PURCHASESTATE, TOTALNET) values (813, 9813, 701, '%1-03-01', '%1-03-10', '%1-03-01', 30, 0);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASEDATE, DELDATE_PLANNED, DELDATE_REAL, "
        "PURCHASESTATE, TOTALNET) values (814, 9814, 701, '%1-03-01', '%1-03-10', '%1-03-20', 30, 0);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASEDATE, DELDATE_PLANNED, DELDATE_REAL, "
        "PURCHASESTATE, TOTALNET) values (815, 9815, 701, '%1-03-01', '%1-03-10', '%1-03-20', 20, 0);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASEDATE, PURCHASESTATE, TOTALNET) "
        "values (816, 9816, 701, '%2-06-01', 10, 50);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, PURCHASEDATE, DELDATE_PLANNED, DELDATE_REAL, "
        "PURCHASESTATE, TOTALNET) values (817, 9817, 702, '%1-03-01', '%1-03-10', '%1-03-10', 30, 7);")
            .arg(jahr)
            .arg(jahr - 1));
    bearbeiten(701, [&](TFormLieferanten& f) {
        // Bringing the page to the front and preparing it are separate steps here; the explicit
        // SeiteVorbereiten call makes sure that the figures are there before the labels are read.
        f.PageControlLieferanten->setActivePageIndex(TFormLieferanten::kStatistik);
        f.SeiteVorbereiten(TFormLieferanten::kStatistik);
        // Planned for the 10th: 811 came on the 10th and is on time, 812 on the 8th and 813 on the
        // 1st are early, 814 on the 20th is late. Order 815 has the dates of 814 but state 20, so
        // it adds nothing to the late ones.
        EXPECT_EQ(f.LabelPuenktlich->text(), QStringLiteral("1"));
        EXPECT_EQ(f.LabelVorzeitig->text(), QStringLiteral("2"));
        EXPECT_EQ(f.LabelVerspaetet->text(), QStringLiteral("1"));
        // Index 0 is last year with 816 alone, index 1 this year with 811 to 815, and index 2
        // their sum, 1 + 5 = 6. Order 817 belongs to supplier 702 and must not be counted.
        EXPECT_EQ(f.LabelBestellungen[0]->text(), QStringLiteral("1"));
        EXPECT_EQ(f.LabelBestellungen[1]->text(), QStringLiteral("5"));
        EXPECT_EQ(f.LabelBestellungen[2]->text(), QStringLiteral("6"));
        // The space at the end of the expected text makes sure that the number stops there,
        // whatever unit follows it.
        EXPECT_TRUE(f.LabelNettowert[0]->text().startsWith(QStringLiteral("50,00 ")));
        // 100 + 1000.5 gives 1.100,50 for this year, and with last year's 50 the total is
        // 1.150,50. The 7 of supplier 702 would show up in either figure.
        EXPECT_TRUE(f.LabelNettowert[1]->text().startsWith(QStringLiteral("1.100,50 ")));
        EXPECT_TRUE(f.LabelNettowert[2]->text().startsWith(QStringLiteral("1.150,50 ")));
        partner_test::grabForm(&f, QStringLiteral("FormLieferanten-Statistik-Zahlen"));
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
}

// Takes a contact through its whole life inside one open supplier dialog: cancelled, stored, made
// the main contact and deleted. A second dialog then checks which columns a stored contact
// carries.
TEST_F(LieferantenFormTest, ContactsAndTheMainContactReset)
{
    int kontakt = 0;
    const int ergebnis = bearbeiten(701, [&](TFormLieferanten& f) {
        EXPECT_FALSE(f.ActionKontaktBearbeiten->isEnabled());
        ui::test::ModalScript kontakte;
        // Two answers are registered for the same form and used in turn: the first KontaktNeu()
        // meets the cancel, the second fills in the contact and saves it.
        kontakte.on(QStringLiteral("FormLieferantenAnsprechpartner"),
            [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen"))); });
        kontakte.on(QStringLiteral("FormLieferantenAnsprechpartner"), [](QDialog& d) {
            auto& k = static_cast<TFormAnsprechpartner&>(d);
            // The contact form has no marketing group when it is opened for a supplier. The
            // pointer is then null, so code shared through TFormAnsprechpartner has to test it
            // before use.
            EXPECT_EQ(k.GroupBoxMarketing, nullptr);
            tippenUndVerlassen(k.DBEditNachname, QStringLiteral("Brandt"));
            tippenUndVerlassen(k.DBEditTelefon1, QStringLiteral("0941 123"));
            partner_test::grabForm(&d, QStringLiteral("FormLieferantenAnsprechpartner"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        f.KontaktNeu();
        EXPECT_EQ(f.IBOQueryBAS_SUPPLIER_CONTACTS->recordCount(), 0);
        f.KontaktNeu();
        ASSERT_EQ(f.IBOQueryBAS_SUPPLIER_CONTACTS->recordCount(), 1);
        EXPECT_TRUE(f.ActionKontaktBearbeiten->isEnabled());
        // The ID is kept in a variable outside the dialog, since it is needed for the main contact
        // below and again after the form and its queries are gone.
        kontakt = f.IBOQueryBAS_SUPPLIER_CONTACTS->fieldByName(QStringLiteral("ID")).asInteger();
        // made the main contact, then deleted: the row forgets him in the same transaction
        ASSERT_TRUE(f.DataSourceBAS_SUPPLIER->ensureEditing());
        f.IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("CONTACTIDMAIN")).setInteger(kontakt);
        // The reference is posted before the contact is deleted, so that KontaktLoeschen() has to
        // clear a value already written to the row and not just an edit in progress.
        ASSERT_TRUE(f.IBOQueryBAS_SUPPLIER->post());
        ui::test::MessageScript frage;
        frage.expect(QStringLiteral("wirklich gelöscht werden?"), ui::Yes);
        f.KontaktLoeschen();
        // Deleting the contact must also empty CONTACTIDMAIN, otherwise the supplier would point
        // to a contact that no longer exists.
        EXPECT_TRUE(f.IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("CONTACTIDMAIN")).isNull());
        EXPECT_FALSE(f.ActionKontaktBearbeiten->isEnabled());
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(ergebnis, 701);
    ASSERT_GT(kontakt, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER_CONTACTS where SUPPLIERID = 701")), 0);
    // text() gives a null column as "<null>", which tells it apart from an empty string or a zero.
    EXPECT_EQ(text(QStringLiteral("select CONTACTIDMAIN from BAS_SUPPLIER where ID = 701")), QStringLiteral("<null>"));

    // a contact saved with OK carries the fixed location, the supplier and the user
    bearbeiten(701, [&](TFormLieferanten& f) {
        ui::test::ModalScript kontakte;
        kontakte.on(QStringLiteral("FormLieferantenAnsprechpartner"), [](QDialog& d) {
            tippenUndVerlassen(static_cast<TFormAnsprechpartner&>(d).DBEditNachname, QStringLiteral("Krämer"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        f.KontaktNeu();
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    const QString w = QStringLiteral(" from BAS_SUPPLIER_CONTACTS where SUPPLIERID = 701");
    // The contact gets location 1000 although its supplier 701 has location 1: the value is fixed
    // and not taken over from the supplier.
    EXPECT_EQ(zahl(QStringLiteral("select LOCATION") + w), 1000);
    EXPECT_EQ(zahl(QStringLiteral("select EDITUSER") + w), 501);
    EXPECT_EQ(text(QStringLiteral("select CONTNAME1") + w), QStringLiteral("Krämer"));
}

// The folder path contains both the supplier number and the name, so a changed name means a
// different folder. On OK the existing folder has to move along, or the supplier's documents would
// stay behind under the old name.
TEST_F(LieferantenFormTest, NameChangeRenamesTheDocumentsFolder)
{
    const QString alt = LieferantenDokumenteOrdner(QStringLiteral("7001"), QStringLiteral("Holz AG"));
    // The folder has to exist before the dialog saves; otherwise there would be nothing to rename
    // and nothing to prove.
    ASSERT_TRUE(QDir().mkpath(alt));
    bearbeiten(701, [&](TFormLieferanten& f) {
        // The form must arrive at the same path as the helper function, or the rename would start
        // from a different folder than the one created here.
        EXPECT_EQ(f.DokumentenOrdner(), alt);
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Stahl AG"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    const QString neu = LieferantenDokumenteOrdner(QStringLiteral("7001"), QStringLiteral("Stahl AG"));
    ordnerVerschoben(alt, neu, QStringLiteral("/0/Lieferanten/Lf.Nr. 7001"));
}

// Opening a supplier for editing locks its row. A delete tried meanwhile stands for the second
// user: it asks its question, fails at the lock, explains this in a box and returns 0.
TEST_F(LieferantenFormTest, TheOpenFormHoldsTheRowLock)
{
    bearbeiten(702, [&](TFormLieferanten& f) {
        ui::test::MessageScript frage;
        // The order counts: the question comes first, and only after "Ja" does the delete touch
        // the row and meet the lock.
        frage.expect(QStringLiteral("wirklich gelöscht werden?"), ui::Yes)
            .expect(QStringLiteral("wird derzeit von einem anderen Benutzer bearbeitet"), ui::Ok);
        EXPECT_EQ(uFormLieferanten::Loeschen(702), 0);
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER where ID = 702")), 1);
}

// The email kind decides what a click on the link does. Kind 1 hands over a mailto address, while
// 3 and 7 answer with a box, so three runs leave exactly one address in the list.
TEST_F(LieferantenFormTest, EmailLinkByTheEmailKind)
{
    QStringList urls;
    // Takes the address in place of the desktop, so that no mail program or browser opens during
    // the test. Returning true reports the address as opened.
    KontaktAdresseOeffnenHook() = [&](const QString& u) {
        urls << u;
        return true;
    };
    struct Fall
    {
        short art;
        const char* meldung; // empty: no box
    } faelle[] = {
        { 1, "" },
        { 3, "Email-Art 3 ist nicht integriert" },
        { 7, "Email-Art 7 ist nur aus Vorgängen und Listen verfügbar." },
    };
    // The email kind is a setting of the whole program, not of the form. It is remembered here and
    // put back after the loop, so that later tests do not run with kind 7.
    const short vorher = Global->Anwendungsparameter->EMailArt();
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.art);
        Global->Anwendungsparameter->SetEMailArt(fall.art);
        ui::test::MessageScript meldung;
        // Only the kinds with a message announce a box; for kind 1 none is expected.
        if (*fall.meldung)
            meldung.expect(QString::fromUtf8(fall.meldung), ui::Ok);
        bearbeiten(701, [&](TFormLieferanten& f) {
            // Supplier 701 has no email address at the start, so the link is off until one has
            // been typed and the field left.
            EXPECT_FALSE(f.LabelEmailSenden->isEnabled());
            tippenUndVerlassen(f.DBEditEmail, QStringLiteral("einkauf@holz.example"));
            EXPECT_TRUE(f.LabelEmailSenden->isEnabled());
            ui::test::click(f.LabelEmailSenden);
            EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
        });
    }
    Global->Anwendungsparameter->SetEMailArt(vorher);
    EXPECT_EQ(urls, QStringList { QStringLiteral("mailto:einkauf@holz.example") });

    // the home page opens on double click
    urls.clear();
    bearbeiten(701, [&](TFormLieferanten& f) {
        tippenUndVerlassen(f.DBEditHomepage, QStringLiteral("www.holz.example"));
        // The event needs the position twice, relative to the field and on the screen, so the
        // centre of the field is mapped to global coordinates for the second.
        const QPointF mitte(f.DBEditHomepage->rect().center());
        QMouseEvent doppelt(QEvent::MouseButtonDblClick, mitte, f.DBEditHomepage->mapToGlobal(mitte), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.DBEditHomepage, &doppelt);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(urls, QStringList { QStringLiteral("http://www.holz.example") });
    EXPECT_EQ(
        text(QStringLiteral("select WEBSITE from BAS_SUPPLIER where ID = 701")), QStringLiteral("www.holz.example"));
}

// The two menu entries depend on functions that other parts of the program put into
// PartnerDienste(). The dialog is opened once without them and once with them, and in the second
// run the entries also need a supplier name.
TEST_F(LieferantenFormTest, DesktopContactAndMasterSheetThroughTheirServices)
{
    bearbeiten(701, [&](TFormLieferanten& f) {
        // without the services linked in the entries stay off
        EXPECT_FALSE(f.ActionOutlook->isEnabled());
        EXPECT_FALSE(f.ActionStammblatt->isEnabled());
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
    QStringList karten;
    // Receives the supplier's row and the entry ID by reference. The ID set here has to find its
    // way into OUTLOOKENTRYID, and the call returns 1.
    PartnerDienste().DesktopKontaktAnlegen = [&](fb::RowSet& daten, QString& entryId) -> short {
        karten << daten.fieldByName(QStringLiteral("NAME1")).asString() + QLatin1Char('|') + entryId;
        entryId = QStringLiteral("urn:uuid:0b6e");
        return 1;
    };
    std::vector<std::pair<int, int>> blaetter;
    PartnerDienste().StammblattZeigen = [&](int art, int id) { blaetter.emplace_back(art, id); };
    bearbeiten(701, [&](TFormLieferanten& f) {
        EXPECT_TRUE(f.ActionOutlook->isEnabled());
        // An empty name switches both entries off as soon as the field is left, and a new name
        // makes them usable again before anything is saved.
        tippenUndVerlassen(f.DBEditName1, QString());
        EXPECT_FALSE(f.ActionOutlook->isEnabled());
        EXPECT_FALSE(f.ActionStammblatt->isEnabled());
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Holz & Söhne"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOutlook")));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionStammblatt")));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    // The service sees the name just typed, not the stored "Holz AG". Nothing follows the bar
    // because the supplier had no entry ID before this call.
    EXPECT_EQ(karten, QStringList { QStringLiteral("Holz & Söhne|") });
    ASSERT_EQ(blaetter.size(), 1u);
    // The first number is the kind passed for a supplier, the second the ID of the supplier shown.
    EXPECT_EQ(blaetter[0], std::make_pair(1, 701));
    EXPECT_EQ(text(QStringLiteral("select OUTLOOKENTRYID from BAS_SUPPLIER where ID = 701")),
        QStringLiteral("urn:uuid:0b6e"));
}

// The contact is confirmed with OK in its own form, yet it hangs on a supplier that is then given
// up. Closing the supplier dialog without saving has to take back both rows, so both tables are
// counted before and after.
TEST_F(LieferantenFormTest, CancelInTheOwnTransactionLeavesNothing)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_SUPPLIER"));
    const int kontakteVorher = zahl(QStringLiteral("select count(*) from BAS_SUPPLIER_CONTACTS"));
    const int ergebnis = neuKeins([&](TFormLieferanten& f) {
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Kurz KG"));
        ui::test::ModalScript kontakte;
        kontakte.on(QStringLiteral("FormLieferantenAnsprechpartner"), [](QDialog& d) {
            tippenUndVerlassen(static_cast<TFormAnsprechpartner&>(d).DBEditNachname, QStringLiteral("Kurz"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        f.KontaktNeu(); // stores the supplier row in the dialog's transaction first
        // The contact is there inside the dialog's transaction, which proves that the unchanged
        // counts at the end come from taking it back and not from a contact that was never stored.
        EXPECT_EQ(f.IBOQueryBAS_SUPPLIER_CONTACTS->recordCount(), 1);
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
    EXPECT_EQ(ergebnis, -1000);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER")), vorher);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER_CONTACTS")), kontakteVorher);
}

// When a transaction is passed in, the dialog writes into it but neither commits nor rolls back.
// OK still returns the ID 701, so the result says that the dialog was confirmed, not that the
// change is permanent.
TEST_F(LieferantenFormTest, InTheCallersTransactionTheCallerDecides)
{
    struct Fall
    {
        bool commit;
        // The case with the rollback has to come first. After the commit the stored name is "Holz
        // GmbH", and the check for "Holz AG" in the middle of the loop would no longer hold.
        const char* gespeichert;
    } faelle[] = { { false, "Holz AG" }, { true, "Holz GmbH" } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.commit);
        fb::Transaction aufrufer(DataModuleMain->IB_ConnectionMain);
        aufrufer.setIsolation(fb::Isolation::Concurrency);
        int ergebnis = 0;
        mitDialog<TFormLieferanten>(
            QStringLiteral("FormLieferanten"), [&] { ergebnis = uFormLieferanten::Bearbeiten(701, &aufrufer); },
            [&](TFormLieferanten& f) {
                tippenUndVerlassen(f.DBEditName1, QStringLiteral("Holz GmbH"));
                EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
            });
        EXPECT_EQ(ergebnis, 701);
        // The transaction must still be running after the dialog has closed, since the caller's
        // commit or rollback below is what settles the change.
        ASSERT_TRUE(aufrufer.started());
        // nothing is committed by the dialog
        EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_SUPPLIER where ID = 701")), QStringLiteral("Holz AG"));
        if (fall.commit)
            aufrufer.commit();
        else
            aufrufer.rollback();
        EXPECT_EQ(
            text(QStringLiteral("select NAME1 from BAS_SUPPLIER where ID = 701")), QString::fromUtf8(fall.gespeichert));
    }
}

// A click on the define label opens the company data, where the captions of the user fields are
// kept. The form has to read them again afterwards, so that a newly used field appears with its
// caption and can be filled without reopening the dialog.
TEST_F(LieferantenFormTest, DefiningTheUserFieldsShowsTheNewCaptions)
{
    std::vector<std::pair<int, int>> aufrufe;
    MenueDienste().FirmendatenAnzeigen = [&](int seite, int gruppe) {
        aufrufe.emplace_back(seite, gruppe);
        // Ends the main transaction that may still be open, so that the update starts in a fresh
        // one. The commit after the update then makes the new caption visible to the form when it
        // reads the fields again.
        DataModuleMain->IB_TransactionMain().commit();
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        s.setSql(QStringLiteral("update SYS_INDIVIDUAL_FIELDS set USED = 1, NAME = 'Zertifikat' where ID = 45"));
        s.execute();
        DataModuleMain->IB_TransactionMain().commit();
        return true;
    };
    bearbeiten(701, [&](TFormLieferanten& f) {
        f.PageControlLieferanten->setActivePageIndex(TFormLieferanten::kIndividuell);
        f.SeiteVorbereiten(TFormLieferanten::kIndividuell);
        // Index 4 is the field whose definition has ID 45. It starts unused, so its label says so
        // and its input is off; both must change with the one click below.
        EXPECT_EQ(f.LabelIndividuell[4]->text(), QStringLiteral("(inaktiv)"));
        EXPECT_FALSE(f.DBEditIndividuell[4]->isEnabled());
        ui::test::click(ui::test::find<QLabel>(f, QStringLiteral("LabelIndividuellDefinieren")));
        EXPECT_EQ(f.LabelIndividuell[4]->text(), QStringLiteral("Zertifikat:"));
        EXPECT_TRUE(f.DBEditIndividuell[4]->isEnabled());
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
    // The function holds a reference to the local list aufrufe. Left in place, a later call from
    // another test would write to a variable that no longer exists.
    MenueDienste().FirmendatenAnzeigen = nullptr;
    ASSERT_EQ(aufrufe.size(), 1u);
    EXPECT_EQ(aufrufe[0], std::make_pair(1, 1));
}

// The function menu and the documents page both need a stored supplier, so each tries to save
// first. The test tries them with an empty name, where saving fails, and then with a valid one.
TEST_F(LieferantenFormTest, FunctionMenuAndDocumentsPageSaveFirst)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_SUPPLIER"));
    const int id = neuKeins([&](TFormLieferanten& f) {
        // an empty name: the page stays, the menu hides its partner entries, the name is marked
        bool erlaubt = true;
        // Calls the page control's check directly, as a change from page 0 would. The answer comes
        // back through erlaubt: false keeps the user on the old page.
        f.PageControlLieferanten->changing(0, TFormLieferanten::kDokumente, erlaubt);
        EXPECT_FALSE(erlaubt);
        EXPECT_TRUE(balloonText(f).startsWith(QStringLiteral("Geben Sie den Namen der Firma ein.")));
        f.FunktionenMenueOeffnen();
        // The visibility of a submenu is that of its menuAction(); the QMenu itself is visible
        // only while it is popped up.
        EXPECT_FALSE(f.MenuAnrufen->menuAction()->isVisible());
        EXPECT_FALSE(f.MenuEmail->menuAction()->isVisible());
        EXPECT_EQ(f.focusWidget(), f.DBEditName1);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER")), vorher);

        // with a name the menu saves the supplier in the dialog's own transaction
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Menü GmbH"));
        tippenUndVerlassen(f.DBEditTelefon1, QStringLiteral("0941 77"));
        f.FunktionenMenueOeffnen();
        EXPECT_TRUE(f.MenuAnrufen->menuAction()->isVisible());
        EXPECT_TRUE(f.ActionAbbrechen->isEnabled());
        // The count is read outside the dialog, so one row more means that the menu has really
        // committed the supplier. Cancel is nevertheless still offered at this point.
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER")), vorher + 1);
        // Set to true again because the refused change above left it false, and the check only has
        // to withdraw the permission.
        erlaubt = true;
        f.PageControlLieferanten->changing(0, TFormLieferanten::kDokumente, erlaubt);
        EXPECT_TRUE(erlaubt);
        // Once the documents page has been entered, cancelling is no longer offered, unlike after
        // the function menu alone.
        EXPECT_FALSE(f.ActionAbbrechen->isEnabled());
        EXPECT_TRUE(f.LabelDokumentenOrdner->text().contains(QStringLiteral("Menü GmbH")));

        // F1 shows the help text of the focused field
        f.DBEditLieferantennummer->setFocus();
        // The help belongs to the field with the focus, so the number field gets it first;
        // otherwise the balloon could show the text of another field.
        ui::test::pressKey(f.DBEditLieferantennummer, Qt::Key_F1);
        EXPECT_EQ(f.helpBalloon()->balloon()->header(), QStringLiteral("Eingabe-Hilfe"));
        EXPECT_TRUE(f.helpBalloon()->balloon()->text().startsWith(QStringLiteral("Geben Sie hier eine eindeutige")));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_GT(id, 0);
    EXPECT_EQ(text(QStringLiteral("select PHONE1 from BAS_SUPPLIER where ID = %1").arg(id)), QStringLiteral("0941 77"));
}

// The contact form offers to call only the numbers that are filled in, and only when telephony is
// switched on. Both settings are run through the same steps, and just the one with telephony may
// hand over an address.
TEST_F(LieferantenFormTest, ContactCallButtonFollowsTheNumbers)
{
    QStringList urls;
    KontaktAdresseOeffnenHook() = [&](const QString& u) {
        urls << u;
        return true;
    };
    struct Fall
    {
        bool tapi;
    } faelle[] = { { false }, { true } };
    // Telephony is a setting of the whole program, so the old value is kept and put back after the
    // loop.
    const bool vorher = Global->Anwendungsparameter->Tapi();
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.tapi);
        Global->Anwendungsparameter->SetTapi(fall.tapi);
        bearbeiten(701, [&](TFormLieferanten& f) {
            ui::test::ModalScript kontakt;
            kontakt.on(QStringLiteral("FormLieferantenAnsprechpartner"), [&](QDialog& d) {
                auto& k = static_cast<TFormAnsprechpartner&>(d);
                // without telephony the call button is not there at all
                EXPECT_EQ(k.ButtonAnrufen->isHidden(), !fall.tapi);
                EXPECT_FALSE(k.ButtonAnrufen->isEnabled());
                EXPECT_EQ(k.ButtonAnrufen->text(), QStringLiteral("&Lieferanten anrufen"));
                // The text is set without leaving the field, so the menu entries and the button
                // have to follow each change of the text and not only the stored value.
                k.DBEditMobil->setText(QStringLiteral("+49 (170) 555-12"));
                EXPECT_TRUE(k.MenuItemMobil->isVisible());
                // Phone 1 is empty in the new contact, so its entry is hidden rather than shown
                // without a number.
                EXPECT_FALSE(k.MenuItemTelefon1->isVisible());
                EXPECT_EQ(k.MenuItemMobil->text(), QStringLiteral("...Mobiltelefon: +49 (170) 555-12"));
                // Without telephony the button is hidden, so the call is made in the second case
                // alone; this is why a single address is expected at the end.
                if (fall.tapi) {
                    EXPECT_TRUE(k.ButtonAnrufen->isEnabled());
                    k.MenuItemMobil->trigger();
                }
                EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
            });
            f.KontaktNeu();
            EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
        });
    }
    Global->Anwendungsparameter->SetTapi(vorher);
    // the number goes out as a tel: address with its visual separators
    EXPECT_EQ(urls, QStringList { QStringLiteral("tel:+49(170)555-12") });
}
