// The sales chain the way a user walks it in the assembled program on the sample database: a
// new quote for a typed company address kept as a new customer, two lines typed (SCH-M6, then
// its quantity; MONT-H, then its quantity), "In Auftrag umwandeln...", in the order
// "Lieferschein / Rechnung erstellen..." 1:1 with invoice, and the invoice issued into a PDF
// file. The totals under the lines are read after every edit; the database is read with SQL
// afterwards (addresses, units, payment-term text, due date, totals of every document) and the
// PDF with pdftotext (letterhead of the sample firm, date of service, the VAT of the rate used).
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lists/uFrameAuftraege.h"

#include "platform/ui/core/StdDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>

using namespace programmweg;

namespace {

class VorgangsketteWegTest : public ProgrammWegTest
{
};

// the net total under the lines after a typed value, without its currency
QString netto(TFormRechnungBearbeiten& f)
{
    return f.FrameVorgangsPositionenBearbeiten1->LabelNettobetrag->text().section(QLatin1Char(' '), 0, 0);
}

// types an article number into line zeile, then its quantity
void zeileTippen(
    TFormRechnungBearbeiten& f, int zeile, const QString& artikel, const QString& anzahl, bool bestaetigen = true)
{
    ui::GridView& view = *f.FrameVorgangsPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1;
    const QModelIndex zelle = view.viewIndex(zeile, view.columnIndex(S("ARTNO")));
    view.setCurrentIndex(zelle);
    view.edit(zelle);
    ui::test::processEvents();
    auto* edit = view.findChild<QLineEdit*>(S("EditArtikelnummer"));
    ASSERT_TRUE(edit) << artikel.toStdString();
    edit->selectAll();
    ui::test::typeInto(edit, artikel);
    ui::test::pressKey(edit, Qt::Key_Return);
    ui::test::processEvents();
    zelleTippen(view, zeile, "INPUTAMOUNT", anzahl, bestaetigen);
}

} // namespace

TEST_F(VorgangsketteWegTest, QuoteOrderDeliveryNoteAndInvoiceOfATypedCustomer)
{
    QString pdf = ausgabe("vorgangskette", S("rechnung.pdf"));
    antworten = { { S("Sind Sie sicher, dass aus diesem Angebot ein Auftrag erstellt werden soll?"), ui::Yes } };
    QStringList summen; // the net totals after each edit of the quote
    int auftragImDialog = 0; // the order the list behind the chain dialog has selected
    int auftragImEditor = 0;
    bool rechnungGesehen = false;

    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        const QString titel = f.windowTitle();
        if (titel.startsWith(S("Angebote"))) {
            f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
            ui::test::processEvents();
            TFrameVorgangAdresseingabe& a = *f.FrameVorgangAdresseingabe1;
            ui::test::typeInto(a.wwDBEditNameFirma, S("Prüfer Gerätebau GmbH"));
            ui::test::pressKey(a.wwDBEditNameFirma, Qt::Key_Tab);
            ui::test::typeInto(a.wwDBEditStrasseFirma, S("Lindenweg 7"));
            ui::test::pressKey(a.wwDBEditStrasseFirma, Qt::Key_Tab);
            ui::test::typeInto(a.wwDBEditPLZFirma, S("04109"));
            ui::test::pressKey(a.wwDBEditPLZFirma, Qt::Key_Tab);
            ui::test::typeInto(a.wwDBEditOrtFirma, S("Leipzig"));
            ui::test::pressKey(a.wwDBEditOrtFirma, Qt::Key_Tab);
            if (!a.CheckBoxKundeSpeichern->isChecked())
                ui::test::click(a.CheckBoxKundeSpeichern);
            EXPECT_TRUE(a.CheckBoxKundeSpeichern->isChecked());
            zeileTippen(f, 0, S("SCH-M6"), S("100"));
            summen << netto(f);
            // the last quantity stays in its cell, not confirmed: the total still counts the
            // article's one piece, the conversion below takes the two
            zeileTippen(f, 1, S("MONT-H"), S("2"), false);
            summen << netto(f);
            {
                // the grid shows each line's unit as the article has it
                const ui::GridView& view
                    = *f.FrameVorgangsPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1;
                EXPECT_EQ(view.cellText(0, S("UNITCODE")), S("Stk."));
                EXPECT_EQ(view.cellText(1, S("UNITCODE")), S("Std."));
            }
            ui::test::grabTo(&d, ausgabe("vorgangskette", S("angebot.png")));
            // "In Auftrag umwandeln..." saves the quote and opens the new order
            ui::test::trigger(d, S("ActionMR20"));
            return;
        }
        if (titel.startsWith(S("Aufträge"))) {
            auftragImEditor = DataModuleVorgaenge->AuftragID;
            ui::test::grabTo(&d, ausgabe("vorgangskette", S("auftrag.png")));
            ui::test::trigger(d, S("ActionMR21"));
            return;
        }
        if (titel.startsWith(S("Rechnungen"))) {
            rechnungGesehen = true;
            f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
            ui::test::processEvents();
            ui::test::grabTo(&d, ausgabe("vorgangskette", S("rechnung.png")));
            EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
            ui::test::processEvents();
            ui::test::trigger(d, S("ActionOK"));
            return;
        }
        ADD_FAILURE() << titel.toStdString();
        ui::test::trigger(d, S("ActionAbbrechen"));
    };
    dialoge[S("FormMeldungKomplettlieferung")] = [&](QDialog& d) {
        if (TFrameAuftraege* liste = TListe<TFrameAuftraege>::Frame())
            auftragImDialog = liste->AktuelleID();
        ui::test::grabTo(&d, ausgabe("vorgangskette", S("lieferschein-rechnung.png")));
        ui::test::find<QRadioButton>(d, S("RzRadioButtonKomplett"))->setChecked(true);
        for (const char* n : { "RzCheckBoxLS", "RzCheckBoxRE" })
            ui::test::find<QCheckBox>(d, S(n))->setChecked(true);
        ui::test::find<QCheckBox>(d, S("RzCheckBoxLSP"))->setChecked(false);
        ui::test::trigger(d, S("ActionWeiter"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(neuInListe(*haupt, "ActionAngebote")) << protokoll().toStdString();
    beenden();

    const std::string log = protokoll().toStdString();
    EXPECT_EQ(summen.join(S(" ")).toStdString(), "25,00 73,00") << log;
    EXPECT_TRUE(rechnungGesehen) << fenster.join(S(", ")).toStdString() << "\n" << log;
    EXPECT_GT(auftragImEditor, 0) << log;
    // the chain dialog acts on the order the list behind it has selected
    EXPECT_EQ(auftragImDialog, auftragImEditor) << log;

    // the customer kept from the typed address
    const QVariantList kunde = zeile(S("select ID, NAME1, STREET, ZIPCODE, CITY from BAS_CUSTOMERS where NAME1 = "
                                       "'Prüfer Gerätebau GmbH'"));
    ASSERT_EQ(kunde.size(), 5) << log;
    EXPECT_EQ(kunde[2].toString(), S("Lindenweg 7"));
    EXPECT_EQ(kunde[3].toString(), S("04109"));
    EXPECT_EQ(kunde[4].toString(), S("Leipzig"));
    const int kundeID = kunde[0].toInt();

    // quote and order: the customer, the address, the lines with their units and the totals
    const std::vector<QVariantList> vorgaenge
        = zeilen(S("select ORDERTYPE, CUSTID, NAME1, STREET, ZIPCODE, CITY, TOTALNET, TOTALGROSS, ID from MOV_ORDERS "
                   "where CUSTID = %1 order by ORDERTYPE")
                     .arg(kundeID));
    ASSERT_EQ(vorgaenge.size(), 2u) << log;
    for (const QVariantList& v : vorgaenge) {
        SCOPED_TRACE(v[0].toInt());
        EXPECT_EQ(v[2].toString(), S("Prüfer Gerätebau GmbH"));
        EXPECT_EQ(v[3].toString(), S("Lindenweg 7"));
        EXPECT_EQ(v[4].toString(), S("04109"));
        EXPECT_EQ(v[5].toString(), S("Leipzig"));
        EXPECT_DOUBLE_EQ(v[6].toDouble(), 121.00);
        EXPECT_DOUBLE_EQ(v[7].toDouble(), 143.99);
        const std::vector<QVariantList> pos = zeilen(
            S("select p.ARTNO, p.INPUTAMOUNT, p.PRICENET, p.TOTALNET, u.LABEL from MOV_ORDERS_POSITIONS p left join "
              "SUP_ARTICLES_UNITS u on u.ID = p.UNITCODE where p.ORDERID = %1 order by p.POSID")
                .arg(v[8].toInt()));
        ASSERT_EQ(pos.size(), 2u);
        EXPECT_EQ(pos[0][0].toString(), S("SCH-M6"));
        EXPECT_DOUBLE_EQ(pos[0][1].toDouble(), 100);
        EXPECT_DOUBLE_EQ(pos[0][3].toDouble(), 25);
        EXPECT_EQ(pos[0][4].toString(), S("Stk."));
        EXPECT_EQ(pos[1][0].toString(), S("MONT-H"));
        EXPECT_DOUBLE_EQ(pos[1][3].toDouble(), 96);
        EXPECT_EQ(pos[1][4].toString(), S("Std."));
    }

    // delivery note and invoice carry the customer's address
    const QVariantList lieferschein
        = zeile(S("select NAME1, STREET, ZIPCODE, CITY, ID from MOV_DELIVERIES where CUSTID = %1").arg(kundeID));
    ASSERT_EQ(lieferschein.size(), 5) << log;
    EXPECT_EQ(lieferschein[0].toString(), S("Prüfer Gerätebau GmbH"));
    EXPECT_EQ(lieferschein[1].toString(), S("Lindenweg 7"));
    EXPECT_EQ(lieferschein[2].toString(), S("04109"));
    EXPECT_EQ(lieferschein[3].toString(), S("Leipzig"));
    const QVariantList rechnung
        = zeile(S("select NAME1, STREET, ZIPCODE, CITY, TOTALNET, TOTALGROSS, PAYCONDITION, PAYDAYS, INVDATE, INVNO "
                  "from MOV_INVOICES where CUSTID = %1")
                    .arg(kundeID));
    ASSERT_EQ(rechnung.size(), 10) << log;
    EXPECT_EQ(rechnung[0].toString(), S("Prüfer Gerätebau GmbH"));
    EXPECT_EQ(rechnung[1].toString(), S("Lindenweg 7"));
    EXPECT_EQ(rechnung[2].toString(), S("04109"));
    EXPECT_EQ(rechnung[3].toString(), S("Leipzig"));
    EXPECT_DOUBLE_EQ(rechnung[4].toDouble(), 121.00);
    EXPECT_DOUBLE_EQ(rechnung[5].toDouble(), 143.99);
    // the term of the base data, "(keine Angabe)": due on the invoice's date
    EXPECT_EQ(rechnung[6].toInt(), 0);
    const QDate faellig = rechnung[8].toDate().addDays(rechnung[7].toInt());
    EXPECT_TRUE(faellig.isValid());

    // the invoice as the customer reads it
    ASSERT_TRUE(QFile::exists(pdf)) << fenster.join(S(", ")).toStdString() << "\n" << log;
    QProcess text;
    text.start(S("pdftotext"), { S("-layout"), pdf, S("-") });
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString gelesen = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& soll : { S("Prüfer Gerätebau GmbH"), S("Lindenweg 7"), S("04109 Leipzig"), S("Stk."), S("Std."),
             S("121,00"), S("143,99"), S("Zahlbar bis ") + faellig.toString(S("dd.MM.yyyy")), rechnung[9].toString() })
        EXPECT_TRUE(gelesen.contains(soll)) << soll.toStdString() << "\n" << gelesen.toStdString();
    // the letterhead of the sample firm, the date of service (the delivery of this invoice's
    // own order, on its date) and one VAT line for the one rate the lines use
    const QString lieferung = rechnung[8].toDate().toString(S("dd.MM.yyyy"));
    const QRegularExpression leistungsdatum(S("Leistungsdatum:\\s+") + QRegularExpression::escape(lieferung));
    EXPECT_TRUE(gelesen.contains(leistungsdatum)) << gelesen.toStdString();
    const QRegularExpression mwst(S("zzgl\\. MwSt\\. 19 %\\s+22,99"));
    EXPECT_TRUE(gelesen.contains(mwst)) << gelesen.toStdString();
    EXPECT_FALSE(gelesen.contains(S("7 %")) || gelesen.contains(S("7%"))) << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(S("Musterfirma GmbH - Bahnhofstraße 10 - 86150 Augsburg"))) << gelesen.toStdString();
    // the sample firm is set up: no set-up wizard at the login
    EXPECT_FALSE(fenster.contains(S("FO_KonfigurationFirmendatenAssistent01"))) << fenster.join(S(", ")).toStdString();
}
