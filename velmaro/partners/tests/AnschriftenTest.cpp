// Address blocks: the fixed layouts, and reading a customer row or a document header.
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uAnschriften.h"

namespace {

// The contact arguments stand in the order they are printed: salutation, KontaktName2 (first
// name), KontaktName1 (surname). Kundenart keeps its default, which the cases below rely on to be
// laid out as a company.
TAnschriftFelder firma(const char* name1, const char* name3, const char* strasse, const char* land, const char* plz,
    const char* ort, const char* kAnrede = "", const char* kName2 = "", const char* kName1 = "")
{
    TAnschriftFelder f;
    f.Name1 = QString::fromUtf8(name1);
    f.Name3 = QString::fromUtf8(name3);
    f.Strasse = QString::fromUtf8(strasse);
    f.Land = QString::fromUtf8(land);
    f.Plz = QString::fromUtf8(plz);
    f.Ort = QString::fromUtf8(ort);
    f.KontaktAnrede = QString::fromUtf8(kAnrede);
    f.KontaktName2 = QString::fromUtf8(kName2);
    f.KontaktName1 = QString::fromUtf8(kName1);
    return f;
}

// Builds on the company helper and then sets the kind to 1. The surname goes to Name1 and the
// first name to Name2, so "Anna", "Muster" is expected as "Anna Muster".
TAnschriftFelder privat(const char* anrede, const char* vorname, const char* name, const char* strasse,
    const char* land, const char* plz, const char* ort)
{
    TAnschriftFelder f = firma(name, "", strasse, land, plz, ort);
    f.Kundenart = 1;
    f.Anrede = QString::fromUtf8(anrede);
    f.Name2 = QString::fromUtf8(vorname);
    return f;
}

} // namespace

// The expected texts fix each line end as CR LF and a blank line before the town. That blank line
// stays when all fields are empty, which is why those cases expect two line ends and not an empty
// string. A country is expected just in front of a postcode.
TEST(AnschriftenTest, LayoutsOfCompaniesAndPrivateCustomers)
{
    TAnschriftFelder zweiNamen = firma("Bau", "", "Weg 2", "", "12345", "Ort");
    // Set apart because the helper has no argument for Name2; the expected line "Beispiel Bau"
    // shows that it is printed before Name1.
    zweiNamen.Name2 = QStringLiteral("Beispiel");
    TAnschriftFelder nurVorname = firma("Beispiel Bau", "", "Weg 2", "", "", "Ort", "", "Karl", "");
    TAnschriftFelder andereArt = firma("X", "", "", "", "", "");
    // Neither 0 (company) nor 1 (private); such a kind must give no text at all, not even the line
    // ends.
    andereArt.Kundenart = 2;
    const struct
    {
        const char* fall;
        TAnschriftFelder felder;
        const char* text;
    } faelle[] = {
        { "company with contact",
            firma("Beispiel Bau", "Niederlassung Nord", "Hauptstr. 1", "D", "12345", "Musterstadt", "Herr", "Karl",
                "Muster"),
            "Beispiel Bau\r\nNiederlassung Nord\r\nHerr Karl Muster\r\nHauptstr. 1\r\n\r\nD-12345 Musterstadt" },
        { "private customer without street", privat("Frau", "Anna", "Muster", "", "", "12345", "Musterstadt"),
            "Frau\r\nAnna Muster\r\n\r\n12345 Musterstadt" },
        { "contact salutation without a name",
            firma("Beispiel Bau", "", "Hauptstr. 1", "D", "12345", "Musterstadt", "Herr"),
            "Beispiel Bau\r\nHerr Hauptstr. 1\r\n\r\nD-12345 Musterstadt" },
        { "all fields empty", firma("", "", "", "", "", ""), "\r\n\r\n" },
        { "country without postcode", firma("A", "", "Weg 2", "D", "", "Ort"), "A\r\nWeg 2\r\n\r\nOrt" },
        { "empty town", firma("A", "", "Weg 2", "D", "12345", ""), "A\r\nWeg 2\r\n\r\nD-12345 " },
        { "second name first", zweiNamen, "Beispiel Bau\r\nWeg 2\r\n\r\n12345 Ort" },
        { "contact first name only", nurVorname, "Beispiel Bau\r\nKarl\r\nWeg 2\r\n\r\nOrt" },
        { "private customer, all empty", privat("", "", "", "", "", "", ""), "\r\n\r\n" },
        { "unknown customer kind", andereArt, "" },
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(AnschriftLayout(f.felder), QString::fromUtf8(f.text)) << f.fall;
        // The field routines take no customer kind, so just the company cases can be compared with
        // them.
        if (f.felder.Kundenart != 0)
            continue;
        // the two field routines always lay out a company
        const auto& a = f.felder;
        QString kunde, lieferant;
        // KontaktName1 comes before KontaktName2 here, the reverse of the helper's order. All
        // arguments are strings, so a swap would compile and show up just in the printed name.
        uFormKunden::AnschriftFormatierenNurFelder(a.Name1, a.Name2, a.Name3, a.Strasse, a.Land, a.Plz, a.Ort,
            a.KontaktAnrede, a.KontaktName1, a.KontaktName2, kunde);
        uFormLieferanten::AnschriftFormatierenNurFelder(a.Name1, a.Name2, a.Name3, a.Strasse, a.Land, a.Plz, a.Ort,
            a.KontaktAnrede, a.KontaktName1, a.KontaktName2, lieferant);
        EXPECT_EQ(kunde, QString::fromUtf8(f.text)) << f.fall;
        EXPECT_EQ(lieferant, QString::fromUtf8(f.text)) << f.fall;
    }
}

using AnschriftDatenbankTest = partner_test::PartnerTest;

TEST_F(AnschriftDatenbankTest, ReadsCustomerRowsAndDocumentHeaders)
{
    // Customer 802 has no CUSTKIND. The invoice and the letter belong to that customer but carry
    // address fields of their own, so the expected texts show that the header is read and not the
    // customer row. The invoice has ID 901 and number 9901, which tells the two apart.
    sql(QStringLiteral(
        "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, NAME1, NAME2, ZIPCODE, CITY) "
        "values (801, 801, 1, 'Frau', 'Muster', 'Anna', '12345', 'Musterstadt');"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, STREET) values (802, 802, 'Ohne Art', 'Weg 1');"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, CUSTKIND, NAME1, NAME3, STREET, COUNTRY, ZIPCODE, "
        "CITY, CONTACTADDR, CONTACTNAME1, CONTACTNAME2) values (901, 9901, '2024-03-01', 802, 0, 'Beispiel Bau', "
        "'Niederlassung Nord', 'Hauptstr. 1', 'D', '12345', 'Musterstadt', 'Herr', 'Muster', 'Karl');"
        "insert into MOV_LETTERS (ID, CUSTID, CUSTKIND, NAME1, CONTACTADDR) values (902, 802, 0, 'Brief', 'Herr');"));
    // Source 0 reads the customer, 4 the invoice and 6 the letter. Id 901 is used again with
    // sources 3 and 5 to show that the source decides where the id is looked up; 4711 is a
    // customer that does not exist.
    const struct
    {
        int kunde, quelle, dokument;
        const char* text;
    } faelle[] = {
        { 801, 0, 0, "Frau\r\nAnna Muster\r\n\r\n12345 Musterstadt" },
        { 802, 0, 0, "Ohne Art\r\nWeg 1\r\n\r\n" }, // CUSTKIND null reads as a company
        { 0, 4, 901,
            "Beispiel Bau\r\nNiederlassung Nord\r\nHerr Karl Muster\r\nHauptstr. 1\r\n\r\nD-12345 Musterstadt" },
        { 0, 6, 902, "Brief\r\nHerr \r\n" },
        { 0, 3, 901, "" }, // no such delivery note
        { 0, 5, 901, "" }, // no source kind 5
        { 4711, 0, 0, "" },
    };
    for (const auto& f : faelle) {
        // Filled beforehand, so the cases that expect an empty text pass only if the routine
        // clears the old one.
        QString text = QStringLiteral("alt");
        uFormKunden::AnschriftFormatieren(f.kunde, 0, QStringLiteral("DE"), f.quelle, f.dokument, nullptr, text);
        EXPECT_EQ(text, QString::fromUtf8(f.text)) << f.quelle << "/" << f.dokument;
    }
}
