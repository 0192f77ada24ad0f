// The sample data's date shift on a copy of the client database: newest invoice 15 November
// 2009, today 5 March 2010 (110 days).
#include "velmaro/core/start/uDemodatenAnpassen.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDateTime>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// Checks the one-time shift of the sample database by comparing snapshots taken before and after
// DatenAnpassen. The fixture fills linked orders, deliveries, invoices, payments and purchases,
// then writes country and VAT rates to the settings file. Snapshots are maps from table, column
// and row ID to a value, read over a second connection, so only committed changes count. The tests
// share three inputs that steer the run: the settings file, the global AktuelleDatenbankNummer,
// and option 46 in SYS_OPTIONS, which goes from 0 to 1 once the shift is done. A test that wants
// another run must put option 46 back to 0 first.
const QDate Heute(2010, 3, 5);
// Distance from the newest INVDATE in Beispieldaten to Heute: 15 days left in November, then 31,
// 31 and 28 for the full months and 5 in March. Changing Heute or adding a later invoice changes
// this number and the expected document numbers below.
constexpr int N = 110;

// columns of a table, comma-separated
struct TabellenSpalten
{
    const char* tabelle;
    // Goes unchanged into the select list behind ID, so each name here becomes one field from
    // index 1 on.
    const char* spalten;
};

// the date columns the shift moves (NEXTEXEC is computed, not moved)
const TabellenSpalten Datumsspalten[] = {
    { "MOV_LETTERS", "LETTERDATE" },
    { "MOV_CALENDARITEMS", "ITEMBEGIN, ITEMEND, REMINDTIMESTAMP" },
    { "MOV_ORDERS", "ORDERDATE, CUSTORDDATE, DELDATE" },
    { "MOV_ORDERS_POSITIONS", "DELDATE" },
    { "MOV_DELIVERIES", "DELDATE" },
    { "MOV_INVOICES", "INVDATE, REMINDDATE1, REMINDDATE2, REMINDDATE3, REMINDDATE4, NEXTREMINDDATE" },
    { "MOV_INVOICES_POSITIONS", "DELDATE" },
    { "MOV_PAYMENTS", "PAYDATE" },
    { "MOV_BANKINGPAYMENTS", "BOOKINGDATE, VALUTADATE" },
    { "MOV_BANKINGBALANCES", "BALANCEDATE" },
    { "MOV_PURCHASE", "PURCHASEDATE, CUSTORDDATE, DELDATE_PLANNED, DELDATE_REAL" },
    { "MOV_PURCHASE_POSITIONS", "DELDATE_PLANNED, DELDATE_REAL" },
    { "MOV_INVOICES_SERIES", "LASTEXEC, END_DATE" },
    { "MOV_PURCHASE_ADVICES", "LASTPURCHASEDATE, REALPURCHASEDATE" },
    { "MOV_STOCKMOVEMENTS", "MOVDATE" },
};

// numbers and amounts besides the dates
const TabellenSpalten Weitere[] = {
    { "MOV_ORDERS", "ORDERNO, VAT1, VAT1PERC, VAT2PERC, TOTALGROSS" },
    { "MOV_ORDERS_POSITIONS", "ORDERNO" },
    { "MOV_DELIVERIES", "DELNO" },
    { "MOV_DELIVERIES_POSITIONS", "ORDERNO" },
    { "MOV_INVOICES", "INVNO, VAT1, VAT1PERC, TOTALGROSS" },
    { "MOV_INVOICES_POSITIONS", "ORDERNO, DELNO" },
    { "MOV_PAYMENTS", "AMOUNT" },
    { "MOV_PURCHASE", "PURCHASENO, VAT1, TOTALGROSS" },
    { "MOV_PURCHASE_POSITIONS", "PURCHASENO" },
    { "MOV_INVOICES_SERIES", "NEXTEXEC" },
    { "SYS_OPTIONS", "OPTIONVALUE" },
};

// Document numbers are the document's date followed by a two-digit counter, so they have to follow
// when the date moves; positions repeat the number of their order, delivery or purchase. Several
// date columns are left out on purpose of the check that NULL stays NULL. Invoice 1 is paid in
// full by two payments, 5.00 + 6.91 = 11.91, and order 2 is the quote. Option 46 starts at 0,
// which lets the shift run.
const char* const Beispieldaten = R"(
insert into MOV_LETTERS (ID, LETTERDATE) values (1, '2009-10-01 10:30:00');
insert into MOV_CALENDARITEMS (ID, ITEMBEGIN, ITEMEND, REMINDTIMESTAMP) values (901, '2009-11-20 09:00:00', '2009-11-20 10:00:00', '2009-11-20 08:45:00');
insert into MOV_CALENDARITEMS (ID, ITEMBEGIN, ITEMEND) values (902, '2009-11-21 09:00:00', '2009-11-21 10:00:00');
insert into MOV_ORDERS (ID, ORDERNO, ORDERDATE, ORDERTYPE, CUSTORDDATE, DELDATE, TOTALNET, VAT1PERC, VAT1, VAT2PERC, VAT2, TOTALGROSS)
  values (1, 2009111503, '2009-11-15', 2, '2009-11-14', '2009-11-25', 10.01, 19, 1.90, 7, 0, 11.91);
insert into MOV_ORDERS (ID, ORDERNO, ORDERDATE, ORDERTYPE, TOTALNET, VAT1PERC, VAT1, TOTALGROSS)
  values (2, 2009111502, '2009-11-15', 1, 10.01, 19, 1.90, 11.91);
insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, DELDATE) values (1, 1, 2009111503, '2009-11-25');
insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO) values (2, 2, 2009111502);
insert into MOV_DELIVERIES (ID, DELNO, DELDATE) values (1, 2009111601, '2009-11-16');
insert into MOV_DELIVERIES_POSITIONS (ID, ORDERNO) values (1, 2009111503);
insert into MOV_INVOICES (ID, INVNO, INVDATE, REMINDDATE1, NEXTREMINDDATE, PAYSTATE, TOTALNET, VAT1PERC, VAT1, VAT2PERC, VAT2, TOTALGROSS)
  values (1, 2009111501, '2009-11-15', '2009-12-01', '2009-12-15', 30, 10.01, 19, 1.90, 7, 0, 11.91);
insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYSTATE, TOTALNET, VAT1PERC, VAT1, TOTALGROSS)
  values (2, 2009100101, '2009-10-01', 0, 100, 19, 19, 119);
insert into MOV_INVOICES_POSITIONS (ID, INVID, ORDERNO, DELNO, DELDATE) values (1, 1, 2009111503, 2009111601, '2009-11-16');
insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, PAYDATE, AMOUNT) values (1, 1, 1, '2009-11-20', 5.00);
insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, PAYDATE, AMOUNT) values (2, 2, 1, '2009-11-22', 6.91);
insert into MOV_BANKINGPAYMENTS (ID, BOOKINGDATE, VALUTADATE) values (1, '2009-11-20', '2009-11-21');
insert into MOV_BANKINGBALANCES (ID, BALANCEDATE) values (1, '2009-11-20');
insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, DELDATE_PLANNED, TOTALNET, VAT1PERC, VAT1, TOTALGROSS)
  values (1, 2009111001, '2009-11-10', '2009-11-20', 10.01, 19, 1.90, 11.91);
insert into MOV_PURCHASE_POSITIONS (ID, PURCHASENO, DELDATE_PLANNED, DELDATE_REAL) values (1, 2009111001, '2009-11-20', '2009-11-21');
insert into MOV_PURCHASE_POSITIONS (ID, PURCHASENO, DELDATE_PLANNED) values (2, 2009111001, '2009-11-22');
insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP, LASTEXEC) values (1, 2, 31, 1, '2009-10-12');
insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP, LASTEXEC) values (2, 2, 15, 12, '2009-11-15');
insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP, LASTEXEC, END_DATE) values (3, 2, 1, 1, '2009-11-01', '2009-11-05');
insert into MOV_PURCHASE_ADVICES (ID, LASTPURCHASEDATE) values (1, '2009-11-01');
insert into MOV_STOCKMOVEMENTS (ID, MOVDATE) values (1, '2009-11-02');
update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (46, '0') matching (ID);
)";

// Gives each test the filled database and German settings, plus the snapshot helpers used for the
// comparisons.
class DemodatenTest : public core_testing::ClientDatenbankTest
{
protected:
    // The base class must run first, because the inserts need its database. German rates are the
    // default here so that tests about dates and numbers see unchanged amounts.
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before any SQL runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QString::fromUtf8(Beispieldaten));
        einstellungen("D", "19", "7");
    }
    // Rates are passed as text so that a test can choose the decimal sign: both "7,6" and "7.6"
    // must be understood. The values stay in the settings file until the next call overwrites
    // them.
    static void einstellungen(const char* land, const char* vat1, const char* vat2)
    {
        const QString sys = QStringLiteral("System Configuration");
        WriteINI(ProgrammEinstellungsDatei(), sys, QStringLiteral("Country"), QString::fromUtf8(land));
        WriteINI(ProgrammEinstellungsDatei(), sys, QStringLiteral("VAT1Percent"), QString::fromUtf8(vat1));
        WriteINI(ProgrammEinstellungsDatei(), sys, QStringLiteral("VAT2Percent"), QString::fromUtf8(vat2));
    }

    // "TABLE.COLUMN.ID" -> value, of the committed data
    template<class Liste> QMap<QString, QVariant> abzug(const Liste& liste) const
    {
        QMap<QString, QVariant> out;
        // A separate connection cannot see uncommitted work of the connection under test, so a
        // shift that forgot its commit would show up as unchanged data.
        auto c = zweiteVerbindung();
        for (const auto& t : liste) {
            fb::Cursor q(*c);
            q.setSql(QStringLiteral("select ID, %1 from %2")
                         .arg(QString::fromLatin1(t.spalten), QString::fromLatin1(t.tabelle)));
            // Field 0 is the row's ID and ends up in the key. NULL is stored as an empty QVariant
            // under its key, so a row with NULL still differs from a row that is gone.
            for (q.open(); !q.eof(); q.next())
                for (int i = 1; i < q.fieldCount(); ++i)
                    out.insert(QStringLiteral("%1.%2.%3")
                                   .arg(QString::fromLatin1(t.tabelle), q.fields(i).fieldName())
                                   .arg(q.fields(0).asInteger()),
                        q.fields(i).isNull() ? QVariant() : q.fields(i).value());
        }
        // Ends the reading transaction; the cursors are already closed by then, as each lives only
        // for one pass of the loop.
        c->defaultTransaction().commit();
        return out;
    }
    // The two lists share tables but no column, so merging them overwrites no entry.
    QMap<QString, QVariant> alles() const
    {
        QMap<QString, QVariant> m = abzug(Datumsspalten);
        m.insert(abzug(Weitere));
        return m;
    }
    // Takes a fresh snapshot on each call. An unknown key gives an empty QVariant, not an error,
    // so the key must match table, column and ID exactly.
    QVariant wert(const QString& schluessel) const { return alles().value(schluessel); }
};

// The columns are a mix of DATE and TIMESTAMP; this reduces both to the day, so one comparison
// serves for all of them.
QDate datumVon(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

} // namespace

TEST(VorgaengeNummerieren, DateAndCounter)
{
    // The counter's two digits are appended to the date as yyyymmdd: 20100305 and "03" give
    // 2010030503. The leading zero matters, since without it the number would be one digit short.
    EXPECT_EQ(uDemodatenAnpassen::VorgaengeNummerieren("03", QDate(2010, 3, 5)), 2010030503);
    EXPECT_EQ(uDemodatenAnpassen::VorgaengeNummerieren("17", QDate(2009, 12, 31)), 2009123117);
}

// Runs the shift once with German settings and checks dates, numbers, series and amounts, then
// runs it again to show that it happens only once.
TEST_F(DemodatenTest, EveryDateMovesAndNumbersFollow)
{
    const QMap<QString, QVariant> vorher = abzug(Datumsspalten);
    const QMap<QString, QVariant> weitereVorher = abzug(Weitere);
    {
        ui::test::MessageScript keineMeldung;
        EXPECT_EQ(uDemodatenAnpassen::DatenAnpassen(Heute), 1);
    }
    const QMap<QString, QVariant> nachher = abzug(Datumsspalten);
    // Equal keys mean that no row was added or lost, so the loop can look up each old key in the
    // new snapshot.
    ASSERT_EQ(nachher.keys(), vorher.keys());
    for (auto it = vorher.begin(); it != vorher.end(); ++it) {
        const QVariant neu = nachher.value(it.key());
        if (it->isNull()) {
            EXPECT_TRUE(neu.isNull()) << it.key().toStdString();
            continue;
        }
        ASSERT_FALSE(neu.isNull()) << it.key().toStdString();
        EXPECT_EQ(datumVon(neu), datumVon(*it).addDays(N)) << it.key().toStdString();
        // Timestamps move by whole days and keep their time: the appointment of 20 November at
        // 09:00 lands on 10 March, still at 09:00.
        if (it->metaType().id() == QMetaType::QDateTime) {
            EXPECT_EQ(neu.toDateTime().time(), it->toDateTime().time()) << it.key().toStdString();
        }
    }

    // The expected numbers come from each document's own moved date, not from today's. Invoice 2
    // of 1 October 2009 moves to 19 January 2010 and becomes 2010011901; the purchase of 10
    // November moves to 28 February and becomes 2010022801. Positions must show the same number as
    // their document.
    const QMap<QString, QVariant> w = abzug(Weitere);
    const struct
    {
        const char* schluessel;
        qint64 nummer;
    } nummern[] = {
        { "MOV_ORDERS.ORDERNO.1", 2010030503 },
        { "MOV_ORDERS.ORDERNO.2", 2010030502 },
        { "MOV_ORDERS_POSITIONS.ORDERNO.1", 2010030503 },
        { "MOV_ORDERS_POSITIONS.ORDERNO.2", 2010030502 },
        { "MOV_DELIVERIES_POSITIONS.ORDERNO.1", 2010030503 },
        { "MOV_INVOICES_POSITIONS.ORDERNO.1", 2010030503 },
        { "MOV_DELIVERIES.DELNO.1", 2010030601 },
        { "MOV_INVOICES_POSITIONS.DELNO.1", 2010030601 },
        { "MOV_INVOICES.INVNO.1", 2010030501 },
        { "MOV_INVOICES.INVNO.2", 2010011901 },
        { "MOV_PURCHASE.PURCHASENO.1", 2010022801 },
        { "MOV_PURCHASE_POSITIONS.PURCHASENO.1", 2010022801 },
        { "MOV_PURCHASE_POSITIONS.PURCHASENO.2", 2010022801 },
        { "SYS_OPTIONS.OPTIONVALUE.46", 1 },
    };
    for (const auto& z : nummern)
        EXPECT_EQ(w.value(QString::fromLatin1(z.schluessel)).toLongLong(), z.nummer) << z.schluessel;

    // the next date of each series from its moved last date: the last day of February, a
    // year's step, and an end date before the result
    EXPECT_EQ(datumVon(w.value("MOV_INVOICES_SERIES.NEXTEXEC.1")), QDate(2010, 2, 28));
    // Series 1 above moved from 12 October to 30 January, and one month on, day 31 is cut to 28
    // February. Series 2 moved to 5 March 2010; twelve months on, its day 15 gives 15 March 2011.
    EXPECT_EQ(datumVon(w.value("MOV_INVOICES_SERIES.NEXTEXEC.2")), QDate(2011, 3, 15));
    // The last date moves to 19 February 2010, so the next would be 1 March, but the end date has
    // moved to 23 February. The series is over and gets no next date.
    EXPECT_TRUE(w.value("MOV_INVOICES_SERIES.NEXTEXEC.3").isNull());

    // Germany: no amount changes
    for (const char* betrag : { "MOV_ORDERS.TOTALGROSS.1", "MOV_INVOICES.TOTALGROSS.1", "MOV_PAYMENTS.AMOUNT.1",
             "MOV_PAYMENTS.AMOUNT.2", "MOV_PURCHASE.TOTALGROSS.1", "MOV_INVOICES.VAT1PERC.1" })
        EXPECT_EQ(w.value(betrag), weitereVorher.value(betrag)) << betrag;

    // a second login changes nothing
    const QMap<QString, QVariant> einmal = alles();
    {
        ui::test::MessageScript keineMeldung;
        // Today is 20 days later here, so a second shift would move everything by 20 days; option
        // 46 is now 1 and prevents it. The result is still 1, as having nothing to do counts as
        // success.
        EXPECT_EQ(uDemodatenAnpassen::DatenAnpassen(Heute.addDays(20)), 1);
    }
    EXPECT_EQ(alles(), einmal);
}

// Covers the two cases in which the data must stay untouched: another database number, where the
// call still succeeds, and an error, where it returns 0.
TEST_F(DemodatenTest, OnlyTheSampleDatabaseAndAFailureLeavesItAsItWas)
{
    const QMap<QString, QVariant> vorher = alles();
    // a firm's database is never shifted
    AktuelleDatenbankNummer = 3;
    {
        ui::test::MessageScript keineMeldung;
        EXPECT_EQ(uDemodatenAnpassen::DatenAnpassen(Heute), 1);
    }
    EXPECT_EQ(alles(), vorher);

    // a step failing halfway through takes back the steps before it
    AktuelleDatenbankNummer = 0;
    // The trigger makes each update of a MOV_PURCHASE row fail with a known text. The terminator
    // is switched to ^ because the trigger body itself contains semicolons.
    sql("create exception E_DEMO_TEST 'Bestellung gesperrt';\n"
        "set term ^ ;\n"
        "create trigger T_DEMO_TEST for MOV_PURCHASE before update as begin exception E_DEMO_TEST; end ^\n"
        "set term ; ^\n");
    {
        ui::test::MessageScript meldung;
        meldung.expect("Daten in MOV_PURCHASE anpassen: ", ui::Ok);
        EXPECT_EQ(uDemodatenAnpassen::DatenAnpassen(Heute), 0);
        // Has to be fatal, because front() on an empty list is undefined.
        ASSERT_EQ(meldung.shown().size(), 1);
        EXPECT_TRUE(meldung.shown().front().text.contains("Bestellung gesperrt"))
            << meldung.shown().front().text.toStdString();
    }
    EXPECT_EQ(alles(), vorher);
    // The marker is taken back together with the data, so a later start can try the shift again.
    EXPECT_EQ(wert("SYS_OPTIONS.OPTIONVALUE.46").toString(), QStringLiteral("0"));
}

// Runs the shift once per country setting and checks how the amounts are recalculated from the net
// amount and the first VAT rate.
TEST_F(DemodatenTest, VatOfTheCountry)
{
    const struct
    {
        const char* land;
        const char* vat1;
        double brutto; // of invoice 1 and order 1: net 10.01
        double vat1Betrag;
        double vat1Perc;
    } cases[] = {
        { "CH", "7,6", 10.75, 0.76, 7.6 }, // 10.77076 cut down to 5 cents
        { "A", "7.6", 10.77, 0.76, 7.6 }, // no cut outside Switzerland
        { "D", "7,6", 11.91, 1.90, 19 }, // Germany: nothing changes
        { "", "", 11.91, 1.90, 19 }, // no country set: as shipped, German
    };
    for (const auto& c : cases) {
        // Each pass starts from the shipped amounts and an open marker. The dates are not reset:
        // after the first pass the newest invoice already lies on Heute, so the later passes show
        // that amounts are converted even when no day is left to move.
        sql("update MOV_INVOICES set TOTALGROSS = 11.91, VAT1 = 1.90, VAT1PERC = 19 where ID = 1;\n"
            "update MOV_ORDERS set TOTALGROSS = 11.91, VAT1 = 1.90, VAT1PERC = 19;\n"
            "update MOV_PURCHASE set TOTALGROSS = 11.91, VAT1 = 1.90, VAT1PERC = 19;\n"
            "update MOV_PAYMENTS set AMOUNT = 5.00 where ID = 1;\n"
            "update MOV_PAYMENTS set AMOUNT = 6.91 where ID = 2;\n"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (46, '0') matching (ID);\n");
        einstellungen(c.land, c.vat1, "2,5");
        {
            ui::test::MessageScript keineMeldung;
            ASSERT_EQ(uDemodatenAnpassen::DatenAnpassen(Heute), 1) << c.land;
        }
        const QMap<QString, QVariant> w = abzug(Weitere);
        EXPECT_DOUBLE_EQ(w.value("MOV_INVOICES.TOTALGROSS.1").toDouble(), c.brutto) << c.land;
        EXPECT_DOUBLE_EQ(w.value("MOV_INVOICES.VAT1.1").toDouble(), c.vat1Betrag) << c.land;
        EXPECT_DOUBLE_EQ(w.value("MOV_INVOICES.VAT1PERC.1").toDouble(), c.vat1Perc) << c.land;
        EXPECT_DOUBLE_EQ(w.value("MOV_ORDERS.TOTALGROSS.1").toDouble(), c.brutto) << c.land;
        // the quote keeps its amounts
        EXPECT_DOUBLE_EQ(w.value("MOV_ORDERS.TOTALGROSS.2").toDouble(), 11.91) << c.land;
        // The purchase has the same net of 10.01 as the invoice and so ends at the same gross,
        // including the Swiss cut to 10.75.
        EXPECT_DOUBLE_EQ(w.value("MOV_PURCHASE.TOTALGROSS.1").toDouble(), c.vat1Perc == 19 ? 11.91 : c.brutto)
            << c.land;
        // the fully paid invoice's two payments sum to its new gross, scaled
        const double z1 = w.value("MOV_PAYMENTS.AMOUNT.1").toDouble();
        // The second payment is only checked through the sum: it has to take up the rounding
        // difference of the first.
        const double z2 = w.value("MOV_PAYMENTS.AMOUNT.2").toDouble();
        EXPECT_NEAR(z1 + z2, c.brutto, 1e-9) << c.land;
        // The first payment is scaled by new gross over old gross and rounded to cents. For
        // Switzerland 5.00 * 10.75 / 11.91 gives 4.51, which leaves 6.24 for the second.
        EXPECT_NEAR(z1, c.vat1Perc == 19 ? 5.00 : std::round(500.0 * c.brutto / 11.91) / 100.0, 1e-9) << c.land;
    }
}

// The newest invoice is the reference for the distance; without one there is nothing to measure
// from, and the dates must stay as they are.
TEST_F(DemodatenTest, WithoutInvoicesNothingMoves)
{
    // Rows that refer to an invoice are deleted before the invoices themselves.
    sql("delete from MOV_INVOICES_SERIES; delete from MOV_INVOICES_POSITIONS; delete from MOV_PAYMENTS;\n"
        "delete from MOV_INVOICES;\n");
    const QMap<QString, QVariant> vorher = abzug(Datumsspalten);
    {
        ui::test::MessageScript keineMeldung;
        EXPECT_EQ(uDemodatenAnpassen::DatenAnpassen(Heute), 1);
    }
    EXPECT_EQ(abzug(Datumsspalten), vorher);
    // The run still counts as done, so the marker is set even though no date moved.
    EXPECT_EQ(wert("SYS_OPTIONS.OPTIONVALUE.46").toString(), QStringLiteral("1"));
}
