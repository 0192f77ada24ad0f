// The start page on a copy of the client database with small fixtures and a set clock, its
// news page against a feed server of the test on 127.0.0.1.
#include "velmaro/core/startpage/uFrameHeute02.h"

#include "platform/net/testing/LocalHttpServer.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/widgets/CollapsibleSection.h"
#include "platform/ui/widgets/PageControl.h"
#include "platform/ui/widgets/Panel.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFormMeldungsFrage.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/startpage/uFrameRSSNews.h"
#include "velmaro/core/startpage/uFrameRSSWetter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The fixture dates are placed around this instant: tomorrow is 11 March, the seven-day window
// ends on 17 March, and the current year is 2026.
const QDateTime kJetzt(QDate(2026, 3, 10), QTime(10, 0)); // a Tuesday
// SetUp inserts the matching employee with a literal 7, so the two have to change together.
constexpr int kBenutzer = 7;

// Takes the rows out as strings, empty separator rows included, so that a whole list can be
// compared in one go.
QStringList zeilen(const QListWidget& l)
{
    QStringList z;
    for (int i = 0; i < l.count(); ++i)
        z << l.item(i)->text();
    return z;
}

// Puts a page on the base fixture's database with a fixed clock, user, edition, rights and price
// format. Tests insert their rows first and call Fuellen afterwards, since the page shows what the
// tables held at that call. The settings are program-wide: SetUp sets them for each test, and
// TearDown puts the clock, the link opener and the rights back.
class Startseite : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or fatal failure in the base class ends only the base method, so it has to be
        // checked here before Global and the database are touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Installed before the page is created, so that nothing in it picks up the real time.
        TFrameHeute02::Uhr() = [] { return kJetzt; };
        Global->User->ID = kBenutzer;
        Global->Frontend->Edition = 2;
        // Tests start with both rights. OhneRechteGrauMitListen takes them away one at a time: 02
        // covers the turnover labels, 01 the finance labels.
        BenutzerRecht01 = BenutzerRecht02 = true;
        Preisformat = QStringLiteral("#,##0.00 €");
        sql(QStringLiteral("insert into BAS_EMPLOYEES (ID, NAME1, LOGIN) values (7, 'Sieben', 'sieben');\n"
                           "insert into BAS_EMPLOYEES (ID, NAME1, LOGIN) values (8, 'Acht', 'acht');\n"));
        frame = std::make_unique<TFrameHeute02>();
        frame->resize(1100, 720);
    }
    void TearDown() override
    {
        // The page goes before the base fixture is torn down. The pointer may already be null,
        // after a skipped SetUp or when a test has released the page.
        frame.reset();
        TFrameHeute02::Uhr() = [] { return QDateTime::currentDateTime(); };
        // Some tests install an opener that captures a local list by reference, so it must not
        // stay installed once the test is over. This one only returns the answer of IstWebAdresse.
        StartseiteUrlOeffner() = [](const QUrl& url) { return IstWebAdresse(url); };
        BenutzerRecht01 = BenutzerRecht02 = false;
        ClientDatenbankTest::TearDown();
    }
    // an invoice of the given day and net total, with lines (article id or 0, line total)
    void rechnung(int id, const QString& tag, int kunde, const QString& name, double netto,
        std::initializer_list<std::pair<int, double>> positionen = {})
    {
        // The ID serves as the invoice number too, and PAYSTATE 30 means fully paid. Texts go into
        // the statement unescaped, so a name must not contain an apostrophe.
        QString s = QStringLiteral("insert into MOV_INVOICES (ID, INVNO, CUSTID, NAME1, INVDATE, TOTALNET, LOCKED, "
                                   "PAYSTATE) values (%1, %1, %2, '%3', '%4', %5, 10, 30);\n")
                        .arg(id)
                        .arg(kunde)
                        .arg(name, tag)
                        .arg(netto);
        // Line IDs are derived from the invoice: 8001 gives 80011, 80012 and so on. Up to ten
        // lines stay clear of the IDs of invoice 8002, which begin at 80021.
        int pos = 0;
        for (const auto& [artikel, summe] : positionen) {
            ++pos;
            s += QStringLiteral("insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ARTID, TOTAL) values (%1, %2, "
                                "%3, %4, %5);\n")
                     .arg(id * 10 + pos)
                     .arg(id)
                     .arg(pos)
                     .arg(artikel)
                     .arg(summe);
        }
        sql(s);
    }
    std::unique_ptr<TFrameHeute02> frame;
};

TEST_F(Startseite, LeereDatenbank)
{
    // No business data was added, so each figure has to fall back to zero instead of staying
    // blank, with amounts in the price format from SetUp.
    frame->Fuellen();
    const std::pair<QLabel*, const char*> texte[] = {
        { frame->RzLabelOffeneRechnungen, "Offene Rechnungen: 0" },
        { frame->RzLabelUngedruckteRechnungen, "Nicht gedruckte Rechnungen: 0" },
        { frame->RzLabelOffeneAngebote, "Offene Angebote: 0" },
        { frame->RzLabelFaelligeAbos, "Fällige Abo-Rechnungen: 0" },
        { frame->RzLabelUmsatzHeute, "Umsatz heute: 0,00 €" },
        { frame->RzLabeAuftragseingangHeute, "Auftragseingang heute: 0,00 €" },
        { frame->RzLabelRohgewinn, "Rohgewinn heute: 0,00 €" },
        { frame->RzLabelKassenSaldo, "Saldo Kasse: 0,00 €" },
        { frame->RzLabelFaelligeMahnungen, "Fällige Mahnungen: 0" },
        { frame->RzLabelZahlungseingang, "Zahlungseingang heute: 0,00 €" },
        { frame->RzLabelOffenePosten, "Offene Posten: 0,00 €" },
        { frame->RzLabelOffeneBestellungen, "Offene Bestellungen: 0" },
        { frame->RzLabelBestellvorschlaege, "Bestellvorschläge: 0" },
    };
    for (const auto& [label, text] : texte)
        EXPECT_EQ(label->text(), QString::fromUtf8(text));

    // The top lists are padded to ten rows with null cells, so the tables have the same size with
    // and without data.
    for (memtable::Table* t : { &frame->TOP_CUSTOMERS, &frame->TOP_ARTICLES }) {
        ASSERT_EQ(t->rowCount(), 10);
        for (int r = 0; r < 10; ++r)
            EXPECT_TRUE(t->isNull(r, 0) && t->isNull(r, 1)) << r;
    }
    // A month without turnover has a row with 0, not a gap. Column 0 holds the month number and
    // column 2 the turnover.
    ASSERT_EQ(frame->REVENUE_PER_MONTH.rowCount(), 12);
    for (int m = 0; m < 12; ++m) {
        EXPECT_EQ(frame->REVENUE_PER_MONTH.value(m, 0).toInt(), m + 1);
        EXPECT_EQ(frame->REVENUE_PER_MONTH.value(m, 2).toDouble(), 0.0);
    }
    // The spacing is part of the comparison. With no entry at all, the headings for tomorrow and
    // the next seven days have one space before the bracket; in the cases of TermineDerListe,
    // which each list at least one entry, they have two.
    EXPECT_EQ(zeilen(*frame->RzListBoxKalenderitems),
        QStringList({ QStringLiteral("//Heute  (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
            QStringLiteral("//Morgen (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
            QStringLiteral("//Nächste 7 Tage (keine Termine)"), QStringLiteral("(keine Termine gefunden)") }));
    EXPECT_EQ(frame->LabelUmsatzentwicklung->text(), QStringLiteral("Umsatzentwicklung 2026"));
    EXPECT_EQ(frame->LabelTitel->text(), QStringLiteral("Heute"));
    EXPECT_EQ(frame->LabelDatum->text(), QStringLiteral("Dienstag, 10. März 2026"));
    // The page is not shown in this test, so isVisible would be false for everything in it.
    // isVisibleTo asks whether the panel itself is hidden.
    EXPECT_FALSE(frame->RzPanelOnline->isVisibleTo(frame.get()));
}

TEST_F(Startseite, RechnungenInMonatenUndToplisten)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (7001, 'A1', 'Schraube');\n"));
    // The dates sit on the limits: 31 January and 1 February must land in different months, and 31
    // December 2025 must not count at all.
    rechnung(8001, QStringLiteral("2026-01-31"), 501, QStringLiteral("Müller"), 100, { { 7001, 60 }, { 0, 40 } });
    rechnung(8002, QStringLiteral("2026-02-01"), 501, QStringLiteral("Müller GmbH"), 30, { { 0, 30 } });
    rechnung(8003, QStringLiteral("2026-03-10"), 502, QStringLiteral("Schulz"), 12.5, { { 9999, 12.5 } });
    rechnung(8004, QStringLiteral("2025-12-31"), 503, QStringLiteral("Vorjahr"), 999, { { 7001, 999 } });
    frame->Fuellen();

    EXPECT_DOUBLE_EQ(frame->REVENUE_PER_MONTH.value(0, 2).toDouble(), 100.0); // 31 January counts in January
    EXPECT_DOUBLE_EQ(frame->REVENUE_PER_MONTH.value(1, 2).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(frame->REVENUE_PER_MONTH.value(2, 2).toDouble(), 12.5);
    // Only invoice 8003 is dated on the day of the test clock.
    EXPECT_EQ(frame->RzLabelUmsatzHeute->text(), QStringLiteral("Umsatz heute: 12,50 €"));

    // one customer under two names is listed twice
    const memtable::Table& k = frame->TOP_CUSTOMERS;
    EXPECT_EQ(k.value(0, 0).toString(), QStringLiteral("Müller"));
    EXPECT_DOUBLE_EQ(k.value(0, 1).toDouble(), 100.0);
    EXPECT_EQ(k.value(1, 0).toString(), QStringLiteral("Müller GmbH"));
    EXPECT_EQ(k.value(2, 0).toString(), QStringLiteral("Schulz"));
    // The fourth row stays empty because customer 503 has nothing but the invoice of 2025.
    EXPECT_TRUE(k.isNull(3, 0));
    // lines without article and with a deleted article form one row
    const memtable::Table& a = frame->TOP_ARTICLES;
    EXPECT_EQ(a.value(0, 0).toString(), QStringLiteral("(Nicht in Stammdaten)"));
    // The sum of 40 from invoice 8001, 30 from 8002 and 12.50 from 8003, whose article 9999 has no
    // row in BAS_ARTICLES.
    EXPECT_DOUBLE_EQ(a.value(0, 1).toDouble(), 82.5);
    EXPECT_EQ(a.value(1, 0).toString(), QStringLiteral("Schraube"));
    // Only the 60 of this year; the 999 of the previous December are left out.
    EXPECT_DOUBLE_EQ(a.value(1, 1).toDouble(), 60.0);
    EXPECT_EQ(a.rowCount(), 10);
}

TEST_F(Startseite, TermineDerListe)
{
    struct Termin
    {
        int emplid;
        const char* beginn;
        const char* label;
        // Entries of kind 0 are listed; the second case uses 1 for an entry that must not appear.
        int art = 0;
    };
    // Each case gives its entries and the complete list expected from them. They set midnight, the
    // sign of an all-day entry, against one minute past it, entries of employee 8 against those of
    // -1000, which user 7 sees too, and 17 March, the last day listed, against 18 March, which is
    // out. Entries earlier today than the clock's 10:00 are still listed.
    const struct
    {
        const char* name;
        std::vector<Termin> termine;
        QStringList zeilen;
    } faelle[] = {
        { "ganztags heute",
            { { kBenutzer, "2026-03-10 00:00:00", "Feier" }, { kBenutzer, "2026-03-10 00:01:00", "Frueh" } },
            { QStringLiteral("//Heute  (2 Termine)"), QStringLiteral("Ganztägiges Ereignis: Feier"),
                QStringLiteral("00:01: Frueh"), QString(), QStringLiteral("//Morgen  (keine Termine)"),
                QStringLiteral("(keine Termine gefunden)"), QString(),
                QStringLiteral("//Nächste 7 Tage  (keine Termine)"), QStringLiteral("(keine Termine gefunden)") } },
        { "andere Benutzer, alle und Belege",
            { { 8, "2026-03-10 09:00:00", "Fremd" }, { -1000, "2026-03-11 08:30:00", "Alle" },
                { kBenutzer, "2026-03-11 09:00:00", "Beleg", 1 } },
            { QStringLiteral("//Heute  (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
                QStringLiteral("//Morgen  (1 Termin)"), QStringLiteral("08:30: Alle"), QString(),
                QStringLiteral("//Nächste 7 Tage  (keine Termine)"), QStringLiteral("(keine Termine gefunden)") } },
        { "nur am dritten Tag",
            { { kBenutzer, "2026-03-13 14:15:00", "Drei" }, { kBenutzer, "2026-03-18 00:00:00", "Zu spaet" } },
            { QStringLiteral("//Heute  (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
                QStringLiteral("//Morgen  (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
                QStringLiteral("//Nächste 7 Tage  (1 Termin)"), QStringLiteral("13.03. 14:15: Drei") } },
        { "heute und naechste Tage",
            { { kBenutzer, "2026-03-10 11:00:00", "Heute" }, { kBenutzer, "2026-03-17 00:00:00", "Woche" } },
            { QStringLiteral("//Heute  (1 Termin)"), QStringLiteral("11:00: Heute"), QString(),
                QStringLiteral("//Morgen  (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
                QStringLiteral("//Nächste 7 Tage  (1 Termin)"),
                QStringLiteral("17.03. Ganztägiges Ereignis: Woche") } },
    };
    // Runs on across the cases, so no ID is used twice.
    int id = 9500;
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // The list depends on the whole table, so the entries of the case before have to go first.
        QString s = QStringLiteral("delete from MOV_CALENDARITEMS;\n");
        for (const Termin& t : fall.termine)
            s += QStringLiteral("insert into MOV_CALENDARITEMS (ID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND) values (%1, "
                                "%2, '%3', '%4', %5);\n")
                     .arg(++id)
                     .arg(t.emplid)
                     .arg(QLatin1String(t.beginn), QLatin1String(t.label))
                     .arg(t.art);
        sql(s);
        // Fills this one list only; the other parts of the page play no part in the comparison.
        frame->FuellenListboxMitKalenderitems();
        EXPECT_EQ(zeilen(*frame->RzListBoxKalenderitems), fall.zeilen);
    }
}

TEST_F(Startseite, OhneRechteGrauMitListen)
{
    // Dated in March but not today, so it fills the customer list and the March total while
    // today's turnover stays at 0, which is checked after the rights change.
    rechnung(8101, QStringLiteral("2026-03-02"), 601, QStringLiteral("Kunde A"), 10, { { 0, 10 } });
    const QColor grau(128, 128, 128);
    // Without this right the three turnover labels turn grey and carry a note. The cash balance,
    // the customer list and the monthly totals go on showing their figures.
    BenutzerRecht02 = false;
    frame->Fuellen();
    for (QLabel* l : { frame->RzLabelUmsatzHeute, frame->RzLabeAuftragseingangHeute, frame->RzLabelRohgewinn }) {
        EXPECT_TRUE(l->text().endsWith(QStringLiteral("(keine Berechtigung)"))) << l->objectName().toStdString();
        EXPECT_EQ(l->palette().color(QPalette::WindowText), grau);
    }
    EXPECT_EQ(frame->RzLabelKassenSaldo->text(), QStringLiteral("Saldo Kasse: 0,00 €"));
    EXPECT_NE(frame->RzLabelKassenSaldo->palette().color(QPalette::WindowText), grau);
    EXPECT_EQ(frame->TOP_CUSTOMERS.value(0, 0).toString(), QStringLiteral("Kunde A"));
    EXPECT_DOUBLE_EQ(frame->REVENUE_PER_MONTH.value(2, 2).toDouble(), 10.0);

    // The rights swap on the same page, so the second Fuellen also has to replace the note left by
    // the first with a figure.
    BenutzerRecht02 = true;
    BenutzerRecht01 = false;
    frame->Fuellen();
    EXPECT_EQ(frame->RzLabelUmsatzHeute->text(), QStringLiteral("Umsatz heute: 0,00 €"));
    const std::pair<QLabel*, const char*> finanzen[] = {
        { frame->RzLabelKassenSaldo, "Saldo Kasse: (keine Berechtigung)" },
        { frame->RzLabelFaelligeMahnungen, "Fällige Mahnungen: (keine Berechtigung)" },
        { frame->RzLabelZahlungseingang, "Zahlungseingang heute: (keine Berechtigung)" },
        { frame->RzLabelOffenePosten, "Offene Posten: (keine Berechtigung)" },
    };
    for (const auto& [l, text] : finanzen) {
        EXPECT_EQ(l->text(), QString::fromUtf8(text));
        EXPECT_EQ(l->palette().color(QPalette::WindowText), grau);
    }
}

TEST_F(Startseite, BankSaldoDerPartnerausgabe)
{
    Global->Frontend->Edition = 3;
    // Switches off whatever accounts of this kind the copied database holds. That leads to the
    // text for no active account, and the account added below is then the only active one.
    sql(QStringLiteral("update BAS_CUSTOMERS_BANKACCOUNTS set STATE = 0 where KIND = 2;\n"));
    frame->Fuellen();
    EXPECT_EQ(frame->RzLabelZahlungseingang->text(), QStringLiteral("Saldo Bank: (kein aktives Bankkonto)"));
    EXPECT_EQ(frame->RzLabelBestellvorschlaege->text(), QStringLiteral("Nicht gedruckte Bestellungen: 0"));
    // Edition 3 shows the online panel, which LeereDatenbank finds hidden in edition 2, and hides
    // the label for due recurring invoices.
    EXPECT_TRUE(frame->RzPanelOnline->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->RzLabelFaelligeAbos->isVisibleTo(frame.get()));

    // the earliest opening balance and every movement of the account
    sql(QStringLiteral(
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL) values (9401, 2, 1, 'Giro');\n"
        "insert into MOV_BANKINGBALANCES (ID, BANKACCOUNT, BALANCEDATE, BEGINBALANCE, AMOUNT) values (9411, 9401, "
        "'2026-02-01', 1, 500);\n"
        "insert into MOV_BANKINGBALANCES (ID, BANKACCOUNT, BALANCEDATE, BEGINBALANCE, AMOUNT) values (9412, 9401, "
        "'2026-01-01', 1, 100);\n"
        "insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT) values (9421, 9401, 20);\n"
        "insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT) values (9422, 9401, -5);\n"));
    frame->Fuellen();
    // 100 from the opening balance of 1 January plus 20 minus 5. The opening balance of 500 is a
    // month later and is not used, although its row was inserted first.
    EXPECT_EQ(frame->RzLabelZahlungseingang->text(), QStringLiteral("Saldo Bank: 115,00 €"));
}

TEST_F(Startseite, GroessenregelnDerBereiche)
{
    frame->Fuellen();
    const struct
    {
        // 620 and 621 lie on either side of the switch from five to ten entries; the captions have
        // to change with it.
        int hoehe;
        const char* kunden;
        const char* artikel;
    } spalten[]
        = { { 620, "Top-5-Kunden 2026", "Top-5-Artikel 2026" }, { 621, "Top-10-Kunden 2026", "Top-10-Artikel 2026" } };
    for (const auto& s : spalten) {
        frame->RzPanelGrafiken->resize(270, s.hoehe);
        // Qt holds back the resize event of a hidden widget until it is shown, so the handler is
        // called by hand.
        frame->RzPanelGrafikenResize();
        EXPECT_EQ(frame->LabelTopkunden->text(), QLatin1String(s.kunden));
        EXPECT_EQ(frame->LabelTopartikel->text(), QLatin1String(s.artikel));
    }
    // 624 and 625 pin the step from one month to two; 800 is a width at which three months are
    // open.
    const std::pair<int, int> breiten[] = { { 624, 1 }, { 625, 2 }, { 800, 3 } };
    for (const auto& [breite, monate] : breiten) {
        frame->RzPanelKalenderbereich->resize(breite, 200);
        frame->RzPanelKalenderbereichResize();
        int sichtbar = 0;
        // A panel counts as open when its maximum width is 175. The test thus depends on the way
        // the handler opens and closes panels, not on their visibility.
        for (QWidget* p : { frame->RzPanelKalender02, frame->RzPanelKalender03, frame->RzPanelKalender04 })
            sichtbar += p->maximumWidth() == 175 ? 1 : 0;
        EXPECT_EQ(sichtbar, monate) << breite;
    }
}

TEST_F(Startseite, InternetseitenErstNachZustimmung)
{
    ui::test::ModalScript dialoge;
    // The first answer is a refusal: the tab bar's change has to be taken back to page 0 and no
    // consent recorded.
    dialoge.on(QStringLiteral("FormMeldungsFrage"),
        [](QDialog& d) { static_cast<TFormMeldungsFrage&>(d).ActionAbbrechen->trigger(); });
    frame->Fuellen();
    // Changing the tab bar's index stands for the user's click on a tab.
    frame->RzPageControl1->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(frame->RzPageControl1->activePageIndex(), 0); // "Nein" keeps the page
    EXPECT_FALSE(frame->InternetZugestimmt());

    dialoge.on(QStringLiteral("FormMeldungsFrage"),
        [](QDialog& d) { static_cast<TFormMeldungsFrage&>(d).ActionOK->trigger(); });
    // The same click once more, this time answered by the handler that confirms, so the page
    // changes and the consent is kept.
    frame->RzPageControl1->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(frame->RzPageControl1->activePageIndex(), 1);
    // no feed file in the program folder
    EXPECT_EQ(frame->FrameRSSNews1->RzLabelChannel->text(),
        QStringLiteral("Definitionsdatei der News-Einträge (RSSFeeds.inf) wurde nicht gefunden!"));
    EXPECT_FALSE(frame->FrameRSSNews1->cxComboBoxFeeds->isVisibleTo(frame->FrameRSSNews1));

    // agreed until the next activation: the weather page opens without asking
    QList<QUrl> geoeffnet;
    // Collects the addresses instead of handing them to a browser, so they can be counted and
    // examined.
    StartseiteUrlOeffner() = [&](const QUrl& u) {
        geoeffnet << u;
        return true;
    };
    frame->RzPageControl1->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(frame->RzPageControl1->activePageIndex(), 2);
    ASSERT_EQ(geoeffnet.size(), 1);
    EXPECT_EQ(geoeffnet[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(frame->FrameRSSWetter1->cxImageComboBoxWetter->count(), 16);
    EXPECT_EQ(frame->FrameRSSWetter1->cxImageComboBoxWetter->currentText(), QStringLiteral("Bundesländer"));
    // Filling the page again withdraws the consent and goes back to the first page.
    frame->Fuellen();
    EXPECT_FALSE(frame->InternetZugestimmt());
    EXPECT_EQ(frame->RzPageControl1->activePageIndex(), 0);
}

// Adds a feed list file and an HTTP server on the same machine, so the news page can be tested
// without an outside network.
class Nachrichten : public Startseite
{
protected:
    void feedDatei(const QByteArray& inhalt)
    {
        // Replaces earlier contents. InternetseitenErstNachZustimmung expects this very file to be
        // absent. A failing ASSERT_TRUE leaves only this helper, not the test that called it.
        QFile f(TPfade::GetFrontendPath() + QStringLiteral("RSSFeeds.inf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(inhalt);
    }
    // Being a member, the server is destroyed after TearDown has removed the page that sends it
    // requests.
    net::test::LocalHttpServer server;
};

TEST_F(Nachrichten, FeedTexteSindTextUndNurWebLinksOeffnen)
{
    // The markup in titles and description is escaped once for XML, so the page receives real tags
    // after parsing. Titles have to show them as text, while the description has to lose them. The
    // three items carry a script link, a file link and a web link.
    const QByteArray feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                            "<title>Lokale &lt;i&gt;Nachrichten&lt;/i&gt;</title><link>"
        + server.url(QStringLiteral("/")).toLatin1()
        + "</link><description>Alles aus der Nähe</description>"
          "<item><title>&lt;b&gt;x&lt;/b&gt;</title><link>javascript:alert(1)</link></item>"
          "<item><title>Datei</title><link>file:///etc/passwd</link><description>&lt;p&gt;Text &amp; "
          "mehr&lt;/p&gt;&lt;script&gt;s()&lt;/script&gt;</description></item>"
          "<item><title>Web</title><link>"
        + server.url(QStringLiteral("/artikel")).toLatin1() + "</link></item></channel></rss>";
    server.antwort(QStringLiteral("/feed"), feed);
    server.antwort(QStringLiteral("/leer"), "<rss version=\"2.0\"><channel><title>Leer</title></channel></rss>");
    // Each line is a name, the sign # and an address. The second line has no name and is skipped,
    // so three entries remain; the last repeats the name of the first and sits at index 2.
    feedDatei(("Lokal#" + server.url(QStringLiteral("/feed")) + "\n#nur Adresse\nLeer#"
        + server.url(QStringLiteral("/leer")) + "\nLokal#http://127.0.0.1:1/zweite\n")
                  .toUtf8());
    QList<QUrl> geoeffnet;
    StartseiteUrlOeffner() = [&](const QUrl& u) {
        geoeffnet << u;
        return true;
    };

    TFrameRSSNews& news = *frame->FrameRSSNews1;
    // Activate reads the list and loads its first entry straight away, as the checks on the
    // channel title show.
    news.Activate();
    EXPECT_EQ(news.cxComboBoxFeeds->count(), 3);
    EXPECT_EQ(news.RzLabelChannel->text(), QStringLiteral("Lokale <i>Nachrichten</i>"));
    // By default a QLabel guesses whether its text is rich text; the plain format makes sure that
    // tags in a title are not rendered.
    EXPECT_EQ(news.RzLabelChannel->textFormat(), Qt::PlainText);
    const QString text = news.AdvPanelNews->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>x</b>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Text & mehr"))) << text.toStdString();
    // Looks at the document's HTML, because a script element could be in it without showing in the
    // plain text.
    EXPECT_FALSE(news.AdvPanelNews->toHtml().contains(QStringLiteral("<script"))) << text.toStdString();
    // the news page as the user sees it
    news.resize(900, 400);
    // The environment variable names the folder for the picture. The picture is meant for looking
    // at; the test only checks that it could be saved.
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    QDir().mkpath(ordner);
    EXPECT_TRUE(news.grab().save(ordner + QStringLiteral("/startseite_news.png")));
    // The signal is sent directly, so the handler is tested even if the page offers no clickable
    // link for these addresses. Neither may reach the opener.
    for (const char* link : { "javascript:alert(1)", "file:///etc/passwd" })
        emit news.AdvPanelNews->anchorClicked(QUrl(QLatin1String(link)));
    EXPECT_TRUE(geoeffnet.isEmpty());
    // A web link on the same page does get through, so the empty list above is not the effect of a
    // handler that ignores every click.
    emit news.AdvPanelNews->anchorClicked(QUrl(server.url(QStringLiteral("/artikel"))));
    ASSERT_EQ(geoeffnet.size(), 1);
    EXPECT_EQ(geoeffnet[0].path(), QStringLiteral("/artikel"));

    // the same feed again asks nothing; the second line of the same name uses the first address
    const qsizetype anfragen = server.anfragen().size();
    news.cxComboBoxFeeds->setCurrentIndex(2);
    // Called by hand after the index is set, as when the user closes the drop-down list on an
    // entry.
    news.cxComboBoxFeedsPropertiesCloseUp();
    news.cxComboBoxFeeds->setCurrentIndex(0);
    news.cxComboBoxFeedsPropertiesCloseUp();
    EXPECT_EQ(server.anfragen().size(), anfragen);

    // a feed without items
    news.cxComboBoxFeeds->setCurrentIndex(1);
    news.cxComboBoxFeedsPropertiesCloseUp();
    // A channel title alone is not enough: the feed has one, yet the label shows the error text
    // and the items of the previous feed are cleared.
    EXPECT_EQ(news.RzLabelChannel->text(), QStringLiteral("Die News dieser Seite können nicht dargestellt werden!"));
    EXPECT_TRUE(news.AdvPanelNews->toPlainText().isEmpty());
    news.Deactivate();
}

TEST_F(Nachrichten, FeedDateiOhneEintraege)
{
    // None of these lines has a name before the sign #, so no entry is left. The file itself
    // exists, which is why the message differs from the one for a missing file.
    feedDatei("#http://127.0.0.1:1/a\n# zweite\n\n");
    frame->FrameRSSNews1->Activate();
    EXPECT_EQ(frame->FrameRSSNews1->RzLabelChannel->text(),
        QStringLiteral("Es wurden keine News-Einträge in der RSSFeeds.inf gefunden!"));
    EXPECT_FALSE(frame->FrameRSSNews1->cxComboBoxFeeds->isVisibleTo(frame->FrameRSSNews1));
}

// the page as the user sees it, kept for a look
// The three month calendars read in the main window, whose splitter carries a style sheet that
// it sets again when the colours change: only today is marked, in the current month alone, and
// every day, the neighbouring months' and the weekend's too, reads on its cell.
TEST_F(Startseite, MonatskalenderLesbarImHauptfenster)
{
    QWidget fenster;
    auto* rahmen = new QVBoxLayout(&fenster);
    // A style sheet on a parent makes Qt polish the widgets below it again, even when its rule
    // matches none of them, as here.
    fenster.setStyleSheet(QStringLiteral("QSplitter::handle { background: white; }"));
    // From here on frame is null, so TearDown has nothing to delete; the page ends together with
    // fenster at the end of the test.
    TFrameHeute02* seite = frame.release(); // the window owns it now
    rahmen->addWidget(seite);
    fenster.resize(1200, 720); // wide enough for three months
    seite->Fuellen();
    seite->show();
    fenster.show();
    // The second style sheet is set after the window is shown, so the calendars have to keep
    // readable colours through a change while visible.
    fenster.setStyleSheet(QStringLiteral("QSplitter::handle { background: #3c5a8c; }"));
    // the areas' size rules change the layout once more
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    const QDate heute = kJetzt.date();
    for (QCalendarWidget* k : { seite->DBPlannerCalendar01, seite->DBPlannerCalendar02, seite->DBPlannerCalendar03 }) {
        // QCalendarWidget keeps its days in an internal table view. Its model tells the intended
        // colours, and the picture of its viewport tells what was really drawn.
        auto* tabelle = k->findChild<QTableView*>();
        ASSERT_NE(tabelle, nullptr);
        const QAbstractItemModel* m = tabelle->model();
        const bool aktuell = k->monthShown() == heute.month();
        ASSERT_TRUE(tabelle->isVisible()) << k->objectName().toStdString();
        // The cell rectangles are used below as pixel positions in this image, which holds at a
        // device pixel ratio of 1.
        const QImage bild = tabelle->viewport()->grab().toImage();
        // the weekday headers: their darkest pixel against the cell's corner
        for (int spalte = 0; spalte < m->columnCount(); ++spalte) {
            const QRect r = tabelle->visualRect(m->index(0, spalte));
            const QColor grund = bild.pixelColor(r.topLeft());
            // Font smoothing blends the edges of the letters, so the darkest pixel comes closest
            // to the text colour. This presumes text darker than its background.
            QColor dunkelst = grund;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (bild.pixelColor(x, y).lightness() < dunkelst.lightness())
                        dunkelst = bild.pixelColor(x, y);
            EXPECT_GE(Lesbarkeit(dunkelst, grund), 4.5)
                << k->objectName().toStdString() << " header " << spalte << ": " << dunkelst.name().toStdString()
                << " on " << grund.name().toStdString();
        }
        int markiert = 0;
        // The days begin at row 1 and column 1, after the weekday names checked above.
        for (int zeile = 1; zeile < m->rowCount(); ++zeile)
            for (int spalte = 1; spalte < m->columnCount(); ++spalte) {
                const QModelIndex i = m->index(zeile, spalte);
                // For the days both colours come from the model, so no text pixel has to be
                // searched for, and the neighbouring months' days are covered as well.
                const QColor schrift = m->data(i, Qt::ForegroundRole).value<QColor>();
                const QColor grund = m->data(i, Qt::BackgroundRole).value<QColor>();
                EXPECT_GE(Lesbarkeit(schrift, grund), 4.5)
                    << k->objectName().toStdString() << " day " << m->data(i).toInt() << ": "
                    << schrift.name().toStdString() << " on " << grund.name().toStdString();
                // a cell drawn in another colour than its own background is marked
                const QColor mitte = bild.pixelColor(tabelle->visualRect(i).topLeft() + QPoint(2, 2));
                // The sample lies two pixels inside the cell's corner, away from its edge. A
                // colour other than the model's background means that a highlight was painted
                // there.
                if (mitte != grund) {
                    ++markiert;
                    EXPECT_TRUE(aktuell && m->data(i).toInt() == heute.day())
                        << k->objectName().toStdString() << " marks day " << m->data(i).toInt() << " in "
                        << mitte.name().toStdString();
                }
            }
        // The count catches a missing mark on today, which the check inside the loop would not
        // notice.
        EXPECT_EQ(markiert, aktuell ? 1 : 0) << k->objectName().toStdString();
    }
}

TEST_F(Startseite, Bildschirmfoto)
{
    // One entry for the user today and one under -1000 two days later, so both today's part and
    // the seven-day part of the list have content.
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (7101, 'B1', 'Bürostuhl Komfort');\n"
                       "insert into MOV_CALENDARITEMS (ID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND) values (9601, 7, "
                       "'2026-03-10 14:00:00', 'Besprechung Vertrieb', 0);\n"
                       "insert into MOV_CALENDARITEMS (ID, EMPLID, ITEMBEGIN, LABEL, ITEMKIND) values (9602, -1000, "
                       "'2026-03-12 00:00:00', 'Inventur', 0);\n"));
    // Spread over three months and two customers to give the lists and the monthly figures
    // something to show: Muster GmbH comes to 1650, Beispiel AG to 800.
    rechnung(8201, QStringLiteral("2026-01-15"), 701, QStringLiteral("Muster GmbH"), 1200, { { 7101, 1200 } });
    rechnung(8202, QStringLiteral("2026-02-20"), 702, QStringLiteral("Beispiel AG"), 800, { { 0, 800 } });
    rechnung(8203, QStringLiteral("2026-03-10"), 701, QStringLiteral("Muster GmbH"), 450, { { 7101, 450 } });
    frame->Fuellen();
    // Showing the page lets the held-back resize events reach the size rules before the picture is
    // taken.
    frame->show();
    // the areas' size rules change the layout once more
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    QDir().mkpath(ordner);
    // Only the saving is checked; the content of the picture is left to the eye.
    EXPECT_TRUE(frame->grab().save(ordner + QStringLiteral("/startseite.png")));
}

} // namespace
