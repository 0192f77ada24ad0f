// The direct debits on a copy of the test database: the due list, the distribution to the
// printed list and the electronic batches, the DTAUS path with its disk questions, the payment
// file of the outside banking program, the hand-over to a fake banking engine, frame 24 with
// its ticks, planner and job deletion. The database is read through a second attachment.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/data/Pipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/PdfText.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/receivables/testing/DTAUSLeser.h"
#include "velmaro/receivables/uDTAUS.h"
#include "velmaro/receivables/uFormLastschriftVerarbeitung.h"
#include "velmaro/receivables/uFrameLastschriften.h"
#include "velmaro/receivables/uLastschriften.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {
// ID of the payment condition that SetUp writes and lastschrift() puts on its invoices. Both must
// use the same ID, because the charge of 5 per failed attempt and the limit of 3 attempts come
// from that row.
constexpr int kBedingung = 931;
QByteArray lesen(const QString& pfad)
{
    // A file that cannot be opened reads as empty, so a missing export fails the size check of 512
    // in the tests instead of needing a check of its own.
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Fixture for the whole path of a debit. lastschrift(), zahlerKonto() and hausbank() put rows into
// the database, faellige() derives the due list from them, the run's window is built on that list
// and worked through its actions, and anzahl() reads the result back. Printing, disk questions and
// the DTAUS note go through global service hooks that SetUp replaces with counters, so each test
// sees what would have been printed.
class LastschriftenTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        // A skip or a fatal failure in the base only leaves the base's own SetUp. Without this
        // check the code below would go on without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(uDataModuleVorgaenge::DataModuleVorgaengeErzeugen(), 1);
        // The row is overwritten if it exists, so the values are known in either case. The payers'
        // and own accounts are all put on kind 1 first; a test that wants an electronic path has
        // to call hausbank() and, for the payer, zahlerKonto().
        sql(QStringLiteral(
            "update or insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, BANKINGDAYS, BANKCHARGE, REPEATS, "
            "BANKINGDESC1, BANKINGDESC2) values (%1, 'Lastschrift', 3, 10, 5, 5, 3, 'RE <RENR> vom <REDAT>', "
            "'Kd <KDNR>') matching (ID);"
            "update BAS_CUSTOMERS_BANKACCOUNTS set OPERATIONKIND = 1 where ID > 0;")
                .arg(kBedingung));
        banking_ = Global->BankingEinstellungen.get();
        ASSERT_TRUE(banking_);
        // The folder is not created here. The run has to create it with its subfolders, which the
        // tests notice by finding the files there.
        banking_->DTAUSExportPfad = ordner_.filePath(QStringLiteral("dta"));
        banking_->DTAUSDruck = 1;
        banking_->BankingSoftware = 0;
        // The path needs its closing slash. The log copies of the payment file are later looked
        // for in Logs/Banking/Exports below it, so they too end in the temporary folder.
        ProgrammPfad = ordner_.path() + u'/';
        Waehrung = QStringLiteral("EUR");
        // A fixed disk as the default: the run asks for no medium and sorts its files into
        // subfolders by kind. The test of the removable medium swaps this hook.
        LastschriftDienste().Wechselmedium = [](const QString&) { return false; };
        LastschriftDienste().RechnungDrucken = [this](int id) { gedruckt_ << id; };
        // Stands in for the output of the note that goes with a DTAUS file. It counts the calls
        // and, separately, those asked for as a preview, and reports success so that the run goes
        // on.
        DTAUSDienste().BerichtAusgeben = [this](report::Report&, bool vorschau) {
            ++begleitzettel_;
            vorschauen_ += vorschau ? 1 : 0;
            return true;
        };
    }
    // googletest calls this even when SetUp returned early, so it may run without the module
    // having been created. The order is the reverse of SetUp.
    void TearDown() override
    {
        // The hooks are global and hold this fixture or locals of a test by reference. They are
        // emptied first, so that nothing called during the rest of the teardown reaches a dead
        // object.
        LastschriftDienste() = {};
        DTAUSDienste() = {};
        uDataModuleVorgaenge::DataModuleVorgaengeFreigeben();
        ZahlungenTest::TearDown();
    }
    // an issued invoice paid by direct debit from the payer's account, collection date today
    void lastschrift(int id, int kunde, double brutto, const QString& aenderung = {}) const
    {
        rechnung(id, kunde, brutto);
        // Account number and bank code are stored with blanks on purpose: the due list must
        // deliver 12345 and 50010517. The first arg() fills %1, the ID at the end of the text, the
        // second one %2, the payment condition.
        sql(QStringLiteral("update MOV_INVOICES set PAYCONDITION = %2, CUSTACCNAME = 'Anna Amsel', CUSTACCNO = "
                           "'12 345', BANKCODE = '500 105 17', BANKNAME = 'Testbank', BANKINGDATE = current_date, "
                           "ATTEMPTSFAIL = 0 where ID = %1;")
                .arg(id)
                .arg(kBedingung));
        // The change is a raw piece of a SET clause, for example "ATTEMPTSFAIL = 2", and brings
        // its own quotes. It runs after the defaults above and so overrides them.
        if (!aenderung.isEmpty())
            sql(QStringLiteral("update MOV_INVOICES set %1 where ID = %2;").arg(aenderung).arg(id));
    }
    // the payer's account row that decides the kind of a debit
    void zahlerKonto(
        int id, int kunde, const QString& konto, const QString& blz, int art, int einzug, int einmal = 0) const
    {
        // KIND 1 marks a payer's account, in contrast to the own accounts of KIND 2. STATE 1 is
        // active; a run sets it to 0 when einmal is 1, which stands for a mandate for one
        // collection. The number should be spelled as on the invoice, blanks included, as the
        // tests do.
        sql(QStringLiteral("insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, CUSTID, LABEL, CUSTNAME, "
                           "CUSTACCNO, BANKCODE, OPERATIONKIND, DEBITKIND, DEBITONCE) values (%1, 1, 1, %2, 'Giro', "
                           "'Anna Amsel', '%3', '%4', %5, %6, %7);")
                .arg(id)
                .arg(kunde)
                .arg(konto, blz)
                .arg(art)
                .arg(einzug)
                .arg(einmal));
    }
    // the own account 9001 with its bank data and processing kind, the only one
    void hausbank(int art) const
    {
        // With the other own accounts gone the window has nothing to choose from and takes 9001.
        // The row must already exist, since an update creates none. The quotes in the name are
        // there for the payment file, which has to double them.
        sql(QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2 and ID > 0 and ID <> 9001;"
                           "update BAS_CUSTOMERS_BANKACCOUNTS set CUSTNAME = 'Velmaro \"Test\" GmbH', CUSTACCNO = "
                           "'532013000', BANKCODE = '37040044', BANKNAME = 'Hausbank AG', OPERATIONKIND = %1 where "
                           "ID = 9001;")
                .arg(art));
    }
    // Each call reads the database anew. A list taken earlier is a snapshot and does not show what
    // a run has booked since.
    QList<TLastschrift> faellige() const { return FaelligeLastschriften(QDate::currentDate()); }
    // The pointer leads into the given list and lives no longer than that list. With a temporary,
    // as in suchen(faellige(), 801), only the test for null within the same expression is allowed.
    const TLastschrift* suchen(const QList<TLastschrift>& l, int id) const
    {
        for (const TLastschrift& x : l)
            if (x.INVID == id)
                return &x;
        return nullptr;
    }
    // Used for counts and equally for a single column such as STATE, PAYSTATE or JOBID, so the
    // select has to be written to deliver one value.
    int anzahl(const QString& select) const { return wert(select).toInt(); }

    QTemporaryDir ordner_;
    // Borrowed from Global, which keeps the ownership; null until SetUp has run.
    TBankingEinstellungen* banking_ = nullptr;
    QList<int> gedruckt_;
    int begleitzettel_ = 0, vorschauen_ = 0;
};

// Each invoice differs from the default in one point, so that a wrong entry names its rule.
// Missing from the list are 802, whose 3 failed attempts use up the limit of 3, 807 with LOCKED =
// 0, and 808 with another payment condition.
TEST_F(LastschriftenTest, TheDueListTakesFeesPaymentsDatesAndPurposeLines)
{
    lastschrift(801, KundeA, 119, QStringLiteral("ATTEMPTSFAIL = 2"));
    lastschrift(802, KundeA, 119, QStringLiteral("ATTEMPTSFAIL = 3"));
    lastschrift(803, KundeA, 119, QStringLiteral("PAYSTATE = 20"));
    // A part payment of 50 leaves 119 - 50 = 69 to collect, and the invoice stays in the list.
    zahlung(9801, 98, 803, KundeA, 50);
    lastschrift(804, KundeB, 119, QStringLiteral("CUSTACCNAME = null"));
    lastschrift(805, KundeB, 119, QStringLiteral("BANKINGDATE = current_date + 1"));
    lastschrift(806, KundeB, 119, QStringLiteral("BANKINGDATE = current_date - 3"));
    lastschrift(1042, KundeA, 10, QStringLiteral("INVNO = 1042, INVDATE = '2008-03-03'"));
    lastschrift(807, KundeA, 119, QStringLiteral("LOCKED = 0"));
    rechnung(808, KundeA, 119); // paid otherwise

    const QList<TLastschrift> l = faellige();
    QList<int> ids;
    for (const TLastschrift& x : l)
        ids << x.INVID;
    // The list is ordered by due date, and several invoices share today's date, so the IDs are
    // sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<int>({ 801, 803, 804, 805, 806, 1042 }));
    const QDate heute = QDate::currentDate();
    struct Fall
    {
        int id;
        int versuch;
        double gebuehren, betrag;
        bool ausgewaehlt;
        int ausfuehrung;
        QDate faellig;
    };
    // The amount is gross less payments plus charges: 801 has 2 failed attempts, so this is the
    // third, with 2 * 5 = 10 in charges and 119 + 10 = 129 to collect. 804 has no account holder
    // and cannot be carried out. 805 is due tomorrow, so it is listed but not ticked. 806 was due
    // three days ago and moves to today.
    const Fall faelle[] = {
        { 801, 3, 10, 129, true, afAusdruck, heute },
        { 803, 1, 0, 69, true, afAusdruck, heute },
        { 804, 1, 0, 119, false, afNichtMoeglich, heute },
        { 805, 1, 0, 119, false, afAusdruck, heute.addDays(1) },
        { 806, 1, 0, 119, true, afAusdruck, heute },
    };
    for (const Fall& f : faelle) {
        const TLastschrift* x = suchen(l, f.id);
        ASSERT_TRUE(x) << f.id;
        EXPECT_EQ(x->ATTEMPNO, f.versuch) << f.id;
        EXPECT_DOUBLE_EQ(x->BANKCHARGE, f.gebuehren) << f.id;
        EXPECT_DOUBLE_EQ(x->AMOUNT, f.betrag) << f.id;
        EXPECT_EQ(x->TMPSELECT, f.ausgewaehlt) << f.id;
        EXPECT_EQ(x->EXECUTEKIND, f.ausfuehrung) << f.id;
        EXPECT_EQ(x->EXECDATE, f.faellig) << f.id;
    }
    // The payment condition's texts are filled from the invoice: <RENR> gives 1042, <REDAT> the
    // date with a two-digit year and <KDNR> the customer number 10501. The blanks in account
    // number and bank code are gone.
    const TLastschrift* re = suchen(l, 1042);
    ASSERT_TRUE(re);
    EXPECT_EQ(re->DESCRIPTION1, "RE 1042 vom 03.03.08");
    EXPECT_EQ(re->DESCRIPTION2, "Kd 10501");
    EXPECT_EQ(re->ACCNO, "12345");
    EXPECT_EQ(re->BANKCODE, "50010517");
    // the list is in the order of the due dates
    EXPECT_EQ(l.last().INVID, 805);

    // with an electronic own account the payer's account row decides
    hausbank(evDTAUS);
    // Spelled with the same blanks as on the invoice. Only with this row and the own account both
    // on DTAUS does 801 change from printing to evDTAUS, and the row's debit kind is passed on to
    // the list.
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaAbbuchung);
    const QList<TLastschrift> elektronisch = faellige();
    const TLastschrift* e = suchen(elektronisch, 801);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->EXECUTEKIND, evDTAUS);
    EXPECT_EQ(e->DEBITKIND, eaAbbuchung);
}

// With no own account the window offers printing only. The preview comes first, and the bookings
// depend on the answer to the question after it, so the same action is triggered twice, first with
// No and then with Yes.
TEST_F(LastschriftenTest, WithoutOwnAccountEverythingIsPrintedAndBookedAsCash)
{
    sql(QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where ID > 0;"));
    lastschrift(801, KundeA, 119);
    lastschrift(802, KundeB, 59.5);
    report::PipelineSet gezeigt;
    // Takes the place of the list's preview and keeps the data it was given, so the test can
    // render the shipped template with it later. The local is declared before the window and
    // outlives it.
    LastschriftDienste().ListeAnzeigen
        = [&gezeigt](const report::PipelineSet& d, const QString& vorlage, const QString& liste) {
              EXPECT_EQ(vorlage, "Lastschriften.01");
              EXPECT_EQ(liste, "31");
              gezeigt = d;
          };
    TFormLastschriftVerarbeitung f(faellige());
    EXPECT_EQ(f.Verarbeitungsart(), evDruck);
    EXPECT_FALSE(f.ComboBoxKonto->isEnabled());
    EXPECT_EQ(f.Liste().size(), 2);
    // The window is never shown in this test, so isVisible() would be false for each of its parts.
    // isVisibleTo() asks whether the box would be visible if the window were.
    EXPECT_FALSE(f.GroupBoxElektronisch->isVisibleTo(&f));
    EXPECT_EQ(f.LabelListeSumme->text(), "Summe: 178,50");
    bildSichern(f, QStringLiteral("LastschriftVerarbeitung_Druck"));
    {
        // "Nein" books nothing and keeps the preview
        t::MessageScript m;
        m.expect(QStringLiteral("auf bezahlt gesetzt"), ui::No);
        f.ActionSeitenansicht->trigger();
    }
    ASSERT_TRUE(gezeigt.find(QStringLiteral("DEBITS")));
    EXPECT_EQ(gezeigt.find(QStringLiteral("DEBITS"))->rowCount(), 2);
    // the shipped list 31 prints the debits and their sum
    const QString ausgabe = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(ausgabe);
    const QString pdf = ausgabe + QStringLiteral("/Lastschriften.pdf");
    // The template is read from the source tree, so VELMARO_SOURCE_DIR has to be set for the path
    // to lead anywhere.
    report::Report liste(report::Template::load(qEnvironmentVariable("VELMARO_SOURCE_DIR")
                             + QStringLiteral("/templates/0/Lists/31/Lastschriften.01.rtm")),
        gezeigt);
    report::writePdf(liste.render(), pdf);
    // The text is taken out of the finished PDF, which covers the whole way from the pipelines
    // through layout to output. The last amount is the sum: 119,00 + 59,50 = 178,50.
    const QString text = testing_support::PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext read nothing of " << pdf.toStdString();
    for (const char* s : { "Lastschriften", "Anna Amsel", "Bernd Bussard", "119,00", "59,50", "178,50" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    // Read before the action is triggered a second time, since after the Yes the payments exist.
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID in (801, 802)")), 0);
    EXPECT_TRUE(f.ActionSeitenansicht->isEnabled());
    {
        t::MessageScript m;
        // Two separate questions: the first decides on the bookings, the second on printing the
        // invoices. Yes to the second sends 801 and 802 through the RechnungDrucken hook.
        m.expect(QStringLiteral("auf bezahlt gesetzt"), ui::Yes).expect(QStringLiteral("ausgedruckt"), ui::Yes);
        f.ActionSeitenansicht->trigger();
    }
    EXPECT_EQ(gedruckt_, QList<int>({ 801, 802 }));
    // A printed debit is booked on account 0 and not on an own account, and it leaves no banking
    // record, because no electronic job exists that could be deleted later.
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 801 and ACCOUNTNOID = 0 and "
                                    "AMOUNT = 119")),
        1);
    EXPECT_EQ(anzahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 802")), 30);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS")), 0);
    // After the run neither it nor Cancel can be triggered again, so the debits cannot be booked
    // twice from the same window.
    EXPECT_FALSE(f.ActionSeitenansicht->isEnabled());
    EXPECT_FALSE(f.ActionAbbrechen->isEnabled());
}

// The window splits one list three ways: 801 goes to the direct debits, 802 by its account row to
// the other debit kind, and 803 without an account holder to the printed list. The DTAUS action
// works on the first two only. Afterwards one of the two jobs is deleted and the other has to stay
// as it is.
TEST_F(LastschriftenTest, DTAUSWritesOneFilePerKindAndBooksEveryDebit)
{
    hausbank(evDTAUS);
    lastschrift(801, KundeA, 12.5);
    lastschrift(802, KundeB, 20, QStringLiteral("CUSTACCNO = '999', BANKCODE = '76026000'"));
    lastschrift(803, KundeB, 30, QStringLiteral("CUSTACCNAME = ''")); // faulty bank data
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaLastschrift, 1);
    zahlerKonto(7702, KundeB, QStringLiteral("999"), QStringLiteral("76026000"), evDTAUS, eaAbbuchung);
    QList<TLastschrift> l = faellige();
    // The due list leaves a debit with faulty bank data unticked, and without a tick 803 would not
    // be distributed at all.
    for (TLastschrift& x : l)
        x.TMPSELECT = true; // the faulty one too: it goes to the printed list
    TFormLastschriftVerarbeitung f(l);
    EXPECT_EQ(f.Verarbeitungsart(), evDTAUS);
    ASSERT_EQ(f.Lastschriften().size(), 1);
    ASSERT_EQ(f.Abbuchungen().size(), 1);
    ASSERT_EQ(f.Liste().size(), 1);
    EXPECT_EQ(f.Liste().first().INVID, 803);
    EXPECT_EQ(f.GroupBoxElektronisch->title(), "Datenträgeraustausch (DTA)");
    EXPECT_FALSE(f.CheckBoxStarten->isVisibleTo(&f));
    bildSichern(f, QStringLiteral("LastschriftVerarbeitung_DTAUS"));
    {
        t::MessageScript m;
        // One question for each file. With No for both, no invoice is printed.
        m.expect(QStringLiteral("ausgedruckt"), ui::No).expect(QStringLiteral("ausgedruckt"), ui::No);
        f.ActionDTAUS->trigger();
    }
    const QString dta = banking_->DTAUSExportPfad;
    // With one payment a DTAUS file has 512 bytes: the header record of 128, the payment record
    // filled up to 256 and the closing record of 128. The payment record therefore starts at 128,
    // and the offsets added below are counted from there.
    const QByteArray ls = lesen(dta + QStringLiteral("/Lastschriften/DTAUS1"));
    const QByteArray ab = lesen(dta + QStringLiteral("/Abbuchungen/DTAUS1"));
    ASSERT_EQ(ls.size(), 512);
    ASSERT_EQ(ab.size(), 512);
    // The text key tells the two kinds of debit apart, which is why they may not share a file. The
    // amount is in cents with 11 digits, so 12,50 becomes 00000001250, and the payer's account is
    // filled with zeros to 10 digits.
    EXPECT_EQ(ls.mid(128 + 44, 5), "05000");
    EXPECT_EQ(ab.mid(128 + 44, 5), "04000");
    EXPECT_EQ(ls.mid(128 + 79, 11), "00000001250");
    EXPECT_EQ(ls.mid(128 + 21, 10), "0000012345");
    EXPECT_EQ(begleitzettel_, 2);
    EXPECT_EQ(vorschauen_, 0); // DTAUSDruck 1: printed
    EXPECT_FALSE(QFile::exists(dta + QStringLiteral("/Lastschriften/DTAUS1.tmp")));
    // Each file is a job of its own with its own JOBID. That is what makes it possible to undo one
    // file without touching the other.
    EXPECT_EQ(anzahl(QStringLiteral("select count(distinct JOBID) from MOV_BANKINGRECORDS")), 2);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS where STATE = 30 and KIND = 1 and "
                                    "SELFBANKACCOUNT = 9001")),
        2);
    // Each payment points to its banking record and is booked on the own account 9001, unlike the
    // printed debits, which go to account 0.
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS P join MOV_BANKINGRECORDS B on "
                                    "(B.ID = P.BANKINGRECORDID) where P.INVID in (801, 802) and P.ACCOUNTNOID = 9001")),
        2);
    // 7701 was created for one collection only and is switched off by the run. 7702 stays active.
    EXPECT_EQ(anzahl(QStringLiteral("select STATE from BAS_CUSTOMERS_BANKACCOUNTS where ID = 7701")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("select STATE from BAS_CUSTOMERS_BANKACCOUNTS where ID = 7702")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 803")), 0);
    EXPECT_FALSE(f.ActionAbbrechen->isEnabled());

    // deleting the job of the direct debit: its payment goes, the invoice is due again and the
    // one-collection account is active again, all in one transaction
    const int job = anzahl(QStringLiteral("select JOBID from MOV_BANKINGRECORDS where INVID = 801"));
    // not while the bookkeeping has its payment: nothing changes
    sql(QStringLiteral("insert into MOV_FINACC_ACCRECORDS (ID, PAYMENTID, EXPORT_JOBNO) select first 1 1, ID, 2 from "
                       "MOV_PAYMENTS where INVID = 801;"));
    EXPECT_THROW(JobLoeschen(job), std::runtime_error);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 801")), 1);
    // Without the bookkeeping record the same call goes through.
    sql(QStringLiteral("delete from MOV_FINACC_ACCRECORDS;"));
    JobLoeschen(job);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS where JOBID = %1").arg(job)), 0);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 801")), 0);
    // The invoice goes back to state 10 and can be collected again, as the fresh due list below
    // confirms. 802 belongs to the other job and stays paid.
    EXPECT_EQ(anzahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 801")), 10);
    EXPECT_EQ(anzahl(QStringLiteral("select STATE from BAS_CUSTOMERS_BANKACCOUNTS where ID = 7701")), 1);
    EXPECT_TRUE(suchen(faellige(), 801));
    EXPECT_FALSE(suchen(faellige(), 802));
}

// The fault is placed as late as possible, in the printing of the invoices. By then the file is
// written and the debit booked, so the run has to take back both.
TEST_F(LastschriftenTest, AFailureAfterWritingKeepsNeitherBookingsNorTheFile)
{
    hausbank(evDTAUS);
    lastschrift(801, KundeA, 12.5);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaLastschrift);
    // Replaces the recorder from SetUp. It is reached only because the question below is answered
    // with Yes.
    LastschriftDienste().RechnungDrucken = [](int) { throw std::runtime_error("Drucker fehlt"); };
    TFormLastschriftVerarbeitung f(faellige());
    {
        t::MessageScript m;
        m.expect(QStringLiteral("ausgedruckt"), ui::Yes);
        // The exception does not leave trigger(); the window deals with it, and the test can go on
        // to look at what is left.
        f.ActionDTAUS->trigger();
    }
    const QString datei = banking_->DTAUSExportPfad + QStringLiteral("/Lastschriften/DTAUS1");
    EXPECT_FALSE(QFile::exists(datei));
    EXPECT_FALSE(QFile::exists(datei + QStringLiteral(".tmp")));
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 801")), 0);
    // Nothing was carried out, so the window can still be cancelled.
    EXPECT_TRUE(f.ActionAbbrechen->isEnabled());
}

// One amount that is too large stops the whole run, including the 12,50 of 801 that would fit. The
// message names the amount and the account holder, so the user can find the debit.
TEST_F(LastschriftenTest, AnAmountTooLargeForDTAUSIsRefusedWithAMessage)
{
    hausbank(evDTAUS);
    lastschrift(801, KundeA, 12.5);
    lastschrift(804, KundeA, 100000000.0);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaLastschrift);
    TFormLastschriftVerarbeitung f(faellige());
    {
        t::MessageScript m;
        m.expect(QStringLiteral("100000000,00 EUR der Lastschrift an Anna Amsel ist zu groß"), ui::Ok);
        f.ActionDTAUS->trigger();
        // pending() must be 0: the expected message has then really appeared. Without this check a
        // run that ended silently would pass.
        EXPECT_EQ(m.pending(), 0);
    }
    const QString datei = banking_->DTAUSExportPfad + QStringLiteral("/Lastschriften/DTAUS1");
    EXPECT_FALSE(QFile::exists(datei));
    EXPECT_FALSE(QFile::exists(datei + QStringLiteral(".tmp")));
    EXPECT_EQ(begleitzettel_, 0);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS")), 0);
}

// The own account's data go into the files of both kinds, so they are checked before the first
// file is opened. Unlike a payer's number, which is freed of its blanks, the own number is refused
// when it contains any.
TEST_F(LastschriftenTest, AnOwnAccountThatIsNoNumberRefusesTheRunBeforeAnythingIsWritten)
{
    struct Fall
    {
        const char* name;
        const char* konto;
        const char* blz;
        const char* meldung; // empty: the run goes through
    };
    // The second account ends in the letter O and not in a zero. The limits are 10 digits for the
    // account, where 11 are refused, and 8 for the bank code, where 7 are. The last row proves
    // that the same setup works with correct numbers.
    const Fall faelle[] = {
        { "an account with a blank", "1234 567", "37040044", "Die Kontonummer \"1234 567\"" },
        { "an account with letters", "53201300O", "37040044", "keine gültige Kontonummer" },
        { "an account too long", "12345678901", "37040044", "keine gültige Kontonummer" },
        { "no account", "", "37040044", "keine gültige Kontonummer" },
        { "a bank code with blanks", "532013000", "370 400 44", "Die Bankleitzahl \"370 400 44\"" },
        { "a bank code too short", "532013000", "3704004", "keine gültige Bankleitzahl" },
        { "both right", "532013000", "37040044", "" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The cases share one database, and the helpers insert the same IDs again in each pass.
        // Payments go first because they refer to the banking records and the invoices.
        sql(QStringLiteral("delete from MOV_PAYMENTS; delete from MOV_BANKINGRECORDS; delete from MOV_INVOICES;"
                           "delete from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 1;"));
        // A file from an earlier pass would falsify the checks for existence, and the run would
        // set it aside with an extra message that the script does not expect.
        QDir(banking_->DTAUSExportPfad).removeRecursively();
        begleitzettel_ = 0;
        hausbank(evDTAUS);
        // Has to come after hausbank(), which writes the correct numbers back.
        sql(QStringLiteral("update BAS_CUSTOMERS_BANKACCOUNTS set CUSTACCNO = '%1', BANKCODE = '%2' where ID = 9001;")
                .arg(QString::fromUtf8(f.konto), QString::fromUtf8(f.blz)));
        lastschrift(801, KundeA, 12.5);
        lastschrift(802, KundeB, 20, QStringLiteral("CUSTACCNO = '999', BANKCODE = '76026000'"));
        zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaLastschrift);
        zahlerKonto(7702, KundeB, QStringLiteral("999"), QStringLiteral("76026000"), evDTAUS, eaAbbuchung);
        // An empty message text marks the case that goes through, and the expectations below all
        // depend on it.
        const bool gut = !*f.meldung;
        TFormLastschriftVerarbeitung d(faellige());
        {
            t::MessageScript m;
            // The good case asks once for each of the two files. A refusal shows a single message
            // for the whole run and no further question.
            if (gut)
                m.expect(QStringLiteral("ausgedruckt"), ui::No).expect(QStringLiteral("ausgedruckt"), ui::No);
            else
                m.expect(QString::fromUtf8(f.meldung), ui::Ok);
            d.ActionDTAUS->trigger();
            EXPECT_EQ(m.pending(), 0);
        }
        const QString dta = banking_->DTAUSExportPfad;
        for (const char* art : { "Lastschriften", "Abbuchungen" }) {
            const QString datei = dta + QStringLiteral("/%1/DTAUS1").arg(QLatin1String(art));
            EXPECT_EQ(QFile::exists(datei), gut) << art;
            EXPECT_FALSE(QFile::exists(datei + QStringLiteral(".tmp"))) << art;
            if (!gut)
                continue;
            // the file as a reader of the format sees it: the own account in A and C records
            const dtaus_leser::Datei gelesen = dtaus_leser::LesenDatei(datei);
            EXPECT_TRUE(gelesen.gueltig()) << gelesen.fehler.join(u'\n').toStdString();
            EXPECT_EQ(gelesen.konto, "0532013000");
            EXPECT_EQ(gelesen.blz, "37040044");
            ASSERT_EQ(gelesen.zahlungen.size(), 1);
            EXPECT_EQ(gelesen.zahlungen.first().kontoAuftraggeber, "0532013000");
        }
        EXPECT_EQ(begleitzettel_, gut ? 2 : 0);
        EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS")), gut ? 2 : 0);
        EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS")), gut ? 2 : 0);
        EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_INVOICES where PAYSTATE = 30")), gut ? 2 : 0);
        EXPECT_EQ(d.ActionAbbrechen->isEnabled(), !gut);
    }
}

// Three runs on one day write to the same path. Each later run moves the file it finds into a
// folder of its own, so a file that has not reached the bank yet is not lost.
TEST_F(LastschriftenTest, TheNextRunKeepsTheFileOfTheLastOne)
{
    hausbank(evDTAUS);
    lastschrift(801, KundeA, 12.5);
    lastschrift(802, KundeA, 20);
    lastschrift(803, KundeA, 30.15);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaLastschrift);
    const QString datei = banking_->DTAUSExportPfad + QStringLiteral("/Lastschriften/DTAUS1");
    // One run with a fresh window and a fresh due list. Invoices from earlier runs are paid by
    // then and do not come up again, so each file holds only the new debits. An empty text means
    // that no message about an earlier file is expected.
    const auto lauf = [&](const char* meldung) {
        TFormLastschriftVerarbeitung d(faellige());
        t::MessageScript m;
        m.expect(QStringLiteral("ausgedruckt"), ui::No);
        if (*meldung)
            m.expect(QString::fromUtf8(meldung), ui::Ok);
        d.ActionDTAUS->trigger();
        EXPECT_EQ(m.pending(), 0);
    };
    lauf("");
    // a second debit run before the first file went to the bank
    lastschrift(804, KundeA, 99.99);
    lauf("Die vorherige Datei");
    lastschrift(805, KundeA, 1);
    // kept under its own name in a folder of the day: a bank's upload takes it as it is
    const QString tag = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The first file was moved to _001 by the second run; the third run finds the second file and
    // moves it to _002.
    lauf(QStringLiteral("Aufbewahrt/%1_002/DTAUS1").arg(tag).toUtf8().constData());

    struct Datei
    {
        QString pfad;
        qsizetype anzahl;
        std::int64_t cent;
    };
    // Only the start of the folder names; the running number is added below.
    const QString ordner = banking_->DTAUSExportPfad + QStringLiteral("/Lastschriften/Aufbewahrt/") + tag;
    // The first run collected 12,50 + 20,00 + 30,15 = 62,65, that is 6265 cents in 3 payments. The
    // second file holds the 99,99, and the file of the last run, with 1,00, lies at the usual
    // path.
    const Datei dateien[] = { { ordner + QStringLiteral("_001/DTAUS1"), 3, 6265 },
        { ordner + QStringLiteral("_002/DTAUS1"), 1, 9999 }, { datei, 1, 100 } };
    for (const Datei& erwartet : dateien) {
        SCOPED_TRACE(erwartet.pfad.toStdString());
        const dtaus_leser::Datei gelesen = dtaus_leser::LesenDatei(erwartet.pfad);
        EXPECT_TRUE(gelesen.gueltig()) << gelesen.fehler.join(u'\n').toStdString();
        EXPECT_EQ(gelesen.zahlungen.size(), erwartet.anzahl);
        EXPECT_EQ(gelesen.euroSumme, erwartet.cent);
        EXPECT_EQ(gelesen.konto, "0532013000");
    }
    // All 5 debits stay booked, in 3 jobs. Moving a file aside changes nothing in the database.
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_INVOICES where PAYSTATE = 30")), 5);
    EXPECT_EQ(anzahl(QStringLiteral("select count(distinct JOBID) from MOV_BANKINGRECORDS")), 3);
}

// Goes through the answers a drive can give: not ready, not empty, write-protected and finally
// usable. Until the last one nothing may be written or booked, so 801 stays due and each attempt
// can start with a fresh list.
TEST_F(LastschriftenTest, ARemovableMediumMustBeEmpty)
{
    hausbank(evDTAUS);
    lastschrift(801, KundeA, 12.5);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaLastschrift);
    LastschriftDienste().Wechselmedium = [](const QString&) { return true; };
    LastschriftDienste().Schreibgeschuetzt = [](const QString&) { return false; };
    int bereit = 0;
    // The counter makes the first query fail, and Retry leads to a second one. There 1000000 of
    // 1457664 bytes are free, so the disk holds something and is refused.
    LastschriftDienste().LaufwerkInfo = [&bereit](const QString&, TDiskDaten& d) -> short {
        if (++bereit == 1)
            return -1; // no disk at first
        d.Size = 1457664;
        d.Free = 1000000;
        return 1;
    };
    TFormLastschriftVerarbeitung f(faellige());
    {
        t::MessageScript m;
        m.expect(QStringLiteral("Bitte legen Sie einen leeren, formatierten Datenträger"), ui::Ok)
            .expect(QStringLiteral("Laufwerk ist nicht bereit."), ui::Retry)
            .expect(QStringLiteral("Der Datenträger ist nicht leer."), ui::Ok);
        f.ActionDTAUS->trigger();
        EXPECT_EQ(m.pending(), 0);
    }
    // On a removable medium the file lies directly in the export path, without the subfolder for
    // its kind.
    EXPECT_FALSE(QFile::exists(banking_->DTAUSExportPfad + QStringLiteral("/DTAUS1")));
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 801")), 0);
    EXPECT_EQ(begleitzettel_, 0);

    // a write-protected disk: cancelling writes nothing; an empty one takes the file
    LastschriftDienste().LaufwerkInfo = [](const QString&, TDiskDaten& d) -> short {
        // Free space equal to the size is what counts as an empty disk.
        d.Size = d.Free = 1457664;
        return 1;
    };
    bool geschuetzt = true;
    // The local is held by reference, so the assignment further down changes the drive's answer
    // without a new hook.
    LastschriftDienste().Schreibgeschuetzt = [&geschuetzt](const QString&) { return geschuetzt; };
    {
        TFormLastschriftVerarbeitung g(faellige());
        t::MessageScript m;
        m.expect(QStringLiteral("Bitte legen Sie einen leeren"), ui::Ok)
            .expect(QStringLiteral("schreibgeschützt"), ui::Cancel);
        g.ActionDTAUS->trigger();
        EXPECT_EQ(m.pending(), 0);
    }
    EXPECT_FALSE(QFile::exists(banking_->DTAUSExportPfad + QStringLiteral("/DTAUS1")));
    geschuetzt = false;
    {
        TFormLastschriftVerarbeitung g(faellige());
        t::MessageScript m;
        m.expect(QStringLiteral("Bitte legen Sie einen leeren"), ui::Ok).expect(QStringLiteral("ausgedruckt"), ui::No);
        g.ActionDTAUS->trigger();
    }
    // Header, one payment and closing record, 512 bytes as on a fixed disk.
    EXPECT_EQ(QFileInfo(banking_->DTAUSExportPfad + QStringLiteral("/DTAUS1")).size(), 512);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 801")), 1);
}

// Before a run, closing asks whether to save: Cancel keeps the window open, Yes ends it with mrOk
// and No with mrAbort. After a run the bookings are done, so there is nothing left to ask.
TEST_F(LastschriftenTest, TheCloseButtonAsksUntilSomethingWasCarriedOut)
{
    lastschrift(801, KundeA, 12.5);
    struct Fall
    {
        ui::Button antwort;
        int ergebnis; // 0: still open
    };
    const Fall faelle[] = { { ui::Cancel, 0 }, { ui::Yes, ui::DialogBase::mrOk }, { ui::No, ui::DialogBase::mrAbort } };
    for (const Fall& fall : faelle) {
        // Yes and No close the window, so each answer needs a new one. It has to be shown, since
        // isVisible() is what tells open from closed.
        TFormLastschriftVerarbeitung f(faellige());
        f.show();
        t::MessageScript m;
        m.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), fall.antwort);
        f.reject();
        EXPECT_EQ(f.isVisible(), fall.ergebnis == 0);
        // With Cancel the window is still open and has no result to compare.
        if (fall.ergebnis) {
            EXPECT_EQ(f.result(), fall.ergebnis);
        }
    }
    // after a run closing means OK without a question
    TFormLastschriftVerarbeitung f(faellige());
    f.show();
    {
        t::MessageScript m;
        m.expect(QStringLiteral("auf bezahlt gesetzt"), ui::Yes).expect(QStringLiteral("ausgedruckt"), ui::No);
        f.ActionSeitenansicht->trigger();
    }
    // A script without expectations. It has to exist before reject() is called, so that a message
    // would be recorded and not open a real window.
    t::MessageScript keine;
    f.reject();
    EXPECT_EQ(f.result(), ui::DialogBase::mrOk);
    EXPECT_TRUE(keine.shown().isEmpty());
}

// the run's window goes through the modal seam, so a test (and a script) can work it
TEST_F(LastschriftenTest, TheRunWindowIsRunThroughTheModalSeam)
{
    lastschrift(801, KundeA, 12.5);
    const std::pair<ui::Button, int> faelle[] = { { ui::Yes, 1 }, { ui::No, 0 } };
    for (const auto& [antwort, ergebnis] : faelle) {
        t::ModalScript modals;
        // The handler closes the window at once, which brings up the question about saving. Yes
        // gives 1 as the return value, No gives 0. The debit itself is not carried out in either
        // case and is still due in the second pass.
        modals.on(QStringLiteral("FormLastschriftVerarbeitung"), [](QDialog& d) { d.reject(); });
        t::MessageScript m;
        m.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), antwort);
        EXPECT_EQ(LastschriftenVerarbeiten(faellige()), ergebnis);
        EXPECT_EQ(modals.opened(), QStringList { QStringLiteral("FormLastschriftVerarbeitung") });
    }
}

// The hook changes the own account in the database in both calls, but only the confirmed one makes
// the window read the accounts again. The cancelled call therefore leaves the old distribution in
// place although the row already differs.
TEST_F(LastschriftenTest, ChangedBankingSettingsRedistributeTheDebits)
{
    hausbank(evDruck);
    lastschrift(801, KundeA, 12.5);
    TFormLastschriftVerarbeitung f(faellige());
    ASSERT_EQ(f.Liste().size(), 1);
    bool bestaetigt = false;
    LastschriftDienste().BankingEinstellungenZeigen = [this, &bestaetigt] {
        sql(QStringLiteral("update BAS_CUSTOMERS_BANKACCOUNTS set OPERATIONKIND = 3 where ID = 9001;"));
        return bestaetigt;
    };
    f.ActionEinstellungenBanking->trigger(); // cancelled: nothing changes
    EXPECT_EQ(f.Verarbeitungsart(), evDruck);
    bestaetigt = true;
    f.ActionEinstellungenBanking->trigger();
    EXPECT_EQ(f.Verarbeitungsart(), evDTAUS);
    EXPECT_TRUE(f.Liste().isEmpty());
    // 801 has no account row for its payer, and after the change it still goes to the direct
    // debits.
    EXPECT_EQ(f.Lastschriften().size(), 1);
    EXPECT_FALSE(f.ComboBoxKonto->isEnabled()); // one own account
}

// The account is set to the outside banking program, but SetUp left BankingSoftware at 0, so no
// program is chosen. The window says so and goes on with DTAUS.
TEST_F(LastschriftenTest, KindTwoWithoutSoftwareFallsBackToDTAUS)
{
    hausbank(evBankingSoftware);
    lastschrift(801, KundeA, 12.5);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evBankingSoftware, 0);
    // The message appears while the window is being built, so the script has to be in place before
    // the constructor runs.
    t::MessageScript m;
    m.expect(QStringLiteral("keine Software definiert"), ui::Ok);
    TFormLastschriftVerarbeitung f(faellige());
    EXPECT_EQ(f.Verarbeitungsart(), evDTAUS);
    EXPECT_EQ(f.GroupBoxElektronisch->title(), "Datenträgeraustausch (DTA)");
    EXPECT_EQ(m.pending(), 0);
}

// Unlike DTAUS, the payment file grows: each call adds its lines to what is there, and the header
// is written only once. The function is called directly with a path, because the action itself
// needs the installed program and stops without it.
TEST_F(LastschriftenTest, ThePaymentFileCollectsLinesOfSeveralRuns)
{
    hausbank(evBankingSoftware);
    banking_->BankingSoftware = 2;
    banking_->BankingSoftwareName = QStringLiteral("Zahlprogramm");
    lastschrift(801, KundeA, 12.5, QStringLiteral("CUSTACCNAME = 'Anna \"Amsel\"'"));
    lastschrift(802, KundeB, 20);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evBankingSoftware, 0);
    // The number replaces <MANDANT> in the path, which keeps the files of several databases apart.
    // A path without the placeholder comes back unchanged.
    AktuelleDatenbankNummer = 3;
    const QString muster = ordner_.filePath(QStringLiteral("Zahlungen/<MANDANT>Lastschriften.txt"));
    const QString pfad = ZahlungsdateiPfad(muster, AktuelleDatenbankNummer);
    EXPECT_EQ(pfad, ordner_.filePath(QStringLiteral("Zahlungen/3Lastschriften.txt")));
    EXPECT_EQ(ZahlungsdateiPfad(QStringLiteral("/a/b.txt"), 3), "/a/b.txt");

    QList<TLastschrift> l = faellige();
    TFormLastschriftVerarbeitung f(l);
    EXPECT_TRUE(f.CheckBoxStarten->isChecked());
    EXPECT_EQ(f.CheckBoxStarten->text(), "Zahlprogramm starten");
    bildSichern(f, QStringLiteral("LastschriftVerarbeitung_Zahlungsdatei"));
    {
        // Each script is confined to its own block, so its answer counts for one call only.
        t::MessageScript m;
        m.expect(QStringLiteral("ausgedruckt"), ui::No);
        ASSERT_EQ(f.BankingExportFileErzeugen({ *suchen(l, 801) }, pfad), 1);
    }
    {
        t::MessageScript m;
        m.expect(QStringLiteral("ausgedruckt"), ui::No);
        ASSERT_EQ(f.BankingExportFileErzeugen({ *suchen(l, 802) }, pfad), 1);
    }
    // An empty batch returns 0 and adds neither a line nor a job; the counts below would show it.
    EXPECT_EQ(f.BankingExportFileErzeugen({}, pfad), 0);
    // The file is Latin-1 with CRLF line ends. The last line is closed too, and the empty part
    // after it has to be skipped, which leaves the header and 2 debits.
    const QStringList zeilen = QString::fromLatin1(lesen(pfad)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(zeilen.size(), 3);
    EXPECT_EQ(zeilen[0], kZahlungsdateiKopf);
    const QString termin = QDate::currentDate().toString(QStringLiteral("dd.MM.yy"));
    // Texts are in quotes, and a quote inside them is doubled. Numbers, date and currency stand
    // bare, the amount has a decimal comma, and the line ends with a semicolon.
    EXPECT_EQ(zeilen[1],
        QStringLiteral("801;\"Velmaro \"\"Test\"\" GmbH\";532013000;37040044;\"Hausbank AG\";\"Anna \"\"Amsel\"\"\";"
                       "12345;50010517;\"Testbank\";%1;12,50;EUR;\"RE 801 vom 01.03.26\";\"Kd 10501\";")
            .arg(termin));
    EXPECT_TRUE(zeilen[2].startsWith(QStringLiteral("802;")));
    EXPECT_EQ(anzahl(QStringLiteral("select count(distinct JOBID) from MOV_BANKINGRECORDS")), 2);
    // the log copies hold the whole file
    const QStringList logs = QDir(ordner_.filePath(QStringLiteral("Logs/Banking/Exports"))).entryList(QDir::Files);
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_TRUE(logs.last().endsWith(QStringLiteral("_3Lastschriften.txt")));
    // kept for outside readers
    const QString ausgabe = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    if (!ausgabe.isEmpty()) {
        QDir().mkpath(ausgabe + QStringLiteral("/../dtaus"));
        const QString kopie = ausgabe + QStringLiteral("/../dtaus/Lastschriften.csv");
        // QFile::copy() does not overwrite, so the copy of an earlier test run has to be removed
        // first.
        QFile::remove(kopie);
        QFile::copy(pfad, kopie);
    }

    // the outside program is not installed: the message, nothing written
    t::MessageScript m;
    m.expect(QStringLiteral("Fehler: Zahlprogramm konnte nicht initialisiert werden."), ui::Ok);
    f.ActionBanking->trigger();
    EXPECT_EQ(m.pending(), 0);
}

// A batch may hold debits and credits together. The engine gets them as two deliveries, and the
// credit with a positive amount, since the direction lies in Art.
TEST_F(LastschriftenTest, TheBankingEngineGetsDebitsAndPaysCreditsOut)
{
    hausbank(evBankingEngine);
    lastschrift(801, KundeA, 12.5);
    lastschrift(802, KundeA, -20);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evBankingEngine, 0);
    QList<banking::TZahlungen> gesendet;
    int antwort = 1;
    // The fake engine records each delivery and answers with the value that antwort has at that
    // moment. 255 stands for a refusal and 1 for success.
    LastschriftDienste().ZahlungenSenden = [&](const banking::TBankverbindung& k, const banking::TOnlineParams&,
                                               const QString&, const banking::TZahlungen& z) {
        EXPECT_EQ(k.ID, 9001);
        gesendet << z;
        return std::uint8_t(antwort);
    };
    QList<TLastschrift> l = faellige();
    // Both are ticked by hand, so the credit takes part whatever the due list has preselected.
    for (TLastschrift& x : l)
        x.TMPSELECT = true;
    {
        // refused: nothing booked
        antwort = 255;
        TFormLastschriftVerarbeitung f(l);
        EXPECT_EQ(f.GroupBoxElektronisch->title(), "Versand per Paydrel");
        bildSichern(f, QStringLiteral("LastschriftVerarbeitung_Paydrel"));
        f.ActionPaydrel->trigger();
        EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS")), 0);
        EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID in (801, 802)")), 0);
        EXPECT_TRUE(f.ActionAbbrechen->isEnabled());
    }
    // The refused attempt may have left deliveries behind, and the checks by index below count
    // from the first one of the new attempt.
    gesendet.clear();
    antwort = 1;
    // The same list serves again, because the refusal booked nothing and both invoices are still
    // open.
    TFormLastschriftVerarbeitung f(l);
    {
        t::MessageScript m;
        // One question although two deliveries go out; the DTAUS run asks once for each file.
        m.expect(QStringLiteral("ausgedruckt"), ui::No);
        f.ActionPaydrel->trigger();
    }
    ASSERT_EQ(gesendet.size(), 2);
    EXPECT_EQ(gesendet[0].Art, 2);
    ASSERT_EQ(gesendet[0].Zahlungen.size(), 1);
    EXPECT_EQ(gesendet[0].Zahlungen[0].Name, "Anna Amsel"); // no quotes added
    EXPECT_DOUBLE_EQ(gesendet[0].Zahlungen[0].Betrag, 12.5);
    EXPECT_EQ(gesendet[1].Art, 1);
    ASSERT_EQ(gesendet[1].Zahlungen.size(), 1);
    // The invoice over -20 is paid out as 20.
    EXPECT_DOUBLE_EQ(gesendet[1].Zahlungen[0].Betrag, 20.0);
    EXPECT_EQ(anzahl(QStringLiteral("select count(distinct JOBID) from MOV_BANKINGRECORDS")), 2);
    EXPECT_EQ(anzahl(QStringLiteral("select KIND from MOV_BANKINGRECORDS where INVID = 802")), 2);
    // Payments through the engine are booked on account -100 and not on the own account 9001, as
    // DTAUS does.
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 801 and ACCOUNTNOID = -100")), 1);
    EXPECT_FALSE(f.ActionAbbrechen->isEnabled());
}

// Needs no database: the debits are made in memory, and the day to start from is passed in.
TEST(PlanerTageTest, OneItemPerDayWithItsShareOfTheLargestDay)
{
    const QDate heute(2026, 3, 2);
    auto l = [](const QDate& d, double betrag, const char* name) {
        TLastschrift x;
        x.EXECDATE = d;
        x.AMOUNT = betrag;
        x.NAME1 = QString::fromUtf8(name);
        return x;
    };
    // The first day has 100 + 50,50 = 150,50 and the largest day 301. Wert keeps whole euros only,
    // 150, and the share is taken from it: 150 * 100 / 301 = 49.8, cut to 49. From the full 150,50
    // it would be 50.
    const QList<TLastschrift> liste { l(heute, 100, "Amsel"), l(heute, 50.5, "Bussard"),
        l(heute.addDays(3), 301, "Adler"), l(heute.addDays(4), -10, "Gutschrift") };
    const QList<TPlanerTag> tage = PlanerTage(liste, heute);
    ASSERT_EQ(tage.size(), 2); // a day of 0 or less makes no item
    EXPECT_EQ(tage[0].Tag, heute);
    EXPECT_EQ(tage[0].Titel, "Summe : 150,50");
    EXPECT_EQ(tage[0].Text, "100,00 : Amsel\n50,50 : Bussard");
    EXPECT_EQ(tage[0].Wert, 150);
    EXPECT_EQ(tage[0].Fortschritt, 49);
    EXPECT_EQ(tage[1].Tag, heute.addDays(3));
    EXPECT_EQ(tage[1].Fortschritt, 100);

    // ten debits of 0,10 make a day of one whole euro (added as doubles they stay just below)
    QList<TLastschrift> zehn;
    for (int i = 0; i < 10; ++i)
        zehn << l(heute, 0.10, "Meise");
    const QList<TPlanerTag> ein = PlanerTage(zehn, heute);
    ASSERT_EQ(ein.size(), 1);
    EXPECT_EQ(ein[0].Titel, "Summe : 1,00");
    EXPECT_EQ(ein[0].Wert, 1);
    // Compared exactly on purpose. A plain sum of doubles gives 0.9999999999999999, and cut to
    // whole euros that would be 0 instead of 1.
    EXPECT_EQ(ein[0].Summe, 1.0);
}

// Adds a host for frame 24 to the database fixture. aktivieren() loads the frame into the host's
// panel, and it reads the due list at that point, so the invoices have to be there before the
// call.
class FrameLastschriftenTest : public LastschriftenTest
{
protected:
    void SetUp() override
    {
        LastschriftenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        // A fixed size gives the grid enough room to lay out its columns, which the simulated
        // click needs, and keeps the pictures comparable.
        host_->mainPanel()->resize(1200, 420);
    }
    void TearDown() override
    {
        // The frame sits in the host's panel, so it is released before the host. The frame's hooks
        // hold locals of the test and are emptied before the base fixture clears its own.
        FrameLastschriftenHalter().Freigeben();
        host_.reset();
        LastschriftenFrameDienste() = {};
        LastschriftenTest::TearDown();
    }
    // The frame belongs to its holder; the reference is valid until TearDown releases it. The
    // panel has to be shown, or the cells would have no position to click on.
    TFrameLastschriften& aktivieren()
    {
        FrameLastschriftenActivate(host_->mainPanel(), host_.get());
        host_->mainPanel()->show();
        return *FrameLastschriftenHalter().frame();
    }
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

// At the start only 801 is ticked, with 119 + 2 * 5 = 129. 804 has no account holder, and 805 is
// not due for another two days but can be ticked early.
TEST_F(FrameLastschriftenTest, TicksSumsAndTheRun)
{
    lastschrift(801, KundeA, 119, QStringLiteral("ATTEMPTSFAIL = 2"));
    lastschrift(804, KundeB, 50, QStringLiteral("CUSTACCNAME = null"));
    lastschrift(805, KundeB, 30, QStringLiteral("BANKINGDATE = current_date + 2"));
    QList<TLastschrift> uebergeben;
    // Takes the place of the run's window, keeps the list it is given and returns 0, the value for
    // a run that was not carried out.
    LastschriftenFrameDienste().Verarbeiten = [&uebergeben](const QList<TLastschrift>& l) {
        uebergeben = l;
        return 0;
    };
    TFrameLastschriften& f = aktivieren();
    ui::GridView& g = *f.cxGrid1DBTableViewLastschriften;
    ASSERT_EQ(g.viewRowCount(), 3);
    EXPECT_EQ(f.LabelSumme->text(), "ausgewählt: 129,00");
    EXPECT_TRUE(f.ActionAusfuehren->isEnabled());
    bildSichern(*host_->mainPanel(), QStringLiteral("FrameLastschriften_Offen"));
    // faulty bank data: cannot be ticked
    f.Umschalten(804);
    EXPECT_DOUBLE_EQ(f.AusgewaehlteSumme(), 129.0);
    f.Umschalten(805);
    EXPECT_EQ(f.LabelSumme->text(), "ausgewählt: 159,00");
    // Both ticks are taken away again. With nothing selected the sum is 0 and the run cannot be
    // started.
    f.Umschalten(801);
    f.Umschalten(805);
    EXPECT_EQ(f.LabelSumme->text(), "ausgewählt: 0,00");
    EXPECT_FALSE(f.ActionAusfuehren->isEnabled());
    // a click into the tick column ticks
    const QRect zelle = g.visualRect(g.viewIndex(2, g.columnIndex(QStringLiteral("TMPSELECT"))));
    ASSERT_FALSE(zelle.isEmpty());
    ASSERT_EQ(g.cellValue(2, QStringLiteral("INVID")).toInt(), 805);
    const QPointF p(zelle.center());
    // Item views receive the mouse on their viewport, so press and release are sent there, with
    // the position in its coordinates.
    QMouseEvent druck(
        QEvent::MouseButtonPress, p, g.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent los(
        QEvent::MouseButtonRelease, p, g.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &druck);
    QApplication::sendEvent(g.viewport(), &los);
    EXPECT_EQ(f.LabelSumme->text(), "ausgewählt: 30,00");
    f.ActionAusfuehren->trigger();
    // The whole list is handed over, not just the ticked part. The run tells the debits apart by
    // TMPSELECT.
    ASSERT_EQ(uebergeben.size(), 3);
    for (const TLastschrift& l : uebergeben)
        EXPECT_EQ(l.TMPSELECT, l.INVID == 805) << l.INVID;

    // the planner: one item per day
    f.PageControl1->setCurrentIndex(1);
    // Today holds 801 and 804 with 129 + 50 = 179, and the day after tomorrow 805 with 30.
    ASSERT_EQ(f.Planer->topLevelItemCount(), 2);
    EXPECT_EQ(f.Planer->topLevelItem(0)->text(1), "9:00 - 10:00");
    // every debit of the day counts, ticked or not
    EXPECT_EQ(f.Planer->topLevelItem(0)->text(2), "Summe : 179,00");
    // 805 is still ticked, but the run can be started from the list's page only.
    EXPECT_FALSE(f.ActionAusfuehren->isEnabled());
    bildSichern(*host_->mainPanel(), QStringLiteral("FrameLastschriften_Planer"));
}

// First the deletion is disturbed by a second connection, then it is repeated without one. In the
// first attempt nothing at all may change, in the second everything the run has booked must go.
TEST_F(FrameLastschriftenTest, DeletingAJobUndoesItsPaymentsInOneTransaction)
{
    hausbank(evDTAUS);
    lastschrift(801, KundeA, 12.5);
    lastschrift(802, KundeA, 20);
    zahlerKonto(7701, KundeA, QStringLiteral("12 345"), QStringLiteral("500 105 17"), evDTAUS, eaLastschrift, 1);
    {
        // A real run through the window supplies the job: 2 debits of one kind, so one file and
        // one job. The block ends the window before the frame opens.
        TFormLastschriftVerarbeitung run(faellige());
        t::MessageScript m;
        m.expect(QStringLiteral("ausgedruckt"), ui::No);
        run.ActionDTAUS->trigger();
    }
    ASSERT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS")), 2);
    TFrameLastschriften& f = aktivieren();
    EXPECT_EQ(f.cxGrid1DBTableViewLastschriften->viewRowCount(), 0);
    f.PageControl1->setCurrentIndex(2);
    ASSERT_EQ(f.cxGridJobsView->viewRowCount(), 1);
    EXPECT_EQ(f.cxGridJobDetailsView->viewRowCount(), 2);
    EXPECT_TRUE(f.ActionJobLoeschen->isEnabled());
    bildSichern(*host_->mainPanel(), QStringLiteral("FrameLastschriften_Jobs"));

    // another user holds a record: nothing changes
    const int job = anzahl(QStringLiteral("select max(JOBID) from MOV_BANKINGRECORDS"));
    auto andere = zweiteVerbindung();
    // The update stays uncommitted, and Firebird keeps the record of 802 for this transaction.
    // Deleting the job meets a conflict there until the rollback below.
    fb::Transaction offen(*andere);
    fb::Statement halten(*andere, &offen);
    halten.setSql(QStringLiteral("update MOV_BANKINGRECORDS set DESCRIPTION2 = 'x' where INVID = 802"));
    halten.execute();
    {
        t::MessageScript m;
        m.expect(QStringLiteral("Wollen Sie tatsächlich löschen?"), ui::Yes)
            .expect(QStringLiteral("Der Job konnte nicht gelöscht werden."), ui::Ok);
        f.ActionJobLoeschen->trigger();
        EXPECT_EQ(m.pending(), 0);
    }
    offen.rollback();
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS where JOBID = %1").arg(job)), 2);
    // 801 is not held by the other user, yet its payment has to stay as well, and so has the state
    // of the account for one collection. Otherwise the job would be half undone.
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID in (801, 802)")), 2);
    EXPECT_EQ(anzahl(QStringLiteral("select STATE from BAS_CUSTOMERS_BANKACCOUNTS where ID = 7701")), 0);

    {
        t::MessageScript m;
        m.expect(QStringLiteral("Wollen Sie tatsächlich löschen?"), ui::Yes);
        f.ActionJobLoeschen->trigger();
    }
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_BANKINGRECORDS")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID in (801, 802)")), 0);
    EXPECT_EQ(anzahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 802")), 10);
    EXPECT_EQ(anzahl(QStringLiteral("select STATE from BAS_CUSTOMERS_BANKACCOUNTS where ID = 7701")), 1);
    // The frame has refreshed itself after the deletion: both debits are back in the due list, and
    // with no job left there is nothing more to delete.
    EXPECT_EQ(f.cxGrid1DBTableViewLastschriften->viewRowCount(), 2);
    EXPECT_FALSE(f.ActionJobLoeschen->isEnabled());
}
