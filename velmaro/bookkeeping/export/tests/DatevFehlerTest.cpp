/*
 * Checks the way of a refused value: the writer notes the error, DatevFehlerSammeln moves it into
 * a table under the prefix of the document, and DatevProtokollText turns the table into a log in
 * Windows-1252. The steps build on one another, since the same writer and table run through the
 * whole second test. A small test before it covers the texts behind the error numbers.
 */
#include "velmaro/bookkeeping/export/uDATEVFehler.h"

#include "platform/rtl/Cp1252.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DatevFehler, ExceptionCarriesTheMessageOfTheCode)
{
    EXPECT_STREQ(bookkeeping::TSELFErrors::GetException(51).what(), "Der Schreibversuch ist fehlgeschlagen.");
    EXPECT_EQ(QString::fromUtf8(bookkeeping::TSELFErrors::GetException(70).what()),
        QString("Diese Exception ist nicht definiert."));
}

// a refused value of the writer lands in the table with the prefix of the record being
// written, the writer's list is emptied, rows collected before stay
TEST(DatevFehler, CollectingMovesTheWritersListIntoTheTable)
{
    // The invoice number wins over the customer number; with neither, the prefix is empty.
    EXPECT_EQ(bookkeeping::DatevFehlerPrefix(QString("RE-1"), QString("4711")), "Bei Rechnungsnummer RE-1: ");
    EXPECT_EQ(bookkeeping::DatevFehlerPrefix(std::nullopt, QString("4711")), "Bei Kundennummer 4711: ");
    EXPECT_EQ(bookkeeping::DatevFehlerPrefix(std::nullopt, std::nullopt), "");

    QTemporaryDir dir;
    datev::Writer w;
    QList<datev::FieldError> table;
    EXPECT_FALSE(bookkeeping::DatevFehlerSammeln(w, QString(), table));

    ASSERT_EQ(w.Open("Datev-FBOP-BW-KNE", 0, dir.path(), 2, 16144), datev::Ok);
    ASSERT_EQ(w.CreateTempSet("Datev-FBOP-Buchungssatz-KNE"), datev::Ok);
    ASSERT_EQ(w.SetField("Umsatz", "12,5"), datev::Ok);
    // SetField takes the value without complaint; the refusal comes only when the record is
    // written, as number 51.
    ASSERT_EQ(w.WriteTempSet(), datev::WriteFailed);
    EXPECT_TRUE(bookkeeping::DatevFehlerSammeln(w, bookkeeping::DatevFehlerPrefix(QString("RE-2008/0001"), {}), table));
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].number, 51);
    EXPECT_EQ(table[0].fieldName, "Umsatz");
    EXPECT_EQ(table[0].content, "12,5");
    EXPECT_EQ(table[0].description, "Bei Rechnungsnummer RE-2008/0001: Der Schreibversuch ist fehlgeschlagen.");
    datev::FieldError e;
    EXPECT_NE(w.GetFirstError(e), datev::Ok);

    EXPECT_EQ(w.SetField("Umsatz", QString(150, QLatin1Char('x'))), datev::Ok);
    EXPECT_EQ(w.WriteTempSet(), datev::WriteFailed);
    EXPECT_TRUE(bookkeeping::DatevFehlerSammeln(w, QString(), table));
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[1].content.size(), 100) << "the table's text columns hold 100 characters";

    const QByteArray log = bookkeeping::DatevProtokollText(table);
    // The last column is empty because nothing was corrected, which leaves a tab before the CR LF.
    // The second row has no prefix, since it was collected with an empty one.
    EXPECT_EQ(log,
        rtl::toCp1252(
            QString("Fehlernummer\tSatznummer\tKategorie\tKorrigiert\tFeldname\tBeschreibung\tFeldinhalt\t"
                    "Inhalt_Korrigiert\r\n"
                    "51\t1\t2\t0\tUmsatz\tBei Rechnungsnummer RE-2008/0001: Der Schreibversuch ist fehlgeschlagen.\t"
                    "12,5\t\r\n"
                    "51\t1\t2\t0\tUmsatz\tDer Schreibversuch ist fehlgeschlagen.\t")
            + QString(100, QLatin1Char('x')) + "\t\r\n"));
}
