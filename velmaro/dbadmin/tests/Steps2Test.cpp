// Data migrations of the steps 2.00.000.0 to 3.01.019.
#include "velmaro/dbadmin/tests/StepsFixture.h"

#include <QDate>

using namespace steps_test;

namespace {

// the conversion's data part (stored "1.99.999.9": no conversion, no reconnection)
TEST(Schritt_2_00_000_0, TextbausteineUndBedingungen)
{
    // The kind of text 1 decides whether the step moves the ids. Each case names the complete list
    // of ids afterwards, so a lost or doubled text shows up as well as a wrong number.
    struct Fall
    {
        int artVonId1;
        QList<int> erwarteteIds; // ids after the step, sorted
        int leerId;
    } faelle[] = {
        // the dunning texts occupy 1 to 5, largest id 12: 6..9 to 13..16, 1..5 to 5..9, "<leer>" 17
        { 5, { 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 }, 17 },
        // any other kind: nothing moves, "<leer>" gets 14
        { 3, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14 }, 14 },
    };
    for (const Fall& fall : faelle) {
        // Each case gets its own database, because the step changes ids and could not run twice on
        // the same rows with the same result.
        EinzelSchritt s(basisMitBestand());
        // Twelve texts with the labels T1 to T12, so a text can still be recognised after its id
        // has changed. Apart from text 1 they have kind 4.
        for (int id = 1; id <= 12; ++id)
            s.sql(
                QString("insert into SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, LABEL) values (%1, 1000, 1, %2, "
                        "'T%1')")
                    .arg(id)
                    .arg(id == 1 ? fall.artVonId1 : 4));
        // the default delivery term 4 is "(keine Angabe)"
        s.sql("insert into SUP_DELCONDITIONS (ID, LOCATION, LABEL) values (4, 1000, '(keine Angabe)')");
        s.sql("insert into SUP_DELCONDITIONS (ID, LOCATION, LABEL) values (5, 1000, 'frei Haus')");
        // Customer 1 points to the term that the step moves and customer 2 to another one, so the
        // checks can tell a targeted change from a general one.
        s.sql("update BAS_CUSTOMERS set DELCONDITIONS = 4 where ID = 1");
        s.sql("update BAS_CUSTOMERS set DELCONDITIONS = 5 where ID = 2");
        s.sql("update MOV_ORDERS set DELCONDITION = 4");
        s.sql("update MOV_DELIVERIES set DELCONDITION = 4");
        s.sql("insert into SYS_OPTIONS (ID, LOCATION, OPTIONVALUE) values (6, 1000, '4')");
        versionSetzen(*s.c, "1.99.999.9");
        // The version is set in the database and again on the step's object; both have to name the
        // same starting point.
        s.f->setAktuelleVersion("1.99.999.9");
        // No message is announced here, and the count at the end of the loop confirms that the
        // step asked nothing.
        ui::test::MessageScript m;
        ASSERT_TRUE(dbadmin::Version_2_00_000_0(*s.f));

        QList<int> ids;
        fb::Cursor q(*s.c);
        q.setSql("select ID from SYS_TEXTMODULES order by ID");
        q.open();
        while (!q.eof()) {
            ids << q.fields(0).asInteger();
            q.next();
        }
        q.close();
        // For kind 5 the upper block has to move first: 6..9 go to 13..16, and only then are 6 to
        // 9 free for the texts 2 to 5. Moving 1..5 first would run into ids in use.
        EXPECT_EQ(ids, fall.erwarteteIds);
        EXPECT_EQ(
            s.w(QString("select LABEL from SYS_TEXTMODULES where ID = %1").arg(fall.leerId)).toString(), "<leer>");
        if (fall.artVonId1 == 5) {
            // Text 1 has gone to id 5, which its old label proves. The list of ids alone would not
            // show which text sits where.
            EXPECT_EQ(s.w("select LABEL from SYS_TEXTMODULES where ID = 5").toString(), "T1");
        }

        // The term 4 has become 0, and the customer follows it. Customer 2 keeps 5, because that
        // term was not moved.
        EXPECT_EQ(s.w("select DELCONDITIONS from BAS_CUSTOMERS where ID = 1").toInt(), 0);
        EXPECT_EQ(s.w("select DELCONDITIONS from BAS_CUSTOMERS where ID = 2").toInt(), 5);
        EXPECT_EQ(s.w("select count(*) from MOV_ORDERS where DELCONDITION = 0").toInt(), 2);
        EXPECT_EQ(s.w("select count(*) from MOV_DELIVERIES where DELCONDITION = 0").toInt(), 1);
        EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 6").toString(), "1");
        // The term itself has changed its id: nothing is left under 4, and its label is found
        // under 0.
        EXPECT_EQ(s.w("select count(*) from SUP_DELCONDITIONS where ID = 4").toInt(), 0);
        EXPECT_EQ(s.w("select LABEL from SUP_DELCONDITIONS where ID = 0").toString(), "(keine Angabe)");
        // the payment term 0 existed already and is kept
        EXPECT_EQ(s.w("select count(*) from SUP_PAYCONDITIONS where ID = 0").toInt(), 1);
        EXPECT_EQ(s.w("select USERGROUP from BAS_EMPLOYEES where LOGIN = 'ADMIN'").toInt(), 20);
        EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "2.00.000.0");
        // A step of 0 reads the generator without drawing a key.
        EXPECT_EQ(s.c->genId("BAS_CUST_PRIMARYKEY", 0), 4);
        // next reminder: invoice date + payment days + days of level 1 (none here: null)
        EXPECT_EQ(m.shown().size(), 0);
    }
}

// what the chain did to the data on its way to 4.00.000
TEST(Schritte_2_bis_3, DatenDerKette)
{
    // All checks of this test read one database that has already gone through the chain, so each
    // value is the result of all steps up to 4.00.000, not of one alone.
    auto c = verbinden(stufe4000());
    auto w = [&](const QString& sql) { return wert(*c, sql); };

    // 2.00.006: bank data moved into the bank-account table
    struct Konto
    {
        int kunde;
        int art;
        const char* code;
    } konten[] = { { 1, 2, "7005 0000" }, { 2, 1, "1234" }, { 3, 1, "10010010" } };
    for (const Konto& k : konten) {
        SCOPED_TRACE(k.kunde);
        EXPECT_EQ(
            w(QString("select OPERATIONKIND from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = %1").arg(k.kunde)).toInt(),
            k.art);
        EXPECT_EQ(
            w(QString("select BANKCODE from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = %1").arg(k.kunde)).toString(),
            k.code);
        EXPECT_EQ(w(QString("select LABEL from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = %1").arg(k.kunde)).toString(),
            "Bankverbindung 1");
        // Checks the link from both sides: the customer's BANKACCOUNT must hold the id of the
        // account row that names this customer. The inner query only works while a customer has a
        // single account.
        EXPECT_EQ(w(QString("select BANKACCOUNT from BAS_CUSTOMERS where ID = %1").arg(k.kunde)),
            w(QString("select ID from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = %1").arg(k.kunde)));
    }
    // Customer 4 has no bank data, and an empty account row must not be made for him.
    EXPECT_EQ(w("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = 4").toInt(), 0);
    EXPECT_EQ(w("select CUSTNAME from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = 1").toString(), "Huber GmbH");
    // 2.00.007: the open invoice of customer 1 takes its active automatic account
    EXPECT_EQ(w("select CUSTACCNO from MOV_INVOICES where ID = 3").toString(), "123456");
    EXPECT_EQ(w("select BANKINGDESC1 from MOV_INVOICES where ID = 3").toString(), "Re.Nr. <RENR>");
    // customer 2's account is manual: no bank data from 2.00.007 (2.00.006 had copied it)
    EXPECT_EQ(w("select CUSTACCNO from MOV_INVOICES where ID = 2").toString(), "");
    // the paid invoice keeps no bank data
    EXPECT_EQ(w("select count(*) from MOV_INVOICES where ID = 4 and BANKINGDESC1 is null").toInt(), 1);
    EXPECT_EQ(w("select count(*) from MOV_INVOICES where LOCKED = 10").toInt(), 4);
    // options 10 to 13 held "14", "21", "x", "35": the defaults for all four
    for (int id : { 1, 2 }) {
        SCOPED_TRACE(id);
        // Joining the four values with slashes checks them in one comparison. If one were null,
        // the whole text would be null and the check would fail.
        EXPECT_EQ(w(QString("select REMINDDAYS1 || '/' || REMINDDAYS2 || '/' || REMINDDAYS3 || '/' || REMINDDAYS4 from "
                            "SUP_PAYCONDITIONS where ID = %1")
                          .arg(id))
                      .toString(),
            "14/21/28/35");
    }
    EXPECT_EQ(w("select KIND from SUP_PAYCONDITIONS where ID = 1").toInt(), 1);
    EXPECT_EQ(w("select KIND from SUP_PAYCONDITIONS where ID = 2").toInt(), 2);
    EXPECT_EQ(w("select CASHBOOKLABEL from SUP_PAYCONDITIONS where ID = 2").toString(), "Bar");
    EXPECT_EQ(w("select OPTIONNAME from SYS_OPTIONS where ID = 50").toString(), "Standard-Bankverbindung");
    // 2.00.011 / 2.00.012: the "(alle)" rows
    EXPECT_EQ(w("select LABEL from SUP_ORDERCATEGORIES where ID = -100").toString(), "(alle)");
    EXPECT_EQ(w("select CODE from SUP_COUNTRIES where ID = -100").toString(), "-ALL-");
    // 3.00.003 to 3.00.006: the descriptions are text blobs with their old text
    EXPECT_EQ(w("select DESCRIPTION from BAS_ARTICLES where ID = 1").toString(), "Schraube M6");
    // Positions count from 0, so 5 is the sixth column. The text blob has to stand at that place
    // for the column order to stay as expected.
    EXPECT_EQ(w("select RDB$FIELD_POSITION from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'BAS_ARTICLES' and "
                "RDB$FIELD_NAME = 'DESCRIPTION'")
                  .toInt(),
        5);
    // 3.01.003: paid in full 30, partly 20, nothing 10
    EXPECT_EQ(w("select PAYSTATE from MOV_INVOICES where ID = 1").toInt(), 30);
    EXPECT_EQ(w("select PAYSTATE from MOV_INVOICES where ID = 2").toInt(), 20);
    EXPECT_EQ(w("select PAYSTATE from MOV_INVOICES where ID = 3").toInt(), 10);
    // ... and the first reminder of invoice 3 falls on invoice date + 14 days
    EXPECT_EQ(w("select NEXTREMINDDATE from MOV_INVOICES where ID = 3").toDate(), QDate(2008, 3, 15));
    // 3.01.011: the settings file's values ("19.5", "7", "EUR", "TRUE")
    EXPECT_EQ(w("select OPTIONVALUE from SYS_OPTIONS where ID = 55").toString(), "19,50");
    EXPECT_EQ(w("select OPTIONVALUE from SYS_OPTIONS where ID = 56").toString(), "7,00");
    EXPECT_EQ(w("select OPTIONVALUE from SYS_OPTIONS where ID = 58").toString(), "#,##0.00 EUR");
    EXPECT_EQ(w("select OPTIONVALUE from SYS_OPTIONS where ID = 59").toString(), "#,##0 EUR");
    EXPECT_EQ(w("select OPTIONVALUE from SYS_OPTIONS where ID = 60").toString(), "true");
    // 3.01.007: the server functions
    EXPECT_EQ(w("select F_BLOBLEFT(DESCRIPTION, 8) from BAS_ARTICLES where ID = 1").toString(), "Schraube");
}

// Reads a percentage from text and writes it back. Comma and point both count as the decimal sign
// and blanks around the number are ignored. The stored form has a comma and two decimals, so "16"
// becomes "16,00". Letters and an empty text are refused.
TEST(Schritt_3_01_011, MehrwertsteuerAlsText)
{
    struct Fall
    {
        const char* text;
        bool ok;
        const char* gespeichert;
    } faelle[] = { { "19,5", true, "19,50" }, { "19.5", true, "19,50" }, { "16", true, "16,00" },
        { " 7,0 ", true, "7,00" }, { "x", false, "" }, { "", false, "" } };
    for (const Fall& f : faelle) {
        double wert = 0;
        EXPECT_EQ(dbadmin::prozentAusText(f.text, wert), f.ok) << f.text;
        // After a refused text the number has no meaning, so it is not formatted.
        if (f.ok) {
            EXPECT_EQ(dbadmin::prozentAlsText(wert), f.gespeichert) << f.text;
        }
    }
}

// The currency decides where it stands: chf goes in front of the number, EUR behind it. An empty
// currency leaves the blank behind the format. For the rounding, "True" counts as true, while "1"
// and "yes" do not.
TEST(Schritt_3_01_011, WaehrungUndRundung)
{
    struct Fall
    {
        const char* waehrung;
        const char* rundung;
        const char* lang;
        const char* kurz;
        const char* schweiz;
    } faelle[] = { { "chf", "1", "chf #,##0.00", "chf #,##0", "false" },
        { "EUR", "True", "#,##0.00 EUR", "#,##0 EUR", "true" }, { "", "yes", "#,##0.00 ", "#,##0 ", "false" } };
    for (const Fall& fall : faelle) {
        EinzelSchritt s(basisMitBestand());
        // Goes back to the standard settings first and then replaces three of them, so nothing
        // from the previous case remains.
        standardEinstellungen();
        einstellung("Currency", fall.waehrung);
        einstellung("SWISSROUND", fall.rundung);
        einstellung("VAT1Percent", "19,5");
        dbadmin::WaehrungsEinstellungen uebernommen;
        // The hook stands in for the program taking over the values and keeps a copy. It refers to
        // a local variable of this round, so it is cleared right after the step.
        dbadmin::WaehrungsEinstellungenUebernehmen = [&](const dbadmin::WaehrungsEinstellungen& w) { uebernommen = w; };
        ASSERT_TRUE(dbadmin::Version_3_01_011(*s.f));
        dbadmin::WaehrungsEinstellungenUebernehmen = nullptr;
        EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 58").toString(), fall.lang);
        EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 59").toString(), fall.kurz);
        EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 60").toString(), fall.schweiz);
        EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 55").toString(), "19,50");
        EXPECT_EQ(s.w("select OPTIONNAME from SYS_OPTIONS where ID = 54").toString(), "Waehrung");
        // The hook receives the rate as a number, while option 55 holds it as the text "19,50".
        EXPECT_DOUBLE_EQ(uebernommen.mwst1, 19.5);
        EXPECT_EQ(uebernommen.preisFormatLang, fall.lang);
    }
    // The settings outlive the single databases, so the last case is cleared away for the tests
    // that follow.
    standardEinstellungen();
}

// Documents and images are treated differently. Under the documents the known subfolder Artikel
// moves into "1", under the images the loose files move and the subfolders stay where they are.
TEST(Schritt_3_01_005, OrdnerWandernInDenUnterordner1)
{
    testing_support::TempDir t;
    const QString d = QString::fromStdString(t.str());
    // mkpath creates the parents as well, so Dok and Bild exist from here on.
    QDir(d).mkpath("Dok/Artikel");
    QDir(d).mkpath("Bild/Alt");
    for (const char* datei : { "Dok/Artikel/a.pdf", "Bild/foto.jpg", "Bild/Alt/x.png" }) {
        // The files stay empty, since the test looks at their place and not at their content. Each
        // is closed when f goes out of scope, before the step moves it.
        QFile f(d + "/" + datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EinzelSchritt s(basisMitBestand());
    // Sets the version directly before the step under test; the last check expects it to have
    // moved on to 3.01.005.
    versionSetzen(*s.c, "3.01.004");
    standardEinstellungen();
    einstellung("PathDocuments", d + "/Dok");
    einstellung("PathImages", d + "/Bild");
    ui::test::MessageScript m;
    ASSERT_TRUE(dbadmin::Version_3_01_005(*s.f));
    standardEinstellungen();
    EXPECT_TRUE(QFileInfo::exists(d + "/Dok/1/Artikel/a.pdf"));
    // The old folder must be gone, so this is a move and not a copy.
    EXPECT_FALSE(QFileInfo::exists(d + "/Dok/Artikel"));
    EXPECT_TRUE(QFileInfo(d + "/Dok/1").isDir()); // "Kunden" was missing: nothing else
    EXPECT_TRUE(QFileInfo::exists(d + "/Bild/1/foto.jpg"));
    EXPECT_FALSE(QFileInfo::exists(d + "/Bild/foto.jpg"));
    EXPECT_TRUE(QFileInfo::exists(d + "/Bild/Alt/x.png")); // folders stay
    EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "3.01.005");
}

} // namespace
