// The customer dialog: a new customer's defaults and the cancel of a new one, the save test
// with its balloon and the duplicate question, the main address followed by an unchanged
// delivery address, the postcode completion, the folder rename, the contacts and the row lock.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/tests/EditorTestHilfen.h"
#include "velmaro/partners/tests/FormTestHilfen.h"
#include "velmaro/partners/tests/PartnerFormTest.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormAnsprechpartner.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormKundenDialog.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/partners/uPartnerFormHilfen.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using partner_test::mitDialog;
using partner_test::tippenUndVerlassen;

// Works the real dialog on the rows from partnerZeilen. A test opens it through one of the
// helpers, acts on the form inside the callback and reads the tables with zahl and text after the
// call has returned. Those reads run outside the dialog's transaction, so before OK they still
// show the old state.
class KundenFormTest : public partner_test::PartnerFormTest<TFormKunden>
{
protected:
    // Customer 801 has the same text in its main, delivery and invoice address, and the tests on
    // following addresses start from that equality. Customer 802 owns the number 20002 for the
    // duplicate test and is the row that gets locked. Changing either row affects several tests.
    QString partnerZeilen() const override
    {
        return QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, NAME1, STREET, COUNTRY, ZIPCODE, CITY, DELNAME1, "
            "DELSTREET, DELCOUNTRY, DELZIPCODE, DELCITY, INVNAME1, INVSTREET, INVCOUNTRY, INVZIPCODE, INVCITY, "
            "DISCOUNT, LOCATION) values (801, 20001, 0, 'Alt GmbH', 'Weg 1', 'D', '10115', 'Berlin', 'Alt GmbH', "
            "'Weg 1', 'D', '10115', 'Berlin', 'Alt GmbH', 'Weg 1', 'D', '10115', 'Berlin', 0, 1);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, NAME1, DISCOUNT) values (802, 20002, 0, 'Zweite', 0);");
    }
    // "keins" in all ten places stands for no text given, so the form has to fill in its own
    // defaults. The result is the ID of the new customer, or -1000 when it was discarded.
    static int neuKeins(const std::function<void(TFormKunden&)>& fn)
    {
        const QString k = QStringLiteral("keins");
        return imDialog(
            QStringLiteral("FormKunden"), [&] { return uFormKunden::Neu(k, k, k, k, k, k, k, k, k, k); }, fn);
    }
    // Returns what Bearbeiten returns, which is the customer's ID after a save with OK.
    static int bearbeiten(int id, const std::function<void(TFormKunden&)>& fn)
    {
        return imDialog(
            QStringLiteral("FormKunden"), [&] { return uFormKunden::Bearbeiten(id); }, fn);
    }
};

} // namespace

TEST_F(KundenFormTest, NewCustomerWithoutTextsGetsTheDefaults)
{
    // Read before the dialog opens, so that the expected number does not depend on the customer
    // created below.
    const int naechste = NaechsteKundennummerErmitteln(0);
    const QString land = DataModuleMain->HoleOptionsWert(61);
    // default terms that exist, so that their boxes show them
    sql(QStringLiteral("insert into SUP_PAYCONDITIONS (ID, LOCATION, LABEL) values (31, 1000, '14 Tage netto');"
                       "insert into SUP_DELCONDITIONS (ID, LOCATION, LABEL) values (32, 1000, 'frei Haus');"));
    const int zahlung = 31, lieferung = 32;
    // Options hold their values as text. Option 7 names the default payment terms and option 6 the
    // default delivery terms, and both have to be written before Neu reads them.
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(7, QString::number(zahlung)), 1);
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(6, QString::number(lieferung)), 1);
    const int id = neuKeins([&](TFormKunden& f) {
        EXPECT_EQ(f.DBEditKundennummer->text(), QString::number(naechste));
        EXPECT_FALSE(f.DBLookupZahlungskondition->currentText().isEmpty());
        EXPECT_FALSE(f.DBLookupLieferkondition->currentText().isEmpty());
        EXPECT_TRUE(f.RadioFirma->isChecked());
        EXPECT_EQ(f.DBLookupLand->currentText(), QStringLiteral("D"));
        static const char* const seiten[] = { "Adresse", "Ansprechpartner", "LieferRechnung", "Konditionen",
            "Statistik", "Individuell", "Dokumente" };
        // Each page is made active and then prepared before it is grabbed. The loop also passes
        // index 4, the statistics page, whose labels are read right after it.
        for (int i = 0; i < 7; ++i) {
            f.PageControlKunden->setActivePageIndex(i);
            f.SeiteVorbereiten(i);
            partner_test::grabForm(&f, QStringLiteral("FormKunden-") + QString::fromLatin1(seiten[i]));
        }
        // statistics of a customer without documents
        EXPECT_EQ(f.LabelStatistik[0][2]->text(), QStringLiteral("0"));
        // Only the start is compared, so that whatever follows the amount in the label does not
        // matter.
        EXPECT_TRUE(f.LabelStatistik[1][2]->text().startsWith(QStringLiteral("0,00")));
        // The loop has left the last page active, so the first one is brought back before the name
        // is typed.
        f.PageControlKunden->setActivePageIndex(0);
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Neu AG"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    // Stops here on -1000 or 0, as the queries below would otherwise look for a row that does not
    // exist.
    ASSERT_GT(id, 0);
    const QString w = QStringLiteral(" from BAS_CUSTOMERS where ID = %1").arg(id);
    EXPECT_EQ(zahl(QStringLiteral("select CUSTNO") + w), naechste);
    EXPECT_EQ(zahl(QStringLiteral("select CUSTKIND") + w), 0);
    for (const char* s : { "COUNTRY", "DELCOUNTRY", "INVCOUNTRY" })
        EXPECT_EQ(text(QStringLiteral("select ") + QString::fromLatin1(s) + w), land) << s;
    EXPECT_EQ(zahl(QStringLiteral("select PAYCONDITIONS") + w), zahlung);
    EXPECT_EQ(zahl(QStringLiteral("select DELCONDITIONS") + w), lieferung);
    EXPECT_EQ(zahl(QStringLiteral("select LIMIT") + w), -1);
    // Only the main name was typed. The delivery name was equal to it before, both being empty,
    // and so it followed.
    EXPECT_EQ(text(QStringLiteral("select DELNAME1") + w), QStringLiteral("Neu AG"));
}

// Mixes given texts with "keins" to show that each place is treated on its own. mitDialog returns
// nothing, so the ID from Neu is carried out through the captured variable.
TEST_F(KundenFormTest, PrivateCustomerFromGivenTexts)
{
    int id = 0;
    const QString k = QStringLiteral("keins");
    mitDialog<TFormKunden>(
        QStringLiteral("FormKunden"),
        [&] {
            id = uFormKunden::Neu(QStringLiteral("Privat"), QStringLiteral("Frau"), QStringLiteral("Dr."),
                QStringLiteral("O'Brien"), QStringLiteral("Anna"), k, QStringLiteral("Gasse 5"), k,
                QStringLiteral("93047"), QStringLiteral("Regensburg"));
        },
        [&](TFormKunden& f) {
            EXPECT_TRUE(f.RadioPrivat->isChecked());
            // isHidden asks only whether the widget itself was hidden. isVisible would also be
            // false when a parent is not shown, for instance on a page that is not active.
            EXPECT_FALSE(f.DBComboBoxAnrede->isHidden());
            EXPECT_TRUE(f.DBEditName3->isHidden());
            EXPECT_EQ(f.LabelName1->text(), QStringLiteral("Nachname:"));
            EXPECT_EQ(f.DBComboBoxAnrede->currentText(), QStringLiteral("Frau"));
            partner_test::grabForm(&f, QStringLiteral("FormKunden-Privatkunde"));
            EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
        });
    ASSERT_GT(id, 0);
    const QString w = QStringLiteral(" from BAS_CUSTOMERS where ID = %1").arg(id);
    EXPECT_EQ(zahl(QStringLiteral("select CUSTKIND") + w), 1);
    // In SQL a null operand makes the whole concatenation null, so a single address column left
    // unset is enough to fail the comparison.
    EXPECT_EQ(text(QStringLiteral("select ADDRESS || '|' || DELADDRESS || '|' || INVADDRESS") + w),
        QStringLiteral("Frau|Frau|Frau"));
    // One column from each of the three addresses, although nothing was typed: the given texts are
    // copied to delivery and invoice as well. The apostrophe would break a statement that spliced
    // the name in unquoted.
    EXPECT_EQ(text(QStringLiteral("select NAME1 || '|' || DELNAME2 || '|' || INVCITY") + w),
        QStringLiteral("O'Brien|Anna|Regensburg"));
}

TEST_F(KundenFormTest, NotesKeepTheirLineBreaks)
{
    // The row is stored with carriage return and line feed, while the memo hands out a bare line
    // feed.
    sql(QStringLiteral("update BAS_CUSTOMERS set NOTES = 'erste Zeile' || ascii_char(13) || ascii_char(10) || "
                       "'zweite Zeile' where ID = 801"));
    bearbeiten(801, [&](TFormKunden& f) {
        EXPECT_EQ(f.DBMemoNotizen->toPlainText(), QStringLiteral("erste Zeile\nzweite Zeile"));
        f.DBMemoNotizen->setFocus();
        // Without this the exclamation mark would go in wherever the cursor stands after loading,
        // and not behind the last word.
        f.DBMemoNotizen->moveCursor(QTextCursor::End);
        ui::test::typeInto(f.DBMemoNotizen, QStringLiteral("!"));
        // Working in another edit takes the focus away from the memo before OK is pressed.
        tippenUndVerlassen(f.DBEditName3, QStringLiteral("Filiale"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    // Carriage returns are stripped before comparing, so either style of line end passes, but a
    // lost line feed does not.
    EXPECT_EQ(text(QStringLiteral("select replace(NOTES, ascii_char(13), '') from BAS_CUSTOMERS where ID = 801")),
        QStringLiteral("erste Zeile\nzweite Zeile!"));
}

TEST_F(KundenFormTest, NewCustomerClosedWithNoLeavesNoRow)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));
    ui::test::MessageScript fragen;
    // Leaving with changes asks first, and the answer No throws the new customer away.
    fragen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
    const int id = neuKeins([&](TFormKunden& f) {
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Verworfen"));
        // Closes through the window's close button, so the question has to come on that way out
        // too and not just with the cancel action.
        ui::test::closeWindow(&f);
    });
    EXPECT_EQ(id, -1000);
    // There is no ID to look for after a discarded customer, so the number of rows has to prove
    // that none was left behind.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
}

TEST_F(KundenFormTest, SaveTestRefusesAtTheFieldWithItsHelpText)
{
    struct Fall
    {
        // A pointer to member lets the table name a field before any form exists. The entry
        // nullptr selects DBEditRabatt in the loop below.
        QLineEdit* TFormKunden::*feld;
        const char* eingabe;
        const char* hilfeAnfang; // empty: accepted
    } faelle[] = {
        { &TFormKunden::DBEditKundennummer, "", "Geben Sie hier eine eindeutige Kundennummer ein." },
        { &TFormKunden::DBEditKundennummer, "0", "Geben Sie hier eine eindeutige Kundennummer ein." },
        { &TFormKunden::DBEditName1, "", "Geben Sie den Namen der Firma ein." },
        { nullptr, "100,01", "Geben Sie hier einen Prozentsatz für\neinen generellen Kundenrabatt ein." },
        { nullptr, "-1", "Geben Sie hier einen Prozentsatz für" },
        { nullptr, "", "Geben Sie hier einen Prozentsatz für" },
        { nullptr, "100", "" },
    };
    // For the discount the table marks the edge: 100 is accepted, while 100,01, -1 and an empty
    // field are refused. The customer number is refused both when empty and when it is 0.
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.eingabe);
        // The dialog is opened anew for each row of the table, so a refused entry cannot influence
        // the next case.
        bearbeiten(801, [&](TFormKunden& f) {
            QLineEdit* e = fall.feld ? f.*fall.feld : f.DBEditRabatt;
            tippenUndVerlassen(e, QString::fromUtf8(fall.eingabe));
            const QString hilfe = QString::fromUtf8(fall.hilfeAnfang);
            if (hilfe.isEmpty()) {
                EXPECT_TRUE(f.CheckRecord());
                EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
                // Leaves only the callback. The loop carries on with its next entry.
                return;
            }
            EXPECT_FALSE(f.CheckRecord());
            EXPECT_TRUE(balloonText(f).startsWith(hilfe)) << balloonText(f).toStdString();
            EXPECT_EQ(f.focusWidget(), e);
            EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
        });
    }
    // The accepted 100 was also closed without saving, so the discount is still the 0 from the
    // fixture.
    EXPECT_EQ(zahl(QStringLiteral("select DISCOUNT from BAS_CUSTOMERS where ID = 801")), 0);
}

TEST_F(KundenFormTest, TakenNumberAsksForANewOne)
{
    const int naechste = NaechsteKundennummerErmitteln(801);
    ui::test::MessageScript fragen;
    // One answer for each press of OK below: Cancel leads back to the dialog with nothing saved,
    // Yes replaces the typed number and saves.
    fragen.expect(QStringLiteral("Die Kundennummer 20002 ist bereits vergeben."), ui::Cancel)
        .expect(QStringLiteral("Soll eine neue Kundennummer generiert werden?"), ui::Yes);
    const int id = bearbeiten(801, [&](TFormKunden& f) {
        tippenUndVerlassen(f.DBEditKundennummer, QStringLiteral("20002"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
        EXPECT_TRUE(f.isVisible()); // Abbrechen keeps the dialog open with the typed number
        EXPECT_EQ(f.DBEditKundennummer->text(), QStringLiteral("20002"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(id, 801);
    // The taken 20002 was not stored. The customer got the number that was determined as the next
    // one before the dialog opened.
    EXPECT_EQ(zahl(QStringLiteral("select CUSTNO from BAS_CUSTOMERS where ID = 801")), naechste);
}

TEST_F(KundenFormTest, UnchangedDeliveryAddressFollowsTheMainAddress)
{
    bearbeiten(801, [&](TFormKunden& f) {
        // Both additional addresses still equal the main one, so the new name goes into both.
        // Index 0 is the delivery address and index 1 the invoice address.
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Neu GmbH"));
        EXPECT_EQ(f.ZusatzAnschrift[0].Name1->text(), QStringLiteral("Neu GmbH"));
        EXPECT_EQ(f.ZusatzAnschrift[1].Name1->text(), QStringLiteral("Neu GmbH"));
        // the change is already stored in the dialog's transaction
        fb::Statement s(DataModuleMain->IB_ConnectionMain, f.IB_TransactionKunden.get());
        s.setSql(QStringLiteral("select NAME1 from BAS_CUSTOMERS where ID = 801"));
        s.execute();
        // Read through the dialog's own transaction, the only place where the change can be seen
        // before OK.
        EXPECT_EQ(s.fields(0).asString(), QStringLiteral("Neu GmbH"));
        // From here the delivery address differs from the main address in one field, which is
        // enough to detach it as a whole.
        tippenUndVerlassen(f.ZusatzAnschrift[0].Strasse, QStringLiteral("Lager 7"));
        tippenUndVerlassen(f.DBEditStrasse, QStringLiteral("Platz 2"));
        EXPECT_EQ(f.ZusatzAnschrift[0].Strasse->text(), QStringLiteral("Lager 7"));
        EXPECT_EQ(f.ZusatzAnschrift[1].Strasse->text(), QStringLiteral("Platz 2"));
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Neuer GmbH"));
        // The delivery name was still equal to the main name, yet it does not follow to "Neuer
        // GmbH", because its street is different. The rule compares whole addresses and not single
        // fields. The invoice address never differed, so it takes over every change.
        EXPECT_EQ(f.ZusatzAnschrift[0].Name1->text(), QStringLiteral("Neu GmbH"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(text(QStringLiteral("select DELSTREET from BAS_CUSTOMERS where ID = 801")), QStringLiteral("Lager 7"));
    EXPECT_EQ(text(QStringLiteral("select DELNAME1 from BAS_CUSTOMERS where ID = 801")), QStringLiteral("Neu GmbH"));
    EXPECT_EQ(text(QStringLiteral("select INVNAME1 from BAS_CUSTOMERS where ID = 801")), QStringLiteral("Neuer GmbH"));
    // the saved row carries the user of the change
    EXPECT_EQ(zahl(QStringLiteral("select EDITUSER from BAS_CUSTOMERS where ID = 801")), 501);
}

TEST_F(KundenFormTest, DesktopContactKeepsTheCardId)
{
    QString gegeben;
    // Stands in for the desktop address book. It notes the customer number and the card ID it was
    // given, then hands back a new ID through the reference parameter.
    PartnerDienste().DesktopKontaktAnlegen = [&](fb::RowSet& daten, QString& entryId) -> short {
        gegeben = daten.fieldByName(QStringLiteral("CUSTNO")).asString() + QLatin1Char('|') + entryId;
        entryId = QStringLiteral("urn:uuid:4711");
        return 1;
    };
    const int id = bearbeiten(801, [&](TFormKunden& f) {
        EXPECT_TRUE(f.ActionOutlook->isEnabled());
        EXPECT_FALSE(f.ActionStammblatt->isEnabled()); // no master sheets linked in
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOutlook")));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    // The hook lives on after the test and refers to the local variable above, so it has to be
    // taken out before that variable goes.
    PartnerDienste().DesktopKontaktAnlegen = nullptr;
    EXPECT_EQ(id, 801);
    // Nothing follows the separator, so a customer without a card arrives with an empty ID.
    EXPECT_EQ(gegeben, QStringLiteral("20001|"));
    EXPECT_EQ(text(QStringLiteral("select OUTLOOKENTRYID from BAS_CUSTOMERS where ID = 801")),
        QStringLiteral("urn:uuid:4711"));
}

TEST_F(KundenFormTest, PostcodeAndTownCompleteEachOther)
{
    bearbeiten(801, [&](TFormKunden& f) {
        // The fixture customer has Berlin as its town, so the field is emptied to leave room for
        // the completion.
        tippenUndVerlassen(f.DBEditOrt, QString());
        tippenUndVerlassen(f.DBEditPlz, QStringLiteral("93047"));
        // The store from plzDatenAnlegen lists 93047 under A as well, with the town Anderswo. The
        // customer's country D has to settle the choice.
        EXPECT_EQ(f.DBEditOrt->text(), QStringLiteral("Regensburg"));
        tippenUndVerlassen(f.DBEditPlz, QString());
        tippenUndVerlassen(f.DBEditOrt, QStringLiteral("münchen"));
        // The town was typed in lower case, so the search must not depend on case to find
        // "München".
        EXPECT_EQ(f.DBEditPlz->text(), QStringLiteral("80331"));
        // two towns: the picker, cancelled, leaves the town empty
        ui::test::ModalScript picker;
        // Set up before typing, because the picker opens modally while the postcode edit is being
        // left and control does not return until it closes.
        picker.on(QStringLiteral("FormOrtPLZSuche"),
            [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen"))); });
        // Emptied again, as the previous step left "münchen" in the field. 99999 then matches both
        // Oberdorf and Unterdorf.
        tippenUndVerlassen(f.DBEditOrt, QString());
        tippenUndVerlassen(f.DBEditPlz, QStringLiteral("99999"));
        EXPECT_EQ(f.DBEditOrt->text(), QString());
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
}

TEST_F(KundenFormTest, NumberOrNameChangeRenamesTheDocumentsFolder)
{
    const QString alt = KundenDokumenteOrdner(QStringLiteral("20001"), QStringLiteral("Alt GmbH"));
    // The folder is created by hand, since there has to be one on disk for the change of name to
    // move.
    ASSERT_TRUE(QDir().mkpath(alt));
    bearbeiten(801, [&](TFormKunden& f) {
        EXPECT_EQ(f.DokumentenOrdner(), alt);
        tippenUndVerlassen(f.DBEditName1, QStringLiteral("Neu GmbH"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    const QString neu = KundenDokumenteOrdner(QStringLiteral("20001"), QStringLiteral("Neu GmbH"));
    ordnerVerschoben(alt, neu, QStringLiteral("/0/Kunden/Kd.Nr. 20001"));

    // the target taken by a file: the folder keeps its name, the customer is saved, one message
    QFile belegt(KundenDokumenteOrdner(QStringLiteral("20005"), QStringLiteral("Neu GmbH")));
    // Opening for writing creates an empty file at the very path the folder would be renamed to,
    // and its existence alone blocks the rename.
    ASSERT_TRUE(belegt.open(QIODevice::WriteOnly));
    belegt.close();
    ui::test::MessageScript meldung;
    meldung.expect(QStringLiteral("umbenannt werden"), ui::Ok);
    bearbeiten(801, [&](TFormKunden& f) {
        tippenUndVerlassen(f.DBEditKundennummer, QStringLiteral("20005"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    // A failed rename does not hold up the save: the folder still carries 20001 in its name while
    // the customer already has 20005.
    EXPECT_TRUE(QDir(neu).exists());
    EXPECT_EQ(zahl(QStringLiteral("select CUSTNO from BAS_CUSTOMERS where ID = 801")), 20005);
}

TEST_F(KundenFormTest, ContactsGetTheirStampAndCancelLeavesNone)
{
    QStringList urls;
    // Collects the addresses instead of opening them, and true reports success to the form.
    KontaktAdresseOeffnenHook() = [&](const QString& u) {
        urls << u;
        return true;
    };
    // The stamp is later read in whole seconds. A contact saved at 12:00:00.9 reads as 12:00:00
    // and would seem older than a start at 12:00:00.5, so two seconds are allowed.
    const QDateTime vorher = QDateTime::currentDateTime().addSecs(-2);
    bearbeiten(801, [&](TFormKunden& f) {
        EXPECT_FALSE(f.ActionKontaktBearbeiten->isEnabled());
        ui::test::ModalScript kontakte;
        kontakte.on(QStringLiteral("FormKundenAnsprechpartner"),
            [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen"))); });
        // A second handler for the same form name serves its second opening: the first contact is
        // cancelled, the next one is filled in and saved.
        kontakte.on(QStringLiteral("FormKundenAnsprechpartner"), [](QDialog& d) {
            auto& k = static_cast<TFormAnsprechpartner&>(d);
            // OK without a last name is refused
            ui::test::MessageScript fehlt;
            fehlt.expect(QStringLiteral("Sie müssen den Nachnamen des Ansprechpartners eingeben!"), ui::Ok);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
            EXPECT_TRUE(d.isVisible());
            tippenUndVerlassen(k.DBEditNachname, QStringLiteral("O'Brien"));
            tippenUndVerlassen(k.DBEditEmail, QStringLiteral("o.brien@example.org"));
            // The mail link works from the text in the edit, before the contact is saved.
            ui::test::click(k.LabelEmailSenden);
            partner_test::grabForm(&d, QStringLiteral("FormKundenAnsprechpartner"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        f.KontaktNeu();
        // A cancelled contact leaves no row, not even in the dialog's own query.
        EXPECT_EQ(f.IBOQueryBAS_CUSTOMERS_CONTACTS->recordCount(), 0);
        f.KontaktNeu();
        EXPECT_EQ(f.IBOQueryBAS_CUSTOMERS_CONTACTS->recordCount(), 1);
        EXPECT_TRUE(f.ActionKontaktBearbeiten->isEnabled());
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(urls, QStringList { QStringLiteral("mailto:o.brien@example.org") });
    const QString w = QStringLiteral(" from BAS_CUSTOMERS_CONTACTS where CUSTID = 801");
    EXPECT_EQ(zahl(QStringLiteral("select count(*)") + w), 1);
    // Customer 801 itself has location 1, so the 1000 in the new contact was not copied from its
    // customer.
    EXPECT_EQ(zahl(QStringLiteral("select LOCATION") + w), 1000);
    EXPECT_EQ(zahl(QStringLiteral("select EDITUSER") + w), 501);
    EXPECT_EQ(text(QStringLiteral("select CONTNAME1") + w), QStringLiteral("O'Brien"));
    // The first 19 characters hold date and time down to the second, as in "2000-01-31 08:05:09".
    // The fraction behind them would not fit the format.
    const QDateTime stempel
        = QDateTime::fromString(text(QStringLiteral("select cast(EDITDATE as varchar(30))") + w).left(19),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_GE(stempel, vorher);
}

TEST_F(KundenFormTest, TheOpenFormHoldsTheRowLock)
{
    bearbeiten(802, [&](TFormKunden& f) {
        ui::test::MessageScript meldung;
        meldung.expect(QStringLiteral("wird derzeit von einem anderen Benutzer bearbeitet"), ui::Ok);
        // A delete from the same program meets the lock too: it shows the message and reports 0
        // rows deleted.
        EXPECT_EQ(uFormKunden::Loeschen(802, false), 0);
        // another workstation cannot write the row either
        auto andere = zweiteVerbindung();
        fb::Transaction fremd(*andere);
        // The delete must fail at once. If it waited for the lock it would wait for the dialog,
        // which cannot close while this callback is running, and the test would hang.
        fremd.setLockWait(false);
        fb::Statement schreiben(*andere, &fremd);
        schreiben.setSql(QStringLiteral("delete from BAS_CUSTOMERS where ID = 802"));
        bool gesperrt = false;
        try {
            schreiben.execute();
        } catch (const fb::Error& e) {
            // Any of the three codes counts, because the database can report a row held by another
            // transaction under each of them.
            gesperrt = e.hasCode(fb::isc::lock_conflict) || e.hasCode(fb::isc::update_conflict)
                || e.hasCode(fb::isc::deadlock);
        }
        EXPECT_TRUE(gesperrt);
        // The foreign transaction ends before the dialog closes, so it leaves nothing open behind
        // it.
        fremd.rollback();
        EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID = 802")), 1);
}

TEST_F(KundenFormTest, VatIdCheckAsksOnceInADialog)
{
    QStringList geprueft;
    // Stands in for the check of the tax number. It records each number it is asked about, so the
    // calls can be counted per case.
    PartnerDienste().UstIdPruefen
        = [&](const QString& id, const QString& eigene, bool dialog, bool ergebnisZeigen, QString& ergebnis) {
              EXPECT_TRUE(eigene.isEmpty());
              EXPECT_TRUE(dialog);
              EXPECT_TRUE(ergebnisZeigen);
              geprueft << id;
              ergebnis = QStringLiteral("gültig");
          };
    // With No the question returns on each press and nothing is checked. With Yes it comes once,
    // and both presses run the check.
    struct Fall
    {
        bool ja;
        int pruefungen; // after pressing "Prüfen" twice
    } faelle[] = { { false, 0 }, { true, 2 } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.ja);
        geprueft.clear();
        bearbeiten(801, [&](TFormKunden& f) {
            tippenUndVerlassen(f.DBEditUstId, QStringLiteral("DE123456789"));
            EXPECT_TRUE(f.ButtonUstIdPruefen->isEnabled());
            // the question comes once and only until it was answered Yes
            ui::test::ModalScript frage;
            frage.on(QStringLiteral("FormMeldungsFrage"), [&](QDialog& d) {
                EXPECT_TRUE(
                    ui::test::trigger(d, fall.ja ? QStringLiteral("ActionOK") : QStringLiteral("ActionAbbrechen")));
            });
            f.UstIdPruefenClick();
            // After a Yes no second question may open, so a second handler is registered only for
            // the case No.
            if (!fall.ja)
                frage.on(QStringLiteral("FormMeldungsFrage"),
                    [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen"))); });
            f.UstIdPruefenClick();
            EXPECT_EQ(frage.opened().size(), fall.ja ? 1u : 2u);
            EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
        });
        EXPECT_EQ(geprueft.size(), fall.pruefungen);
        if (fall.pruefungen) {
            EXPECT_EQ(geprueft.front(), QStringLiteral("DE123456789"));
        }
    }
    // The hook refers to local variables and is reset so that no later test can call it.
    PartnerDienste().UstIdPruefen = nullptr;
}

TEST_F(KundenFormTest, BankAccountsThroughTheBankingEditor)
{
    // without the banking linked in the button says so
    {
        ui::test::MessageScript meldung;
        meldung.expect(QStringLiteral("nicht integriert"), ui::Ok);
        bearbeiten(801, [&](TFormKunden& f) {
            f.BankverbindungenClick();
            EXPECT_TRUE(partner_test::ohneSpeichernSchliessen(f));
        });
    }
    std::vector<int> aufrufe;
    // Stands in for the banking editor. It receives the dialog's own transaction, which lets it
    // write rows that are kept or dropped together with the customer.
    AnwendungsFunktionenDienste().BankverbindungenBearbeiten
        = [&](fb::Transaction* t, int kunde, const QString& inhaber, int modus, int konto, bool banking, bool inland) {
              EXPECT_EQ(inhaber, QStringLiteral("Alt GmbH"));
              EXPECT_EQ(modus, 1);
              // The customer has no account chosen yet, which reaches the editor as 0.
              EXPECT_EQ(konto, 0);
              EXPECT_TRUE(banking);
              EXPECT_TRUE(inland); // country D completes the bank data from the bank codes
              aufrufe.push_back(kunde);
              // the editor adds an account in the dialog's transaction and chooses it
              fb::Statement s(DataModuleMain->IB_ConnectionMain, t);
              // Inserted through the transaction passed in. That is why the form can show the
              // account straight away, although nothing has been committed.
              s.setSql(QStringLiteral("insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, LOCATION, KIND, CUSTID, LABEL) "
                                      "values (9101, 1000, 1, :CUSTID, 'Sparkasse')"));
              s.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
              s.execute();
              // The returned ID is the chosen account, and the form enters it as the customer's
              // BANKACCOUNT.
              return 9101;
          };
    const int id = bearbeiten(801, [&](TFormKunden& f) {
        f.PageControlKunden->setActivePageIndex(3);
        f.SeiteVorbereiten(3);
        // With no account to choose from the box is disabled. It becomes usable once the editor
        // has added one.
        EXPECT_FALSE(f.DBLookupBankverbindung->isEnabled());
        f.BankverbindungenClick();
        EXPECT_TRUE(f.DBLookupBankverbindung->isEnabled());
        EXPECT_EQ(f.DBLookupBankverbindung->currentText(), QStringLiteral("Sparkasse"));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    AnwendungsFunktionenDienste().BankverbindungenBearbeiten = nullptr;
    EXPECT_EQ(id, 801);
    // Exactly one call, for customer 801. The first dialog ran without the hook and only showed
    // its message.
    EXPECT_EQ(aufrufe, std::vector<int> { 801 });
    EXPECT_EQ(zahl(QStringLiteral("select BANKACCOUNT from BAS_CUSTOMERS where ID = 801")), 9101);
}

TEST_F(KundenFormTest, DeletedContactIsForgottenInTheDialogsTransaction)
{
    // Contact 811 is the main and delivery contact and also the one in an order, while 812 is the
    // invoice contact. Deleting 811 must clear the first three references and leave the invoice
    // contact alone.
    sql(QStringLiteral("insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (811, 801, 'Muster');"
                       "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (812, 801, 'Bleibt');"
                       "update BAS_CUSTOMERS set CONTACTIDORD = 811, CONTACTIDDEL = 811, CONTACTIDINV = 812 "
                       "where ID = 801;"
                       "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, CONTACTID) "
                       "values (851, 5851, 2, 801, 811);"));
    // main, delivery and invoice contact, the order's contact, the customer's contacts
    const QString stand = QStringLiteral(
        "select coalesce(c.CONTACTIDORD, 0) || '|' || coalesce(c.CONTACTIDDEL, 0) || '|' || c.CONTACTIDINV || '|' "
        "|| o.CONTACTID || '|' || (select count(*) from BAS_CUSTOMERS_CONTACTS where CUSTID = 801) "
        "from BAS_CUSTOMERS c join MOV_ORDERS o on o.ID = 851 where c.ID = 801");
    const QString vorher = QStringLiteral("811|811|812|811|2");
    struct Fall
    {
        const char* schliessen;
        const char* danach;
    } faelle[] = { { "ActionAbbrechen", "811|811|812|811|2" }, { "ActionOK", "0|0|812|-100|1" } };
    // The cancel case comes first because it leaves the data as it was, so the OK case can start
    // from the same rows.
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.schliessen);
        bearbeiten(801, [&](TFormKunden& f) {
            EXPECT_TRUE(f.DBLookupHauptansprechpartner->currentText().contains(QStringLiteral("Muster")));
            // KontaktLoeschen takes no argument and works on the current row of the query, so that
            // row has to be found first.
            ASSERT_TRUE(f.IBOQueryBAS_CUSTOMERS_CONTACTS->locate(QStringLiteral("ID"), 811));
            ui::test::MessageScript frage;
            frage.expect(QStringLiteral("wirklich gelöscht werden?"), ui::Yes);
            f.KontaktLoeschen();
            EXPECT_EQ(f.DBLookupHauptansprechpartner->currentText(), QString());
            EXPECT_EQ(f.ZusatzAnschrift[0].Kontakt->currentText(), QString());
            EXPECT_FALSE(f.ZusatzAnschrift[1].Kontakt->currentText().isEmpty());
            EXPECT_EQ(f.IBOQueryBAS_CUSTOMERS_CONTACTS->recordCount(), 1);
            // nothing is visible elsewhere before the dialog ends
            EXPECT_EQ(text(stand), vorher);
            EXPECT_TRUE(ui::test::trigger(f, QString::fromLatin1(fall.schliessen)));
        });
        // After OK the text reads "0|0|812|-100|1": main and delivery contact are empty, the
        // invoice contact is kept, the order carries -100 in place of the deleted contact, and one
        // contact is left.
        EXPECT_EQ(text(stand), QString::fromLatin1(fall.danach));
    }
}

TEST_F(KundenFormTest, LookupEditorsSaveFirstAndRefreshTheirBoxes)
{
    const int id = bearbeiten(801, [&](TFormKunden& f) {
        tippenUndVerlassen(f.DBEditName3, QStringLiteral("Filiale"));
        ui::test::ModalScript editoren;
        editoren.on(QStringLiteral("FormStammdatenKundenkategorien"), [&](QDialog& d) {
            // the customer is stored in the dialog's transaction before the editor opens
            fb::Statement s(DataModuleMain->IB_ConnectionMain, f.IB_TransactionKunden.get());
            s.setSql(QStringLiteral("select NAME3 from BAS_CUSTOMERS where ID = 801"));
            s.execute();
            EXPECT_EQ(s.fields(0).asString(), QStringLiteral("Filiale"));
            // The category is added outside the dialog's transaction while the editor is open, so
            // the box can offer it only if its list is read again afterwards.
            sql(QStringLiteral("insert into SUP_CUSTCATEGORIES (ID, LOCATION, LABEL) values (61, 1000, 'Großkunde')"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionSchliessen")));
        });
        editoren.on(QStringLiteral("FormStammdatenPreislisten"),
            [&](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionSchliessen"))); });
        f.PageControlKunden->setActivePageIndex(4);
        ui::test::click(f.ButtonNeueKategorie);
        // Once an editor has been opened, with the customer stored before it, cancelling is no
        // longer offered.
        EXPECT_FALSE(f.ActionAbbrechen->isEnabled());
        // findText gives -1 for a missing entry, so 0 or more means that the new category is in
        // the box.
        EXPECT_GE(f.DBLookupKategorie->findText(QStringLiteral("Großkunde")), 0);
        f.PageControlKunden->setActivePageIndex(3);
        ui::test::click(f.ButtonNeuePreisliste);
        // Counts both editors, since a button that opened nothing would otherwise go unnoticed.
        EXPECT_EQ(editoren.opened().size(), 2u);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(id, 801);
    EXPECT_EQ(text(QStringLiteral("select NAME3 from BAS_CUSTOMERS where ID = 801")), QStringLiteral("Filiale"));
}
