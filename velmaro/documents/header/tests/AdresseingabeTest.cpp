// The document address: typed and matched customers, the take-over per document kind, the
// write-back to the master with the address-selection question, clearing, the address dialog
// and its savepoint in the document transaction.
#include "velmaro/documents/header/tests/MaskenTestDatenbank.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/header/uFormAdresseAendern.h"
#include "velmaro/documents/header/uFormAuswahlAdressenaenderung.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/partners/uDokumenteOrdner.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>

using namespace masken_test;
using vorgang_test::pruefen;

namespace {

// Reads one header column and turns a database null into an empty QVariant. Callers can thus tell
// null apart with isNull(), while toInt() on it gives 0, which the customer number test relies on
// for a header that got no customer.
QVariant feld(fb::Query& kopf, const char* name)
{
    const fb::Field f = kopf.fieldByName(QLatin1String(name));
    return f.isNull() ? QVariant() : f.value();
}

// types over the edit's text
void ueberschreiben(QLineEdit* edit, const QString& text)
{
    // The order matters: typing goes into the focused edit, and selecting everything first makes
    // the typed text replace the old content instead of being added to it.
    edit->setFocus();
    edit->selectAll();
    ui::test::typeInto(edit, text);
}

// types a name into the edit and leaves it, as a user does
void nameEingeben(QLineEdit* edit, const QString& name)
{
    ueberschreiben(edit, name);
    // The signal is emitted by hand, so the frame reacts to the finished entry at a known point
    // and the next line of a test can already check the header. ueberschreiben alone does not emit
    // it.
    emit edit->editingFinished();
}

} // namespace

// Adds nothing to MaskenTest; it gives the address cases a suite name of their own.
class AdresseingabeTest : public MaskenTest
{
};

// Runs the same typed name through the dialog twice. Unticked, the header keeps the marker
// kOhneStammdaten and the master does not grow; ticked, one row is added and its ID replaces the
// marker in CUSTID.
TEST_F(AdresseingabeTest, TypedUnknownCompanyIsATypedCustomerAndTheTickCreatesIt)
{
    struct Fall
    {
        const char* name;
        bool haken;
        int neueKunden;
    } faelle[] = { { "kept as typed", false, 0 }, { "saved to the master", true, 1 } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fb::Query& kopf = dokument(vaRechnung);
        // The table already holds customers, so the test compares against this count plus
        // neueKunden rather than against a fixed number.
        const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));
        ui::test::ModalScript dialoge;
        // The script has to be in place before AdresseBearbeiten is called, because the dialog
        // runs inside that call and the handler is what operates and closes it.
        dialoge.on(QStringLiteral("FormAdresseAendern"), [&](QDialog& d) {
            auto* frame = ui::test::find<TFrameVorgangAdresseingabe>(d, QStringLiteral("FrameVorgangAdresseingabe"));
            nameEingeben(frame->wwDBEditNameFirma, QStringLiteral("Neue Firma GmbH"));
            // No master row carries this name, so leaving the edit marks the customer as typed.
            // This is checked before OK, since in the ticked round saving replaces the marker.
            EXPECT_EQ(feld(kopf, "CUSTID").toInt(), TFrameVorgangAdresseingabe::kOhneStammdaten);
            EXPECT_TRUE(frame->CheckBoxKundeSpeichern->isEnabled());
            EXPECT_TRUE(frame->CheckBoxKundeSpeichern->isVisibleTo(frame));
            // The street is filled as well so that the ticked round can show that the new master
            // row takes more than the name: STREET must read "Weg 9" there.
            ueberschreiben(frame->wwDBEditStrasseFirma, QStringLiteral("Weg 9"));
            if (f.haken) {
                ui::test::click(frame->CheckBoxKundeSpeichern);
                aufnehmen(&d, QStringLiteral("adresse-neuer-kunde.png"));
            }
            ui::test::trigger(d, QStringLiteral("ActionOK"));
        });
        EXPECT_EQ(AdresseBearbeiten(0), 1);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher + f.neueKunden);
        if (f.haken) {
            // The ID is assigned while saving, so the row is looked up by its name. That works as
            // long as no other customer is called "Neue Firma GmbH", which the delete at the end
            // of each round ensures.
            const int neu = zahl(QStringLiteral("select ID from BAS_CUSTOMERS where NAME1 = 'Neue Firma GmbH'"));
            EXPECT_GT(neu, 0);
            EXPECT_EQ(feld(kopf, "CUSTID").toInt(), neu);
            // a new customer takes the default terms and the next number
            pruefen(zeile(QStringLiteral("select * from BAS_CUSTOMERS where ID = %1").arg(neu)),
                { { "STREET", QStringLiteral("Weg 9") }, { "PAYCONDITIONS", 11 }, { "DELCONDITIONS", 21 } });
            EXPECT_GT(zahl(QStringLiteral("select CUSTNO from BAS_CUSTOMERS where ID = %1").arg(neu)), 0);
        } else {
            EXPECT_EQ(feld(kopf, "CUSTID").toInt(), TFrameVorgangAdresseingabe::kOhneStammdaten);
        }
        EXPECT_EQ(feld(kopf, "NAME1").toString(), QStringLiteral("Neue Firma GmbH"));
        // The rollback drops the document; the delete then deals with the customer by name. A row
        // left behind would be matched when the name is typed again, and the customer would no
        // longer count as unknown.
        engine().IB_TransactionVorgang.rollback();
        sql(QStringLiteral("delete from BAS_CUSTOMERS where NAME1 = 'Neue Firma GmbH'"));
    }
}

// Takes customer 501 into four kinds of document and checks which of his addresses and terms reach
// the header. The master holds different names for main, delivery and invoice address, so NAME1
// and CITY show which one was chosen.
TEST_F(AdresseingabeTest, TakingACustomerFillsAddressAndTermsOfTheKind)
{
    const QVariant leer;
    // Three sorts of expectation share the QVariant columns: a number or text is the value wanted,
    // "-" means the column is not looked at, and the empty leer demands a null in the header.
    struct Fall
    {
        TVorgangsart art;
        const char* name1;
        const char* ort;
        QVariant lieferbedingung, zahlungsbedingung, ustId, kontakt;
    } faelle[] = {
        // delivery note: the delivery address and only the delivery term
        { vaLieferschein, "Kunde Lager", "Linz", 22, QStringLiteral("-"), QStringLiteral("-"), 602 },
        // invoice: the invoice address, the payment term and the VAT id
        { vaRechnung, "Kunde Buchhaltung", "Graz", QStringLiteral("-"), 12, QStringLiteral("ATU1"), 602 },
        // order: the main address and both terms
        { vaAuftrag, "Kunde GmbH", "Wien", 22, 12, QStringLiteral("-"), 601 },
        // letter: the main address, no terms, the contact stays
        { vaBrief, "Kunde GmbH", "Wien", QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), leer },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(int(f.art));
        fb::Query& kopf = dokument(f.art);
        TFrameVorgangAdresseingabe frame;
        frame.show();
        // The frame is used in a fixed order: Aktivieren binds it to the work on the document,
        // then the customer is taken, then Deaktivieren ends it before the transaction is rolled
        // back.
        frame.Aktivieren(0);
        frame.KundenUebernehmen(501, true);
        EXPECT_EQ(feld(kopf, "CUSTID").toInt(), 501);
        EXPECT_EQ(feld(kopf, "CUSTKIND").toInt(), 1);
        EXPECT_EQ(feld(kopf, "NAME1").toString(), QLatin1String(f.name1));
        EXPECT_EQ(feld(kopf, "CITY").toString(), QLatin1String(f.ort));
        // Compares as text, so the number 22 in the table equals a field value of 22 whatever
        // integer type the database delivers. For the delivery note, DELCONDITION is compared with
        // "22" while PAYCONDITION is skipped because of "-".
        auto spalte = [&](const char* name, const QVariant& soll) {
            SCOPED_TRACE(name);
            if (soll.toString() == QLatin1String("-"))
                return; // the header of the kind has no such column, or keeps it
            // This must be asked apart from the text comparison: a null turns into an empty
            // string, so comparing texts would also accept a column that holds an empty value.
            if (soll.isNull()) {
                EXPECT_TRUE(feld(kopf, name).isNull());
            } else {
                EXPECT_EQ(feld(kopf, name).toString(), soll.toString());
            }
        };
        spalte("DELCONDITION", f.lieferbedingung);
        spalte("PAYCONDITION", f.zahlungsbedingung);
        spalte("VATID", f.ustId);
        spalte("CONTACTID", f.kontakt);
        // Taking a customer is not an edit. The header comes from the master and counts as
        // unchanged until someone types into it.
        EXPECT_TRUE(frame.ausStammdaten());
        EXPECT_FALSE(frame.kundeGeaendert());
        EXPECT_EQ(frame.LabelKundennummer->text(), QStringLiteral("501"));
        if (f.art == vaRechnung) {
            // the quote in the order keeps its terms; the invoice keeps its delivery term
            EXPECT_EQ(zahl(QStringLiteral("select DELCONDITION from MOV_ORDERS where ID = 1101")), 22);
            // A fixed size keeps the picture independent of the size the frame would otherwise
            // get.
            frame.resize(500, 225);
            aufnehmen(&frame, QStringLiteral("adresse-rahmen-kunde.png"));
        }
        frame.Deaktivieren(false);
        engine().IB_TransactionVorgang.rollback();
    }
}

// A customer without terms of his own leaves the document's terms (the defaults of a new
// document) as they were: an empty term would only be refused when the document is saved.
TEST_F(AdresseingabeTest, ACustomerWithoutTermsKeepsTheDocumentsTerms)
{
    // The insert names no term columns, which makes this the customer without terms. The three
    // name columns are equal, so NAME1 can be checked with one value for every kind.
    sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, NAME1, DELNAME1, INVNAME1, CITY) values (513, "
                       "513, 0, 'Ohne Bedingungen KG', 'Ohne Bedingungen KG', 'Ohne Bedingungen KG', 'Ulm')"));
    for (const TVorgangsart art : { vaAngebot, vaAuftrag, vaLieferschein, vaRechnung }) {
        SCOPED_TRACE(int(art));
        fb::Query& kopf = dokument(art);
        // The invoice is left out for the delivery term and the delivery note for the payment
        // term, matching the "-" entries in the test above. Quote and order are checked for both.
        const bool lieferung = art != vaRechnung, zahlung = art != vaLieferschein;
        // A field can be set only while the dataset is being edited or inserted. edit() is called
        // just for a header at rest, so one that is already open for changes is left as it is.
        if (kopf.state() == fb::DataSetState::Browse)
            kopf.edit();
        // 22 and 12 are chosen because they differ from 21 and 11, the values that clearing an
        // order puts in. A take-over that fell back to such defaults would therefore be noticed.
        if (lieferung)
            kopf.fieldByName(QStringLiteral("DELCONDITION")).setInteger(22);
        if (zahlung)
            kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(12);
        TFrameVorgangAdresseingabe frame;
        frame.show();
        frame.Aktivieren(0);
        frame.KundenUebernehmen(513, true);
        EXPECT_EQ(feld(kopf, "NAME1").toString(), QStringLiteral("Ohne Bedingungen KG"));
        if (lieferung) {
            EXPECT_EQ(feld(kopf, "DELCONDITION").toInt(), 22);
        }
        if (zahlung) {
            EXPECT_EQ(feld(kopf, "PAYCONDITION").toInt(), 12);
        }
        frame.Deaktivieren(false);
        engine().IB_TransactionVorgang.rollback();
    }
}

// Types a new street and name over a taken customer, ticks the saving box and ends the frame with
// Deaktivieren(true). Each case then compares the three master streets and the customer's folder
// with what was ticked.
TEST_F(AdresseingabeTest, TheSelectionQuestionUpdatesExactlyTheChosenMasterAddresses)
{
    // Customer 501 has three different streets (Ring 1, Hof 3, Gasse 2), so the program must ask
    // which to change. Customer 504 has Allee 1 in all three; there the change goes to all of them
    // without asking. The folder follows the main address: it stays put when just the delivery
    // address is ticked.
    struct Fall
    {
        const char* name;
        int kunde;
        QStringList haken; // ticked in "Adressenauswahl"; empty: no question expected
        bool frage;
        bool haupt, liefer, rechnung, ordnerUmbenannt;
    } faelle[] = {
        { "nothing ticked", 501, {}, true, false, false, false, false },
        { "only this document", 501, { QStringLiteral("CheckBoxNurVorgang") }, true, false, false, false, false },
        { "delivery address", 501, { QStringLiteral("CheckBoxLieferadresse") }, true, false, true, false, false },
        { "all three", 501,
            { QStringLiteral("CheckBoxHauptadresse"), QStringLiteral("CheckBoxLieferadresse"),
                QStringLiteral("CheckBoxRechnungsadresse") },
            true, true, true, true, true },
        { "equal addresses without a question", 504, {}, false, true, true, true, true },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QString nummer = QString::number(f.kunde);
        const QString alterName = f.kunde == 501 ? QStringLiteral("Kunde GmbH") : QStringLiteral("Gleich KG");
        // The folder path is built from number and name, so changing the name to "Neu AG" gives a
        // second path. The test works out both to see whether the folder moved.
        const QString altOrdner = KundenDokumenteOrdner(Global->Pfade->Dokumente, 0, nummer, alterName);
        const QString neuOrdner = KundenDokumenteOrdner(Global->Pfade->Dokumente, 0, nummer, QStringLiteral("Neu AG"));
        // A new folder left from before would make the later check pass without a rename, so it is
        // removed. The old one must exist, or there would be nothing to rename.
        QDir(neuOrdner).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(altOrdner));

        fb::Query& kopf = dokument(vaAuftrag);
        TFrameVorgangAdresseingabe frame;
        frame.show();
        frame.Aktivieren(0);
        frame.KundenUebernehmen(f.kunde, true);
        // Despite its name the helper works on any edit; here it types the street and reports it
        // as finished.
        nameEingeben(frame.wwDBEditStrasseFirma, QStringLiteral("Neue Straße 5"));
        ueberschreiben(frame.wwDBEditNameFirma, QStringLiteral("Neu AG"));
        EXPECT_TRUE(frame.kundeGeaendert());
        ASSERT_TRUE(frame.CheckBoxKundeSpeichern->isEnabled());
        ui::test::click(frame.CheckBoxKundeSpeichern);

        // Declared ahead of Deaktivieren(true), which raises the question while it saves. The case
        // with equal addresses registers no handler, as no dialog is expected there.
        ui::test::ModalScript dialoge;
        if (f.frage)
            dialoge.on(QStringLiteral("FormAuswahlAdressenaenderung"), [&](QDialog& d) {
                for (const QString& h : f.haken)
                    ui::test::click(ui::test::find<QCheckBox>(d, h));
                aufnehmen(&d, QStringLiteral("adressenauswahl.png"));
                ui::test::trigger(d, QStringLiteral("ActionOK"));
            });
        // The result is 1 in each case, also when nothing is ticked or the change is meant for
        // this document alone: declining to update the master is not a failure.
        EXPECT_EQ(frame.Deaktivieren(true), 1);
        const QString sel = QStringLiteral("select * from BAS_CUSTOMERS where ID = ") + nummer;
        // One snapshot of the master row, taken before the clean-up below overwrites it, serves
        // all three street checks.
        const QVariantMap k = zeile(sel);
        // A street column counts as changed when it holds exactly the typed street. STREET,
        // DELSTREET and INVSTREET each stand for one of the three addresses.
        auto geaendert = [&](const char* spalte) {
            return k.value(QLatin1String(spalte)).toString() == QStringLiteral("Neue Straße 5");
        };
        EXPECT_EQ(geaendert("STREET"), f.haupt);
        EXPECT_EQ(geaendert("DELSTREET"), f.liefer);
        EXPECT_EQ(geaendert("INVSTREET"), f.rechnung);
        EXPECT_EQ(QDir(neuOrdner).exists(), f.ordnerUmbenannt);
        EXPECT_EQ(QDir(altOrdner).exists(), !f.ordnerUmbenannt);
        // the document keeps the address typed in any case
        EXPECT_EQ(feld(kopf, "STREET").toString(), QStringLiteral("Neue Straße 5"));
        engine().IB_TransactionVorgang.rollback();
        // Folders are outside the database and no rollback reaches them, so both paths are removed
        // by hand.
        QDir(altOrdner).removeRecursively();
        QDir(neuOrdner).removeRecursively();
        // Puts the master rows back for the next case. The streets of 501 must differ again and
        // those of 504 must be equal again, because that decides whether the question appears.
        sql(QStringLiteral(
            "update BAS_CUSTOMERS set NAME1 = '%1', STREET = 'Ring 1', DELSTREET = 'Hof 3', "
            "INVSTREET = 'Gasse 2' where ID = 501;"
            "update BAS_CUSTOMERS set NAME1 = 'Gleich KG', DELNAME1 = 'Gleich KG', INVNAME1 = "
            "'Gleich KG', STREET = 'Allee 1', DELSTREET = 'Allee 1', INVSTREET = 'Allee 1' where ID = 504")
                .arg(QStringLiteral("Kunde GmbH")));
    }
}

// Confirms the dialog with an empty name in both modes. Mode 0 accepts it and returns 1; mode 1
// refuses, and the cancel that follows returns 0.
TEST_F(AdresseingabeTest, TheDialogRequiresANameOnlyOutsideTheEditor)
{
    struct Fall
    {
        int modus;
        int ergebnis;
    } faelle[] = { { 1, 0 }, { 0, 1 } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.modus);
        fb::Query& kopf = dokument(vaLieferschein);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormAdresseAendern"), [&](QDialog& d) {
            auto* frame = ui::test::find<TFrameVorgangAdresseingabe>(d, QStringLiteral("FrameVorgangAdresseingabe"));
            // outside the editor the master data stay out of reach
            EXPECT_EQ(frame->RzURLLabelStammdaten->isEnabled(), f.modus == 0);
            EXPECT_EQ(frame->RzURLLabelFelderLeeren->isEnabled(), f.modus == 0);
            // In mode 0 this closes the dialog. In mode 1 it stays open and points to the missing
            // name with a balloon, so the handler has to cancel as well or the modal call would
            // not return.
            ui::test::trigger(d, QStringLiteral("ActionOK"));
            if (f.modus == 1) {
                EXPECT_TRUE(d.isVisible());
                // The script hands over a plain QDialog, while the balloon belongs to DialogBase.
                // The cast is unchecked and holds as long as the address form derives from that
                // class.
                auto* form = static_cast<ui::DialogBase*>(&d);
                EXPECT_TRUE(form->helpBalloon()->balloon()->isShowing());
                aufnehmen(&d, QStringLiteral("adresse-name-fehlt.png"));
                ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
            }
        });
        EXPECT_EQ(AdresseBearbeiten(f.modus, &kopf), f.ergebnis);
        engine().IB_TransactionVorgang.rollback();
    }
}

// Takes a customer first so that there is something to clear, then follows the clear link. Address
// and customer become null, while the terms depend on the kind: an order goes to 21 and 11, a
// quote stays at 22 and 12.
TEST_F(AdresseingabeTest, ClearingResetsTheTermsByTheirOptions)
{
    const QVariant leer;
    struct Fall
    {
        const char* name;
        TVorgangsart art;
        bool ohneOption6;
        QVariant lieferbedingung, zahlungsbedingung;
    } faelle[] = {
        { "order", vaAuftrag, false, 21, 11 },
        // the payment term is still option 7 when the row of option 6 is missing
        { "order without option 6", vaAuftrag, true, leer, 11 },
        { "quote keeps its terms", vaAngebot, false, 22, 12 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Nothing in the loop puts the row back, so the case that needs option 6 stands before
        // this one. The quote after it keeps its terms and does not depend on the option.
        if (f.ohneOption6)
            sql(QStringLiteral("delete from SYS_OPTIONS where ID = 6"));
        fb::Query& kopf = dokument(f.art);
        TFrameVorgangAdresseingabe frame;
        frame.show();
        frame.Aktivieren(0);
        frame.KundenUebernehmen(504, false);
        // Emitting the link's signal stands for a click on it.
        emit frame.RzURLLabelFelderLeeren->linkActivated(QStringLiteral("#"));
        EXPECT_TRUE(feld(kopf, "CUSTID").isNull());
        EXPECT_TRUE(feld(kopf, "NAME1").isNull());
        // The country is not emptied with the rest of the address but set to "A".
        EXPECT_EQ(feld(kopf, "COUNTRY").toString(), QStringLiteral("A"));
        // Compares the QVariants themselves. For a null column feld returns an empty QVariant, the
        // same as leer, so the missing option 6 is matched as null and not as 0.
        EXPECT_EQ(feld(kopf, "DELCONDITION"), f.lieferbedingung);
        EXPECT_EQ(feld(kopf, "PAYCONDITION"), f.zahlungsbedingung);
        EXPECT_FALSE(frame.ausStammdaten());
        // Without a customer the label shows a row of dashes in place of the number.
        EXPECT_EQ(frame.LabelKundennummer->text(), QStringLiteral("-------"));
        frame.Deaktivieren(false);
        engine().IB_TransactionVorgang.rollback();
    }
}

// Two customers differ in nothing but case and city, and the name is typed in a third spelling,
// "muster ag". Both must be offered, which shows that matching ignores case and that neither row
// hides the other.
TEST_F(AdresseingabeTest, CustomersDifferingInCaseBothAppearInTheMatch)
{
    sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (511, 511, 'Muster AG', 'Ulm');"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (512, 512, 'MUSTER AG', 'Bonn');"));
    struct Fall
    {
        const char* name;
        bool nehmen;
        int kunde;
    } faelle[] = { { "taken", true, 512 }, { "cancelled", false, TFrameVorgangAdresseingabe::kOhneStammdaten } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fb::Query& kopf = dokument(vaAuftrag);
        TFrameVorgangAdresseingabe frame;
        frame.show();
        frame.Aktivieren(0);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormMeldungKundenauswahl"), [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Kundenauswahl..."));
            auto* liste = ui::test::find<ui::GridView>(d, QStringLiteral("cxGridTrefferDBTableView1"));
            // A failed ASSERT leaves just this handler, not the test around it. It keeps the lines
            // below from working on a list without the two expected rows.
            ASSERT_EQ(ui::test::rowCount(liste), 2);
            if (!f.nehmen) {
                ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
                return;
            }
            aufnehmen(&d, QStringLiteral("kundenauswahl.png"));
            // The names are too alike to pick by, so the city decides: Bonn belongs to 512.
            ASSERT_TRUE(ui::test::focusRowWhere(liste, QStringLiteral("CITY"), QStringLiteral("Bonn")));
            ui::test::trigger(d, QStringLiteral("ActionUebernehmen"));
        });
        // The selection dialog opens and closes within this call, so the next line already sees
        // the outcome: 512 after taking, the marker for a typed customer after cancelling.
        nameEingeben(frame.wwDBEditNameFirma, QStringLiteral("muster ag"));
        EXPECT_EQ(feld(kopf, "CUSTID").toInt(), f.kunde);
        frame.Deaktivieren(false);
        engine().IB_TransactionVorgang.rollback();
    }
}

TEST_F(AdresseingabeTest, AFailedCustomerRollsBackToTheSavepointAndReleasesIt)
{
    fb::Query& kopf = dokument(vaRechnung);
    // Posting writes the header row, so the update in the replaced writer finds it, and it gives
    // the dataset a stored state to which later edits can be cancelled.
    kopf.post();
    // the writer fails after it wrote into the document transaction
    VorgangsMaskenDienste().KundenAnlegen = [this](fb::Transaction*, TKundenRecord&) {
        // The statement uses the document transaction on purpose: its change then lies after the
        // dialog's savepoint and must vanish when the dialog goes back to it.
        fb::Statement s(engine().Verbindung(), &engine().IB_TransactionVorgang);
        s.setSql(QStringLiteral("update MOV_INVOICES set NOTES = 'halb' where ID = 4101"));
        s.execute();
        // A negative number in place of a customer ID reports the failure; the same -1 is expected
        // from VorgangsadresseBearbeiten below.
        return -1;
    };
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Beim Speichern des Kunden ist ein Fehler aufgetreten."), ui::Ok);
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormAdresseAendern"), [&](QDialog& d) {
        auto* frame = ui::test::find<TFrameVorgangAdresseingabe>(d, QStringLiteral("FrameVorgangAdresseingabe"));
        nameEingeben(frame->wwDBEditNameFirma, QStringLiteral("Pleite GmbH"));
        ui::test::click(frame->CheckBoxKundeSpeichern);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(VorgangsadresseBearbeiten(), -1);
    // the header edits are cancelled and the writer's row is rolled back
    EXPECT_TRUE(feld(kopf, "NAME1").isNull());
    // Reads in the same, still open transaction. Going back to the savepoint must have removed the
    // note there; a reader in another transaction would not see uncommitted changes and could
    // prove nothing.
    fb::Cursor c(engine().Verbindung(), &engine().IB_TransactionVorgang);
    c.setSql(QStringLiteral("select NOTES from MOV_INVOICES where ID = 4101"));
    c.open();
    EXPECT_TRUE(c.fields(0).isNull());
    c.close();
    // the savepoint is gone
    EXPECT_ANY_THROW(engine().SavepointZuruecksetzen(QStringLiteral("FormAdresse")));
    engine().IB_TransactionVorgang.rollback();
}

// Switches from a chosen contact to a typed one and back with the same link. Its text tells which
// way it leads, and the contact chosen before, 601, must survive the detour.
TEST_F(AdresseingabeTest, NewContactAndBackRestoresTheChosenContact)
{
    // Customer 501 otherwise has kind 1, as the take-over test shows. The contact controls are
    // checked here for a customer of kind 0.
    sql(QStringLiteral("update BAS_CUSTOMERS set CUSTKIND = 0 where ID = 501"));
    fb::Query& kopf = dokument(vaAuftrag);
    TFrameVorgangAdresseingabe frame;
    frame.show();
    frame.Aktivieren(0);
    frame.KundenUebernehmen(501, true);
    EXPECT_EQ(feld(kopf, "CONTACTID").toInt(), 601);
    EXPECT_EQ(feld(kopf, "CONTACTNAME1").toString(), QStringLiteral("Auftrag"));
    // isHidden() tells whether the control itself was hidden, regardless of whether the frame
    // around it is on screen.
    EXPECT_FALSE(frame.wwDBLookupComboAnsprechpartner->isHidden());
    EXPECT_EQ(frame.RzURLLabelKontakt->linkText(), QStringLiteral("(neu...)"));

    // "(neu...)": a typed contact
    emit frame.RzURLLabelKontakt->linkActivated(QStringLiteral("#"));
    // A typed contact carries the same marker as a typed customer, and the name of the earlier
    // contact is emptied so that it does not mix with the new one.
    EXPECT_EQ(feld(kopf, "CONTACTID").toInt(), TFrameVorgangAdresseingabe::kOhneStammdaten);
    EXPECT_TRUE(feld(kopf, "CONTACTNAME1").isNull());
    EXPECT_FALSE(frame.wwDBEditNachnameKontakt->isHidden());
    EXPECT_EQ(frame.RzURLLabelKontakt->linkText(), QStringLiteral("(zurück)"));
    ueberschreiben(frame.wwDBComboBoxAnredeKontakt->lineEdit(), QStringLiteral("Herr"));
    ueberschreiben(frame.wwDBEditNachnameKontakt, QStringLiteral("Neumann"));
    // Both edits are filled first and then reported as finished, so the frame handles each with
    // the other's text already in place.
    emit frame.wwDBEditNachnameKontakt->editingFinished();
    emit frame.wwDBComboBoxAnredeKontakt->lineEdit()->editingFinished();
    EXPECT_TRUE(frame.kontaktGeaendert());
    frame.resize(500, 225);
    aufnehmen(&frame, QStringLiteral("adresse-neuer-kontakt.png"));

    // "(zurück)": the contact chosen before
    emit frame.RzURLLabelKontakt->linkActivated(QStringLiteral("#"));
    // Going back drops what was typed, including "Neumann", and the contact no longer counts as
    // changed.
    EXPECT_EQ(feld(kopf, "CONTACTID").toInt(), 601);
    EXPECT_FALSE(frame.kontaktGeaendert());
    EXPECT_FALSE(frame.wwDBLookupComboAnsprechpartner->isHidden());
    frame.Deaktivieren(false);
    engine().IB_TransactionVorgang.rollback();
}

// Saves a customer and his contact in one step. Both start as typed entries without a master row,
// and Deaktivieren(true) must leave real IDs for both in the header.
TEST_F(AdresseingabeTest, ATypedContactOfANewCustomerIsSavedWithIt)
{
    fb::Query& kopf = dokument(vaAuftrag);
    TFrameVorgangAdresseingabe frame;
    frame.show();
    frame.Aktivieren(0);
    nameEingeben(frame.wwDBEditNameFirma, QStringLiteral("Kontakt GmbH"));
    ueberschreiben(frame.wwDBComboBoxAnredeKontakt->lineEdit(), QStringLiteral("Frau"));
    emit frame.wwDBComboBoxAnredeKontakt->lineEdit()->editingFinished();
    ueberschreiben(frame.wwDBEditNachnameKontakt, QStringLiteral("Kontaktfrau"));
    ui::test::click(frame.CheckBoxKundeSpeichern);
    EXPECT_EQ(frame.Deaktivieren(true), 1);
    const int kunde = feld(kopf, "CUSTID").toInt();
    const int kontakt = feld(kopf, "CONTACTID").toInt();
    // ASSERT stops the test here, because the lookup below makes sense only with a contact ID that
    // was really assigned.
    ASSERT_GT(kunde, 0);
    ASSERT_GT(kontakt, 0);
    // CUSTID is the point of this check: the contact must belong to the customer created in the
    // same step, so the ID of the new customer has to be known when the contact is written.
    pruefen(zeile(QStringLiteral("select * from BAS_CUSTOMERS_CONTACTS where ID = %1").arg(kontakt)),
        { { "CUSTID", kunde }, { "CONTADDR", QStringLiteral("Frau") },
            { "CONTNAME1", QStringLiteral("Kontaktfrau") } });
    engine().IB_TransactionVorgang.rollback();
}

TEST_F(AdresseingabeTest, ADifferentDiscountIsAnnouncedOnlyAfterAnEarlierCustomer)
{
    sql(QStringLiteral("update BAS_CUSTOMERS set DISCOUNT = 3 where ID = 504"));
    // The returned header is not needed, but the call sets up the document on which the frame
    // works.
    dokument(vaAuftrag);
    TFrameVorgangAdresseingabe frame;
    frame.Aktivieren(0);
    {
        // no customer before: no warning
        ui::test::MessageScript boxen;
        // The inner block ends this message script before the next one begins, so the first
        // take-over is watched by itself. It also makes 501 the earlier customer that the second
        // one is compared with.
        frame.KundenUebernehmen(501, true);
        EXPECT_EQ(engine().KundeID, 501);
    }
    ui::test::MessageScript boxen;
    // Must be registered before 504 is taken, since the message appears during that call. The
    // discount of 3 set above for 504 gives it its reason.
    boxen.expect(QStringLiteral("hat einen voreingestellten Rabatt"), ui::Ok);
    frame.KundenUebernehmen(504, true);
    frame.Deaktivieren(false);
    engine().IB_TransactionVorgang.rollback();
}

// Enters three numbers: one that exists, one that is no integer and one that is an integer without
// a customer. The last two each bring a message of their own and leave the header without a
// customer.
TEST_F(AdresseingabeTest, ACustomerNumberIsTakenFromTheMaster)
{
    // The number edit is shown when this parameter is on, so it is set before the frames are
    // built. It is global and is switched off again after the loop so that later tests find it
    // unchanged.
    Global->Anwendungsparameter->SetEingabeKundennummer(true);
    struct Fall
    {
        const char* eingabe;
        const char* meldung; // empty: no message
        int kunde;
    } faelle[] = {
        { "504", "", 504 },
        { "12a", "Geben Sie bitte einen ganzzahligen Wert ein!", 0 },
        { "999", "Es wurde kein Kunde mit der Kundennummer: 999 gefunden!", 0 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.eingabe);
        fb::Query& kopf = dokument(vaAuftrag);
        TFrameVorgangAdresseingabe frame;
        frame.show();
        frame.Aktivieren(0);
        ASSERT_TRUE(frame.EditKundennummer->isVisibleTo(&frame));
        ui::test::MessageScript boxen;
        // Looks at the first character: an empty text means that no message is expected. The
        // pointer itself must not be null.
        if (*f.meldung)
            boxen.expect(QLatin1String(f.meldung), ui::Ok);
        ueberschreiben(frame.EditKundennummer, QLatin1String(f.eingabe));
        emit frame.EditKundennummer->editingFinished();
        // For the refused entries CUSTID is null, which feld and toInt() turn into the expected 0.
        EXPECT_EQ(feld(kopf, "CUSTID").toInt(), f.kunde);
        frame.Deaktivieren(false);
        engine().IB_TransactionVorgang.rollback();
    }
    Global->Anwendungsparameter->SetEingabeKundennummer(false);
}

// F6 searches with the text as it stands in the edit; the test does not report the entry as
// finished beforehand. With a single match, 504 is taken directly, without a selection dialog.
TEST_F(AdresseingabeTest, F6InTheNameTakesTheOneMatchingCustomer)
{
    fb::Query& kopf = dokument(vaAuftrag);
    TFrameVorgangAdresseingabe frame;
    frame.show();
    frame.Aktivieren(0);
    ueberschreiben(frame.wwDBEditNameFirma, QStringLiteral("Gleich KG"));
    ui::test::pressKey(frame.wwDBEditNameFirma, Qt::Key_F6);
    EXPECT_EQ(feld(kopf, "CUSTID").toInt(), 504);
    // The city was not typed, so it shows that the whole address came from the master and not just
    // the ID.
    EXPECT_EQ(feld(kopf, "CITY").toString(), QStringLiteral("Berlin"));
    frame.Deaktivieren(false);
    engine().IB_TransactionVorgang.rollback();
}
