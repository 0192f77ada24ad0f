// Next customer and supplier numbers from the start value options and the numbers in use.
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormLieferanten.h"

using NummernTest = partner_test::PartnerTest;

// Each case starts from a cleared table and its own start value. The expected number is the larger
// of the start value and the highest number in use plus one: 10000 with 10004 in use gives 10005,
// while 20000 stays 20000. With customer 2 left out, 10000 is the highest, so the answer is 10001.
TEST_F(NummernTest, NextCustomerNumber)
{
    const struct
    {
        const char* start;
        const char* zeilen; // inserted customers (ID, CUSTNO)
        int fuer; // the customer asked for
        int erwartet;
    } faelle[] = {
        { "10000", "", 0, 10000 },
        { "10000", "(-5, 99999)", 0, 10000 }, // pseudo rows do not count
        { "10000", "(1, 10000), (2, 10004)", 0, 10005 },
        { "20000", "(1, 10000), (2, 10004)", 0, 20000 },
        { "10000", "(1, 10000), (2, 10004)", 2, 10001 }, // his own number left out
        { "10000", "(2, 10004)", 2, 10000 }, // the only customer
        { "kein Wert", "(1, 10004)", 0, 10005 }, // no number: counts as 0, no message
        { "kein Wert", "", 0, 0 },
    };
    for (const auto& f : faelle) {
        // The pseudo row -5 comes from the second case and has to go as well; other rows with an
        // ID of 0 or below stay.
        QString text = QStringLiteral("delete from BAS_CUSTOMERS where ID > 0 or ID = -5;");
        // Splitting at "), " takes the closing bracket from every piece but the last, so it is put
        // back where it is missing: "(1, 10000), (2, 10004)" becomes "(1, 10000" and "(2, 10004)".
        if (*f.zeilen)
            for (const QString& z : QString::fromLatin1(f.zeilen).split(QStringLiteral("), ")))
                text += QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO) values ") + z
                    + (z.endsWith(QLatin1Char(')')) ? QString() : QStringLiteral(")")) + QLatin1Char(';');
        sql(text);
        ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(1, QString::fromLatin1(f.start)), 1);
        DataModuleMain->IB_TransactionMain().commit();
        ui::test::MessageScript keineMeldung;
        EXPECT_EQ(NaechsteKundennummerErmitteln(f.fuer), f.erwartet) << f.start << " " << f.zeilen << " " << f.fuer;
    }
}

// Unlike the customer numbers, an unusable start value brings a warning here; the numbers in use
// still count, so "10x" with 1017 gives 1018.
TEST_F(NummernTest, NextSupplierNumber)
{
    const struct
    {
        const char* start;
        int hoechste; // suppliers 1000 .. hoechste; 0 none
        int erwartet;
        bool warnung;
    } faelle[] = {
        { "1000", 0, 1000, false },
        { "1000", 1017, 1018, false },
        { "5000", 1017, 5000, false },
        { "10x", 1017, 1018, true },
        { "", 0, 0, true },
    };
    for (const auto& f : faelle) {
        QString text = QStringLiteral("delete from BAS_SUPPLIER where ID > 0;");
        // A hoechste of 0 ends the loop before its first row; 1017 creates 18 suppliers whose ID
        // equals their number.
        for (int n = 1000; f.hoechste && n <= f.hoechste; ++n)
            text += QStringLiteral("insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (%1, %1, 'L');").arg(n);
        sql(text);
        ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(2, QString::fromLatin1(f.start)), 1);
        DataModuleMain->IB_TransactionMain().commit();
        ui::test::MessageScript skript;
        if (f.warnung)
            skript.expect(QStringLiteral("Der eingestellte Startwert für Lieferantennummern ist nicht korrekt!\n"
                                         "Bitte überprüfen Sie Ihre Einstellungen."),
                ui::Ok);
        EXPECT_EQ(NaechsteLieferantennummerErmitteln(), f.erwartet) << f.start << " " << f.hoechste;
        // This has to be an ASSERT, since the lines below read the first message.
        ASSERT_EQ(skript.shown().size(), f.warnung ? 1 : 0) << f.start;
        if (f.warnung) {
            EXPECT_EQ(skript.shown()[0].caption, QStringLiteral("Lieferantennummer ermitteln..."));
            EXPECT_EQ(skript.shown()[0].icon, ui::Icon::Warning);
        }
    }
}
