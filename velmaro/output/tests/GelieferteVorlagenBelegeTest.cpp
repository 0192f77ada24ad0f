// The shipped default templates of quotes, orders, delivery notes, invoices, credit notes,
// letters and purchase orders print the report record the document engine fills from
// documents of a client database, on letter-paper layout 4; the PDFs are read back by
// pdftotext and kept with a picture of their first page.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/output/tests/BelegDaten.h"
#include "velmaro/output/tests/BriefpapierHilfen.h"

#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

#include "velmaro/core/data/uFormMainWerte.h"

#include <QRegularExpression>

namespace {

using namespace output;
using namespace briefpapier_test;

// Writes one client database of linked documents, lets the engine fill its report record from
// them, prints that record and searches the text of the PDF. vorlagenDaten() supplies the rows as
// SQL, and SetUp() prepares the template tree, the letter paper and the global settings for price
// format, currency and country. A test then sets the engine's document ID, calls fuellen() to open
// the head query and fill dxMemDataReport, and hands that table to vorlageDrucken(), which returns
// the printed text. The tests read the same rows, so a changed amount, date or key there has to be
// followed in their expected texts.
class GelieferteVorlagenBelege : public vorgang_test::VorgangTest
{
protected:
    QString vorlagenDaten() const override
    {
        // KopfSpalten goes into the column list and Anschrift into the value list of the same
        // inserts, so the two must agree in number and order of entries.
        const QString& kopf = beleg_test::KopfSpalten;
        const QString& anschrift = beleg_test::Anschrift;
        QString s = beleg_test::Stammdaten();
        // a quote (1001) and an order (1002) with three lines each
        for (const auto& [id, typ] : { std::pair { 1001, 1 }, std::pair { 1002, 2 } }) {
            // The head's amounts are written out, not summed from the lines: 19 % of 149 is 28.31,
            // together 177.31. The order number is the ID plus 4000, so order 1002 has number
            // 5002, which the delivery and invoice lines name as their ORDERNO.
            s += QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION, %1, "
                                "VAT1PERC, VAT2PERC, VAT1, TOTALNET, TOTALGROSS, TEXT1) values (%2, %3, %4, "
                                "'2026-03-01', '2026-03-01 10:00', 1, %5, 19, 7, 28.31, 149, 177.31, "
                                "'Vielen Dank für Ihre Anfrage.');")
                     .arg(kopf)
                     .arg(id)
                     .arg(id + 4000)
                     .arg(typ)
                     .arg(anschrift);
            // These lines add up to the head's net total: 10 x 0.50 = 5, 4 x 12.25 = 49 and 2 x 45
            // = 90 make 149. A changed amount or price needs new totals in the heads of the orders
            // and invoices.
            const struct
            {
                int pos;
                // Both texts are read as Latin-1 below, so they have to stay plain ASCII; an
                // umlaut from this UTF-8 source would reach the database as two wrong characters.
                const char *artnr, *text;
                double menge, preis;
            } zeilen[] = {
                { 1, "A-100", "Schraube M6 verzinkt", 10, 0.5 },
                { 2, "B-200", "Winkel 40 x 40 mm", 4, 12.25 },
                { 3, "C-300", "Montage vor Ort", 2, 45 },
            };
            // arg() writes a double for a plain marker with a decimal point whatever the locale,
            // which SQL needs: 12.25 x 1.19 goes in as 14.5775. Each price and total fills both
            // its plain and its _AD column, so these lines carry no discount.
            for (const auto& z : zeilen)
                s += QStringLiteral(
                    "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, ARTNO, "
                    "ARTDESCR, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, TOTALNET, TOTALNET_AD, "
                    "TOTALGROSS, TOTALGROSS_AD, VATCODE) values (%1, %2, %3, %4, %5, %5, '%6', '%7', %8, "
                    "%8, %9, %9, %10, %10, %11, %11, 1);")
                         .arg(id * 10 + z.pos)
                         .arg(id)
                         .arg(id + 4000)
                         .arg(z.pos)
                         .arg(z.menge)
                         .arg(QLatin1String(z.artnr), QLatin1String(z.text))
                         .arg(z.preis)
                         .arg(z.preis * 1.19)
                         .arg(z.preis * z.menge)
                         .arg(z.preis * z.menge * 1.19);
        }
        // the order's delivery note, its invoice and a credit note
        s += QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, %1) values (3001, "
                            "7001, '2026-03-02', '2026-03-02 10:00', 1, %2);")
                 .arg(kopf, anschrift);
        for (int pos = 1; pos <= 3; ++pos)
            s += QStringLiteral("insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) "
                                "values (%1, 3001, %2, %3, 5002, %4);")
                     .arg(30010 + pos)
                     .arg(pos)
                     .arg(10020 + pos)
                     .arg(pos == 1      ? 10
                             : pos == 2 ? 4
                                        : 2);
        // The sign turns the same figures into an invoice (4001, number 9001) and a credit note
        // (4002, number 9002). It has to reach the head's amounts and the line amounts alike, or
        // lines and totals would contradict each other.
        for (const auto& [id, vorzeichen] : { std::pair { 4001, 1 }, std::pair { 4002, -1 } }) {
            s += QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, %1, VAT1PERC, "
                                "VAT2PERC, VAT1, TOTALNET, TOTALGROSS) values (%2, %3, '2026-03-03', "
                                "'2026-03-03 10:00', 1, %4, 19, 7, %5, %6, %7);")
                     .arg(kopf)
                     .arg(id)
                     .arg(id + 5000)
                     .arg(anschrift)
                     .arg(vorzeichen * 28.31)
                     .arg(vorzeichen * 149)
                     .arg(vorzeichen * 177.31);
            for (int pos = 1; pos <= 3; ++pos)
                s += QStringLiteral("insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, "
                                    "DELPOSID, DELNO, AMOUNT, VATCODE) values (%1, %2, %3, %4, 5002, %5, 7001, %6, 1);")
                         .arg(id * 10 + pos)
                         .arg(id)
                         .arg(pos)
                         .arg(10020 + pos)
                         .arg(30010 + pos)
                         .arg(vorzeichen
                             * (pos == 1        ? 10
                                     : pos == 2 ? 4
                                                : 2));
        }
        // a letter and a purchase order
        s += beleg_test::BriefUndBestellung(QStringLiteral("Ihre Anfrage vom 1. März"));
        // a second purchase order that names the day the goods are wanted
        s += QStringLiteral(
            "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, EDITDATE, LOCATION, SUPPLIERID, ADDRESS, NAME1, "
            "STREET, COUNTRY, ZIPCODE, CITY, TOTALNET, VAT1PERC, VAT1, TOTALGROSS, DELDATE_PLANNED) values (6002, "
            "8002, "
            "'2026-03-05', '2026-03-05 10:00', 1, 851, 'Firma', 'Teile Schulz KG', 'Industriestr. 9', 'D', '50667', "
            "'Köln', 30, 19, 5.7, 35.7, '2026-03-20');"
            "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, "
            "PRICE_AD, TOTAL, TOTAL_AD, VATCODE, DELDATE_PLANNED) values (60021, 6002, 8002, 1, 3, 'B-1', "
            "'Schraube M6 verzinkt', 10, 10, 30, 30, 1, '2026-03-20');");
        // a purchase order of an article sold by the carton, wanted on the 20th of March, and of a
        // line without article wanted later
        s += QStringLiteral(
            "insert into SUP_ARTICLES_UNITS (ID, LOCATION, LABEL) values (901, 1000, 'Karton');"
            "insert into BAS_ARTICLES (ID, LOCATION, ARTNO, DESCRIPTION, UNITCODE) values (951, 1000, 'B-1', "
            "'Schraube M6 verzinkt', 901);"
            "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, EDITDATE, LOCATION, SUPPLIERID, ADDRESS, NAME1, "
            "STREET, COUNTRY, ZIPCODE, CITY, TOTALNET, VAT1PERC, VAT1, TOTALGROSS, DELDATE_PLANNED) values (6003, "
            "8003, '2026-03-05', '2026-03-05 10:00', 1, 851, 'Firma', 'Teile Schulz KG', 'Industriestr. 9', 'D', "
            "'50667', 'Köln', 50, 19, 9.5, 59.5, '2026-03-20');"
            "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, AMOUNT, ARTID, ARTNO, ARTDESCR, "
            "PRICE, PRICE_AD, TOTAL, TOTAL_AD, VATCODE, DELDATE_PLANNED) values (60031, 6003, 8003, 1, 3, 951, 'B-1', "
            "'Schraube M6 verzinkt', 10, 10, 30, 30, 1, '2026-03-20');"
            "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, "
            "PRICE_AD, TOTAL, TOTAL_AD, VATCODE, DELDATE_PLANNED) values (60032, 6003, 8003, 2, 4, 'S-9', "
            "'Sonderanfertigung Halter', 5, 5, 20, 20, 1, '2026-04-02');");
        return VorgangTest::vorlagenDaten() + s;
    }
    void SetUp() override
    {
        VorgangTest::SetUp();
        // A skip or a fatal failure in the base's SetUp() only returns from that function, so it
        // has to be asked for here before anything else is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
        Briefpapier(*Global->Briefpapier);
        Global->Anwendungsparameter->Preisformat = QStringLiteral("#,##0.00 €");
        Global->Anwendungsparameter->Waehrung = QStringLiteral("EUR");
        // the firm of the letter paper is a German one
        mandantLand_ = MandantLaenderKennung;
        // The old code has to be saved before this line, because TearDown() writes it back. The
        // setting is global and would otherwise be seen by later tests of the same process.
        MandantLaenderKennung = QStringLiteral("D");
    }
    void TearDown() override
    {
        MandantLaenderKennung = mandantLand_;
        VorgangTest::TearDown();
    }

    // keeps the PDF (and its picture) of the template just printed under a name of the case;
    // the path of the kept PDF
    static QString aufheben(const QString& vorlage, const QString& fall)
    {
        // The copies go to the folder of this path, and the printed files are looked for there too
        // under the bare template name, so the template must have been printed first.
        const QString ziel = ausgabe(vorlage + QLatin1Char('-') + fall + QStringLiteral(".pdf"));
        const QDir ordner = QFileInfo(ziel).dir();
        for (const char* endung : { ".pdf", ".png" }) {
            // Only the last four characters, ".pdf", are cut, since template names contain a dot
            // themselves: "Bestellung Standard.01-Einheit.pdf" gives "Bestellung
            // Standard.01-Einheit" plus the new ending.
            const QString nach = ziel.chopped(4) + QLatin1String(endung);
            // QFile::copy() does not overwrite, so a file left by an earlier run would make the
            // copy fail.
            QFile::remove(nach);
            EXPECT_TRUE(QFile::copy(ordner.filePath(vorlage + QLatin1String(endung)), nach)) << nach.toStdString();
        }
        return ziel;
    }

    QString mandantLand_;

    // opens the document in the engine and fills the report record
    void fuellen(TVorgangsart art, fb::Query& kopf, const char* parameter, int wert)
    {
        TDataModuleVorgaenge& e = engine();
        e.Vorgangsart = art;
        // The same query object can still be open from the case before, as with quote 1001 and
        // order 1002. It is closed so that opening it again reads the row of the new parameter.
        kopf.close();
        // Report_DatenFuellen() takes no arguments: the kind of document, this data source and the
        // ID set by the caller have to be in place before it runs.
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
        kopf.paramByName(QLatin1String(parameter)).setInteger(wert);
        kopf.open();
        // A failed ASSERT leaves only this helper, not the test, which is why callers ask
        // HasFatalFailure() after each call.
        ASSERT_EQ(e.Report_DatenFuellen(), 1);
    }
};

// All cases run on one engine, one after the other, so whatever a case sets stays until the next
// one overwrites it.
TEST_F(GelieferteVorlagenBelege, SiebenVorlagenAufLayout4)
{
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        TStandardVorlage vorlage;
        TVorgangsart art;
        fb::Query* kopf;
        const char* parameter;
        int id, nummer; // the document's key and the value its head query is opened with
        const char* wort;
        const char* empfaenger;
        const char* betrag; // empty: a document without amounts
    };
    // The delivery note is the one row whose two numbers differ: its query is opened by DELNO
    // 7001, while the engine gets the key 3001. The credit note runs as vaRechnung like the
    // invoice and differs by its template and its negative amounts.
    const Fall faelle[] = {
        { TStandardVorlage::Angebot, vaAngebot, &e.IBOQueryMOV_ORDERS, "ID", 1001, 1001, "Angebot", "Hans Müller",
            "177,31" },
        { TStandardVorlage::Auftrag, vaAuftrag, &e.IBOQueryMOV_ORDERS, "ID", 1002, 1002, "Auftragsbestätigung",
            "Hans Müller", "177,31" },
        { TStandardVorlage::Lieferschein, vaLieferschein, &e.IBOQueryDELIVERIES, "DELNO", 3001, 7001, "Lieferschein",
            "Hans Müller", "" },
        { TStandardVorlage::Rechnung, vaRechnung, &e.IBOQueryMOV_INVOICES, "ID", 4001, 4001, "Rechnung", "Hans Müller",
            "177,31" },
        { TStandardVorlage::Gutschrift, vaRechnung, &e.IBOQueryMOV_INVOICES, "ID", 4002, 4002, "Gutschrift",
            "Hans Müller", "-177,31" },
        { TStandardVorlage::Brief, vaBrief, &e.IBOQueryMOV_LETTERS, "ID", 5001, 5001, "Ihre Anfrage vom 1. März",
            "Hans Müller", "" },
        { TStandardVorlage::Bestellung, vaBestellung, &e.IBOQueryMOV_PURCHASE, "ID", 6001, 6001, "Bestellung",
            "Teile Schulz KG", "35,70" },
    };
    TBriefpapierUnterlage unterlage;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(GelieferterName(f.vorlage).toStdString());
        // Setting the ID of every kind spares a choice by document type and leaves no ID of the
        // previous case behind.
        e.AuftragID = e.LieferscheinID = e.RechnungID = e.BriefID = e.BestellungID = f.id;
        fuellen(f.art, *f.kopf, f.parameter, f.nummer);
        if (HasFatalFailure())
            return;
        const QString text = vorlageDrucken(unterlage, f.vorlage, e.dxMemDataReport, QString::fromUtf8(f.empfaenger));
        EXPECT_TRUE(text.contains(QString::fromUtf8(f.wort)));
        // Tests the first character, which is the terminating zero for an empty text. Searching
        // for an empty text would succeed on any page and prove nothing.
        if (*f.betrag) {
            EXPECT_TRUE(text.contains(QLatin1String(f.betrag))) << text.toStdString();
        }
        // The letter has no article lines, so a phrase of its body stands in for them.
        if (f.vorlage != TStandardVorlage::Brief) {
            EXPECT_TRUE(text.contains(QStringLiteral("Schraube M6 verzinkt")));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("anbei unser Angebot")));
        }
    }
}

// A purchase order tells the supplier when the goods are wanted: "Liefertermin:" with the
// order's date, and no such line where the order names none.
TEST_F(GelieferteVorlagenBelege, DieBestellungNenntIhrenLiefertermin)
{
    TDataModuleVorgaenge& e = engine();
    TBriefpapierUnterlage unterlage;
    // Order 6001 is the one without a planned date; 6002 has 2026-03-20 in its head and in its
    // line.
    const struct
    {
        int id;
        bool termin;
    } faelle[] = { { 6001, false }, { 6002, true } };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.id);
        e.BestellungID = f.id;
        fuellen(vaBestellung, e.IBOQueryMOV_PURCHASE, "ID", f.id);
        if (HasFatalFailure())
            return;
        const QString text = vorlageDrucken(
            unterlage, TStandardVorlage::Bestellung, e.dxMemDataReport, QStringLiteral("Teile Schulz KG"));
        // The label is part of the pattern because the line of 6002 carries the same date and
        // could satisfy a search for the date alone. The gap is left open with \s+, as its width
        // depends on the page layout.
        static const QRegularExpression zeile(QStringLiteral("Liefertermin:\\s+20\\.03\\.2026"));
        EXPECT_EQ(text.contains(zeile), f.termin) << text.toStdString();
        // For 6001 this also rules out a label printed without a date, which the pattern above
        // would not notice.
        EXPECT_EQ(text.contains(QStringLiteral("Liefertermin")), f.termin) << text.toStdString();
    }
}

// Each line of a purchase order names its unit, the article's, and the day it is wanted;
// a line without article has no unit.
TEST_F(GelieferteVorlagenBelege, DieBestellungNenntEinheitUndTerminJederZeile)
{
    TDataModuleVorgaenge& e = engine();
    TBriefpapierUnterlage unterlage;
    e.BestellungID = 6003;
    fuellen(vaBestellung, e.IBOQueryMOV_PURCHASE, "ID", 6003);
    if (HasFatalFailure())
        return;
    const QString text
        = vorlageDrucken(unterlage, TStandardVorlage::Bestellung, e.dxMemDataReport, QStringLiteral("Teile Schulz KG"));
    // Done before the checks, so the PDF is kept for a look even when one of them fails.
    aufheben(QStringLiteral("Bestellung Standard.01"), QStringLiteral("Einheit"));
    // Each pattern spans a whole row, so values must stand in the order of the columns. In the
    // second row only white space may separate the amount 4 from the price 5,00, so a unit printed
    // there would break the match. Its date, 02.04.2026, differs from the head's 20.03.2026 and
    // shows that the line's own day is printed.
    for (const char* zeile : {
             "Bezeichnung\\s+Termin\\s+Menge\\s+Einheit\\s+Einzelpreis\\s+Gesamt",
             "1\\s+B-1\\s+Schraube M6 verzinkt\\s+20\\.03\\.2026\\s+3\\s+Karton\\s+10,00\\s+30,00",
             "2\\s+S-9\\s+Sonderanfertigung Halter\\s+02\\.04\\.2026\\s+4\\s+5,00\\s+20,00",
             "Liefertermin:\\s+20\\.03\\.2026",
         })
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(zeile)))) << zeile << "\n" << text.toStdString();
}

} // namespace
