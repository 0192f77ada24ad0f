// Customers, suppliers, contacts and bank accounts written from records, number allocation on
// two workstations at once, and the renumbering of customers with their folders.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/tests/InterchangeTestBasis.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#include "velmaro/partners/uDokumenteOrdner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>
#include <thread>

namespace {

// Adds a documents folder for each test to the client database, so the renumbering test can create
// and move customer folders without touching others.
class ImportRoutinenTest : public interchange_test::InterchangeTestBasis
{
protected:
    void einstellungenAnpassen() override
    {
        dokumente_ = std::make_unique<testing_support::TempDir>("vdok");
        Global->Pfade->Dokumente = QString::fromStdString(dokumente_->str());
    }
    void TearDown() override
    {
        // The import module is released first, while what the base fixture set up still exists;
        // the base teardown follows.
        DataModuleImportRoutinenFreigeben();
        ClientDatenbankTest::TearDown();
    }

    static TKundenRecord neuerKunde(const QString& name)
    {
        // Initialising marks the fields as not given, which an update leaves alone. The zeros set
        // afterwards mean something else: ID 0 asks for a new customer and CUSTNO 0 for the next
        // free number. The record must be a variable of the caller, because KundenAnlegen writes
        // the allocated values back into it.
        TKundenRecord r;
        KundenRecordBearbeitungInitialisieren(r);
        r.ID = 0;
        r.CUSTNO = 0;
        r.NAME1 = name;
        return r;
    }

    // Held as a member so that the folder outlives einstellungenAnpassen and lasts through the
    // test.
    std::unique_ptr<testing_support::TempDir> dokumente_;
};

TEST_F(ImportRoutinenTest, RecordsThatNameNoRowWriteNothing)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));
    // Without an ID and without a usable number there is nothing to look for, and the result is 0.
    // An ID or number that is given but matches no row, such as 4711 or 987654, gives -2. Neither
    // case may fall back to creating a customer or supplier.
    const struct
    {
        int id, nummer, erwartet;
    } faelle[] = {
        { kNichtAngegebenZahl, 0, 0 },
        { kNichtAngegebenZahl, kNichtAngegebenZahl, 0 },
        { kNichtAngegebenZahl, 987654, -2 },
        { 4711, kNichtAngegebenZahl, -2 },
    };
    // A script without expectations: these calls are meant to run without a message box.
    ui::test::MessageScript keineMeldung;
    for (const auto& f : faelle) {
        TKundenRecord r = neuerKunde(QStringLiteral("Niemand"));
        r.ID = f.id;
        r.CUSTNO = f.nummer;
        EXPECT_EQ(KundenAnlegen(nullptr, r), f.erwartet) << f.id << " " << f.nummer;
        TLieferantenRecord l;
        LieferantenRecordBearbeitungInitialisieren(l);
        l.ID = f.id;
        l.SUPPNO = f.nummer;
        EXPECT_EQ(LieferantenAnlegen(nullptr, l), f.erwartet) << f.id << " " << f.nummer;
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
}

TEST_F(ImportRoutinenTest, NewCustomerNumbersFollowTheStartAndTheHighestNumber)
{
    sql(QStringLiteral("delete from BAS_CUSTOMERS where ID > 0;"));
    // Option 1 holds the first customer number. With no customers left, the first allocation takes
    // it unchanged: 10000.
    option(1, QStringLiteral("10000"));
    ui::test::MessageScript keineMeldung;
    TKundenRecord erster = neuerKunde(QStringLiteral("Erster"));
    ASSERT_GT(KundenAnlegen(nullptr, erster), 0);
    EXPECT_EQ(erster.CUSTNO, 10000);
    // The three rows separate the rules. Number 1 lies below the start and does not pull the
    // allocation down, 10005 is the highest number that counts, and 99999 belongs to a row with a
    // negative ID and is ignored. The next number is therefore 10005 + 1 = 10006.
    sql(QStringLiteral("delete from BAS_CUSTOMERS where ID > 0;"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO) values (gen_id(BAS_CUST_PRIMARYKEY, 1), 1);"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO) values (gen_id(BAS_CUST_PRIMARYKEY, 1), 10005);"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO) values (-7, 99999);"));
    TKundenRecord zweiter = neuerKunde(QStringLiteral("Zweiter"));
    const int id = KundenAnlegen(nullptr, zweiter);
    ASSERT_GT(id, 0);
    EXPECT_EQ(zahl(QStringLiteral("select CUSTNO from BAS_CUSTOMERS where ID = %1").arg(id)), 10006);
}

TEST_F(ImportRoutinenTest, NewCustomerTakesDefaultsMainAddressBankAndContacts)
{
    // Option 565 set to 1 makes the customer number the debtor number, so the 1234 given below is
    // expected to be overridden. Option 7 supplies the payment condition and option 61 the country
    // when the record has none.
    option(565, QStringLiteral("1"));
    option(7, QStringLiteral("3"));
    const QString land = DataModuleMain->HoleOptionsWert(61);
    ASSERT_FALSE(land.isEmpty());
    TKundenRecord r = neuerKunde(QStringLiteral("Neu GmbH"));
    r.STREET = QStringLiteral("Hauptstr. 1");
    r.COUNTRY = QString();
    r.CITY = QStringLiteral("Bielefeld");
    // -1 asks for the default, here 3 from option 7, whereas the 0 for the delivery condition is
    // stored as it is.
    r.PAYCONDITIONS = -1;
    r.DELCONDITIONS = 0;
    r.DELCONDITIONSNAME = QString();
    r.DEBITORNO = QStringLiteral("1234");
    r.BANKCODE = QStringLiteral("48050161");
    // As with the customer, ID 0 asks for a new contact; leaving it as initialised would not
    // request one.
    r.ORDERCONTACT.ID = 0;
    r.ORDERCONTACT.CONTNAME1 = QStringLiteral("Meier");
    ui::test::MessageScript keineMeldung;
    const int id = KundenAnlegen(nullptr, r);
    ASSERT_GT(id, 0);
    EXPECT_EQ(r.ID, id);
    const QString zeile = QStringLiteral(" from BAS_CUSTOMERS where ID = %1").arg(id);
    EXPECT_EQ(text("select COUNTRY" + zeile), land);
    // The record gives no invoice or delivery address, so both are filled from the main address.
    EXPECT_EQ(text("select INVNAME1" + zeile), "Neu GmbH");
    EXPECT_EQ(text("select INVSTREET" + zeile), "Hauptstr. 1");
    EXPECT_EQ(text("select DELCITY" + zeile), "Bielefeld");
    EXPECT_EQ(zahl("select PAYCONDITIONS" + zeile), 3);
    EXPECT_EQ(zahl("select DELCONDITIONS" + zeile), 0);
    EXPECT_EQ(text("select DEBITORNO" + zeile), QString::number(r.CUSTNO)); // the number, not the record's
    EXPECT_EQ(zahl("select LOCATION" + zeile), DataModuleMain->LocationNummer());
    // one account of kind 1 with only the bank code
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = %1").arg(id)), 1);
    // The customer row refers to its account by ID, so the account checked next is the one the
    // customer really points to.
    const int konto = zahl("select BANKACCOUNT" + zeile);
    const QString bank = QStringLiteral(" from BAS_CUSTOMERS_BANKACCOUNTS where ID = %1").arg(konto);
    EXPECT_EQ(text("select BANKCODE" + bank), "48050161");
    EXPECT_EQ(text("select LABEL" + bank), "Bankverbindung 1");
    EXPECT_EQ(zahl("select KIND" + bank), 1);
    // text returns an empty string for null as well, so this holds whether the column is null or
    // empty.
    EXPECT_EQ(text("select CUSTACCNO" + bank), QString());
    // the order contact stands in for delivery and invoice
    const int kontakt = zahl("select CONTACTIDORD" + zeile);
    EXPECT_GT(kontakt, 0);
    // The new contact's ID is written back into the caller's record in place of the 0.
    EXPECT_EQ(r.ORDERCONTACT.ID, kontakt);
    EXPECT_EQ(zahl("select CONTACTIDDEL" + zeile), kontakt);
    EXPECT_EQ(zahl("select CONTACTIDINV" + zeile), kontakt);
    EXPECT_EQ(text(QStringLiteral("select CONTNAME1 from BAS_CUSTOMERS_CONTACTS where ID = %1 and CUSTID = %2")
                       .arg(kontakt)
                       .arg(id)),
        "Meier");
}

TEST_F(ImportRoutinenTest, UpdateKeepsWhatTheRecordDoesNotGive)
{
    option(565, QStringLiteral("0"));
    ui::test::MessageScript keineMeldung;
    TKundenRecord r = neuerKunde(QStringLiteral("Alt AG"));
    r.COUNTRY = QStringLiteral("AT");
    r.INVNAME1 = QStringLiteral("Rechnung AG");
    r.PAYCONDITIONS = 2;
    r.NOTES = QStringLiteral("Notiz");
    r.BANK_ACCNO = QStringLiteral("111");
    const int id = KundenAnlegen(nullptr, r);
    ASSERT_GT(id, 0);

    // Built without neuerKunde on purpose: its zeros would ask for a new customer. Here only the
    // ID is given and the number stays marked as not given.
    TKundenRecord u;
    KundenRecordBearbeitungInitialisieren(u);
    u.ID = id;
    u.NAME1 = QStringLiteral("Neu AG");
    // A condition of 0 does not replace the stored one even though a name comes with it; the 2
    // from the first call is expected to remain.
    u.PAYCONDITIONS = 0;
    u.PAYCONDITIONSNAME = QStringLiteral("30 Tage");
    // The column holds a flag: the 5 is expected back as 1.
    u.VATFREE = 5;
    u.BANK_ACCNO = QStringLiteral("222");
    EXPECT_EQ(KundenAnlegen(nullptr, u), id);
    const QString zeile = QStringLiteral(" from BAS_CUSTOMERS where ID = %1").arg(id);
    EXPECT_EQ(text("select NAME1" + zeile), "Neu AG");
    EXPECT_EQ(text("select COUNTRY" + zeile), "AT");
    EXPECT_EQ(text("select INVNAME1" + zeile), "Rechnung AG");
    EXPECT_EQ(zahl("select PAYCONDITIONS" + zeile), 2);
    EXPECT_EQ(text("select NOTES" + zeile), "Notiz");
    EXPECT_EQ(zahl("select VATFREE" + zeile), 1);
    // each call with bank data adds an account, the first stays as it was
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = %1").arg(id)), 2);
    // The label continues the customer's count of accounts, so the second one is number 2.
    EXPECT_EQ(
        text(QStringLiteral("select LABEL from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = %1 and CUSTACCNO = '222'")
                 .arg(id)),
        "Bankverbindung 2");
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where CUSTACCNO = '111'")), 1);
}

TEST_F(ImportRoutinenTest, FailedContactIsReportedAndTheCustomerSaved)
{
    TKundenRecord r = neuerKunde(QStringLiteral("Kontakt GmbH"));
    r.ORDERCONTACT.ID = 987654; // a contact to update that does not exist
    r.ORDERCONTACT.CONTNAME1 = QStringLiteral("Fehlt");
    ui::test::MessageScript meldung;
    meldung.expect(QStringLiteral("Der Ansprechpartner : Fehlt (Aufträge) konnte nicht angelegt werden."), ui::Ok);
    const int id = KundenAnlegen(nullptr, r);
    ASSERT_GT(id, 0);
    // -1 is what the customer row holds when no order contact could be linked; the customer itself
    // is written all the same.
    EXPECT_EQ(zahl(QStringLiteral("select CONTACTIDORD from BAS_CUSTOMERS where ID = %1").arg(id)), -1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID = %1").arg(id)), 1);
}

TEST_F(ImportRoutinenTest, CallersTransactionDecidesAndFailuresRollBackOnlyTheirOwn)
{
    auto c = zweiteVerbindung();
    // With a transaction passed in, KundenAnlegen writes but does not commit. The count is
    // therefore 0 while t is open, although an ID was already returned, and it is still 0 after
    // the rollback.
    fb::Transaction t(*c);
    t.setIsolation(fb::Isolation::Concurrency);
    ui::test::MessageScript keineMeldung;
    TKundenRecord r = neuerKunde(QStringLiteral("Offen"));
    const int id = KundenAnlegen(&t, r);
    ASSERT_GT(id, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID = %1").arg(id)), 0);
    t.rollback();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID = %1").arg(id)), 0);

    // a failure in the module's own transaction: its message, -1, nothing written
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));
    // A name of 2000 characters does not fit the column, which makes the write itself fail after
    // the record was accepted as a new customer.
    TKundenRecord zuLang = neuerKunde(QString(2000, u'x'));
    ui::test::MessageScript meldung;
    meldung.expect(
        QStringLiteral("In der Funktion uDataModuleImportRoutinen.KundenAnlegen ist ein Fehler aufgetreten!"), ui::Ok);
    EXPECT_EQ(KundenAnlegen(nullptr, zuLang), -1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
}

TEST_F(ImportRoutinenTest, TwoWorkstationsNeverTakeOneNumber)
{
    option(1, QStringLiteral("10000"));
    // This call and the next are made once before the threads start, so that neither thread is the
    // first to call them.
    DataModuleMain->LocationNummer();
    ASSERT_NE(DataModuleImportRoutinen(), nullptr);
    ui::test::MessageScript keineMeldung;
    constexpr int kJe = 100;
    // Each thread has its own connection and transaction, as two separate workstations would.
    // Committing after each customer lets the two runs interleave their allocations instead of
    // holding one transaction open for all 100.
    auto arbeitsplatz = [this](std::vector<int>* nummern) {
        auto c = zweiteVerbindung();
        fb::Transaction t(*c);
        t.setIsolation(fb::Isolation::Concurrency);
        for (int i = 0; i < kJe; ++i) {
            TKundenRecord r = neuerKunde(QStringLiteral("Parallel"));
            // A failure ends the thread early and leaves fewer than 100 numbers in its vector,
            // which the size checks after the joins report.
            if (KundenAnlegen(&t, r) <= 0)
                return;
            t.commit();
            nummern->push_back(r.CUSTNO);
        }
    };
    // Each vector is filled by one thread and read only after both joins, so no lock is needed.
    std::vector<int> a, b;
    std::thread ta(arbeitsplatz, &a);
    std::thread tb(arbeitsplatz, &b);
    ta.join();
    tb.join();
    ASSERT_EQ(a.size(), size_t(kJe));
    ASSERT_EQ(b.size(), size_t(kJe));
    // Counted from the committed rows: if both threads had taken one and the same number, the 200
    // customers would have only 199 distinct ones.
    EXPECT_EQ(
        zahl(QStringLiteral("select count(distinct CUSTNO) from BAS_CUSTOMERS where NAME1 = 'Parallel'")), 2 * kJe);
}

TEST_F(ImportRoutinenTest, SupplierWithMainContactAndCreditorNumber)
{
    // Option 566 does for suppliers what 565 does for customers: the supplier number replaces the
    // creditor number 70001 of the record.
    option(566, QStringLiteral("1"));
    ui::test::MessageScript keineMeldung;
    TLieferantenRecord l;
    LieferantenRecordBearbeitungInitialisieren(l);
    l.ID = 0;
    l.SUPPNO = 0;
    l.NAME1 = QStringLiteral("Zulieferer KG");
    l.COUNTRY = QString();
    l.NOTES = QStringLiteral("erste Notiz");
    l.KREDITORNO = QStringLiteral("70001");
    l.MAINCONTACT.ID = 0;
    l.MAINCONTACT.CONTNAME1 = QStringLiteral("Schulz");
    const int id = LieferantenAnlegen(nullptr, l);
    ASSERT_GT(id, 0);
    const QString zeile = QStringLiteral(" from BAS_SUPPLIER where ID = %1").arg(id);
    EXPECT_EQ(text("select KREDITORNO" + zeile), QString::number(l.SUPPNO));
    EXPECT_EQ(text("select COUNTRY" + zeile), DataModuleMain->HoleOptionsWert(61));
    EXPECT_EQ(zahl("select CONTACTIDMAIN" + zeile), l.MAINCONTACT.ID);
    EXPECT_EQ(
        text(QStringLiteral("select CONTNAME1 from BAS_SUPPLIER_CONTACTS where SUPPLIERID = %1").arg(id)), "Schulz");

    // Only ID and CITY are given, so the note from the first call has to survive the update.
    TLieferantenRecord u;
    LieferantenRecordBearbeitungInitialisieren(u);
    u.ID = id;
    u.CITY = QStringLiteral("Minden");
    EXPECT_EQ(LieferantenAnlegen(nullptr, u), id);
    EXPECT_EQ(text("select NOTES" + zeile), "erste Notiz");
    EXPECT_EQ(text("select CITY" + zeile), "Minden");
}

TEST_F(ImportRoutinenTest, RenumberingMovesNumbersFoldersAndKeepsAList)
{
    const QString liste = ProgrammOrdner() + QStringLiteral("KundenNO.txt");
    // A list left by an earlier run would spoil both the check that no file is made and the count
    // of its lines.
    QFile::remove(liste);
    // Two customers lie below the limit of 10000 and one exactly on it. The generator is set to 3
    // to match the IDs inserted by hand.
    sql(QStringLiteral("delete from BAS_CUSTOMERS where ID > 0;"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (1, 5, 'Alt');"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (2, 7, '../x');"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (3, 10000, 'Neu');"
                       "set generator BAS_CUST_PRIMARYKEY to 3;"));
    option(1, QStringLiteral("10000"));
    ui::test::MessageScript keineMeldung;
    // no customer below the limit: nothing happens
    EXPECT_EQ(KundenNummerNeuSetzen(5), 0);
    EXPECT_FALSE(QFile::exists(liste));

    const QString altOrdner = KundenDokumenteOrdner(QStringLiteral("5"), QStringLiteral("Alt"));
    // The name contains a path step upwards; the folder made from it must not leave the common
    // parent folder.
    const QString xOrdner = KundenDokumenteOrdner(QStringLiteral("7"), QStringLiteral("../x"));
    ASSERT_TRUE(QDir().mkpath(altOrdner));
    ASSERT_TRUE(QDir().mkpath(xOrdner));
    // The temporary object closes the empty file at the end of the statement, so no handle is open
    // on it when the folder is moved.
    QFile(altOrdner + QStringLiteral("/Angebot.pdf")).open(QIODevice::WriteOnly);
    EXPECT_EQ(KundenNummerNeuSetzen(10000), 2);

    const int alt = zahl(QStringLiteral("select CUSTNO from BAS_CUSTOMERS where ID = 1"));
    const int x = zahl(QStringLiteral("select CUSTNO from BAS_CUSTOMERS where ID = 2"));
    // The new numbers start after the highest existing one, 10000. Which of the two customers gets
    // 10001 is left open, hence the comparison as sets.
    EXPECT_EQ(std::set<int>({ alt, x }), std::set<int>({ 10001, 10002 }));
    EXPECT_TRUE(QFile::exists(
        KundenDokumenteOrdner(QString::number(alt), QStringLiteral("Alt")) + QStringLiteral("/Angebot.pdf")));
    EXPECT_FALSE(QFileInfo::exists(altOrdner));
    const QString xNeu = KundenDokumenteOrdner(QString::number(x), QStringLiteral("../x"));
    EXPECT_TRUE(QFileInfo(xNeu).isDir());
    // absolutePath gives the parent folder, so equal values show that the renamed folder stayed
    // where the old one was.
    EXPECT_EQ(QFileInfo(xNeu).absolutePath(), QFileInfo(xOrdner).absolutePath()); // beside the others

    QFile f(liste);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A line holds the old and the new number, such as 5;10001. Empty parts are skipped because a
    // final line break would otherwise add one. Two lines also mean that customer 10000, who kept
    // his number, is not listed.
    const QStringList zeilen = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(zeilen.size(), 2);
    EXPECT_TRUE(zeilen.contains(QStringLiteral("5;%1").arg(alt))) << zeilen.join(u'|').toStdString();
    EXPECT_TRUE(zeilen.contains(QStringLiteral("7;%1").arg(x)));
}

} // namespace
