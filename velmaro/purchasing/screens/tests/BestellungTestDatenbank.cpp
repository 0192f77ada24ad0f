/*
 * Prepares a database and the document engine so that the purchase-order screens can be tested
 * against known rows. The seed SQL is added to that of the base fixture, and the set-up then hooks
 * in the price lookup and loads the application parameters. A test opens an order through the
 * engine, which copies the supplier's terms into the engine's state, and reads lines back through
 * the same document transaction, so uncommitted changes are visible too.
 */
#include "velmaro/purchasing/screens/tests/BestellungTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "testing/TestEnv.h"
#include "velmaro/articles/uArtikelEinkaufspreise.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

namespace bestellung_test {

using namespace positionen_test_hilfen;

QString BestellungTest::vorlagenDaten() const
{
    // The rows refer to supplier 701 without inserting it, so the texts in front must provide it.
    // The articles differ in where a price comes from: 811 costs 10 from one piece and 9 from ten,
    // against 11 on the article itself; 812 has purchase price 0 and only a sales price; 813 is
    // ordered in units of 25; 814 has no supplier.
    return KopfTest::vorlagenDaten() + QString::fromUtf8(kMwstOptionen)
        + QStringLiteral(
            "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, STREET, COUNTRY, ZIPCODE, CITY, DISCOUNT, VATFREE) values "
            "(702, 702, 'Zollfrei Ltd', 'Dock 1', 'GB', 'E1', 'London', 10, 1);"
            "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, DISCOUNT, VATFREE) values (703, 703, 'Gleichrabatt GmbH', 4, "
            "0);"
            "insert into SUP_ARTCATEGORIES (ID, LABEL) values (81, 'Schrauben');"
            "insert into SUP_ARTCATEGORIES (ID, LABEL) values (83, 'O''Brien Teile');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE, ARTCATEGORY, SUPPLIERID, "
            "STOCKKIND) values (811, 'EK-SCH', 'Schraube Stahl', 1, 11, 81, 701, 2);"
            "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC, "
            "REPLACEMENT_AMOUNT) values (821, 811, 701, 'L-811', 'Lieferantenschraube', 1);"
            "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) values (831, "
            "821, 811, 701, 1, 10);"
            "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) values (832, "
            "821, 811, 701, 10, 9);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE, ARTCATEGORY, STOCKKIND) values "
            "(812, 'EK-VK', 'Nur Verkaufspreis', 2, 0, 83, 2);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (841, 812, 1, "
            "12.50, 0, -100);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE, SUPPLIERID, STOCKKIND) values "
            "(813, 'EK-LOS', 'Kiste zu 25', 1, 2, 701, 2);"
            "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO, SUPPLIERARTDESC, "
            "REPLACEMENT_AMOUNT) values (822, 813, 701, 'L-813', 'Kiste', 25);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE, STOCKKIND) values (814, "
            "'EK-STL', 'Stückliste', 1, 5, 3);"
            "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, VAT1PERC, "
            "VAT2PERC, PURCHASEDATE, DELDATE_PLANNED, EMPLID) values (1501, 8501, 701, 'Lieferant KG', 10, 0, 1, 19, "
            "7, '2026-03-02', '2026-03-20', 7);");
}

void BestellungTest::SetUp()
{
    KopfTest::SetUp();
    // A skip or fatal failure in the base only leaves the base function, so it has to be checked
    // here before the engine is touched.
    if (IsSkipped() || HasFatalFailure())
        return;
    VorgaengeDienste().ArtikelpreisErmitteln = ArtikelpreisErmitteln;
    einstellungsordnerSetzen(*home_ / "Settings");
    Global->Anwendungsparameter->HoleDaten();
    StandardMwStSatzText = QStringLiteral("VAT1");
}

void BestellungTest::TearDown()
{
    // The hook lives outside the fixture object and would otherwise stay set for later tests.
    VorgaengeDienste().ArtikelpreisErmitteln = nullptr;
    KopfTest::TearDown();
}

void BestellungTest::oeffnen(int id)
{
    TDataModuleVorgaenge& e = engine();
    bearbeiten(vaBestellung, e.IBOQueryMOV_PURCHASE, id);
    e.AktuelleTextbausteinArt = tbBestellung;
    e.BestellungID = id;
    e.BestellungNr = e.IBOQueryMOV_PURCHASE.fieldByName(QStringLiteral("PURCHASENO")).asInteger();
    const int lieferant = e.IBOQueryMOV_PURCHASE.fieldByName(QStringLiteral("SUPPLIERID")).asInteger();
    e.LieferantID = lieferant;
    // Discount and VAT exemption come from the supplier row, not from the order header. An order
    // of supplier 702 would give 10 and true.
    e.LieferantRabatt = zahl(QStringLiteral("select DISCOUNT from BAS_SUPPLIER where ID = %1").arg(lieferant));
    e.LieferantMwstFrei = zahl(QStringLiteral("select VATFREE from BAS_SUPPLIER where ID = %1").arg(lieferant)) == 1;
    e.PositionenBearbeitbar = true;
}

// Line i gets ID 15010 + i and position i, always on order 1501. With a quantity of 2, a delivered
// amount of 0.5 leaves 1.5 in DELAMOUNTDIFF; DELCOMPLETE stays 0 even when 2 are delivered.
void BestellungTest::zeilenAnlegen(int anzahl, double geliefert)
{
    QString s;
    for (int i = 1; i <= anzahl; ++i)
        s += QStringLiteral("insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTNO, ARTDESCR, "
                            "AMOUNT, PRICE, PRICE_AD, DISCOUNT, DISCPERC, VATCODE, TOTAL, TOTAL_AD, DELAMOUNT, "
                            "DELAMOUNTDIFF, DELCOMPLETE, KOMMISSIONNO) values (%1, %2, %3, %4, 'F-%4', 'Zeile %4', 2, "
                            "10, 10, 0, 0, 1, 20, 20, %5, %6, 0, 'K-%4');")
                 .arg(15010 + i)
                 .arg(Bestellung)
                 .arg(BestellNr)
                 .arg(i)
                 .arg(geliefert)
                 .arg(2 - geliefert);
    sql(s);
}

std::vector<QVariantList> BestellungTest::zeilen(const QStringList& spalten, int id)
{
    return gespeicherteZeilen(engine().IB_TransactionVorgang, positionen::kBestellpositionen, id, spalten);
}

void BestellungTest::ablegen(QWidget& w, const char* datei)
{
    grabAblegen(w, "purchasing/order", datei);
}

} // namespace bestellung_test
