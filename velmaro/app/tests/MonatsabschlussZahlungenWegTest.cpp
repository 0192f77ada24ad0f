// The payments of a month end in the assembled program on the sample database, the way a
// bookkeeper corrects them: four invoices issued through the invoice window, the sample invoice
// paid in cash, a cash income and expense typed into the cash book, a bank payment, then the
// first "Fibu-Export...". After it: the cash payment reversed ("Rückbuchung"), a second cash
// income deleted, the exported bank payment deleted and the exported cash expense changed (both
// refused, the reversal offered and taken), a payment of half an invoice (the discount asked
// about and declined), a collective payment on a customer with credit, an ESR file with two
// records for one invoice and one whose total record does not add up; then the second export.
// The batches are read back with Python's csv module, the rows with SQL: every correction in
// the second batch and nothing twice, the cash book equal to the cash payments and never below
// zero, and what the cash-book window shows equal to the rows.
#include "velmaro/app/tests/FibuExportWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/engine/uESRWerte.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/receivables/uFormZahlungseingang.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"

#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/widgets/PageControl.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <set>

using namespace programmweg;

namespace {

class MonatsabschlussZahlungenWegTest : public ProgrammWegTest
{
};

// a credit record of an ESR file (100 characters) for the invoice number
QString esrSatz(int rechnungsNr, qint64 cent)
{
    const QString r = QStringLiteral("0000000000000000%1").arg(rechnungsNr, 10, 10, QLatin1Char('0'));
    QString z(100, QLatin1Char('0'));
    z.replace(0, 3, S("002"));
    z.replace(12, 27, r + QString::number(esr::Modulo10(r)));
    z.replace(39, 10, QStringLiteral("%1").arg(cent, 10, 10, QLatin1Char('0')));
    z.replace(71, 6, QDate::currentDate().toString(S("yyMMdd")));
    return z;
}

// the total record naming the number and the sum of the credits
QString esrTotal(qint64 anzahl, qint64 cent)
{
    QString z(100, QLatin1Char('0'));
    z.replace(0, 3, S("999"));
    z.replace(39, 12, QStringLiteral("%1").arg(cent, 12, 10, QLatin1Char('0')));
    z.replace(51, 12, QStringLiteral("%1").arg(anzahl, 12, 10, QLatin1Char('0')));
    return z;
}

// a booking line of a batch: amount in cents without sign, account and contra account
QString buchung(const export_testing::ExtfStapel& s, qsizetype i)
{
    const auto& b = s.buchungen.at(i);
    return QStringLiteral("%1 %2 %3 an %4").arg(b.beleg).arg(std::llabs(b.cent)).arg(b.konto, b.gegenkonto);
}

} // namespace

TEST_F(MonatsabschlussZahlungenWegTest, CorrectionsAfterTheExportAreBookedAsCounterEntries)
{
    fibuFreischalten();
    const QDate heute = QDate::currentDate();
    const QVariantList muster = zeile(S("select ID, INVNO, TOTALGROSS from MOV_INVOICES"));
    ASSERT_EQ(muster.size(), 3);
    const int musterID = muster[0].toInt();
    // the ESR import on the sample firm's bank account
    const std::pair<int, const char*> optionen[] = { { 117, "1" }, { 110, "01" }, { 116, "1" } };
    for (const auto& [id, wert] : optionen)
        aendern(S("update or insert into SYS_OPTIONS (ID, LOCATION, OPTIONVALUE) values (%1, 1000, '%2') matching (ID)")
                    .arg(id)
                    .arg(S(wert)));
    const int ersteZeile = zeile(S("select coalesce(max(ID), 0) from MOV_PAYMENTS")).value(0).toInt();

    // an invoice for a typed customer: one line of the sample article at 19 % (57,12)
    QString kunde;
    QString pdf;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        ASSERT_TRUE(adresseUndErsteZeileTippen(
            f, { kunde, S("Marktplatz 1"), S("79098"), S("Freiburg") }, S("MONT-H"), S("1")));
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);

    // a payment: its amount, where the money came in, and the invoice (or, without one, the
    // customer account) picked in "Passende Rechnung finden..."
    struct Zahlung
    {
        int rechnung, kunde;
        double betrag;
        int herkunft; // 0 the cash box, 1 the bank account of the sample firm
    } zahlung { 0, 0, 0, 0 };
    bool gespeichert = false;
    QString kontoSaldo; // "Offener Saldo" of the customer account picked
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
        ui::GridView* liste = f.GridRechnungenView;
        int zeile = -1;
        if (zahlung.rechnung > 0) {
            ui::test::click(f.RadioButtonOffeneRechnungen);
            ui::test::processEvents();
            for (int r = 0; r < liste->viewRowCount(); ++r)
                if (liste->cellValue(r, S("ID")).toInt() == zahlung.rechnung)
                    zeile = r;
        } else {
            f.PageControl->setActivePageIndex(1);
            ui::test::processEvents();
            liste = f.GridKundenkontenView;
            for (int r = 0; r < liste->viewRowCount(); ++r)
                if (liste->cellValue(r, S("ID")).toInt() == zahlung.kunde)
                    zeile = r;
            if (zeile >= 0)
                kontoSaldo = liste->cellText(zeile, S("OFFENERSALDO"));
            ui::test::grabTo(&d, ausgabe("monatsabschluss-zahlungen", S("kundenkonten.png")));
        }
        ASSERT_GE(zeile, 0) << liste->viewRowCount();
        EXPECT_TRUE(liste->focusRow(zeile));
        ui::test::trigger(d, S("ActionOK"));
    };
    // a shortfall: the discount is chosen first; when the program asks about it, the user takes
    // a part payment instead
    QStringList gewaehlt;
    dialoge[S("FormZahlungseingangOptionen")] = [&](QDialog& d) {
        gewaehlt.clear();
        for (int wahl : { 2, 1 }) {
            ui::test::click(ui::test::find<QRadioButton>(d, S("RadioButtonOption%1").arg(wahl)));
            ui::test::processEvents();
            ui::test::grabTo(&d, ausgabe("monatsabschluss-zahlungen", S("abgleich-%1.png").arg(wahl)));
            ui::test::trigger(d, S("ActionOK"));
            ui::test::processEvents();
            gewaehlt << QString::number(wahl);
            if (!d.isVisible())
                break;
        }
    };
    int gebuehrenFenster = 0;
    dialoge[S("FormZahlungseingangRueckbuchungGebuehren")] = [&](QDialog& d) {
        ++gebuehrenFenster;
        ui::test::find<ui::DbNumberEdit>(d, S("EditGebuehr"))->setValue(0.0);
        ui::test::trigger(d, S("ActionOK"));
    };

    // an entry of the cash book as the user types it
    struct Eintrag
    {
        QString betrag, wer, wofuer;
    } eintrag;
    int kassenbuchFenster = 0;
    dialoge[S("FormKassenbuch")] = [&](QDialog& d) {
        ++kassenbuchFenster;
        auto* betrag = ui::test::find<QDoubleSpinBox>(d, S("DBEditBetrag"));
        betrag->setFocus();
        betrag->selectAll();
        ui::test::typeInto(betrag, eintrag.betrag);
        ui::test::pressKey(betrag, Qt::Key_Tab);
        ui::test::typeInto(ui::test::find<QLineEdit>(d, S("DBEditEmpfaenger")), eintrag.wer);
        ui::test::typeInto(ui::test::find<QPlainTextEdit>(d, S("DBMemoVerwendung")), eintrag.wofuer);
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };

    // the ESR file chosen in the open dialog, the import confirmed
    QString esrDatei;
    int esrFenster = 0;
    dialoge[S(ui::kOpenFileDialogName)] = [&](QDialog& d) {
        auto& datei = static_cast<QFileDialog&>(d);
        datei.setDirectory(QFileInfo(esrDatei).absolutePath());
        // the file's path typed into the name field, as a user types it
        auto* name = datei.findChild<QLineEdit*>(S("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(esrDatei);
        EXPECT_EQ(datei.selectedFiles().value(0), esrDatei);
        d.done(QDialog::Accepted);
    };
    dialoge[S("FormESRImport")] = [&](QDialog& d) {
        ++esrFenster;
        ui::test::grabTo(&d, ausgabe("monatsabschluss-zahlungen", S("esr-import.png")));
        ui::test::trigger(d, S("ActionImportieren"));
    };

    antworten = { { S("Die Rechnung ist vollständig bezahlt."), ui::Ok },
        { S("Soll der Minderbetrag trotzdem als Skontoabzug behandelt werden?"), ui::No },
        { S("Soll der ausgewählte Eintrag storniert werden?"), ui::Yes },
        { S("Soll der Zahlungseingang jetzt zurückgebucht werden?"), ui::Yes },
        { S("Soll der Eintrag jetzt durch eine Gegenbuchung von heute storniert werden?"), ui::Yes } };

    FibuExport fibu;
    fibu.arten = { S("CheckBoxRechnungen"), S("CheckBoxZahlungseingaengeBank"), S("CheckBoxKassenbuch") };
    fibu.einrichten(dialoge, [&](const QString& name) { return ausgabe("monatsabschluss-zahlungen", name); });
    fibu.von = fibu.bis = heute;

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();

    // four invoices, one per customer
    const auto rechnungSchreiben = [&](const char* name) {
        kunde = S(name);
        rahmenZeigen(*haupt, "ActionRechnungen");
        pdf = ausgabe("monatsabschluss-zahlungen", S("rechnung.pdf"));
        QAction* neu = sichtbareAktion(*haupt, S("ActionNeu"));
        EXPECT_TRUE(neu);
        if (neu)
            neu->trigger();
        ui::test::processEvents(20);
        return zeile(
            S("select ID, INVNO, TOTALGROSS, CUSTID from MOV_INVOICES where NAME1 = '%1' and LOCKED > 0").arg(kunde));
    };
    const QVariantList bank = rechnungSchreiben("Schreinerei Vogt");
    const QVariantList haelfte = rechnungSchreiben("Gärtnerei Lindner");
    const QVariantList guthaben = rechnungSchreiben("Bäckerei Sommer");
    const QVariantList esr = rechnungSchreiben("Metzgerei Kranz");
    for (const QVariantList* r : { &bank, &haelfte, &guthaben, &esr }) {
        ASSERT_EQ(r->size(), 4) << protokoll().toStdString();
        EXPECT_DOUBLE_EQ(r->at(2).toDouble(), 57.12);
    }
    // the baker has 20,00 credit from an earlier overpayment
    aendern(S("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT, ACCOUNTNOID, "
              "CASHBOOKID, NOTES) values (gen_id(MOV_PAYM_PRIMARYKEY, 1), gen_id(MOV_PAYM_MAINPAYMENT, 1), 1000, "
              "current_date, -100, %1, 20, 1, 0, 'Guthaben des Kunden')")
                .arg(guthaben[3].toInt()));

    const auto bezahlen = [&](Zahlung z) {
        zahlung = z;
        gespeichert = false;
        rahmenZeigen(*haupt, "ActionZahlungseingaenge");
        QAction* n = sichtbareAktion(*haupt, S("ActionNeu"));
        ASSERT_TRUE(n);
        n->trigger();
        ui::test::processEvents(20);
        EXPECT_TRUE(gespeichert) << protokoll().toStdString();
    };
    const auto kassenbuch = [&](const char* aktion, Eintrag e) {
        eintrag = e;
        ASSERT_TRUE(rahmenZeigen(*haupt, "ActionKassenbuch"));
        QAction* a = sichtbareAktion(*haupt, S(aktion));
        ASSERT_TRUE(a) << aktion;
        a->trigger();
        ui::test::processEvents(20);
    };
    // the row of a list (the key in the column) focused and the frame's action triggered
    const auto inListe
        = [&](const char* rahmen, const char* liste, const char* spalte, int schluessel, const char* aktion) {
              ASSERT_TRUE(rahmenZeigen(*haupt, rahmen));
              ui::GridView* v = sichtbareListe(*haupt, S(liste));
              ASSERT_TRUE(v) << liste;
              int zeile = -1;
              for (int r = 0; r < v->viewRowCount(); ++r)
                  if (v->cellValue(r, S(spalte)).toInt() == schluessel)
                      zeile = r;
              ASSERT_GE(zeile, 0) << liste << " " << schluessel;
              ASSERT_TRUE(v->focusRow(zeile));
              QAction* a = sichtbareAktion(*haupt, S(aktion));
              ASSERT_TRUE(a) << aktion;
              a->trigger();
              ui::test::processEvents(20);
          };
    const auto gruppeVon = [&](const QString& where) {
        return zeile(S("select max(MAINPAYMENTID) from MOV_PAYMENTS where ") + where).value(0).toInt();
    };

    // the day's money: the sample invoice in cash, change money in, an expense, a bank payment
    bezahlen({ musterID, 0, muster[2].toDouble(), 0 });
    kassenbuch("ActionNeueEinnahme", { S("300,00"), S("Hausbank"), S("Wechselgeld") });
    kassenbuch("ActionNeueAusgabe", { S("50,00"), S("Bürobedarf Koch"), S("Druckerpapier") });
    kassenbuch("ActionNeueEinnahme", { S("100,00"), S("Hausbank"), S("Wechselgeld, zu viel") });
    bezahlen({ bank[0].toInt(), 0, 57.12, 1 });
    const int ausgabe50 = zeile(S("select ID from MOV_PAYMENTS where CONTACT = 'Bürobedarf Koch'")).value(0).toInt();
    const int einnahme100
        = zeile(S("select ID from MOV_PAYMENTS where NOTES = 'Wechselgeld, zu viel'")).value(0).toInt();
    ASSERT_GT(ausgabe50, 0) << protokoll().toStdString();
    ASSERT_GT(einnahme100, 0) << protokoll().toStdString();
    const QList<export_testing::ExtfStapel> erster
        = fibu.ausfuehren(*haupt, ausgabe("monatsabschluss-zahlungen", S("export-1")));
    ASSERT_EQ(erster.size(), 1) << protokoll().toStdString();

    // the cash payment of the sample invoice taken back: it stays in the book, a counter-entry follows
    const int barGruppe = gruppeVon(S("INVID = %1 and ACCOUNTNOID = 0").arg(musterID));
    inListe("ActionZahlungseingaenge", "cxGrid1DBTableViewZahlungseingaenge", "MAINPAYMENTID", barGruppe,
        "ActionRueckbuchung");
    EXPECT_EQ(gebuehrenFenster, 1);
    EXPECT_EQ(zeile(S("select PAYSTATE from MOV_INVOICES where ID = %1").arg(musterID)).value(0).toInt(), 10);
    EXPECT_DOUBLE_EQ(zeile(S("select sum(AMOUNT) from MOV_PAYMENTS where INVID = %1 and CASHBOOKID <> 0").arg(musterID))
                         .value(0)
                         .toDouble(),
        0.0)
        << protokoll().toStdString();
    EXPECT_EQ(zeile(S("select count(*) from MOV_PAYMENTS where INVID = %1 and CASHBOOKID <> 0").arg(musterID))
                  .value(0)
                  .toInt(),
        2);

    // the second income deleted in the cash book: cancelled by a counter-entry of today
    inListe("ActionKassenbuch", "cxGrid1DBTableViewKassenbuch", "ID", einnahme100, "ActionLoeschen");
    EXPECT_EQ(zeile(S("select count(*) from MOV_PAYMENTS where ID = %1").arg(einnahme100)).value(0).toInt(), 1);
    EXPECT_DOUBLE_EQ(zeile(S("select sum(AMOUNT) from MOV_PAYMENTS where MAINPAYMENTID = (select MAINPAYMENTID from "
                             "MOV_PAYMENTS where ID = %1)")
                               .arg(einnahme100))
                         .value(0)
                         .toDouble(),
        0.0)
        << protokoll().toStdString();

    // the exported expense changed: the dialog does not open, the cancellation is taken instead
    const int fensterVorher = kassenbuchFenster;
    inListe("ActionKassenbuch", "cxGrid1DBTableViewKassenbuch", "ID", ausgabe50, "ActionBearbeiten");
    EXPECT_EQ(kassenbuchFenster, fensterVorher);
    EXPECT_TRUE(protokoll().contains(S("kann nicht mehr geändert werden"))) << protokoll().toStdString();
    EXPECT_DOUBLE_EQ(
        zeile(S("select AMOUNT from MOV_PAYMENTS where ID = %1").arg(ausgabe50)).value(0).toDouble(), -50.0);
    ui::test::grabTo(haupt, ausgabe("monatsabschluss-zahlungen", S("kassenbuch.png")));
    QString saldoEnde;
    for (QLabel* l : haupt->findChildren<QLabel*>(S("LabelSaldoEnde")))
        if (l->isVisible())
            saldoEnde = l->text();

    // the exported bank payment deleted: refused, reversed instead (no fee asked)
    const int bankGruppe = gruppeVon(S("INVID = %1 and ACCOUNTNOID = 1").arg(bank[0].toInt()));
    inListe("ActionZahlungseingaenge", "cxGrid1DBTableViewZahlungseingaenge", "MAINPAYMENTID", bankGruppe,
        "ActionLoeschenKomplett");
    EXPECT_EQ(gebuehrenFenster, 1);
    EXPECT_TRUE(protokoll().contains(S("kann nicht mehr gelöscht werden"))) << protokoll().toStdString();
    EXPECT_EQ(
        zeile(S("select count(*) from MOV_PAYMENTS where MAINPAYMENTID = %1").arg(bankGruppe)).value(0).toInt(), 1);
    EXPECT_EQ(zeile(S("select PAYSTATE from MOV_INVOICES where ID = %1").arg(bank[0].toInt())).value(0).toInt(), 10);

    // half of an invoice paid: the discount is asked about (amount and percentage), declined
    bezahlen({ haelfte[0].toInt(), 0, 28.56, 1 });
    EXPECT_EQ(gewaehlt, (QStringList { S("2"), S("1") }));
    EXPECT_TRUE(protokoll().contains(S("Der Minderbetrag von 28,56"))) << protokoll().toStdString();
    EXPECT_TRUE(protokoll().contains(S("sind 50,00 % des Rechnungsbetrags"))) << protokoll().toStdString();
    EXPECT_EQ(zeile(S("select PAYSTATE from MOV_INVOICES where ID = %1").arg(haelfte[0].toInt())).value(0).toInt(), 20);
    EXPECT_EQ(
        zeile(
            S("select count(*) from MOV_PAYMENTS where INVID = %1 and FINANCIALACCOUNTING = 1").arg(haelfte[0].toInt()))
            .value(0)
            .toInt(),
        0);

    // the baker's account: 57,12 open less 20,00 credit; paying that settles it
    bezahlen({ 0, guthaben[3].toInt(), 37.12, 1 });
    EXPECT_TRUE(kontoSaldo.startsWith(S("37,12"))) << kontoSaldo.toStdString();
    EXPECT_EQ(
        zeile(S("select PAYSTATE from MOV_INVOICES where ID = %1").arg(guthaben[0].toInt())).value(0).toInt(), 30);
    EXPECT_DOUBLE_EQ(zeile(S("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where CUSTID = %1 and INVID <= 0")
                               .arg(guthaben[3].toInt()))
                         .value(0)
                         .toDouble(),
        0.0);

    // an ESR file with two credits of 30,00 for one invoice: the second sees the 27,12 left
    const int esrNr = esr[1].toInt();
    esrDatei = ausgabe("monatsabschluss-zahlungen", S("zahlungen.v11"));
    const auto esrSchreiben = [&](const QStringList& zeilen) {
        QFile f(esrDatei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((zeilen.join(S("\r\n")) + S("\r\n")).toLatin1());
    };
    esrSchreiben({ esrSatz(esrNr, 3000), esrSatz(esrNr, 3000), esrTotal(2, 6000) });
    const auto esrImportieren = [&] {
        ASSERT_TRUE(rahmenZeigen(*haupt, "ActionZahlungseingaenge"));
        QAction* a = sichtbareAktion(*haupt, S("ActionESRImport"));
        ASSERT_TRUE(a) << protokoll().toStdString();
        a->trigger();
        ui::test::processEvents(20);
    };
    esrImportieren();
    EXPECT_EQ(esrFenster, 1) << protokoll().toStdString();
    EXPECT_EQ(zeile(S("select PAYSTATE from MOV_INVOICES where ID = %1").arg(esr[0].toInt())).value(0).toInt(), 30);
    EXPECT_DOUBLE_EQ(
        zeile(
            S("select sum(AMOUNT) from MOV_PAYMENTS where INVID = %1 and FINANCIALACCOUNTING = 2").arg(esr[0].toInt()))
            .value(0)
            .toDouble(),
        2.88);
    // a record repeated: the total record names two, the file holds three; nothing is booked
    const int zeilenVorher = zeile(S("select count(*) from MOV_PAYMENTS")).value(0).toInt();
    esrSchreiben({ esrSatz(esrNr, 3000), esrSatz(esrNr, 3000), esrSatz(esrNr, 3000), esrTotal(2, 6000) });
    esrImportieren();
    EXPECT_EQ(esrFenster, 1);
    EXPECT_TRUE(
        protokoll().contains(S("Der Totalrecord nennt 2 Gutschriften über 60,00, die Datei enthält 3 über 90,00.")))
        << protokoll().toStdString();
    EXPECT_EQ(zeile(S("select count(*) from MOV_PAYMENTS")).value(0).toInt(), zeilenVorher);

    const QList<export_testing::ExtfStapel> zweiter
        = fibu.ausfuehren(*haupt, ausgabe("monatsabschluss-zahlungen", S("export-2")));
    beenden();
    const std::string log = protokoll().toStdString();
    ASSERT_EQ(zweiter.size(), 1) << log;

    // nothing of the first batch again; the second holds every counter-booking
    std::multiset<QString> imErsten, imZweiten;
    for (qsizetype i = 0; i < erster[0].buchungen.size(); ++i)
        imErsten.insert(buchung(erster[0], i));
    for (qsizetype i = 0; i < zweiter[0].buchungen.size(); ++i)
        imZweiten.insert(buchung(zweiter[0], i));
    QStringList alle;
    for (const QString& z : imErsten)
        alle << S("1: ") + z;
    for (const QString& z : imZweiten)
        alle << S("2: ") + z;
    const std::string batches = alle.join(u'\n').toStdString();
    const QString nrMuster = muster[1].toString(), nrBank = bank[1].toString();
    const qint64 musterCent = std::llround(muster[2].toDouble() * 100);
    EXPECT_EQ(imErsten.count(S("%1 %2 1000 an 10000").arg(nrMuster).arg(musterCent)), 1u) << batches;
    EXPECT_EQ(imZweiten.count(S("%1 %2 10000 an 1000").arg(nrMuster).arg(musterCent)), 1u) << batches;
    EXPECT_EQ(imErsten.count(S("%1 5712 1200 an 10000").arg(nrBank)), 1u) << batches;
    EXPECT_EQ(imZweiten.count(S("%1 5712 10000 an 1200").arg(nrBank)), 1u) << batches;
    // the cash expense of 50,00 out of the till, and back in with its cancellation
    const QRegularExpression raus(S("^\\S* 5000 \\S+ an 1000$")), rein(S("^\\S* 5000 1000 an \\S+$"));
    int aus = 0, zurueck = 0;
    for (const QString& z : imErsten)
        aus += raus.match(z).hasMatch();
    for (const QString& z : imZweiten)
        zurueck += rein.match(z).hasMatch();
    EXPECT_EQ(aus, 1) << batches;
    EXPECT_EQ(zurueck, 1) << batches;
    for (const QString& z : imZweiten)
        EXPECT_EQ(imErsten.count(z), 0u) << "twice: " << z.toStdString() << "\n" << batches;
    EXPECT_EQ(zeile(S("select count(*) from MOV_FINACC_ACCRECORDS where DATEVUSE = 1 and EXPORT_JOBNO is null"))
                  .value(0)
                  .toInt(),
        0)
        << batches;

    // the cash book is the cash that came in and went out, and never less than nothing
    const QString neu = S(" and ID > %1").arg(ersteZeile);
    EXPECT_DOUBLE_EQ(
        zeile(S("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where CASHBOOKID <> 0") + neu).value(0).toDouble(),
        zeile(S("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where ACCOUNTNOID = 0 and "
                "coalesce(FINANCIALACCOUNTING, 0) in (0, 2)")
            + neu)
            .value(0)
            .toDouble())
        << log;
    qint64 saldo = 0;
    QDate tag;
    for (const QVariantList& r :
        zeilen(S("select PAYDATE, AMOUNT from MOV_PAYMENTS where CASHBOOKID = -100 order by PAYDATE, ID"))) {
        saldo += std::llround(r[1].toDouble() * 100);
        tag = r[0].toDateTime().date();
        EXPECT_GE(saldo, 0) << tag.toString(Qt::ISODate).toStdString();
    }
    // what the cash-book window showed at the end of the month
    const qint64 monatsende = std::llround(
        zeile(S("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where CASHBOOKID = -100 and PAYDATE < '%1'")
                  .arg(QDate(heute.year(), heute.month(), 1).addMonths(1).toString(Qt::ISODate)))
            .value(0)
            .toDouble()
        * 100);
    EXPECT_TRUE(saldoEnde.startsWith(rtl::FormatFloat(S("#,##0.00"), double(monatsende) / 100)))
        << saldoEnde.toStdString();
}
