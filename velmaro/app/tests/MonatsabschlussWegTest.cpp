// A firm's month end in the assembled program on the sample database, the way its bookkeeper
// walks it: an invoice at 7 % written for a typed customer kept as a new customer, the sample
// invoice (19 %) paid in cash, the 7 % invoice paid by bank less 2 % discount, the DATEV
// settings typed, then "Fibu-Export..." three times: the day, the same day again after the
// bank payment was reversed ("Rückbuchung") and an invoice entered late, and the next day
// after a cash payment of that day entered late. The batches are read back with Python's csv
// module, the booking records with SQL: every booking exactly once, the
// discount's VAT at the rate of its invoice.
#include "velmaro/app/tests/FibuExportWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/receivables/uFormZahlungseingang.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"

#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/data/DbNumberEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <map>
#include <set>

using namespace programmweg;

namespace {

class MonatsabschlussWegTest : public ProgrammWegTest
{
};

} // namespace

TEST_F(MonatsabschlussWegTest, PaymentsDiscountAndThreeDatevExportsBookEverythingOnce)
{
    fibuFreischalten();
    const QDate heute = QDate::currentDate();
    const QVariantList muster = zeile(S("select ID, INVNO, TOTALGROSS from MOV_INVOICES"));
    ASSERT_EQ(muster.size(), 3);
    const int musterID = muster[0].toInt();

    // an invoice for a typed customer, its lines typed: the article at 7 %
    struct Rechnung
    {
        const char* kunde;
        const char* menge;
        const char* mwst; // the VAT cell's text, empty: as the article has it
    };
    Rechnung neue { "Gärtnerei Lindner", "5", "7,00 %" };
    QString pdf;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        ASSERT_TRUE(adresseUndErsteZeileTippen(
            f, { S(neue.kunde), S("Am Bach 4"), S("79098"), S("Freiburg") }, S("MONT-H"), S(neue.menge)));
        ui::GridView& view = *f.FrameVorgangsPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1;
        if (*neue.mwst) {
            // the VAT rate chosen in the line's drop-down
            const QModelIndex mwst = view.viewIndex(0, view.columnIndex(S("VATCODE")));
            view.setCurrentIndex(mwst);
            view.edit(mwst);
            ui::test::processEvents();
            auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
            ASSERT_TRUE(combo);
            const int i = combo->findText(S(neue.mwst));
            ASSERT_GE(i, 0) << neue.mwst;
            combo->setCurrentIndex(i);
            ui::test::pressKey(combo, Qt::Key_Return);
            ui::test::processEvents();
        }
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);

    // a payment: its amount, where the money came in, the invoice picked from the open ones;
    // a shortfall is taken as discount
    struct Zahlung
    {
        int rechnung;
        double betrag;
        int herkunft; // 0 the cash box, 1 the bank account of the sample firm
    } zahlung { 0, 0, 0 };
    bool gespeichert = false;
    dialoge[S("FormZahlungseingang")] = [&](QDialog& d) {
        auto& f = static_cast<TFormZahlungseingang&>(d);
        ui::test::typeInto(f.EditBetrag, kommaBetrag(zahlung.betrag));
        ui::test::pressKey(f.EditBetrag, Qt::Key_Tab);
        const int herkunft = f.ComboBoxHerkunft->findData(zahlung.herkunft);
        ASSERT_GE(herkunft, 0);
        f.ComboBoxHerkunft->setCurrentIndex(herkunft);
        EXPECT_TRUE(ui::test::trigger(d, S("ActionRechnungFinden")));
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
        ui::test::processEvents();
        gespeichert = !d.isVisible();
    };
    dialoge[S("FormZahlungseingangRechnungsUebersicht")] = [&](QDialog& d) {
        auto& f = static_cast<TFormZahlungseingangRechnungsUebersicht&>(d);
        ui::test::click(f.RadioButtonOffeneRechnungen);
        ui::test::processEvents();
        ui::GridView& liste = *f.GridRechnungenView;
        int zeile = -1;
        for (int r = 0; r < liste.viewRowCount(); ++r)
            if (liste.cellValue(r, S("ID")).toInt() == zahlung.rechnung)
                zeile = r;
        ASSERT_GE(zeile, 0) << liste.viewRowCount();
        EXPECT_TRUE(liste.focusRow(zeile));
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S("FormZahlungseingangOptionen")] = [&](QDialog& d) {
        ui::test::click(ui::test::find<QRadioButton>(d, S("RadioButtonOption2")));
        ui::test::processEvents();
        ui::test::grabTo(&d, ausgabe("monatsabschluss", S("skonto.png")));
        ui::test::trigger(d, S("ActionOK"));
    };
    antworten = { { S("Die Rechnung ist vollständig bezahlt."), ui::Ok } };

    // the DATEV settings of the tax adviser, the export of invoices, bank and cash payments
    FibuExport fibu;
    fibu.arten = { S("CheckBoxRechnungen"), S("CheckBoxZahlungseingaengeBank"), S("CheckBoxKassenbuch") };
    fibu.einrichten(dialoge, [&](const QString& name) { return ausgabe("monatsabschluss", name); });

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();

    // the invoice at 7 %
    rahmenZeigen(*haupt, "ActionRechnungen");
    pdf = ausgabe("monatsabschluss", S("rechnung-7.pdf"));
    QAction* neu = sichtbareAktion(*haupt, S("ActionNeu"));
    ASSERT_TRUE(neu);
    neu->trigger();
    ui::test::processEvents(20);
    const QVariantList sieben = zeile(
        S("select ID, INVNO, TOTALGROSS, LOCKED, CUSTID from MOV_INVOICES where NAME1 = '%1'").arg(S(neue.kunde)));
    ASSERT_EQ(sieben.size(), 5) << protokoll().toStdString();
    EXPECT_DOUBLE_EQ(sieben[2].toDouble(), 256.80); // 5 x 48,00 net at 7 %
    EXPECT_GT(sieben[3].toInt(), 0);
    EXPECT_GT(sieben[4].toInt(), 0);
    const int siebenID = sieben[0].toInt();

    // the sample invoice paid in cash, the 7 % invoice by bank less 2 % (5,14)
    const auto bezahlen = [&](int rechnung, double wert, int herkunft) {
        zahlung = { rechnung, wert, herkunft };
        gespeichert = false;
        rahmenZeigen(*haupt, "ActionZahlungseingaenge");
        QAction* n = sichtbareAktion(*haupt, S("ActionNeu"));
        ASSERT_TRUE(n);
        n->trigger();
        ui::test::processEvents(20);
        EXPECT_TRUE(gespeichert) << protokoll().toStdString();
    };
    bezahlen(musterID, 86.87, 0);
    bezahlen(siebenID, 251.66, 1);

    // "Fibu-Export..." of the day
    const auto exportieren = [&](const QDate& a, const QDate& b, const char* name) {
        fibu.von = a;
        fibu.bis = b;
        return fibu.ausfuehren(*haupt, ausgabe("monatsabschluss", S(name)));
    };
    const auto erster = exportieren(heute, heute, "export-1");
    ASSERT_EQ(erster.size(), 1) << protokoll().toStdString();

    // the bank payment reversed in the list of payments, without fees: the invoice is open
    // again and its discount booked back
    const int bankGruppe = zeile(S("select max(MAINPAYMENTID) from MOV_PAYMENTS where INVID = %1 and ACCOUNTNOID = 1 "
                                   "and FINANCIALACCOUNTING is null")
                                     .arg(siebenID))
                               .value(0)
                               .toInt();
    ASSERT_GT(bankGruppe, 0);
    dialoge[S("FormZahlungseingangRueckbuchungGebuehren")] = [&](QDialog& d) {
        ui::test::find<ui::DbNumberEdit>(d, S("EditGebuehr"))->setValue(0.0);
        ui::test::trigger(d, S("ActionOK"));
    };
    rahmenZeigen(*haupt, "ActionZahlungseingaenge");
    {
        ui::GridView* liste = nullptr;
        for (auto* v : haupt->findChildren<ui::GridView*>(S("cxGrid1DBTableViewZahlungseingaenge")))
            if (v->isVisible())
                liste = v;
        ASSERT_TRUE(liste);
        int zeileBank = -1;
        for (int r = 0; r < liste->viewRowCount(); ++r)
            if (liste->cellValue(r, S("MAINPAYMENTID")).toInt() == bankGruppe)
                zeileBank = r;
        ASSERT_GE(zeileBank, 0) << liste->viewRowCount();
        ASSERT_TRUE(liste->focusRow(zeileBank));
        QAction* rueck = sichtbareAktion(*haupt, S("ActionRueckbuchung"));
        ASSERT_TRUE(rueck);
        rueck->trigger();
        ui::test::processEvents(20);
    }
    EXPECT_EQ(zeile(S("select PAYSTATE from MOV_INVOICES where ID = %1").arg(siebenID)).value(0).toInt(), 10)
        << protokoll().toStdString();

    // an invoice entered after the export, dated today; the day exported again
    neue = { "Schreinerei Vogt", "1", "" };
    rahmenZeigen(*haupt, "ActionRechnungen");
    pdf = ausgabe("monatsabschluss", S("rechnung-19.pdf"));
    neu = sichtbareAktion(*haupt, S("ActionNeu"));
    ASSERT_TRUE(neu);
    neu->trigger();
    ui::test::processEvents(20);
    const QVariantList spaet
        = zeile(S("select ID, INVNO, TOTALGROSS from MOV_INVOICES where NAME1 = '%1'").arg(S(neue.kunde)));
    ASSERT_EQ(spaet.size(), 3) << protokoll().toStdString();
    EXPECT_DOUBLE_EQ(spaet[2].toDouble(), 57.12);
    const auto zweiter = exportieren(heute, heute, "export-2");

    // paid in cash after that export, dated today: the next day's export takes it
    bezahlen(spaet[0].toInt(), 57.12, 0);
    const auto dritter = exportieren(heute.addDays(1), heute.addDays(1), "export-3");
    beenden();
    const std::string log = protokoll().toStdString();

    // the booking lines of each export by document number, amount, accounts and key
    const auto zeilenVon = [](const QList<export_testing::ExtfStapel>& stapel) {
        std::multiset<QString> z;
        for (const auto& s : stapel)
            for (const auto& b : s.buchungen)
                z.insert(QStringLiteral("%1 %2 %3 an %4 BU %5")
                             .arg(b.beleg)
                             .arg(b.cent)
                             .arg(b.konto, b.gegenkonto, b.schluessel.isEmpty() ? S("-") : b.schluessel));
        return z;
    };
    const QString nrMuster = muster[1].toString(), nrSieben = sieben[1].toString(), nrSpaet = spaet[1].toString();
    std::multiset<QString> alle;
    std::map<QString, int> belege; // lines per document number
    for (const auto* export_ : { &erster, &zweiter, &dritter })
        for (const QString& z : zeilenVon(*export_)) {
            EXPECT_EQ(alle.count(z), 0u) << "twice: " << z.toStdString() << "\n" << log;
            alle.insert(z);
            ++belege[z.section(u' ', 0, 0)];
        }
    // the first export: both invoices and both payments of the day
    for (const QString& nr : { nrMuster, nrSieben })
        EXPECT_GT(belege[nr], 0) << nr.toStdString();
    std::set<QString> imErsten, imZweiten, imDritten;
    for (const QString& z : zeilenVon(erster))
        imErsten.insert(z.section(u' ', 0, 0));
    for (const QString& z : zeilenVon(zweiter))
        imZweiten.insert(z.section(u' ', 0, 0));
    for (const QString& z : zeilenVon(dritter))
        imDritten.insert(z.section(u' ', 0, 0));
    EXPECT_EQ(imErsten, (std::set<QString> { nrMuster, nrSieben })) << log;
    // the same day again: only the invoice entered since and the reversal
    EXPECT_EQ(imZweiten, (std::set<QString> { nrSpaet, nrSieben })) << log;
    // the payment entered late, in a batch that starts on its date (of its own year)
    EXPECT_EQ(imDritten, std::set<QString> { nrSpaet }) << log;
    ASSERT_GE(dritter.size(), 1);
    EXPECT_EQ(dritter[0].von, heute);

    // the discount: 5,14 against the standard debtor at the 7 % key, none at 19 %, and booked
    // back at the same key by the reversal
    for (const auto* export_ : { &erster, &zweiter }) {
        qint64 skonto7 = 0, skonto19 = 0;
        for (const auto& s : *export_)
            for (const auto& b : s.buchungen)
                if (b.beleg == nrSieben
                    && ((b.konto == S("8730") && b.gegenkonto == S("10000"))
                        || (b.konto == S("10000") && b.gegenkonto == S("8730"))))
                    (b.schluessel == S("2") ? skonto7 : skonto19) += b.cent < 0 ? -b.cent : b.cent;
        EXPECT_EQ(skonto7, 514) << log;
        EXPECT_EQ(skonto19, 0) << log;
    }
    EXPECT_EQ(alle.count(QStringLiteral("%1 514 8730 an 10000 BU 2").arg(nrSieben)), 1u) << log;
    EXPECT_EQ(alle.count(QStringLiteral("%1 514 10000 an 8730 BU 2").arg(nrSieben)), 1u) << log;
    // the cash payment went to the cash account, the bank payment to the bank's and back
    EXPECT_EQ(alle.count(QStringLiteral("%1 8687 1000 an 10000 BU -").arg(nrMuster)), 1u) << log;
    EXPECT_EQ(alle.count(QStringLiteral("%1 25166 1200 an 10000 BU -").arg(nrSieben)), 1u) << log;
    EXPECT_EQ(alle.count(QStringLiteral("%1 25166 10000 an 1200 BU -").arg(nrSieben)), 1u) << log;

    // every booking line of the database exported, each in one job only
    EXPECT_EQ(zeile(S("select count(*) from MOV_FINACC_ACCRECORDS where DATEVUSE = 1 and EXPORT_JOBNO is null"))
                  .value(0)
                  .toInt(),
        0);
    EXPECT_EQ(zeile(S("select count(*) from (select INVID, PAYMENTID from MOV_FINACC_ACCRECORDS where DATEVUSE = 1 "
                      "group by INVID, PAYMENTID having count(distinct EXPORT_JOBNO) > 1)"))
                  .value(0)
                  .toInt(),
        0);
    EXPECT_EQ(zeile(S("select count(distinct EXPORT_JOBNO) from MOV_FINACC_ACCRECORDS")).value(0).toInt(), 3);
}
