// "Meine Firma" the way a new user fills it in the assembled program, on the firm's own
// database that scripts/run-velmaro.sh makes with velmaro-dbtool create --user: log in to
// "Meine Firma", the set-up wizard of the empty company closed, "Meine Firma" opened from the
// main window, the required company fields typed, OK. The dialog must close without a
// message (the default payment and delivery terms of the settings page come from the
// created database); the database is read with SQL afterwards, the header of the main
// window must show the name at once, and a new quote printed to PDF must carry it in its
// letterhead (read back with pdftotext). A second change of the name reaches the header at
// once as well; the letterhead keeps its own name (LAYOUT_COMPANYNAME), which the company
// data fill only while the letter paper has never been filled.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/settings/uFirmendatenSeite.h"

#include "platform/ui/core/StdDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

using namespace programmweg;

namespace {

class MeineFirmaWegTest : public ProgrammWegTest
{
protected:
    void SetUp() override
    {
        ProgrammWegTest::SetUp();
        if (HasFatalFailure())
            return;
        eigeneFirmaWaehlen();
    }
};

} // namespace

TEST_F(MeineFirmaWegTest, CompanyDataOfAFreshDatabaseShowAtOnceInTheHeaderAndTheLetterhead)
{
    QString firma = S("Lindner Werkzeugbau GmbH");
    bool firmaGespeichert = false;
    int firmaGeoeffnet = 0;
    dialoge[S("FO_KonfigurationFirmendaten01")] = [&](QDialog& d) {
        ++firmaGeoeffnet;
        auto* seite = d.findChild<TFirmendatenSeite*>(S("FirmendatenSeite"));
        ASSERT_TRUE(seite);
        feldTippen(seite->EditFirmenname, firma);
        if (firmaGeoeffnet == 1) {
            feldTippen(seite->EditArt, S("GmbH"));
            feldTippen(seite->EditStrasse, S("Hauptstraße 1"));
            feldTippen(seite->EditPLZ, S("77654"));
            feldTippen(seite->EditOrt, S("Offenburg"));
        }
        ui::test::grabTo(&d, ausgabe("meinefirma", S("meine-firma-%1.png").arg(firmaGeoeffnet)));
        ui::test::trigger(d, S("Action_OK"));
        ui::test::processEvents();
        firmaGespeichert = !d.isVisible();
    };
    // a new quote shown in its page view and written to PDF, then dropped
    QString pdf;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        ui::test::processEvents();
        TFrameVorgangAdresseingabe& a = *f.FrameVorgangAdresseingabe1;
        ui::test::typeInto(a.wwDBEditNameFirma, S("Bäckerei Roth"));
        ui::test::pressKey(a.wwDBEditNameFirma, Qt::Key_Tab);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        ui::test::grabTo(&d, ausgabe("meinefirma", QFileInfo(pdf).baseName() + S(".png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionAbbrechen"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);
    // the quote typed into is dropped: "Abbrechen" asks, No keeps nothing
    antworten = { { S("Sie haben Änderungen an den aktuellen Daten vorgenommen"), ui::No } };
    const auto neuesAngebot = [&](TFormMain& haupt, const char* name) {
        pdf = ausgabe("meinefirma", S(name));
        QFile::remove(pdf);
        ASSERT_TRUE(ui::test::trigger(haupt, S("ActionAngebote")));
        ui::test::processEvents(20);
        QAction* neu = sichtbareAktion(haupt, S("ActionNeu"));
        ASSERT_TRUE(neu);
        neu->trigger();
        ui::test::processEvents(20);
    };

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    // the empty company of a new database: the set-up wizard is offered first
    EXPECT_TRUE(fenster.contains(S("FO_KonfigurationFirmendatenAssistent01"))) << fenster.join(S(", ")).toStdString();
    auto* kopf = haupt->findChild<QLabel*>(S("LabelKopf"));
    ASSERT_TRUE(kopf);

    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionMeineFirma")));
    ui::test::processEvents(20);
    EXPECT_TRUE(firmaGespeichert) << protokoll().toStdString();
    // the header of the main window shows the company at once
    EXPECT_EQ(kopf->text().trimmed(), firma) << protokoll().toStdString();
    ui::test::grabTo(haupt, ausgabe("meinefirma", S("hauptfenster-1.png")));
    neuesAngebot(*haupt, "angebot-1.pdf");
    const QString erstesAngebot = pdf;

    // the name changed once more
    const QString ersteFirma = firma;
    firma = S("Lindner Präzisionstechnik GmbH");
    firmaGespeichert = false;
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionMeineFirma")));
    ui::test::processEvents(20);
    EXPECT_TRUE(firmaGespeichert) << protokoll().toStdString();
    EXPECT_EQ(kopf->text().trimmed(), firma);
    ui::test::grabTo(haupt, ausgabe("meinefirma", S("hauptfenster-2.png")));
    neuesAngebot(*haupt, "angebot-2.pdf");
    const QString zweitesAngebot = pdf;
    beenden();

    const std::string log = protokoll().toStdString();
    EXPECT_EQ(firmaGeoeffnet, 2) << log;
    EXPECT_FALSE(protokoll().contains(S("darf nicht leer sein"))) << log;

    // the company row as saved: the second name, the letter paper filled once from the first
    const QVariantList firmaZeile = zeile(S("select NAME1, COMPANYKIND, STREET, ZIPCODE, CITY, LAYOUT_COMPANYNAME, "
                                            "LAYOUT_EDITED, LAYOUT_ADDRESSROW from BAS_COMPANY where ID = 1"));
    ASSERT_EQ(firmaZeile.size(), 8) << log;
    EXPECT_EQ(firmaZeile[0].toString(), firma);
    EXPECT_EQ(firmaZeile[1].toString(), S("GmbH"));
    EXPECT_EQ(firmaZeile[2].toString(), S("Hauptstraße 1"));
    EXPECT_EQ(firmaZeile[3].toString(), S("77654"));
    EXPECT_EQ(firmaZeile[4].toString(), S("Offenburg"));
    EXPECT_EQ(firmaZeile[5].toString(), ersteFirma);
    EXPECT_EQ(firmaZeile[6].toInt(), 1);
    EXPECT_EQ(firmaZeile[7].toString(), ersteFirma + S(" - Hauptstraße 1 - 77654 Offenburg"));

    // the quotes as the customer reads them: the letterhead of the company row
    for (const QString& datei : { erstesAngebot, zweitesAngebot }) {
        SCOPED_TRACE(datei.toStdString());
        ASSERT_TRUE(QFile::exists(datei)) << fenster.join(S(", ")).toStdString() << "\n" << log;
        const QString gelesen = pdfText(datei);
        EXPECT_TRUE(gelesen.contains(ersteFirma + S(" - Hauptstraße 1 - 77654 Offenburg"))) << gelesen.toStdString();
        EXPECT_TRUE(gelesen.contains(S("Bäckerei Roth"))) << gelesen.toStdString();
    }
}
