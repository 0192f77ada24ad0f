// Money coming in and money claimed, the way a user handles both in the assembled program on
// the sample database. The sample invoice is paid: "Zahlungseingänge", "Neu", its amount
// typed, "Rechnung finden..." and the invoice picked; the invoice list then shows it paid.
// A second invoice is written for a typed customer with one line and issued into a PDF file;
// two weeks later (its dates moved back with SQL) it is dunned from "Mahnungen" through the
// page view, written to PDF, and the level raised; a week later once more. Both letters are
// read back with pdftotext (the invoice dunned as a line, the fee of the level on a line of
// its own, the claim, the heading of the level), the dunning columns of the invoice with SQL after each run.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/receivables/uFormZahlungseingang.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"

#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/data/DbNumberEdit.h"

#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>

using namespace programmweg;

namespace {

class ZahlungenWegTest : public ProgrammWegTest
{
};

} // namespace

TEST_F(ZahlungenWegTest, AnInvoicePaidAndASecondOneDunnedTwice)
{
    const QVariantList muster = zeile(S("select ID, INVNO, TOTALGROSS from MOV_INVOICES"));
    ASSERT_EQ(muster.size(), 3);
    const int musterID = muster[0].toInt();

    // the payment of the sample invoice
    bool zahlungGespeichert = false;
    dialoge[S("FormZahlungseingang")] = [&](QDialog& d) {
        auto& f = static_cast<TFormZahlungseingang&>(d);
        ui::test::typeInto(f.EditBetrag, S("86,87"));
        ui::test::pressKey(f.EditBetrag, Qt::Key_Tab);
        if (f.ComboBoxHerkunft->currentIndex() < 0 && f.ComboBoxHerkunft->count() > 0)
            f.ComboBoxHerkunft->setCurrentIndex(0);
        EXPECT_TRUE(ui::test::trigger(d, S("ActionRechnungFinden")));
        ui::test::processEvents();
        ui::test::grabTo(&d, ausgabe("zahlungen", S("zahlungseingang.png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
        ui::test::processEvents();
        zahlungGespeichert = !d.isVisible();
    };
    dialoge[S("FormZahlungseingangRechnungsUebersicht")] = [&](QDialog& d) {
        auto& f = static_cast<TFormZahlungseingangRechnungsUebersicht&>(d);
        ui::test::click(f.RadioButtonOffeneRechnungen);
        ui::test::processEvents();
        ui::GridView& liste = *f.GridRechnungenView;
        int zeile = -1;
        for (int r = 0; r < liste.viewRowCount(); ++r)
            if (liste.cellValue(r, S("ID")).toInt() == musterID)
                zeile = r;
        ASSERT_GE(zeile, 0) << liste.viewRowCount();
        EXPECT_TRUE(liste.focusRow(zeile));
        ui::test::grabTo(&d, ausgabe("zahlungen", S("offene-rechnungen.png")));
        ui::test::trigger(d, S("ActionOK"));
    };
    antworten = { { S("Die Rechnung ist vollständig bezahlt."), ui::Ok },
        { S("Soll die Mahnstufe der Rechnung erhöht werden?"), ui::Yes } };

    // the second invoice: a typed customer, one line, issued into a PDF file
    QString pdf;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        ui::test::processEvents();
        TFrameVorgangAdresseingabe& a = *f.FrameVorgangAdresseingabe1;
        ui::test::typeInto(a.wwDBEditNameFirma, S("Holzbau Engel KG"));
        ui::test::pressKey(a.wwDBEditNameFirma, Qt::Key_Tab);
        ui::test::typeInto(a.wwDBEditStrasseFirma, S("Mühlweg 2"));
        ui::test::pressKey(a.wwDBEditStrasseFirma, Qt::Key_Tab);
        ui::test::typeInto(a.wwDBEditPLZFirma, S("79098"));
        ui::test::pressKey(a.wwDBEditPLZFirma, Qt::Key_Tab);
        ui::test::typeInto(a.wwDBEditOrtFirma, S("Freiburg"));
        ui::test::pressKey(a.wwDBEditOrtFirma, Qt::Key_Tab);
        ui::GridView& view = *f.FrameVorgangsPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1;
        const QModelIndex zelle = view.viewIndex(0, view.columnIndex(S("ARTNO")));
        view.setCurrentIndex(zelle);
        view.edit(zelle);
        ui::test::processEvents();
        auto* edit = view.findChild<QLineEdit*>(S("EditArtikelnummer"));
        ASSERT_TRUE(edit);
        ui::test::typeInto(edit, S("MONT-H"));
        ui::test::pressKey(edit, Qt::Key_Return);
        ui::test::processEvents();
        zelleTippen(view, 0, "INPUTAMOUNT", S("2"));
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionOK"));
    };
    // the dunning letter in the page view, written to PDF and closed
    dialoge[S("FormVorgangsdruck")] = [&](QDialog& d) {
        ui::test::grabTo(&d, ausgabe("zahlungen", QFileInfo(pdf).baseName() + S(".png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionSchliessen"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();

    // the payment
    rahmenZeigen(*haupt, "ActionZahlungseingaenge");
    QAction* neu = sichtbareAktion(*haupt, S("ActionNeu"));
    ASSERT_TRUE(neu);
    neu->trigger();
    ui::test::processEvents(20);
    EXPECT_TRUE(zahlungGespeichert) << protokoll().toStdString();

    // the invoice list shows the sample invoice paid
    rahmenZeigen(*haupt, "ActionRechnungen");
    ui::GridView* rechnungen = sichtbareListe(*haupt, S("cxGrid1DBTableViewRechnungen"));
    ASSERT_TRUE(rechnungen);
    QString status;
    for (int r = 0; r < rechnungen->viewRowCount(); ++r)
        if (rechnungen->cellValue(r, S("ID")).toInt() == musterID)
            status = rechnungen->cellText(r, S("PAYSTATE"));
    EXPECT_EQ(status, S("vollständig bezahlt"));

    // the second invoice
    pdf = ausgabe("zahlungen", S("rechnung.pdf"));
    neu = sichtbareAktion(*haupt, S("ActionNeu"));
    ASSERT_TRUE(neu);
    neu->trigger();
    ui::test::processEvents(20);
    const QVariantList zweite = zeile(S("select ID, INVNO, TOTALGROSS, LOCKED, INVDATE, PAYDAYS, NEXTREMINDDATE from "
                                        "MOV_INVOICES where NAME1 = 'Holzbau Engel KG'"));
    ASSERT_EQ(zweite.size(), 7) << protokoll().toStdString();
    const int zweiteID = zweite[0].toInt();
    EXPECT_DOUBLE_EQ(zweite[2].toDouble(), 114.24);
    EXPECT_GT(zweite[3].toInt(), 0); // issued
    // due a week after its date, its first reminder a week later
    EXPECT_EQ(zweite[5].toInt(), 7);
    EXPECT_EQ(zweite[6].toDate(), zweite[4].toDate().addDays(14));

    // two weeks later: due for its first reminder
    const QDate heute = QDate::currentDate();
    aendern(S("update MOV_INVOICES set INVDATE = INVDATE - 14, NEXTREMINDDATE = NEXTREMINDDATE - 14 where ID = %1")
                .arg(zweiteID));
    // dunned from the list, the letter kept under the name given
    const auto mahnen = [&](const char* name) {
        const QString ziel = ausgabe("zahlungen", S(name));
        QFile::remove(ziel);
        pdf = ziel;
        rahmenZeigen(*haupt, "ActionMahnungen");
        ui::GridView* liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewMahnungenEinzeln"));
        ASSERT_TRUE(liste);
        ASSERT_TRUE(liste->focusKey(zweiteID));
        ui::test::grabTo(haupt, ausgabe("zahlungen", QFileInfo(pdf).baseName() + S("-liste.png")));
        QAction* vorschau = sichtbareAktion(*haupt, S("ActionMahnungenSeitenansicht"));
        ASSERT_TRUE(vorschau);
        vorschau->trigger();
        ui::test::processEvents(20);
        // the program proposes the same name for every letter
        if (pdf != ziel) {
            EXPECT_TRUE(QFile::rename(pdf, ziel)) << pdf.toStdString();
        }
        pdf = ziel;
    };
    const QString dunning
        = S("select REMINDDATE1, REMINDDATE2, NEXTREMINDDATE, PAYSTATE from MOV_INVOICES where ID = %1").arg(zweiteID);
    mahnen("zahlungserinnerung.pdf");
    const QString ersterBrief = pdf;
    const QVariantList erste = zeile(dunning);
    ASSERT_EQ(erste.size(), 4);
    EXPECT_EQ(erste[0].toDate(), heute) << protokoll().toStdString();
    EXPECT_TRUE(erste[1].isNull());
    // the next level falls due after the days between the term's first and second level
    EXPECT_EQ(erste[2].toDate(), heute.addDays(7));

    // a week later: the first dunning letter
    aendern(S("update MOV_INVOICES set NEXTREMINDDATE = current_date where ID = %1").arg(zweiteID));
    mahnen("mahnung-1.pdf");
    const QString zweiterBrief = pdf;
    beenden();
    const std::string log = protokoll().toStdString();

    const QVariantList zweiteStufe = zeile(dunning);
    ASSERT_EQ(zweiteStufe.size(), 4);
    EXPECT_EQ(zweiteStufe[1].toDate(), heute) << log;
    EXPECT_EQ(zweiteStufe[2].toDate(), heute.addDays(7));
    EXPECT_EQ(zweiteStufe[3].toInt(), 10);

    // the sample invoice paid in full by one payment row
    const QVariantList bezahlt = zeile(
        S("select i.PAYSTATE, (select sum(AMOUNT) from MOV_PAYMENTS p where p.INVID = i.ID) from MOV_INVOICES i where "
          "i.ID = %1")
            .arg(musterID));
    ASSERT_EQ(bezahlt.size(), 2);
    EXPECT_EQ(bezahlt[0].toInt(), 30) << log;
    EXPECT_DOUBLE_EQ(bezahlt[1].toDouble(), 86.87);

    // the letters as the customer reads them: the invoice, the fee on its own line, the level
    const QString nummer = zweite[1].toString();
    struct Brief
    {
        QString datei;
        QString stufe, gebuehr, forderung; // the heading, the fee of the level, invoice plus fee
    };
    const Brief briefe[] = { { ersterBrief, S("Zahlungserinnerung"), S("5,00"), S("119,24") },
        { zweiterBrief, S("1. Mahnung"), S("10,00"), S("124,24") } };
    for (const Brief& b : briefe) {
        SCOPED_TRACE(b.datei.toStdString());
        ASSERT_TRUE(QFile::exists(b.datei)) << fenster.join(S(", ")).toStdString() << "\n" << log;
        const QString gelesen = pdfText(b.datei);
        for (const QString& soll : { S("Holzbau Engel KG"), S("79098 Freiburg"), b.stufe, nummer, S("114,24"),
                 S("darin Mahngebühren"), b.gebuehr, S("Offener Betrag"), b.forderung })
            EXPECT_TRUE(gelesen.contains(soll)) << soll.toStdString() << "\n" << gelesen.toStdString();
        EXPECT_FALSE(gelesen.contains(QRegularExpression(S("\\bZE\\b")))) << gelesen.toStdString();
        EXPECT_FALSE(gelesen.contains(S("MwSt. %"))) << gelesen.toStdString();
    }
}
