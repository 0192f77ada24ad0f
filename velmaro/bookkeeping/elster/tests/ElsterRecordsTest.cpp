// Tax numbers, the field and format tables, the data elements, the records of the VAT
// pre-return and the annual return (checked byte for byte against the record layout) and the
// processing log.
#include "platform/rtl/Cp1252.h"
#include "velmaro/bookkeeping/elster/tests/ElsterTestUmgebung.h"
#include "velmaro/bookkeeping/elster/uFO_ElsterSchnittstelleDM.h"
#include "velmaro/bookkeeping/elster/uUN_ElsterSteuernummernPruefung.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace elster;
using namespace elster::test;

namespace {

// --- tax numbers -------------------------------------------------------------------------

TEST(ElsterSteuernummer, FederalNumberFromEnteredNumberAndOffice)
{
    // The number is the four-digit office, a 0 and the last eight digits entered: 181/815/08155 at
    // office 9181 gives 9181, 0, 81508155. Digits in front of those eight are the office part and
    // must match the end of the office number, as 181 does for 9181 and 12 for 1112. The result
    // has thirteen digits, hence qint64. Refused input gives 0.
    const struct
    {
        const char* eingabe;
        int amt;
        qint64 nummer;
    } faelle[] = {
        { "181/815/08155", 9181, 9181081508155 },
        { "013 815 08153", 2613, 2613081508153 }, // Hesse: leading zero for the state's digit
        { "12/345/67890", 1112, 1112034567890 },
        { "34567890", 2801, 2801034567890 }, // eight digits alone: no office part to compare
        { "34567890", 1127, 1127034567890 },
        { "St.-Nr. 21/815/08150", 1121, 1121081508150 }, // letters and separators dropped
        { "29 815 08158", 2129, 2129081508158 },
        { "182/815/08155", 9181, 0 }, // office part does not match
        { "013 815 08153", 2713, 0 }, // the zero rule is Hesse's alone
        { "4567890", 9181, 0 }, // seven digits
        { "181/815/08155", 99, 0 }, // state code 0
        { "", 9181, 0 },
    };
    // The entry and the office are both printed on failure, since several entries occur twice with
    // different offices.
    for (const auto& f : faelle)
        EXPECT_EQ(ErzeugeElsterSteuerNr(QString::fromUtf8(f.eingabe), f.amt), f.nummer) << f.eingabe << " " << f.amt;
}

TEST(ElsterSteuernummer, DisplayFormPerState)
{
    // The first two digits choose the pattern, and the fifth digit, the filler 0, is left out of
    // the state forms. For 9181081508155 that leaves 181, 815 and 08155; for 5133081508159 the
    // last eight digits are split four and four into 8150 and 8159. Hesse gets back the leading
    // zero that its entered form has.
    const struct
    {
        qint64 nummer;
        const char* anzeige;
    } faelle[] = {
        { 1010081508182, "010/815/08182" }, // 10 Saarland
        { 1127081508150, "27/815/08150" }, // 11 Berlin
        { 2129081508158, "29 815 08158" }, // 21 Schleswig-Holstein
        { 2613081508153, "013 815 08153" }, // 26 Hesse
        { 2722081508154, "22/815/0815/4" }, // 27 Rhineland-Palatinate
        { 2893081508152, "93815/08152" }, // 28 Baden-Württemberg
        { 5133081508159, "133/8150/8159" }, // 51 North Rhine-Westphalia
        { 9181081508155, "181/815/08155" }, // 91 Bavaria
        { 2241081508156, "41/815/08156" }, // 22 Hamburg
        { 6012345678901, "6012345678901" }, // another state: the digits
        { 12345, "0000000012345" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ErzeugeAnzeigeSteuerNr(f.nummer), QString::fromUtf8(f.anzeige)) << f.nummer;
    // The state is the first two digits of a number with all thirteen. The second call passes only
    // twelve, so the answer is empty and not a wrong state.
    EXPECT_EQ(LandesNummer(9181081508155), QStringLiteral("91"));
    EXPECT_EQ(LandesNummer(918108150815), QString());
}

TEST(ElsterSteuernummer, CheckAgainstOfficeStore)
{
    // Stands in for the office table, so the check runs without a database. The lambda holds this
    // list by reference, and the list lives as long as the test.
    const QList<int> bekannt { 9181, 2613, 1127, 4151, 3048 };
    const FinanzamtBekannt amt = [&](int n) { return bekannt.contains(n); };
    const QString nichtGefunden = QStringLiteral("Das gewählte Finanzamt wurde nicht gefunden!");
    const QString fehlerhaft = QStringLiteral("Die Steuernummer ist fehlerhaft!");
    const struct
    {
        // Three results are told apart: 1 comes with the display form and no message, 0 with a
        // message and no display form, and -1 with neither, because the number could not be
        // judged. A caller must therefore not treat -1 as an error that has a text. The pair 08155
        // and 08156 differs only in the last digit, which is the check digit.
        const char* eingabe;
        int amt;
        int ergebnis;
        QString meldung, anzeige;
    } faelle[] = {
        { "181/815/08155", 9181, 1, {}, QStringLiteral("181/815/08155") },
        { "151/815/08156", 4151, 1, {}, QStringLiteral("151/815/08156") }, // Thuringia
        { "048/815/08155", 3048, 1, {}, QStringLiteral("048/815/08155") }, // Brandenburg
        { "181/815/08156", 9181, 0, fehlerhaft, {} }, // wrong check digit
        { "181/815", 9181, 0, fehlerhaft, {} }, // fewer than eight digits
        { "", 9181, 0, QStringLiteral("Die Steuernummer fehlt!"), {} },
        { "181/815/08155", 999, 0, nichtGefunden, {} },
        { "181/815/08155", 9199, 0, nichtGefunden, {} }, // not in the store
        { "013 815 08153", 2613, -1, {}, {} }, // Hesse: no published method known
        { "27/815/08150", 1127, -1, {}, {} },
    };
    for (const auto& f : faelle) {
        // Both outputs start with old text, so a path that forgets to set or empty one of them
        // fails the comparison below.
        QString meldung = QStringLiteral("alt"), anzeige = QStringLiteral("alt");
        EXPECT_EQ(IstSteuernummerKorrekt(QString::fromUtf8(f.eingabe), f.amt, meldung, anzeige, amt), f.ergebnis)
            << f.eingabe;
        EXPECT_EQ(meldung, f.meldung) << f.eingabe;
        EXPECT_EQ(anzeige, f.anzeige) << f.eingabe;
    }
}

// --- tables, formats, elements ----------------------------------------------------------------

TEST(ElsterTabellen, LookupsByYearAndExactName)
{
    TElsterFeldZuordnungen z;
    // The tables depend on the year: 2006 has one pre-return field more than 2005, and V_22 is
    // found only in 2006. In the annual return the number of fields, 110, is not the number of
    // columns, 105, so the two must not be used for each other.
    EXPECT_EQ(z.VorlageUStVoranmeldung(2006).size(), 43u);
    EXPECT_EQ(z.VorlageUStVoranmeldung(2005).size(), 42u);
    EXPECT_EQ(z.SpaltenAnzahlUStErklaerung(2005), 105);
    EXPECT_EQ(z.VorlageUStErklaerung(2005).size(), 110u);
    // First and last entry pin down the order of the table as well as its size.
    EXPECT_EQ(z.VorlageUStVoranmeldung(2006).front().Kennzahl, QStringLiteral("10"));
    EXPECT_EQ(z.VorlageUStVoranmeldung(2006).back().Kennzahl, QStringLiteral("98"));

    TElsterVordruckFeldUStVoranmeldung va;
    EXPECT_TRUE(z.HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(QStringLiteral("V_22"), 2006, va));
    EXPECT_FALSE(z.HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(QStringLiteral("V_22"), 2005, va));
    // The name is compared with case, so v_83 is not V_83, and a year without a table finds
    // nothing instead of falling back to the nearest one.
    EXPECT_FALSE(z.HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(QStringLiteral("v_83"), 2006, va));
    EXPECT_FALSE(z.HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(QStringLiteral("V_83"), 2007, va));
    // ASSERT stops the test here, because va would otherwise be examined after a failed lookup.
    ASSERT_TRUE(z.HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(QStringLiteral("V_83"), 2006, va));
    EXPECT_EQ(va.Kennzeichen, QLatin1Char('P'));
    EXPECT_TRUE(va.ImmerSenden);
    ASSERT_TRUE(z.HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(QStringLiteral("V_36"), 2006, va));
    EXPECT_TRUE(va.SteuerBetrag);
    EXPECT_EQ(va.MinLaenge, 3);

    TElsterVordruckFeldUStErklaerung ekl;
    ASSERT_TRUE(z.HoleVordruckFeldUStErklaerungZuDatenbankFeldname(QStringLiteral("ADVISOR7"), 2005, ekl));
    EXPECT_EQ(ekl.Schluessel, QStringLiteral("3002506"));
    EXPECT_EQ(ekl.Laenge, 20);
    // Town and postcode lead to the same key, 3001201: the annual return sends them as one
    // element.
    ASSERT_TRUE(z.HoleVordruckFeldUStErklaerungZuDatenbankFeldname(QStringLiteral("A_CO_CITY"), 2005, ekl));
    EXPECT_EQ(ekl.Schluessel, QStringLiteral("3001201"));
    EXPECT_FALSE(z.HoleVordruckFeldUStErklaerungZuDatenbankFeldname(QStringLiteral("V_110"), 2004, ekl));
}

TEST(ElsterTabellen, FormatLetters)
{
    TElsterFeldFormatierungen f;
    EXPECT_EQ(f.FormateUStVoranmeldung().size(), 5u);
    EXPECT_EQ(f.FormateUStErklaerung().size(), 18u);
    TElsterFeldFormatUStErklaerung z;
    ASSERT_TRUE(f.effFormatierungUStErklaerungZuKennzeichenHolen(QLatin1Char('Z'), z));
    EXPECT_EQ(z.Format2, QStringLiteral("DD.MM.YYYY"));
    EXPECT_TRUE(z.Datum);
    // A null character is not a format letter and must be refused like an unknown one.
    EXPECT_FALSE(f.effFormatierungUStErklaerungZuKennzeichenHolen(QChar(), z));
    const struct
    {
        // The same letter can act differently in the two returns, so each case names its return. P
        // turns 1234.56 into 123456 in the pre-return, in cents and without a separator, but
        // writes -1234.5 as -1234,50 in the annual return. R drops the sign in the pre-return and
        // gives 000 for zero, while zero gives no element in the annual return.
        bool jahr; // annual-return letters
        char k;
        // wert2 is the end of a date range and matters for B and Z. With only one of the two dates
        // there is no range and no element.
        QVariant wert, wert2;
        // Having no element differs from having an element for zero: N gives 0 for the value 0 but
        // nothing for a null value, and X gives nothing for 0.
        const char* text; // nullptr: no element
    } faelle[] = {
        { false, 'P', 0.0, {}, "000" },
        { false, 'P', 1234.56, {}, "123456" },
        { false, 'P', -5.5, {}, "-550" },
        { false, 'P', 0.29, {}, "29" }, // 0.29 * 100 is 28.999... in binary
        { false, 'P', QStringLiteral("abc"), {}, nullptr },
        { false, 'R', -12.34, {}, "1234" },
        { false, 'R', 0.0, {}, "000" },
        { false, 'X', 1, {}, "1" },
        { false, 'X', 0, {}, nullptr },
        { false, 'X', true, {}, "1" },
        { false, 'N', 1500.0, {}, "1500" },
        { false, 'N', 0, {}, "0" },
        { false, 'N', QVariant(), {}, nullptr },
        { false, 'G', 0, {}, nullptr },
        { false, 'Q', 1, {}, nullptr },
        { true, 'P', 0.0, {}, "0,00" },
        { true, 'P', -1234.5, {}, "-1234,50" },
        { true, 'R', 0.0, {}, nullptr },
        { true, 'S', 0.0, {}, nullptr },
        { true, 'S', -3.0, {}, "-3,00" },
        { true, '%', -7.25, {}, "7,25" },
        { true, 'B', QDate(2005, 1, 1), QDate(2005, 12, 31), "01.01-31.12" },
        { true, 'Z', QDate(2005, 1, 1), QDate(2005, 12, 31), "01.01.2005-31.12.2005" },
        { true, 'B', QDate(2005, 1, 1), QVariant(), nullptr },
        { true, 'D', QDate(2006, 5, 31), {}, "31.05.2006" },
        { true, 'K', QDate(2006, 5, 31), {}, "05" },
        { true, 'T', QDate(2006, 5, 31), {}, "31.05" },
        { true, 'C', QStringLiteral("Text"), {}, "Text" },
        { true, 'C', QString(), {}, nullptr },
        { true, 'X', true, {}, "X" },
        { true, 'U', 1, {}, "1" },
        { true, 'M', -4, {}, "-4" },
        { true, 'M', 0, {}, nullptr },
    };
    for (const auto& c : faelle) {
        // A refused value must also empty the text, so that a caller who ignores the result does
        // not send the previous one.
        QString text = QStringLiteral("alt");
        // Only the annual formatter takes a second value; the pre-return has no ranges.
        const bool ok = c.jahr ? f.FormatiereWertUStErklaerung(c.wert, c.wert2, QLatin1Char(c.k), text)
                               : f.FormatiereWertUStVoranmeldung(c.wert, QLatin1Char(c.k), text);
        EXPECT_EQ(ok, c.text != nullptr) << c.k << " " << c.wert.toString().toStdString();
        EXPECT_EQ(text, c.text ? QString::fromUtf8(c.text) : QString())
            << c.k << " " << c.wert.toString().toStdString();
    }
}

TEST(ElsterElemente, PreReturnAndAnnualElements)
{
    // Declared before the interface object, so it is destroyed after it. The tests that follow
    // keep the same order.
    Umgebung u;
    TElsterSchnittstelle s(firma());
    EXPECT_EQ(s.Bundessteuernummer(), QStringLiteral("9181081508155"));
    QString e;
    EXPECT_TRUE(s.ErstelleBeraterKennzahlUmsatzSteuerVoranmeldung(QStringLiteral("Beispiel"), e));
    // An element is a two-digit length, the two-digit Kennzahl and the value, and the length
    // counts itself and the Kennzahl too. Here 2 + 2 + 14 characters give 18.
    EXPECT_EQ(e, QStringLiteral("180974931*Beispiel"));
    EXPECT_TRUE(s.ErstelleDatenTeilUmsatzSteuerVoranmeldung(QStringLiteral("V_83"), 1234.56, 2006, e));
    EXPECT_EQ(e, QStringLiteral("1083123456"));
    EXPECT_TRUE(s.ErstelleDatenTeilUmsatzSteuerVoranmeldung(QStringLiteral("V_83"), 0.0, 2006, e));
    // Zero is padded to three digits, so 2 + 2 + 3 gives the length 07.
    EXPECT_EQ(e, QStringLiteral("0783000"));
    EXPECT_TRUE(s.ErstelleDatenTeilUmsatzSteuerVoranmeldung(QStringLiteral("V_10"), 1, 2006, e));
    EXPECT_EQ(e, QStringLiteral("05101"));
    // A mark that is not set has no element, and e is emptied as well, as the next line checks.
    // The two calls after that fail for the spelling of the name and for the year.
    EXPECT_FALSE(s.ErstelleDatenTeilUmsatzSteuerVoranmeldung(QStringLiteral("V_10"), 0, 2006, e));
    EXPECT_EQ(e, QString());
    EXPECT_FALSE(s.ErstelleDatenTeilUmsatzSteuerVoranmeldung(QStringLiteral("v_83"), 1.0, 2006, e));
    EXPECT_FALSE(s.ErstelleDatenTeilUmsatzSteuerVoranmeldung(QStringLiteral("V_22"), 1, 2005, e));

    // Annual elements are built differently: a seven-digit key, 0100001, ten blanks, a three-digit
    // length and the text. This length counts the text alone, so the 18 characters of "12345,
    // Musterstadt" give 018 and "0,00" gives 004.
    EXPECT_TRUE(s.ErstelleDatenTeilUmsatzSteuerErklaerung(
        QStringLiteral("A_CO_ZIPCODE"), QStringLiteral("12345, Musterstadt"), {}, {}, 2005, e));
    EXPECT_EQ(e, QStringLiteral("30012010100001          01812345, Musterstadt"));
    EXPECT_TRUE(s.ErstelleDatenTeilUmsatzSteuerErklaerung(QStringLiteral("D_320"), 0.0, {}, {}, 2005, e));
    EXPECT_EQ(e, QStringLiteral("30062010100001          0040,00"));
}

// --- records ---------------------------------------------------------------------------------

// a record built from the layout: (position from 1, text) pieces into a line of blanks
QByteArray ausLayout(int laenge, const std::vector<std::pair<int, QString>>& teile)
{
    // Starting from blanks means that a position no piece covers is checked too: a stray character
    // there breaks the comparison.
    QByteArray satz(laenge, ' ');
    for (const auto& [pos, text] : teile) {
        // Converted before it is placed, because positions count bytes and an umlaut has one byte
        // in this code page. In UTF-8 it would have two and shift what follows.
        const QByteArray b = rtl::toCp1252(text);
        // Reports a piece that runs past the end but does not stop the test. The replacement below
        // covers as many bytes as it inserts, so the line keeps its length as long as the pieces
        // fit.
        EXPECT_LE(pos - 1 + b.size(), laenge) << pos;
        satz.replace(pos - 1, b.size(), b);
    }
    // The line end is not part of laenge: a layout of 2665 gives 2667 bytes, one of 996 gives 998.
    return satz + "\r\n";
}

// Leaves a record in the output folder and replaces a file of the same name. The ASSERT only
// leaves this helper; the calling test is marked as failed but runs on.
void schreiben(const QString& name, const QByteArray& inhalt)
{
    QFile f(ausgabeOrdner() + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inhalt);
}

// A file that cannot be opened gives a marker text and not an empty array, which could pass for an
// empty file.
QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nicht lesbar>");
}

// A monthly row with values that must not turn into elements: the empty quarter, the empty V_41
// and V_29 with 0. V_83 is V_36 less V_66, 105.00 - 80.25 = 24.75.
TElsterZeile maerz2006()
{
    return { { QStringLiteral("TIMESLICE_YEAR"), 2006 }, { QStringLiteral("TIMESLICE_MONTH"), 3 },
        { QStringLiteral("TIMESLICE_QUARTER"), QVariant() }, { QStringLiteral("V_41"), QVariant() },
        { QStringLiteral("V_10"), 1 }, { QStringLiteral("V_81"), 100.0 }, { QStringLiteral("V_86"), 1500.0 },
        { QStringLiteral("V_36"), 105.0 }, { QStringLiteral("V_66"), 80.25 }, { QStringLiteral("V_83"), 24.75 },
        { QStringLiteral("V_29"), 0 } };
}

TEST(ElsterSaetze, PreReturnHeaderByLayout)
{
    // Both modes go through the same layout. Only the pieces at 83 and 257 depend on the mode, and
    // the environment is set up anew in each pass.
    for (const bool test : { true, false }) {
        Umgebung u(test);
        TElsterSchnittstelle s(firma());
        QString fehler = QStringLiteral("alt");
        const QString satz = ErzeugeEDS_VDatensatzUmsatzSteuerVoranmeldung(s, fehler);
        EXPECT_EQ(fehler, QString());
        // Positions count from 1, as in the layout. Some fields touch: the postcode fills 163 to
        // 167 and the town begins at 168, so a value one character too long would run into its
        // neighbour.
        const QByteArray soll = ausLayout(2665,
            { { 1, QStringLiteral("V") }, { 2, QStringLiteral("0004") }, { 6, QStringLiteral("91") },
                { 46, QStringLiteral("UV") }, { 48, QStringLiteral("EDS-V") }, { 56, QStringLiteral("0001") },
                { 69, QStringLiteral("20060410") }, { 77, QStringLiteral("140509") },
                { 83, test ? QStringLiteral("74931") : QStringLiteral("40123") },
                { 88, QStringLiteral("Müller Bürobedarf GmbH") }, { 133, QStringLiteral("Hauptstraße 12") },
                { 163, QStringLiteral("90402") }, { 168, QStringLiteral("Nürnberg") },
                { 197, QStringLiteral("Velmaro Software") }, { 247, QStringLiteral("6.00.000") },
                { 257, test ? QStringLiteral("700000001") : QStringLiteral("000000000") } });
        const QByteArray ist = rtl::toCp1252(satz);
        EXPECT_EQ(ist.size(), 2667);
        EXPECT_EQ(ist, soll);
        // The comparison above converts both sides with the same function and would not notice a
        // fault in it; this one uses literal bytes. When changing the name, note that a hex escape
        // runs on over following hex digits; here l and r end it.
        EXPECT_EQ(ist.mid(87, 22), QByteArray("M\xFCller B\xFCrobedarf GmbH")); // single-byte umlauts
        // One sample file is enough, and it comes from the test mode pass.
        if (test)
            schreiben(QStringLiteral("header_V.txt"), ist);
    }
}

TEST(ElsterSaetze, LongValuesAreCutToTheirFields)
{
    Umgebung u;
    TElsterFirma f = firma();
    // The name field runs from 88 to 132, so 45 of the 60 letters remain. The town has 34
    // characters, but the next piece of the layout begins 29 positions after its start.
    f.NAME1 = QString(60, QLatin1Char('N'));
    f.CITY = QStringLiteral("Sankt Ägidien an der langen Straße");
    f.ZIPCODE = QStringLiteral("123456789");
    TElsterSchnittstelle s(f);
    QString fehler;
    const QString v = ErzeugeEDS_VDatensatzUmsatzSteuerVoranmeldung(s, fehler);
    ASSERT_EQ(v.size(), 2667);
    EXPECT_EQ(v.mid(87, 45), QString(45, QLatin1Char('N')));
    EXPECT_EQ(v.mid(162, 5), QStringLiteral("12345"));
    // This field lies behind the cut ones. Finding its value in place shows that none of them
    // pushed the rest of the record along.
    EXPECT_EQ(v.mid(256, 9), QStringLiteral("700000001"));
    // The check takes the record without its line end, hence 2665 of the 2667 characters. An empty
    // answer means that nothing was objected to.
    EXPECT_EQ(HttpTransfer::PruefeVorsatz(v.left(2665), QStringLiteral("UST")), QString());
    const QString p = ErzeugeEDS_DPruefsatzUmsatzSteuerVoranmeldung(s);
    EXPECT_EQ(p.size(), 998);
    EXPECT_EQ(HttpTransfer::PruefePruefsatz(p.left(996)), QString());
}

TEST(ElsterSaetze, PreReturnDataRecordAndRecordFile)
{
    Umgebung u;
    TElsterSchnittstelle s(firma());
    QString fehler;
    // Amounts such as V_36 go out in cents, 105.00 as 10500, while V_86 goes out in whole units,
    // 1500.0 as 1500.
    const QString d = ErzeugeEDS_DDatensatzUmsatzSteuerVoranmeldung(s, maerz2006(), fehler);
    EXPECT_EQ(fehler, QString());
    // Kennzahl 09, 10, then the amounts in the fixed order (V_81 is not a column of the
    // table), 83, and 29 only when set
    const QString elemente = QStringLiteral("3209") + QStringLiteral("74931*Müller Bürobedarf GmbH")
        + QStringLiteral("05101") + QStringLiteral("08861500") + QStringLiteral("093610500")
        + QStringLiteral("08668025") + QStringLiteral("08832475");
    // The elements have 32 + 5 + 8 + 9 + 8 + 8 = 70 characters, so the length field reads 0076.
    // The extra 6 are the four digits of the length itself and the 00 behind it.
    const QString soll = QStringLiteral("2000001119181081508155580603") + QStringLiteral("1")
        + QStringLiteral("%1").arg(elemente.size() + 6, 4, 10, QLatin1Char('0')) + QStringLiteral("00") + elemente
        + QStringLiteral("\r\n");
    EXPECT_EQ(d, soll);
    // Checks the length against the finished record, independent of the sum above: 107 characters
    // less the line end and the 29 in front of the field are 76.
    EXPECT_EQ(d.mid(29, 4).toInt(), d.size() - 2 - 29);
    EXPECT_EQ(HttpTransfer::PruefeDatensatzUStVA(d.chopped(2)), QString());

    // second quarter: month empty, quarter 2
    TElsterZeile q2 { { QStringLiteral("TIMESLICE_YEAR"), 2006 }, { QStringLiteral("TIMESLICE_QUARTER"), 2 } };
    const QString dq = ErzeugeEDS_DDatensatzUmsatzSteuerVoranmeldung(s, q2, fehler);
    // These four digits hold the period: 06 for the year, then 03 for March in the record above
    // and 42 for the second quarter here. A quarter is thus never mistaken for a month.
    EXPECT_EQ(dq.mid(24, 4), QStringLiteral("0642"));
    // only Kennzahl 09 and 83 "000": the length is 6 plus both
    EXPECT_EQ(dq.mid(29, 4).toInt(), 6 + 32 + 7);
    // The row has no V_83 at all, yet its element is sent with zero, because the field is marked
    // ImmerSenden.
    EXPECT_TRUE(dq.endsWith(QStringLiteral("0783000\r\n")));

    QString pfad;
    ASSERT_TRUE(ErzeugeSTDUEVDateiUmsatzSteuerVoranmeldung(s, maerz2006(), pfad, fehler)) << fehler.toStdString();
    EXPECT_EQ(QFileInfo(pfad).fileName(), QStringLiteral("STDÜV.UST"));
    // The keyword struct is needed because the function stat hides the type of the same name.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(pfad).absolutePath()).constData(), &st), 0);
    // The mask removes the file type bits. What remains must give the owner full access to the
    // folder and nobody else any, as the file in it holds tax data.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QByteArray datei = lesen(pfad);
    // The check record comes first and the data record second, each with its own line end and
    // converted to the single-byte code page.
    EXPECT_EQ(datei, rtl::toCp1252(ErzeugeEDS_DPruefsatzUmsatzSteuerVoranmeldung(s)) + rtl::toCp1252(soll));
    const QByteArray pruefsatz = ausLayout(996,
        { { 1, QStringLiteral("1000002") }, { 16, QStringLiteral("Müller Bürobedarf GmbH") },
            { 61, QStringLiteral("Hauptstraße 12") }, { 91, QStringLiteral("90402") },
            { 103, QStringLiteral("Nürnberg") }, { 243, QStringLiteral("UST") }, { 246, QStringLiteral("20060410") },
            { 267, QStringLiteral("04") } });
    EXPECT_EQ(datei.left(998), pruefsatz);
    // Copied before the clean-up below, which deletes the original. The copy has a name without an
    // umlaut.
    schreiben(QStringLiteral("STDUEV.UST"), datei);

    // the run's end removes file and folder
    const QString ordner = QFileInfo(pfad).absolutePath();
    s.EntladeDLLTeleModul();
    EXPECT_FALSE(QFileInfo::exists(pfad));
    EXPECT_FALSE(QFileInfo::exists(ordner));
}

TEST(ElsterSaetze, ChecksBeforeARecord)
{
    Umgebung u;
    // Each row breaks one thing: the office is unusable or missing (1), the tax number is blank
    // (2), or the number does not fit the office, 999 against 181 (3). Blanks alone count as a
    // missing number.
    const struct
    {
        const char* amt;
        const char* nummer;
        int fehler;
    } faelle[] = {
        { "0815", "181/815/08155", 1 },
        { "", "181/815/08155", 1 },
        { "9181", "  ", 2 },
        { "9181", "999/815/08155", 3 },
    };
    for (const auto& c : faelle) {
        TElsterFirma f = firma();
        f.TAXOFFICE = QLatin1String(c.amt);
        f.TAXNUMBER = QLatin1String(c.nummer);
        TElsterSchnittstelle s(f);
        QString fehler, nummer;
        EXPECT_EQ(ErzeugeEDS_VDatensatzUmsatzSteuerVoranmeldung(s, fehler), QString());
        // The second argument names the record that failed: 0 stands for the header, shown as
        // (Vorsatz), and 1 for the data record, shown as (Datensatz).
        EXPECT_EQ(fehler, s.Protokoll().evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(c.fehler, 0)) << c.amt;
        EXPECT_TRUE(fehler.contains(QStringLiteral("(Vorsatz)"))) << fehler.toStdString();
        // The firm is checked even with an empty row, and fehler, still holding the header's
        // message, is replaced by the one for the data record.
        EXPECT_EQ(ErzeugeEDS_DDatensatzUmsatzSteuerErklaerung(s, {}, fehler), QString());
        EXPECT_TRUE(fehler.contains(QStringLiteral("(Datensatz)"))) << fehler.toStdString();
        EXPECT_EQ(ErzeugeEDS_VDatensatzUmsatzSteuerErklaerung(s, fehler, nummer), QString());
        EXPECT_EQ(nummer, QString());
    }
}

TEST(ElsterSaetze, AnnualReturnRecords)
{
    Umgebung u;
    TElsterSchnittstelle s(firma());
    QString fehler, nummer;
    const QString v = ErzeugeEDS_VDatensatzUmsatzSteuerErklaerung(s, fehler, nummer);
    EXPECT_EQ(nummer, QStringLiteral("9181081508155"));
    // The pieces are cut differently from those of the pre-return header but fall on the same
    // positions: V0004 covers 1 to 5, and the fourteen digits at 69 are date and time in one.
    EXPECT_EQ(rtl::toCp1252(v),
        ausLayout(2665,
            { { 1, QStringLiteral("V0004") }, { 6, QStringLiteral("9181") }, { 10, QStringLiteral("S") },
                { 11, QStringLiteral("9181081508155") }, { 24, QStringLiteral("50200501") },
                { 46, QStringLiteral("SU") }, { 48, QStringLiteral("EDS-V") }, { 69, QStringLiteral("20060410140509") },
                { 83, QStringLiteral("74931") }, { 88, QStringLiteral("Müller Bürobedarf GmbH") },
                { 133, QStringLiteral("Hauptstraße 12") }, { 163, QStringLiteral("90402") },
                { 168, QStringLiteral("Nürnberg") }, { 197, QStringLiteral("Velmaro Software") },
                { 247, QStringLiteral("6.00.000") }, { 257, QStringLiteral("700000001") } }));

    TElsterZeile z { { QStringLiteral("TO_NAME"), QStringLiteral("Finanzamt Nürnberg-Nord") },
        { QStringLiteral("A_CO_ZIPCODE"), QStringLiteral("12345") },
        { QStringLiteral("A_CO_CITY"), QStringLiteral("Musterstadt") }, { QStringLiteral("B_238"), QVariant() },
        { QStringLiteral("B_ATTACHMENT_YES"), 0 }, { QStringLiteral("C_SUMME"), 1900.5 },
        { QStringLiteral("E_ROW84_2"), QVariant() }, { QStringLiteral("E_ROW81"), 1 },
        { QStringLiteral("TAXNO"), QStringLiteral("nicht gesendet") } };
    const QString d = ErzeugeEDS_DDatensatzUmsatzSteuerErklaerung(s, z, fehler);
    EXPECT_EQ(fehler, QString());
    // The first 68 positions repeat the header's, except for D in place of V at the start and in
    // EDS-D.
    EXPECT_TRUE(d.startsWith(QStringLiteral("D00049181S918108150815550200501") + QString(14, QLatin1Char(' '))
        + QStringLiteral("SUEDS-D   ") + QString(13, QLatin1Char(' '))));
    // Builds the complete element for a key, so that contains() compares key, length and text
    // together. For 3000101 the office name has 23 characters and the length reads 023.
    auto el = [](const char* key, const QString& wert) {
        return QLatin1String(key) + QStringLiteral("0100001") + QString(10, QLatin1Char(' '))
            + QStringLiteral("%1").arg(wert.size(), 3, 10, QLatin1Char('0')) + wert;
    };
    EXPECT_TRUE(d.contains(el("3000101", QStringLiteral("Finanzamt Nürnberg-Nord"))));
    EXPECT_TRUE(d.contains(el("3001201", QStringLiteral("12345, Musterstadt"))));
    EXPECT_TRUE(d.contains(el("3002301", QStringLiteral("0")))); // B_238 empty counts as 0
    EXPECT_TRUE(d.contains(el("3002701", QStringLiteral("X")))); // attachment "no"
    // Searches for the key alone, so the element may not appear with any value. Of the two
    // attachment marks only the "no" may be sent for 0.
    EXPECT_FALSE(d.contains(QStringLiteral("3002601")));
    EXPECT_TRUE(d.contains(el("3006001", QStringLiteral("1900,50"))));
    EXPECT_TRUE(d.contains(el("3009201", QStringLiteral("1900,50")))); // line 92 from C_SUMME
    EXPECT_TRUE(d.contains(el("3007901", QStringLiteral("X"))));
    EXPECT_FALSE(d.contains(QStringLiteral("3008402"))); // E_ROW84_2 empty text
    EXPECT_FALSE(d.contains(QStringLiteral("3000301"))); // TAXNO is never sent
    EXPECT_FALSE(d.contains(QStringLiteral("3001401"))); // no dates, no range
    EXPECT_EQ(HttpTransfer::PruefeDatensatzUStErklaerung(d.chopped(2)), QString());

    // empty postcode and town still give the element ", "
    const QString leer = ErzeugeEDS_DDatensatzUmsatzSteuerErklaerung(s, {}, fehler);
    EXPECT_TRUE(leer.contains(el("3001201", QStringLiteral(", "))));
}

// --- the processing log ----------------------------------------------------------------------

TEST(ElsterProtokoll, ParsingOfErrorLists)
{
    TElsterVerarbeitungsProtokoll p;
    // An entry has five parts, each closed by a bar: Nr, Idx, Vdnr, TkKz and Text.
    p.ElsterPlausiFehlerHinzufuegen(QStringLiteral("10|1|UST|83|Wert fehlt|"));
    ASSERT_EQ(p.evpErmittleAnzahlFehler(), 1);
    // e is read to the end before the next entry is added, since a growing list may move its
    // elements.
    const TElsterPlausiFehlermeldung& e = p.Eintraege()[0];
    EXPECT_EQ(e.Nr, QStringLiteral("10"));
    EXPECT_EQ(e.Idx, QStringLiteral("1"));
    EXPECT_EQ(e.Vdnr, QStringLiteral("UST"));
    EXPECT_EQ(e.TkKz, QStringLiteral("83"));
    EXPECT_EQ(e.Text, QStringLiteral("Wert fehlt"));
    EXPECT_FALSE(e.EigenerFehler);

    p.ElsterPlausiFehlerHinzufuegen(QStringLiteral("kaputt"));
    ASSERT_EQ(p.evpErmittleAnzahlFehler(), 2);
    // A line without bars is not lost: it is kept whole as the number, beside a fixed text that
    // says the message could not be taken apart.
    EXPECT_EQ(p.Eintraege()[1].Nr, QStringLiteral("kaputt"));
    EXPECT_EQ(p.Eintraege()[1].Text, QStringLiteral("-> interner Fehler beim Erzeugen der Fehlermeldung <-"));

    const QString eigen = p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(3, 1);
    EXPECT_EQ(eigen,
        QStringLiteral("???????|??|?????|3|Die Steuernummer des Absenders ist ungültig (Wert hat falsches Format, "
                       "Fehler beim Erstellen des Datensatzes (Datensatz))."));
    // Feeds the program's own message back into the parser. The question marks in the first three
    // parts identify it as an own error and are stored as empty parts, while the 3 stays in TkKz.
    p.ElsterPlausiFehlerHinzufuegen(eigen);
    ASSERT_EQ(p.evpErmittleAnzahlFehler(), 3);
    EXPECT_TRUE(p.Eintraege()[2].EigenerFehler);
    EXPECT_EQ(p.Eintraege()[2].TkKz, QStringLiteral("3"));
    EXPECT_EQ(p.Eintraege()[2].Nr + p.Eintraege()[2].Idx + p.Eintraege()[2].Vdnr, QString());

    EXPECT_TRUE(p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(99, 7).contains(QStringLiteral("(unbekannt)")));
    EXPECT_EQ(p.evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(-4),
        QStringLiteral("Fehler beim Initialisieren des ELSTER Telemoduls."));
    // A number without a text of its own still gives a sentence that names the number.
    EXPECT_EQ(p.evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(17),
        QStringLiteral("Für den Fehler 17 ist keine Fehlermeldung vorhanden."));
    // Neither an empty string nor a line of bars with nothing between them makes an entry, so the
    // count stays at 3.
    p.ElsterPlausiFehlerHinzufuegen(QString());
    p.ElsterPlausiFehlerHinzufuegen(QStringLiteral("||||"));
    EXPECT_EQ(p.evpErmittleAnzahlFehler(), 3);
}

TEST(ElsterProtokoll, RenderedReportEqualsGoldenText)
{
    TElsterVerarbeitungsProtokoll p;
    p.Anwendungsname = QStringLiteral("Velmaro Warenwirtschaft");
    p.Programmversion = QStringLiteral("6.00.000");
    p.EingegebeneSteuernummer = QStringLiteral("181/815/08155");
    p.Finanzamt = QStringLiteral("9181");
    p.Bundessteuernummer = QStringLiteral("9181081508155");
    p.Veranlagungszeitraum = QStringLiteral("März 2006");
    // Only one return error is kept. The report shows number 5 and not this one, and the empty
    // text in between is refused with false.
    p.ElsterRueckgabeFehlerHinzufuegen(4, QStringLiteral("erster"));
    EXPECT_FALSE(p.ElsterRueckgabeFehlerHinzufuegen(5, QString()));
    p.ElsterRueckgabeFehlerHinzufuegen(5, QStringLiteral("Fehler beim Herstellen der Internet-Verbindung."));
    p.ElsterPlausiFehlerHinzufuegen(QStringLiteral("10|1|UST|83|Wert fehlt|"));
    // The blanks around 66 are trimmed; the report shows "TkKz 66" and leaves the other three
    // parts empty.
    p.EigenenPlausiFehlerHinzufuegen(QStringLiteral(" 66 "), QStringLiteral("Eigene Prüfung"));
    // The first argument selects the function, 1 for sending and 0 for the preview, and the second
    // the kind of return, 1 for the pre-return.
    const QString bericht = p.VerarbeitungsProtokollErzeugen(1, 1, kJetzt);
    const QString golden
        = QStringLiteral("Protokoll der Elsterverarbeitung\r\n"
                         "\r\n"
                         "Allgemeine Angaben:\r\n"
                         "Programmstand: Velmaro Warenwirtschaft; Version 6.00.000\r\n"
                         "Version VYElster-Modul: 6.00.000\r\n"
                         "Umsatzsteuervoranmeldung für: März 2006\r\n"
                         "eingegebene Steuernummer: 181/815/08155\r\n"
                         "ausgewähltes Finanzamt: 9181\r\n"
                         "Bundessteuernummer: 9181081508155\r\n"
                         "\r\n"
                         "Gewählte Elsterfunktion: Prüfen und Versand der Daten\r\n"
                         "Fehler 5: Fehler beim Herstellen der Internet-Verbindung.\r\n"
                         "\r\n"
                         "Wert fehlt\r\n"
                         "(Nr 10, Idx 1, Vdnr UST, TkKz 83)\r\n"
                         "\r\n"
                         "Eigene Prüfung\r\n"
                         "(Nr , Idx , Vdnr , TkKz 66)\r\n"
                         "\r\n"
                         "\r\n"
                         "Ende des Protokolls\r\n"
                         "Das Protokoll der Elsterverarbeitung wurde fertig gestellt am 10.04.2006 um 14:05:09.");
    EXPECT_EQ(bericht, golden);
    // The report is written as UTF-8, unlike the records, which go out in the single-byte code
    // page.
    schreiben(QStringLiteral("protokoll.txt"), bericht.toUtf8());

    // the completion time stays with the run; kind 2 gives an empty line, no entries the
    // normal end
    p.Clear();
    // Clear() has removed the entries, the return error and the completion time but kept the
    // header data, so the federal number still appears and the new time is 14:06:09.
    const QString zweiter = p.VerarbeitungsProtokollErzeugen(0, 2, kJetzt.addSecs(60));
    EXPECT_TRUE(zweiter.contains(QStringLiteral("Bundessteuernummer: 9181081508155\r\n\r\nGewählte Elsterfunktion: "
                                                "Prüfen und Vorschau der Daten\r\n\r\nFunktion wurde normal beendet")));
    EXPECT_TRUE(zweiter.contains(QStringLiteral("Version 6.00.000\r\nVersion VYElster-Modul: 6.00.000\r\n\r\n")));
    EXPECT_TRUE(zweiter.endsWith(QStringLiteral("um 14:06:09.")));
    // Asked again nine minutes later without Clear(), the report is the same down to its time.
    EXPECT_EQ(p.VerarbeitungsProtokollErzeugen(0, 2, kJetzt.addSecs(600)), zweiter);
}

} // namespace
