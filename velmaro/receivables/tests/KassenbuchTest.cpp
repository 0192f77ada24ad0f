// The cash book on a copy of the test database: entries of both kinds through the dialog, the
// month balances against the stored sums, the four checks, the categories of edition 3 and the
// deletion of an invoice's cash entry.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFormKassenbuch.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {

// Fills in the fields common to the tests. The fixed day, 10 March 2026, lies between the entries
// that several tests place before and after it, and the default time is not midnight, which the
// dialog would refuse.
void ausfuellen(QDialog& d, double betrag, const QTime& zeit = QTime(10, 30))
{
    t::find<QDateEdit>(d, QStringLiteral("DateTimePickerDatum"))->setDate(QDate(2026, 3, 10));
    t::find<QTimeEdit>(d, QStringLiteral("DateTimePickerZeit"))->setTime(zeit);
    t::find<QDoubleSpinBox>(d, QStringLiteral("DBEditBetrag"))->setValue(betrag);
}

} // namespace

// Fixture for the cash book, whose entries are rows of MOV_PAYMENTS with CASHBOOKID -100 and
// account 0; expenses are stored with a negative amount. Starting data goes in by SQL through
// eintrag(), past the checks of the dialog, while the action under test runs through
// TFormKassenbuch or KassenbuchLoeschen(). The balances are then read with salden().
class KassenbuchTest : public ZahlungenTest
{
protected:
    void SetUp() override
    {
        ZahlungenTest::SetUp();
        // After a skip or a fatal failure in the base class neither Global nor the database can be
        // relied on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The VAT box refers to these rates by position: index 1 is the 19 percent set here and
        // index 2 the 7 percent.
        Global->Anwendungsparameter->MehrwertSteuerSatz1 = 19;
        Global->Anwendungsparameter->MehrwertSteuerSatz2 = 7;
        // Has to match the BOOKINGYEAR of the accounts that the category tests insert.
        Global->Anwendungsparameter->AktuellesBuchungsjahr = 2026;
        Global->Frontend->Edition = 2;
        // New entries carry this name in EMPLNAME. The row may already exist in the copied
        // database, hence "update or insert".
        sql(QStringLiteral("update or insert into BAS_EMPLOYEES (ID, NAME1, HIDDEN) values (7, 'Muster', 0) "
                           "matching (ID);"));
    }
    void TearDown() override
    {
        // Global may be missing when SetUp() was skipped. The edition is put back because some
        // tests switch it to 3.
        if (Global && Global->Frontend)
            Global->Frontend->Edition = 2;
        ZahlungenTest::TearDown();
    }
    // an entry of the cash book: id, amount, date and time
    void eintrag(int id, double betrag, const QString& zeitpunkt) const
    {
        // The id doubles as MAINPAYMENTID, so each entry forms its own group. The amount is
        // written with a point and two decimals, as SQL expects, and its sign decides between
        // income and expense.
        sql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, CUSTID, AMOUNT, ACCOUNTNOID, CASHBOOKID, "
                           "PAYDATE) values (%1, %1, 0, %2, 0, -100, '%3');")
                .arg(id)
                .arg(betrag, 0, 'f', 2)
                .arg(zeitpunkt));
    }
    TKassenbuchSalden salden(int monat, int jahr)
    {
        // Opening and closing balance of the month, computed by the program itself.
        return KassenbuchSaldenBerechnen(monat, jahr, -100, DataModuleMain->IB_TransactionMain());
    }
    double summeVor(const QString& tag) const
    {
        // The same figure taken straight from the rows, as a check on the program. The comparison
        // is strict: an entry at 00:00 of the given day is not included.
        return wert(QStringLiteral("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where CASHBOOKID = -100 and "
                                   "PAYDATE < '%1'")
                        .arg(tag))
            .toDouble();
    }
};

TEST_F(KassenbuchTest, AnExpenseIsStoredNegatedAndShownPositive)
{
    // Puts 200 into the till first, since an expense that the till cannot cover would be refused.
    eintrag(9101, 200, QStringLiteral("2026-03-02 09:00"));
    const TKassenbuchSalden vorher = salden(3, 2026);
    t::ModalScript modals;
    // The handler runs while Neu() is waiting in the modal dialog, so it has to be registered
    // before that call.
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Kassenbuch");
        ausfuellen(d, 50);
        t::find<QLineEdit>(d, QStringLiteral("DBEditEmpfaenger"))->setText(QStringLiteral("Bäckerei"));
        bildSichern(d, QStringLiteral("Kassenbuch_Ausgabe"));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    const int id = TFormKassenbuch::Neu(kaAusgabe);
    ASSERT_GT(id, 0);
    const auto z = zeile(QStringLiteral("select * from MOV_PAYMENTS where ID = %1").arg(id));
    // 50 was typed in as a positive number; the kind of entry supplies the sign.
    EXPECT_DOUBLE_EQ(z.at("AMOUNT").toDouble(), -50.0);
    EXPECT_EQ(z.at("CASHBOOKID").toInt(), -100);
    EXPECT_EQ(z.at("ACCOUNTNOID").toInt(), 0);
    EXPECT_EQ(z.at("EMPLNAME").toString(), "Muster");
    EXPECT_EQ(z.at("CONTACT").toString(), "Bäckerei");
    EXPECT_GT(z.at("MAINPAYMENTID").toInt(), 0);
    EXPECT_EQ(z.at("PAYDATE").toDateTime(), QDateTime(QDate(2026, 3, 10), QTime(10, 30)));
    const TKassenbuchSalden nachher = salden(3, 2026);
    // The entry is dated 10 March, so it lowers the closing balance of March and leaves the
    // opening one alone.
    EXPECT_DOUBLE_EQ(nachher.Anfang, vorher.Anfang);
    EXPECT_DOUBLE_EQ(nachher.Ende, vorher.Ende - 50);

    // changing it shows the amount positive and keeps the sign
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        // The stored -50 comes back without its sign, so the user never has to type a minus.
        EXPECT_DOUBLE_EQ(t::find<QDoubleSpinBox>(d, QStringLiteral("DBEditBetrag"))->value(), 50.0);
        EXPECT_EQ(t::find<QDoubleSpinBox>(d, QStringLiteral("DBEditBetrag"))->text(), "50,00");
        t::find<QDoubleSpinBox>(d, QStringLiteral("DBEditBetrag"))->setValue(60);
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(TFormKassenbuch::Bearbeiten(id), id);
    // Typing 60 has to store -60. Losing the sign here would turn the expense into an income.
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select AMOUNT from MOV_PAYMENTS where ID = %1").arg(id)).toDouble(), -60.0);
}

TEST_F(KassenbuchTest, AnIncomeTakesTheDefaultAccountAndCancelStoresNothing)
{
    // The handler below never touches the account, so the 8400 found in the row can only come from
    // this default.
    Global->Anwendungsparameter->FibuKontoStandardKassenbucheinnahmen = 8400;
    t::ModalScript modals;
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        ausfuellen(d, 12.5);
        bildSichern(d, QStringLiteral("Kassenbuch_Einnahme"));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    const int id = TFormKassenbuch::Neu(kaEinnahme);
    ASSERT_GT(id, 0);
    const auto z = zeile(QStringLiteral("select * from MOV_PAYMENTS where ID = %1").arg(id));
    EXPECT_DOUBLE_EQ(z.at("AMOUNT").toDouble(), 12.5);
    EXPECT_EQ(z.at("ACCOUNTNO").toInt(), 8400);

    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        ausfuellen(d, 99);
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    // Neu() reports a cancelled dialog with -1000, so callers have to test for a positive id.
    EXPECT_EQ(TFormKassenbuch::Neu(kaEinnahme), -1000);
    // Still the one entry of the first dialog; the 99 typed into the second were not stored.
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where CASHBOOKID = -100")).toInt(), 1);
}

// An entry must leave the till at zero or above on its own day and on all later ones. Looking at
// the balance on the 10th alone would not be enough, because money spent on the 12th is already
// booked.
TEST_F(KassenbuchTest, AnEntryThatWouldEmptyTheTillBelowZeroIsRefused)
{
    // 100.00 came in on the 2nd and 80.00 go out on the 12th; the new entry is dated the 10th
    struct Fall
    {
        const char* name;
        TKassenbuchArt art;
        double betrag;
        bool gespeichert;
    };
    // With 20,00 the till reaches exactly 0 on the 12th, which is allowed. With 20,01 it still
    // holds 79,99 on the 10th but falls to -0,01 on the 12th. 100,01 is too much on the day
    // itself.
    const Fall faelle[] = {
        { "the whole rest", kaAusgabe, 20.00, true },
        { "a cent more than the later expense leaves", kaAusgabe, 20.01, false },
        { "more than the till holds", kaAusgabe, 100.01, false },
        { "an income", kaEinnahme, 500, true },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // All cases run on one database, so each starts again from the same two rows.
        sql(QStringLiteral("delete from MOV_PAYMENTS;"));
        eintrag(9101, 100, QStringLiteral("2026-03-02 09:00"));
        eintrag(9102, -80, QStringLiteral("2026-03-12 09:00"));
        t::MessageScript meldungen;
        // The message is expected only where the case is refused; an accepted entry must not ask
        // or warn.
        if (!f.gespeichert)
            meldungen.expect(QStringLiteral("Der Kassenbestand reicht dafür nicht aus"), ui::Ok);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormKassenbuch"), [&f](QDialog& d) {
            ausfuellen(d, f.betrag);
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            // A refused entry leaves the dialog open for correction, an accepted one closes it.
            EXPECT_EQ(d.isVisible(), !f.gespeichert);
            if (d.isVisible()) {
                // Without this the refused dialog would stay open and Neu() would not return.
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
            }
        });
        const int id = TFormKassenbuch::Neu(f.art);
        EXPECT_EQ(id > 0, f.gespeichert) << id;
        EXPECT_EQ(meldungen.pending(), 0);
        // The two starting rows, plus the new one if it was accepted.
        EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS where CASHBOOKID = -100")).toInt(),
            f.gespeichert ? 3 : 2);
        EXPECT_GE(salden(3, 2026).Ende, 0.0);
    }
}

// For a change, the old amount of the entry must not count along with the new one: raising the
// expense from 80 to 100 is fine although just 20 are left in the till.
TEST_F(KassenbuchTest, ChangingAnEntryCannotTakeTheTillBelowZero)
{
    eintrag(9101, 100, QStringLiteral("2026-03-02 09:00"));
    eintrag(9102, -80, QStringLiteral("2026-03-12 09:00"));
    struct Fall
    {
        const char* name;
        int id;
        double betrag;
        bool gespeichert;
        double gespeichertBetrag; // the entry's amount afterwards
    };
    // The cases build on each other and must keep this order. After the second one the expense
    // stands at -100 and the till at 0, so in the third an income of 99,99 would leave -0,01.
    const Fall faelle[] = {
        { "the expense grows beyond the till", 9102, 100.01, false, -80 },
        { "the expense takes all", 9102, 100, true, -100 },
        { "the income shrinks below what went out", 9101, 99.99, false, 100 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        t::MessageScript meldungen;
        if (!f.gespeichert)
            meldungen.expect(QStringLiteral("Der Kassenbestand reicht dafür nicht aus"), ui::Ok);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormKassenbuch"), [&f](QDialog& d) {
            // Only the amount is touched; date and time stay as stored, so the entry keeps its
            // place among the others.
            t::find<QDoubleSpinBox>(d, QStringLiteral("DBEditBetrag"))->setValue(f.betrag);
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            if (d.isVisible()) {
                EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
            }
        });
        // Bearbeiten() reports a cancelled change with 0, unlike Neu(), which returns -1000.
        EXPECT_EQ(TFormKassenbuch::Bearbeiten(f.id), f.gespeichert ? f.id : 0);
        // Reads the row again, because a refused amount must not have reached the database before
        // the check.
        EXPECT_DOUBLE_EQ(wert(QStringLiteral("select AMOUNT from MOV_PAYMENTS where ID = %1").arg(f.id)).toDouble(),
            f.gespeichertBetrag);
    }
}

TEST_F(KassenbuchTest, TheBalancesAreTheSumsBeforeTheMonthAndAfterIt)
{
    // Entries just before and just after the month limits: February leaves 100 - 30 = 70, March
    // adds 80 - 25,50, and the 1000 at 00:00 on 1 April already belong to the next month.
    eintrag(9101, 100, QStringLiteral("2026-02-27 12:00"));
    eintrag(9102, -30, QStringLiteral("2026-02-28 23:59"));
    eintrag(9103, 80, QStringLiteral("2026-03-01 00:01"));
    eintrag(9104, -25.5, QStringLiteral("2026-03-31 23:59"));
    eintrag(9105, 1000, QStringLiteral("2026-04-01 00:00"));
    const TKassenbuchSalden maerz = salden(3, 2026);
    // Compared with the sums from the rows first and with plain numbers after that, so a mistake
    // shared by both calculations would still show.
    EXPECT_DOUBLE_EQ(maerz.Anfang, summeVor(QStringLiteral("2026-03-01")));
    EXPECT_DOUBLE_EQ(maerz.Ende, summeVor(QStringLiteral("2026-04-01")));
    EXPECT_DOUBLE_EQ(maerz.Anfang, 70.0);
    // 70 + 80 - 25,50.
    EXPECT_DOUBLE_EQ(maerz.Ende, 124.5);
    // a month without entries
    const TKassenbuchSalden mai = salden(5, 2026);
    // Nothing moves in May, so both balances carry the same sum of everything before it.
    EXPECT_DOUBLE_EQ(mai.Anfang, mai.Ende);
    // an entry of the month before moves the opening balance
    eintrag(9106, -20, QStringLiteral("2026-02-10 08:00"));
    // A late entry for February takes the opening balance from 70 to 50: balances are computed
    // from the rows on each call.
    EXPECT_DOUBLE_EQ(salden(3, 2026).Anfang, 50.0);
}

TEST_F(KassenbuchTest, TheChecksKeepTheDialogOpen)
{
    struct Fall
    {
        const char* name;
        QTime zeit;
        double betrag;
        const char* meldung;
    };
    // Each case breaks one rule and keeps the other, so the expected message cannot come from the
    // wrong check. QTime(0, 0) is a valid time for Qt, but the dialog takes it for a time that was
    // not entered.
    const Fall faelle[] = {
        { "midnight is no time", QTime(0, 0), 10, "Sie müssen eine Uhrzeit eingeben!" },
        { "no amount", QTime(9, 15), 0, "Sie müssen den Betrag eingeben!" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        t::MessageScript meldungen;
        meldungen.expect(QString::fromUtf8(f.meldung), ui::Ok);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormKassenbuch"), [&f](QDialog& d) {
            ausfuellen(d, f.betrag, f.zeit);
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
            // The check has to keep the dialog open with the input in it.
            EXPECT_TRUE(d.isVisible());
            // Leaves the dialog so that Neu() can return; it then reports the cancel value.
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
        });
        EXPECT_EQ(TFormKassenbuch::Neu(kaEinnahme), -1000);
    }
}

TEST_F(KassenbuchTest, Edition3AsksForAKnownCategoryAndTakesItsVat)
{
    eintrag(9100, 100, QStringLiteral("2026-03-01 08:00")); // cash in the till to spend
    Global->Frontend->Edition = 3;
    // An account of booking year 2026 whose text is the category the user types. Its default VAT
    // of 7 percent is the second rate set in SetUp().
    sql(QStringLiteral(
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, TERNVERSION, PRIORITY, CATEGORY, ACCOUNTTEXT, VATDEFAULT) "
        "values (4930, 2026, 1, 1, 'Ausgabe', 'Bürobedarf', 7);"));
    t::MessageScript meldungen;
    // The messages come in this order: the unknown name is reported when the field is left, the
    // missing category on OK.
    meldungen.expect(QStringLiteral("Die Kategorie Spielgeld existiert nicht!"), ui::Ok)
        .expect(QStringLiteral("Sie müssen eine Kategorie angeben!"), ui::Ok);
    t::ModalScript modals;
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        ausfuellen(d, 20);
        auto* kategorie = t::find<QLineEdit>(d, QStringLiteral("EditKategorie"));
        EXPECT_TRUE(kategorie->isVisible());
        EXPECT_EQ(kategorie->text(), "Keine");
        kategorie->setText(QStringLiteral("Spielgeld"));
        // setText() does not emit editingFinished, so the signal is sent by hand to run the lookup
        // that normally follows when the field is left.
        emit kategorie->editingFinished();
        // An unknown name is not kept: the field falls back to "Keine", which OK then treats as no
        // category.
        EXPECT_EQ(kategorie->text(), "Keine");
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK"))); // no category yet
        kategorie->setText(QStringLiteral("Bürobedarf"));
        emit kategorie->editingFinished();
        // Index 2 is the 7 percent rate, taken over from the account without the user choosing it.
        EXPECT_EQ(t::find<QComboBox>(d, QStringLiteral("ComboBoxMwSt"))->currentIndex(), 2);
        bildSichern(d, QStringLiteral("Kassenbuch_Edition3"));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    const int id = TFormKassenbuch::Neu(kaAusgabe);
    ASSERT_GT(id, 0);
    const auto z = zeile(QStringLiteral("select * from MOV_PAYMENTS where ID = %1").arg(id));
    // The category is stored as the number of its account, and its VAT as the position of the
    // rate.
    EXPECT_EQ(z.at("ACCOUNTNO").toInt(), 4930);
    EXPECT_EQ(z.at("VATCODE").toInt(), 2);
}

// "Löschen" never takes an entry out of the book: it is cancelled by a counter-entry of now in
// its own group, so March keeps its figures. A cancellation the till cannot pay, a second one,
// the counter-entry itself and an invoice's cash payment are refused.
TEST_F(KassenbuchTest, DeletingAnEntryCancelsItByACounterEntryOfToday)
{
    eintrag(9101, 100, QStringLiteral("2026-03-01 08:00"));
    eintrag(9102, -80, QStringLiteral("2026-03-02 09:00"));
    // An invoice paid in cash. Its payment is put into the same cash book below, so the till holds
    // 100 - 80 + 40 = 60.
    rechnung(801, KundeA, 40, 30);
    zahlung(9103, 72, 801, KundeA, 40, -1, 0, QStringLiteral("2026-03-03 10:00"));
    sql(QStringLiteral("update MOV_PAYMENTS set CASHBOOKID = -100 where ID = 9103;"));
    // Taken before any cancellation; March has to show the same balances at the end.
    const TKassenbuchSalden maerz = salden(3, 2026);
    // Counts all payment rows, so a removed row would be noticed as well as an added one.
    const auto anzahl = [this] { return wert(QStringLiteral("select count(*) from MOV_PAYMENTS")).toInt(); };

    t::MessageScript meldungen;
    // the income is spent in part: taking it back would leave the till at 60,00 less 100,00
    meldungen.expect(QStringLiteral("Soll der ausgewählte Eintrag storniert werden?"), ui::Yes)
        .expect(QStringLiteral("Der Kassenbestand reicht für die Stornierung nicht aus"), ui::Ok);
    // Arguments are the entry, its invoice (0 for none) and its amount. The user is asked first
    // and the till is checked after the "Ja".
    EXPECT_FALSE(KassenbuchLoeschen(9101, 0, 100));
    EXPECT_EQ(anzahl(), 3);
    // the expense is cancelled: a counter-entry of +80,00 now, the expense stays
    meldungen.expect(QStringLiteral("Soll der ausgewählte Eintrag storniert werden?"), ui::No);
    // "Nein" ends it without a counter-entry; the count of 4 further down confirms that only the
    // next call adds a row.
    EXPECT_FALSE(KassenbuchLoeschen(9102, 0, -80));
    meldungen.expect(QStringLiteral("Soll der ausgewählte Eintrag storniert werden?"), ui::Yes);
    EXPECT_TRUE(KassenbuchLoeschen(9102, 0, -80));
    EXPECT_EQ(meldungen.pending(), 0);
    // Must hold before the next line, which expects exactly one row besides the three known ones.
    ASSERT_EQ(anzahl(), 4);
    // The id of the counter-entry is not returned by the call, so the row is found by leaving out
    // the others.
    const auto gegen = zeile(QStringLiteral("select * from MOV_PAYMENTS where ID not in (9101, 9102, 9103)"));
    EXPECT_DOUBLE_EQ(gegen.at("AMOUNT").toDouble(), 80);
    // The counter-entry joins the group of the entry it cancels, which ties the two together.
    EXPECT_EQ(gegen.at("MAINPAYMENTID").toInt(), 9102);
    EXPECT_EQ(gegen.at("CASHBOOKID").toInt(), -100);
    // The note names day and time of the cancelled entry, so the counter-entry can be traced back
    // to it.
    EXPECT_EQ(gegen.at("NOTES").toString(), "Storno des Eintrags vom 02.03.2026 09:00");
    EXPECT_EQ(gegen.at("PAYDATE").toDateTime().date(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select AMOUNT from MOV_PAYMENTS where ID = 9102")).toDouble(), -80);
    EXPECT_DOUBLE_EQ(salden(3, 2026).Anfang, maerz.Anfang);
    // The expense is still in March and the counter-entry is dated today, so a month already
    // closed keeps its balances.
    EXPECT_DOUBLE_EQ(salden(3, 2026).Ende, maerz.Ende);

    // once cancelled is cancelled; the counter-entry is not cancelled either
    meldungen.expect(QStringLiteral("bereits storniert"), ui::Ok).expect(QStringLiteral("bereits storniert"), ui::Ok);
    EXPECT_FALSE(KassenbuchLoeschen(9102, 0, -80));
    // The counter-entry is passed with its own positive amount; cancelling it would bring the
    // cancelled expense back.
    EXPECT_FALSE(KassenbuchLoeschen(gegen.at("ID").toInt(), 0, 80));
    // an invoice's cash payment is reversed among the incoming payments
    meldungen.expect(QStringLiteral("in den Zahlungseingängen zurückgebucht"), ui::Ok);
    // Called with the invoice number 801, so it is turned away before the question and before the
    // till is looked at.
    EXPECT_FALSE(KassenbuchLoeschen(9103, 801, 40));
    EXPECT_EQ(anzahl(), 4);
}

// An entry handed to the bookkeeping is not changed: the dialog does not open, the cancellation
// is offered instead and its counter-entry is new (so it goes with the next export).
TEST_F(KassenbuchTest, AnExportedEntryIsCancelledInsteadOfChanged)
{
    eintrag(9101, 100, QStringLiteral("2026-03-01 08:00"));
    eintrag(9102, -50, QStringLiteral("2026-03-02 09:00"));
    // An accounting record with an export number marks entry 9102 as handed over; the 4 reappears
    // in the message.
    sql(QStringLiteral("insert into MOV_FINACC_ACCRECORDS (ID, PAYMENTID, EXPORT_JOBNO) values (1, 9102, 4);"));
    t::ModalScript modals; // the dialog may not open
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("wurde bereits mit dem Export Nr. 4 an die Finanzbuchhaltung übergeben und kann "
                                    "nicht mehr geändert werden"),
        ui::No);
    // Declining the offer gives the same 0 as a cancelled change, and the row count shows that
    // nothing was booked.
    EXPECT_EQ(TFormKassenbuch::Bearbeiten(9102), 0);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MOV_PAYMENTS")).toInt(), 2);
    meldungen.expect(QStringLiteral("Export Nr. 4"), ui::Yes);
    // After "Ja" the result is the id of the counter-entry and not the one passed in, so a caller
    // must not assume it gets its own id back.
    const int gegen = TFormKassenbuch::Bearbeiten(9102);
    ASSERT_GT(gegen, 0);
    ASSERT_NE(gegen, 9102);
    // The counter-entry balances the expense, 50 against -50, and the exported row keeps its
    // amount.
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select AMOUNT from MOV_PAYMENTS where ID = %1").arg(gegen)).toDouble(), 50);
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select AMOUNT from MOV_PAYMENTS where ID = 9102")).toDouble(), -50);
    EXPECT_EQ(
        wert(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where PAYMENTID = %1").arg(gegen)).toInt(), 0);
    // the two rows of a cancellation stay as they are
    meldungen.expect(QStringLiteral("bereits storniert"), ui::Ok);
    // The counter-entry has not been exported, so it is the cancellation that blocks the change
    // here.
    EXPECT_EQ(TFormKassenbuch::Bearbeiten(gegen), 0);
    EXPECT_EQ(meldungen.pending(), 0);
}

// Closing the dialog by its close box goes through reject(), which asks about unsaved input. "Ja"
// saves under the same checks as OK, "Abbrechen" returns to the dialog and "Nein" drops the input.
TEST_F(KassenbuchTest, TheCloseBoxAsksAndSavesOnlyWhatPassesTheChecks)
{
    const QString frage = QStringLiteral("Möchten Sie diese Änderungen speichern?");
    t::MessageScript meldungen;
    // yes with no amount: the check refuses and the dialog stays; then yes again saves
    meldungen.expect(frage, ui::Yes)
        .expect(QStringLiteral("Sie müssen den Betrag eingeben!"), ui::Ok)
        .expect(frage, ui::Cancel)
        .expect(frage, ui::Yes);
    t::ModalScript modals;
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        ausfuellen(d, 0);
        // With amount 0 the check refuses to save, and reject() must then leave the dialog open
        // instead of losing the input.
        d.reject();
        EXPECT_TRUE(d.isVisible());
        // This time the question itself is cancelled, which also keeps the dialog open.
        d.reject();
        EXPECT_TRUE(d.isVisible());
        t::find<QDoubleSpinBox>(d, QStringLiteral("DBEditBetrag"))->setValue(7);
        d.reject();
    });
    const int id = TFormKassenbuch::Neu(kaEinnahme);
    // Although the dialog was closed through reject(), the saved entry is reported with its id
    // like one confirmed by OK.
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select AMOUNT from MOV_PAYMENTS where ID = %1").arg(id)).toDouble(), 7.0);

    // no: closed as cancelled
    meldungen.expect(frage, ui::No);
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        ausfuellen(d, 9);
        d.reject();
    });
    // "Nein" counts as a cancel, so the 9 are not stored.
    EXPECT_EQ(TFormKassenbuch::Neu(kaEinnahme), -1000);
}

TEST_F(KassenbuchTest, TheCategoryDropDownOffersTheStandardAndTheExtendedSet)
{
    eintrag(9100, 100, QStringLiteral("2026-03-01 08:00")); // cash in the till to spend
    Global->Frontend->Edition = 3;
    // Two expense accounts that differ in priority: the one with priority 1 is in the standard
    // set, the one with priority 2 in the extended set only.
    sql(QStringLiteral(
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, TERNVERSION, PRIORITY, CATEGORY, ACCOUNTTEXT, VATDEFAULT) "
        "values (4930, 2026, 1, 1, 'Ausgabe', 'Bürobedarf', 19);"
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, TERNVERSION, PRIORITY, CATEGORY, ACCOUNTTEXT, VATDEFAULT) "
        "values (4910, 2026, 1, 2, 'Ausgabe', 'Porto', 0);"));
    t::ModalScript modals;
    // This dialog opens from inside the handler of the cash book dialog, so its own handler has to
    // be in place before either one is shown.
    modals.on(QStringLiteral("FormKategorieAuswahl"), [](QDialog& d) {
        auto* standard = t::find<QTreeWidget>(d, QStringLiteral("TreeViewStandard"));
        auto* erweitert = t::find<QTreeWidget>(d, QStringLiteral("TreeViewErweitert"));
        EXPECT_TRUE(t::find<QRadioButton>(d, QStringLiteral("RadioButtonStandard"))->isChecked());
        // "Keine" and the expenses group with its one standard account
        ASSERT_EQ(standard->topLevelItemCount(), 2);
        EXPECT_EQ(standard->topLevelItem(1)->text(0), "Ausgaben");
        EXPECT_EQ(standard->topLevelItem(1)->childCount(), 1);
        // The extended tree holds both accounts, the standard one included.
        EXPECT_EQ(erweitert->topLevelItem(1)->childCount(), 2);
        // a group is no choice
        standard->setCurrentItem(standard->topLevelItem(1));
        // With a group selected there is no account to return, so OK has to be disabled.
        EXPECT_FALSE(d.findChild<QAction*>(QStringLiteral("ActionOK"))->isEnabled());
        t::click(t::find<QRadioButton>(d, QStringLiteral("RadioButtonErweitert")));
        EXPECT_TRUE(erweitert->isVisible());
        // ordered by text: "Bürobedarf", then "Porto"
        erweitert->setCurrentItem(erweitert->topLevelItem(1)->child(0));
        bildSichern(d, QStringLiteral("Kassenbuch_Kategorien"));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        ausfuellen(d, 5);
        // The click returns only when the category dialog has closed, so the field can be checked
        // straight away.
        t::click(t::find<QPushButton>(d, QStringLiteral("RzButtonKategorieListe")));
        EXPECT_EQ(t::find<QLineEdit>(d, QStringLiteral("EditKategorie"))->text(), "Bürobedarf");
        // The 19 percent of the account is the first rate, hence index 1.
        EXPECT_EQ(t::find<QComboBox>(d, QStringLiteral("ComboBoxMwSt"))->currentIndex(), 1);
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    const int id = TFormKassenbuch::Neu(kaAusgabe);
    ASSERT_GT(id, 0);
    // The choice was made by text, yet the number of the account is what the entry stores.
    EXPECT_EQ(wert(QStringLiteral("select ACCOUNTNO from MOV_PAYMENTS where ID = %1").arg(id)).toInt(), 4930);
}

TEST_F(KassenbuchTest, ThePickersFillTheAccountAndTheCategory)
{
    eintrag(9100, 100, QStringLiteral("2026-03-01 08:00")); // cash in the till to spend
    Global->Frontend->Edition = 3;
    // Turns on the account field, which the handler then expects to be visible. It is a global
    // setting and is taken back after the dialog.
    Global->Anwendungsparameter->SetFibukonten(true);
    sql(QStringLiteral(
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, TERNVERSION, PRIORITY, CATEGORY, ACCOUNTTEXT, VATDEFAULT) "
        "values (4930, 2026, 1, 1, 'Ausgabe', 'Bürobedarf', 7);"));
    QList<int> gefragt;
    KassenbuchDienste().KontoWaehlen = [&gefragt](int konto) {
        gefragt << konto;
        return gefragt.size() == 1 ? 4980 : -1; // the second time the user cancels
    };
    // Notes both arguments in the same list, so the two account calls and the one category call
    // leave 1 + 1 + 2 = 4 numbers.
    KassenbuchDienste().KategorieWaehlen = [&gefragt](int kategorie, int ohne) {
        gefragt << kategorie << ohne;
        return QStringLiteral("Bürobedarf");
    };
    t::ModalScript modals;
    modals.on(QStringLiteral("FormKassenbuch"), [](QDialog& d) {
        ausfuellen(d, 20);
        auto* konto = t::find<QSpinBox>(d, QStringLiteral("DBEditFibuKonto"));
        EXPECT_TRUE(konto->isVisible());
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionKonto")));
        EXPECT_EQ(konto->value(), 4980);
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionKonto")));
        EXPECT_EQ(konto->value(), 4980); // cancelled: kept
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionKategorie")));
        EXPECT_EQ(t::find<QLineEdit>(d, QStringLiteral("EditKategorie"))->text(), "Bürobedarf");
        // The category brings its VAT along through the picker too: 7 percent, index 2.
        EXPECT_EQ(t::find<QComboBox>(d, QStringLiteral("ComboBoxMwSt"))->currentIndex(), 2);
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    const int id = TFormKassenbuch::Neu(kaAusgabe);
    // Reset before the first ASSERT, which could leave the test early: the hooks refer to the
    // local list gefragt and must not outlive it.
    KassenbuchDienste() = {};
    Global->Anwendungsparameter->SetFibukonten(false);
    ASSERT_GT(id, 0);
    // the account picker opens on the default account; the category picker leaves out 1000
    ASSERT_EQ(gefragt.size(), 4);
    // The second opening starts from the account chosen in the first, not from the default again.
    EXPECT_EQ(gefragt[1], 4980);
    // No category was chosen yet, so the picker starts with 0 although the account field already
    // holds 4980.
    EXPECT_EQ(gefragt[2], 0);
    EXPECT_EQ(gefragt[3], 1000);
    // the chosen category is the account that is stored
    EXPECT_EQ(wert(QStringLiteral("select ACCOUNTNO from MOV_PAYMENTS where ID = %1").arg(id)).toInt(), 4930);
}
