// The data rules of the tax forms: the save rules and change rules, the new-row defaults,
// the filling of the pre-return and the profit statement from the booking records, and the
// refusal of a year without forms.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/bookkeeping/taxforms/tests/SteuerTestDatenbank.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungenDM.h"

#include <gtest/gtest.h>

namespace {

const QDate kJanuar(2006, 1, 1), kJanuarEnde(2006, 1, 31);

// the committed value as a number, "null" for NULL
QString text(const QVariant& v)
{
    return v.isValid() ? QString::number(v.toDouble(), 'f', 2) : QStringLiteral("null");
}

// Gives the tests a way to send values through the data module's own save rules, and to read the
// committed result as text with two decimals, where NULL can be told apart from 0.
class SteuerVordruckeTest : public SteuerTest
{
protected:
    // opens the row in a data module, sets the values, saves and commits
    void speichern(int id, const std::vector<std::pair<const char*, QVariant>>& werte)
    {
        TDataModuleSteuerVordrucke dm;
        dm.FirmaUndFinanzamtLesen();
        dm.Oeffnen(TSteuerTabelle::USTVA, id);
        fb::Query& q = dm.IBOQueryUSTVA();
        q.edit();
        for (const auto& [feld, wert] : werte)
            q.fieldByName(QLatin1String(feld)).setValue(wert);
        // The derived totals are not set here; the data module computes them in the course of this
        // save. Closing and committing have to follow, because ustva reads over another connection
        // and would otherwise not see the row's new values.
        q.post();
        dm.Schliessen();
        dm.IB_TransactionSteuerVordrucke().commit();
    }
    QString ustva(int id, const char* feld) const
    {
        return text(wert(QStringLiteral("MOV_TAX_USTVA"), id, QLatin1String(feld)));
    }
};

TEST_F(SteuerVordruckeTest, SaveRuleOfThePreReturnComputesTheFormAndEmptiesZeros)
{
    struct Fall
    {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> eingabe;
        std::vector<std::pair<const char*, const char*>> erwartet;
    };
    // The second case, traced: the taxes are 160.00 and 7.00, then 1.60 and 0.70 on the two bases
    // of 10, and 1.50 typed in V_36, together 170.80 in Z_43. V_53 adds 2 for 172.80; V_66 and
    // V_59 take off 50.25 and 1 for 121.55; V_69 adds 3 for 124.55; V_39 takes off 100, which
    // leaves 24.55 in V_83.
    const Fall faelle[] = {
        { "box 51 of 2000 euros", { { "V_51", 2000 } },
            { { "V_51", "2000.00" }, { "Z_27", "320.00" }, { "Z_43", "320.00" }, { "Z_53", "320.00" },
                { "Z_62", "320.00" }, { "Z_65", "320.00" }, { "V_83", "320.00" } } },
        { "every line of the calculation",
            { { "V_51", 1000 }, { "V_86", 100 }, { "V_97", 10 }, { "V_93", 10 }, { "V_36", 1.5 }, { "V_53", 2 },
                { "V_66", 50.25 }, { "V_59", 1 }, { "V_69", 3 }, { "V_39", 100 } },
            { { "Z_27", "160.00" }, { "Z_28", "7.00" }, { "Z_35", "1.60" }, { "Z_36", "0.70" }, { "Z_43", "170.80" },
                { "Z_53", "172.80" }, { "Z_62", "121.55" }, { "Z_65", "124.55" }, { "V_83", "24.55" } } },
        { "zeros become null, the totals keep 0", { { "V_51", 0 }, { "V_86", 0 }, { "V_66", 0.0 }, { "V_39", 0.0 } },
            { { "V_51", "null" }, { "V_86", "null" }, { "V_66", "null" }, { "V_39", "null" }, { "Z_27", "null" },
                { "Z_28", "null" }, { "Z_43", "0.00" }, { "Z_62", "0.00" }, { "V_83", "0.00" }, { "V_10", "0.00" } } },
        { "a surplus stays negative", { { "V_66", 80 } },
            { { "Z_62", "-80.00" }, { "V_83", "-80.00" }, { "V_66", "80.00" } } },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A row of its own for the case, so that values saved by an earlier one cannot leak into
        // the totals.
        const int id = voranmeldung(kJanuar, kJanuarEnde, 2006);
        speichern(id, f.eingabe);
        for (const auto& [feld, erwartet] : f.erwartet)
            EXPECT_EQ(ustva(id, feld), QLatin1String(erwartet)) << feld;
    }
}

TEST_F(SteuerVordruckeTest, NewRowsTakeTheFirmAndItsTaxOffice)
{
    TDataModuleSteuerVordrucke dm;
    // Has to come before the row is appended: the defaults checked below are taken from the firm
    // and tax office read here.
    dm.FirmaUndFinanzamtLesen();
    dm.Oeffnen(TSteuerTabelle::USTVA, -1);
    fb::Query& q = dm.IBOQueryUSTVA();
    q.append();
    // The year is the one value the test supplies. Whatever else is found in the row afterwards
    // was put there by the data module or the database.
    q.fieldByName(QStringLiteral("TIMESLICE_YEAR")).setInteger(2006);
    q.post();
    // Read while the query is still open, since the ID is needed later to find the committed row.
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    dm.Schliessen();
    dm.IB_TransactionSteuerVordrucke().commit();
    auto s = [&](const char* f) { return wert(QStringLiteral("MOV_TAX_USTVA"), id, QLatin1String(f)).toString(); };
    EXPECT_EQ(s("TAXNO"), QStringLiteral("46/123/45678"));
    EXPECT_EQ(s("CO_NAME1"), QStringLiteral("Muster GmbH"));
    EXPECT_EQ(s("CO_NAME2"), QStringLiteral("Büro Nord"));
    EXPECT_EQ(s("CO_PHONE"), QStringLiteral("040 123456"));
    EXPECT_EQ(s("TO_NAME"), QStringLiteral("Hamburg-Mitte"));
    EXPECT_EQ(s("TO_ZIPCODE"), QStringLiteral("20095"));
    EXPECT_EQ(s("V_29"), QStringLiteral("0"));
    EXPECT_EQ(s("INSERTUSER"), QStringLiteral("0"));
}

// Covers two different moments: a tax amount follows its base as soon as the base is set, while
// the sums appear with the save.
TEST_F(SteuerVordruckeTest, AnnualReturnTaxFollowsItsBaseAndTotalsAreComputed)
{
    TDataModuleSteuerVordrucke dm;
    dm.FirmaUndFinanzamtLesen();
    dm.Oeffnen(TSteuerTabelle::USTEKL, -1);
    fb::Query& q = dm.IBOQueryUSTEKL();
    q.append();
    q.fieldByName(QStringLiteral("C_290_1")).setValue(1000);
    q.fieldByName(QStringLiteral("C_275_1")).setValue(100);
    q.fieldByName(QStringLiteral("D_320")).setValue(60.0);
    q.fieldByName(QStringLiteral("B_238")).setValue(0);
    // No save has happened yet, so these amounts come from the change of the base alone: 16 % of
    // 1000 and 7 % of 100.
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("C_290_2")).asDouble(), 160.0);
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("C_275_2")).asDouble(), 7.0);
    // a changed tax stays as typed until the base changes again
    q.fieldByName(QStringLiteral("C_290_2")).setValue(161.0);
    q.post();
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    dm.Schliessen();
    dm.IB_TransactionSteuerVordrucke().commit();
    auto w = [&](const char* f) { return text(wert(QStringLiteral("MOV_TAX_USTEKL"), id, QLatin1String(f))); };
    // The sum uses the typed 161 and not the computed 160: 161 + 7 = 168. Less the 60 of D_320
    // that gives 108 in F_816. The typed 0 in B_238 is stored as null.
    EXPECT_EQ(w("C_SUMME"), QStringLiteral("168.00"));
    EXPECT_EQ(w("D_SUMME"), QStringLiteral("60.00"));
    EXPECT_EQ(w("F_816"), QStringLiteral("108.00"));
    EXPECT_EQ(w("B_238"), QStringLiteral("null"));
    EXPECT_EQ(wert(QStringLiteral("MOV_TAX_USTEKL"), id, QStringLiteral("A_CO_NAME1")).toString(),
        QStringLiteral("Muster GmbH"));
}

TEST_F(SteuerVordruckeTest, PreReturnIsFilledFromTheBookingsOfItsPeriodAndChart)
{
    konto(1576, 2006, 66); // input tax: only on the ACCOUNTNO side
    konto(8400, 2006, 51); // revenue: only on the contra side
    konto(8401, 2007, 51); // the chart of another year plays no part
    konto(8300, 2006, 86); // accounts without bookings in the period
    buchung(QDate(2006, 1, 10), 1576, 1000, 100.00);
    buchung(QDate(2006, 1, 31), 1576, 1000, 90.00); // the last day belongs to the period
    buchung(QDate(2006, 2, 1), 1576, 1000, 500.00); // the next day does not
    buchung(QDate(2006, 1, 5), 10000, 8400, 1000.00);
    buchung(QDate(2006, 1, 6), 10000, 8400, 0.40);
    buchung(QDate(2006, 1, 7), 10000, 8401, 777.00);
    buchung(QDate(2006, 1, 8), 10000, 8300, 0.00);
    // The row fixes period and year: bookings count from the first to the last day of January, and
    // accounts are taken from the chart of 2006.
    const int id = voranmeldung(kJanuar, kJanuarEnde, 2006);
    // typed values: box 35 has no account, box 86's accounts have nothing in the period
    speichern(id, { { "V_35", 77 }, { "V_86", 55 } });

    // A second data module works on the saved row. The row must be open before the filling is
    // called, and the commit is needed for the checks to see its result.
    TDataModuleSteuerVordrucke dm;
    dm.Oeffnen(TSteuerTabelle::USTVA, id);
    dm.DatenAusBuchungenErmittelnUSTVA();
    dm.Schliessen();
    dm.IB_TransactionSteuerVordrucke().commit();
    // 100 and 90 are added; the 500 of the first of February stays out.
    EXPECT_EQ(ustva(id, "V_66"), QStringLiteral("190.00"));
    // The bookings come to 1000.40, but this box holds whole euros. The 777 on account 8401 are
    // missing because that account belongs to the chart of 2007.
    EXPECT_EQ(ustva(id, "V_51"), QStringLiteral("1000.00"));
    EXPECT_EQ(ustva(id, "Z_27"), QStringLiteral("160.00"));
    EXPECT_EQ(ustva(id, "V_35"), QStringLiteral("77.00"));
    // Box 86 has an account in the chart, so the typed 55 gives way to the booked sum, which is 0
    // and is stored as null. Box 35 has no account and keeps its 77.
    EXPECT_EQ(ustva(id, "V_86"), QStringLiteral("null"));
    // 160 of tax less 190 of input tax. The 77 in box 35 have no share in it.
    EXPECT_EQ(ustva(id, "V_83"), QStringLiteral("-30.00"));
}

TEST_F(SteuerVordruckeTest, ProfitStatementSumsBySectionAndSide)
{
    euerKonto(4900, 2006, 0, 3, 183); // an expense: contra minus own side gives -250
    euerKonto(8100, 2006, 0, 2, 102); // income booked the wrong way round: -80 stays
    euerKonto(4100, 2006, 0, 3, 100); // an expense booked as a refund: +80 stays
    euerKonto(1800, 2006, 1, 0, 0, 5, 122, 5, 122); // both sides to one box: added, not netted
    euerKonto(4200, 2007, 0, 3, 120); // another year's chart
    buchung(QDate(2006, 3, 1), 4900, 1200, 300.00);
    buchung(QDate(2006, 3, 2), 1200, 4900, 50.00);
    buchung(QDate(2006, 3, 3), 8100, 1200, 80.00);
    buchung(QDate(2006, 3, 4), 1200, 4100, 80.00);
    buchung(QDate(2006, 3, 5), 1800, 1200, 30.00);
    buchung(QDate(2006, 3, 6), 1200, 1800, 20.00);
    buchung(QDate(2006, 3, 7), 4200, 1200, 99.00);
    buchung(QDate(2007, 1, 1), 4900, 1200, 1000.00); // outside the year

    ui::test::MessageScript meldungen;
    fb::Transaction* t = nullptr;
    int id = 0;
    // Stands in for the viewer. It runs in the middle of the call below, while the global data
    // module exists, so transaction and ID are picked up here. Afterwards the pointer may only be
    // compared with null, not followed.
    SteuerVordruckeDienste().VordruckAnzeigen = [&](const QString& name) {
        EXPECT_EQ(name, QStringLiteral("EUER"));
        t = &DataModuleSteuerVordrucke->IB_TransactionSteuerVordrucke();
        id = DataModuleSteuerVordrucke->IBOQueryEUER().fieldByName(QStringLiteral("ID")).asInteger();
        return 1;
    };
    EXPECT_EQ(SteuerVordruckAnzeigen_EUER(1, true, 2006), 1);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(id, 1);
    auto w = [&](const char* f) { return text(wert(QStringLiteral("MOV_TAX_EUER"), 1, QLatin1String(f))); };
    // Own side 300, contra side 50: 50 - 300 = -250, printed as 250 because the expense section
    // turns a negative result round. The 1000 booked on the first of January 2007 are outside the
    // year.
    EXPECT_EQ(w("V_3_183"), QStringLiteral("250.00"));
    EXPECT_EQ(w("V_2_102"), QStringLiteral("-80.00"));
    EXPECT_EQ(w("V_3_100"), QStringLiteral("80.00"));
    // Here the sides are not set against each other: 30 from one and 20 from the other make 50.
    EXPECT_EQ(w("V_5_122"), QStringLiteral("50.00"));
    EXPECT_EQ(w("V_3_120"), QStringLiteral("null"));
    // The totals follow from the boxes above: income is -80, expenses are 250 + 80 = 330, and the
    // result is -80 - 330 = -410. The 50 in section 5 do not enter it.
    EXPECT_EQ(w("V_2_159"), QStringLiteral("-80.00"));
    EXPECT_EQ(w("V_3_199"), QStringLiteral("330.00"));
    EXPECT_EQ(w("V_3_119"), QStringLiteral("-410.00"));
    EXPECT_EQ(
        wert(QStringLiteral("MOV_TAX_EUER"), 1, QStringLiteral("V_1_NAME")).toString(), QStringLiteral("Muster GmbH"));
    EXPECT_EQ(wert(QStringLiteral("MOV_TAX_EUER"), 1, QStringLiteral("DATE_TO")).toDate(), QDate(2006, 12, 31));
}

TEST_F(SteuerVordruckeTest, ViewerResultDecidesWhetherChangesStay)
{
    konto(8400, 2006, 51);
    buchung(QDate(2006, 1, 5), 10000, 8400, 1000.00);
    const int id = voranmeldung(kJanuar, kJanuarEnde, 2006);
    // Results above 0 keep the changes, 0 and below discard them. The 2 shows that the sign
    // decides and not the exact value 1.
    for (int ergebnis : { 0, -1, 2, 1 }) {
        SCOPED_TRACE(ergebnis);
        SteuerVordruckeDienste().VordruckAnzeigen = [&](const QString&) {
            // The filling is already visible to the viewer through the shared query, although
            // whether it stays is decided afterwards by the returned number.
            EXPECT_EQ(DataModuleSteuerVordrucke->IBOQueryUSTVA().fieldByName(QStringLiteral("V_51")).asInteger(), 1000);
            return ergebnis;
        };
        // Empties the box before the call, so that a 1000 kept from the previous round cannot pass
        // for this round's result.
        sql(QStringLiteral("update MOV_TAX_USTVA set V_51 = null where ID = %1").arg(id));
        EXPECT_EQ(SteuerVordruckAnzeigen_USTVA(id, true), ergebnis);
        EXPECT_EQ(ustva(id, "V_51"), ergebnis > 0 ? QStringLiteral("1000.00") : QStringLiteral("null"));
        // The global data module lives for the length of one call and is gone afterwards whatever
        // the result was.
        EXPECT_EQ(DataModuleSteuerVordrucke, nullptr);
    }
    // a new profit statement stays only when the viewer is confirmed
    SteuerVordruckeDienste().VordruckAnzeigen = [](const QString&) { return 0; };
    // A cancelled statement has to take its newly created row with it, so the table is still
    // empty.
    EXPECT_EQ(SteuerVordruckAnzeigen_EUER(1, false, 2006), 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_EUER")), 0);
}

TEST_F(SteuerVordruckeTest, YearWithoutFormsIsRefusedAndNothingIsStored)
{
    // There is something to fill in for 2008, so the null in V_51 at the end comes from the
    // refusal and not from a lack of bookings.
    konto(8400, 2008, 51);
    buchung(QDate(2008, 1, 5), 10000, 8400, 1000.00);
    const int id = voranmeldung(QDate(2008, 1, 1), QDate(2008, 1, 31), 2008);
    bool angezeigt = false;
    SteuerVordruckeDienste().VordruckAnzeigen = [&](const QString&) {
        angezeigt = true;
        return 1;
    };
    {
        ui::test::MessageScript meldungen;
        // The same message is expected twice, once for the pre-return and once for the profit
        // statement.
        meldungen.expect(QStringLiteral("Für das Jahr 2008 steht kein Formular zur Verfügung."), ui::Ok);
        meldungen.expect(QStringLiteral("Für das Jahr 2008 steht kein Formular zur Verfügung."), ui::Ok);
        EXPECT_EQ(SteuerVordruckAnzeigen_USTVA(id, true), -1);
        EXPECT_EQ(SteuerVordruckAnzeigen_EUER(1, true, 2008), -1);
    }
    EXPECT_FALSE(angezeigt);
    EXPECT_EQ(ustva(id, "V_51"), QStringLiteral("null"));
    EXPECT_EQ(anzahl(QStringLiteral("MOV_TAX_EUER")), 0);
    // 2007 has no forms of its own either and does not fall back to those of 2006.
    EXPECT_EQ(FormularJahr(2007), nullptr);
    ASSERT_NE(FormularJahr(2006), nullptr);
    EXPECT_EQ(FormularJahr(2006)->SatzVoll, 16);
}

} // namespace

namespace {

// Uses plain TEST without the database fixture, because the two functions are called on the class
// and work from code and year alone.
TEST(Voranmeldungszeitraum, CodesGiveMonthsAndQuartersOfTheYear)
{
    struct Fall
    {
        int code, jahr;
        QDate von, bis;
        int monat, quartal;
        const char* titel;
    };
    // Codes up to 12 are months and 13 to 16 quarters: 14 is the second quarter and begins in
    // April. February is tried with 29 and 28 days. The last two rows lie outside the range: 0
    // gives nothing at all, 17 gives no dates but still the year as its title.
    const Fall faelle[] = {
        { 12, 2007, QDate(2007, 12, 1), QDate(2007, 12, 31), 12, 0, "Dezember 2007" },
        { 3, 2007, QDate(2007, 3, 1), QDate(2007, 3, 31), 3, 0, "März 2007" },
        { 2, 2008, QDate(2008, 2, 1), QDate(2008, 2, 29), 2, 0, "Februar 2008" },
        { 2, 2006, QDate(2006, 2, 1), QDate(2006, 2, 28), 2, 0, "Februar 2006" },
        { 13, 2007, QDate(2007, 1, 1), QDate(2007, 3, 31), 0, 1, "1. Quartal 2007" },
        { 14, 2007, QDate(2007, 4, 1), QDate(2007, 6, 30), 0, 2, "2. Quartal 2007" },
        { 16, 2007, QDate(2007, 10, 1), QDate(2007, 12, 31), 0, 4, "4. Quartal 2007" },
        { 0, 2007, QDate(), QDate(), 0, 0, "" },
        { 17, 2007, QDate(), QDate(), 0, 0, "2007" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.code);
        const TVoranmeldungszeitraum z = TFO_USTVoranmeldungenDM::ZeitraumErmitteln(f.code, f.jahr);
        EXPECT_EQ(z.Von, f.von);
        EXPECT_EQ(z.Bis, f.bis);
        EXPECT_EQ(z.Monat, f.monat);
        EXPECT_EQ(z.Quartal, f.quartal);
        // The year is kept for code 17 too, although it has no period; only code 0 resets it.
        EXPECT_EQ(z.Jahr, f.code > 0 ? f.jahr : 0);
        EXPECT_EQ(TFO_USTVoranmeldungenDM::ZeitraumUeberschriftErmitteln(f.code, f.jahr), QString::fromUtf8(f.titel));
    }
}

} // namespace
