// A purchase order the way a user writes it in the assembled program, on a program folder
// that scripts/run-velmaro.sh sets up with the sample database: log in, open the purchase
// orders, a new order for a typed supplier saved into the supplier list, SCH-M6 typed into
// the article cell, then 500 into its quantity, OK. The database is read afterwards: the
// order holds that one line, and line and order hold 500 times the purchase price (0,10) net.
// The order is printed (issued), its line with date, quantity and unit, and then received complete
// ("Komplettlieferung"): the stock of SCH-M6 grows by 500, in the database and in the list of stock levels
// ("Lagerbestände").
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include "platform/rtl/GermanFormat.h"

#include <QCheckBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>

using namespace programmweg;

namespace {

class EinkaufWegTest : public ProgrammWegTest
{
};

} // namespace

TEST_F(EinkaufWegTest, AQuantityTypedAfterTheArticleIsStoredAs125Net)
{
    bool bestellungGeschrieben = false;
    dialoge[S("FormBestellungen")] = [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        f.PageControl->setCurrentIndex(1);
        ui::test::processEvents();
        // the supplier typed into the order's address, kept in the supplier list
        TFrameBestellungAdresseingabe& adresse = *f.FrameBestellungAdresseingabe1;
        ui::test::typeInto(adresse.EditFirmenname, S("Schraubenhandel Nord GmbH"));
        ui::test::pressKey(adresse.EditFirmenname, Qt::Key_Tab);
        adresse.CheckBoxSpeichern->setChecked(true);
        // the article first, then its quantity
        TFrameBestellungPositionenBearbeiten& positionen = *f.FrameBestellungPositionenBearbeiten1;
        ui::GridView* view = positionen.cxGridPositionsBearbeitungDBTableView1;
        const QModelIndex artikel = view->viewIndex(0, view->columnIndex(S("ARTNO")));
        view->setCurrentIndex(artikel);
        view->edit(artikel);
        auto* edit = view->findChild<QLineEdit*>(S("EditArtikelnummer"));
        EXPECT_TRUE(edit);
        if (!edit) {
            ui::test::trigger(d, S("ActionAbbrechen"));
            return;
        }
        ui::test::typeInto(edit, S("SCH-M6"));
        ui::test::pressKey(edit, Qt::Key_Return);
        ui::test::processEvents();
        zelleTippen(*view, 0, "AMOUNT", S("500"));
        ui::test::grabTo(&d, ausgabe("einkaufsweg", S("bestellung-eingabe.png")));
        // issued: printed through the print dialog (into a file)
        f.ActionDrucken->trigger();
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        bestellungGeschrieben = !d.isVisible();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };

    const QString bestand = S("select (select WERT from GET_STOCK_REAL(ID)), (select WERT from "
                              "GET_STOCK_PURCHASED(ID)) from BAS_ARTICLES where ARTNO = 'SCH-M6'");
    const QVariantList vorher = zeile(bestand);
    const QString pdf = ausgabe("einkaufsweg", S("bestellung.pdf"));
    QFile::remove(pdf);
    dialoge[S("PrintDialog")] = [&](QDialog& d) {
        QPrinter* drucker = static_cast<QPrintDialog&>(d).printer();
        drucker->setOutputFormat(QPrinter::PdfFormat);
        drucker->setOutputFileName(pdf);
        // confirmed as it stands (accept() would take the printer of the dialog's list again)
        d.done(QDialog::Accepted);
    };
    ASSERT_EQ(vorher.size(), 2);
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(neuInListe(*haupt, "ActionBestellungen")) << protokoll().toStdString();
    // the goods arrive: the new order, selected in the list, received complete
    QAction* eingang = sichtbareAktion(*haupt, S("ActionBestellungKomplettlieferung"));
    EXPECT_TRUE(eingang);
    if (eingang)
        eingang->trigger();
    ui::test::processEvents(20);
    // the stock levels as the list shows them
    double lagerListe = -1;
    EXPECT_TRUE(ui::test::trigger(*haupt, S("ActionLagerbestaende")));
    ui::test::processEvents(20);
    for (auto* view : haupt->findChildren<ui::GridView*>(S("cxGrid1DBTableViewLagerbestaende")))
        if (view->isVisible())
            for (int r = 0; r < view->model()->rowCount(); ++r)
                if (view->viewIndex(r, view->columnIndex(S("ARTNO"))).data().toString() == S("SCH-M6"))
                    lagerListe = view->viewIndex(r, view->columnIndex(S("STOCK_REAL"))).data(Qt::EditRole).toDouble();
    ui::test::grabTo(haupt, ausgabe("einkaufsweg", S("lagerbestaende.png")));
    beenden();
    EXPECT_TRUE(bestellungGeschrieben) << protokoll().toStdString();
    EXPECT_TRUE(meldungen.contains(
        S("Aktion erfolgreich... / Die Bestellung wurde erfolgreich als \"komplett geliefert\" eingetragen.")))
        << protokoll().toStdString();

    // received: the order complete, 500 more in stock, nothing on order any more
    const QVariantList nachher = zeile(bestand);
    ASSERT_EQ(nachher.size(), 2);
    EXPECT_DOUBLE_EQ(nachher[0].toDouble(), vorher[0].toDouble() + 500);
    EXPECT_DOUBLE_EQ(nachher[1].toDouble(), vorher[1].toDouble());
    EXPECT_DOUBLE_EQ(lagerListe, nachher[0].toDouble());
    const QVariantList eingegangen
        = zeile(S("select b.PURCHASESTATE, p.DELAMOUNT, p.DELCOMPLETE from MOV_PURCHASE b join "
                  "MOV_PURCHASE_POSITIONS p on p.PURCHASEID = b.ID where p.ARTNO = 'SCH-M6'"));
    ASSERT_EQ(eingegangen.size(), 3);
    EXPECT_EQ(eingegangen[0].toInt(), 30);
    EXPECT_DOUBLE_EQ(eingegangen[1].toDouble(), 500);
    EXPECT_EQ(eingegangen[2].toInt(), 1);

    // the order as the supplier reads it
    ASSERT_TRUE(QFile::exists(pdf)) << this->fenster.join(S(", ")).toStdString() << "\n" << protokoll().toStdString();
    QProcess text;
    text.start(S("pdftotext"), { S("-layout"), pdf, S("-") });
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString gelesen = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& soll : { S("Schraubenhandel Nord GmbH"), S("SCH-M6"), S("500"), S("0,10"), S("50,00") })
        EXPECT_TRUE(gelesen.contains(soll)) << soll.toStdString() << "\n" << gelesen.toStdString();

    // the stored order: its supplier, its line and its totals
    const QVariantList l = zeile(S("select p.ARTNO, p.AMOUNT, p.PRICE, p.TOTAL, b.TOTALNET, s.NAME1 from "
                                   "MOV_PURCHASE_POSITIONS p join MOV_PURCHASE b on b.ID = p.PURCHASEID left join "
                                   "BAS_SUPPLIER s on s.ID = b.SUPPLIERID where p.ARTNO = 'SCH-M6'"));
    ASSERT_EQ(l.size(), 6) << protokoll().toStdString();
    EXPECT_DOUBLE_EQ(l[1].toDouble(), 500);
    EXPECT_DOUBLE_EQ(l[2].toDouble(), 0.10);
    EXPECT_DOUBLE_EQ(l[3].toDouble(), 50);
    EXPECT_DOUBLE_EQ(l[4].toDouble(), 50);
    EXPECT_EQ(l[5].toString(), S("Schraubenhandel Nord GmbH"));
    // one line: Enter on the article makes no second one
    const QVariantList n = zeile(S("select count(*), count(distinct PURCHASEID) from MOV_PURCHASE_POSITIONS where "
                                   "ARTNO = 'SCH-M6'"));
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n[0].toInt(), 1);
    EXPECT_EQ(n[1].toInt(), 1);

    // the printed line with the day the screws are wanted, its quantity and the article's unit
    const QVariantList termin = zeile(S("select DELDATE_PLANNED from MOV_PURCHASE_POSITIONS where ARTNO = 'SCH-M6'"));
    ASSERT_EQ(termin.size(), 1);
    ASSERT_TRUE(termin[0].isValid() && !termin[0].isNull());
    const QRegularExpression positionsZeile(
        S("SCH-M6.*") + QRegularExpression::escape(rtl::DateToStr(termin[0].toDate())) + S("\\s+500\\s+Stk\\."));
    EXPECT_TRUE(gelesen.contains(positionsZeile)) << gelesen.toStdString();
}
