// The engine documents: requests byte for byte against the kept copies, the response
// parsers with their result rules, defaults and conversion failures, and the fixture engine.
#include "platform/banking/Engine.h"
#include "platform/banking/Protocol.h"
#include "platform/banking/internal/Kontoauszug.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace banking;

namespace {

QString dataFile(const QString& name)
{
    return QString::fromStdString(testing_support::PathFromEnv("VELMARO_BANKING_DATA")) + QLatin1Char('/') + name;
}

// A file that cannot be opened reads as empty, so a missing kept copy shows up as a difference in
// the comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The purpose lines go to Zweck from index 0 on, and an empty string keeps its place, which makes
// gaps possible. The list must not be longer than Zweck; the longest one here has twelve entries.
TZahlung zahlung(
    const QString& name, const QString& blz, const QString& konto, double betrag, std::initializer_list<QString> zweck)
{
    TZahlung z;
    z.Name = name;
    z.BLZ = blz;
    z.KontoNummer = konto;
    z.Betrag = betrag;
    std::size_t i = 0;
    for (const QString& zeile : zweck)
        z.Zweck[i++] = zeile;
    return z;
}

// Both texts are put in as they are, so callers pass finished XML. The two-argument arg() fills %1
// and %2 in one pass, which keeps a percent sign in the header from being taken for a placeholder.
QString antwort(const QString& header, const QString& body = {})
{
    return QStringLiteral("<ZR_RESPONSE><Header>%1</Header>%2</ZR_RESPONSE>").arg(header, body);
}

// With no message given the Meldung element is still present, but empty.
QString kopf(const char* ergebnis, const QString& meldung = {})
{
    return QStringLiteral("<Ergebnis>%1</Ergebnis><Meldung>%2</Meldung>").arg(QLatin1String(ergebnis), meldung);
}

// The content comes before the message in the parameter list, though the message is %2 in the
// template; it is last because it may be left out. It lands in a double-quoted attribute, so it
// may hold an apostrophe but no double quote.
QString transaktion(const char* ergebnis, const QString& inhalt, const QString& meldung = {})
{
    return QStringLiteral("<BusinessTransaction ID=\"1\" Ergebnis=\"%1\" Meldung=\"%2\">"
                          "<SecurityID>7</SecurityID>%3</BusinessTransaction>")
        .arg(QLatin1String(ergebnis), meldung, inhalt);
}

} // namespace

// ---- requests

struct GoldenCase
{
    // Names both the kept copy under requests/ and the file written to the test output, so the two
    // can be laid side by side.
    const char* file;
    // A plain function pointer, so the lambdas given below must not capture anything.
    QString (*build)();
};

class GoldenRequest : public ::testing::TestWithParam<GoldenCase>
{
};

// The request is written out before it is compared, so it can be looked at when the comparison
// fails. A change of the wire format on purpose needs the kept copy changed along with it.
TEST_P(GoldenRequest, MatchesTheKeptCopyAndIsWellFormed)
{
    const GoldenCase& c = GetParam();
    const QByteArray built = c.build().toUtf8();
    // the request as built, for a person to compare with the kept copy
    QFile out(QString::fromStdString(testing_support::TestOutputFile("banking", c.file)));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(built);
    out.close();

    const QString kept = dataFile(QStringLiteral("requests/") + QLatin1String(c.file));
    // Compared as std::string, so that a difference is printed as text. Byte for byte means that
    // indentation, order and line ends count too.
    EXPECT_EQ(built.toStdString(), readAll(kept).toStdString()) << c.file;

    // xmllint reads the kept copy; the comparison above has tied the built request to the same
    // bytes, so its verdict holds for both. When the program cannot be started, waitForFinished
    // returns false and the ASSERT stops the test.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), { QStringLiteral("--noout"), kept });
    ASSERT_TRUE(lint.waitForFinished(120000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Requests, GoldenRequest,
    ::testing::Values(
        // one transfer: sent directly under the transaction; lines 2 and 5 empty are left out;
        // the payee's ampersand is escaped once
        GoldenCase { "ueberweisung.xml",
            [] {
                TZahlungen z;
                z.Art = 1;
                // The text in angle brackets has to be escaped like the ampersand, or the request
                // would no longer be well formed.
                z.Zahlungen << zahlung(QStringLiteral("Müller & Sohn"), QStringLiteral("37040044"),
                    QStringLiteral("532013000"), 1234.5,
                    { QStringLiteral("Rechnung 4711"), QString(), QStringLiteral("Kunde 12"), QStringLiteral("<Dank>"),
                        QString(), QStringLiteral("Zeile 6"), QStringLiteral("Zeile 7"), QStringLiteral("Zeile 8"),
                        QStringLiteral("Zeile 9"), QStringLiteral("Zeile 10"), QStringLiteral("Zeile 11"),
                        QStringLiteral("Zeile 12") });
                return CreateXmlZahlungen(QStringLiteral("12030000"), QStringLiteral("1234567890"),
                    QStringLiteral("HBCI_PLUS"), QStringLiteral("ktGiro"), QString(), QString(), z);
            } },
        // two transfers: one collective order holding both
        GoldenCase { "sammelueberweisung.xml",
            [] {
                TZahlungen z;
                z.Art = 1;
                // The second entry is what makes this a collective order: the kind, Art 1, is the
                // same as for the single transfer above.
                z.Zahlungen << zahlung(QStringLiteral("Anna Berger"), QStringLiteral("37040044"),
                    QStringLiteral("532013000"), 100, { QStringLiteral("RE 1001") });
                z.Zahlungen << zahlung(QStringLiteral("Karl Kurz"), QStringLiteral("10020030"), QStringLiteral("4711"),
                    0.99, { QStringLiteral("RE 1002"), QStringLiteral("Danke") });
                // The two texts before z are filled here and empty in the other payment cases, so
                // both forms are covered, one of them with an ampersand to escape.
                return CreateXmlZahlungen(QStringLiteral("12030000"), QStringLiteral("1234567890"),
                    QStringLiteral("HBCI_PLUS"), QStringLiteral("ktGiro"), QStringLiteral("Testbank"),
                    QStringLiteral("Velmaro GmbH & Co. KG"), z);
            } },
        // a debit of the second kind goes out as an ordinary debit
        GoldenCase { "lastschrift-art3.xml",
            [] {
                TZahlungen z;
                z.Art = 3;
                // The name brings an apostrophe and double quotes into the request, the two
                // special characters that the transfers above do not have.
                z.Zahlungen << zahlung(QStringLiteral("O'Brien \"Bau\""), QStringLiteral("37040044"),
                    QStringLiteral("532013000"), 12, { QStringLiteral("Beitrag 2026") });
                return CreateXmlZahlungen(QStringLiteral("12030000"), QStringLiteral("1234567890"),
                    QStringLiteral("HBCI_PLUS"), QStringLiteral("ktGiro"), QString(), QString(), z);
            } },
        GoldenCase { "umsaetze.xml",
            [] {
                return CreateXmlUmsatz(QStringLiteral("12030000"), QStringLiteral("1234567890"),
                    QStringLiteral("HBCI_PLUS"), QStringLiteral("ktGiro"), QString(), QString(), QDate(2008, 3, 1),
                    QDate(2008, 3, 31));
            } },
        GoldenCase { "einrichtung1.xml",
            [] { return CreateXmlAccountSetup1(QStringLiteral("12030000"), QStringLiteral("ktGiro")); } },
        GoldenCase { "einrichtung2.xml", [] {
                        // Slot 1 stays empty between two filled ones, so the kept copy also fixes
                        // how a gap in the parameters is written.
                        TOnlineParams p;
                        p[0].ParamName = QStringLiteral("Benutzerkennung");
                        p[0].DefaultValue = QStringLiteral("VK4711");
                        p[2].ParamName = QStringLiteral("Server-URL");
                        p[2].DefaultValue = QStringLiteral("http://127.0.0.1:3000/");
                        // The account name holds all three characters that need escaping in XML
                        // text.
                        return CreateXmlAccountSetup2(QStringLiteral("12030000"), QStringLiteral("1234567890"),
                            QStringLiteral("ktGiro"), QStringLiteral("EUR"), QStringLiteral("HBCI_PLUS"),
                            QStringLiteral("Giro <Haupt> & Co"), p);
                    } }));

TEST(BankingValues, WireFormats)
{
    EXPECT_EQ(AmountToXml(1234.5), QStringLiteral("1234.50"));
    // Half a cent is rounded to a whole one and not cut off.
    EXPECT_EQ(AmountToXml(0.005), QStringLiteral("0.01"));
    EXPECT_EQ(DateToXml(QDate(2008, 3, 31)), QStringLiteral("2008-03-31"));
    // An invalid date becomes an empty text rather than some made-up date.
    EXPECT_EQ(DateToXml(QDate()), QString());
    EXPECT_EQ(XmlToAmount(QStringLiteral("-12.30")), -12.3);
    // A comma is accepted as decimal separator when reading, though AmountToXml writes a point.
    EXPECT_EQ(XmlToAmount(QStringLiteral("1234,5")), 1234.5);
    EXPECT_FALSE(XmlToAmount(QStringLiteral("12a")));
    // A second separator fails the conversion: thousands marks are not understood, and guessing
    // would give a wrong amount.
    EXPECT_FALSE(XmlToAmount(QStringLiteral("1.234.5")));

    // Month and day may have one digit, but the year needs four, the separator has to be a hyphen
    // and nothing may follow the day. 1899-12-30 is a valid text and stands for the null date;
    // QDate() in the table means that the conversion fails.
    const struct
    {
        const char* text;
        QDate expected;
    } dates[] = {
        { "2008-03-31", QDate(2008, 3, 31) },
        { "2008-03-1", QDate(2008, 3, 1) },
        { "2008-3-31", QDate(2008, 3, 31) },
        { "2008-3-1", QDate(2008, 3, 1) },
        { "1899-12-30", DatumNull() },
        { "08-03-01", QDate() },
        { "2008-13-01", QDate() },
        { "2008/03/01", QDate() },
        { "2008-03-011", QDate() },
        { "", QDate() },
    };
    for (const auto& d : dates) {
        // A failed conversion has no value, and value_or turns it into the invalid date, so one
        // comparison serves both outcomes.
        const auto got = XmlToDate(QString::fromLatin1(d.text));
        EXPECT_EQ(got.value_or(QDate()), d.expected) << d.text;
    }
    // Tab, double quote and apostrophe each become one blank, so the text keeps its length: five
    // characters in, five out.
    EXPECT_EQ(NonSqlCharToSpace(QStringLiteral("a\t\"b'")), QStringLiteral("a  b "));
}

// ---- payments and statements: the header and the transaction decide together

TEST(BankingResults, HeaderAndTransactionResultTable)
{
    // The two levels are judged differently: a warning or partial error in the header still lets
    // the answer through, while the transaction has to be RC_OK exactly.
    const struct
    {
        const char* header;
        const char* transaction;
        bool accepted;
    } rows[] = {
        { RC_OK, RC_OK, true },
        { RC_WARNING, RC_OK, true },
        { RC_PARTIALERROR, RC_OK, true },
        { RC_OK, RC_WARNING, false },
        { RC_OK, RC_PARTIALERROR, false },
        { RC_ERROR, RC_OK, false },
        { RC_USER_CANCELLED, RC_OK, false },
    };
    for (const auto& r : rows) {
        QString meldung;
        const QString zahlungen = antwort(kopf(r.header, QStringLiteral("Kopf")),
            transaktion(r.transaction, QStringLiteral("<UEBERWEISUNG/>"), QStringLiteral("Bank's Text")));
        EXPECT_EQ(ParseXmlZahlungen(zahlungen, QStringLiteral("UEBERWEISUNG"), meldung), r.accepted)
            << r.header << " " << r.transaction;
        // With an error or a cancel in the header the transaction is not consulted, so the
        // header's own message stays. In the other rows the bank's text takes its place, even
        // where the order is refused.
        const bool antwortet = QString::fromLatin1(r.header) != QLatin1String(RC_ERROR)
            && QString::fromLatin1(r.header) != QLatin1String(RC_USER_CANCELLED);
        // the transaction's message, without apostrophes, replaces the header's
        EXPECT_EQ(meldung, antwortet ? QStringLiteral("Banks Text") : QStringLiteral("Kopf"));

        TUmsaetze u;
        // Starts as true, so each row shows that the parser resets the flag.
        bool abgebrochen = true;
        // An empty UMSAETZE element is enough for an accepted statement; a period without bookings
        // is not an error.
        const QString umsatz = antwort(kopf(r.header), transaktion(r.transaction, QStringLiteral("<UMSAETZE/>")));
        EXPECT_EQ(ParseXmlUmsatz(umsatz, u, meldung, abgebrochen), r.accepted) << r.header << " " << r.transaction;
        // This holds for the row with RC_USER_CANCELLED in the header too. The flag is raised by
        // that code in the transaction, as the last check of this test shows.
        EXPECT_FALSE(abgebrochen);
    }

    QString meldung;
    // the element sent must come back
    EXPECT_FALSE(ParseXmlZahlungen(antwort(kopf(RC_OK), transaktion(RC_OK, QStringLiteral("<UEBERWEISUNG/>"))),
        QStringLiteral("SAMMELUEBERWEISUNG"), meldung));
    // A document cut off in the middle gives false and does not throw.
    EXPECT_FALSE(ParseXmlZahlungen(QStringLiteral("<ZR_RESPONSE><Header>"), QStringLiteral("UEBERWEISUNG"), meldung));

    // a user who broke off inside the engine: flagged even without a statement
    TUmsaetze u;
    bool abgebrochen = false;
    EXPECT_FALSE(ParseXmlUmsatz(antwort(kopf(RC_OK), transaktion(RC_USER_CANCELLED, {})), u, meldung, abgebrochen));
    EXPECT_TRUE(abgebrochen);
}

TEST(BankingResults, StatementLinesWithDefaultsAndLimits)
{
    // Together with the x that follows them in the document these are 21 purpose lines for one
    // entry; the first fifteen must come through in their order.
    QString zeilen;
    for (int i = 1; i <= 20; ++i)
        zeilen += QStringLiteral("<Zeile>Zeile %1</Zeile>").arg(i);
    // The first entry lacks its booking date, the second its currency and a numeric
    // Textschluessel, and neither may make the statement fail. The lines add up to 992.70 while
    // the closing balance says 987.70: the XML parser takes the balances as given and does not add
    // up.
    const QString body = transaktion(RC_OK,
        QStringLiteral(
            "<UMSAETZE><Anfangssaldo Waehrung=\"EUR\">1000.00</Anfangssaldo>"
            "<DatumAnfangssaldo>2008-3-1</DatumAnfangssaldo>"
            "<Endsaldo Waehrung=\"EUR\">987.70</Endsaldo><DatumEndsaldo>2008-03-31</DatumEndsaldo>"
            "<Umsatz><Wertstellungsdatum>2008-03-02</Wertstellungsdatum>"
            "<Betrag Waehrung=\"EUR\">-12.30</Betrag><GVCode>020</GVCode><Textschluessel>5</Textschluessel>"
            "<Auftraggeber-Empfaenger><Bankleitzahl>37040044</Bankleitzahl>"
            "<Kontonummer>532013000</Kontonummer><Name>Müller &amp; Sohn</Name></Auftraggeber-Empfaenger>"
            "%1<Zeile>x</Zeile></Umsatz>"
            "<Umsatz><Buchungsdatum>2008-3-1</Buchungsdatum><Wertstellungsdatum>2008-3-1</Wertstellungsdatum>"
            "<Betrag>5</Betrag><Textschluessel>kein</Textschluessel>"
            "<Zeile>1234567890123456789012345678901234567890</Zeile><Zeile>Tab\there 'quoted'</Zeile>"
            "</Umsatz></UMSAETZE>")
            .arg(zeilen));
    TUmsaetze u;
    QString meldung;
    bool abgebrochen = false;
    ASSERT_TRUE(ParseXmlUmsatz(antwort(kopf(RC_OK), body), u, meldung, abgebrochen));
    EXPECT_EQ(u.Anfangssaldo.Betrag, 1000.0);
    EXPECT_EQ(u.Anfangssaldo.Waehrung, QStringLiteral("EUR"));
    EXPECT_EQ(u.Anfangssaldo.Datum, QDate(2008, 3, 1));
    EXPECT_EQ(u.Endsaldo.Betrag, 987.7);
    EXPECT_EQ(u.Endsaldo.Datum, QDate(2008, 3, 31));
    ASSERT_EQ(u.Anzahl, 2);
    const TUmsatz& a = u.Umsaetze[0];
    // A missing date becomes DatumNull(), in contrast to one that is present and unreadable, which
    // fails the statement in the next test.
    EXPECT_EQ(a.Buchungsdatum, DatumNull());
    EXPECT_EQ(a.Wertstellungsdatum, QDate(2008, 3, 2));
    EXPECT_EQ(a.Betrag, -12.3);
    EXPECT_EQ(a.Waehrung, QStringLiteral("EUR"));
    EXPECT_EQ(a.GVCode, QStringLiteral("020"));
    EXPECT_EQ(a.Textschluessel, 5);
    EXPECT_EQ(a.BLZ, QStringLiteral("37040044"));
    EXPECT_EQ(a.Kontonummer, QStringLiteral("532013000"));
    EXPECT_EQ(a.Name, QStringLiteral("Müller & Sohn"));
    EXPECT_EQ(a.Zeilen[0], QStringLiteral("Zeile 1"));
    EXPECT_EQ(a.Zeilen[14], QStringLiteral("Zeile 15"));
    const TUmsatz& b = u.Umsaetze[1];
    EXPECT_EQ(b.Buchungsdatum, QDate(2008, 3, 1));
    // The text "kein" is no number and falls back to 0 without an error.
    EXPECT_EQ(b.Textschluessel, 0);
    // Forty characters are cut to 27, the length of a purpose line.
    EXPECT_EQ(b.Zeilen[0], QStringLiteral("123456789012345678901234567"));
    // The tab and the two apostrophes turn into blanks, hence two blanks before the word and one
    // after it.
    EXPECT_EQ(b.Zeilen[1], QStringLiteral("Tab here  quoted "));
    EXPECT_EQ(b.Zeilen[2], QString());
}

TEST(BankingResults, AStatementThatDoesNotConvertFailsWithTheParserMessage)
{
    // The parser reports a failed conversion itself, through a message box, so the script has to
    // stand ready before the call.
    ui::test::MessageScript script;
    script.expect(QStringLiteral("Parserfehler: Umsatz!"), ui::Ok);
    // The first entry is sound; the second has a two-digit year, which XmlToDate refuses.
    const QString body = transaktion(RC_OK,
        QStringLiteral("<UMSAETZE><Umsatz><Buchungsdatum>2008-03-01</Buchungsdatum><Betrag>1.00</Betrag></Umsatz>"
                       "<Umsatz><Buchungsdatum>08-03-01</Buchungsdatum></Umsatz></UMSAETZE>"));
    TUmsaetze u;
    QString meldung;
    bool abgebrochen = false;
    EXPECT_FALSE(ParseXmlUmsatz(antwort(kopf(RC_OK), body), u, meldung, abgebrochen));
    // what was read before the fault stays
    EXPECT_EQ(u.Anzahl, 1);
}

// ---- account set-up

// AqHBCI names a dialog's message log by the second it began: a second fetch within that second
// appends to the first one's file, and only its own answer is the statement it fetched
TEST(BankingStatementLog, OnlyAnswersWrittenSinceTheFetchBeganAreRead)
{
    const QString ordner = QString::fromStdString(testing_support::TestOutputFile("banking", "statement-logs"));
    // The helper below opens its files for appending, so logs of an earlier run would be read
    // along with the new ones.
    QDir(ordner).removeRecursively();
    const QString logs = ordner + QStringLiteral("/backends/aqhbci/data/banks/de/10020030/logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    // Writes a minimal answer: message head, a HIKAZ segment with the text as a binary field,
    // message end. The field gives its length between the @ signs, so ":20:ALT\r\n-" is announced
    // as @10@. The length lets a reader find the end of the data even where the text itself holds
    // an apostrophe, the segment end mark.
    const auto anhaengen = [&](const QString& name, const QByteArray& mt940) {
        QFile f(logs + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("HNHBK:1:3+000000000123+300+0+2'HIKAZ:4:5:3+@" + QByteArray::number(mt940.size()) + "@" + mt940
            + "'HNHBS:5:1+2'\n");
    };
    anhaengen(QStringLiteral("20261216-055615-001.log"), ":20:ALT\r\n-");
    // Taken after the first answer, so the size noted for this file already covers it.
    const intern::LogStand vorher = intern::LogStandJetzt(ordner);
    EXPECT_TRUE(intern::HikazAusLogs(ordner, vorher).isEmpty());

    // Same file name as before, as if a second dialog had begun within the same second. The noted
    // size separates the two answers; the name could not.
    anhaengen(QStringLiteral("20261216-055615-001.log"), ":20:NEU\r\n-");
    EXPECT_EQ(intern::HikazAusLogs(ordner, vorher), QByteArray(":20:NEU\r\n-"));
    // A file that the noted state does not know is new and counts from its first byte.
    anhaengen(QStringLiteral("20261216-055616-001.log"), ":20:DANACH\r\n-");
    // The answers are joined without anything between them, the older log first.
    EXPECT_EQ(intern::HikazAusLogs(ordner, vorher), QByteArray(":20:NEU\r\n-:20:DANACH\r\n-"));
    // With an empty state nothing counts as read before, so the first answer is there again.
    EXPECT_EQ(intern::HikazAusLogs(ordner, {}), QByteArray(":20:ALT\r\n-:20:NEU\r\n-:20:DANACH\r\n-"));
}

TEST(BankingSetup, AccessKindsParametersAndOnlinePeriod)
{
    // The first parameter leaves out type, Optional and Crypted and so shows the defaults. The
    // second has a length that is no number and flags whose mere presence has to count. One access
    // kind is unknown to the program.
    const QString response = antwort(kopf(RC_OK),
        QStringLiteral("<AdminTransaction><AccountSetup><AccountSetup1><ZugangsArten>"
                       "<HBCI_PLUS><Params>"
                       "<Params><ParamName>Benutzerkennung</ParamName><MaxLength>12</MaxLength></Params>"
                       "<Params><ParamName>PIN</ParamName><ParamType>nu</ParamType><MaxLength>x</MaxLength>"
                       "<Optional>0</Optional><Crypted/><DefaultValue>00</DefaultValue></Params>"
                       "</Params></HBCI_PLUS>"
                       "<Unbekannt/><HBCI><GVs><KAZ>90</KAZ></GVs></HBCI>"
                       "</ZugangsArten></AccountSetup1></AccountSetup></AdminTransaction>"));
    const auto arten = ParseXmlAccountSetup1(response);
    ASSERT_TRUE(arten);
    // The unknown kind is dropped, and the result does not follow the document, where HBCI_PLUS
    // comes first.
    EXPECT_EQ(*arten, (QStringList { QStringLiteral("HBCI"), QStringLiteral("HBCI_PLUS") }));

    TOnlineParams p;
    EXPECT_EQ(ParseAccountSetupParams(response, QStringLiteral("HBCI_PLUS"), p), 2);
    EXPECT_EQ(p[0].ParamName, QStringLiteral("Benutzerkennung"));
    EXPECT_EQ(p[0].ParamType, QStringLiteral("an"));
    EXPECT_EQ(p[0].MaxLength, 12);
    EXPECT_FALSE(p[0].Optional);
    EXPECT_EQ(p[1].ParamType, QStringLiteral("nu"));
    // The length "x" does not convert and becomes 30, while the other parameter keeps its own 12.
    EXPECT_EQ(p[1].MaxLength, 30);
    EXPECT_TRUE(p[1].Optional); // present, whatever its text
    EXPECT_TRUE(p[1].Crypted);
    // The default stays text; as a number it would lose its zeros.
    EXPECT_EQ(p[1].DefaultValue, QStringLiteral("00"));
    // Slots behind the last parameter stay empty, which is how a reader of the array can tell
    // where it ends.
    EXPECT_TRUE(p[2].ParamName.isEmpty());

    EXPECT_EQ(ParseAccountSetup1ForOnlineZeitraum(response, QStringLiteral("HBCI")), 90);
    // HBCI_PLUS names no period in this answer, so the standard one applies. The 90 days of HBCI
    // next to it must not be taken over.
    EXPECT_EQ(ParseAccountSetup1ForOnlineZeitraum(response, QStringLiteral("HBCI_PLUS")), kOnlineZeitraumStandard);

    // no list at all: nothing, and no message
    EXPECT_FALSE(ParseXmlAccountSetup1(antwort(kopf(RC_OK))));
    {
        ui::test::MessageScript script;
        script.expect(
            QStringLiteral("Server-Verbindungsfehler beim Abruf der Zugangsdaten:\r\nkeine Verbindung"), ui::Ok);
        // An error in the header is shown to the user with the engine's text, unlike the missing
        // list above.
        EXPECT_FALSE(ParseXmlAccountSetup1(antwort(kopf(RC_ERROR, QStringLiteral("keine Verbindung")))));
    }
}

TEST(BankingSetup, SecondStepResults)
{
    EXPECT_TRUE(ParseXmlAccountSetup2(antwort(kopf(RC_OK))));
    {
        ui::test::MessageScript script;
        // For this code the user sees a fixed sentence; the message from the header, here "x",
        // does not appear in it.
        script.expect(QStringLiteral("Fehler bei der Prüfung der Kontodaten!"), ui::Ok);
        EXPECT_FALSE(ParseXmlAccountSetup2(antwort(kopf(RC_ERRVALIDATIONAS2, QStringLiteral("x")))));
    }
    {
        ui::test::MessageScript script;
        script.expect(QStringLiteral("nicht angelegt werden!\r\nFehlertext:\r\nPIN falsch"), ui::Ok);
        // Here a warning counts as failure, whereas a payment or a statement accepts it in the
        // header. The engine's message is appended to the box text.
        EXPECT_FALSE(ParseXmlAccountSetup2(antwort(kopf(RC_WARNING, QStringLiteral("PIN falsch")))));
    }
    // no message text: fails silently
    ui::test::MessageScript script;
    EXPECT_FALSE(ParseXmlAccountSetup2(QStringLiteral("kein XML")));
}

TEST(BankingEngine, CannedEngineAnswersInOrderAndRecords)
{
    CannedEngine engine;
    engine.addAnswer(QStringLiteral("<a/>"), { QStringLiteral("Verbinde...") });
    // Answers and failures share one queue and are used up in the order in which they were added.
    engine.addFailure(QStringLiteral("Server nicht erreichbar"));
    QStringList lines;
    QObject::connect(&engine, &Engine::progress, [&](const QString& line) { lines << line; });
    EXPECT_EQ(engine.execute(QStringLiteral("r1")), QStringLiteral("<a/>"));
    EXPECT_THROW(engine.execute(QStringLiteral("r2")), EngineError);
    // Nothing is left in the queue for the third request, and that is an EngineError as well, so a
    // test that sends more than it planned for notices.
    EXPECT_THROW(engine.execute(QStringLiteral("r3")), EngineError);
    // A request is recorded even when its execution throws.
    EXPECT_EQ(engine.requests(), (QStringList { QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3") }));
    // The progress line belongs to the first answer; the two failing calls add none.
    EXPECT_EQ(lines, QStringList { QStringLiteral("Verbinde...") });
}
