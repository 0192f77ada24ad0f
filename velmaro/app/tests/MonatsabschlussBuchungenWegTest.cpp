// The month end of partial invoices and of two clients in the assembled program, the way a
// bookkeeper walks it: an order of 100 screws at 0,25 for a typed customer, delivered and
// invoiced as 40 and then as 60 through "Lieferschein / Rechnung erstellen..." (partial
// delivery note, partial invoice), each invoice issued into a PDF file; "Fibu-Export..." to
// DATEV after each invoice into the client's own default folder, the earlier batch kept (not
// handed over yet); then the empty client "Meine Firma" chosen in the menu, an income put
// into its till and exported into its own default folder, its chart of accounts taken over
// when the export asks. The batches are read back with Python's csv module, the booking
// records and the invoices with SQL: every invoice books exactly what it states, the two
// partial invoices add up to the order line once, every batch is still on disk and sums to
// the totals the invoice list shows.
#include "velmaro/app/tests/FibuExportWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/partial/uFormLieferscheinerstellung.h"
#include "velmaro/documents/partial/uFormRechnungserstellung.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/StdDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <map>
#include <set>

using namespace programmweg;

namespace {

class MonatsabschlussBuchungenWegTest : public ProgrammWegTest
{
};

const char* const kKunde = "Metallbau Reuter";

// the booking batches in a folder (not its subfolders), by file name
std::map<QString, export_testing::ExtfStapel> stapelIn(const QString& ordner)
{
    std::map<QString, export_testing::ExtfStapel> stapel;
    for (const QString& n : QDir(ordner).entryList({ S("EXTF_Buchungsstapel_*.csv") }, QDir::Files, QDir::Name)) {
        stapel[n] = export_testing::extfLesen(QDir(ordner).filePath(n));
        EXPECT_TRUE(stapel[n].fehler.isEmpty()) << n.toStdString() << ": " << stapel[n].fehler.toStdString();
    }
    return stapel;
}

QByteArray inhalt(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(MonatsabschlussBuchungenWegTest, PartialInvoicesBookTheirOwnLinesAndEveryBatchStaysOnDisk)
{
    fibuFreischalten();
    const QDate heute = QDate::currentDate();

    // the order typed as a new document of the order list: the customer, 100 of SCH-M6
    // (0,25 each), then "Lieferschein / Rechnung erstellen..."; an issued invoice into a PDF
    QString pdf;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        const QString titel = f.windowTitle();
        if (titel.startsWith(S("Aufträge"))) {
            ASSERT_TRUE(adresseUndErsteZeileTippen(
                f, { S(kKunde), S("Gießereiweg 3"), S("86150"), S("Augsburg") }, S("SCH-M6"), S("100")));
            ui::test::grabTo(&d, ausgabe("monatsabschluss-buchungen", S("auftrag.png")));
            ui::test::trigger(d, S("ActionMR21"));
            return;
        }
        if (titel.startsWith(S("Rechnungen"))) {
            f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
            ui::test::processEvents();
            EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
            ui::test::processEvents();
            ui::test::trigger(d, S("ActionOK"));
            return;
        }
        ADD_FAILURE() << titel.toStdString();
        ui::test::trigger(d, S("ActionAbbrechen"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);
    // a partial delivery: the quantity of the round delivered by the arrow, then invoiced as a
    // partial invoice of everything on the note
    double liefern = 40;
    QList<int> rechnungen;
    dialoge[S("FormMeldungKomplettlieferung")] = [&](QDialog& d) {
        ui::test::find<QRadioButton>(d, S("RzRadioButtonTeil"))->setChecked(true);
        ui::test::trigger(d, S("ActionWeiter"));
    };
    dialoge[S("FormLieferscheinerstellung")] = [&](QDialog& d) {
        auto& f = static_cast<TFormLieferscheinerstellung&>(d);
        fb::Query& q = *f.IBOQueryAuftrag;
        q.first();
        q.edit();
        q.fieldByName(S("TMPAMOUNT")).setValue(liefern);
        f.ActionEinzelnLiefern->trigger();
        ui::test::processEvents();
        ui::test::grabTo(&d, ausgabe("monatsabschluss-buchungen", S("lieferschein-%1.png").arg(liefern)));
        f.ActionTeilSammelrechnung->trigger();
    };
    dialoge[S("FormRechnungserstellung")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungserstellung&>(d);
        rechnungen << f.RechnungsID;
        f.ActionAlleAbrechnen->trigger();
        ui::test::processEvents();
        ui::test::grabTo(&d, ausgabe("monatsabschluss-buchungen", S("teilrechnung-%1.png").arg(liefern)));
        f.ActionOK->trigger();
    };

    // "Fibu-Export..." of the day to DATEV into the folder the dialog proposes; the old batches
    // are to go, but were not handed over yet
    QString ordner;
    QStringList ordnerJeExport;
    dialoge[S("FO_DATEVKonfiguration01")] = [](QDialog& d) {
        ui::test::find<QLineEdit>(d, S("RzEdit_Beraternummer"))->setText(S("29098"));
        ui::test::find<QLineEdit>(d, S("RzEdit_Beratername"))->setText(S("Kanzlei Berg"));
        ui::test::find<QLineEdit>(d, S("RzEdit_Mandantennummer"))->setText(S("55003"));
        ui::test::find<QSpinBox>(d, S("cxSpinEditStellenSachkonten"))->setValue(4);
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S("FO_FibuExport01")] = [&](QDialog& d) {
        ui::test::find<QComboBox>(d, S("ComboBoxFormat"))->setCurrentText(S("DATEV"));
        ui::test::click(ui::test::find<QPushButton>(d, S("ButtonEinstellungen")));
        ui::test::processEvents();
        ui::test::find<ui::DbDateEdit>(d, S("EditVon"))->setValue(heute);
        ui::test::find<ui::DbDateEdit>(d, S("EditBis"))->setValue(heute);
        ui::test::find<QCheckBox>(d, S("CheckBoxEmail"))->setChecked(false);
        for (const char* n : { "CheckBoxRechnungen", "CheckBoxZahlungseingaengeBank", "CheckBoxKassenbuch",
                 "CheckBoxAlteDateienLoeschen" })
            ui::test::find<QCheckBox>(d, S(n))->setChecked(true);
        ordner = ui::test::find<QLineEdit>(d, S("EditExportPfad"))->text();
        ordnerJeExport << ordner;
        ui::test::grabTo(&d, ausgabe("monatsabschluss-buchungen", S("export-%1.png").arg(ordnerJeExport.size())));
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S("FO_DATEVFehlerMemo")] = [](QDialog& d) { ui::test::trigger(d, S("ActionSchliessen")); };
    antworten = { { S("Wurden diese Dateien bereits an Ihren Steuerberater übergeben?"), ui::No },
        { S("ist noch kein Kontenplan angelegt"), ui::Yes } };

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();

    // issues the invoice: opened from the invoice list, its print view saved as PDF
    const auto ausgeben = [&](int rechnung, const QString& datei) {
        pdf = datei;
        rahmenZeigen(*haupt, "ActionRechnungen");
        ui::GridView* liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewRechnungen"));
        ASSERT_TRUE(liste);
        int z = -1;
        for (int r = 0; r < liste->viewRowCount(); ++r)
            if (liste->cellValue(r, S("ID")).toInt() == rechnung)
                z = r;
        ASSERT_GE(z, 0) << rechnung;
        ASSERT_TRUE(liste->focusRow(z));
        QAction* bearbeiten = sichtbareAktion(*haupt, S("ActionBearbeiten"));
        ASSERT_TRUE(bearbeiten);
        bearbeiten->trigger();
        ui::test::processEvents(20);
        EXPECT_GT(zeile(S("select LOCKED from MOV_INVOICES where ID = %1").arg(rechnung)).value(0).toInt(), 0)
            << protokoll().toStdString();
    };

    // the order, its first 40 delivered and invoiced
    ASSERT_TRUE(neuInListe(*haupt, "ActionAuftraege")) << protokoll().toStdString();
    const QVariantList auftrag = zeile(
        S("select ID, TOTALNET, TOTALGROSS from MOV_ORDERS where ORDERTYPE = 2 and NAME1 = '%1'").arg(S(kKunde)));
    ASSERT_EQ(auftrag.size(), 3) << protokoll().toStdString();
    EXPECT_DOUBLE_EQ(auftrag[1].toDouble(), 25.00);
    EXPECT_DOUBLE_EQ(auftrag[2].toDouble(), 29.75);
    ASSERT_EQ(rechnungen.size(), 1) << fenster.join(S(", ")).toStdString() << "\n" << protokoll().toStdString();
    ausgeben(rechnungen[0], ausgabe("monatsabschluss-buchungen", S("teilrechnung-40.pdf")));

    // the first export of the day
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionFibuExport")));
    ui::test::processEvents(20);
    ASSERT_EQ(ordnerJeExport.size(), 1) << protokoll().toStdString();
    const QString ordnerBeispiel = ordner;
    const auto erster = stapelIn(ordnerBeispiel);
    ASSERT_EQ(erster.size(), 1u) << protokoll().toStdString();
    std::map<QString, QByteArray> ersteDateien;
    for (const QString& n : QDir(ordnerBeispiel).entryList({ S("EXTF_*.csv") }, QDir::Files))
        ersteDateien[n] = inhalt(QDir(ordnerBeispiel).filePath(n));

    // the other 60 from the order list, invoiced and issued, exported the same day
    liefern = 60;
    rahmenZeigen(*haupt, "ActionAuftraege");
    {
        ui::GridView* liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewAuftraege"));
        ASSERT_TRUE(liste);
        int z = -1;
        for (int r = 0; r < liste->viewRowCount(); ++r)
            if (liste->cellValue(r, S("ID")).toInt() == auftrag[0].toInt())
                z = r;
        ASSERT_GE(z, 0);
        ASSERT_TRUE(liste->focusRow(z));
        QAction* erstellen = sichtbareAktion(*haupt, S("ActionLieferscheinRechnungErstellen"));
        ASSERT_TRUE(erstellen);
        erstellen->trigger();
        ui::test::processEvents(20);
    }
    ASSERT_EQ(rechnungen.size(), 2) << fenster.join(S(", ")).toStdString() << "\n" << protokoll().toStdString();
    ausgeben(rechnungen[1], ausgabe("monatsabschluss-buchungen", S("teilrechnung-60.pdf")));
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionFibuExport")));
    ui::test::processEvents(20);
    ASSERT_EQ(ordnerJeExport.size(), 2) << protokoll().toStdString();
    EXPECT_EQ(ordnerJeExport[1], ordnerBeispiel);
    const auto zweiter = stapelIn(ordnerBeispiel);

    // the invoice list as the program shows it: the gross total of each invoice
    std::map<QString, qint64> gezeigt; // invoice number -> cents
    rahmenZeigen(*haupt, "ActionRechnungen");
    if (ui::GridView* liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewRechnungen")))
        for (int r = 0; r < liste->viewRowCount(); ++r)
            gezeigt[liste->cellValue(r, S("INVNO")).toString()]
                = std::llround(liste->cellValue(r, S("TOTALGROSS")).toDouble() * 100);

    // the empty client chosen in the menu, change money put into its till; its first export
    // takes over the chart when asked and goes into a default folder of its own; a second one
    // finds nothing left
    QAction* meineFirma = haupt->findChild<QAction*>(S("MandantDB1"));
    ASSERT_TRUE(meineFirma) << protokoll().toStdString();
    meineFirma->trigger();
    ui::test::processEvents(20);
    dialoge[S("FormKassenbuch")] = [&](QDialog& d) {
        auto* betrag = ui::test::find<QDoubleSpinBox>(d, S("DBEditBetrag"));
        betrag->setFocus();
        betrag->selectAll();
        ui::test::typeInto(betrag, S("100,00"));
        ui::test::pressKey(betrag, Qt::Key_Tab);
        ui::test::typeInto(ui::test::find<QLineEdit>(d, S("DBEditEmpfaenger")), S("Hausbank"));
        ui::test::typeInto(ui::test::find<QPlainTextEdit>(d, S("DBMemoVerwendung")), S("Wechselgeld"));
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };
    ASSERT_TRUE(rahmenZeigen(*haupt, "ActionKassenbuch"));
    QAction* einnahme = sichtbareAktion(*haupt, S("ActionNeueEinnahme"));
    ASSERT_TRUE(einnahme) << protokoll().toStdString();
    einnahme->trigger();
    ui::test::processEvents(20);
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionFibuExport")));
    ui::test::processEvents(20);
    ASSERT_EQ(ordnerJeExport.size(), 3) << protokoll().toStdString();
    const QString ordnerMeineFirma = ordner;
    const auto meineFirmaStapel = stapelIn(ordnerMeineFirma);
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionFibuExport")));
    ui::test::processEvents(20);
    beenden();
    const std::string log = protokoll().toStdString();

    // the two partial invoices: their own lines, 10,00 + 15,00 net, 11,90 + 17,85 gross
    std::map<QString, std::pair<qint64, qint64>> gespeichert; // invoice number -> net, gross cents
    for (const QVariantList& r : zeilen(S("select INVNO, TOTALNET, TOTALGROSS from MOV_INVOICES")))
        gespeichert[r[0].toString()] = { std::llround(r[1].toDouble() * 100), std::llround(r[2].toDouble() * 100) };
    QStringList teilNummern;
    for (int id : rechnungen)
        teilNummern << zeile(S("select INVNO from MOV_INVOICES where ID = %1").arg(id)).value(0).toString();
    ASSERT_EQ(teilNummern.size(), 2);
    EXPECT_EQ(gespeichert[teilNummern[0]], (std::pair<qint64, qint64> { 1000, 1190 }));
    EXPECT_EQ(gespeichert[teilNummern[1]], (std::pair<qint64, qint64> { 1500, 1785 }));

    // every invoice's bookings equal its stored totals (SQL over the booking records)
    const std::vector<QVariantList> abweichend
        = zeilen(S("select I.INVNO, I.TOTALNET, I.TOTALGROSS, sum(R.AMOUNTNET), sum(R.AMOUNTGROSS) from MOV_INVOICES I "
                   "inner join MOV_FINACC_ACCRECORDS R on R.INVID = I.ID and R.PAYMENTID is null and R.DATEVUSE = 1 "
                   "group by I.INVNO, I.TOTALNET, I.TOTALGROSS "
                   "having abs(sum(R.AMOUNTNET)) <> abs(I.TOTALNET) or abs(sum(R.AMOUNTGROSS)) <> abs(I.TOTALGROSS)"));
    for (const QVariantList& r : abweichend)
        ADD_FAILURE() << "invoice " << r[0].toString().toStdString() << " stored " << r[1].toDouble() << "/"
                      << r[2].toDouble() << " booked " << r[3].toDouble() << "/" << r[4].toDouble();
    for (int id : rechnungen)
        EXPECT_EQ(zeile(S("select count(*) from MOV_FINACC_ACCRECORDS where INVID = %1 and PAYMENTID is null and "
                          "DATEVUSE = 1 and EXPORT_JOBNO is not null")
                            .arg(id))
                      .value(0)
                      .toInt(),
            1)
            << id;

    // the batches: the first one kept aside, not deleted, byte for byte; the second beside it
    ASSERT_EQ(zweiter.size(), 1u) << log;
    const QString frueher = QDir(ordnerBeispiel).filePath(S("Frühere Exporte"));
    for (const auto& [name, bytes] : ersteDateien) {
        EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
        EXPECT_TRUE(inhalt(QDir(frueher).filePath(name)) == bytes) << name.toStdString() << "\n" << log;
    }
    // each partial invoice in exactly one batch, the sum of its lines its gross total; every
    // invoice of the batches adds up to what the invoice list shows
    std::map<QString, qint64> gebucht; // invoice number -> cents of its booking lines
    std::map<QString, int> inStapeln;
    for (const auto* stapel : { &erster, &zweiter })
        for (const auto& [name, s] : *stapel) {
            std::set<QString> belege;
            for (const auto& b : s.buchungen) {
                if (!gespeichert.count(b.beleg))
                    continue;
                gebucht[b.beleg] += b.cent;
                belege.insert(b.beleg);
            }
            for (const QString& b : belege)
                ++inStapeln[b];
        }
    for (const QString& nr : teilNummern) {
        EXPECT_EQ(inStapeln[nr], 1) << nr.toStdString() << "\n" << log;
        EXPECT_EQ(gebucht[nr], gespeichert[nr].second) << nr.toStdString() << "\n" << log;
    }
    EXPECT_EQ(gebucht[teilNummern[0]] + gebucht[teilNummern[1]], 2975) << "the order line once";
    EXPECT_FALSE(gebucht.empty());
    for (const auto& [nr, cent] : gebucht) {
        ASSERT_TRUE(gezeigt.count(nr)) << nr.toStdString();
        EXPECT_EQ(cent, gezeigt[nr]) << nr.toStdString() << "\n" << log;
    }

    // the other client: its own default folder with its own batch (the till's 100,00), the
    // chart taken over, nothing left said so; the batches of the sample firm untouched
    EXPECT_NE(ordnerMeineFirma, ordnerBeispiel);
    ASSERT_EQ(meineFirmaStapel.size(), 1u) << log;
    {
        const auto& s = meineFirmaStapel.begin()->second;
        ASSERT_EQ(s.buchungen.size(), 1) << log;
        EXPECT_EQ(s.buchungen[0].cent, 10000);
        EXPECT_EQ(s.buchungen[0].konto, S("1000"));
    }
    EXPECT_TRUE(ordnerMeineFirma.endsWith(S("Meine Firma"))) << ordnerMeineFirma.toStdString();
    EXPECT_TRUE(ordnerBeispiel.endsWith(S("Beispieldaten"))) << ordnerBeispiel.toStdString();
    EXPECT_TRUE(meldungen.filter(S("ist noch kein Kontenplan angelegt")).size() == 1) << log;
    EXPECT_TRUE(meldungen.filter(S("Es liegen keine Datensätze zum Export bereit.")).size() == 1) << log;
    EXPECT_TRUE(meldungen.filter(S("nicht im Kontenplan")).isEmpty()) << log;
    EXPECT_EQ(stapelIn(ordnerBeispiel).size(), 1u);
    // the files kept for a person to look at
    const QString kopie = ausgabe("monatsabschluss-buchungen", S("exporte"));
    QDir(kopie).removeRecursively();
    QDir().mkpath(kopie);
    for (const QString& o : { ordnerBeispiel, frueher })
        for (const QString& n : QDir(o).entryList({ S("EXTF_*.csv") }, QDir::Files))
            QFile::copy(QDir(o).filePath(n), QDir(kopie).filePath(n));
}
