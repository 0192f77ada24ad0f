// Dunning letters per invoice and per customer account: the level table with its fees and
// texts, the raised levels kept only on "Ja", the direct-debit retry, the placeholders of
// the payment term, the print window's failure and an invoice another workstation holds.
// Stored rows are read back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QList>

using namespace vorgang_test;

namespace {

// The question for a run over several invoices. A run over one invoice or none asks JaEinzeln
// instead, so the choice of constant in a test also checks how many rows the engine counted.
const QString Ja = QStringLiteral("Sollen die Mahnstufen der ausgewählten Rechnungen erhöht werden?");
const QString JaEinzeln = QStringLiteral("Soll die Mahnstufe der Rechnung erhöht werden?");

// The columns a dunning run may write, and the measure of "unchanged" in the tests that compare
// rows before and after. A column the run starts to write has to be added here, or those
// comparisons will not notice it. The text ends at "ID = " because rechnung() appends the number.
const char* const Spalten = "select REMINDDATE1, REMINDDATE2, REMINDDATE3, REMINDDATE4, NEXTREMINDDATE, PAYSTATE, "
                            "BANKINGDATE, ATTEMPTSFAIL from MOV_INVOICES where ID = ";

// Reduces a date column to its day, whether it arrives as a date or as a date with time. A null
// column gives an invalid QDate, which equals no real day, so a level that was not raised fails
// the comparison with Heute.
QDate tag(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

} // namespace

class MahnungenTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        // The base class may have skipped the test or failed. Returning from here ends only this
        // function, so the state has to be asked for before the script runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fees of levels 1 to 4 are options 18 to 21; '7,5' has a decimal comma on purpose and
        // must still count as 7.5. The level an invoice reaches follows from the REMINDDATE
        // columns already filled: none in 4101 gives level 1, three in 4102 level 4, one in 4103
        // level 2, two in 4104 level 3. The NEXTREMINDDATE values lie one day apart, so that the
        // account letter finds 4101 and 4102 due but 4103 not yet. 4104 has neither REMIND nor a
        // next date.
        sql(QStringLiteral(
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (18, '2.505') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (19, '5') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (20, '7,5') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (21, '10') matching (ID);"
            "update SUP_PAYCONDITIONS set REMINDTEXTID1 = 911, REMINDTEXTID2 = 912, REMINDTEXTID3 = 913, "
            "REMINDTEXTID4 = 914, TEXT_INVOICE = 'Zahlbar bis <ZAHLUNGSZIEL DATUM>, <SKONTO PROZENT> % bis "
            "<SKONTO DATUM>' where ID = 11;"
            "update SUP_PAYCONDITIONS set REMINDDAYS1 = 5, REMINDDAYS2 = 15, REMINDDAYS3 = 20, REMINDDAYS4 = 30, "
            "REPEATS = 3, REPEATDAYS = 10, BANKCHARGE = 4.5 where ID = 14;"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL, TEXT_HEADER, TEXTMODULE_INTRO, "
            "TEXTMODULE_END) values (911, 1, 5, 'M1', 'Zahlungserinnerung', 'Erinnerung Anfang', 'Ende 1');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL, TEXT_HEADER) values (912, 1, 5, 'M2', "
            "'1. Mahnung');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL, TEXT_HEADER) values (913, 1, 5, 'M3', "
            "'2. Mahnung');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL, TEXT_HEADER) values (914, 1, 5, 'M4', "
            "'Letzte Mahnung');"
            "update or insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL) values (6, 1, 5, 'Stufe 2') "
            "matching (ID);"
            "update or insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL) values (7, 1, 5, 'Stufe 3') "
            "matching (ID);"
            "update or insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL) values (8, 1, 5, 'Stufe 4') "
            "matching (ID);"
            "update or insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
            "values (9, 1, 5, 'Kontoauszug', 'Konto Anfang', 'Konto Ende') matching (ID);"
            // level 1, partly paid; level 4 again; direct debit with one and with three failed attempts
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, CUSTKIND, NAME1, COUNTRY, EMPLID, EMPLNAME1, "
            "EMPLNAME2, TOTALNET, TOTALGROSS, PAYSTATE, PAYCONDITION, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, REMIND, "
            "NEXTREMINDDATE, NOTES, LOCATION) values (4101, 8101, '2026-01-10', 501, 1, 'Kunde GmbH', 'A', 7, "
            "'Muster', 'Erika', 100, 119, 20, 11, 14, 8, 2.5, 1, '2026-03-01', 'Notiz', 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT) values (4111, 1, 4101, 501, 19);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, TOTALNET, TOTALGROSS, PAYSTATE, PAYCONDITION, "
            "REMIND, NEXTREMINDDATE, REMINDDATE1, REMINDDATE2, REMINDDATE3, LOCATION) values (4102, 8102, "
            "'2025-10-01', 501, 50, 50, 10, 11, 1, '2026-03-02', '2025-11-01', '2025-12-01', '2026-01-01', 1);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, TOTALNET, TOTALGROSS, PAYSTATE, PAYCONDITION, "
            "REMIND, NEXTREMINDDATE, REMINDDATE1, ATTEMPTSFAIL, LOCATION) values (4103, 8103, '2026-01-01', 501, "
            "20, 20, 10, 14, 1, '2026-03-03', '2026-02-01', 1, 1);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, TOTALNET, TOTALGROSS, PAYSTATE, PAYCONDITION, "
            "REMINDDATE1, REMINDDATE2, ATTEMPTSFAIL, LOCATION) values (4104, 8104, '2026-01-01', 503, 30, 30, 10, "
            "14, '2026-02-01', '2026-02-15', 3, 1);"));
        // Both kinds of letter end in the same fake window, so the tests read their rows from
        // gedruckt either way. The functions capture this fixture and must not outlive it.
        VorgaengeDienste().Vorgangsdruck_MahnungenOffeneRechnungen = [this](bool) { return drucken(); };
        VorgaengeDienste().Vorgangsdruck_MahnungenKundenKonten = [this](bool) { return drucken(); };
    }
    void TearDown() override
    {
        // The services are reached through a global function and stay after the test. Without the
        // reset they would keep functions that point to a destroyed fixture. This also runs after
        // a skipped SetUp, where setting null changes nothing.
        VorgaengeDienste().Vorgangsdruck_MahnungenOffeneRechnungen = nullptr;
        VorgaengeDienste().Vorgangsdruck_MahnungenKundenKonten = nullptr;
        KopfTest::TearDown();
    }

    // the fake print window: keeps the rows it was given and reports fensterErgebnis
    int drucken()
    {
        // The rows are copied by field name while the window is "open", because the engine can
        // refill its report table in a later run.
        const memtable::Table& m = engine().dxMemDataReport;
        // Only the last print is kept. A run that never reaches the window leaves the rows of the
        // one before, so an empty list after an earlier print shows that the window was called
        // with no rows.
        gedruckt.clear();
        for (int r = 0; r < m.rowCount(); ++r) {
            QVariantMap z;
            for (int f = 0; f < m.fieldCount(); ++f)
                z.insert(m.field(f).name, m.value(r, f));
            gedruckt << z;
        }
        // Runs while the engine is still inside its print call, before it learns the result and
        // before it asks about raising the levels. That is the moment at which another workstation
        // can be let in.
        if (waehrendDesDrucks)
            waehrendDesDrucks();
        return fensterErgebnis;
    }
    QVariantMap rechnung(int id) const { return zeile(QString::fromLatin1(Spalten) + QString::number(id)); }
    // Looks a letter up by the invoice number (8101), not by the record ID (4101). If there is
    // none the map is empty and its values read as null, 0 or an empty text, so a check for null
    // means something only where the letter is known to exist.
    QVariantMap gedrucktNr(int nummer) const
    {
        for (const QVariantMap& z : gedruckt)
            if (z.value(QStringLiteral("M_ID")).toInt() == nummer)
                return z;
        return {};
    }

    QList<QVariantMap> gedruckt;
    // What the window reports to the engine: with 1 the question about the levels follows, 0 means
    // no letter went out, 255 means failure. Set it before the run.
    int fensterErgebnis = 1;
    std::function<void()> waehrendDesDrucks;
};

TEST_F(MahnungenTest, YesRaisesEachInvoiceByTheLevelTable)
{
    {
        ui::test::MessageScript boxen;
        boxen.expect(Ja, ui::Yes);
        EXPECT_EQ(engine().MahnungDrucken_OffeneRechnungen({ 4101, 4102, 9999, 4103, 4104 }, true), 1);
        EXPECT_EQ(boxen.pending(), 0);
    }
    // An ASSERT, since the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(gedruckt.size(), 4); // the unknown id is skipped
    EXPECT_EQ(gedruckt[0].value(QStringLiteral("M_ID")).toInt(), 8101);

    struct Fall
    {
        // The record ID finds the stored row, the invoice number finds the printed one.
        int id, nummer;
        int stufe;
        double gebuehr;
        const char* kopf;
        int naechsteTage;
        double ptBrutto;
    };
    // The days are written as the difference of two thresholds of the payment condition. For
    // condition 14 with 5, 15, 20 and 30 days, level 2 waits 20 - 15 = 5 days and level 3 waits 30
    // - 20 = 10. Level 4 has no successor and takes the gap before it, 21 - 14 = 7. The script
    // gives condition 14 no text modules, so its two letters expect an empty heading.
    const Fall faelle[] = {
        // 119 - 19 paid + 2.505 fee rounds half away from zero
        { 4101, 8101, 1, 2.505, "Zahlungserinnerung", 10 - 7, 102.51 },
        { 4102, 8102, 4, 10, "Letzte Mahnung", 21 - 14, 60 },
        // direct debit, 1 of 3 attempts failed: one bank charge
        { 4103, 8103, 2, 5, "", 20 - 15, 20 + 5 + 4.5 },
        // 3 of 3 failed: three bank charges
        { 4104, 8104, 3, 7.5, "", 30 - 20, 30 + 7.5 + 13.5 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.id);
        const QVariantMap r = rechnung(f.id);
        // The level is part of the column name: stufe 4 reads REMINDDATE4.
        EXPECT_EQ(tag(r.value(QStringLiteral("REMINDDATE%1").arg(f.stufe))), Heute);
        EXPECT_EQ(tag(r.value(QStringLiteral("NEXTREMINDDATE"))), Heute.addDays(f.naechsteTage));
        const QVariantMap z = gedrucktNr(f.nummer);
        EXPECT_DOUBLE_EQ(z.value(QStringLiteral("P_REMINDAMOUNT")).toDouble(), f.gebuehr);
        EXPECT_EQ(z.value(QStringLiteral("P_ADDINFO02")).toString(), QString::fromUtf8(f.kopf));
        // The fee itself stays at 2.505 while the total is rounded: 102.505 becomes 102.51. The
        // tolerance is far below a cent, so an unrounded total fails.
        EXPECT_NEAR(z.value(QStringLiteral("PT_TOTALGROSS")).toDouble(), f.ptBrutto, 1e-9);
    }
    // The last level also moves the payment state to 40, whereas 4101 at level 1 keeps its 20 for
    // partly paid.
    EXPECT_EQ(rechnung(4102).value(QStringLiteral("PAYSTATE")).toInt(), 40);
    EXPECT_EQ(rechnung(4101).value(QStringLiteral("PAYSTATE")).toInt(), 20);
    // With 1 of 3 attempts used, the debit is tried again after REPEATDAYS, 10 days, and the
    // counter stays. 4104 has used all 3: it gets no new banking date and its counter goes to 4.
    EXPECT_EQ(tag(rechnung(4103).value(QStringLiteral("BANKINGDATE"))), Heute.addDays(10));
    EXPECT_EQ(rechnung(4103).value(QStringLiteral("ATTEMPTSFAIL")).toInt(), 1);
    EXPECT_TRUE(rechnung(4104).value(QStringLiteral("BANKINGDATE")).isNull());
    EXPECT_EQ(rechnung(4104).value(QStringLiteral("ATTEMPTSFAIL")).toInt(), 4);
    EXPECT_DOUBLE_EQ(gedrucktNr(8103).value(QStringLiteral("P_BANKCHARGE")).toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(gedrucktNr(8104).value(QStringLiteral("P_BANKCHARGE")).toDouble(), 13.5);
    EXPECT_TRUE(gedrucktNr(8101).value(QStringLiteral("P_BANKCHARGE")).isNull());

    // the fields of the first letter
    const QVariantMap z = gedrucktNr(8101);
    // P_ADDINFO01 is the due date from the invoice itself, 10.01.2026 plus 14 PAYDAYS. PT_TOTALNET
    // holds the 19 already paid in this letter; the account letter puts the open amount there.
    const std::vector<Soll> soll = {
        // a deadline from the letter's date and the days until the next level, not the
        // invoice's due date that has passed
        { "M_PAYCONDITION",
            QStringLiteral("Bitte überweisen Sie den offenen Betrag bis zum %1.")
                .arg(Heute.addDays(10 - 7).toString(QStringLiteral("dd.MM.yyyy"))) },
        { "P_ADDINFO01", QStringLiteral("24.01.2026") },
        { "PT_TOTALNET", 19.0 },
        { "P_TOTALGROSS", 119.0 },
        { "M_TOTALGROSS", 102.51 },
        { "M_NOTES", QStringLiteral("Notiz") },
        { "M_EMPLOYEE_NAMECOMPLETE", QStringLiteral("Erika Muster") },
        { "M_CUSTNO", QStringLiteral("501") },
        { "M_TEXT1", QStringLiteral("Erinnerung Anfang") },
        { "M_TEXT2", QStringLiteral("Ende 1") },
        { "PT_ID", 1 },
    };
    pruefen(z, soll);
}

TEST_F(MahnungenTest, NoOrAFailedPrintLeavesEveryInvoiceAsItWas)
{
    struct Fall
    {
        const char* name;
        QList<int> ids;
        int fenster;
        const char* box;
        ui::Button antwort;
        unsigned char ergebnis;
    };
    // The box texts are fragments, enough to tell the plural question from the singular one and
    // from the error message. A null box means that none is scripted.
    const Fall faelle[] = {
        { "declined", { 4101, 4102, 4103, 4104 }, 1, "Sollen die Mahnstufen", ui::No, 0 },
        { "one row asks the singular question", { 4104 }, 1, "Soll die Mahnstufe der Rechnung erhöht", ui::No, 0 },
        { "an empty list asks the singular question", {}, 1, "Soll die Mahnstufe der Rechnung erhöht", ui::No, 0 },
        { "the print window failed", { 4101, 4103 }, 255, "(Funktion: Vorgangsdruck_MahnungenOffeneRechnungen)", ui::Ok,
            255 },
        // no letter went out: nothing to raise, nothing to ask
        { "no letter went out", { 4101, 4103 }, 0, nullptr, ui::Ok, 0 },
    };
    // Taken once before all cases, so a change that slips through in one case also fails those
    // after it.
    QList<QVariantMap> vorher;
    for (int id : { 4101, 4102, 4103, 4104 })
        vorher << rechnung(id);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fensterErgebnis = f.fenster;
        {
            ui::test::MessageScript boxen;
            if (f.box)
                boxen.expect(QString::fromUtf8(f.box), f.antwort);
            EXPECT_EQ(engine().MahnungDrucken_OffeneRechnungen(f.ids, false), f.ergebnis);
            EXPECT_EQ(boxen.pending(), 0);
        }
        // The letters are printed before the question is asked, so even a declined run has one row
        // for each id.
        EXPECT_EQ(gedruckt.size(), f.ids.size());
        QList<QVariantMap> nachher;
        for (int id : { 4101, 4102, 4103, 4104 })
            nachher << rechnung(id);
        EXPECT_EQ(nachher, vorher);
        // A run that changes nothing must also leave the engine free: an open transaction would go
        // on holding the invoices, and the next run starts from vaKeiner.
        EXPECT_FALSE(engine().IB_TransactionVorgang.started());
        EXPECT_EQ(engine().Vorgangsart, vaKeiner);
    }
}

TEST_F(MahnungenTest, TheAccountLetterListsTheDueInvoicesOfEachCustomer)
{
    // the letter holds the issued invoices only: 4105 is due but not issued
    sql(QStringLiteral("update MOV_INVOICES set LOCKED = 10 where ID in (4101, 4102, 4103, 4104);"
                       "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, TOTALNET, TOTALGROSS, PAYSTATE, "
                       "PAYCONDITION, REMIND, NEXTREMINDDATE, LOCATION) values (4105, 8105, '2026-01-01', 501, 10, "
                       "10, 10, 11, 1, '2026-03-01', 1);"));
    {
        ui::test::MessageScript boxen;
        boxen.expect(Ja, ui::Yes);
        // 503 has no invoice marked for dunning
        EXPECT_EQ(engine().MahnungDrucken_Kundenkonten({ 503, 501 }, true), 1);
    }
    // 4103's next dunning date is tomorrow
    ASSERT_EQ(gedruckt.size(), 2);
    const QVariantMap erste = gedrucktNr(8101);
    // The texts come from module 9, not from module 911 of the payment condition. The open amount
    // is 119 - 19 = 100, and with the fee of 2.505 it rounds to 102.51.
    pruefen(erste,
        { { "P_ADDINFO03", QStringLiteral("Kontoauszug") }, { "M_TEXT1", QStringLiteral("Konto Anfang") },
            { "M_TEXT2", QStringLiteral("Konto Ende") }, { "PT_TOTALNET", 100.0 }, { "PT_TOTALGROSS", 102.51 } });
    // The letter for a single invoice fills both fields, with "Notiz" and 102.51; the account
    // letter leaves them null.
    EXPECT_TRUE(erste.value(QStringLiteral("M_NOTES")).isNull());
    EXPECT_TRUE(erste.value(QStringLiteral("M_TOTALGROSS")).isNull());
    // The heading of a raised level is the label of a fixed module here, module 8 for level 4,
    // instead of the "Letzte Mahnung" of the payment condition.
    EXPECT_EQ(gedrucktNr(8102).value(QStringLiteral("P_ADDINFO02")).toString(), QStringLiteral("Stufe 4"));
    EXPECT_EQ(rechnung(4102).value(QStringLiteral("PAYSTATE")).toInt(), 40);
    EXPECT_TRUE(rechnung(4103).value(QStringLiteral("REMINDDATE2")).isNull());
    EXPECT_TRUE(rechnung(4105).value(QStringLiteral("REMINDDATE1")).isNull());

    // the raised invoices are not due again today
    ui::test::MessageScript boxen;
    // 4101 is next due in 3 days and 4102 in 7, 4103 tomorrow, and 4105 is not issued. With no row
    // left the engine still opens the window and asks the singular question.
    boxen.expect(JaEinzeln, ui::No);
    EXPECT_EQ(engine().MahnungDrucken_Kundenkonten({ 501 }, true), 0);
    EXPECT_TRUE(gedruckt.isEmpty());
}

TEST_F(MahnungenTest, AnInvoiceAnotherWorkstationHoldsStopsTheRun)
{
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    // The second engine needs the same fixed day, or its dates would come from its own clock.
    b.Heute = [] { return Heute; };
    // False means that nobody else holds the invoice; from here on B's open transaction holds it
    // itself.
    EXPECT_FALSE(b.RechnungDatenSatzInBearbeitung(4103));
    QList<QVariantMap> vorher;
    for (int id : { 4101, 4102, 4103 })
        vorher << rechnung(id);
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Die Rechnung 8103 wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        // The invoice held is the last of the three, so the run has already passed 4101 and 4102
        // when it stops. Neither may be printed or changed.
        EXPECT_EQ(engine().MahnungDrucken_OffeneRechnungen({ 4101, 4102, 4103 }, false), 255);
        EXPECT_EQ(boxen.pending(), 0);
    }
    EXPECT_TRUE(gedruckt.isEmpty());
    EXPECT_FALSE(engine().IB_TransactionVorgang.started());
    // Frees 4103, which the run further down needs again.
    b.IB_TransactionVorgang.rollback();
    QList<QVariantMap> nachher;
    for (int id : { 4101, 4102, 4103 })
        nachher << rechnung(id);
    EXPECT_EQ(nachher, vorher);

    // while A's letters wait for the answer, B cannot set a printed invoice paid
    int ergebnisB = -1;
    // B's message has a script of its own, which ends before the window returns and A's question
    // comes.
    waehrendDesDrucks = [&] {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Versteckt_RechnungAufBezahltSetzen:"), ui::Ok);
        ergebnisB = b.Versteckt_RechnungAufBezahltSetzen(4101, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0);
    };
    {
        ui::test::MessageScript boxen;
        boxen.expect(Ja, ui::Yes);
        EXPECT_EQ(engine().MahnungDrucken_OffeneRechnungen({ 4101, 4102, 4103 }, false), 1);
    }
    EXPECT_EQ(ergebnisB, 255);
    // The one payment is the 19 from the script: B's refused attempt left no booking behind.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 4101")), 1);
    // afterwards B books the rest, and the raised level stays
    EXPECT_EQ(b.Versteckt_RechnungAufBezahltSetzen(4101, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(rechnung(4101).value(QStringLiteral("PAYSTATE")).toInt(), 30);
    // B's booking writes the same row after A's commit and must not put back the older dunning
    // date.
    EXPECT_EQ(tag(rechnung(4101).value(QStringLiteral("REMINDDATE1"))), Heute);
}
