// What a user reaches only through the assembled program, on a program folder that
// scripts/run-velmaro.sh sets up with the sample database: the hooks one subsystem leaves to
// a later one, each tried where the user meets it. Every case starts the program once, so
// each runs in a process of its own (one test per case in the test command).
//   - the calendar's entry dialog finds a customer, goes to him and opens the invoice of an entry
//   - the service console's "setcustpaykind" sets the customers' payment terms
//   - "Datenbank reorganisieren" runs for the one user logged in, after documents were saved
//   - the customer list: the menu named after it holds the list's entries, a double-click on
//     a row opens the customer
//   - the supplier list's assigned articles open in the article form
//   - a purchase order sent as a PDF file is issued by it and received partly, then completely
//   - branding 3: the ELSTER preview ("Vorschau und ggf. Ausdruck") shows the form
//   - "Daten sichern..." and "Daten wiederherstellen..." run the tools the run command installed
//   - a document's article picker and the web-shop article assignment create a new article in
//     the article form
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/bookkeeping/taxforms/uFormSteuerVordruckAnzeigen.h"
#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/core/commands/uFormMorvikService.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/lines/uFormArtikelAuswahlFuerVorgaenge.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/interchange/uFormArtikelzuordnungWebshop.h"
#include "velmaro/partners/uFormKundenSuche.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include "platform/report/layout/RenderedDocument.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "platform/ui/widgets/PageControl.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWizard>

#include <fcntl.h>

using namespace programmweg;

namespace {

class ProgrammPfadeTest : public ProgrammWegTest
{
protected:
    // the program folder in another branding
    void branding(int nummer)
    {
        const QString ini = QDir(QString::fromStdString(ordner.str())).filePath(rtl::executableName() + S(".ini"));
        WriteINI(ini, S("System Configuration"), S("Edition"), QString::number(nummer));
    }

    // types a purchase order for a typed supplier with one line into the order window
    static void bestellungTippen(
        TFormBestellungen& f, const QString& lieferant, const QString& artikel, const QString& menge)
    {
        f.PageControl->setCurrentIndex(1);
        ui::test::processEvents();
        ui::test::typeInto(f.FrameBestellungAdresseingabe1->EditFirmenname, lieferant);
        ui::test::pressKey(f.FrameBestellungAdresseingabe1->EditFirmenname, Qt::Key_Tab);
        ui::GridView* view = f.FrameBestellungPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1;
        const QModelIndex zelle = view->viewIndex(0, view->columnIndex(S("ARTNO")));
        view->setCurrentIndex(zelle);
        view->edit(zelle);
        auto* edit = view->findChild<QLineEdit*>(S("EditArtikelnummer"));
        ASSERT_TRUE(edit) << "no article cell editor";
        ui::test::typeInto(edit, artikel);
        ui::test::pressKey(edit, Qt::Key_Return);
        ui::test::processEvents();
        zelleTippen(*view, 0, "AMOUNT", menge);
    }

    static void doppelklick(ui::GridView& view, int zeile, const char* spalte)
    {
        const QRect zelle = view.visualRect(view.viewIndex(zeile, view.columnIndex(S(spalte))));
        QMouseEvent klick(QEvent::MouseButtonDblClick, zelle.center(), view.viewport()->mapToGlobal(zelle.center()),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &klick);
        ui::test::processEvents(20);
    }
};

} // namespace

// The entry dialog of the calendar: "Kunden zuordnen..." picks the customer in the partner
// search, "Gehe zu Kunde" brings the customer list with him, and the entry of the sample
// invoice opens that invoice ("Rechnung öffnen...").
TEST_F(ProgrammPfadeTest, TheCalendarFindsPartnersAndOpensDocuments)
{
    QString zugeordnet;
    dialoge[S("FormKundenSuche")] = [&](QDialog& d) {
        auto& f = static_cast<TFormKundenSuche&>(d);
        ASSERT_TRUE(ui::test::focusRowWhere(f.view(), S("NAME1"), S("Gärtnerei Maier")));
        ui::test::trigger(d, S("ActionUebernehmen"));
    };
    QString rechnungsTitel;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        rechnungsTitel = d.windowTitle();
        ui::test::grabTo(&d, ausgabe("programmpfade", S("kalender-rechnung.png")));
        ui::test::trigger(d, S("ActionAbbrechen"));
    };
    int eintraege = 0;
    dialoge[S("FormKalenderEintrag")] = [&](QDialog& d) {
        auto& f = static_cast<calendar::TFormKalenderEintrag&>(d);
        if (eintraege++ == 0) {
            // a new entry: its customer from the search, then to his list
            ui::test::typeInto(ui::test::find<QLineEdit>(d, S("teSubject")), S("Rückruf"));
            EXPECT_TRUE(ui::test::trigger(d, S("ActionKundensuche")));
            ui::test::processEvents();
            zugeordnet = ui::test::find<QLineEdit>(d, S("cxTextEditKunde"))->text();
            ui::test::grabTo(&d, ausgabe("programmpfade", S("kalender-kunde.png")));
            EXPECT_TRUE(ui::test::trigger(d, S("ActionGehezuKunde")));
        } else {
            // the entry of the sample invoice
            EXPECT_TRUE(ui::test::trigger(d, S("ActionRechnung")));
        }
        ui::test::processEvents();
        if (d.isVisible())
            f.reject();
    };
    antworten = { { S("Änderungen"), ui::No } };
    const QVariantList rechnungsEintrag
        = zeile(S("select first 1 ID from MOV_CALENDARITEMS where INVID = 1 order by ID"));
    ASSERT_EQ(rechnungsEintrag.size(), 1) << "the sample invoice has no calendar entry";

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(neuInListe(*haupt, "ActionKalender")) << protokoll().toStdString();
    const short frameNachGeheZu = AktuelleFrameNummer;
    const int kundeNachGeheZu = FrameKunden() ? FrameKunden()->AktuelleID() : 0;
    calendar::cxShowEventEditorByID(rechnungsEintrag[0].toInt());
    ui::test::processEvents(20);
    beenden();

    const std::string log = protokoll().toStdString();
    EXPECT_FALSE(protokoll().contains(S("nicht integriert"))) << log;
    EXPECT_EQ(zugeordnet, S("Gärtnerei Maier")) << log;
    EXPECT_EQ(frameNachGeheZu, 1) << log;
    EXPECT_EQ(kundeNachGeheZu, 2) << log;
    EXPECT_TRUE(rechnungsTitel.startsWith(S("Rechnungen"))) << rechnungsTitel.toStdString() << "\n" << log;
}

// "Direktfunktion" of the information dialog opens the service console; "setcustpaykind"
// gives each customer the payment term of his latest invoice.
TEST_F(ProgrammPfadeTest, TheServiceConsoleSetsTheCustomersPaymentTerms)
{
    // a payment term of its own on the sample invoice
    const int art = 901;
    aendern(S("insert into SUP_PAYCONDITIONS (ID, LABEL) values (901, '14 Tage netto')"));
    aendern(S("update MOV_INVOICES set PAYCONDITION = %1 where ID = 1").arg(art));
    aendern(S("update BAS_CUSTOMERS set PAYCONDITIONS = 0 where ID = 1"));

    dialoge[S("FormInfo")] = [&](QDialog& d) {
        auto* verweis = ui::test::find<QLabel>(d, S("RzURLLabel1"));
        ASSERT_TRUE(verweis);
        emit verweis->linkActivated(S("Direktfunktion"));
        ui::test::processEvents();
        d.reject();
    };
    dialoge[S("FormMorvikService")] = [&](QDialog& d) {
        auto& f = static_cast<TFormMorvikService&>(d);
        f.Edit1->setText(S("setcustpaykind"));
        f.Button1->click();
        ui::test::processEvents();
        d.reject();
    };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionInfo")));
    ui::test::processEvents(20);
    beenden();

    const std::string log = protokoll().toStdString();
    EXPECT_TRUE(meldungen.contains(S("Funktion erfolgreich... / Payconditions gesetzt."))) << log;
    EXPECT_EQ(zeile(S("select PAYCONDITIONS from BAS_CUSTOMERS where ID = 1")).value(0).toInt(), art) << log;
}

// The reorganisation is refused only for other users: after the program saved a document
// (its numbering keeps an attachment of its own) it still runs, and the rebuilt database
// holds the documents.
TEST_F(ProgrammPfadeTest, TheReorganisationRunsForTheOnlyUser)
{
    QString aktion;
    dialoge[S("FormBestellungen")] = [&](QDialog& d) {
        bestellungTippen(static_cast<TFormBestellungen&>(d), S("Eisenwaren Roth"), S("SCH-M6"), S("200"));
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };
    dialoge[S("FormDatenbankReorganisieren")] = [&](QDialog& d) {
        EXPECT_TRUE(ui::test::trigger(d, S("ActionStarten")));
        ui::test::processEvents();
        aktion = ui::test::find<QLabel>(d, S("LabelAktion"))->text();
        ui::test::grabTo(&d, ausgabe("programmpfade", S("reorganisation.png")));
        ui::test::trigger(d, S("ActionAbbrechen"));
    };
    const QVariantList vorher = zeile(S("select count(*) from MOV_PURCHASE"));
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(neuInListe(*haupt, "ActionBestellungen")) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionDatenbankReorganisieren")));
    ui::test::processEvents(20);
    // the program works on after the rebuild
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionKunden")));
    ui::test::processEvents(20);
    const int kunden = FrameKunden() ? ui::test::rowCount(FrameKunden()->GridViewListe) : -1;
    beenden();

    const std::string log = protokoll().toStdString();
    EXPECT_FALSE(protokoll().contains(S("Reorganisation nicht möglich"))) << log;
    EXPECT_EQ(aktion, S("Reorganisation beendet")) << log;
    EXPECT_EQ(kunden, 3) << log;
    EXPECT_EQ(zeile(S("select count(*) from MOV_PURCHASE")).value(0).toInt(), vorher.value(0).toInt() + 1) << log;
}

// The customer list: the main window's menu named after the list holds the list's own
// entries, and a double-click on a row opens that customer.
TEST_F(ProgrammPfadeTest, TheListMenuAndADoubleClickReachTheCustomer)
{
    QStringList geoeffnet;
    dialoge[S("FormKunden")] = [&](QDialog& d) {
        bool kunde = false;
        for (QLineEdit* e : d.findChildren<QLineEdit*>())
            kunde = kunde || e->text() == S("Schneider & Söhne KG");
        geoeffnet << (kunde ? S("Schneider & Söhne KG") : d.windowTitle());
        d.reject();
    };
    antworten = { { S("Änderungen"), ui::No } };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionKunden")));
    ui::test::processEvents(20);
    QMenu* liste = haupt->findChild<QMenu*>(S("MenuAktuelleAnsicht"));
    ASSERT_TRUE(liste);
    EXPECT_EQ(liste->title(), S("Kunden (3 Einträge)"));
    QStringList eintraege;
    for (QAction* a : liste->actions())
        if (!a->isSeparator())
            eintraege << a->text();
    EXPECT_TRUE(eintraege.contains(S("Bearbeiten..."))) << eintraege.join(S(", ")).toStdString();
    EXPECT_TRUE(eintraege.contains(S("Kundenstammblatt drucken..."))) << eintraege.join(S(", ")).toStdString();
    ui::GridView* view = FrameKunden() ? FrameKunden()->GridViewListe : nullptr;
    ASSERT_TRUE(view);
    int zeileSchneider = -1;
    for (int r = 0; r < view->viewRowCount(); ++r)
        if (view->cellText(r, S("NAME1")) == S("Schneider & Söhne KG"))
            zeileSchneider = r;
    ASSERT_GE(zeileSchneider, 0);
    view->focusRow(zeileSchneider);
    doppelklick(*view, zeileSchneider, "NAME1");
    // the menu's "Bearbeiten..." opens it too
    for (QAction* a : liste->actions())
        if (a->text() == S("Bearbeiten..."))
            a->trigger();
    ui::test::processEvents(20);
    beenden();

    EXPECT_EQ(geoeffnet.count(S("Schneider & Söhne KG")), 2) << geoeffnet.join(S(", ")).toStdString() << "\n"
                                                             << protokoll().toStdString();
}

// The supplier list's assigned articles: "Artikel bearbeiten..." and a double-click on the
// row open the article form.
TEST_F(ProgrammPfadeTest, TheSuppliersAssignedArticleOpensInTheArticleForm)
{
    // a supplier of the angle brackets
    aendern(S("insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (901, 70901, 'Beschläge Brandt KG')"));
    aendern(S("insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO) values (901, 2, 901, "
              "'WV-9090')"));
    QStringList artikel;
    dialoge[S("FormArtikel")] = [&](QDialog& d) {
        for (QLineEdit* e : d.findChildren<QLineEdit*>())
            if (e->text() == S("WIN-90"))
                artikel << e->text();
        ui::test::grabTo(&d, ausgabe("programmpfade", S("lieferant-artikel.png")));
        d.reject();
    };
    antworten = { { S("Änderungen"), ui::No } };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionLieferanten")));
    ui::test::processEvents(20);
    TFramePartnerListe* f = FrameLieferanten();
    ASSERT_TRUE(f);
    ASSERT_TRUE(ui::test::focusRowWhere(f->GridViewListe, S("NAME1"), S("Beschläge Brandt KG")));
    if (!f->Details->shown())
        f->ActionVorgaenge->trigger();
    f->PageControlDetails->tabBar()->setCurrentIndex(2);
    ui::test::processEvents(20);
    ASSERT_EQ(ui::test::rowCount(f->GridViewArtikel), 1);
    ASSERT_TRUE(f->ActionArtikelBearbeiten && f->ActionArtikelBearbeiten->isEnabled());
    f->ActionArtikelBearbeiten->trigger();
    ui::test::processEvents(20);
    doppelklick(*f->GridViewArtikel, 0, "ARTNO");
    ui::test::grabTo(haupt, ausgabe("programmpfade", S("lieferant-zugeordnete-artikel.png")));
    f->PageControlDetails->tabBar()->setCurrentIndex(0);
    beenden();

    EXPECT_EQ(artikel.size(), 2) << protokoll().toStdString();
}

namespace {

// the article form as a user fills it for a new article: the proposed number kept, a
// description typed, OK; the number it proposed
std::function<void(QDialog&)> neuerArtikel(const QString& beschreibung, QString& nummer)
{
    return [&nummer, beschreibung](QDialog& d) {
        auto* feld = ui::test::find<QLineEdit>(d, S("DBEditArtikelnummer"));
        auto* text = ui::test::find<QPlainTextEdit>(d, S("DBMemoBeschreibung"));
        ASSERT_TRUE(feld && text);
        nummer = feld->text();
        text->setFocus();
        ui::test::typeInto(text, beschreibung);
        ui::test::trigger(d, S("ActionOK"));
    };
}

} // namespace

// "Neuen Artikel anlegen..." in the article picker of a quote: the article form opens with a
// proposed number, the article saved there is the picker's current row, ticked and taken over
// it is the quote's line, and saved with the quote both are in the database.
TEST_F(ProgrammPfadeTest, TheDocumentsArticlePickerCreatesANewArticle)
{
    const QString beschreibung = S("Rankgitter Lärche");
    QString nummer, imPicker, imAngebot;
    bool angeboten = false;
    antworten = { { S("Möchten Sie diese Änderungen speichern?"), ui::Yes } };
    dialoge[S("FormKundenSuche")] = [&](QDialog& d) {
        auto& f = static_cast<TFormKundenSuche&>(d);
        ASSERT_TRUE(ui::test::focusRowWhere(f.view(), S("NAME1"), S("Gärtnerei Maier")));
        ui::test::trigger(d, S("ActionUebernehmen"));
    };
    dialoge[S("FormArtikel")] = neuerArtikel(beschreibung, nummer);
    dialoge[S("FormArtikelAuswahlFuerVorgaenge")] = [&](QDialog& d) {
        auto& f = static_cast<TFormArtikelAuswahlFuerVorgaenge&>(d);
        auto* knopf = ui::test::find<QAbstractButton>(d, S("ButtonNeuerArtikel"));
        ASSERT_TRUE(knopf);
        angeboten = f.ActionNeuerArtikel->isEnabled() && knopf->isVisible() && knopf->isEnabled()
            && knopf->text() == S("Neuen Artikel anlegen...");
        ui::test::grabTo(&d, ausgabe("programmpfade", S("artikelauswahl-neuer-artikel.png")));
        knopf->click();
        ui::test::processEvents();
        imPicker = f.Artikel.value(S("ARTNO")).toString();
        ui::test::pressKey(f.cxGridArtikelDBTableView1, Qt::Key_Space);
        ui::test::grabTo(&d, ausgabe("programmpfade", S("artikelauswahl-neuer-artikel-gewaehlt.png")));
        ui::test::trigger(d, S("ActionUebernehmen"));
    };
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        ui::test::activate(&d);
        ui::test::processEvents();
        emit f.FrameVorgangAdresseingabe1->RzURLLabelStammdaten->linkActivated(QString());
        ui::test::processEvents();
        ui::test::activate(&d);
        TFrameVorgangsPositionenBearbeiten& p = *f.FrameVorgangsPositionenBearbeiten1;
        auto* stapel = ui::test::find<QAbstractButton>(p, S("ButtonStapelHolen"));
        ASSERT_TRUE(stapel && stapel->isVisible() && stapel->isEnabled());
        stapel->click();
        ui::test::processEvents(20);
        imAngebot = p.cxGridPositionsBearbeitungDBTableView1->cellText(0, S("ARTNO"));
        ui::test::closeWindow(&d);
    };

    const int letztesAngebot = zeile(S("select max(ID) from MOV_ORDERS")).value(0).toInt();
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(neuInListe(*haupt, "ActionAngebote")) << protokoll().toStdString();
    beenden();
    const std::string log = protokoll().toStdString();

    EXPECT_TRUE(angeboten) << log;
    ASSERT_FALSE(nummer.isEmpty()) << log;
    EXPECT_EQ(imPicker, nummer) << log;
    EXPECT_EQ(imAngebot, nummer) << log;
    const QVariantList artikel = zeile(S("select ID, DESCRIPTION from BAS_ARTICLES where ARTNO = '%1'").arg(nummer));
    ASSERT_EQ(artikel.size(), 2) << log;
    EXPECT_EQ(artikel[1].toString(), beschreibung);
    const QVariantList position = zeile(
        S("select P.ARTID from MOV_ORDERS_POSITIONS P join MOV_ORDERS O on O.ID = P.ORDERID where O.ORDERTYPE = 1 "
          "and O.ID > %1 and P.ARTNO = '%2'")
            .arg(letztesAngebot)
            .arg(nummer));
    ASSERT_EQ(position.size(), 1) << log;
    EXPECT_EQ(position[0].toInt(), artikel[0].toInt());
}

// "Neuen Artikel anlegen..." in the web-shop's article assignment (the freight article of the
// web-shop settings): the article form opens, the article saved there is assigned, and the
// settings keep it.
TEST_F(ProgrammPfadeTest, TheWebShopArticleAssignmentCreatesANewArticle)
{
    const QString beschreibung = S("Versandpauschale Sperrgut");
    QString nummer, imFeld;
    bool angeboten = false;
    dialoge[S("FormArtikel")] = neuerArtikel(beschreibung, nummer);
    dialoge[S("FormArtikelzuordnungWebshop")] = [&](QDialog& d) {
        auto& f = static_cast<TFormArtikelzuordnungWebshop&>(d);
        auto* knopf = ui::test::find<QAbstractButton>(d, S("ButtonNeuerArtikel"));
        ASSERT_TRUE(knopf);
        angeboten = f.ActionNeuerArtikel->isEnabled() && knopf->isVisible() && knopf->isEnabled()
            && knopf->text() == S("Neuen Artikel anlegen...");
        ui::test::grabTo(&d, ausgabe("programmpfade", S("webshop-artikelzuordnung-neuer-artikel.png")));
        knopf->click();
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionUebernehmen"));
    };
    dialoge[S("FormEinstellungenWebshop")] = [&](QDialog& d) {
        auto* waehlen = ui::test::find<QToolButton>(d, S("ButtonArtikelFrachtkosten"));
        ASSERT_TRUE(waehlen);
        waehlen->click();
        ui::test::processEvents();
        imFeld = ui::test::find<QLineEdit>(d, S("EditArtikelFrachtkosten"))->text();
        ui::test::trigger(d, S("ActionOK"));
    };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionEinstellungenWebshop")));
    ui::test::processEvents(20);
    beenden();
    const std::string log = protokoll().toStdString();

    EXPECT_TRUE(angeboten) << log;
    ASSERT_FALSE(nummer.isEmpty()) << log;
    EXPECT_EQ(imFeld, nummer) << log;
    const QVariantList artikel = zeile(S("select ID, DESCRIPTION from BAS_ARTICLES where ARTNO = '%1'").arg(nummer));
    ASSERT_EQ(artikel.size(), 2) << log;
    EXPECT_EQ(artikel[1].toString(), beschreibung);
    const QVariantList option = zeile(S("select OPTIONVALUE from SYS_OPTIONS where ID = 802"));
    ASSERT_EQ(option.size(), 1) << log;
    EXPECT_EQ(option[0].toString().trimmed().toInt(), artikel[0].toInt());
}

// A purchase order that goes to the supplier only as a file: typed, "PDF-Export..." in its
// window issues it, so that "Teillieferung..." takes the first 15 pieces in at once; the
// list's "Komplettlieferung" takes the rest later. The stock of the article follows each
// receipt, in the database and in the order's delivery state; the PDF is read back.
TEST_F(ProgrammPfadeTest, ThePurchaseOrderSentAsPdfIsReceivedPartlyThenCompletely)
{
    QString pdf = ausgabe("programmpfade", S("bestellung.pdf"));
    const QString bestand = S("select (select WERT from GET_STOCK_REAL(ID)) from BAS_ARTICLES where ARTNO = 'WIN-90'");
    const QString lieferstand
        = S("select b.PURCHASESTATE, b.LOCKED, p.DELAMOUNT from MOV_PURCHASE b join MOV_PURCHASE_POSITIONS p on "
            "p.PURCHASEID = b.ID where p.ARTNO = 'WIN-90'");
    const double vorher = zeile(bestand).value(0).toDouble();
    bool vorherFrei = true, nachherFrei = false, eingangGezeigt = false;
    dialoge[S("FormBestellungen")] = [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        bestellungTippen(f, S("Eisenwaren Roth"), S("WIN-90"), S("40"));
        f.PageControl->setCurrentIndex(0);
        ui::test::processEvents();
        vorherFrei = f.ActionKomplettlieferung->isEnabled() || f.ActionTeillieferung->isEnabled();
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        // sent as a file: issued, the goods can come in
        nachherFrei = f.ActionKomplettlieferung->isEnabled() && f.ActionTeillieferung->isEnabled();
        ui::test::grabTo(&d, ausgabe("programmpfade", S("bestellung-pdf.png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionTeillieferung")));
        ui::test::processEvents();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };
    dialoge[S("FormLagerbewegungenBearbeiten")] = [&](QDialog& d) {
        eingangGezeigt = true;
        auto* view = d.findChild<ui::GridView*>(S("cxGridBestellpositionenDBTableView1"));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->model()->rowCount(), 1);
        zelleTippen(*view, 0, "AKTAMOUNT", S("15"));
        ui::test::grabTo(&d, ausgabe("programmpfade", S("bestellung-teillieferung.png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(neuInListe(*haupt, "ActionBestellungen")) << protokoll().toStdString();
    // the partial receipt: 15 of 40 in stock, the order partly delivered
    const double nachTeillieferung = zeile(bestand).value(0).toDouble();
    const QVariantList teilweise = zeile(lieferstand);
    // the rest comes in: the list's complete receipt of the order it has selected
    QAction* komplett = sichtbareAktion(*haupt, S("ActionBestellungKomplettlieferung"));
    EXPECT_TRUE(komplett) << protokoll().toStdString();
    if (komplett)
        komplett->trigger();
    ui::test::processEvents(20);
    beenden();

    const std::string log = protokoll().toStdString();
    EXPECT_FALSE(vorherFrei) << log;
    EXPECT_TRUE(nachherFrei) << log;
    EXPECT_TRUE(eingangGezeigt) << fenster.join(S(", ")).toStdString() << "\n" << log;
    EXPECT_DOUBLE_EQ(nachTeillieferung, vorher + 15) << log;
    ASSERT_EQ(teilweise.size(), 3) << log;
    EXPECT_EQ(teilweise[0].toInt(), 20);
    EXPECT_EQ(teilweise[1].toInt(), 10);
    EXPECT_DOUBLE_EQ(teilweise[2].toDouble(), 15);
    EXPECT_DOUBLE_EQ(zeile(bestand).value(0).toDouble(), vorher + 40) << log;
    const QVariantList geliefert = zeile(lieferstand);
    ASSERT_EQ(geliefert.size(), 3) << log;
    EXPECT_EQ(geliefert[0].toInt(), 30);
    EXPECT_DOUBLE_EQ(geliefert[2].toDouble(), 40);
    EXPECT_EQ(zeile(S("select count(*), sum(m.AMOUNT) from MOV_STOCKMOVEMENTS m join MOV_PURCHASE_POSITIONS p on p.ID "
                      "= m.PURCHASEPOSID where p.ARTNO = 'WIN-90'"))
                  .value(1)
                  .toDouble(),
        40);

    // the order as the supplier reads it
    ASSERT_TRUE(QFile::exists(pdf)) << fenster.join(S(", ")).toStdString() << "\n" << log;
    const QString gelesen = pdfText(pdf);
    for (const QString& soll : { S("Eisenwaren Roth"), S("WIN-90"), S("Winkelverbinder 90 x 90 mm"), S("40") })
        EXPECT_TRUE(gelesen.contains(soll)) << soll.toStdString() << "\n" << gelesen.toStdString();
}

// Branding 3: a pre-return of the tax forms (booking year 2006, the year of the forms the
// program ships), "Elster-Versand", the default "Vorschau und ggf. Ausdruck" and "Weiter >":
// the form shows.
TEST_F(ProgrammPfadeTest, TheElsterPreviewShowsTheForm)
{
    branding(3);
    // the pre-return forms the program ships are those of 2006: the booking year of the run
    aendern(S("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (14, '2006') matching (ID)"));
    // the firm with its tax office and tax number, as typed into "Meine Firma"
    aendern(S("update or insert into BAS_COMPANY (ID, NAME1, STREET, ZIPCODE, CITY, TAXOFFICE, TAXNUMBER) values "
              "(1, 'Schreinerei Holm', 'Lindenweg 4', '77652', 'Offenburg', '2801', '01 815 08155') matching (ID)"));
    int formulare = 0;
    bool formGezeigt = false;
    QString ergebnis, schritte;
    QStringList gedruckt;
    dialoge[S("FormSteuerVordruckAnzeigen")] = [&](QDialog& d) {
        if (formulare++ == 0) {
            ui::test::grabTo(&d, ausgabe("programmpfade", S("ustva.png")));
            EXPECT_TRUE(ui::test::trigger(d, S("ActionElster")));
            ui::test::processEvents();
        } else {
            // the preview: the form of the checked records
            formGezeigt = d.isVisible();
            for (const report::RenderedPage& seite :
                static_cast<TFormSteuerVordruckAnzeigen&>(d).ppViewer->document().pages)
                for (const report::DisplayItem& feld : seite.items)
                    for (const auto& zeile : feld.lines)
                        gedruckt << zeile.text;
            ui::test::grabTo(&d, ausgabe("programmpfade", S("elster-vorschau.png")));
        }
        d.reject();
    };
    dialoge[S("FO_ELSTERSchnittstelle01")] = [&](QDialog& d) {
        auto& w = static_cast<QWizard&>(d);
        auto* vorschau = ui::test::find<QRadioButton>(d, S("RadioVorschau"));
        EXPECT_TRUE(vorschau && vorschau->isChecked());
        for (int i = 0; i < 4 && w.currentId() >= 0 && w.button(QWizard::NextButton)->isEnabled(); ++i) {
            w.next();
            ui::test::processEvents();
        }
        for (QLabel* l : d.findChildren<QLabel*>(S("LabelErgebnisStatus")))
            ergebnis = l->text();
        for (QLabel* l : d.findChildren<QLabel*>(S("RzLabelStatusAktuelleFunktionListeVorgaenge")))
            schritte = l->text();
        ui::test::grabTo(&d, ausgabe("programmpfade", S("elster-ergebnis.png")));
        d.done(QDialog::Accepted);
    };
    // a new pre-return for the first month, shown from the records typed, not from bookings
    dialoge[S("FO_USTVoranmeldungen01")] = [&](QDialog& d) {
        ui::test::grabTo(&d, ausgabe("programmpfade", S("ustva-liste.png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionNeu")));
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::trigger(d, S("ActionAusfuehren")));
        ui::test::processEvents();
        d.done(QDialog::Rejected);
    };
    dialoge[S("FO_USTVoranmeldungszeitraum01")] = [&](QDialog& d) { ui::test::trigger(d, S("ActionOK")); };
    dialoge[S("FormMeldungDatenSteuervordruck")] = [&](QDialog& d) {
        ui::test::find<QRadioButton>(d, S("RadioButtonNichtAusBuchungen"))->setChecked(true);
        ui::test::trigger(d, S("ActionWeiter"));
    };
    antworten = { { S("Änderungen"), ui::No } };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionSteuervordrucke")));
    ui::test::processEvents(20);
    QAction* ustva = sichtbareAktion(*haupt, S("ActionUSTVA"));
    ASSERT_TRUE(ustva);
    ustva->trigger();
    ui::test::processEvents(20);
    beenden();

    const std::string log = protokoll().toStdString() + "\nwindows: " + fenster.join(S(", ")).toStdString()
        + "\nwizard: " + ergebnis.toStdString() + "\n" + schritte.toStdString();
    EXPECT_FALSE(protokoll().contains(S("Es ist kein Steuervordruck zur Anzeige geöffnet."))) << log;
    EXPECT_TRUE(formGezeigt) << log;
    EXPECT_EQ(formulare, 2) << log;
    EXPECT_EQ(ergebnis, S("Elster-Vorschau wurde durchgeführt.")) << log;
    // the firm's data on the form
    for (const QString& soll : { S("Schreinerei Holm"), S("Lindenweg 4"), S("01 815 08155"), S("Januar 2006") })
        EXPECT_TRUE(gedruckt.contains(soll)) << soll.toStdString() << "\n" << gedruckt.join(S(" | ")).toStdString();
}

// "Daten sichern..." and "Daten wiederherstellen..." start the tools that the run command
// installed into the program folder and wait for them. Their windows run on a virtual display
// of their own and are worked with keys and clicks (werkzeugfenster.sh): the backup writes its
// archive into the folder it offers (the user's home folder), and a customer added after it is
// gone once the restore brought the database back; the program logs in anew and goes on.
TEST_F(ProgrammPfadeTest, BackupAndRestoreRunFromTheMenu)
{
    const QDir programmOrdner(QString::fromStdString(ordner.str()));
    for (const char* werkzeug : { "savrow", "pellwick" })
        ASSERT_TRUE(QFileInfo(programmOrdner.filePath(S(werkzeug))).isExecutable()) << werkzeug;
    const QString heim = programmOrdner.filePath(S("heim"));
    QDir().mkpath(heim);
    const QString bilder = ausgabe("programmpfade", S("werkzeuge"));
    QDir().mkpath(bilder);

    // the display of the tools' windows
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.start(
        S("Xvfb"), { S("-displayfd"), S("1"), S("-screen"), S("0"), S("1280x1024x24"), S("-nolisten"), S("tcp") });
    ASSERT_TRUE(xvfb.waitForStarted(30000));
    QByteArray nummer;
    for (int i = 0; i < 300 && !nummer.contains('\n'); ++i) {
        xvfb.waitForReadyRead(100);
        nummer += xvfb.readAllStandardOutput();
    }
    ASSERT_FALSE(nummer.trimmed().isEmpty()) << "Xvfb gave no display";
    const QByteArray alt[] = { qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM"), qgetenv("HOME") };
    qputenv("DISPLAY", ":" + nummer.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("HOME", heim.toLocal8Bit());
    auto bedienen = [&](QProcess& p, const char* modus) {
        p.setProcessChannelMode(QProcess::MergedChannels);
        // the driver inherits none of the program's open files: the engine's lock on the open
        // database file would go with it and keep the tool's gbak out
        p.setChildProcessModifier([] {
            for (int fd = 3; fd < 1024; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        });
        p.start(S("bash"),
            { qEnvironmentVariable("VELMARO_SOURCE_DIR") + S("/velmaro/app/tests/werkzeugfenster.sh"), S(modus),
                bilder });
    };

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    QProcess sichern;
    bedienen(sichern, "sichern");
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionDatensicherung")));
    ui::test::processEvents(20);
    EXPECT_TRUE(sichern.state() == QProcess::NotRunning || sichern.waitForFinished(60000));
    EXPECT_EQ(sichern.exitCode(), 0) << sichern.readAll().toStdString();
    const QString archiv = QDir(heim).filePath(S("Datensicherung Velmaro.qvb"));
    EXPECT_TRUE(QFileInfo(archiv).size() > 0) << protokoll().toStdString();

    // after the backup the program works on its database again
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionKunden")));
    ui::test::processEvents(20);
    aendern(S("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (901, 10901, 'Nach der Sicherung GmbH')"));
    EXPECT_EQ(zeile(S("select count(*) from BAS_CUSTOMERS where ID = 901")).value(0).toInt(), 1);

    QProcess wiederherstellen;
    bedienen(wiederherstellen, "wiederherstellen");
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionDatenwiederherstellung")));
    ui::test::processEvents(20);
    EXPECT_TRUE(wiederherstellen.state() == QProcess::NotRunning || wiederherstellen.waitForFinished(60000));
    EXPECT_EQ(wiederherstellen.exitCode(), 0) << wiederherstellen.readAll().toStdString();
    // logged in anew, the customer list shows the restored customers
    ASSERT_TRUE(FormMain);
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionKunden")));
    ui::test::processEvents(20);
    const int kunden = FrameKunden() ? ui::test::rowCount(FrameKunden()->GridViewListe) : -1;
    beenden();

    qputenv("DISPLAY", alt[0]);
    qputenv("QT_QPA_PLATFORM", alt[1]);
    qputenv("HOME", alt[2]);
    xvfb.terminate();
    xvfb.waitForFinished(30000);

    const std::string log = protokoll().toStdString();
    EXPECT_FALSE(protokoll().contains(S("nicht gefunden"))) << log;
    EXPECT_EQ(zeile(S("select count(*) from BAS_CUSTOMERS where ID = 901")).value(0).toInt(), 0) << log;
    EXPECT_EQ(kunden, 3) << log;
    // the sample firm is set up, before the restore and after it: no set-up wizard
    EXPECT_FALSE(fenster.contains(S("FO_KonfigurationFirmendatenAssistent01"))) << fenster.join(S(", ")).toStdString();
}
