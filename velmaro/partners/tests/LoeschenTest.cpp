// Deleting customers and suppliers with their references and folders, the reset after a
// contact person was deleted, the payment condition of the latest invoice and the start
// values of a new customer.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormLieferanten.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The customer delete and contact reset tests start from kundeAnlegen(); the delete tests also
// compare stand() with unveraendert before and after the call. The other tests insert their own
// rows but use the same IDs, such as 701, so no test may find rows left behind by another.
class LoeschenTest : public partner_test::PartnerTest
{
protected:
    // customer 701 (10005, Beispiel Bau) with contact 711, bank account 721, a special price
    // and one document of each kind carrying the contact; customer 702 with an order of his own
    void kundeAnlegen() const
    {
        // Each document has an ID of its own from 751 to 754, because after a delete the customer
        // number no longer finds it. Order 755 lies outside that range, so the checks by ID skip
        // it.
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CONTACTIDORD) values (701, 10005, 'Beispiel Bau', 711);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (702, 10006, 'Andere');"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (711, 701, 'Muster');"
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, LABEL) values (721, 701, 'Konto');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (741, 'A-741', 'Schraube');"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) "
            "values (731, 741, 1, 9.50, 0, 701);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, CONTACTID) values (751, 5001, 2, 701, 711);"
            "insert into MOV_DELIVERIES (ID, DELNO, CUSTID, CONTACTID) values (752, 7001, 701, 711);"
            "insert into MOV_INVOICES (ID, INVNO, CUSTID, CONTACTID) values (753, 9001, 701, 711);"
            "insert into MOV_LETTERS (ID, CUSTID, CONTACTID) values (754, 701, 711);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID) values (755, 5002, 2, 702);"));
        // One file lies directly in the folder and one in a subfolder, so removing the folder only
        // works if its contents are removed at every level.
        datei(kundenOrdner() / "Brief.txt");
        datei(kundenOrdner() / "Scans" / "Scan1.png");
    }

    fs::path kundenOrdner() const
    {
        // The number and name must match the row for 701 in kundeAnlegen(). With a different name
        // the delete would not find this folder, and the check that it is gone would fail.
        return fs::path(dokumente().toStdString()) / "0/Kunden/Kd.Nr. 10005 (Beispiel Bau)";
    }

    static void datei(const fs::path& p)
    {
        // An ofstream creates no directories and reports nothing when opening fails, so the
        // parents have to exist first. The unnamed stream closes at the end of its statement, so
        // the file is not left open when a delete runs.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }

    // the row counts of every table a customer delete touches, as another workstation sees them
    std::vector<int> stand() const
    {
        // The order of the queries is the order of the result: four kinds of rows a delete
        // removes, four kinds of documents, then the other customer's order. The document queries
        // ask for customer and contact together, so they fall to 0 both when a row is deleted and
        // when it is only unlinked.
        std::vector<int> r;
        for (const char* s : {
                 "select count(*) from BAS_CUSTOMERS where ID = 701",
                 "select count(*) from BAS_CUSTOMERS_CONTACTS where CUSTID = 701",
                 "select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = 701",
                 "select count(*) from BAS_ARTICLES_PRICES where CUSTID = 701",
                 "select count(*) from MOV_ORDERS where CUSTID = 701 and CONTACTID = 711",
                 "select count(*) from MOV_DELIVERIES where CUSTID = 701 and CONTACTID = 711",
                 "select count(*) from MOV_INVOICES where CUSTID = 701 and CONTACTID = 711",
                 "select count(*) from MOV_LETTERS where CUSTID = 701 and CONTACTID = 711",
                 "select count(*) from MOV_ORDERS where CUSTID = 702",
             })
            r.push_back(zahl(QString::fromLatin1(s)));
        return r;
    }
};

// One entry for each query in stand(), in the same order. A query added there needs its expected
// count here, since vectors of different length never compare equal.
const std::vector<int> unveraendert { 1, 1, 1, 1, 1, 1, 1, 1, 1 };

} // namespace

TEST_F(LoeschenTest, CustomerDeleteUnlinksDocumentsAndRemovesEverythingElse)
{
    kundeAnlegen();
    // Without this check a failed setup could pass for a successful delete, as missing rows also
    // count 0.
    ASSERT_EQ(stand(), unveraendert);
    {
        ui::test::MessageScript skript;
        skript.expect(QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::Yes);
        EXPECT_EQ(uFormKunden::Loeschen(701, true), 1);
        // Asserted rather than expected, because the next line reads element 0.
        ASSERT_EQ(skript.shown().size(), 1);
        EXPECT_EQ(skript.shown()[0].caption, QStringLiteral("Löschbestätigung..."));
    }
    // The four zeros for documents only say that none still carries 701 with 711; the loop below
    // shows that the rows themselves survive. The final 1 is the order of customer 702.
    EXPECT_EQ(stand(), (std::vector<int> { 0, 0, 0, 0, 0, 0, 0, 0, 1 }));
    for (const char* t : { "MOV_ORDERS", "MOV_DELIVERIES", "MOV_INVOICES", "MOV_LETTERS" })
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from %1 where ID between 751 and 754 and CUSTID = -1000 "
                                      "and CONTACTID is null")
                           .arg(QLatin1String(t))),
            1)
            << t;
    // Only the customer's own folder goes. The parent is the common place for customer folders and
    // has to stay.
    EXPECT_FALSE(fs::exists(kundenOrdner()));
    EXPECT_TRUE(fs::exists(kundenOrdner().parent_path()));
}

TEST_F(LoeschenTest, CustomerDeleteThatDoesNotHappenChangesNothing)
{
    kundeAnlegen();
    {
        // answered No
        ui::test::MessageScript skript;
        skript.expect(QStringLiteral("wirklich gelöscht"), ui::No);
        EXPECT_EQ(uFormKunden::Loeschen(701, true), 0);
    }
    EXPECT_EQ(stand(), unveraendert);
    {
        // the row is open on another workstation
        auto andere = zweiteVerbindung();
        fb::Transaction offen(*andere);
        fb::Statement sperre(*andere, &offen);
        // Setting the name to itself changes no value, but the uncommitted update still holds the
        // row for this transaction, which is enough to block the delete.
        sperre.setSql(QStringLiteral("update BAS_CUSTOMERS set NAME1 = NAME1 where ID = 701"));
        sperre.execute();
        ui::test::MessageScript skript;
        skript.expect(QStringLiteral("von einem anderen Benutzer bearbeitet"), ui::Ok);
        EXPECT_EQ(uFormKunden::Loeschen(701, false), 0);
        // Counted while the other transaction is still open, so the result cannot come from its
        // rollback.
        EXPECT_EQ(stand(), unveraendert);
        // Frees the row again; the delete at the end of this test needs it unlocked.
        offen.rollback();
    }
    {
        // a statement in the middle fails: the earlier ones are rolled back, the failure is said in
        // German, without the database's own text
        sql(QStringLiteral("alter table MOV_INVOICES add constraint CHK_PARTNER_TEST check (CUSTID <> -1000)"));
        // The check just added accepts the existing invoice with customer 701 but rejects -1000,
        // the value a delete writes into documents. So the delete fails at invoice 753, and the
        // constraint's name serves below to detect database text in the message.
        ui::test::MessageScript skript;
        skript.expect(
            QStringLiteral("wegen eines Fehlers der Datenbank nicht gelöscht werden. Es wurde nichts verändert."),
            ui::Ok);
        EXPECT_EQ(uFormKunden::Loeschen(701, false), 0);
        ASSERT_EQ(skript.shown().size(), 1);
        EXPECT_EQ(skript.shown()[0].icon, ui::Icon::Error);
        EXPECT_FALSE(skript.shown()[0].text.contains(QStringLiteral("CHK_PARTNER_TEST")));
    }
    EXPECT_EQ(stand(), unveraendert);
    // The files must outlive all three failed attempts, so the folder may not be removed before
    // the database part has succeeded.
    EXPECT_TRUE(fs::exists(kundenOrdner() / "Brief.txt"));
    // without a question and without obstacles it goes through
    sql(QStringLiteral("alter table MOV_INVOICES drop constraint CHK_PARTNER_TEST"));
    ui::test::MessageScript keineMeldung;
    // The same call as in the two failed attempts, now with the row unlocked and the check
    // dropped. The repeat below returns 0 for a missing row, the same value as for a refusal or an
    // error, so the result alone does not tell these apart.
    EXPECT_EQ(uFormKunden::Loeschen(701, false), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID = 701")), 0);
    EXPECT_EQ(uFormKunden::Loeschen(701, false), 0) << "a missing row";
}

TEST_F(LoeschenTest, ContactResetClearsCustomersAndMarksDocuments)
{
    kundeAnlegen();
    // Contact 711 now stands in two columns of the customer and 712 in a third. The reset has to
    // compare each column by itself: clearing all three would lose 712.
    sql(QStringLiteral("insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (712, 701, 'Zweiter');"
                       "update BAS_CUSTOMERS set CONTACTIDDEL = 711, CONTACTIDINV = 712 where ID = 701;"));
    uFormKunden::KontaktVerweiseZuruecksetzen(711);
    // The counts below read as another workstation would, so the reset has to be committed before
    // they can see it.
    DataModuleMain->IB_TransactionMain().commit();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID = 701 and CONTACTIDORD is null "
                                  "and CONTACTIDDEL is null and CONTACTIDINV = 712")),
        1);
    // Documents keep customer 701 and get -100 as contact, not null. This differs from a customer
    // delete, which sets the customer to -1000 and the contact to null.
    for (const char* t : { "MOV_ORDERS", "MOV_DELIVERIES", "MOV_INVOICES", "MOV_LETTERS" })
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from %1 where CUSTID = 701 and CONTACTID = -100")
                           .arg(QLatin1String(t))),
            1)
            << t;
}

TEST_F(LoeschenTest, SupplierDeleteKeepsPurchaseOrders)
{
    sql(QStringLiteral(
        "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (601, 1017, 'A/B: Lutz');"
        "insert into BAS_SUPPLIER_CONTACTS (ID, SUPPLIERID, CONTNAME1) values (611, 601, 'Lutz');"
        "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1) values (621, 3001, 601, 'A/B: Lutz');"));
    // The folder name drops the slash and the colon but keeps the blank: "A/B: Lutz" becomes "AB
    // Lutz". A slash left in would split the name into two directory levels.
    const fs::path ordner = fs::path(dokumente().toStdString()) / "0/Lieferanten/Lf.Nr. 1017 (AB Lutz)";
    fs::create_directories(ordner);
    std::ofstream(ordner / "Angebot.pdf") << "x";
    {
        ui::test::MessageScript skript;
        skript.expect(QStringLiteral("wirklich gelöscht"), ui::No);
        EXPECT_EQ(uFormLieferanten::Loeschen(601), 0);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER where ID = 601")), 1);
    {
        ui::test::MessageScript skript;
        skript.expect(QStringLiteral("wirklich gelöscht"), ui::Yes);
        EXPECT_EQ(uFormLieferanten::Loeschen(601), 1);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER where ID = 601")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_SUPPLIER_CONTACTS where SUPPLIERID = 601")), 0);
    // Looked up by its own ID, so this proves that the purchase order survives, not what its
    // supplier reference holds afterwards.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PURCHASE where ID = 621")), 1);
    EXPECT_FALSE(fs::exists(ordner));
}

TEST_F(LoeschenTest, LatestInvoiceGivesThePaymentCondition)
{
    // Invoice 761 has the lower ID and number but the later date, so customer 701 must get 7;
    // choosing by highest ID would give 5.
    sql(QStringLiteral(
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PAYCONDITIONS) values (701, 1, 'Mit', 3);"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PAYCONDITIONS) values (702, 2, 'Ohne', 3);"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PAYCONDITIONS) values (703, 3, 'Null', 3);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, PAYCONDITION) values (761, 1, '2024-03-01', 701, 7);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, PAYCONDITION) values (762, 2, '2024-01-01', 701, 5);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, PAYCONDITION) values (763, 3, '2024-01-01', 703, 5);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, PAYCONDITION) values (764, 4, '2024-03-01', 703, 0);"));
    // 702 has no invoice and keeps its 3. The latest invoice of 703 has condition 0, so it also
    // keeps 3 and does not fall back to the 5 of the older invoice.
    const struct
    {
        int kunde, erwartet;
    } faelle[] = { { 701, 7 }, { 702, 3 }, { 703, 3 } };
    for (const auto& f : faelle) {
        ZuletztVerwendeteZahlungsartSetzen(f.kunde);
        EXPECT_EQ(
            DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("PAYCONDITIONS"),
                QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("ID = :ID"), { { QStringLiteral("ID"), f.kunde } }),
            f.erwartet)
            << f.kunde;
    }
    // Read once more through zahl(), with no commit made by the test, unlike in the contact reset
    // test.
    EXPECT_EQ(zahl(QStringLiteral("select PAYCONDITIONS from BAS_CUSTOMERS where ID = 701")), 7);
}

TEST_F(LoeschenTest, NewCustomerStartValues)
{
    // Leaves 10004 as the highest number among customers with a positive ID, from which the
    // expected 10005 follows.
    sql(QStringLiteral("delete from BAS_CUSTOMERS where ID > 0;"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (701, 10004, 'Da');"));
    // The options have to be written before the call, as the start values depend on them: the 2 in
    // option 7 comes back as PAYCONDITIONS and the 4 in option 6 as DELCONDITIONS.
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(1, QStringLiteral("10000")), 1);
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(565, QStringLiteral("1")), 1);
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(61, QStringLiteral("A")), 1);
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(7, QStringLiteral("2")), 1);
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(6, QStringLiteral("4")), 1);
    // A global that comes back as EDITUSER. It is reset right after the call so that later code
    // does not run as user 9.
    AktuelleBenutzerID = 9;
    // Only the main name and country are passed in; the delivery and invoice fields are expected
    // to take them over.
    const TParameterListe w = uFormKunden::NeuerKundeStartwerte(
        { { QStringLiteral("NAME1"), QStringLiteral("Neu") }, { QStringLiteral("COUNTRY"), QStringLiteral("CH") } });
    AktuelleBenutzerID = 0;
    // Returns the first entry with that column name, or an invalid QVariant if the column is
    // missing.
    auto wert = [&w](const char* spalte) {
        for (const auto& [s, v] : w)
            if (s == QLatin1String(spalte))
                return v;
        return QVariant();
    };
    const struct
    {
        const char* spalte;
        QVariant erwartet;
    } faelle[] = {
        { "CUSTNO", 10005 },
        { "DEBITORNO", QStringLiteral("10005") },
        { "LOCATION", DataModuleMain->LocationNummer() },
        { "COUNTRY", QStringLiteral("CH") },
        { "DELCOUNTRY", QStringLiteral("CH") },
        { "INVCOUNTRY", QStringLiteral("CH") },
        { "NAME1", QStringLiteral("Neu") },
        { "DELNAME1", QStringLiteral("Neu") },
        { "INVNAME1", QStringLiteral("Neu") },
        { "CUSTCATEGORY", 0 },
        { "DISCOUNT", 0 },
        { "PAYCONDITIONS", 2 },
        { "DELCONDITIONS", 4 },
        { "VATFREE", 0 },
        { "EDITUSER", 9 },
        { "LIMIT", -1 },
        { "WEBSHOP", 0 },
        { "WS_SETINACTIV", 0 },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(wert(f.spalte), f.erwartet) << f.spalte;
    // Only checked for validity, since the time of the call is not known in advance.
    EXPECT_TRUE(wert("EDITDATE").toDateTime().isValid());
    // the values make a row the database takes
    QString spalten, werte;
    fb::Statement ins(DataModuleMain->IB_ConnectionMain);
    for (const auto& [s, v] : w) {
        // Both lists grow in the same pass, so columns and parameters stay in step: NAME1 and
        // COUNTRY give "NAME1, COUNTRY" and ":NAME1, :COUNTRY". The ID comes from the generator
        // instead.
        spalten += (spalten.isEmpty() ? QString() : QStringLiteral(", ")) + s;
        werte += (werte.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char(':') + s;
    }
    ins.setSql(QStringLiteral("insert into BAS_CUSTOMERS (ID, %1) values (gen_id(BAS_CUST_PRIMARYKEY, 1), %2)")
                   .arg(spalten, werte));
    // Values can only be bound after setSql, because the parameter names come from the statement
    // text.
    for (const auto& [s, v] : w)
        ins.paramByName(s).setValue(v);
    EXPECT_NO_THROW(ins.execute());
}
