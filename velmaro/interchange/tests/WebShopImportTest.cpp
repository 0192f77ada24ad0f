// Web-shop orders into the EXT_ tables: the writer's mappings, one row per order number, a
// failing order that does not stop the run, and the shop connection against a loopback HTTP
// server (python3 -m http.server serving a fixture tree).
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/ProcessOutput.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/tests/InterchangeTestBasis.h"
#include "velmaro/interchange/uDataModuleWebShop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

#include <sys/stat.h>

namespace {

// Builds a path inside the source tree from the environment variable VELMARO_SOURCE_DIR. The slash
// is added here, so relativ is given without a leading one.
QString quelle(const QString& relativ)
{
    return QString::fromStdString(testing_support::PathFromEnv("VELMARO_SOURCE_DIR")) + QStringLiteral("/") + relativ;
}

QString ausgabe(const QString& name)
{
    return QString::fromStdString(testing_support::TestOutputFile("interchange/webshop", name.toStdString()));
}

class WebShopImportTest : public interchange_test::InterchangeTestBasis
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // the full rate as the option row keeps it, with a decimal comma
        option(55, QStringLiteral("19,00"));
    }

    // a row of the import table; a line of an article without a quantity given orders one
    static TImportZeile zeile(int bestellung, std::initializer_list<std::pair<const char*, QVariant>> werte)
    {
        TImportZeile z;
        z[QStringLiteral("BestellnummerShop")] = bestellung;
        for (const auto& [feld, wert] : werte)
            z[QLatin1String(feld)] = wert;
        // The quantity is filled in only when an article is present. A test that needs an article
        // line without quantity must therefore remove the field afterwards, and a row without an
        // article is left exactly as given.
        if (z.contains(QStringLiteral("Artikelnummer")) && !z.contains(QStringLiteral("Menge")))
            z[QStringLiteral("Menge")] = 1.0;
        return z;
    }
};

TEST_F(WebShopImportTest, WriterMapsBuyerFreightAndLines)
{
    const QString deutschland = text(QStringLiteral("select CODE from SUP_COUNTRIES where COUNTRY = 'Deutschland'"));
    TDataModuleWebShop dm;
    dm.AlleGruppenEinschalten();
    auto& tabelle = dm.SQLMemTableImportKomplett;
    // a known customer number without names: the order goes to that customer, no buyer row
    tabelle.anhaengen(zeile(7001, { { "Kundennummer", 7 }, { "Artikelnummer", QStringLiteral("A-1") } }));
    // a last name only: a private buyer, salutation from the sex letter, code from the country
    tabelle.anhaengen(zeile(7002,
        { { "Kundennummer", 7 }, { "PersonNachname", QStringLiteral("Kern") },
            { "PersonGeschlecht", QStringLiteral("W") }, { "Land", QStringLiteral("Deutschland") },
            { "FrachtkostenBrutto", 11.90 }, { "Artikelnummer", QStringLiteral("A-1") }, { "Menge", 2.0 } }));
    // The second row of an order repeats only the order number and brings its own article. The
    // missing buyer fields do not count as a different buyer.
    tabelle.anhaengen(zeile(7002, { { "Artikelnummer", QStringLiteral("A-2") } }));
    // a firm: the person becomes its contact; given line numbers stay
    tabelle.anhaengen(zeile(7003,
        { { "Firmenname", QStringLiteral("Kontor AG") }, { "PersonNachname", QStringLiteral("Brandt") },
            { "PersonGeschlecht", QStringLiteral("m") }, { "FrachtkostenNetto", 4.5 },
            { "FrachtkostenMwStProzent", 7.0 }, { "Positionsnummer", 5 },
            { "Artikelnummer", QStringLiteral("A-1") } }));

    // The start value -1 is no possible count, so the 0 expected below shows that the writer has
    // set the variable itself.
    int vorhanden = -1;
    {
        ui::test::MessageScript keineMeldung;
        // The result counts orders and not rows: four rows were added, but two of them belong to
        // 7002.
        EXPECT_EQ(dm.SQLMemTableImportKomplettVerarbeiten(vorhanden), 3);
    }
    EXPECT_EQ(vorhanden, 0);
    EXPECT_EQ(dm.BestellKoepfe, (std::vector<int> { 7001, 7002, 7003 }));

    EXPECT_EQ(zahl(QStringLiteral("select CUSTNO from EXT_ORDERS where WS_PURCHASEID = 7001")), 7);
    // -1 in EXT_CUSTID marks an order without a buyer row of its own; the customer is then known
    // by CUSTNO alone.
    EXPECT_EQ(zahl(QStringLiteral("select EXT_CUSTID from EXT_ORDERS where WS_PURCHASEID = 7001")), -1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_CUSTOMERS where WS_PURCHASEID = 7001")), 0);

    // The common tail of the buyer queries. It reaches the buyer through the order's EXT_CUSTID,
    // so the checks also prove that the order points to the right row.
    const QString kaeufer7002
        = QStringLiteral("from EXT_CUSTOMERS c join EXT_ORDERS o on o.EXT_CUSTID = c.ID where o.WS_PURCHASEID = 7002");
    // CUSTKIND is 1 for a private buyer and 0 for a firm, as the check for 7003 shows.
    EXPECT_EQ(zahl(QStringLiteral("select c.CUSTKIND ") + kaeufer7002), 1);
    EXPECT_EQ(zahl(QStringLiteral("select c.CUSTNO ") + kaeufer7002), 7);
    EXPECT_EQ(text(QStringLiteral("select c.ADDRESS ") + kaeufer7002), QStringLiteral("Frau"));
    EXPECT_EQ(text(QStringLiteral("select c.NAME1 ") + kaeufer7002), QStringLiteral("Kern"));
    EXPECT_EQ(text(QStringLiteral("select c.COUNTRY ") + kaeufer7002), deutschland);
    // Amounts are multiplied by 100 and cast to integer in the database, so they can be compared
    // exactly without floating point: 10.00 becomes 1000.
    EXPECT_EQ(
        zahl(QStringLiteral("select cast(SHIPPING_NET * 100 as integer) from EXT_ORDERS where WS_PURCHASEID = 7002")),
        1000);
    // The row of 7002 names no rate, so the 19,00 of option 55 is stored, read here as 1900.
    EXPECT_EQ(zahl(QStringLiteral(
                  "select cast(SHIPPING_VATPERC * 100 as integer) from EXT_ORDERS where WS_PURCHASEID = 7002")),
        1900);
    // Without given line numbers the writer counts from 1 within the order. list() joins both
    // lines into one text, so a single comparison covers the numbers, the articles and the number
    // of lines.
    EXPECT_EQ(text(QStringLiteral("select list(p.POSNO || ':' || p.ARTNO, ' ') from EXT_ORDERS_POSITIONS p join "
                                  "EXT_ORDERS o on o.ID = p.EXT_ORDERSID where o.WS_PURCHASEID = 7002")),
        QStringLiteral("1:A-1 2:A-2"));

    const QString kaeufer7003
        = QStringLiteral("from EXT_CUSTOMERS c join EXT_ORDERS o on o.EXT_CUSTID = c.ID where o.WS_PURCHASEID = 7003");
    EXPECT_EQ(zahl(QStringLiteral("select c.CUSTKIND ") + kaeufer7003), 0);
    EXPECT_EQ(text(QStringLiteral("select c.NAME1 ") + kaeufer7003), QStringLiteral("Kontor AG"));
    EXPECT_EQ(text(QStringLiteral("select c.CONTNAME1 ") + kaeufer7003), QStringLiteral("Brandt"));
    EXPECT_EQ(text(QStringLiteral("select c.CONTADDR ") + kaeufer7003), QStringLiteral("Herr"));
    // A net freight is stored as given and not divided by the rate: 4.5 stays 4.50.
    EXPECT_EQ(
        zahl(QStringLiteral("select cast(SHIPPING_NET * 100 as integer) from EXT_ORDERS where WS_PURCHASEID = 7003")),
        450);
    EXPECT_EQ(zahl(QStringLiteral(
                  "select cast(SHIPPING_VATPERC * 100 as integer) from EXT_ORDERS where WS_PURCHASEID = 7003")),
        700);
    EXPECT_EQ(zahl(QStringLiteral("select p.POSNO from EXT_ORDERS_POSITIONS p join EXT_ORDERS o on o.ID = "
                                  "p.EXT_ORDERSID where o.WS_PURCHASEID = 7003")),
        5);

    // the same rows again: every order is present, nothing is written twice
    {
        // The first run leaves the rows in the table, so the same module can be run again without
        // adding them anew.
        ui::test::MessageScript keineMeldung;
        EXPECT_EQ(dm.SQLMemTableImportKomplettVerarbeiten(vorhanden), 0);
    }
    EXPECT_EQ(vorhanden, 3);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID between 7001 and 7003")), 3);
}

// An order the program cannot take as the shop sold it is named with every reason and left out;
// the orders beside it are written.
TEST_F(WebShopImportTest, AnOrderThatCannotBeTakenAsSoldIsNamedAndLeftOut)
{
    TDataModuleWebShop dm;
    dm.AlleGruppenEinschalten();
    auto& tabelle = dm.SQLMemTableImportKomplett;
    // The names hold letters outside ASCII, so they are decoded explicitly as UTF-8 before they go
    // into the variant.
    const auto kaeufer
        = [](const char* name) { return std::pair<const char*, QVariant>("PersonNachname", QString::fromUtf8(name)); };
    // two buyers under one order number
    tabelle.anhaengen(zeile(7201, { kaeufer("Jäger"), { "Artikelnummer", QStringLiteral("A-1") } }));
    // Unlike the second row of 7002 in the test above, this row names a buyer, and a different
    // one. That makes the order number ambiguous, so the whole order is refused.
    tabelle.anhaengen(zeile(7201, { kaeufer("Öztürk"), { "Artikelnummer", QStringLiteral("A-2") } }));
    // a line without quantity, one without article
    TImportZeile ohneMenge = zeile(7202, { kaeufer("Kern"), { "Artikelnummer", QStringLiteral("A-1") } });
    // zeile() has put in a quantity of 1, which must go again for the row to count as a line
    // without quantity.
    ohneMenge.remove(QStringLiteral("Menge"));
    tabelle.anhaengen(ohneMenge);
    // This is the second row of 7202, so it is reported as position 2. Both faults of the order
    // arrive in one message, separated by a line break.
    tabelle.anhaengen(zeile(7202, { { "Menge", 2.0 } }));
    // no buyer at all
    tabelle.anhaengen(zeile(7203, { { "Artikelnummer", QStringLiteral("A-1") } }));
    // a name the database cannot keep
    tabelle.anhaengen(zeile(7204, { kaeufer("Yılmaz"), { "Artikelnummer", QStringLiteral("A-1") } }));
    // sound
    tabelle.anhaengen(zeile(7205, { kaeufer("Brandt"), { "Artikelnummer", QStringLiteral("A-1") } }));

    const struct
    {
        // The entries stand in the order in which the orders were added, which is also the order
        // in which the messages are expected.
        int nummer;
        const char* grund;
    } abgelehnt[] = {
        { 7201,
            "Die Bestellnummer steht in der Datei für mehrere Bestellungen (PersonNachname: \"Jäger\" und "
            "\"Öztürk\")." },
        { 7202, "Position 1 hat keine Menge.\r\nPosition 2 nennt keinen Artikel." },
        { 7203, "Die Bestellung nennt keinen Käufer (Kundennummer, Firmenname oder Nachname)." },
        { 7204, "PersonNachname \"Yılmaz\" enthält Zeichen, die nicht gespeichert werden können." },
    };
    int vorhanden = -1;
    {
        ui::test::MessageScript s;
        for (const auto& a : abgelehnt)
            s.expect(QStringLiteral("Die Bestellnummer %1 wurde nicht übernommen:\r\n").arg(a.nummer)
                    + QString::fromUtf8(a.grund),
                ui::Ok);
        EXPECT_EQ(dm.SQLMemTableImportKomplettVerarbeiten(vorhanden), 1);
        // Nothing may be left pending, otherwise a refusal would have gone by without its message.
        EXPECT_EQ(s.pending(), 0);
    }
    // Refused orders are counted, neither rows nor reasons: the four orders here have six rows and
    // five reasons between them.
    EXPECT_EQ(dm.Abgelehnt, 4);
    // The list holds the orders written, so refused numbers do not appear in it.
    EXPECT_EQ(dm.BestellKoepfe, (std::vector<int> { 7205 }));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID between 7201 and 7204")), 0);
}

TEST_F(WebShopImportTest, SexLetterGivesTheSalutation)
{
    TDataModuleWebShop dm;
    dm.AlleGruppenEinschalten();
    const struct
    {
        // Both W and F stand for a woman, M for a man, in either case. Another letter gives no
        // salutation rather than a guessed one.
        const char* geschlecht;
        const char* anrede;
    } faelle[] = {
        { "W", "Frau" },
        { "w", "Frau" },
        { "F", "Frau" },
        { "f", "Frau" },
        { "M", "Herr" },
        { "m", "Herr" },
        { "x", "" },
    };
    for (const auto& f : faelle) {
        TImportZeile z = zeile(1,
            { { "PersonGeschlecht", QLatin1String(f.geschlecht) },
                { "abweichendLieferungPersGeschl", QLatin1String(f.geschlecht) } });
        // The step is called directly on a single row and changes it in place, so neither table
        // nor database rows are needed. The same letter rule serves the buyer and the deviating
        // delivery address.
        dm.SQLMemTableImportKomplettBeforePost(z);
        // A missing field reads as an empty text too, so for the letter x it does not matter
        // whether the salutation is set to empty or not set at all.
        EXPECT_EQ(z.value(QStringLiteral("PersonAnrede")).toString(), QLatin1String(f.anrede)) << f.geschlecht;
        EXPECT_EQ(z.value(QStringLiteral("abweichendLieferungPersAnrede")).toString(), QLatin1String(f.anrede));
    }
    // a given salutation stays
    TImportZeile z
        = zeile(1, { { "PersonAnrede", QStringLiteral("Familie") }, { "PersonGeschlecht", QStringLiteral("m") } });
    dm.SQLMemTableImportKomplettBeforePost(z);
    EXPECT_EQ(z.value(QStringLiteral("PersonAnrede")).toString(), QStringLiteral("Familie"));
}

// An order whose first row cannot be written is rolled back and skipped as a whole; the run
// goes on. In a caller's transaction nothing is committed by the writer.
TEST_F(WebShopImportTest, FailingOrderIsSkippedInsideTheCallersTransaction)
{
    fb::Transaction aufrufer(DataModuleMain->IB_ConnectionMain);
    aufrufer.setIsolation(fb::Isolation::Concurrency);
    TDataModuleWebShop dm;
    dm.AlleGruppenEinschalten();
    // From here on the writer works in the caller's transaction, and its end is up to the caller.
    dm.TransaktionSetzen(&aufrufer);
    const QString zuLang(40, u'X'); // wider than ARTNO
    // The article number of the first row cannot be stored, which brings the order down. The
    // second row would be fine on its own but must not be written as the remainder of an order.
    dm.SQLMemTableImportKomplett.anhaengen(zeile(7101, { { "Kundennummer", 7 }, { "Artikelnummer", zuLang } }));
    dm.SQLMemTableImportKomplett.anhaengen(zeile(7101, { { "Artikelnummer", QStringLiteral("A-2") } }));
    dm.SQLMemTableImportKomplett.anhaengen(
        zeile(7102, { { "Kundennummer", 7 }, { "Artikelnummer", QStringLiteral("A-1") } }));
    int vorhanden = 0;
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Beim Speichern der Bestellnummer 7101 ist ein Fehler aufgetreten!"), ui::Ok);
        // The result counts 7102 alone. The failure of 7101 is undone without ending the caller's
        // transaction, so the next order can still be written in it.
        EXPECT_EQ(dm.SQLMemTableImportKomplettVerarbeiten(vorhanden), 1);
    }
    // This count does not see the caller's uncommitted work. 7102 has been written but shows up
    // only after the commit below, which proves that the writer itself has committed nothing.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID in (7101, 7102)")), 0);
    aufrufer.commit();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID = 7101")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID = 7102")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS_POSITIONS p join EXT_ORDERS o on o.ID = "
                                  "p.EXT_ORDERSID where o.WS_PURCHASEID = 7101")),
        0);
}

// A road that fails names its routine and rolls back the module's own transaction only.
TEST_F(WebShopImportTest, AFailedRoadRollsBackOnlyItsOwnTransaction)
{
    const std::runtime_error fehler("Verbindung verloren");
    TDataModuleWebShop eigen;
    // The module's own transaction is started by hand, to stand for a run that fails halfway.
    eigen.IB_TransactionWebShop.start();
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("In der Funktion uDataModuleWebShop.Probe ist ein Fehler aufgetreten!\r\nMeldung: "
                                "Verbindung verloren"),
            ui::Ok);
        // The routine name passed in and the text of the exception both appear in the message, and
        // -1 is what the failed run returns to its caller.
        EXPECT_EQ(WebShopImportFehlgeschlagen(eigen, QStringLiteral("Probe"), fehler), -1);
    }
    EXPECT_FALSE(eigen.IB_TransactionWebShop.started());

    fb::Transaction aufrufer(DataModuleMain->IB_ConnectionMain);
    aufrufer.start();
    TDataModuleWebShop fremd;
    fremd.TransaktionSetzen(&aufrufer);
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("In der Funktion uDataModuleWebShop.Probe ist ein Fehler aufgetreten!"), ui::Ok);
        EXPECT_EQ(WebShopImportFehlgeschlagen(fremd, QStringLiteral("Probe"), fehler), -1);
    }
    // The transaction was handed in, so it stays open and the caller decides about it. The test
    // then ends it itself.
    EXPECT_TRUE(aufrufer.started());
    aufrufer.rollback();
}

// The mapping file and the shop's answer: an order without lines gives no row, nested
// elements are found by their path, and a faulty mapping or answer is reported.
TEST_F(WebShopImportTest, AnswerIsFlattenedThroughTheMappingFile)
{
    // Writes a file into the program folder and returns its path. Truncate matters because the
    // loop below writes zuordnung.txt again for each case, and the file is closed when the lambda
    // returns, before the module reads it.
    auto schreiben = [](const QString& name, const QByteArray& inhalt) {
        const QString pfad = ProgrammOrdner() + u'/' + name;
        QFile f(pfad);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(inhalt);
        return pfad;
    };
    // The first two lines name the elements that make up an order and a line. The others map a
    // path below such an element to a field of the import table: bestellung/k/name is the name
    // inside k inside o. A # begins a remark.
    const QByteArray zuordnung = "bestellung = o   # one order\n"
                                 "position = p\n"
                                 "bestellung/nr = BestellnummerShop\n"
                                 "bestellung/k/name = PersonNachname\n"
                                 "position/art = Artikelnummer\n"
                                 "position/menge = Menge\n";
    // The first order has no p element and must vanish. The second has two, one with a decimal
    // comma in its quantity and one without any quantity.
    const QString antwort = schreiben(QStringLiteral("antwort.xml"),
        "<x><o><nr>1</nr><k><name>Ohne Zeilen</name></k></o>"
        "<o><nr>2</nr><k><name>Lind</name></k><p><art>A</art><menge>1,5</menge></p><p><art>B</art></p></o></x>");
    const struct
    {
        const char* name;
        QByteArray zuordnung;
        QString antwort;
        // The result is 1 although the valid case gives two rows, so it is not a row count. Each
        // faulty case gives -1 and leaves the table empty.
        int ergebnis;
        int zeilen;
        const char* meldung;
    } faelle[] = {
        { "valid", zuordnung, antwort, 1, 2, nullptr },
        { "unknown field", zuordnung + "position/x = Gibtsnicht\n", antwort, -1, 0, "Gibtsnicht" },
        { "no order element", "position = p\n", antwort, -1, 0, "Felderzuordnen" },
        { "broken answer", zuordnung, schreiben(QStringLiteral("kaputt.xml"), "<x><o><nr>1</nr></x>"), -1, 0,
            "kein gültiges XML" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        TDataModuleWebShop dm;
        dm.AlleGruppenEinschalten();
        dm.Zuordnungsdatei = schreiben(QStringLiteral("zuordnung.txt"), f.zuordnung);
        ui::test::MessageScript s;
        if (f.meldung)
            s.expect(QString::fromUtf8(f.meldung), ui::Ok);
        EXPECT_EQ(dm.XMLTabellenInMemTableSchreiben(f.antwort), f.ergebnis);
        const auto& zeilen = dm.SQLMemTableImportKomplett.zeilen();
        // An assertion and not an expectation, because the checks below index into the rows.
        ASSERT_EQ(static_cast<int>(zeilen.size()), f.zeilen);
        if (f.zeilen == 2) {
            // The first row belongs to order 2: the order without lines has left no empty row
            // behind.
            EXPECT_EQ(zeilen[0].value(QStringLiteral("BestellnummerShop")).toInt(), 2);
            EXPECT_EQ(zeilen[0].value(QStringLiteral("PersonNachname")).toString(), QStringLiteral("Lind"));
            EXPECT_EQ(zeilen[0].value(QStringLiteral("Menge")).toDouble(), 1.5);
            EXPECT_EQ(zeilen[1].value(QStringLiteral("Artikelnummer")).toString(), QStringLiteral("B"));
            // A quantity that the shop did not send stays absent and is not turned into 0 or 1.
            // The writer can then refuse the line as one without quantity.
            EXPECT_FALSE(zeilen[1].contains(QStringLiteral("Menge")));
        }
    }
}

// Another workstation's import finds the order number only after the caller's unit of work
// has ended: the lock of the duplicate test is held until then, not just until the writer
// returns.
TEST_F(WebShopImportTest, DuplicateTestLockLastsUntilTheCallersCommit)
{
    auto andere = zweiteVerbindung();
    // Tries to lock the option row from the other connection and reports whether it was free. Any
    // exception counts as locked.
    auto versuchen = [&] {
        fb::Transaction t(*andere);
        // Without this the attempt would wait for the lock. Its holder is ended by this same
        // thread, so the test would hang.
        t.setLockWait(false);
        bool frei = true;
        try {
            fb::Statement s(*andere, &t);
            s.setSql(QStringLiteral("select ID from SYS_OPTIONS where ID = 821 with lock"));
            s.execute();
        } catch (const std::exception&) {
            frei = false;
        }
        // The probe gives back its own lock at once, otherwise a successful attempt would stand in
        // the way of the next writer run.
        t.rollback();
        return frei;
    };
    fb::Transaction aufrufer(DataModuleMain->IB_ConnectionMain);
    aufrufer.setIsolation(fb::Isolation::Concurrency);
    {
        // The module is destroyed at the end of this block, before the lock is tested. What still
        // holds the lock is therefore the caller's transaction and nothing kept by the module.
        TDataModuleWebShop dm;
        dm.AlleGruppenEinschalten();
        dm.TransaktionSetzen(&aufrufer);
        dm.SQLMemTableImportKomplett.anhaengen(
            zeile(7201, { { "Kundennummer", 7 }, { "Artikelnummer", QStringLiteral("A-1") } }));
        int vorhanden = 0;
        ui::test::MessageScript keineMeldung;
        EXPECT_EQ(dm.SQLMemTableImportKomplettVerarbeiten(vorhanden), 1);
    }
    EXPECT_FALSE(versuchen());
    aufrufer.commit();
    // The counterpart to the check above: the same attempt succeeds once the commit is done, so it
    // was the open transaction that blocked it.
    EXPECT_TRUE(versuchen());
    // with its own transaction the writer lets go after each order
    TDataModuleWebShop dm;
    dm.AlleGruppenEinschalten();
    dm.SQLMemTableImportKomplett.anhaengen(
        zeile(7202, { { "Kundennummer", 7 }, { "Artikelnummer", QStringLiteral("A-1") } }));
    int vorhanden = 0;
    {
        ui::test::MessageScript keineMeldung;
        EXPECT_EQ(dm.SQLMemTableImportKomplettVerarbeiten(vorhanden), 1);
    }
    EXPECT_TRUE(versuchen());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID in (7201, 7202)")), 2);
}

// python3 -m http.server on 127.0.0.1 with a free port, serving a folder; its request log is
// its standard error
class Shopserver
{
public:
    // Port 0 lets the system pick a free port, which is then read from the line the server prints
    // at its start. -u turns off Python's buffering, without which that line could stay in the
    // pipe's buffer and never arrive.
    explicit Shopserver(const QString& ordner)
    {
        p_.start(QStringLiteral("python3"),
            { QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), ordner });
        // Being static, the expression can be used in the lambda below without a capture.
        static const QRegularExpression port(QStringLiteral("port (\\d+)"));
        const QByteArray aus = testing_support::outputUntil(
            p_, [](const QByteArray& a) { return port.match(QString::fromUtf8(a)).hasMatch(); });
        if (const auto m = port.match(QString::fromUtf8(aus)); m.hasMatch())
            port_ = m.captured(1).toInt();
    }
    ~Shopserver()
    {
        // The process is killed and waited for, at most five seconds, so that it has ended before
        // the QProcess member is destroyed.
        p_.kill();
        p_.waitForFinished(5000);
    }
    int port() const { return port_; }
    // the request log so far; waits a little for a line that contains erwartet
    QString log(const QString& erwartet = {})
    {
        log_ += QString::fromUtf8(p_.readAllStandardError());
        // Waits at most 20 times 100 ms, about two seconds, and not at all without an expected
        // text. If the text never comes, the log is returned as it is and the caller's check
        // fails.
        for (int i = 0; i < 20 && !erwartet.isEmpty() && !log_.contains(erwartet); ++i) {
            p_.waitForReadyRead(100);
            log_ += QString::fromUtf8(p_.readAllStandardError());
        }
        return log_;
    }

private:
    QProcess p_;
    // Stays 0 when the server did not start or printed no port, which the test checks before using
    // the address.
    int port_ = 0;
    // Reading takes the output out of the process, so the pieces are collected here and a later
    // call still returns the earlier lines.
    QString log_;
};

TEST_F(WebShopImportTest, ShopConnectionFetchesMapsAndAcknowledgesNewOrders)
{
    ASSERT_TRUE(QDir().mkpath(ProgrammOrdner() + QStringLiteral("/WebShop/Config")));
    // The shop connection needs this mapping file in the program folder; without it the run ends
    // early, as MissingMappingFileEndsTheShopConnection shows. QFile::copy does not overwrite, so
    // an existing file would fail here.
    ASSERT_TRUE(QFile::copy(quelle(QStringLiteral("velmaro/interchange/webshop/XMLVelmaroZuordnung.txt")),
        ProgrammOrdner() + QStringLiteral("/WebShop/Config/XMLVelmaroZuordnung.txt")));
    Shopserver server(quelle(QStringLiteral("velmaro/interchange/tests/data/shop")));
    ASSERT_GT(server.port(), 0) << "python3 -m http.server did not start";
    // the shop's address holds more than one option piece
    const QString adresse = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    option(822, adresse);
    // Order 5000 is put in beforehand, so of the two orders the fixture serves one is already
    // present and one is new.
    sql(QStringLiteral("insert into EXT_ORDERS (WS_PURCHASEID, CUSTNO) values (5000, 1)"));

    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Es wurden 1 Bestellungen importiert - 1 Bestellungen sind bereits in dieser Datenbank "
                                "vorhanden."),
            ui::Ok);
        // The result is the number of newly imported orders, not the number received.
        EXPECT_EQ(WebShopBestellungenImportierenShopanbindung(nullptr, false), 1);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID = 5001")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID = 5000")), 1);
    EXPECT_EQ(
        zahl(QStringLiteral("select cast(SHIPPING_NET * 100 as integer) from EXT_ORDERS where WS_PURCHASEID = 5001")),
        1000);
    EXPECT_EQ(text(QStringLiteral("select c.ADDRESS from EXT_CUSTOMERS c join EXT_ORDERS o on o.EXT_CUSTID = c.ID "
                                  "where o.WS_PURCHASEID = 5001")),
        QStringLiteral("Frau"));
    // The ampersand must arrive as a plain character: XML requires it to be escaped, and the
    // stored text must not show the escape.
    EXPECT_EQ(text(QStringLiteral("select ARTDESCRIPTION from EXT_ORDERS_POSITIONS where ARTNO = 'B-200'")),
        QStringLiteral("Geschenkverpackung & Karte"));

    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Es wurden keine Bestellungen importiert - alle 2 Bestellungen sind bereits in dieser "
                                "Datenbank vorhanden."),
            ui::Ok);
        // -2 says that the shop answered but every order was already present, distinct from the -1
        // of a run that could not be carried out.
        EXPECT_EQ(WebShopBestellungenImportierenShopanbindung(nullptr, false), -2);
    }
    // the new order was acknowledged once, the present one never
    const QString log = server.log(QStringLiteral("velmaro_osc_del.php?id=5001"));
    // The space after the number ends the address, so an id that merely begins with 5001 would not
    // be counted. One hit over two runs means that the second run did not acknowledge the order
    // again.
    EXPECT_EQ(log.count(QStringLiteral("GET /velmaro_osc_del.php?id=5001 ")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("velmaro_osc_del.php?id=5000")), 0);
    // Each of the two runs fetched the orders exactly once.
    EXPECT_EQ(log.count(QStringLiteral("GET /velmaro_osc.php ")), 2);
    QFile protokoll(ausgabe(QStringLiteral("server-log.txt")));
    ASSERT_TRUE(protokoll.open(QIODevice::WriteOnly | QIODevice::Truncate));
    protokoll.write(log.toUtf8());

    // The names are 14 digits, so sorting by name puts them in ascending order and last() below is
    // the one with the highest number.
    const QFileInfoList antworten
        = QDir(WebShopImportOrdner()).entryInfoList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(antworten.isEmpty());
    static const QRegularExpression name(QStringLiteral("^\\d{14}\\.xml$"));
    for (const QFileInfo& fi : antworten) {
        EXPECT_TRUE(name.match(fi.fileName()).hasMatch()) << fi.fileName().toStdString();
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(fi.filePath()).constData(), &st), 0);
        // The mask removes the file type bits. What remains must be read and write for the owner
        // and nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << fi.fileName().toStdString();
    }
    // QFile::copy refuses to overwrite, so the copy kept by an earlier run has to go first.
    QFile::remove(ausgabe(QStringLiteral("answer.xml")));
    EXPECT_TRUE(QFile::copy(antworten.last().filePath(), ausgabe(QStringLiteral("answer.xml"))));
}

TEST_F(WebShopImportTest, UnencryptedAddressOfAnotherHostNeedsConsent)
{
    // The mapping file is put in place so that the run gets as far as the address and does not end
    // over missing configuration.
    ASSERT_TRUE(QDir().mkpath(ProgrammOrdner() + QStringLiteral("/WebShop/Config")));
    ASSERT_TRUE(QFile::copy(quelle(QStringLiteral("velmaro/interchange/webshop/XMLVelmaroZuordnung.txt")),
        ProgrammOrdner() + QStringLiteral("/WebShop/Config/XMLVelmaroZuordnung.txt")));
    option(822, QStringLiteral("http://shop.example/anbindung"));
    ui::test::MessageScript s;
    // The loopback address in the test above is also plain http but brings no such question, so it
    // is asked for other hosts. Answering No ends the run with -1 and the second message.
    s.expect(QStringLiteral("ist nicht verschlüsselt"), ui::No);
    s.expect(QStringLiteral("Es konnten keine Daten vom Webshop geholt werden."), ui::Ok);
    EXPECT_EQ(WebShopBestellungenImportierenShopanbindung(nullptr, false), -1);
}

TEST_F(WebShopImportTest, MissingMappingFileEndsTheShopConnection)
{
    ui::test::MessageScript s;
    s.expect(QStringLiteral("Die Konfigurationsdateien der Webshop-Anbindung konnten nicht gefunden werden!"), ui::Ok);
    EXPECT_EQ(WebShopBestellungenImportierenShopanbindung(nullptr, false), -1);
}

TEST_F(WebShopImportTest, OldRawAnswersAreRemoved)
{
    ASSERT_TRUE(QDir().mkpath(WebShopImportOrdner()));
    // The time is taken once, for the ages of the files as well as for the call, so that both
    // reckon from the same moment.
    const QDateTime jetzt = QDateTime::currentDateTime();
    const struct
    {
        const char* name;
        // With a limit of 90 days the file of 120 days goes and the one of 30 stays. The third is
        // the oldest with 400 days and still stays, because its name is not made of 14 digits.
        int alterTage;
        bool bleibt;
    } faelle[] = {
        { "20250101120000.xml", 120, false }, { "20260901120000.xml", 30, true },
        { "notizen.xml", 400, true }, // not an answer of the shop connection
    };
    for (const auto& f : faelle) {
        // The folder is joined to the name without a slash, so WebShopImportOrdner must return it
        // with one at the end.
        QFile d(WebShopImportOrdner() + QLatin1String(f.name));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("<orders/>");
        d.close();
        // The file is closed and opened again because setFileTime needs an open file, and writing
        // after it would set the modification time back to the present. ReadWrite keeps the
        // content, where WriteOnly would truncate it.
        ASSERT_TRUE(d.open(QIODevice::ReadWrite));
        ASSERT_TRUE(d.setFileTime(jetzt.addDays(-f.alterTage), QFileDevice::FileModificationTime));
    }
    // The result is the number of files removed. The loop below then checks that it was the right
    // one.
    EXPECT_EQ(WebShopAlteAntwortenLoeschen(90, jetzt), 1);
    for (const auto& f : faelle)
        EXPECT_EQ(QFileInfo::exists(WebShopImportOrdner() + QLatin1String(f.name)), f.bleibt) << f.name;
}

} // namespace
