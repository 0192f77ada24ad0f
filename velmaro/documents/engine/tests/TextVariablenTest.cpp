// The text-variable language: address formats, document texts, article descriptions,
// letter salutations, and the Swiss slip values.
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uAnschriftVorlage.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/documents/engine/uESRWerte.h"
#include "velmaro/documents/engine/uTextVariablen.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

// the client firm's default address format
const QString standardFormat = QStringLiteral(
    "<FIRMENANREDE><!if <FIRMENANREDE>=\"\" then \"\" else \" \" !><FIRMENNAME>\r\n"
    "<NAMENSZUSATZ>\r\n"
    "<AP_ANREDE><!if <FIRMENNAME>=\"\" then \"\r\n\" else \"\" !><!if <AP_ANREDE>=\"\" then \"\" else \" \" !>"
    "<AP_TITEL><!if <AP_TITEL>=\"\" then \"\" else \" \" !><AP_VORNAME><!if <AP_VORNAME>=\"\" then \"\" else \" \" "
    "!><AP_NACHNAME>\r\n"
    "<STRASSE>\r\n"
    "<LEER>\r\n"
    "<LAND><!if <LAND>=\"\" then \"\" else \"-\" !><PLZ><!if <PLZ>=\"\" then \"\" else \" \" !><ORT>");

// One table row, filled by position. Ten strings stand side by side, so two swapped values still
// compile and merely print in the wrong place. The contact's surname comes before the first name
// here, which is why the row with "Meier", "Hans" prints as "Hans Meier".
struct Anschrift
{
    const char* fall;
    int kundenart;
    QString anrede, titel, name1, name2, name3, apAnrede, apTitel, apNachname, apVorname;
    QString erwartet;
};

// Follows the client format through its line handling: a line whose variables come out empty is
// dropped with its line break, while <LEER> yields a line holding one blank, which stays as the
// gap before the town. The result ends in a line break although the format does not.
TEST(Anschrift, StandardFormat)
{
    // In the second row name2 "Firma" goes in front of name1 and name3 gets a line of its own. For
    // kundenart 1 the partner's own names fill the contact variables: the company name is then
    // empty, so the condition after <AP_ANREDE> inserts the break between "Frau" and "Erika
    // Mustermann". A missing salutation becomes "Frau oder Herr". In the last row the contact has
    // no surname, so salutation, title and first name vanish as well.
    const Anschrift faelle[] = {
        { "firm with contact", 0, "", "", "Muster GmbH", "", "", "Herr", "Dr.", "Meier", "Hans",
            "Muster GmbH\r\nHerr Dr. Hans Meier\r\nHauptstr. 1\r\n \r\nD-12345 Musterstadt\r\n" },
        { "firm with name prefix", 0, "", "", "Muster GmbH", "Firma", "Abt. Einkauf", "", "", "", "",
            "Firma Muster GmbH\r\nAbt. Einkauf\r\nHauptstr. 1\r\n \r\nD-12345 Musterstadt\r\n" },
        { "private Frau", 1, "Frau", "", "Mustermann", "Erika", "", "", "", "", "",
            "Frau\r\nErika Mustermann\r\nHauptstr. 1\r\n \r\nD-12345 Musterstadt\r\n" },
        { "private surname only", 1, "", "", "Mustermann", "", "", "", "", "", "",
            "Frau oder Herr\r\nMustermann\r\nHauptstr. 1\r\n \r\nD-12345 Musterstadt\r\n" },
        { "firm contact without surname", 0, "", "", "Muster GmbH", "", "", "Frau", "Prof.", "", "Eva",
            "Muster GmbH\r\nHauptstr. 1\r\n \r\nD-12345 Musterstadt\r\n" },
    };
    for (const Anschrift& f : faelle) {
        SCOPED_TRACE(f.fall);
        EXPECT_EQ(AnschriftFormatieren(f.kundenart, standardFormat, f.anrede, f.titel, f.name1, f.name2, f.name3,
                      QStringLiteral("Hauptstr. 1"), QStringLiteral("D"), QStringLiteral("12345"),
                      QStringLiteral("Musterstadt"), f.apAnrede, f.apTitel, f.apNachname, f.apVorname),
            f.erwartet);
    }
}

// the default address format: the country code before the postcode for a foreign address only
TEST(Anschrift, StandardvorlageZeigtDasLandNurImAusland)
{
    struct Fall
    {
        const char* fall;
        const char* mandant;
        const char* land;
        const char* plz;
        const char* ort;
        const char* ortszeile;
    };
    // The country code is left out when it equals the firm's own code or is empty, and then its
    // dash goes too. A firm without a code of its own equals no country given, so "D" against ""
    // prints D-93047.
    const Fall faelle[] = {
        { "domestic", "D", "D", "93047", "Regensburg", "93047 Regensburg" },
        { "foreign", "D", "A", "1010", "Wien", "A-1010 Wien" },
        { "no country given", "D", "", "93047", "Regensburg", "93047 Regensburg" },
        { "a Swiss firm's German customer", "CH", "D", "93047", "Regensburg", "D-93047 Regensburg" },
        { "a firm without country code", "", "D", "93047", "Regensburg", "D-93047 Regensburg" },
    };
    // The firm's country code is a global that the default format depends on, so the old value is
    // kept for the tests that run later. The loop below uses EXPECT and not ASSERT: a failing
    // ASSERT would leave the function before the value is put back.
    const QString vorher = MandantLaenderKennung;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.fall);
        MandantLaenderKennung = QString::fromUtf8(f.mandant);
        EXPECT_EQ(AnschriftFormatieren(0, StandardAnschriftVorlage(), {}, {}, QStringLiteral("Gärtnerei Maier"), {}, {},
                      QStringLiteral("Am Anger 3"), QString::fromUtf8(f.land), QString::fromUtf8(f.plz),
                      QString::fromUtf8(f.ort), {}, {}, {}, {}),
            QStringLiteral("Gärtnerei Maier\r\nAm Anger 3\r\n \r\n") + QString::fromUtf8(f.ortszeile)
                + QStringLiteral("\r\n"));
    }
    MandantLaenderKennung = vorher;
}

// A broken block costs the whole address: the function returns the error text in its place, even
// where <FIRMENNAME> or <ORT> could have been resolved. The three templates lack the closing mark,
// have a closing mark before the first opening one, and open with something other than "if".
TEST(Anschrift, FehlerhafteBloecke)
{
    const QString fehler
        = QStringLiteral("FEHLER in Funktion AnschriftFormatierenNachVorlage\r\nEine eingeleitete "
                         "Funktion im Einleitungs- oder Schlusstext wurde nicht korrekt abgeschlossen.");
    for (const char* vorlage : { "<FIRMENNAME><!if <PLZ>=\"\" then \"x\" else \"y\"", "!> <!if a then b else c",
             "<!xx <PLZ>=\"\" then \"x\" else \"y\" !><ORT>" }) {
        SCOPED_TRACE(vorlage);
        EXPECT_EQ(AnschriftFormatieren(0, QString::fromUtf8(vorlage), {}, {}, QStringLiteral("Firma"), {}, {}, {}, {},
                      QStringLiteral("12345"), QStringLiteral("Ort"), {}, {}, {}, {}),
            fehler);
    }
    // an unknown relation sign makes the condition false; an unknown variable stays
    EXPECT_EQ(AnschriftFormatieren(0, QStringLiteral("<!if <PLZ>~\"1\" then \"ja\" else \"nein\" !> <XY>"), {}, {}, {},
                  {}, {}, {}, {}, QStringLiteral("1"), {}, {}, {}, {}, {}),
        QStringLiteral("nein <XY>\r\n"));
}

// a row of the report record for the document-text evaluator
struct Zeile
{
    // Column values by name. A name that is not in the map gives an invalid QVariant, which is how
    // the tests below present an empty column.
    QMap<QString, QVariant> werte;
    QVariant operator()(const QString& name) const { return werte.value(name); }
};

// Resolves a text with a fixed amount format and 01.03.2026 as the current day, so that <TODAY>
// does not depend on the clock. Without the fehler argument any message fails the test; a caller
// that expects one passes a pointer and checks the message itself.
QString dokumentText(const QString& text, const Zeile& zeile, int kundenart = 0, TVorgangsMeldung* fehler = nullptr)
{
    TVorgangsMeldung meldung;
    const QString ergebnis = textvariablen::DokumentTextAufloesen(
        text, kundenart, [&](const QString& n) { return zeile(n); }, QStringLiteral("#,##0.00 €"), QDate(2026, 3, 1),
        meldung);
    if (fehler)
        *fehler = meldung;
    else
        EXPECT_TRUE(meldung.leer()) << meldung.text.toStdString();
    return ergebnis;
}

TEST(DokumentText, BedingungenUndVariablen)
{
    Zeile zeile;
    // The e-mail address is filled here on purpose: <M_CONTACT_EMAIL> has to come out empty even
    // though the row has a value for it.
    zeile.werte = { { "M_ID", 99 }, { "M_TOTALGROSS", 1234.5 }, { "M_DATE", QDate(2026, 2, 14) },
        { "M_NAME1", "Muster GmbH" }, { "M_CONTACT_ADDRESS", "Frau" }, { "M_CONTACT_NAME1", "Meier" },
        { "M_CONTACT_EMAIL", "nie@example.org" } };
    struct Fall
    {
        const char* text;
        const char* erwartet;
    };
    // Quotes decide how a comparison is made. 99 > 100 is false as numbers, but against "100" the
    // texts are compared, and "99" sorts after "100" because 9 follows 1. Numbers in a condition
    // take the German decimal comma, as in 99,5. The keywords may be written in either case,
    // variable names may not: <m_id> stays as it stands, as does an unknown name.
    const Fall faelle[] = {
        { "<!if <M_ID> > 100 then \"gross\" else \"klein\" !>", "klein" },
        { "<!if <M_ID> > \"100\" then \"gross\" else \"klein\" !>", "gross" },
        { "<!IF <M_ID>>=99 THEN ja ELSE nein !>", "ja" },
        { "<!if <M_ID> <> 99 then ja else nein !>", "nein" },
        { "<!if <M_ID> < 99,5 then ja else nein !>", "ja" },
        { "<!if <M_CONTACT_NAME1>=\"\" then \"\" else <M_CONTACT_NAME1> !>", "Meier" },
        { "A<!if <M_ID>=99 then \"1\" else \"2\" !>B<!if <M_ID>=99 then \"1\" else \"2\" !>C", "A1B1C" },
        { "<M_CONTACT_ADDRESS> <M_CONTACT_NAME1>, <M_TOTALGROSS> vom <M_DATE> (<TODAY>)",
            "Frau Meier, 1.234,50 € vom 14.02.2026 (01.03.2026)" },
        { "<M_CONTACT_EMAIL>|<m_id>|<UNBEKANNT>", "|<m_id>|<UNBEKANNT>" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(dokumentText(QString::fromUtf8(f.text), zeile), QString::fromUtf8(f.erwartet));
    }

    // a private person is addressed by the partner's own names
    zeile.werte.insert("M_ADDRESS", "Herr");
    // M_NAME1 still holds the firm's name and the contact columns still hold Frau and Meier, so
    // the odd "Herr Muster GmbH" shows that for kundenart 1 both variables read M_ADDRESS and
    // M_NAME1.
    EXPECT_EQ(dokumentText(QStringLiteral("<M_CONTACT_ADDRESS> <M_CONTACT_NAME1>"), zeile, 1),
        QStringLiteral("Herr Muster GmbH"));
    // a firm whose contact has no surname has no addressee
    zeile.werte.remove("M_CONTACT_NAME1");
    // M_CONTACT_ADDRESS is still "Frau" in the row; the missing surname alone empties the
    // salutation.
    EXPECT_EQ(dokumentText(QStringLiteral("[<M_CONTACT_ADDRESS>]"), zeile), QStringLiteral("[]"));
}

TEST(DokumentText, OffenerBlockGibtEineMeldungZurueck)
{
    Zeile zeile;
    zeile.werte = { { "M_ID", 7 } };
    const QString text = QStringLiteral("Nr. <M_ID> <!if <M_ID>=7 then a else b <!if <M_ID>=7 then a else b");
    // the engine shows nothing itself: the box is handed back for the caller
    ui::test::MessageScript boxen;
    TVorgangsMeldung fehler;
    // The text comes back exactly as it went in. Even <M_ID> ahead of the first block stays
    // unresolved, so a caller never gets a half-finished text.
    EXPECT_EQ(dokumentText(text, zeile, 0, &fehler), text);
    EXPECT_TRUE(boxen.shown().isEmpty());
    EXPECT_EQ(fehler.art, TVorgangsMeldung::Art::Fehler);
    EXPECT_EQ(fehler.titel, QStringLiteral("Fehlerhafte Daten..."));
    // The end of the message is compared with its line breaks in the exact order \n\r\n\r; the
    // beginning is left open.
    EXPECT_TRUE(fehler.text.endsWith(QStringLiteral("abgeschlossen.\n\r\n\rÜberprüfen Sie die Textdefinition.")))
        << fehler.text.toStdString();
}

TEST(DokumentText, RtfWerteMaskiert)
{
    Zeile zeile;
    zeile.werte = { { "M_CUSTNO", "a{b}\\c\u0141" } };
    EXPECT_EQ(dokumentText(QStringLiteral("{\\rtf1 Kunde <M_CUSTNO>\\par}"), zeile),
        QStringLiteral("{\\rtf1 Kunde a\\{b\\}\\\\c\\u321?\\par}"));
    EXPECT_EQ(dokumentText(QStringLiteral("Kunde <M_CUSTNO>"), zeile), QStringLiteral("Kunde a{b}\\c\u0141"));
}

TEST(ArtikelText, FelderUndFormate)
{
    using textvariablen::Feldart;
    // The field list and the value list below belong together by position: the resolver asks for a
    // value by its index in this list. A new field needs its value at the same place in werte.
    const std::vector<textvariablen::Feld> felder = { { "M_ID", Feldart::Ganzzahl }, { "M_DATE", Feldart::Datum },
        { "P_AMOUNT", Feldart::Kommazahl }, { "P_ARTNO", Feldart::Text }, { "P_PRICE", Feldart::Kommazahl },
        { "P_PRICENET", Feldart::Kommazahl }, { "P_ART_PICTURE", Feldart::Andere } };
    const QVariantList werte = { 99, QDate(2026, 1, 15), 3.0, QStringLiteral("A-1"), 12.5, 10.0, QByteArray("bild") };
    auto aufloesen = [&](const char* text) {
        return textvariablen::ArtikelTextVariablenAufloesen(
            QString::fromUtf8(text), QDate(2026, 1, 15), felder, [&](int i) { return werte.at(i); });
    };
    struct Fall
    {
        const char* text;
        const char* erwartet;
    };
    // A number without a format gets two decimals, even the integer 99. Text ignores its format,
    // and a date without one is left alone. A field is resolved with the first format found for
    // it: the same format is replaced again, a different one such as 0.000 stays. Field names
    // ignore case, SERIE names do not. In SERIE_VB_MONAT the first number is the offset of the
    // starting month and the second the count of months: from January, 01_03 starts in February
    // and runs three months to 30.04.
    const Fall faelle[] = {
        { "<P_AMOUNT;0> Stück", "3 Stück" },
        { "Nr. <M_ID>", "Nr. 99,00" },
        { "<P_PRICENET> / <P_PRICE>", "10,00 / 12,50" },
        { "<P_ARTNO;0000> <M_DATE;mmmm yyyy> <M_DATE>", "A-1 Januar 2026 <M_DATE>" },
        { "<P_AMOUNT;0> und <P_AMOUNT;0.000>", "3 und <P_AMOUNT;0.000>" },
        { "<p_amount;0> <P_AMOUNT;0>", "3 3" },
        { "ohne Ende <P_ARTNO", "ohne Ende A-1" },
        { "<P_ART_PICTURE>", "<P_ART_PICTURE>" },
        { "<SERIE_VB_MONAT_01_03>", "01.02.2026 - 30.04.2026" },
        { "<serie_vb_monat_01_03>", "<serie_vb_monat_01_03>" },
        { "<SERIE_VB_MONAT_00_01> <SERIE_VB_MONAT_00_01>", "01.01.2026 - 31.01.2026 01.01.2026 - 31.01.2026" },
        { "<SERIE_MONATLANG_02> <SERIE_MONATKURZ_11> <SERIE_JAHRLANG_01> <SERIE_JAHRKURZ_02>", "März 12 2027 28" },
        { "<SERIE_MONATLANG_xx>", "<SERIE_MONATLANG_xx>" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(aufloesen(f.text), QString::fromUtf8(f.erwartet));
    }
}

TEST(Briefanrede, Faelle)
{
    struct Fall
    {
        QString anrede, titel, name, apAnrede, apTitel, apName, sprache, erwartet;
    };
    // A contact with a name takes precedence over the firm, and a firm without one gets the
    // general form. With language "E" the function gives an empty string.
    const Fall faelle[] = {
        { "Herr", "Dr.", "Meier", "", "", "", "D", "Sehr geehrter Herr Dr. Meier," },
        { "Frau", "", "Schulz", "", "", "", "D", "Sehr geehrte Frau Schulz," },
        { "Firma", "", "Muster GmbH", "", "", "", "D", "Sehr geehrte Damen und Herren," },
        { "Firma", "", "Muster GmbH", "Frau", "Prof.", "Lang", "D", "Sehr geehrte Frau Prof. Lang," },
        { "Herr", "", "Meier", "", "", "", "E", "" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.erwartet.toStdString());
        EXPECT_EQ(
            deFormatLetterAddress(f.anrede, f.titel, f.name, f.apAnrede, f.apTitel, f.apName, f.sprache), f.erwartet);
    }
}

TEST(ESR, Pruefziffer)
{
    EXPECT_EQ(esr::Modulo10(QString()), 0);
    EXPECT_EQ(esr::Modulo10(QStringLiteral("21000000000313947143000901")), 7);
    // 1234 padded to 26 digits gives check digit 7, the same 7 that ends the reference 12347 in
    // the next test.
    EXPECT_EQ(esr::Modulo10(QStringLiteral("00000000000000000000001234")), 7);
    EXPECT_THROW(esr::Modulo10(QStringLiteral("12-3")), std::invalid_argument);
    // The picture is filled from the right. Surplus digits go in front of it, so no digit is lost,
    // missing ones become zeros, and a minus sign precedes the padding.
    EXPECT_EQ(esr::Bild(123456, QStringLiteral("00 0000")), QStringLiteral("12 3456"));
    EXPECT_EQ(esr::Bild(1234567, QStringLiteral("00 0000")), QStringLiteral("123 4567"));
    EXPECT_EQ(esr::Bild(-5, QStringLiteral("000")), QStringLiteral("-005"));
}

TEST(ESR, WerteErmitteln)
{
    TESREinstellungen e;
    e.BelegArt = QStringLiteral("01");
    e.Konto = QStringLiteral("01-12345-6");
    e.KontoNameZ1 = QStringLiteral("Muster AG");
    e.BESRName1 = QStringLiteral("Bank");
    e.BESRName2 = QStringLiteral("8000 Zürich");
    struct Fall
    {
        const char* fall;
        int index;
        QString konto;
        int nr;
        double betrag;
        unsigned char ergebnis;
        QString referenz, code;
    };
    // The code line consists of the slip type 01, the amount in cents with ten digits and its
    // check digit, the reference with 27 digits, and the account, whose middle part is padded to
    // six digits: 01-12345-6 becomes 010123456. 123.45 therefore gives 01 0000012345 8. An amount
    // of 100000000.00 needs eleven digits and is refused with 255, as are a negative amount and an
    // account without a dash. The reference is filled in those cases too, only the code stays
    // empty. "*" marks a code that is not compared.
    const Fall faelle[] = {
        { "invoice", 0, "01-12345-6", 1234, 123.45, 1, "00 00000 00000 00000 00000 12347",
            "0100000123458>000000000000000000000012347+ 010123456>" },
        // half a rappen goes up, as every amount to cents (0.285 x 100 is 28.4999... in a double)
        { "half a rappen", 0, "01-12345-6", 1234, 0.285, 1, "00 00000 00000 00000 00000 12347",
            "0100000000298>000000000000000000000012347+ 010123456>" },
        { "bank index", 123456, "01-12345-6", 20071, 1.0, 1, "12 34560 00000 00000 00002 00710", "*" },
        { "credit note", 0, "01-12345-6", 1234, -10.0, 255, "00 00000 00000 00000 00000 12347", "" },
        { "too large", 0, "01-12345-6", 1234, 100000000.0, 255, "00 00000 00000 00000 00000 12347", "" },
        { "no dash", 0, "0112345", 1234, 1.0, 255, "00 00000 00000 00000 00000 12347", "" },
        { "no account", 0, "", 1234, 1.0, 255, "00 00000 00000 00000 00000 12347", "" },
        { "one dash", 0, "01-12345", 1234, 123.45, 1, "00 00000 00000 00000 00000 12347",
            "0100000123458>000000000000000000000012347+ 010123455>" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.fall);
        e.BESRIndex = f.index;
        e.Konto = f.konto;
        // Declared inside the loop so that a refused case cannot pass with the values of the case
        // before it.
        QString konto, referenz, code, name, bank1, bank2;
        EXPECT_EQ(esr::WerteErmitteln(e, f.nr, konto, f.betrag, referenz, code, name, bank1, bank2), f.ergebnis);
        EXPECT_EQ(konto, f.konto);
        // The line breaks of the unused name lines are kept, so the block has the same height
        // however many lines are set.
        EXPECT_EQ(name, QStringLiteral("Muster AG\r\n\r\n\r\n"));
        EXPECT_EQ(bank1, QStringLiteral("Bank"));
        EXPECT_EQ(bank2, QStringLiteral("8000 Zürich"));
        EXPECT_EQ(referenz, f.referenz);
        if (f.code != QLatin1String("*")) {
            EXPECT_EQ(code, f.code);
        }
        // 13 digits, ">", 27 digits, "+", a blank, 9 digits and ">" make 53 characters. This also
        // covers the row whose code is not compared.
        if (f.ergebnis == 1) {
            EXPECT_EQ(code.size(), 53);
        }
    }
}

} // namespace
