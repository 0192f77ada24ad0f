// Reference data the way a user adds it in the assembled program on the sample database and
// then uses it: "Stammdaten > Weitere > Auftragsarten..." a new order type typed into the
// list and closed, "Zahlungsbedingungen..." a new term on invoice with its text for quotes,
// "Lieferbedingungen..." a new delivery term with its text for quotes, "Länder..." a new
// country with code and name; then a new quote for a typed address in that country with the
// three new entries chosen in its header, saved and written to PDF. The rows and the quote
// are read with SQL afterwards, the PDF with pdftotext (the term texts for quotes print).
// Before that, the article list must show price, unit and purchase price of the sample articles.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/header/uFrameVorgangsKopfDaten.h"
#include "velmaro/partners/uFormStammdatenLieferbedingungen.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"
#include "velmaro/partners/uFormStammdatenZahlungsarten.h"

#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/widgets/PageControl.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace programmweg;

namespace {

class StammdatenWegTest : public ProgrammWegTest
{
};

// a new row typed into a reference list: New, each cell typed and confirmed, then Schließen
void listeFuellen(QDialog& d, const std::vector<std::pair<const char*, QString>>& zellen)
{
    auto& f = static_cast<TFormStammdatenTabelle&>(d);
    ASSERT_TRUE(ui::test::trigger(d, S("ActionNeu")));
    ui::test::processEvents();
    const int zeile = f.GridView->focusedRow();
    for (const auto& [spalte, text] : zellen)
        zelleTippen(*f.GridView, zeile, spalte, text);
    ui::test::trigger(d, S("ActionSchliessen"));
}

// a choice in a look-up box as a user makes it: the list dropped down, the entry picked, Enter
void waehlen(QWidget& fenster, const QString& namensanfang, const QString& text)
{
    ui::LookupCombo* box = nullptr;
    for (auto* c : fenster.findChildren<ui::LookupCombo*>())
        if (c->objectName().startsWith(namensanfang) && c->isVisible())
            box = c;
    ASSERT_TRUE(box) << namensanfang.toStdString();
    QStringList eintraege;
    for (int i = 0; i < box->count(); ++i)
        eintraege << box->itemText(i);
    const int eintrag = box->findText(text);
    ASSERT_GE(eintrag, 0) << namensanfang.toStdString() << ": " << eintraege.join(S(" | ")).toStdString();
    box->setFocus();
    box->showPopup();
    ui::test::processEvents();
    QAbstractItemView* liste = box->view();
    liste->setCurrentIndex(liste->model()->index(eintrag, box->modelColumn()));
    ui::test::pressKey(liste, Qt::Key_Return);
    ui::test::processEvents();
    if (liste->isVisible())
        box->hidePopup();
    EXPECT_EQ(box->currentText(), text) << namensanfang.toStdString();
}

} // namespace

TEST_F(StammdatenWegTest, NewOrderTypeTermsAndCountryAreSavedAndUsedOnAQuote)
{
    const QString auftragsart = S("Wartungsvertrag");
    const QString zahlung = S("14 Tage netto");
    const QString zahlungsText = S("Zahlbar innerhalb von 14 Tagen ohne Abzug.");
    const QString lieferung = S("frei Baustelle");
    const QString lieferText = S("Lieferung frei Baustelle.");
    dialoge[S("FormStammdatenAuftragsarten")] = [&](QDialog& d) { listeFuellen(d, { { "LABEL", auftragsart } }); };
    dialoge[S("FormStammdatenLaender")] = [&](QDialog& d) {
        listeFuellen(d, { { "CODE", S("LT") }, { "COUNTRY", S("Litauen") } });
    };
    dialoge[S("FormStammdatenZahlungsarten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormStammdatenZahlungsarten&>(d);
        EXPECT_TRUE(f.ArtZeigen(zbDebitorisch));
        ASSERT_TRUE(ui::test::trigger(d, S("ActionNeu")));
        QLineEdit* name = f.DBEditName[zbDebitorisch - 1];
        name->selectAll();
        ui::test::typeInto(name, zahlung);
        ui::test::pressKey(name, Qt::Key_Tab);
        f.PageControlTexte->setActivePageIndex(0);
        ui::test::typeInto(f.DBMemoText[0], zahlungsText);
        ui::test::grabTo(&d, ausgabe("stammdaten", S("zahlungsbedingung.png")));
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S("FormStammdatenLieferbedingungen")] = [&](QDialog& d) {
        auto& f = static_cast<TFormStammdatenLieferbedingungen&>(d);
        ASSERT_TRUE(ui::test::trigger(d, S("ActionNeu")));
        ui::test::typeInto(f.DBEditName, lieferung);
        ui::test::pressKey(f.DBEditName, Qt::Key_Tab);
        ui::test::typeInto(f.DBMemoAngebot, lieferText);
        ui::test::grabTo(&d, ausgabe("stammdaten", S("lieferbedingung.png")));
        ui::test::trigger(d, S("ActionOK"));
    };
    // the quote: a typed address in the new country, the new entries in its header, written to
    // PDF and saved
    QString pdf = ausgabe("stammdaten", S("angebot.pdf"));
    bool angebotGesehen = false;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        angebotGesehen = true;
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        ui::test::processEvents();
        TFrameVorgangAdresseingabe& a = *f.FrameVorgangAdresseingabe1;
        ui::test::typeInto(a.wwDBEditNameFirma, S("Baltic Timber UAB"));
        ui::test::pressKey(a.wwDBEditNameFirma, Qt::Key_Tab);
        ui::test::typeInto(a.wwDBEditOrtFirma, S("Vilnius"));
        ui::test::pressKey(a.wwDBEditOrtFirma, Qt::Key_Tab);
        waehlen(*f.FrameVorgangAdresseingabe1, S("wwDBLookupComboLandFirma"), S("LT"));
        waehlen(*f.FrameVorgangsKopfDaten1, S("wwDBLookupComboAuftragsart"), auftragsart);
        waehlen(*f.FrameVorgangsKopfDaten1, S("wwDBLookupComboZahlungsbedingung"), zahlung);
        waehlen(*f.FrameVorgangsKopfDaten1, S("wwDBLookupComboLieferbedingung"), lieferung);
        ui::test::grabTo(&d, ausgabe("stammdaten", S("angebot-eingabe.png")));
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        ui::test::grabTo(&d, ausgabe("stammdaten", S("angebot.png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    // the article list shows price, unit and purchase price of the sample articles
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionArtikel")));
    ui::test::processEvents(20);
    QStringList artikel;
    for (auto* view : haupt->findChildren<ui::GridView*>(S("cxGrid1DBTableViewArtikel")))
        if (view->isVisible())
            for (int r = 0; r < view->viewRowCount(); ++r)
                if (view->cellValue(r, S("ARTNO")).toString() == S("SCH-M6"))
                    for (const char* spalte : { "PRICE", "UNIT", "PURCHASEPRICE" })
                        artikel << view->cellText(r, S(spalte));
    ui::test::grabTo(haupt, ausgabe("stammdaten", S("artikel.png")));
    ASSERT_EQ(artikel.size(), 3) << protokoll().toStdString();
    EXPECT_TRUE(artikel[0].startsWith(S("0,25"))) << artikel[0].toStdString();
    EXPECT_EQ(artikel[1], S("Stk."));
    EXPECT_TRUE(artikel[2].startsWith(S("0,10"))) << artikel[2].toStdString();
    for (const char* aktion :
        { "Auftragsarten1", "ActionZahlungsbedingungen", "ActionLieferbedingungen", "ActionLaender" }) {
        EXPECT_TRUE(ui::test::trigger(*haupt, S(aktion))) << aktion;
        ui::test::processEvents(20);
    }
    ASSERT_TRUE(neuInListe(*haupt, "ActionAngebote")) << protokoll().toStdString();
    beenden();
    const std::string log = protokoll().toStdString();
    EXPECT_TRUE(angebotGesehen) << fenster.join(S(", ")).toStdString() << "\n" << log;

    // the new rows
    const QVariantList art = zeile(S("select ID from SUP_ORDERCATEGORIES where LABEL = '%1'").arg(auftragsart));
    ASSERT_EQ(art.size(), 1) << log;
    const QVariantList bedingung
        = zeile(S("select ID, KIND, TEXT_OFFER from SUP_PAYCONDITIONS where LABEL = '%1'").arg(zahlung));
    ASSERT_EQ(bedingung.size(), 3) << log;
    EXPECT_EQ(bedingung[1].toInt(), int(zbDebitorisch));
    EXPECT_EQ(bedingung[2].toString(), zahlungsText);
    const QVariantList liefer
        = zeile(S("select ID, TEXT_OFFER from SUP_DELCONDITIONS where LABEL = '%1'").arg(lieferung));
    ASSERT_EQ(liefer.size(), 2) << log;
    EXPECT_EQ(liefer[1].toString(), lieferText);
    EXPECT_EQ(zeile(S("select COUNTRY from SUP_COUNTRIES where CODE = 'LT'")).value(0).toString(), S("Litauen"));

    // the quote uses them
    const QVariantList angebot = zeile(S("select ORDERCATEGORY, PAYCONDITION, DELCONDITION, COUNTRY, ORDERNO from "
                                         "MOV_ORDERS where ORDERTYPE = 1 and NAME1 = 'Baltic Timber UAB'"));
    ASSERT_EQ(angebot.size(), 5) << log;
    EXPECT_EQ(angebot[0].toInt(), art[0].toInt());
    EXPECT_EQ(angebot[1].toInt(), bedingung[0].toInt());
    EXPECT_EQ(angebot[2].toInt(), liefer[0].toInt());
    EXPECT_EQ(angebot[3].toString(), S("LT"));

    // the quote as the customer reads it
    ASSERT_TRUE(QFile::exists(pdf)) << log;
    const QString gelesen = pdfText(pdf);
    for (const QString& soll : { S("Baltic Timber UAB"), S("Vilnius"), zahlungsText, lieferText })
        EXPECT_TRUE(gelesen.contains(soll)) << soll.toStdString() << "\n" << gelesen.toStdString();
}
