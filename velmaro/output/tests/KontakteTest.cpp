// Contact cards: the vCard text itself, the export of partners into the contacts folder
// (read back by python3-vobject) and the import of cards as customers, on a copy of the
// client database.
#include "velmaro/output/tests/KommTestHilfen.h"
#include "velmaro/output/uFormOutlookOLE.h"
#include "velmaro/output/uVisitenkarte.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/ContentLine.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace output;

// Three steps build on each other: the escaping of single values in both directions, a whole card
// written and read back, then older spellings and texts that must be refused.
TEST(VCard, WerteMitTrennzeichenUndZeilenumbruch)
{
    // Each pair is a raw value and its escaped form. Semicolon, comma and backslash get a
    // backslash in front, and a line break becomes backslash and n, with CR LF counting as one
    // break. The last pair shows that a colon is left alone.
    const std::pair<const char*, const char*> faelle[] = {
        { "Müller; Söhne, GmbH", "Müller\\; Söhne\\, GmbH" },
        { "Zeile 1\r\nZeile 2\nZeile 3", "Zeile 1\\nZeile 2\\nZeile 3" },
        { "C:\\Kunden", "C:\\\\Kunden" },
        { "BEGIN:VCARD", "BEGIN:VCARD" },
    };
    for (const auto& [wert, escaped] : faelle) {
        EXPECT_EQ(rtl::contentLineText(QString::fromUtf8(wert)), QString::fromUtf8(escaped)) << wert;
        // CR LF and LF are written alike, so reading cannot tell them apart and gives LF for both.
        // The second pair therefore comes back with two plain line feeds.
        EXPECT_EQ(rtl::contentLineTextRead(QString::fromUtf8(escaped)),
            QString::fromUtf8(wert).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
            << wert;
    }

    // a value that would break the card stays one property and comes back as it was
    TVisitenkarte k;
    k.UID = QStringLiteral("urn:uuid:1");
    k.Nachname = QStringLiteral("Berg;Tal");
    k.Vorname = QStringLiteral("Anna,Maria");
    // Written raw, these line breaks would end the card early and open another. The 80 umlauts
    // take 160 octets in UTF-8, more than two lines of 75 can hold, so the writer has to fold the
    // property and the reader has to join it again.
    k.Notiz = QStringLiteral("Erste Zeile\nEND:VCARD\nBEGIN:VCARD\n") + QString(80, u'ä');
    k.Strasse = QStringLiteral("Am Hang 3; Hinterhaus");
    const QByteArray text = VCardSchreiben(k);
    for (const QByteArray& z : text.split('\n'))
        EXPECT_LE(z.size(), 76) << z.toStdString(); // 75 octets and the CR
    EXPECT_TRUE(QString::fromUtf8(text).isValidUtf16());
    const std::vector<TVisitenkarte> gelesen = VCardsLesen(text);
    // One card and not two: the END and BEGIN lines inside the note must be read as text. The
    // fatal check also guards the index 0 used below.
    ASSERT_EQ(gelesen.size(), 1u);
    EXPECT_EQ(gelesen[0].Nachname, k.Nachname);
    EXPECT_EQ(gelesen[0].Vorname, k.Vorname);
    EXPECT_EQ(gelesen[0].Notiz, k.Notiz);
    EXPECT_EQ(gelesen[0].Strasse, k.Strasse);

    // vCard 3.0 with bare types and groups
    const std::vector<TVisitenkarte> alt = VCardsLesen("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kern;Jonas;;Herr;\r\n"
                                                       "item1.TEL;WORK;FAX:0521 9\r\nTEL;TYPE=CELL:0171 1\r\n"
                                                       "ORG:Holzbau Kern;Zimmerei\r\nEND:VCARD\r\n");
    ASSERT_EQ(alt.size(), 1u);
    // The group prefix "item1." must be dropped, and WORK and FAX count as types although no
    // "TYPE=" stands before them. Only both types together make this the business fax.
    EXPECT_EQ(alt[0].FaxGeschaeft, QStringLiteral("0521 9"));
    EXPECT_EQ(alt[0].Mobil, QStringLiteral("0171 1"));
    // ORG lists the company first and its units after it, so "Zimmerei" must not end up in the
    // company name.
    EXPECT_EQ(alt[0].Firma, QStringLiteral("Holzbau Kern"));
    // The fourth part of N is the form of address. The third, for further first names, is empty
    // here but still has to be counted.
    EXPECT_EQ(alt[0].Anrede, QStringLiteral("Herr"));

    // In turn: no card at all, a card without its end, an end without a beginning, and a property
    // outside a card. Each has to throw, so that a caller can tell a broken file from one without
    // cards.
    for (const char* falsch : { "kein vCard", "BEGIN:VCARD\r\nN:a\r\n", "END:VCARD\r\n", "N:a\r\n" })
        EXPECT_THROW(VCardsLesen(falsch), TVisitenkartenFehler) << falsch;
}

// The preferred e-mail address of vCard 4.0 (PREF=1 is the most preferred, whatever comes
// first) and 3.0 (TYPE=pref); a card in the Windows code page keeps its umlauts.
TEST(VCard, BevorzugteAdresseUndLatin1)
{
    // The rows hold just the EMAIL lines and the address that must win. In the second row the
    // values are 50, 2 and none: 2 wins as the lowest number, and an address without PREF does not
    // beat it. With no preference at all, as in the last row, the first address is taken.
    const struct
    {
        const char* karte;
        const char* email;
    } faelle[] = {
        { "EMAIL;TYPE=home:privat@example.invalid\r\nEMAIL;PREF=1;TYPE=work:buero@example.invalid\r\n",
            "buero@example.invalid" },
        { "EMAIL;PREF=50:b@example.invalid\r\nEMAIL;PREF=2:a@example.invalid\r\nEMAIL:c@example.invalid\r\n",
            "a@example.invalid" },
        { "EMAIL;TYPE=INTERNET:erste@example.invalid\r\nEMAIL;TYPE=INTERNET,PREF:zweite@example.invalid\r\n",
            "zweite@example.invalid" },
        { "EMAIL:erste@example.invalid\r\nEMAIL:zweite@example.invalid\r\n", "erste@example.invalid" },
    };
    for (const auto& f : faelle) {
        // The frame says version 4.0 for all rows, also for the one with the older PREF type. The
        // reader must therefore go by the parameter it finds and not by the version of the card.
        const QByteArray text
            = QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nN:A;;;;\r\n") + f.karte + "END:VCARD\r\n";
        const std::vector<TVisitenkarte> k = VCardsLesen(text);
        ASSERT_EQ(k.size(), 1u);
        EXPECT_EQ(k[0].Email, QString::fromLatin1(f.email)) << f.karte;
    }

    // toLatin1 makes one byte of each umlaut, and such a byte followed by a plain letter is not
    // valid UTF-8. Read as UTF-8 alone, the names would be damaged. In ADR the street is the third
    // part and the city the fourth.
    const QByteArray latin1 = QString::fromUtf8("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Jörg;;;\r\n"
                                                "ADR;TYPE=WORK:;;Große Straße 5;Köln;;50667;\r\nEND:VCARD\r\n")
                                  .toLatin1();
    const std::vector<TVisitenkarte> k = VCardsLesen(latin1);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].Nachname, QStringLiteral("Müller"));
    EXPECT_EQ(k[0].Vorname, QStringLiteral("Jörg"));
    EXPECT_EQ(k[0].Strasse, QStringLiteral("Große Straße 5"));
    EXPECT_EQ(k[0].Ort, QStringLiteral("Köln"));
}

// Gives each test an empty contacts folder besides the database of the base class, and records
// which files the export asks to have shown instead of opening them.
class Kontakte : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        ordner = QString::fromStdString(kontakte.str());
        // Export and import take no folder as an argument. This setting is how they come to use
        // the temporary one.
        WriteINI(
            TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), kKontakteOrdnerSchluessel, ordner);
        // The function keeps a pointer to this fixture, so it must not outlive the test. TearDown
        // takes it out again.
        KontaktAnzeigenDienst() = [this](const QString& datei) { angezeigt << datei; };
    }
    void TearDown() override
    {
        // Left in place, the service would append to the list of a destroyed fixture as soon as a
        // later test exports a card.
        KontaktAnzeigenDienst() = nullptr;
        ClientDatenbankTest::TearDown();
    }

    // Bare file names without the folder, so callers put `ordner` in front where they need a path.
    QStringList karten() const { return QDir(ordner).entryList({ QStringLiteral("*.vcf") }, QDir::Files); }
    // Gives the first column of the first row. No row and a null both come back as an empty
    // string. In SQL a null joined with || makes the whole result null, so in the joined selects
    // below one null column empties the complete text.
    QString text(const QString& select) const
    {
        auto c = zweiteVerbindung();
        fb::Statement s(*c);
        s.setSql(select);
        s.execute();
        return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asString() : QString();
    }
    void karteAblegen(const QString& name, const QString& inhalt) const
    {
        QFile f(ordner + QLatin1Char('/') + name);
        // A failed check leaves just this helper, and the calling test goes on without the file.
        // On success the file is closed on return, so the code under test finds it complete.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt.toUtf8());
    }

    testing_support::TempDir kontakte;
    QString ordner;
    // Paths handed to the display service, in the order of the calls.
    QStringList angezeigt;
};

// what python3-vobject reads from a card file
QJsonObject vobjectLiest(const QString& datei)
{
    // The script reads the first card of the file and expects each property it names, apart from
    // the phone numbers. A card without an address or e-mail makes it fail with an exit code. The
    // numbers are sorted, so their order in the card does not matter.
    static const char* const leser = R"(
import json, sys, vobject
c = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())
a = c.adr.value
print(json.dumps({'fn': c.fn.value, 'family': c.n.value.family, 'given': c.n.value.given,
  'street': a.street, 'city': a.city, 'code': a.code, 'email': c.email.value,
  'tel': sorted(t.value for t in c.contents.get('tel', [])), 'uid': c.uid.value,
  'categories': c.categories.value, 'account': c.contents['x-account'][0].value}))
)";
    QProcess py;
    // Script and path are passed as separate arguments without a shell, so quotes, line breaks and
    // blanks arrive unchanged. After -c the path is sys.argv[1].
    py.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QString::fromLatin1(leser), datei });
    // The fatal checks of gtest need a void function, so these merely record the failure. The
    // result is then an empty object, and the comparisons in the caller fail as well.
    EXPECT_TRUE(py.waitForFinished(120000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// One customer is exported four times: new, changed, with his card moved into a shared file, and
// with his card gone. The id in OUTLOOKENTRYID links the row to the UID of the card and decides
// whether a card is replaced or created.
TEST_F(Kontakte, ExportEinesKundenUndAktualisierung)
{
    // The names contain a semicolon and a comma so that a foreign parser checks the escaping. For
    // this CUSTKIND, NAME1 becomes the last name and NAME2 the first name.
    sql("insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, NAME1, NAME2, STREET, ZIPCODE, CITY, COUNTRY, "
        "PHONE1, PHONE2, MOBILE, FAX, EMAIL, WEBSITE) values (901, 10005, 1, 'Frau', 'Müller; Söhne', 'Eva, M.', "
        "'Lindenweg 3', '33602', 'Bielefeld', 'D', '0521 12', '0521 34', '0171 56', '0521 78', 'eva@example.com', "
        "'www.example.com');");
    ui::test::MessageScript keineMeldung;
    // The second argument chooses the table: false for customers, true for suppliers.
    ASSERT_EQ(PartnerKontaktExportieren(901, false), 1);
    const QString uid = text(QStringLiteral("select OUTLOOKENTRYID from BAS_CUSTOMERS where ID=901"));
    // The row was inserted without an id, so the export must have made one and stored it.
    EXPECT_TRUE(uid.startsWith(QLatin1String("urn:uuid:"))) << uid.toStdString();
    ASSERT_EQ(karten().size(), 1);
    const QString datei = ordner + QLatin1Char('/') + karten().front();
    EXPECT_EQ(angezeigt, QStringList({ datei }));
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(QString::fromStdString(testing_support::TestOutputFile("output", "kunde.vcf")));
    QFile::copy(datei, QString::fromStdString(testing_support::TestOutputFile("output", "kunde.vcf")));

    QJsonObject v = vobjectLiest(datei);
    EXPECT_EQ(v[QStringLiteral("fn")].toString(), QStringLiteral("Eva, M. Müller; Söhne"));
    EXPECT_EQ(v[QStringLiteral("family")].toString(), QStringLiteral("Müller; Söhne"));
    EXPECT_EQ(v[QStringLiteral("given")].toString(), QStringLiteral("Eva, M."));
    EXPECT_EQ(v[QStringLiteral("street")].toString(), QStringLiteral("Lindenweg 3"));
    EXPECT_EQ(v[QStringLiteral("city")].toString(), QStringLiteral("Bielefeld"));
    EXPECT_EQ(v[QStringLiteral("code")].toString(), QStringLiteral("33602"));
    EXPECT_EQ(v[QStringLiteral("email")].toString(), QStringLiteral("eva@example.com"));
    // The fax is a TEL property too, which makes four numbers. They are compared in text order,
    // with the mobile number in front.
    EXPECT_EQ(v[QStringLiteral("tel")].toVariant().toStringList(),
        QStringList({ "0171 56", "0521 12", "0521 34", "0521 78" }));
    EXPECT_EQ(v[QStringLiteral("uid")].toString(), uid);
    EXPECT_EQ(v[QStringLiteral("categories")].toVariant().toStringList(), QStringList({ "Kunde" }));
    EXPECT_EQ(v[QStringLiteral("account")].toString(), QStringLiteral("10005"));

    // the second export writes the same card
    sql("update BAS_CUSTOMERS set PHONE1='0521 99' where ID=901;");
    ASSERT_EQ(PartnerKontaktExportieren(901, false), 1);
    // The stored id leads the export back to its own card: the same file name and the same UID,
    // with just the number changed.
    EXPECT_EQ(karten(), QStringList({ QFileInfo(datei).fileName() }));
    EXPECT_EQ(text(QStringLiteral("select OUTLOOKENTRYID from BAS_CUSTOMERS where ID=901")), uid);
    v = vobjectLiest(datei);
    EXPECT_TRUE(v[QStringLiteral("tel")].toVariant().toStringList().contains(QStringLiteral("0521 99")));

    // a card that the user keeps in a file with others is replaced there, the others kept
    auto bytes = [](const QString& pfad) {
        return QByteArray::fromStdString(testing_support::TempDir::readFile(pfad.toStdString()));
    };
    const QByteArray eigene = bytes(datei);
    // This card goes both before and after the customer's own, so damage on either side of the
    // replaced part shows up.
    const QByteArray fremd = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:fremd\r\nN:Fremd;;;;\r\nEND:VCARD\r\n";
    const QString buch = ordner + QStringLiteral("/adressbuch.vcf");
    // From here on the UID exists in the shared file alone. The export has to look for it inside
    // the files and cannot rely on a file name.
    QFile::remove(datei);
    karteAblegen(QStringLiteral("adressbuch.vcf"), QString::fromUtf8(fremd + eigene + fremd));
    sql("update BAS_CUSTOMERS set PHONE1='0521 77' where ID=901;");
    ASSERT_EQ(PartnerKontaktExportieren(901, false), 1);
    EXPECT_EQ(karten(), QStringList({ "adressbuch.vcf" }));
    const QByteArray neu = bytes(buch);
    // Compared byte for byte: the neighbours must be left as they are, not parsed and written
    // anew.
    EXPECT_TRUE(neu.startsWith(fremd));
    EXPECT_TRUE(neu.endsWith(fremd));
    const std::vector<TVisitenkarte> imBuch = VCardsLesen(neu);
    ASSERT_EQ(imBuch.size(), 3u);
    // The card keeps its place in the middle as well as its UID.
    EXPECT_EQ(imBuch[1].UID, uid);
    EXPECT_EQ(imBuch[1].TelefonGeschaeft, QStringLiteral("0521 77"));
    QFile::remove(buch);

    // a card deleted meanwhile: a new one with a new id
    QFile::remove(datei);
    // The row still holds the old id, but no file in the folder carries it any more. The export
    // must not stop at that and makes a new card.
    ASSERT_EQ(PartnerKontaktExportieren(901, false), 1);
    ASSERT_EQ(karten().size(), 1);
    EXPECT_NE(text(QStringLiteral("select OUTLOOKENTRYID from BAS_CUSTOMERS where ID=901")), uid);
}

// The supplier has no phone number, so a card without any TEL is covered too. SUPPNO takes the
// place of CUSTNO, and the id is stored in BAS_SUPPLIER.
TEST_F(Kontakte, ExportEinesLieferanten)
{
    sql("insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, STREET, ZIPCODE, CITY, EMAIL) values (601, 1017, 'Lutz Holz', "
        "'Hafen 1', '32423', 'Minden', 'info@lutz.example');");
    ui::test::MessageScript keineMeldung;
    ASSERT_EQ(PartnerKontaktExportieren(601, true), 1);
    ASSERT_EQ(karten().size(), 1);
    const QJsonObject v = vobjectLiest(ordner + QLatin1Char('/') + karten().front());
    EXPECT_EQ(v[QStringLiteral("account")].toString(), QStringLiteral("1017"));
    EXPECT_EQ(v[QStringLiteral("categories")].toVariant().toStringList(), QStringList({ "Lieferant" }));
    EXPECT_EQ(v[QStringLiteral("uid")].toString(),
        text(QStringLiteral("select OUTLOOKENTRYID from BAS_SUPPLIER where ID=601")));
}

TEST_F(Kontakte, ImportLegtKundenAnUndFindetSieWieder)
{
    // The doubled backslash puts a backslash and an n into the file, the escaped line break of a
    // card. It must reach NOTES as a real one.
    karteAblegen(QStringLiteral("berg.vcf"),
        QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:a1\r\nFN:Anna Berg\r\nN:Berg;Anna;;Frau;\r\n"
                       "EMAIL:anna@example.com\r\nTEL;TYPE=home:0521 1\r\nTEL;TYPE=cell:0171 1\r\n"
                       "ADR;TYPE=work:;;Am Hang 3;Bielefeld;;33602;D\r\nNOTE:Erste Zeile\\nzweite\r\nEND:VCARD\r\n"));
    // a company with its contact person and a card without last name in one file
    karteAblegen(QStringLiteral("kern.vcf"),
        QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:b2\r\nFN:Jonas Kern\r\nN:Kern;Jonas;;Herr;\r\n"
                       "ORG:Holzbau Kern GmbH\r\nTEL;TYPE=work:0521 2\r\nTEL;TYPE=home:0521 3\r\n"
                       "TEL;TYPE=cell:0171 2\r\nTEL;TYPE=work,fax:0521 4\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:c3\r\nFN:Nur Firma\r\nN:;;;;\r\nEND:VCARD\r\n"));
    // The UID comes after the name, has no "urn:uuid:" in front, and N has two parts instead of
    // five. The id must be stored as it stands, "d4".
    karteAblegen(QStringLiteral("ohne-uid.vcf"),
        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Wolf;Tim\r\nUID:d4\r\nEND:VCARD\r\n"));
    // The database may hold customers already, so the checks count from here.
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));

    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Standard-Outlook-Kontaktordner importieren wollen?"), ui::Cancel);
        // Cancel gives 0 and leaves the table untouched.
        EXPECT_EQ(OutlookKontakteImportieren(), 0);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
    }
    // The second run meets the same cards and must find their customers by the stored ids. The
    // total stays at three more than before and does not grow to six.
    for (int lauf = 0; lauf < 2; ++lauf) {
        SCOPED_TRACE(lauf);
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Standard-Outlook-Kontaktordner importieren wollen?"), ui::Yes);
        EXPECT_EQ(OutlookKontakteImportieren(), 1);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher + 3);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where OUTLOOKENTRYID in ('urn:uuid:a1', "
                                      "'urn:uuid:b2', 'd4')")),
            3);
        const int berg = TFormOutlookOLE::KundenId(QStringLiteral("urn:uuid:a1"));
        const int kern = TFormOutlookOLE::KundenId(QStringLiteral("urn:uuid:b2"));
        ASSERT_GT(berg, 0);
        ASSERT_GT(kern, 0);
        // The fourth card has a display name but an empty N and no ORG, so no customer is made of
        // it. KundenId answers 0 for an id it does not find.
        EXPECT_EQ(TFormOutlookOLE::KundenId(QStringLiteral("urn:uuid:c3")), 0);
        const QString b = QString::number(berg), k = QString::number(kern);
        // A card without ORG becomes a customer of kind 1. His home number goes to PHONE2 and the
        // mobile number to MOBILE.
        EXPECT_EQ(text("select CUSTKIND || '|' || NAME1 || '|' || NAME2 || '|' || ADDRESS || '|' || PHONE2 || '|' || "
                       "MOBILE || '|' || STREET || '|' || CITY || '|' || ZIPCODE || '|' || EMAIL from BAS_CUSTOMERS "
                       "where ID="
                      + b),
            QStringLiteral("1|Berg|Anna|Frau|0521 1|0171 1|Am Hang 3|Bielefeld|33602|anna@example.com"));
        EXPECT_EQ(text("select NOTES from BAS_CUSTOMERS where ID=" + b), QStringLiteral("Erste Zeile\nzweite"));
        // each new customer got a number of his own
        EXPECT_EQ(zahl(QStringLiteral("select count(distinct CUSTNO) from BAS_CUSTOMERS where OUTLOOKENTRYID in "
                                      "('urn:uuid:a1', 'urn:uuid:b2', 'd4')")),
            3);
        // With ORG the company becomes the customer, of kind 2, and takes the business phone and
        // fax. The person goes into the contacts table.
        EXPECT_EQ(
            text("select CUSTKIND || '|' || NAME1 || '|' || PHONE1 || '|' || FAX from BAS_CUSTOMERS where ID=" + k),
            QStringLiteral("2|Holzbau Kern GmbH|0521 2|0521 4"));
        // Still one after the second run: the contact person must not be added again.
        EXPECT_EQ(zahl("select count(*) from BAS_CUSTOMERS_CONTACTS where CUSTID=" + k), 1);
        // The private number 0521 3 and the mobile number belong to the person, not to the
        // company.
        EXPECT_EQ(text("select CONTADDR || '|' || CONTNAME1 || '|' || CONTNAME2 || '|' || PHONE1 || '|' || MOBILE "
                       "from BAS_CUSTOMERS_CONTACTS where CUSTID="
                      + k),
            QStringLiteral("Herr|Kern|Jonas|0521 3|0171 2"));
    }

    // a file that is not a card stops the import; the customers so far stay
    karteAblegen(QStringLiteral("zz-kaputt.vcf"), QStringLiteral("BEGIN:VCARD\r\nN:Neu;Nina\r\n"));
    // The name sorts before zz-kaputt.vcf, so an import in name order has stored this customer by
    // the time the broken file stops it.
    karteAblegen(QStringLiteral("aa-neu.vcf"),
        QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:e5\r\nN:Neu;Nina\r\nEND:VCARD\r\n"));
    ui::test::MessageScript s;
    s.expect(QStringLiteral("Standard-Outlook-Kontaktordner importieren wollen?"), ui::Yes);
    s.expect(QStringLiteral("Es ist folgender Fehler aufgetreten: zz-kaputt.vcf"), ui::Ok);
    // The result is 1 although the run broke off, so it does not tell a complete import from a
    // stopped one. The message naming the file does.
    EXPECT_EQ(OutlookKontakteImportieren(), 1);
    EXPECT_GT(TFormOutlookOLE::KundenId(QStringLiteral("urn:uuid:e5")), 0);
}

} // namespace
