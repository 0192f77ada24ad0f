// Recurring invoices on the client database: the date rule, the next invoice of a series, the
// repair before a delete, the series' delete and the forecast. The series dialogs and the
// purchase proposals are fakes; the stored rows are read back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uRechnungSerie.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QStringList>

#include <stdexcept>

using namespace vorgang_test;

// Follows a recurring invoice from the bare date computation to generation, deletion and forecast
// on the database. The fixture has the engine deliver and invoice an order, then turns that
// invoice into the base of a series by SQL. Tests advance the series through erzeugen, which sets
// the engine's current day and requests the next invoice, and then compare the stored series row.
// The fake proposal service logs its calls in aufrufe and can be told to throw. Changed services
// and the user's group are put back in TearDown, and expected message boxes are scripted with
// their answers.
TEST(RechnungSerieDatumTest, TheNextDueDateFollowsTheCalendar)
{
    // expected dates as Python's calendar.monthrange gives the months' lengths
    struct Fall
    {
        // tag is the wanted day of the month and schritt the number of months to add. A month
        // without that day uses its last one, and the wanted day is kept for later: day 31 gives
        // 29.02.2024 and from there 31.03.2024 again.
        int tag, schritt;
        QDate vorher, ende;
        // 1 stands for a date found, 254 for a date past the end, 255 for unusable input: a day
        // outside 1 to 31, a step of 0 or no previous date.
        int ergebnis;
        QDate naechstes;
    };
    // Preset before the call. It has to survive a result of 255, while 254 replaces it with a null
    // date.
    const QDate unveraendert(2000, 1, 1);
    // The previous date counts by its month and year: day 1 with 12 months from 31.12.2023 gives
    // 01.12.2024. A step of 999 months is 83 years and 3 months, so 05.01.2024 leads to
    // 05.04.2107. An end equal to the computed date still allows it.
    const Fall faelle[] = {
        { 31, 1, QDate(2024, 1, 31), {}, 1, QDate(2024, 2, 29) },
        { 31, 1, QDate(2024, 2, 29), {}, 1, QDate(2024, 3, 31) },
        { 31, 1, QDate(2023, 1, 31), {}, 1, QDate(2023, 2, 28) },
        { 30, 1, QDate(2023, 1, 15), {}, 1, QDate(2023, 2, 28) },
        { 30, 1, QDate(2023, 2, 28), {}, 1, QDate(2023, 3, 30) },
        { 29, 1, QDate(2024, 1, 5), {}, 1, QDate(2024, 2, 29) },
        { 15, 3, QDate(2023, 11, 15), {}, 1, QDate(2024, 2, 15) },
        { 1, 12, QDate(2023, 12, 31), {}, 1, QDate(2024, 12, 1) },
        { 5, 999, QDate(2024, 1, 5), {}, 1, QDate(2107, 4, 5) },
        { 15, 3, QDate(2023, 11, 15), QDate(2024, 2, 1), 254, QDate() },
        { 15, 3, QDate(2023, 11, 15), QDate(2024, 2, 15), 1, QDate(2024, 2, 15) },
        { 0, 1, QDate(2024, 1, 31), {}, 255, unveraendert },
        { 32, 1, QDate(2024, 1, 31), {}, 255, unveraendert },
        { 15, 0, QDate(2024, 1, 31), {}, 255, unveraendert },
        { 15, 1, QDate(), {}, 255, unveraendert },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(
            QStringLiteral("D %1 S %2 from %3").arg(f.tag).arg(f.schritt).arg(f.vorher.toString()).toStdString());
        QDate naechstes = unveraendert;
        EXPECT_EQ(RechnungSerieNaechstesDatum(f.tag, f.schritt, naechstes, f.vorher, f.ende), f.ergebnis);
        EXPECT_EQ(naechstes, f.naechstes);
    }
}

// GoogleTest builds a new fixture object for each test, so the call log, the flags and gefragt
// start afresh.
class RechnungSerieTest : public KopfTest
{
protected:
    static constexpr int Serie = 31;

    void SetUp() override
    {
        KopfTest::SetUp();
        // A skip or fatal failure in the base SetUp merely returns from that function. Without
        // this check the inserts would run although the base fixture is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // the base: order 8501 delivered and invoiced completely, dated 31.01.2026, paid by direct
        // debit, due monthly at the month's end from 28.02.2026
        sql(QStringLiteral(
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, DELDATE, CUSTID, CUSTKIND, NAME1, "
            "PAYCONDITION, ORDERDELSTATE, LOCATION) values (8501, 8501, 2, '2026-01-31', '2026-01-31', 501, 1, "
            "'Kunde GmbH', 12, 0, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTDESCR, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
            "DELINPUTAMOUNT, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, PURCHASEPRICE, VATCODE, TOTALNET, "
            "TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, TOTALGROSSPROFIT) values (8511, 8501, 8501, 1, 'Wartung', 2, "
            "2, 0, 0, 10, 10, 11.9, 11.9, 6, 1, 20, 20, 23.8, 23.8, 8);"));
        // The engine makes the note and the invoice itself, so quantities and links agree and the
        // invoice counts as 1:1, which generation demands of a base.
        const int lieferschein = AuftragKomplettlieferung(8501, false, false, nullptr, false);
        ASSERT_GT(lieferschein, 0);
        basis = LieferscheinKomplettrechnung(lieferschein, false, nullptr, 1, 0);
        ASSERT_GT(basis, 0);
        // The links run both ways: the invoice names itself as base and carries the series ID, the
        // series names the invoice in INVID and, before the first run, in LASTINVID. The invoice
        // date is fixed because the repair after a delete falls back to it. NEXTEXEC is 28.02.
        // since February has no day 31.
        sql(QStringLiteral("update MOV_INVOICES set INVDATE = '2026-01-31', INVID_SERIESBASE = ID, SERIESID = %2, "
                           "CUSTACCNAME = 'Kunde GmbH', CUSTACCNO = 'AT11', BANKNAME = 'Bank Graz', BANKCODE = 'BG', "
                           "BANKINGDESC1 = 'Abo', BANKINGDESC2 = 'monatlich' where ID = %1;"
                           "insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP, LASTEXEC, LASTINVID, "
                           "NEXTEXEC) values (%2, %1, 31, 1, '2026-01-31', %1, '2026-02-28');")
                .arg(basis)
                .arg(Serie));
        vorher_ = VorgaengeDienste();
        // Logs whether the run wants the user to be asked, but not the order number, which differs
        // from run to run. The entry is made before the exception, so a failing call is logged
        // too.
        VorgaengeDienste().BestellVorschlagAusAuftragErzeugen = [this](int auftrag, fb::Transaction&, bool fragen) {
            aufrufe << QStringLiteral("vorschlaege %1").arg(fragen);
            if (vorschlagFehler)
                throw std::runtime_error("Vorschlag fehlgeschlagen");
            return auftrag > 0 ? vorschlagErgebnis : 0;
        };
        gruppe_ = Global->User->Group;
        // Group 20 is allowed to delete a series; the delete test lowers it to 19 to be refused.
        Global->User->Group = 20;
    }
    void TearDown() override
    {
        Global->User->Group = gruppe_;
        // The fake holds a pointer to this fixture, so it has to be taken out before the object is
        // destroyed.
        VorgaengeDienste() = vorher_;
        DataModuleVorgangsFunktionenFreigeben();
        KopfTest::TearDown();
    }
    // Counts committed rows, as the reading attachment does not see the engine's open transaction.
    int anzahl(const QString& tabelle) const { return zahl(QStringLiteral("select count(*) from %1").arg(tabelle)); }
    QVariantMap serie() const
    {
        return zeile(QStringLiteral("select * from MOV_INVOICES_SERIES where ID = %1").arg(Serie));
    }
    QVariantMap rechnung(int id) const
    {
        return zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(id));
    }
    // the next invoice of the series, made on the day heute for the due date
    int erzeugen(const QDate& heute, const QDate& faellig)
    {
        // Captured by value, because the function outlives this call and the parameter does not.
        // The day stays set for later engine calls until it is replaced.
        engine().Heute = [heute] { return heute; };
        int neu = 0;
        // EXPECT and not ASSERT, as a fatal assertion cannot be used in a function that returns a
        // value. After a failure the caller gets whatever neu holds, 0 if nothing was made.
        EXPECT_EQ(RechnungSerieNaechstenVorgangErzeugen(basis, Serie, neu, faellig, gefragt), 1);
        return neu;
    }

    int basis = 0;
    // Handed to each generation by reference, so one run's answer carries over to the next.
    bool gefragt = false;
    int vorschlagErgebnis = 1;
    bool vorschlagFehler = false;
    QStringList aufrufe;
    TVorgaengeDienste vorher_;
    int gruppe_ = 0;
};

TEST_F(RechnungSerieTest, TheNextInvoiceIsLinkedAndTheSeriesAdvancedInOneCommit)
{
    const int erste = erzeugen(QDate(2026, 3, 2), QDate(2026, 2, 28));
    ASSERT_GT(erste, basis);
    // The run is two days late: the invoice is dated on the day of the run, while
    // DESIRED_SERIESEXECDATE keeps the due date. The bank details come from the base invoice.
    pruefen(rechnung(erste),
        { { "INVID_SERIESBASE", basis }, { "DESIRED_SERIESEXECDATE", QDate(2026, 2, 28) }, { "SERIESID", Serie },
            { "CUSTACCNAME", "Kunde GmbH" }, { "CUSTACCNO", "AT11" }, { "BANKNAME", "Bank Graz" }, { "BANKCODE", "BG" },
            { "BANKINGDESC1", "Abo" }, { "BANKINGDESC2", "monatlich" }, { "INVDATE", QDate(2026, 3, 2) },
            { "TOTALNET", 20 } });
    // The next date is counted from the due date 28.02., which gives 31.03. Counted from the run
    // on 02.03. it would be 30.04. and March would be left out.
    pruefen(serie(), { { "LASTEXEC", QDate(2026, 3, 2) }, { "LASTINVID", erste }, { "NEXTEXEC", QDate(2026, 3, 31) } });
    // the base invoice's order is untouched; a new order, note and invoice exist
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), 2);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 2);

    // the run asks for proposals until they were made once
    const int zweite = erzeugen(QDate(2026, 3, 31), QDate(2026, 3, 31));
    pruefen(serie(), { { "LASTINVID", zweite }, { "NEXTEXEC", QDate(2026, 4, 30) } });
    // The first run passes true for asking. The fake then reports 1, and the second run passes
    // false.
    EXPECT_EQ(aufrufe, (QStringList { QStringLiteral("vorschlaege 1"), QStringLiteral("vorschlaege 0") }));

    // an end date: the due date equal to it is still generated, then the series has ended
    sql(QStringLiteral("update MOV_INVOICES_SERIES set END_DATE = '2026-05-31' where ID = %1").arg(Serie));
    erzeugen(QDate(2026, 4, 30), QDate(2026, 4, 30));
    // 31.05. equals the end date, so it still stands as the next due date.
    pruefen(serie(), { { "NEXTEXEC", QDate(2026, 5, 31) } });
    erzeugen(QDate(2026, 5, 31), QDate(2026, 5, 31));
    // The following date would be 30.06., past the end. The series row remains, with an empty
    // NEXTEXEC.
    pruefen(serie(), { { "NEXTEXEC", QVariant() } });
}

TEST_F(RechnungSerieTest, AFailedGenerationLeavesNothing)
{
    const int auftraege = anzahl(QStringLiteral("MOV_ORDERS")),
              lieferscheine = anzahl(QStringLiteral("MOV_DELIVERIES")),
              rechnungen = anzahl(QStringLiteral("MOV_INVOICES"));
    // The whole row is kept, so a change in a single column shows up at the end.
    const QVariantMap vorher = serie();
    int neu = 0;
    {
        // a failure after the complete invoice and its link
        vorschlagFehler = true;
        ui::test::MessageScript boxen;
        // The exception does not reach the caller: its text appears in a message box and the call
        // returns 255.
        boxen.expect(QStringLiteral("Vorschlag fehlgeschlagen"), ui::Ok);
        EXPECT_EQ(RechnungSerieNaechstenVorgangErzeugen(basis, Serie, neu, QDate(2026, 2, 28), gefragt), 255);
    }
    {
        // a base that is no longer 1:1
        vorschlagFehler = false;
        // The order and the note have 2 pieces; with 1 on the invoice the three no longer match.
        sql(QStringLiteral("update MOV_INVOICES_POSITIONS set AMOUNT = 1 where INVID = %1").arg(basis));
        ui::test::MessageScript boxen;
        boxen.expect(
            QStringLiteral("Diese Basis-Rechnung ist keine 1:1 Rechnung und kann daher nicht verwendet werden!"),
            ui::Ok);
        EXPECT_EQ(RechnungSerieNaechstenVorgangErzeugen(basis, Serie, neu, QDate(2026, 2, 28), gefragt), 255);
    }
    // The new ID is not handed out, even though the first failure struck after the invoice had
    // been created.
    EXPECT_EQ(neu, 0);
    // The fake threw before it could report a result, so a later run would still ask.
    EXPECT_FALSE(gefragt);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), auftraege);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), lieferscheine);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), rechnungen);
    EXPECT_EQ(serie(), vorher);
}

TEST_F(RechnungSerieTest, DeletingAnInvoiceOfTheSeriesRepairsIt)
{
    const int erste = erzeugen(QDate(2026, 3, 2), QDate(2026, 2, 28));
    const int zweite = erzeugen(QDate(2026, 3, 31), QDate(2026, 3, 31));
    ui::test::MessageScript boxen;

    // the latest: back to its due date and to the one before
    ASSERT_EQ(RechnungLoeschen(zweite, nullptr, false), 1);
    // LASTEXEC returns to the day erste was made. NEXTEXEC takes the due date of the deleted
    // invoice, so that period can be invoiced again.
    pruefen(serie(), { { "LASTEXEC", QDate(2026, 3, 2) }, { "LASTINVID", erste }, { "NEXTEXEC", QDate(2026, 3, 31) } });

    // an older one changes nothing
    const int dritte = erzeugen(QDate(2026, 3, 31), QDate(2026, 3, 31));
    const QVariantMap vorher = serie();
    // LASTINVID now names dritte, so removing erste leaves the series nothing to set back.
    ASSERT_EQ(RechnungLoeschen(erste, nullptr, false), 1);
    EXPECT_EQ(serie(), vorher);

    // the only one left: back to the base invoice
    ASSERT_EQ(RechnungLoeschen(dritte, nullptr, false), 1);
    // LASTEXEC comes from the date of the base invoice, LASTINVID is the base again. NEXTEXEC is
    // the due date of dritte, 31.03., not 28.02., although the invoice for February is gone as
    // well.
    pruefen(
        serie(), { { "LASTEXEC", QDate(2026, 1, 31) }, { "LASTINVID", basis }, { "NEXTEXEC", QDate(2026, 3, 31) } });

    // the base itself: the series goes, the generated invoices lose their links
    const int vierte = erzeugen(QDate(2026, 3, 31), QDate(2026, 3, 31));
    ASSERT_EQ(RechnungLoeschen(basis, nullptr, false), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES_SERIES")), 0);
    // The generated invoice itself stays; just its three series columns are emptied.
    pruefen(rechnung(vierte),
        { { "INVID_SERIESBASE", QVariant() }, { "SERIESID", QVariant() }, { "DESIRED_SERIESEXECDATE", QVariant() } });
}

TEST_F(RechnungSerieTest, ASeriesIsDeletedOnlyWhenAllowedAndConfirmed)
{
    const int erste = erzeugen(QDate(2026, 3, 2), QDate(2026, 2, 28));
    {
        ui::test::MessageScript boxen;
        boxen.expect(
            QStringLiteral("Soll die ausgewählte Abo-Rechnung Serieninformation wirklich gelöscht werden?"), ui::No);
        // Answering No gives 0, the same result as a refusal for lack of rights.
        EXPECT_EQ(RechnungSerieLoeschen(Serie, nullptr, true), 0);
        Global->User->Group = 19;
        boxen.expect(QStringLiteral("Sie haben keine Berechtigung"), ui::Ok);
        // The right is checked even though the question is switched off by the last argument.
        EXPECT_EQ(RechnungSerieLoeschenZuRechnung(basis, nullptr, false), 0);
        Global->User->Group = 20;
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES_SERIES")), 1);
    {
        ui::test::MessageScript boxen;
        boxen.expect(
            QStringLiteral("Soll die Abo-Rechnung Serieninformation der Rechnung wirklich gelöscht werden?"), ui::Yes);
        // Here the series is found through its base invoice, whose links are cleared along with
        // it.
        EXPECT_EQ(RechnungSerieLoeschenZuRechnung(basis, nullptr, true), 1);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES_SERIES")), 0);
    pruefen(rechnung(basis), { { "INVID_SERIESBASE", QVariant() }, { "SERIESID", QVariant() } });
    // the generated invoice keeps its links
    pruefen(rechnung(erste), { { "INVID_SERIESBASE", basis }, { "SERIESID", Serie } });

    // by series ID, in the caller's transaction, which is left to the caller
    sql(QStringLiteral("insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP) values (32, %1, 1, 1);"
                       "update MOV_INVOICES set INVID_SERIESBASE = ID, SERIESID = 32 where ID = %1")
            .arg(basis));
    fb::Transaction& t = engine().IB_TransactionVorgang;
    EXPECT_EQ(RechnungSerieLoeschen(32, &t, false), 1);
    // The call has deleted the row inside the given transaction but not committed, so the separate
    // attachment still counts 1. After the commit below it counts 0.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES_SERIES")), 1);
    t.commit();
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES_SERIES")), 0);
}

TEST_F(RechnungSerieTest, TheDialogsAreCalledForA1to1InvoiceOnly)
{
    QStringList dialoge;
    // The fakes write to a list local to this test and stay installed until TearDown, so they must
    // not be called after the body has ended.
    VorgaengeDienste().VorgangSerieNeu = [&](int id, fb::Transaction*) {
        dialoge << QStringLiteral("neu %1").arg(id);
        return 1;
    };
    VorgaengeDienste().VorgangSerieBearbeiten = [&](int id, fb::Transaction*) {
        dialoge << QStringLiteral("bearbeiten %1").arg(id);
        return 0;
    };
    // The dialog for a new series gets the invoice ID, the one for editing gets the ID of the
    // series found through the invoice. Their results are passed on: 1 here, 0 as false below.
    EXPECT_EQ(RechnungSerieErstellen(basis), 1);
    EXPECT_FALSE(RechnungSerieBearbeiten(basis));
    EXPECT_EQ(
        dialoge, (QStringList { QStringLiteral("neu %1").arg(basis), QStringLiteral("bearbeiten %1").arg(Serie) }));

    // 1 piece against 2 on the order breaks the 1:1 rule. The refusal comes before the dialog, so
    // the list keeps its two entries.
    sql(QStringLiteral("update MOV_INVOICES_POSITIONS set AMOUNT = 1 where INVID = %1").arg(basis));
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("kann daher nicht als Abo-Rechnung verwendet werden!"), ui::Ok);
    EXPECT_EQ(RechnungSerieErstellen(basis), 255);
    EXPECT_EQ(dialoge.size(), 2);
}

TEST_F(RechnungSerieTest, TheForecastAddsTheBaseTotalsPerDueDate)
{
    const QVariantMap b = rechnung(basis);
    const double netto = b.value(QStringLiteral("TOTALNET")).toDouble();
    const double rohgewinn = b.value(QStringLiteral("GROSSPROFIT")).toDouble();
    // With a total of 0 the expected sums would be 0 for every number of due dates, and the cases
    // would prove nothing.
    ASSERT_GT(netto, 0);
    // The doubled quote is SQL's way of writing one, so D'Or is stored. The forecast is later
    // given the plain text and has to cope with the quote itself.
    sql(QStringLiteral("update MOV_INVOICES set COUNTRY = 'D''Or', ORDERCATEGORY = 4 where ID = %1").arg(basis));
    struct Fall
    {
        const char* name;
        QString land;
        int kategorie;
        QDate start, ende;
        int faelligkeiten;
    };
    // The due dates are 28.02., 31.03. and 30.04. The window includes its last day, so up to
    // 30.04. there are three, from 01.03. two, and up to 27.02. none. An empty country and
    // category 0 do not filter, since the base with D'Or and 4 still counts.
    const Fall faelle[] = {
        { "before NEXTEXEC", {}, 0, QDate(2026, 1, 1), QDate(2026, 2, 27), 0 },
        { "three due dates", {}, 0, QDate(2026, 2, 1), QDate(2026, 4, 30), 3 },
        { "starting after the first", {}, 0, QDate(2026, 3, 1), QDate(2026, 4, 30), 2 },
        { "country with a quote", QStringLiteral("D'Or"), 4, QDate(2026, 2, 1), QDate(2026, 4, 30), 3 },
        { "another country", QStringLiteral("A"), 0, QDate(2026, 2, 1), QDate(2026, 4, 30), 0 },
        { "another category", {}, 5, QDate(2026, 2, 1), QDate(2026, 4, 30), 0 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Preset to -1 to show that the sums are set to 0 when nothing falls due.
        double n = -1, r = -1;
        EXPECT_EQ(SerienSummenHolen(nullptr, f.land, f.kategorie, f.start, f.ende, n, r), 1);
        EXPECT_DOUBLE_EQ(n, f.faelligkeiten * netto);
        EXPECT_DOUBLE_EQ(r, f.faelligkeiten * rohgewinn);
    }
    // a series that ends stops adding
    sql(QStringLiteral("update MOV_INVOICES_SERIES set END_DATE = '2026-03-31' where ID = %1").arg(Serie));
    double n = 0, r = 0;
    EXPECT_EQ(SerienSummenHolen(nullptr, {}, 0, QDate(2026, 2, 1), QDate(2026, 12, 31), n, r), 1);
    // 28.02. and 31.03. count, the latter being the end date itself. Without an end the window up
    // to December would hold eleven due dates.
    EXPECT_DOUBLE_EQ(n, 2 * netto);
}
