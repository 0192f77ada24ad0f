// The shipped template tree: every file is well-formed XML and saves back to its own bytes,
// the nine default templates print a document's report record on letter-paper layout 4
// (PDF read back by pdftotext, the address field by its rectangle), and the set-up copies
// the tree for each client without replacing what is there.
#include "velmaro/output/tests/AblageFixture.h"
#include "velmaro/output/tests/BriefpapierHilfen.h"

#include "platform/report/model/Template.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/output/uBriefpapier.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QDate>
#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

using namespace output;
using namespace briefpapier_test;

QStringList gelieferteDateien()
{
    QStringList dateien;
    QDirIterator it(
        output_test::GelieferterBaum(), { QStringLiteral("*.rtm") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        dateien << it.next();
    dateien.sort();
    return dateien;
}

TEST(GelieferteVorlagen, WohlgeformtUndUnveraendertGespeichert)
{
    const QStringList dateien = gelieferteDateien();
    // nine document templates and eight layouts beside the list templates of the lists
    const auto ohneListen = std::count_if(
        dateien.begin(), dateien.end(), [](const QString& d) { return !d.contains(QLatin1String("/Lists/")); });
    ASSERT_EQ(ohneListen, 17);
    for (const QString& datei : dateien) {
        SCOPED_TRACE(datei.toStdString());
        aufruf(QStringLiteral("xmllint"), { QStringLiteral("--noout"), datei });
        EXPECT_EQ(report::Template::load(datei).toXml(), ablage_test::lesen(datei));
    }
}

TEST(GelieferteVorlagen, DokumentvorlagenFolgenDenKonventionen)
{
    for (int s = int(TStandardVorlage::Angebot); s <= int(TStandardVorlage::Bestellung); ++s) {
        const auto standard = TStandardVorlage(s);
        const QString datei = output_test::GelieferterBaum() + QLatin1Char('/')
            + KategorieOrdnerName(KategorieVon(standard)) + QLatin1Char('/') + GelieferterName(standard)
            + QStringLiteral(".rtm");
        SCOPED_TRACE(datei.toStdString());
        const report::Template t = report::Template::load(datei);
        EXPECT_EQ(t.pipeline(), kPipelineKrel);
        EXPECT_FALSE(IstEigeneVorlage(t)); // first band tag 0
        EXPECT_FALSE(t.hasPageStyle()); // so that letter paper applies
        QSet<QString> namen;
        for (const report::Component* c : t.components()) {
            EXPECT_FALSE(namen.contains(c->name)) << c->name.toStdString(); // unique names
            namen.insert(c->name);
        }
    }
}

// a document's report record
struct Dokument
{
    TStandardVorlage vorlage;
    const char* wort; // printed document word
    double brutto;
};

void datensatzFuellen(memtable::Table& r, const Dokument& d)
{
    ReportTabelleAnlegen(r);
    r.open();
    const struct
    {
        int pos;
        const char *artnr, *text;
        double menge, preis;
    } zeilen[] = {
        { 1, "A-100", "Schraube M6 verzinkt", 10, 0.5 },
        { 2, "B-200", "Winkel 40 × 40 mm, mit einer langen Beschreibung, die umbricht", 4, 12.25 },
        { 3, "C-300", "Montage vor Ort", 2, 45 },
    };
    const double netto = 149, mwst = 28.31;
    for (const auto& z : zeilen) {
        r.append();
        r.setValue(QStringLiteral("M_ID"), 2026001 + int(d.vorlage));
        r.setValue(QStringLiteral("M_DATE"), QDate(2026, 3, 2));
        r.setValue(QStringLiteral("M_CUSTNO"), 4711);
        r.setValue(QStringLiteral("M_ADDRESSCOMPLETE"),
            QStringLiteral("Herrn\r\nHans Müller\r\nBahnhofstr. 5\r\n80331 München"));
        r.setValue(QStringLiteral("M_NAME1"), QStringLiteral("Müller"));
        r.setValue(QStringLiteral("M_TEXT1"), QStringLiteral("Vielen Dank für Ihren Auftrag."));
        r.setValue(QStringLiteral("M_TEXT2"),
            QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Mit freundlichen Gr\\'fc\\'dfen\\par "
                           "{\\b Muster Handels GmbH}\\par}"));
        r.setValue(QStringLiteral("M_TOTALNET"), netto);
        r.setValue(QStringLiteral("M_VAT1PERC"), 19);
        r.setValue(QStringLiteral("M_VAT1"), mwst);
        r.setValue(QStringLiteral("M_VAT2PERC"), 7);
        r.setValue(QStringLiteral("M_VAT2"), 0);
        r.setValue(QStringLiteral("M_TOTALGROSS"), d.brutto);
        r.setValue(QStringLiteral("M_CURRENCY"), QStringLiteral("EUR"));
        r.setValue(QStringLiteral("M_PAYCONDITION"), QStringLiteral("Zahlbar bis 09.03.2026 ohne Abzug."));
        r.setValue(QStringLiteral("M_DELCONDITION"), QStringLiteral("Lieferung frei Haus."));
        r.setValue(QStringLiteral("P_POSID"), z.pos);
        r.setValue(QStringLiteral("P_ARTNO"), QString::fromUtf8(z.artnr));
        r.setValue(QStringLiteral("P_ARTDESCR"), QString::fromUtf8(z.text));
        r.setValue(QStringLiteral("P_AMOUNT"), z.menge);
        r.setValue(QStringLiteral("P_UNIT"), QStringLiteral("Stk."));
        r.setValue(QStringLiteral("P_PRICE"), z.preis);
        r.setValue(QStringLiteral("P_TOTAL"), z.preis * z.menge);
        r.post();
    }
}

class GelieferteVorlagenDruck : public ablage_test::AblageTest
{
protected:
    void SetUp() override
    {
        AblageTest::SetUp();
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
        Briefpapier(*Global->Briefpapier);
    }
};

// A dunning letter's record as the dunning run fills it: one row per invoice dunned with its
// amounts (P_TOTALGROSS the invoice, PT_TOTALNET paid or open, P_REMINDAMOUNT the level's fee,
// PT_TOTALGROSS the claim with the fee), the heading of the level and no article lines. A
// direct-debit invoice carries the charges of its returned debits (P_BANKCHARGE) in the claim.
void mahnungFuellen(memtable::Table& r, bool kontobrief, double bankgebuehr = 0)
{
    ReportTabelleAnlegen(r);
    r.open();
    const struct
    {
        int nummer;
        QDate datum;
        const char* faellig;
        double brutto, bezahlt, gebuehr;
    } rechnungen[] = {
        { 2026017, QDate(2026, 2, 2), "09.02.2026", 177.31, 50, 5 },
        { 2026023, QDate(2026, 2, 10), "17.02.2026", 59.50, 0, 5 },
    };
    for (const auto& z : rechnungen) {
        if (!kontobrief && z.nummer != 2026017)
            continue;
        const double offen = z.brutto - z.bezahlt;
        r.append();
        r.setValue(QStringLiteral("M_ID"), z.nummer);
        r.setValue(QStringLiteral("M_DATE"), z.datum);
        r.setValue(QStringLiteral("M_CUSTNO"), 4711);
        r.setValue(QStringLiteral("M_ADDRESSCOMPLETE"),
            QStringLiteral("Herrn\r\nHans Müller\r\nBahnhofstr. 5\r\n80331 München"));
        r.setValue(QStringLiteral("M_TEXT1"), QStringLiteral("sicher haben Sie übersehen, dass Folgendes offen ist."));
        r.setValue(QStringLiteral("M_TEXT2"), QStringLiteral("Mit freundlichen Grüßen"));
        r.setValue(QStringLiteral("M_CURRENCY"), QStringLiteral("EUR"));
        r.setValue(QStringLiteral("M_PAYCONDITION"), QStringLiteral("Zahlbar sofort ohne Abzug."));
        r.setValue(QStringLiteral("P_TOTALNET"), z.brutto / 1.19);
        r.setValue(QStringLiteral("P_TOTALGROSS"), z.brutto);
        r.setValue(QStringLiteral("PT_TOTALNET"), kontobrief ? offen : z.bezahlt);
        r.setValue(QStringLiteral("P_REMINDAMOUNT"), z.gebuehr);
        if (bankgebuehr > 0)
            r.setValue(QStringLiteral("P_BANKCHARGE"), bankgebuehr);
        r.setValue(QStringLiteral("PT_TOTALGROSS"), offen + z.gebuehr + bankgebuehr);
        if (!kontobrief)
            r.setValue(QStringLiteral("M_TOTALGROSS"), offen + z.gebuehr + bankgebuehr);
        r.setValue(QStringLiteral("P_ADDINFO01"), QString::fromLatin1(z.faellig));
        r.setValue(QStringLiteral("P_ADDINFO02"),
            kontobrief ? QStringLiteral("1. Mahnung") : QStringLiteral("Zahlungserinnerung"));
        if (kontobrief)
            r.setValue(QStringLiteral("P_ADDINFO03"), QStringLiteral("Kontoauszug"));
        r.setValue(QStringLiteral("PT_ID"), 1);
        r.post();
    }
}

// the dunning letters print the invoices dunned, the fee on a line of its own and the claim
TEST_F(GelieferteVorlagenDruck, MahnungenAufLayout4)
{
    const struct
    {
        TStandardVorlage vorlage;
        bool kontobrief;
        double bankgebuehr;
        std::vector<const char*> soll;
        std::vector<const char*> nicht;
    } faelle[] = {
        { TStandardVorlage::MahnungEinzeln, false, 0,
            { "Zahlungserinnerung", "2026017", "02.02.2026", "09.02.2026", "177,31", "50,00", "darin Mahngebühren",
                "5,00", "Offener Betrag", "132,31", "Zahlbar sofort ohne Abzug.", "Mit freundlichen Grüßen" },
            { "Rücklastschriftgebühren" } },
        // the claim of a returned debit adds up on the letter: the charges on a line of their own
        { TStandardVorlage::MahnungEinzeln, false, 7.5,
            { "Rücklastschriftgebühren", "7,50", "darin Mahngebühren", "5,00", "Offener Betrag", "139,81" }, {} },
        { TStandardVorlage::MahnungKundenkonten, true, 0,
            { "Kontoauszug", "2026017", "2026023", "127,31", "59,50", "10,00", "Offener Betrag", "196,81",
                "Mit freundlichen Grüßen" },
            {} },
    };
    TBriefpapierUnterlage unterlage;
    for (const auto& f : faelle) {
        SCOPED_TRACE(GelieferterName(f.vorlage).toStdString());
        memtable::Table datensatz;
        mahnungFuellen(datensatz, f.kontobrief, f.bankgebuehr);
        const QString text = vorlageDrucken(unterlage, f.vorlage, datensatz, QStringLiteral("Hans Müller"));
        for (const char* s : f.soll)
            EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
        for (const char* s : f.nicht)
            EXPECT_FALSE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
        // no value-added-tax lines without rates: a dunning letter claims amounts, not goods
        EXPECT_FALSE(text.contains(QStringLiteral("zzgl. MwSt.")));
    }
}

// the invoice prints what its record holds: the lines with their unit, the totals and the
// payment term's text with its due date
TEST_F(GelieferteVorlagenDruck, RechnungMitEinheitUndZahlungsbedingung)
{
    TBriefpapierUnterlage unterlage;
    memtable::Table datensatz;
    datensatzFuellen(datensatz, { TStandardVorlage::Rechnung, "Rechnung", 177.31 });
    const QString text
        = vorlageDrucken(unterlage, TStandardVorlage::Rechnung, datensatz, QStringLiteral("Hans Müller"));
    for (const char* soll :
        { "Rechnung", "Stk.", "177,31", "149,00", "Zahlbar bis 09.03.2026 ohne Abzug.", "Mit freundlichen Grüßen" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(soll))) << soll << "\n" << text.toStdString();
}

// the documents with totals print a VAT line for each rate they use, each as "19 %", never
// a line of 0,00; the invoice prints its date of delivery or service: the invoice's own
// (an invoice of its own order), else its first line's delivery date, else the invoice date
TEST_F(GelieferteVorlagenDruck, SteuersaetzeUndLeistungsdatum)
{
    const struct
    {
        TStandardVorlage vorlage;
        double mwst1, mwst2;
        QDate kopfLieferung, zeilenLieferung;
        std::vector<const char*> soll, nicht;
    } faelle[] = {
        { TStandardVorlage::Rechnung, 28.31, 0, QDate(2026, 2, 27), QDate(2026, 2, 20),
            { "zzgl. MwSt. 19 %", "28,31", "Leistungsdatum:", "27.02.2026" }, { "7 %", "0,00", "20.02.2026" } },
        { TStandardVorlage::Rechnung, 0, 4.90, {}, QDate(2026, 2, 20),
            { "zzgl. MwSt. 7 %", "4,90", "Leistungsdatum:", "20.02.2026" }, { "19 %", "0,00" } },
        { TStandardVorlage::Rechnung, 28.31, 4.90, {}, {},
            { "zzgl. MwSt. 19 %", "28,31", "zzgl. MwSt. 7 %", "4,90", "Leistungsdatum:" }, { "0,00" } },
        { TStandardVorlage::Rechnung, 0, 0, {}, {}, { "Rechnungsbetrag" }, { "zzgl. MwSt.", "0,00" } },
        { TStandardVorlage::Gutschrift, 28.31, 0, {}, {}, { "zzgl. MwSt. 19 %" }, { "7 %", "0,00" } },
        { TStandardVorlage::Angebot, 0, 4.90, {}, {}, { "zzgl. MwSt. 7 %" }, { "19 %", "0,00" } },
        { TStandardVorlage::Auftrag, 28.31, 0, {}, {}, { "zzgl. MwSt. 19 %" }, { "7 %", "0,00" } },
        { TStandardVorlage::Bestellung, 28.31, 4.90, {}, {}, { "zzgl. MwSt. 19 %", "zzgl. MwSt. 7 %" }, { "0,00" } },
    };
    TBriefpapierUnterlage unterlage;
    for (const auto& f : faelle) {
        SCOPED_TRACE(
            GelieferterName(f.vorlage).toStdString() + " " + std::to_string(f.mwst1) + " " + std::to_string(f.mwst2));
        memtable::Table datensatz;
        datensatzFuellen(datensatz, { f.vorlage, "", 177.31 });
        for (int zeile = 0; zeile < datensatz.rowCount(); ++zeile) {
            datensatz.moveTo(zeile);
            datensatz.edit();
            datensatz.setValue(QStringLiteral("M_VAT1"), f.mwst1);
            datensatz.setValue(QStringLiteral("M_VAT2"), f.mwst2);
            datensatz.setValue(
                QStringLiteral("M_DELDATE"), f.kopfLieferung.isValid() ? QVariant(f.kopfLieferung) : QVariant());
            datensatz.setValue(
                QStringLiteral("P_DELDATE"), f.zeilenLieferung.isValid() ? QVariant(f.zeilenLieferung) : QVariant());
            datensatz.post();
        }
        const QString text = vorlageDrucken(unterlage, f.vorlage, datensatz, QStringLiteral("Hans Müller"));
        for (const char* soll : f.soll)
            EXPECT_TRUE(text.contains(QString::fromUtf8(soll))) << soll << "\n" << text.toStdString();
        // a text not printed, also not as the end of a longer number ("0,00" within "90,00" is fine)
        for (const char* nicht : f.nicht)
            EXPECT_FALSE(text.contains(QRegularExpression(
                QStringLiteral("(?<![0-9,.])") + QRegularExpression::escape(QString::fromUtf8(nicht)))))
                << nicht << "\n"
                << text.toStdString();
        // without a delivery date the service date is the invoice date
        if (f.vorlage == TStandardVorlage::Rechnung && !f.kopfLieferung.isValid() && !f.zeilenLieferung.isValid()) {
            EXPECT_GE(text.count(QStringLiteral("02.03.2026")), 2) << text.toStdString();
        }
    }
}

// quotes and order confirmations print the texts of their delivery and payment terms,
// delivery notes the text of their delivery term
TEST_F(GelieferteVorlagenDruck, AngebotAuftragUndLieferscheinMitIhrenBedingungen)
{
    const struct
    {
        TStandardVorlage vorlage;
        const char* wort;
        bool zahlung;
    } faelle[] = {
        { TStandardVorlage::Angebot, "Angebot", true },
        { TStandardVorlage::Auftrag, "Auftragsbestätigung", true },
        { TStandardVorlage::Lieferschein, "Lieferschein", false },
    };
    TBriefpapierUnterlage unterlage;
    for (const auto& f : faelle) {
        SCOPED_TRACE(GelieferterName(f.vorlage).toStdString());
        memtable::Table datensatz;
        datensatzFuellen(datensatz, { f.vorlage, f.wort, 177.31 });
        const QString text = vorlageDrucken(unterlage, f.vorlage, datensatz, QStringLiteral("Hans Müller"));
        EXPECT_TRUE(text.contains(QStringLiteral("Lieferung frei Haus."))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Zahlbar bis 09.03.2026 ohne Abzug.")), f.zahlung) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Mit freundlichen Grüßen")));
    }
}

TEST_F(GelieferteVorlagenDruck, EinrichtungKopiertDenBaumJeMandant)
{
    // a build folder holding the tree beside the program, a settings file naming two clients
    testing_support::TempDir bau;
    const QString programmOrdner = QString::fromStdString((bau.path() / "velmaro" / "app").string());
    QDir().mkpath(programmOrdner);
    aufruf(QStringLiteral("cp"),
        { QStringLiteral("-r"), QString::fromStdString((testing_support::sourceDir() / "templates").string()),
            programmOrdner + QStringLiteral("/templates") });
    testing_support::TempDir heim;
    const QString h = QString::fromStdString(heim.path().string());
    QFile ini(h + QStringLiteral("/velmaro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Database 0]\r\nDatabasePath=/nirgends/a.fdb\r\n[Database 1]\r\nDatabasePath=/nirgends/b.fdb\r\n");
    ini.close();
    // a template the user changed
    const QString geaendert = h + QStringLiteral("/Reports/1/04/Rechnung Standard.01.rtm");
    QDir().mkpath(QFileInfo(geaendert).absolutePath());
    QFile eigen(geaendert);
    ASSERT_TRUE(eigen.open(QIODevice::WriteOnly));
    eigen.write("<eigene Vorlage/>");
    eigen.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMARO_NO_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMARO_BUILD_DIR"), QString::fromStdString(bau.path().string()));
    env.insert(QStringLiteral("VELMARO_HOME"), h);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"),
        { QString::fromStdString((testing_support::sourceDir() / "scripts" / "run-velmaro.sh").string()),
            QStringLiteral("--setup-only") });
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QString quelle = output_test::GelieferterBaum() + QStringLiteral("/04/Rechnung Standard.01.rtm");
    for (const char* ziel : { "/Reports/0/04/Rechnung Standard.01.rtm", "/Templates/0/04/Rechnung Standard.01.rtm",
             "/Templates/1/04/Rechnung Standard.01.rtm", "/Reports/1/Layout/Layout4.rtm" }) {
        QProcess cmp;
        cmp.start(QStringLiteral("cmp"),
            { ziel == std::string_view("/Reports/1/Layout/Layout4.rtm")
                    ? output_test::GelieferterBaum() + QStringLiteral("/Layout/Layout4.rtm")
                    : quelle,
                h + QLatin1String(ziel) });
        ASSERT_TRUE(cmp.waitForFinished(120000));
        EXPECT_EQ(cmp.exitCode(), 0) << ziel;
    }
    EXPECT_EQ(ablage_test::lesen(geaendert), "<eigene Vorlage/>");
}

} // namespace
