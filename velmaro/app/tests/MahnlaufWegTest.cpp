// A dunning run to the third level, the way a user does it in the assembled program on the
// sample database. The sample invoice and a second one for another customer (partly paid) are
// dated back with SQL so that both are due; neither has an order type. From "Mahnungen" both
// are ticked and dunned three times, a week apart (the dates moved back with SQL): the
// reminder printed with "Drucken..." into a PDF file, the first dunning letter from
// "Seitenvorschau..." exported as PDF (after a preview closed without output, which raises
// nothing), the second again with "Drucken...". Each file is read back with pdftotext: one
// letter per invoice with its customer, the level's heading, the invoice, the amount paid, the
// fee of the level and the claim that adds them up. The dunning dates are read with SQL and in
// "Mahnstatus...".
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/receivables/uFormMahnhistory.h"

#include "platform/ui/core/StdDialogs.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

using namespace programmweg;

namespace {

class MahnlaufWegTest : public ProgrammWegTest
{
};

QString betrag(double wert)
{
    return QLocale(QLocale::German).toString(wert, 'f', 2);
}

} // namespace

TEST_F(MahnlaufWegTest, TwoInvoicesDunnedToTheThirdLevelWithTheirLetters)
{
    // the sample invoice (Huber Metallbau) and a copy for Gärtnerei Maier, 20,00 paid of it;
    // both forty days old, due, without an order type
    const QVariantList muster = zeile(S("select ID, INVNO, TOTALGROSS, ORDERCATEGORY from MOV_INVOICES where ID = 1"));
    ASSERT_EQ(muster.size(), 4);
    EXPECT_TRUE(muster[3].isNull());
    const double brutto = muster[2].toDouble();
    const QString nummer1 = muster[1].toString();
    const QString nummer2 = QString::number(muster[1].toLongLong() + 1);
    aendern(S("insert into MOV_INVOICES (ID, LOCATION, INVNO, INVDATE, EMPLID, CUSTID, NAME1, STREET, ZIPCODE, CITY, "
              "COUNTRY, PAYCONDITION, PAYDAYS, REMIND, REMINDDAYS1, REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, "
              "NEXTREMINDDATE, PAYSTATE, LOCKED, TOTALNET, VAT1PERC, VAT1, TOTALGROSS) select 2, LOCATION, %1, "
              "INVDATE, EMPLID, 2, 'Gärtnerei Maier', 'Am Anger 3', '93047', 'Regensburg', COUNTRY, PAYCONDITION, "
              "PAYDAYS, REMIND, REMINDDAYS1, REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, NEXTREMINDDATE, 20, LOCKED, "
              "TOTALNET, VAT1PERC, VAT1, TOTALGROSS from MOV_INVOICES where ID = 1")
                .arg(nummer2));
    aendern(S("insert into MOV_PAYMENTS (ID, LOCATION, MAINPAYMENTID, INVID, CUSTID, AMOUNT, PAYDATE) values (901, "
              "1000, 901, 2, 2, 20, current_date - 5)"));
    aendern(S("update MOV_INVOICES set INVDATE = current_date - 40, NEXTREMINDDATE = current_date - 1 where ID in "
              "(1, 2)"));

    QString pdf;
    bool vorschauAusgeben = false;
    dialoge[S("PrintDialog")] = [&](QDialog& d) {
        // the user prints to a PDF file
        QPrinter* drucker = static_cast<QPrintDialog&>(d).printer();
        drucker->setOutputFormat(QPrinter::PdfFormat);
        drucker->setOutputFileName(pdf);
        d.done(QDialog::Accepted);
    };
    dialoge[S("FormVorgangsdruck")] = [&](QDialog& d) {
        if (vorschauAusgeben) {
            EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
            ui::test::processEvents();
        }
        ui::test::trigger(d, S("ActionSchliessen"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);
    QList<QDate> historie;
    dialoge[S("FormMahnhistory")] = [&](QDialog& d) {
        auto& f = static_cast<TFormMahnhistory&>(d);
        for (int k = 0; k < 4; ++k)
            historie << (f.CheckBox[k]->isChecked() ? f.DatePicker[k]->date() : QDate());
        ui::test::grabTo(&d, ausgabe("mahnlauf", S("mahnstatus.png")));
        ui::test::trigger(d, S("ActionAbbrechen"));
    };
    antworten = { { S("Sollen die Mahnstufen der ausgewählten Rechnungen erhöht werden?"), ui::Yes } };

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();

    // both invoices ticked in "Mahnungen" and dunned with one of its two actions
    const auto mahnen = [&](const char* aktion, const char* datei) {
        pdf = ausgabe("mahnlauf", S(datei));
        QFile::remove(pdf);
        rahmenZeigen(*haupt, "ActionMahnungen");
        ui::GridView* liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewMahnungenEinzeln"));
        ASSERT_TRUE(liste);
        ASSERT_EQ(liste->viewRowCount(), 2) << protokoll().toStdString();
        QAction* alle = sichtbareAktion(*haupt, S("ActionWaehlen"));
        ASSERT_TRUE(alle);
        alle->trigger();
        ui::test::processEvents();
        ui::test::grabTo(haupt, ausgabe("mahnlauf", QFileInfo(pdf).baseName() + S("-liste.png")));
        QAction* a = sichtbareAktion(*haupt, S(aktion));
        ASSERT_TRUE(a) << aktion;
        a->trigger();
        ui::test::processEvents(20);
    };
    const auto daten = [&](int id) {
        return zeile(S("select REMINDDATE1, REMINDDATE2, REMINDDATE3, REMINDDATE4, NEXTREMINDDATE, PAYSTATE from "
                       "MOV_INVOICES where ID = %1")
                         .arg(id));
    };
    const QDate heute = QDate::currentDate();

    // the reminder, printed
    mahnen("ActionMahnungenDrucken", "zahlungserinnerung.pdf");
    const QString erinnerung = pdf;
    for (int id : { 1, 2 }) {
        SCOPED_TRACE(id);
        const QVariantList d = daten(id);
        ASSERT_EQ(d.size(), 6);
        EXPECT_EQ(d[0].toDate(), heute) << protokoll().toStdString();
        EXPECT_TRUE(d[1].isNull());
        EXPECT_GT(d[4].toDate(), heute);
    }

    // a week later: a preview closed without output raises nothing and asks nothing
    aendern(S("update MOV_INVOICES set REMINDDATE1 = current_date - 7, NEXTREMINDDATE = current_date where ID in (1, "
              "2)"));
    const qsizetype fragenVorher = protokoll().count(S("Mahnstufe"));
    mahnen("ActionMahnungenSeitenansicht", "nicht-ausgegeben.pdf");
    EXPECT_EQ(protokoll().count(S("Mahnstufe")), fragenVorher) << protokoll().toStdString();
    EXPECT_TRUE(daten(1)[1].isNull());

    // the first dunning letter, exported from the preview
    vorschauAusgeben = true;
    mahnen("ActionMahnungenSeitenansicht", "mahnung-1.pdf");
    vorschauAusgeben = false;
    // the program proposes its own name for the letters
    const QString mahnung1 = ausgabe("mahnlauf", S("mahnung-1.pdf"));
    if (pdf != mahnung1) {
        EXPECT_TRUE(QFile::rename(pdf, mahnung1)) << pdf.toStdString();
    }
    EXPECT_EQ(daten(2)[1].toDate(), heute) << protokoll().toStdString();

    // another week later: the history as "Mahnstatus..." shows it, then the second letter
    aendern(S("update MOV_INVOICES set REMINDDATE1 = current_date - 14, REMINDDATE2 = current_date - 7, "
              "NEXTREMINDDATE = current_date where ID in (1, 2)"));
    rahmenZeigen(*haupt, "ActionMahnungen");
    ui::GridView* liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewMahnungenEinzeln"));
    ASSERT_TRUE(liste);
    ASSERT_TRUE(liste->focusKey(1));
    EXPECT_EQ(liste->cellText(liste->focusedRow(), S("Mahnstufe")), S("1"));
    QAction* status = sichtbareAktion(*haupt, S("ActionMahnstatus"));
    ASSERT_TRUE(status);
    status->trigger();
    ui::test::processEvents();
    EXPECT_EQ(historie, (QList<QDate> { heute.addDays(-14), heute.addDays(-7), QDate(), QDate() }));
    mahnen("ActionMahnungenDrucken", "mahnung-2.pdf");
    const QString mahnung2 = pdf;
    beenden();
    const std::string log = protokoll().toStdString();

    // the dunning history of both invoices: one date per level, the next one after the days
    // of the payment term
    for (int id : { 1, 2 }) {
        SCOPED_TRACE(id);
        const QVariantList d = daten(id);
        ASSERT_EQ(d.size(), 6);
        EXPECT_EQ(d[0].toDate(), heute.addDays(-14));
        EXPECT_EQ(d[1].toDate(), heute.addDays(-7));
        EXPECT_EQ(d[2].toDate(), heute) << log;
        EXPECT_TRUE(d[3].isNull());
        EXPECT_GT(d[4].toDate(), heute);
        EXPECT_EQ(d[5].toInt(), id == 1 ? 10 : 20);
    }

    // the letters: one page per invoice, each to its own customer, adding up to the claim
    struct Brief
    {
        QString datei, stufe;
        double gebuehr;
    };
    const Brief briefe[] = { { erinnerung, S("Zahlungserinnerung"), 5 }, { mahnung1, S("1. Mahnung"), 10 },
        { mahnung2, S("2. Mahnung"), 15 } };
    struct Rechnung
    {
        QString nummer, kunde, ort, anderer;
        double bezahlt;
    };
    const Rechnung rechnungen[] = { { nummer1, S("Huber Metallbau GmbH"), S("80331 München"), nummer2, 0 },
        { nummer2, S("Gärtnerei Maier"), S("93047 Regensburg"), nummer1, 20 } };
    for (const Brief& b : briefe) {
        SCOPED_TRACE(b.datei.toStdString());
        ASSERT_TRUE(QFile::exists(b.datei)) << fenster.join(S(", ")).toStdString() << "\n" << log;
        QStringList seiten = pdfText(b.datei).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        seiten.removeIf([](const QString& s) { return s.trimmed().isEmpty(); });
        ASSERT_EQ(seiten.size(), 2) << seiten.join(S("\n----\n")).toStdString();
        for (const QString& seite : seiten) {
            const Rechnung& r = seite.contains(rechnungen[0].kunde) ? rechnungen[0] : rechnungen[1];
            SCOPED_TRACE(r.kunde.toStdString());
            const double forderung = brutto - r.bezahlt + b.gebuehr;
            // the invoice's line: number, amount, paid, fee, claim
            const QRegularExpression zeile(QRegularExpression::escape(r.nummer) + S(".*")
                + QRegularExpression::escape(betrag(brutto)) + S("\\s+") + QRegularExpression::escape(betrag(r.bezahlt))
                + S("\\s+") + QRegularExpression::escape(betrag(b.gebuehr)) + S("\\s+")
                + QRegularExpression::escape(betrag(forderung)));
            EXPECT_TRUE(seite.contains(zeile)) << seite.toStdString();
            for (const QString& soll : { r.kunde, r.ort, b.stufe })
                EXPECT_TRUE(seite.contains(soll)) << soll.toStdString() << "\n" << seite.toStdString();
            EXPECT_TRUE(seite.contains(QRegularExpression(S("darin Mahngebühren\\s+") + betrag(b.gebuehr))))
                << seite.toStdString();
            EXPECT_TRUE(seite.contains(QRegularExpression(S("Offener Betrag\\s+") + betrag(forderung))))
                << seite.toStdString();
            EXPECT_FALSE(seite.contains(r.anderer)) << "another customer's invoice\n" << seite.toStdString();
            EXPECT_FALSE(seite.contains(S("Rücklastschrift"))) << seite.toStdString();
        }
    }
    EXPECT_FALSE(protokoll().contains(S("Auftragsart"))) << log;
}
