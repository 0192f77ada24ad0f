// What a customer reads on the firm's letters, the way a user writes them in the assembled
// program; the PDF files are read back with pdftotext.
//   - the firm's own new database with a bank account of the firm: the set-up wizard filled
//     and finished, then a new quote printed: the letterhead's footer names the account
//   - the issued sample invoice opened from "Rechnungen" and exported again: the program says
//     that it prints on today's letter paper
// Each case starts the program once, so each runs in a process of its own.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/settings/uFirmendatenSeite.h"

#include "platform/ui/core/StdDialogs.h"

#include <QAbstractButton>
#include <QWizard>

using namespace programmweg;

namespace {

// Each case scripts its dialogs before the program runs: it stores a lambda in dialoge under a
// dialog's name, then starten() and a triggered list action bring the dialogs up and the lambdas
// fill and close them. The lambdas hand their findings back through locals captured by reference,
// so those locals have to live until beenden(). Only after beenden() are the log, the database
// rows and the exported PDF checked.
class BriefWegTest : public ProgrammWegTest
{
};

} // namespace

// Follows the account from the table to paper in two steps: first the footer stored in
// BAS_COMPANY, then the text of the printed quote. A failure therefore shows whether the footer
// was not stored or not printed. The account row is inserted before starten(), because the wizard
// already runs during the start.
TEST_F(BriefWegTest, TheWizardsLetterheadNamesTheFirmsBankAccount)
{
    eigeneFirmaWaehlen();
    // A fatal assertion inside a called function leaves only that function, so the case has to
    // stop itself here.
    if (HasFatalFailure())
        return;
    // the firm's account, as "Eigene Bankkonten einrichten..." keeps it
    aendern(S("insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, LOCATION, CUSTID, STATE, KIND, OPERATIONKIND, LABEL, "
              "CUSTNAME, CUSTACCNO, BANKNAME, BANKCODE, DEBITONCE, EDITUSER, EDITDATE) values (9001, 1000, -100, 1, 2, "
              "1, 'Geschäftskonto', 'Lindner Werkzeugbau', '1234567890', 'Sparkasse Offenburg', '66450050', 0, -100, "
              "current_timestamp)"));

    // Stays false if the wizard never appears, if an assertion leaves the lambda early or if the
    // wizard is still visible after Finish; the check after starten() reports all three.
    bool fertig = false;
    dialoge[S("FO_KonfigurationFirmendatenAssistent01")] = [&](QDialog& dlg) {
        auto& w = static_cast<QWizard&>(dlg);
        auto* seite = w.findChild<TFirmendatenSeite*>(S("FirmendatenSeite"));
        ASSERT_TRUE(seite);
        // Goes forward only until the company page shows, at most five pages, so a wizard that
        // refuses to advance ends in the assertion below and not in an endless loop.
        for (int schritt = 0; schritt < 5 && !seite->isVisible(); ++schritt) {
            w.next();
            ui::test::processEvents();
        }
        ASSERT_TRUE(seite->isVisible());
        feldTippen(seite->EditFirmenname, S("Lindner Werkzeugbau"));
        feldTippen(seite->EditArt, S("GmbH"));
        feldTippen(seite->EditStrasse, S("Hauptstraße 1"));
        feldTippen(seite->EditPLZ, S("77654"));
        feldTippen(seite->EditOrt, S("Offenburg"));
        w.next();
        ui::test::processEvents();
        ui::test::grabTo(&dlg, ausgabe("brief", S("assistent-bank.png")));
        w.button(QWizard::FinishButton)->click();
        ui::test::processEvents();
        fertig = !dlg.isVisible();
    };
    QString pdf = ausgabe("brief", S("angebot-briefpapier.pdf"));
    // A PDF left by an earlier run would satisfy the existence check even if nothing was exported
    // now.
    QFile::remove(pdf);
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& dlg) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(dlg);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        ui::test::processEvents();
        TFrameVorgangAdresseingabe& a = *f.FrameVorgangAdresseingabe1;
        ui::test::typeInto(a.wwDBEditNameFirma, S("Bäckerei Roth"));
        // Tab takes the focus out of the name field, so the entry is finished before the page
        // changes to the print view.
        ui::test::pressKey(a.wwDBEditNameFirma, Qt::Key_Tab);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        ui::test::grabTo(&dlg, ausgabe("brief", S("angebot-briefpapier.png")));
        EXPECT_TRUE(ui::test::trigger(dlg, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(dlg, S("ActionAbbrechen"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    EXPECT_TRUE(fertig) << protokoll().toStdString();
    ASSERT_TRUE(neuInListe(*haupt, "ActionAngebote")) << protokoll().toStdString();
    beenden();
    const std::string log = protokoll().toStdString();

    const QVariantList fuss = zeile(S("select LAYOUT_FOOTER_LEFT, LAYOUT_EDITED from BAS_COMPANY where ID = 1"));
    // Guards the two index accesses below if the query gives no row.
    ASSERT_EQ(fuss.size(), 2) << log;
    EXPECT_EQ(fuss[1].toInt(), 1);
    EXPECT_TRUE(fuss[0].toString().contains(S("Konto: 1234567890, BLZ: 66450050"))) << fuss[0].toString().toStdString();
    ASSERT_TRUE(QFile::exists(pdf)) << fenster.join(S(", ")).toStdString() << "\n" << log;
    const QString gelesen = pdfText(pdf);
    EXPECT_TRUE(gelesen.contains(S("Bankverbindung: Sparkasse Offenburg"))) << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(S("Konto: 1234567890, BLZ: 66450050"))) << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(S("Lindner Werkzeugbau"))) << gelesen.toStdString();
}

TEST_F(BriefWegTest, AnIssuedInvoiceOutputAgainSaysItPrintsOnTodaysLetterPaper)
{
    // The case needs the invoice in this state. If the row is missing, value(0) yields an invalid
    // QVariant and toInt() gives 0, so that fails here too.
    ASSERT_EQ(zeile(S("select LOCKED from MOV_INVOICES where ID = 1")).value(0).toInt(), 10);
    // the sample invoice names no order type, which every output asks for
    aendern(S("update MOV_INVOICES set ORDERCATEGORY = (select min(ID) from SUP_ORDERCATEGORIES) where ID = 1"));
    QString pdf = ausgabe("brief", S("rechnung-erneut.pdf"));
    QFile::remove(pdf);
    // Message counts around the export; -1 means the editor's lambda never got that far. With 3
    // messages before and 5 after, mid(3, 2) picks entries 3 and 4, so a message shown at another
    // time cannot pass the check.
    qsizetype vorAusgabe = -1, nachAusgabe = -1;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        vorAusgabe = meldungen.size();
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        nachAusgabe = meldungen.size();
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        // If OK leaves the editor open, it is cancelled, so the case does not depend on the
        // invoice being accepted.
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(rahmenZeigen(*haupt, "ActionRechnungen"));
    ui::GridView* liste = nullptr;
    // focusKey(1) both tests for the invoice with ID 1 and moves the focus to it, which the edit
    // action below relies on. Visibility is asked first, so hidden grids keep their focused row.
    for (auto* v : haupt->findChildren<ui::GridView*>())
        if (v->isVisible() && v->focusKey(1))
            liste = v;
    ASSERT_TRUE(liste) << protokoll().toStdString();
    QAction* bearbeiten = sichtbareAktion(*haupt, S("ActionBearbeiten"));
    ASSERT_TRUE(bearbeiten);
    bearbeiten->trigger();
    ui::test::processEvents(20);
    beenden();
    const std::string log = protokoll().toStdString();

    // Has to be fatal: with -1 the slice below would not describe the export.
    ASSERT_GE(vorAusgabe, 0) << fenster.join(S(", ")).toStdString() << "\n" << log;
    const QStringList beiAusgabe = meldungen.mid(vorAusgabe, nachAusgabe - vorAusgabe);
    EXPECT_TRUE(beiAusgabe.join(S("\n")).contains(S("Sie wird mit dem heutigen Briefpapier gedruckt"))) << log;
    EXPECT_TRUE(QFile::exists(pdf)) << log;
}
