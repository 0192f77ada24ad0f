#include "velmaro/documents/header/tests/MaskenTestDatenbank.h"

#include "platform/fb/Query.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"

#include <QDir>
#include <QImage>
#include <QWidget>

namespace masken_test {

// The base script has to come first, because this one updates customer 501 without inserting it.
// Statements with "matching" work whether or not the row exists already. The delivery note is the
// only document whose number matters to dokument(): its ID is 3101, its DELNO 7101.
QString MaskenTest::vorlagenDaten() const
{
    return KopfTest::vorlagenDaten()
        + QStringLiteral(
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (61, 'A') matching (ID);"
            "update or insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9001, 'A', 'Österreich') matching (CODE);"
            "update or insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9002, 'D', 'Deutschland') matching (CODE);"
            "update or insert into SUP_ADDRESSES (ID, LABEL) values (9001, 'Herr') matching (LABEL);"
            "update or insert into SUP_ADDRESSES (ID, LABEL) values (9002, 'Frau') matching (LABEL);"
            "update BAS_CUSTOMERS set DELADDRESS = 'Firma', DELNAME1 = 'Kunde Lager', DELSTREET = 'Hof 3', "
            "DELCOUNTRY = 'A', DELZIPCODE = '4020', DELCITY = 'Linz', CONTACTIDDEL = 602 where ID = 501;"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, NAME1, STREET, COUNTRY, ZIPCODE, CITY, "
            "DELADDRESS, DELNAME1, DELSTREET, DELCOUNTRY, DELZIPCODE, DELCITY, INVADDRESS, INVNAME1, INVSTREET, "
            "INVCOUNTRY, INVZIPCODE, INVCITY) values (504, 504, 0, 'Firma', 'Gleich KG', 'Allee 1', 'D', '10115', "
            "'Berlin', 'Firma', 'Gleich KG', 'Allee 1', 'D', '10115', 'Berlin', 'Firma', 'Gleich KG', 'Allee 1', 'D', "
            "'10115', 'Berlin');"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, DELCONDITION, PAYCONDITION, LOCATION) "
            "values (1101, 5101, 1, '2026-03-02', 22, 12, 1);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, DELCONDITION, PAYCONDITION, LOCATION) "
            "values (1102, 5102, 2, '2026-03-02', 22, 12, 1);"
            "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, DELCONDITION, LOCATION) values (3101, 7101, '2026-03-02', "
            "21, 1);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYCONDITION, PAYSTATE, TOTALGROSS, LOCATION) values (4101, "
            "9101, '2026-03-02', 11, 10, 119, 1);"
            "insert into MOV_LETTERS (ID, LETTERDATE, LOCATION) values (6101, '2026-03-02', 1);");
}

void MaskenTest::SetUp()
{
    KopfTest::SetUp();
    // A skip or fatal failure in the base SetUp leaves only that function, so it has to be checked
    // here before anything below uses the environment.
    if (IsSkipped() || HasFatalFailure())
        return;
    Global->Anwendungsparameter->HoleDaten();
    // Points the documents folder below the fixture's own home directory, so a test does not write
    // into the user's real one.
    Global->Pfade->Dokumente = QString::fromStdString((home_->path() / "Dokumente").string());

    TVorgangsMaskenDienste& d = VorgangsMaskenDienste();
    // Customers and contacts are written by the real import routines. Only the payment and bank
    // slots below are replaced by fakes.
    d.KundenAnlegen = [](fb::Transaction* t, TKundenRecord& k) { return KundenAnlegen(t, k); };
    d.AnsprechpartnerAnlegen
        = [](fb::Transaction* t, const TAnsprechpartnerRecord& k) { return AnsprechpartnerAnlegen(t, k); };
    // Touches no table: it notes group and question flag, reports state 10 through the reference
    // and returns 1. The lambda keeps this, so it must not outlive the fixture.
    d.LoeschenKomplett = [this](int gruppe, int& status, bool fragen, fb::Transaction&) {
        aufrufe << QVariantList { QStringLiteral("LoeschenKomplett"), gruppe, fragen };
        status = 10;
        return 1;
    };
    d.BankingPaymentInhaltPruefen = [this](fb::Transaction&, int zeile) {
        aufrufe << QVariantList { QStringLiteral("BankingPaymentInhaltPruefen"), zeile };
        return 1;
    };
}

void MaskenTest::TearDown()
{
    // Drops all slots, including those a test has set with references to its own local variables.
    // They would dangle in the next test.
    VorgangsMaskenDienste() = {};
    DataModuleImportRoutinenFreigeben();
    KopfTest::TearDown();
}

// Opens the fixture's document of the given kind, sets the engine's matching ID and returns the
// header query for direct checks. For an invoice AuftragID is not set, so a test that needs it
// does so itself.
fb::Query& MaskenTest::dokument(TVorgangsart art)
{
    TDataModuleVorgaenge& e = engine();
    // Quotes and orders share one query, and the key picks the row: 1101 is of ORDERTYPE 1, 1102
    // of ORDERTYPE 2.
    fb::Query& kopf = art == vaLieferschein ? e.IBOQueryDELIVERIES
        : art == vaRechnung                 ? e.IBOQueryMOV_INVOICES
        : art == vaBrief                    ? e.IBOQueryMOV_LETTERS
                                            : e.IBOQueryMOV_ORDERS;
    // A delivery note is opened by its number 7101, the other kinds by their ID. LieferscheinID
    // below still gets the ID 3101, so the two must not be mixed up.
    const int schluessel = art == vaAngebot ? 1101
        : art == vaAuftrag                  ? 1102
        : art == vaLieferschein             ? 7101
        : art == vaRechnung                 ? 4101
                                            : 6101;
    bearbeiten(art, kopf, schluessel);
    if (art == vaAngebot || art == vaAuftrag)
        e.AuftragID = schluessel;
    else if (art == vaLieferschein)
        e.LieferscheinID = 3101;
    else if (art == vaRechnung)
        e.RechnungID = 4101;
    else
        e.BriefID = 6101;
    return kopf;
}

// The environment variable wins; if it is unset or empty, a folder below the temp directory is
// used. The folder is created when missing, so callers can write at once.
QString MaskenTest::ausgabe(const QString& datei)
{
    QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    if (ordner.isEmpty())
        ordner = QDir::tempPath() + QStringLiteral("/documents-address");
    QDir().mkpath(ordner);
    return ordner + QLatin1Char('/') + datei;
}

void MaskenTest::aufnehmen(QWidget* w, const QString& datei)
{
    const QString pfad = ausgabe(datei);
    // A failed ASSERT leaves only this function, and the calling test goes on. The file is then
    // read back from disk, which proves that it was written as a readable picture.
    ASSERT_TRUE(ui::test::grabTo(w, pfad)) << pfad.toStdString();
    const QImage bild(pfad);
    EXPECT_FALSE(bild.isNull());
    EXPECT_GT(bild.width(), 100);
}

} // namespace masken_test
