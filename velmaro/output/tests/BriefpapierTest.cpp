// The letter paper's data and placement on copies of the client database: the pre-filling
// of the company row, the fill of a layout's tagged elements and the logo sizing, and the
// shipped layouts laid under an empty page, written as PDF and read back by pdftotext.
#include "velmaro/output/tests/BriefpapierHilfen.h"

#include "platform/report/output/Pdf.h"

#include "platform/report/output/Pdf.h"
#include "velmaro/output/uBriefpapier.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QBuffer>
#include <QImage>

namespace {

using namespace output;
using namespace briefpapier_test;

// --- pre-filling ---------------------------------------------------------------------------------

TEST_F(BriefpapierDbTest, VorbelegenAusDenFirmendaten)
{
    // One row of input and what pre-filling must make of it. The test splices `spalten` and
    // `werte` into an insert and compares the remaining texts with the LAYOUT columns read back.
    struct Fall
    {
        const char* name;
        // Must name as many columns as `werte` has values, in the same order; ID is put in front
        // of both by the insert.
        const char* spalten; // company columns besides ID
        // SQL literals with their quotes, since the text goes into the statement unchanged.
        const char* werte;
        const char* absender;
        const char* fussLinks;
        const char* fussRechts;
        const char* zeile2;
    };
    // The street decides the separator in the sender line: name and city alone are joined by a
    // space, "Muster GmbH Berlin", while the full address uses " - " between name, street and
    // town. The footers hold one line per filled column, separated by CRLF, and stay empty when
    // their columns are not set.
    const Fall faelle[] = {
        { "Name und Ort", "NAME1, CITY", "'Muster GmbH', 'Berlin'", "Muster GmbH Berlin", "", "", "Berlin" },
        { "volle Anschrift", "NAME1, STREET, ZIPCODE, CITY", "'Muster GmbH', 'Hauptstr. 1', '12345', 'Berlin'",
            "Muster GmbH - Hauptstr. 1 - 12345 Berlin", "", "", "12345 Berlin" },
        { "nur Steuernummer", "NAME1, TAXNUMBER", "'A', '12/345/67890'", "A", "Steuernummer: 12/345/67890", "", "" },
        { "Steuernummer und USt-Id", "NAME1, TAXNUMBER, VATID, EMAIL, WEBSITE",
            "'A', '12/345', 'DE123456789', 'info@muster.example', 'www.muster.example'", "A",
            "Steuernummer: 12/345\r\nUst.-ID: DE123456789",
            "E-Mail: info@muster.example\r\nHomepage: www.muster.example", "" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Deleting first gives each case a fresh row 1, so nothing pre-filled by the case before
        // carries over. Both values go into a single arg() call, which does not search inserted
        // text for further place markers.
        sql(QStringLiteral("delete from BAS_COMPANY; insert into BAS_COMPANY (ID, %1) values (1, %2);")
                .arg(QLatin1String(f.spalten), QLatin1String(f.werte)));
        {
            // The block ends the query and then the transaction before the row is read back; `q`
            // is declared after `t` because it works on it and has to be destroyed first.
            fb::Transaction t(DataModuleMain->IB_ConnectionMain);
            t.start();
            auto q = firmenZeile(t);
            // The result is 1 when the row was pre-filled and 0 when it was left alone, as the
            // second run below shows.
            ASSERT_EQ(LayoutFelderVorbelegen(*q), 1);
            // Needed before zeileLesen(), which reads through another attachment and sees
            // committed data only.
            t.commit();
        }
        const Zeile z = zeileLesen();
        // An expected "" matches NULL as well as an empty text, because zeileLesen() turns NULL
        // into a null QString and the two compare equal. A column name missing from the result
        // would also read as "".
        EXPECT_EQ(z.text("LAYOUT_ADDRESSROW"), QString::fromUtf8(f.absender));
        EXPECT_EQ(z.text("LAYOUT_FOOTER_LEFT"), QString::fromUtf8(f.fussLinks));
        EXPECT_EQ(z.text("LAYOUT_FOOTER_RIGHT"), QString::fromUtf8(f.fussRechts));
        EXPECT_EQ(z.text("LAYOUT_COMPANYADDRESS_ROW2"), QString::fromUtf8(f.zeile2));
        // From here on the values are the same for all cases: they are defaults and do not depend
        // on the company data.
        EXPECT_EQ(z.text("LAYOUT_KIND"), "2");
        EXPECT_EQ(z.text("LAYOUT_COMPANYNAME_FONT"), "Arial");
        EXPECT_EQ(z.text("LAYOUT_COMPANYNAME_FONTSIZE"), "20");
        for (const char* flag :
            { "LAYOUT_EDITED", "LAYOUT_USE_ADDRESSROW", "LAYOUT_USE_FOOTER", "LAYOUT_USE_FOLDINGMARK" })
            EXPECT_EQ(z.text(flag), "1") << flag;
    }

    // a second run leaves the row alone
    const Zeile vorher = zeileLesen();
    {
        // Works on the row left by the last case, which is already pre-filled and has
        // LAYOUT_EDITED at 1.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        auto q = firmenZeile(t);
        EXPECT_EQ(LayoutFelderVorbelegen(*q), 0);
        // The data set must not be left in edit mode, where a change could still be waiting to be
        // posted.
        EXPECT_EQ(q->state(), fb::DataSetState::Browse);
        t.commit();
    }
    // Compares the whole row, blobs included as Base64, so a change to a column the cases do not
    // name would show too.
    EXPECT_EQ(zeileLesen().werte, vorher.werte);
}

// The left footer continues after the tax lines with the bank accounts that pass three conditions:
// KIND 2, STATE 1 and an account number that is not NULL.
TEST_F(BriefpapierDbTest, VorbelegenNenntDieEigenenBankkonten)
{
    // two active own accounts, an inactive one, one without account number and a customer's account
    sql(QStringLiteral(
        "delete from BAS_COMPANY; insert into BAS_COMPANY (ID, NAME1, TAXNUMBER) values (1, 'A', '12/345');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, CUSTACCNO, BANKNAME, BANKCODE) values "
        "(9001, 2, 1, '1234567890', 'Sparkasse Offenburg', '66450050');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, CUSTACCNO, BANKNAME, BANKCODE) values "
        "(9002, 2, 0, '555', 'Alte Bank', '10000000');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, CUSTACCNO, BANKNAME, BANKCODE) values "
        "(9003, 2, 1, null, 'Kasse', null);"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, CUSTACCNO, BANKNAME, BANKCODE) values "
        "(9004, 1, 1, '777', 'Kundenbank', '20000000');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, CUSTACCNO, BANKNAME, BANKCODE) values "
        "(9005, 2, 1, '42', null, '30000000');"));
    {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        auto q = firmenZeile(t);
        ASSERT_EQ(LayoutFelderVorbelegen(*q), 1);
        t.commit();
    }
    // Of the five accounts 9001 and 9005 remain. 9005 has no bank name, so its "Bankverbindung"
    // line is dropped and only the line with account number and bank code appears.
    EXPECT_EQ(zeileLesen().text("LAYOUT_FOOTER_LEFT"),
        "Steuernummer: 12/345\r\nBankverbindung: Sparkasse Offenburg\r\nKonto: 1234567890, BLZ: 66450050\r\n"
        "Konto: 42, BLZ: 30000000");
}

// Pre-filling posts into the transaction it is handed and leaves commit or rollback to the caller,
// so a user can still discard the result.
TEST_F(BriefpapierDbTest, VorbelegenUncommittedUntilTheCallerCommits)
{
    sql(QStringLiteral("delete from BAS_COMPANY; insert into BAS_COMPANY (ID, NAME1) values (1, 'Muster');"));
    // Not enclosed in a block as in the tests above: the transaction has to stay open while the
    // second attachment reads.
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    auto q = firmenZeile(t);
    ASSERT_EQ(LayoutFelderVorbelegen(*q), 1);
    // another workstation still sees the row as it was
    EXPECT_EQ(zeileLesen().text("LAYOUT_EDITED"), "");
    // Ends the transaction without keeping the pre-filled values; the row must then read as it was
    // inserted.
    t.rollback();
    EXPECT_EQ(zeileLesen().text("LAYOUT_ADDRESSROW"), "");
}

// --- filling and logo sizing ---------------------------------------------------------------------

report::Template logoLayout(const char* anker, bool zentriert)
{
    // The tag is left open here so that the optional attributes can be appended before it is
    // closed. The image starts at 100 mm and is 30 × 20 mm, the values that the tests expect back
    // when nothing is sized.
    QString bild = QStringLiteral(R"(<image name="Logo" x="100" y="5" w="30" h="20" tag="1006")");
    // An empty `anker` leaves the attribute out altogether instead of writing an empty one.
    if (*anker)
        bild += QStringLiteral(R"( anchor="%1")").arg(QLatin1String(anker));
    if (zentriert)
        bild += QStringLiteral(R"( centred="true")");
    bild += QStringLiteral("/>");
    // The fold mark starts invisible and the footer line visible, so a test that switches both has
    // to see a real change. Names serve the tests for lookup, while the tags mark the elements to
    // be filled.
    return report::Template::fromXml(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<report format="1" name="Test">
  <page paper="A4" orientation="portrait" margins="0 0 0 0"/>
  <band kind="pageStyle" tag="99" height="297">
    %1
    <region name="Firma" x="20" y="5" w="50" h="15" tag="1000" anchor="right">
      <label name="Name" x="0" y="0" w="50" h="10" tag="1001" font="Arial,12"/>
    </region>
    <region name="Anschrift" x="20" y="25" w="40" h="15" tag="1003" anchor="left">
      <memo name="Zeilen" x="0" y="0" w="40" h="15" tag="1004" font="Arial,8"/>
    </region>
    <label name="Absender" x="20" y="46" w="85" h="4" tag="1008"/>
    <line name="Falz" x="4" y="105" w="6" h="0" tag="1012" visible="false"/>
    <line name="Fuss" x="20" y="270" w="170" h="0" tag="1009"/>
  </band>
</report>)")
                                         .arg(bild)
                                         .toUtf8());
}

// The logo keeps its height of 20 mm and takes its width from the picture's proportions, then is
// placed by its anchor; the regions at its sides follow.
TEST(BriefpapierFuellen, LogoGroesseUndBereiche)
{
    struct Fall
    {
        const char* anker;
        bool zentriert;
        // With the height fixed at 100 pixels, the width in mm is this value divided by 5: 300
        // gives 60 and 295 gives 59.
        int bildBreite; // pixels of a picture 100 high
        // The expected positions lie between 16.404 and 192 mm. Anchored right, the logo ends at
        // 192, so 192 - 60 = 132 and 192 - 59 = 133; anchored left it starts at 16.404; centred it
        // sits around 104.202, which gives 104.202 - 30 = 74.202.
        double links, breite; // expected in mm
    };
    // at a height of 20 mm a 300 × 100 picture is 60 mm wide, a 1000 × 100 one 200 mm
    const Fall faelle[] = {
        { "right", false, 300, 132, 60 }, { "left", false, 300, 16.404, 60 }, { "", true, 300, 74.202, 60 },
        { "right", false, 1000, 100, 30 }, // wider than 96: the image stays
        { "right", false, 295, 133, 59 }, // 59.0 → whole millimetres
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.anker) + " " + std::to_string(f.bildBreite));
        report::Template t = logoLayout(f.anker, f.zentriert);
        TBriefpapier p;
        p.Logo = bitmap(f.bildBreite, 100);
        p.Firmenname = QStringLiteral("Muster GmbH");
        ASSERT_TRUE(BriefpapierInhaltHolenUndZusatzoptionenAuswerten(t, p, true, false, true));
        const report::Component* logo = t.findByName(QStringLiteral("Logo"));
        EXPECT_NEAR(logo->x, f.links, 1e-6);
        EXPECT_NEAR(logo->w, f.breite, 1e-6);
        // the regions beside the logo, even when it kept its size
        EXPECT_NEAR(t.findByName(QStringLiteral("Firma"))->x, logo->x - 50 - 5, 1e-6);
        // For the first case this is 132 + 60 + 5 = 197, and the company region starts at 132 - 50
        // - 5 = 77. For the picture that is too wide, the unchanged image gives 135 and 45.
        EXPECT_NEAR(t.findByName(QStringLiteral("Anschrift"))->x, logo->x + logo->w + 5, 1e-6);
    }
}

// Covers the texts and fonts with an empty logo, then the options in separate calls on the same
// template.
TEST(BriefpapierFuellen, InhalteOhneLogoUndOptionen)
{
    report::Template t = logoLayout("right", false);
    // Gives the image a picture beforehand, so that the empty result below proves the fill removes
    // it.
    t.findByName(QStringLiteral("Logo"))->setPicture(bitmap(10, 10));
    TBriefpapier p;
    p.Firmenname = QStringLiteral("Muster GmbH");
    p.Firmenname_Schriftart = QStringLiteral("Times New Roman");
    p.Firmenname_Schriftgroesse = 18;
    p.Anschrift_Zeile1 = QStringLiteral("Hauptstr. 1");
    p.Anschrift_Zeile3 = QStringLiteral("Tel. 030 1234");
    p.Absenderzeile = QStringLiteral("Muster GmbH - Hauptstr. 1");
    ASSERT_TRUE(BriefpapierInhaltHolenUndZusatzoptionenAuswerten(t, p, true, false, true));
    EXPECT_TRUE(t.findByName(QStringLiteral("Logo"))->embeddedData().isEmpty()); // no logo: empty image
    EXPECT_EQ(t.findByName(QStringLiteral("Name"))->text, "Muster GmbH");
    EXPECT_EQ(t.findByName(QStringLiteral("Name"))->font.family, "Times New Roman");
    EXPECT_EQ(t.findByName(QStringLiteral("Name"))->font.size, 18);
    EXPECT_EQ(t.findByName(QStringLiteral("Zeilen"))->text, "Hauptstr. 1\r\nTel. 030 1234");
    EXPECT_EQ(t.findByName(QStringLiteral("Absender"))->text, "Muster GmbH - Hauptstr. 1");
    EXPECT_EQ(t.findByName(QStringLiteral("Logo"))->x, 100); // nothing to size

    // the options switch the fold mark and the footer, the contents stay
    for (bool an : { true, false }) {
        // The two options get opposite values, so mixing them up would fail in both rounds.
        p.Falzmarke_Drucken = an;
        p.Fusszeile_Drucken = !an;
        // The three flags are the reverse of the call above; the second one is now set, and the
        // visibility of both lines is checked only after this call.
        ASSERT_TRUE(BriefpapierInhaltHolenUndZusatzoptionenAuswerten(t, p, false, true, false));
        EXPECT_EQ(t.findByName(QStringLiteral("Falz"))->visible, an);
        EXPECT_EQ(t.findByName(QStringLiteral("Fuss"))->visible, !an);
    }
}

// Shrinking keeps the proportions, and data that is no picture yields an empty array instead of an
// error.
TEST(BriefpapierFuellen, GrosseLogosWerdenVerkleinert)
{
    // Twice as wide as high, so the longer side must come out at kMaxLogoSeite and the other at
    // half of it.
    QImage foto(3000, 1500, QImage::Format_RGB32);
    foto.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(foto.save(&puffer, "JPEG"));
    const QByteArray bmp = LogoAlsBitmap(jpeg, true);
    // "BM" is the signature at the start of a BMP file, so the JPEG was really converted.
    ASSERT_TRUE(bmp.startsWith("BM"));
    const QImage gelesen = QImage::fromData(bmp, "BMP");
    EXPECT_EQ(gelesen.size(), QSize(kMaxLogoSeite, kMaxLogoSeite / 2));
    EXPECT_TRUE(LogoAlsBitmap("kein Bild", true).isEmpty());
}

// --- the shipped layouts under an empty page -----------------------------------------------------

TEST_F(BriefpapierDbTest, GelieferteLayoutsUnterEinerLeerenSeite)
{
    // Unterlegen() gets no letter paper as an argument; the texts come from this global object,
    // which therefore has to be filled first.
    Briefpapier(*Global->Briefpapier);
    for (int art = 0; art < kLayoutAnzahl; ++art) {
        SCOPED_TRACE(art);
        TBriefpapierUnterlage unterlage;
        report::Report seite(leeresA4());
        // The layout number passed here counts, not the Art of 4 in the global object: the slogan
        // check below follows `art`.
        ASSERT_TRUE(unterlage.Unterlegen(seite, report::OverlayPages::FirstOnly, art));
        // A name per layout keeps the PDFs and their pictures apart; ausgabe() deletes one left by
        // an earlier run.
        const QString pdf = ausgabe(QStringLiteral("layout-%1.pdf").arg(art));
        report::writePdf(seite.render(), pdf);
        bildErzeugen(pdf);
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Muster Handels GmbH - Hauptstr. 1 - 12345 Berlin")));
        // Compares both ways: layouts 2 to 6 must print the slogan and the others must not. A
        // change to the set of layouts has to be matched in this range.
        EXPECT_EQ(text.contains(QStringLiteral("Qualität seit 1990")), art >= 2 && art <= 6);
        EXPECT_TRUE(text.contains(QStringLiteral("Steuernummer: 12/345/67890")));
    }
}

// Layout 0 takes a picture file as its letterhead, and the element with the tag
// kTagFreierBriefkopf carries it.
TEST_F(BriefpapierDbTest, FreierBriefkopfInLayout0)
{
    Briefpapier(*Global->Briefpapier);
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="756" height="1081">)"
                           R"(<rect x="40" y="30" width="300" height="60" fill="#2050a0"/></svg>)";
    QFile datei(BriefkopfBildDatei());
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.write(svg);
    // Closing writes out the buffered bytes before Unterlegen() reads the file.
    datei.close();
    TBriefpapierUnterlage unterlage;
    report::Report seite(leeresA4());
    ASSERT_TRUE(unterlage.Unterlegen(seite, report::OverlayPages::FirstOnly, 0));
    const std::vector<report::Component*> bild = seite.overlay()->findByTag(kTagFreierBriefkopf);
    ASSERT_EQ(bild.size(), 1u);
    // The file's bytes are embedded unchanged; the SVG is not turned into a bitmap at this point.
    EXPECT_EQ(bild[0]->embeddedData(), svg);
    const QString pdf = ausgabe(QStringLiteral("layout-0-frei.pdf"));
    report::writePdf(seite.render(), pdf);
    bildErzeugen(pdf);
    // bildErzeugen() puts the picture beside the PDF under the same base name, here
    // "layout-0-frei.png".
    const QImage seiteBild(pdf.chopped(4) + QStringLiteral(".png"));
    // the blue bar of the free letterhead near the top left corner
    EXPECT_EQ(seiteBild.pixelColor(seiteBild.width() * 100 / 756, seiteBild.height() * 50 / 1081).blue() > 150, true);
}

// Two ways to get false and no overlay: the layout file is missing, which is reported to the user,
// or the document has a page style band of its own.
TEST_F(BriefpapierDbTest, LayoutFehltOderDokumentHatEigenenHintergrund)
{
    ui::test::MessageScript meldungen;
    // The expected message has to be registered before the call that shows it; the script answers
    // it with Ok.
    meldungen.expect(QStringLiteral("Die Layoutdatei ("), ui::Ok);
    // Only layout 3 is removed, so layout 2 can still be laid under the same report further down.
    QFile::remove(LayoutDatei(3));
    TBriefpapierUnterlage unterlage;
    report::Report seite(leeresA4());
    EXPECT_FALSE(unterlage.Unterlegen(seite, report::OverlayPages::FirstOnly, 3));
    EXPECT_EQ(seite.overlay(), nullptr);

    // a previous letterhead is taken away from a document with its own page style
    ASSERT_TRUE(unterlage.Unterlegen(seite, report::OverlayPages::All, 2));
    // Shows that an overlay was there, so the null pointer at the end means it was taken away.
    EXPECT_NE(seite.overlay(), nullptr);
    // The band is added to the report's own template after the first underlay, so the second call
    // has to look at the template afresh.
    seite.templ().addBand(report::BandKind::PageStyle, 10);
    EXPECT_FALSE(unterlage.Unterlegen(seite, report::OverlayPages::All, 2));
    EXPECT_EQ(seite.overlay(), nullptr);
}

} // namespace
