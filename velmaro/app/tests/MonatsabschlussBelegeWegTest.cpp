// The documents of a month end as a firm receives and sends them, in the assembled program on
// the sample database:
// - a web-shop order file (Windows-1252, read through a stored import template) with gross
//   freight, an order number used by two buyers and a row without quantity: the sound order is
//   imported, the two others are named and left out; the sound order becomes an invoice with its
//   freight at the full rate and the shop's payment kind, a term made in the master data without
//   "Text auf Rechnungen"; the invoice is written to PDF from its editor and read with
//   pdftotext (the payment sentence built from the term's days and Skonto), its amounts are
//   read with SQL; the shop connection's mapping file is in the program folder;
// - the sample invoice, due, dunned at level 1 into a PDF file: the letter opens with its
//   salutation and names a deadline from its own date and the level's days;
// - the statement of the firm's online account fetched from a local fake bank whose answer
//   holds the statement twice: its two lines are stored once.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/banking/online/uFO_KontenUmsaetzeAbrufenDM.h"
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/interchange/webshop/uWebshopDateiImport.h"

#include "platform/fb/Query.h"
#include "platform/rtl/Cp1252.h"
#include "platform/ui/core/StdDialogs.h"
#include "testing/ProcessOutput.h"

#include <QComboBox>
#include <QDate>
#include <QInputDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace programmweg;

namespace {

class MonatsabschlussBelegeWegTest : public ProgrammWegTest
{
};

QString datum(const QDate& d)
{
    return d.toString(S("dd.MM.yyyy"));
}

// the fake bank on 127.0.0.1, sending the statement file it is given
class FakeBank
{
public:
    FakeBank(const QString& auszug, const QString& log, const QString& pin)
    {
        bank_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString python = QStandardPaths::findExecutable(S("python3"));
        bank_.start(python,
            { qEnvironmentVariable("VELMARO_SOURCE_DIR") + S("/platform/banking/tests/fakebank/fakebank.py"),
                S("--log"), log, S("--pin"), pin, S("--statement"), auszug });
        const QByteArray zeile = testing_support::firstLine(bank_);
        if (zeile.startsWith("PORT "))
            url = S("http://127.0.0.1:%1/").arg(QString::fromLatin1(zeile.mid(5)));
    }
    ~FakeBank()
    {
        bank_.kill();
        bank_.waitForFinished(5000);
    }
    QString url;

private:
    QProcess bank_;
};

} // namespace

TEST_F(MonatsabschlussBelegeWegTest, ShopOrderInvoiceDunningLetterAndBankStatementAsReceivedAndSent)
{
    const QDate heute = QDate::currentDate();
    // the vault and the banking engine keep their files in the test's own folders
    const QString eigenesHeim = QString::fromStdString(ordner.str()) + S("/heim");
    qputenv("XDG_CONFIG_HOME", (eigenesHeim + S("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (eigenesHeim + S("/data")).toUtf8());

    // --- what the firm has set up: a term "auf Rechnung" made in the master data without text,
    // a freight article for the web shop, the sample invoice due, the online account
    aendern(S("insert into SUP_PAYCONDITIONS (ID, LOCATION, KIND, LABEL, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, PAYED, "
              "CASHBOOK, REMINDDAYS1, REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, REMINDTEXTID1, REMINDTEXTID2, "
              "REMINDTEXTID3, REMINDTEXTID4, NOREMINDACTIONS) values (950, 1000, 1, '14 Tage, 2 % Skonto 7 Tage', 14, "
              "7, 2, 0, 0, 14, 21, 28, 35, 5, 6, 7, 8, 0)"));
    aendern(S("insert into BAS_ARTICLES (ID, LOCATION, ARTNO, ARTKIND, DESCRIPTION, VATCODE, UNITCODE, DEFAULTPRICE, "
              "STOCKKIND) values (90, 1000, 'FRACHT', 0, 'Versandkosten', 1, 0, 0, 0)"));
    aendern(S("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (802, '90') matching (ID)"));
    // the web-shop settings' "Dateiimport möglich"
    aendern(S("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (830, '1') matching (ID)"));
    aendern(S("update MOV_INVOICES set INVDATE = current_date - 40, NEXTREMINDDATE = current_date - 1 where ID = 1"));
    const FakeBank bank(
        ausgabe("belege", S("auszug-doppelt.mt940")), ausgabe("belege", S("fakebank.log")), S("Fb-") + S("Pin-5120"));
    {
        // the published example statement sent twice in one answer
        QFile beispiel(
            qEnvironmentVariable("VELMARO_SOURCE_DIR") + S("/platform/banking/tests/fakebank/statement.mt940"));
        ASSERT_TRUE(beispiel.open(QIODevice::ReadOnly));
        QByteArray einmal;
        for (const QByteArray& z : beispiel.readAll().split('\n'))
            if (!z.startsWith('#') && !z.trimmed().isEmpty())
                einmal += z + '\n';
        QFile auszug(ausgabe("belege", S("auszug-doppelt.mt940")));
        ASSERT_TRUE(auszug.open(QIODevice::WriteOnly | QIODevice::Truncate));
        auszug.write(einmal + einmal);
    }
    ASSERT_FALSE(bank.url.isEmpty());
    aendern(S("insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, OPERATIONKIND, STATE, CUSTID, LABEL, CUSTNAME, "
              "CUSTACCNO, BANKCODE, BANKNAME, ONLINE, CONNECTKIND, MAXDAYSBACK, ONLINEPARAM1_NAME, ONLINEPARAM1_VALUE, "
              "ONLINEPARAM2_NAME, ONLINEPARAM2_VALUE) values (9950, 2, 4, 1, -100, 'Fakebank Giro', 'Musterfirma "
              "GmbH', '1234567', '10020030', 'Velmaro Testbank', 1, 'HBCI_PLUS', 90, 'Benutzerkennung', 'VK4711', "
              "'Server-URL', '%1')")
                .arg(bank.url));
    aendern(S("update BAS_CUSTOMERS_BANKACCOUNTS set ONLINE = 0 where ID <> 9950"));

    // --- the shop's order file and the import template the firm keeps for it
    const QString datei = ausgabe("belege", S("shop-bestellungen.csv"));
    {
        const QString csv = S("Bestellung;Datum;Nachname;Ort;Artikel;Menge;Fracht;Zahlungsart\n"
                              "9001;01.12.2026;Jäger;Münster;WIN-90;10;5,95;14 Tage, 2 % Skonto 7 Tage\n"
                              "9001;01.12.2026;Jäger;Münster;MONT-H;2;5,95;14 Tage, 2 % Skonto 7 Tage\n"
                              "9002;01.12.2026;Öztürk;Köln;WIN-90;1;;\n"
                              "9002;01.12.2026;Schulz;Bonn;SCH-M6;100;;\n"
                              "9003;01.12.2026;Kern;Bonn;SCH-M6;;;\n");
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rtl::toCp1252(csv));
    }
    {
        QDir(QString::fromStdString(ordner.str())).mkpath(S("Import"));
        QFile f(QString::fromStdString(ordner.str()) + S("/Import/Shop.imp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((S("Datei=") + datei
            + S("\nKodierung=Windows-1252\nTrennzeichen=;\nUeberschrift=1\nFeld.BestellnummerShop=1\n"
                "Feld.Bestelldatum=2\nFeld.PersonNachname=3\nFeld.Ort=4\nFeld.Artikelnummer=5\nFeld.Menge=6\n"
                "Feld.FrachtkostenBrutto=7\nFeld.Zahlungsart=8\n"))
                    .toUtf8());
    }

    // --- the answers of the windows
    dialoge[S("FormWebshopDateiImport")] = [](QDialog& d) {
        auto& w = static_cast<TFormWebshopDateiImport&>(d);
        w.ActionWeiter->trigger();
        ui::test::processEvents();
        w.ActionFertig->trigger();
    };
    QString pdf;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Druckansicht);
        ui::test::processEvents();
        ui::test::grabTo(&d, ausgabe("belege", S("rechnung-webshop.png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);
    dialoge[S("PrintDialog")] = [&](QDialog& d) {
        QPrinter* drucker = static_cast<QPrintDialog&>(d).printer();
        drucker->setOutputFormat(QPrinter::PdfFormat);
        drucker->setOutputFileName(pdf);
        d.done(QDialog::Accepted);
    };
    // the vault's password (a new vault asks it twice) and the bank's PIN
    const auto passwort = [](const QString& text) {
        return [text](QDialog& d) {
            static_cast<QInputDialog&>(d).setTextValue(text);
            d.accept();
        };
    };
    dialoge[S("TresorPasswortDialog")] = passwort(S("tresor-belege"));
    dialoge[S("PinDialog")] = passwort(S("Fb-") + S("Pin-5120"));
    dialoge[S("FO_KontenUmsaetzeAbrufen01")] = [](QDialog& d) {
        auto& w = static_cast<banking::TFO_KontenUmsaetzeAbrufen01&>(d);
        EXPECT_TRUE(w.Konten.locate(S("ID"), 9950));
        ui::test::trigger(w, S("ActionOK"));
    };
    antworten = { { S("Soll die Mahnstufe der Rechnung erhöht werden?"), ui::Yes },
        { S("Sollen die Mahnstufen der ausgewählten Rechnungen erhöht werden?"), ui::Yes } };

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();

    // --- the web-shop orders read in through the stored template
    rahmenZeigen(*haupt, "ActionWebShopBestellungen");
    QAction* vorlage = nullptr;
    for (auto* menue : haupt->findChildren<QMenu*>(S("MenuImportvorlagen")))
        for (QAction* a : menue->actions())
            if (a->text().remove(QLatin1Char('&')) == S("Shop") && menue->parentWidget()
                && menue->parentWidget()->isVisible())
                vorlage = a;
    if (!vorlage)
        for (auto* menue : haupt->findChildren<QMenu*>(S("MenuImportvorlagen")))
            for (QAction* a : menue->actions())
                if (a->text().remove(QLatin1Char('&')) == S("Shop"))
                    vorlage = a;
    ASSERT_TRUE(vorlage) << protokoll().toStdString();
    vorlage->trigger();
    ui::test::processEvents(20);
    const QVariantList bestellung = zeile(S("select ID from EXT_ORDERS where WS_PURCHASEID = 9001"));
    ASSERT_EQ(bestellung.size(), 1) << protokoll().toStdString();

    // the sound order turned into an invoice from the list
    rahmenZeigen(*haupt, "ActionWebShopBestellungen");
    ui::GridView* liste = sichtbareListe(*haupt, S("cxGridWebShopDBTableViewWebShopBestellungen"));
    ASSERT_TRUE(liste);
    ASSERT_TRUE(liste->focusKey(bestellung[0])) << protokoll().toStdString();
    pdf = ausgabe("belege", S("rechnung-webshop.pdf"));
    QFile::remove(pdf);
    QAction* zuRechnung = sichtbareAktion(*haupt, S("ActionZuRechnung"));
    ASSERT_TRUE(zuRechnung) << protokoll().toStdString();
    zuRechnung->trigger();
    ui::test::processEvents(20);
    const QString rechnungPdf = pdf;

    // --- the sample invoice dunned at level 1 into a PDF file
    pdf = ausgabe("belege", S("zahlungserinnerung.pdf"));
    QFile::remove(pdf);
    rahmenZeigen(*haupt, "ActionMahnungen");
    ui::GridView* mahnliste = sichtbareListe(*haupt, S("cxGrid1DBTableViewMahnungenEinzeln"));
    ASSERT_TRUE(mahnliste);
    ASSERT_TRUE(mahnliste->focusKey(1)) << protokoll().toStdString();
    QAction* drucken = sichtbareAktion(*haupt, S("ActionMahnungenDrucken"));
    ASSERT_TRUE(drucken);
    drucken->trigger();
    ui::test::processEvents(20);
    const QString mahnungPdf = pdf;

    // --- the statement of the online account: "Kontenumsätze", the account chosen, "Umsätze abrufen"
    rahmenZeigen(*haupt, "ActionKontoUmsaetze");
    QComboBox* konten = nullptr;
    for (auto* c : haupt->findChildren<QComboBox*>(S("ComboBoxKonto")))
        if (c->isVisible())
            konten = c;
    ASSERT_TRUE(konten) << protokoll().toStdString();
    const int giro = konten->findText(S("Fakebank Giro"), Qt::MatchStartsWith);
    ASSERT_GE(giro, 0);
    konten->setCurrentIndex(giro);
    emit konten->activated(giro);
    ui::test::processEvents(20);
    QAction* abrufen = sichtbareAktion(*haupt, S("ActionUmsaetzeAbrufen"));
    ASSERT_TRUE(abrufen) << protokoll().toStdString();
    abrufen->trigger();
    ui::test::processEvents(20);

    beenden();
    const std::string log = protokoll().toStdString() + "\nwindows: " + fenster.join(S(", ")).toStdString();

    // the shop connection's mapping file is in the program folder the run command set up
    EXPECT_TRUE(QFile::exists(QString::fromStdString(ordner.str()) + S("/WebShop/Config/XMLVelmaroZuordnung.txt")));

    // the web-shop import: one order taken, the two others named with their reasons
    EXPECT_TRUE(protokoll().contains(S("Die Bestellnummer 9002 wurde nicht übernommen"))) << log;
    EXPECT_TRUE(protokoll().contains(S("Position 1 hat keine Menge."))) << log;
    EXPECT_EQ(zeile(S("select count(*) from EXT_ORDERS where WS_PURCHASEID in (9002, 9003)")).value(0).toInt(), 0);

    // the invoice holds the lines and the freight at 19 %: 10 x 1,80 + 2 x 48,00 + 5,95 / 1,19
    const QVariantList rechnung
        = zeile(S("select ID, TOTALNET, TOTALGROSS, PAYCONDITION, INVDATE from MOV_INVOICES where NAME1 = 'Jäger'"));
    ASSERT_EQ(rechnung.size(), 5) << log;
    EXPECT_NEAR(rechnung[1].toDouble(), 18.00 + 96.00 + 5.00, 0.001) << log;
    EXPECT_NEAR(rechnung[2].toDouble(), (18.00 + 96.00 + 5.00) * 1.19, 0.006) << log;
    EXPECT_EQ(rechnung[3].toInt(), 950);
    const QVariantList fracht = zeile(S("select count(*), sum(TOTAL) from MOV_INVOICES_POSITIONS where INVID = %1 "
                                        "and ARTID = 90")
                                          .arg(rechnung[0].toInt()));
    ASSERT_EQ(fracht.size(), 2);
    EXPECT_EQ(fracht[0].toInt(), 1) << log;
    EXPECT_NEAR(fracht[1].toDouble(), 5.00, 0.001);

    // the invoice as the customer reads it: the standard sentence of the term without text
    const QDate rechnungsdatum
        = rechnung[4].toDate().isValid() ? rechnung[4].toDate() : rechnung[4].toDateTime().date();
    ASSERT_TRUE(QFile::exists(rechnungPdf)) << log;
    const QString rechnungText = pdfText(rechnungPdf).simplified();
    const QString satz = S("Zahlbar bis %1 mit 2 % Skonto, bis %2 ohne Abzug.")
                             .arg(datum(rechnungsdatum.addDays(7)), datum(rechnungsdatum.addDays(14)));
    EXPECT_TRUE(rechnungText.contains(satz)) << satz.toStdString() << "\n" << rechnungText.toStdString();

    // the reminder: a salutation first, a new deadline from its date and the days to level 2
    const QVariantList tage = zeile(S("select p.REMINDDAYS2 - p.REMINDDAYS1 from MOV_INVOICES i join SUP_PAYCONDITIONS "
                                      "p on p.ID = i.PAYCONDITION where i.ID = 1"));
    ASSERT_EQ(tage.size(), 1);
    ASSERT_TRUE(QFile::exists(mahnungPdf)) << log;
    const QString mahnung = pdfText(mahnungPdf);
    const QString frist
        = S("Bitte überweisen Sie den offenen Betrag bis zum %1.").arg(datum(heute.addDays(tage[0].toInt())));
    EXPECT_TRUE(mahnung.simplified().contains(frist)) << frist.toStdString() << "\n" << mahnung.toStdString();
    const qsizetype anrede = mahnung.indexOf(S("Sehr geehrte"));
    EXPECT_GE(anrede, 0) << mahnung.toStdString();
    EXPECT_LT(anrede, mahnung.indexOf(S("sicher haben Sie"))) << mahnung.toStdString();
    EXPECT_FALSE(mahnung.contains(S("Zahlbar bis"))) << mahnung.toStdString();
    // the longer opening pushes the table down instead of running into its heading
    EXPECT_LT(mahnung.indexOf(S("in den nächsten Tagen zu überweisen.")), mahnung.indexOf(S("Rechnungs-Nr.")))
        << mahnung.toStdString();

    // the statement sent twice: its two lines stored once
    const QVariantList umsaetze
        = zeile(S("select count(*), sum(AMOUNT) from MOV_BANKINGPAYMENTS where BANKACCOUNT = 9950"));
    ASSERT_EQ(umsaetze.size(), 2);
    EXPECT_EQ(umsaetze[0].toInt(), 2) << log;
    EXPECT_NEAR(umsaetze[1].toDouble(), 2200.00, 0.001) << log;
}
