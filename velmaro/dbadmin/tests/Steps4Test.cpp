// Steps 4.00.000 to 4.01.012: calendar filling, prices, triggers and their events, the
// clean-ups, SQL dialect 3; the memo-to-RTF conversion read back by an outside reader.
#include "velmaro/dbadmin/tests/StepsFixture.h"
#include "velmaro/dbadmin/uFormUpdateMemoDurchRTFErsetzen.h"

#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include "platform/fb/Events.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Rtf.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <QThread>

using namespace steps_test;

namespace {

// Checks the steps from 4.00.000 to 4.01.012. Most tests read from stufe4000() or stufe4012(),
// databases already taken to that stage, through wert or a cursor; the trigger tests write rows
// themselves and look at the calendar entries that follow. For table events one connection writes
// while another listens, and the Qt event loop has to run until the alerts arrive. The closing
// texts are converted in a transaction the caller commits, then read with the program's own RTF
// reader and, where it is installed, with unrtf.
QDateTime zeit(const char* text)
{
    return QDateTime::fromString(text, "yyyy-MM-dd hh:mm");
}

TEST(Schritt_4_00_000, KalenderAusDenBelegen)
{
    auto c = verbinden(stufe4000());
    // link names the column of MOV_CALENDARITEMS that points to the document, and id is that
    // document's key. Together they find the entry without knowing the entry's own id.
    struct Eintrag
    {
        const char* link;
        int id;
        const char* label;
        int art;
        int kunde; // 0: none
        const char* beginn;
        int farbe;
    } eintraege[] = {
        { "INVID", 1, "Re. 2008031501 an Huber GmbH", 4, 1, "2008-03-15 09:30", 13735772 },
        { "INVID", 4, "Re. 2008030102 an Bar", 4, 4, "2008-03-01 08:20", 13735772 },
        { "DELID", 1, "Li. 7 an Huber GmbH", 3, 1, "2008-03-10 11:11", 9680639 },
        { "ORDERID", 1, "Agb. 501 an Huber GmbH", 1, 1, "2008-02-01 14:00", 13434828 },
        // the customer 99 does not exist: the integrity check made it -1000, no customer
        { "ORDERID", 2, "Aft. 502 an Weg", 2, 0, "2008-02-02 15:45", 16766894 },
        { "LETTERID", 1, "Brief an Huber GmbH", 7, 1, "2008-01-20 16:00", 7012351 },
    };
    // Eight entries in all. Six of them are looked at below, the other two are covered by this
    // count alone.
    EXPECT_EQ(wert(*c, "select count(*) from MOV_CALENDARITEMS").toInt(), 8);
    for (const Eintrag& e : eintraege) {
        SCOPED_TRACE(e.label);
        fb::Cursor q(*c);
        q.setSql(QString("select * from MOV_CALENDARITEMS where %1 = %2").arg(e.link).arg(e.id));
        q.open();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.fieldByName("LABEL").asString(), e.label);
        EXPECT_EQ(q.fieldByName("ITEMKIND").asInteger(), e.art);
        // A customer of 0 in the table stands for null in the column. Reading the field as a
        // number would not clearly tell the two apart.
        if (e.kunde) {
            EXPECT_EQ(q.fieldByName("CUSTID").asInteger(), e.kunde);
        } else {
            EXPECT_TRUE(q.fieldByName("CUSTID").isNull());
        }
        EXPECT_EQ(q.fieldByName("EMPLID").asInteger(), -1000);
        EXPECT_EQ(q.fieldByName("ITEMBEGIN").asDateTime(), zeit(e.beginn));
        // An entry made from a document lasts 1800 seconds: the invoice at 09:30 ends at 10:00.
        EXPECT_EQ(q.fieldByName("ITEMEND").asDateTime(), zeit(e.beginn).addSecs(1800));
        // The colour goes with the kind of entry, so both invoices have the same one, while quote
        // and order differ although both come from MOV_ORDERS.
        EXPECT_EQ(q.fieldByName("ITEMCOLOR").asInteger(), e.farbe);
        EXPECT_EQ(q.fieldByName("OPTIONS").asInteger(), 2);
        EXPECT_EQ(q.fieldByName("RECURRENCEINDEX").asInteger(), -1);
        EXPECT_EQ(q.fieldByName("REMINDBEFORE").asInteger(), 15);
        EXPECT_EQ(q.fieldByName("EDITUSER").asInteger(), 1);
        q.close();
    }
    c->defaultTransaction().commit();
    // options of the step
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 61").toString(), "D");
    EXPECT_EQ(
        wert(*c, "select OPTIONNAME from SYS_OPTIONS where ID = 107").toString(), "Kalendereintrag Beschriftung 8");
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 107").toString(), "Außer Haus");
    EXPECT_EQ(wert(*c, "select LABEL from SUP_ARTICLES_UNITS where ID = 6").toString(), "m²");
    EXPECT_EQ(wert(*c, "select USERRIGHT03 from BAS_EMPLOYEES where ID = 1").toInt(), 1);
    // This is the employee that the calendar entries above are assigned to. The row exists but is
    // marked hidden.
    EXPECT_EQ(wert(*c, "select HIDDEN from BAS_EMPLOYEES where ID = -1000").toInt(), 1);
    // the widened salutation keeps its content and position
    EXPECT_EQ(wert(*c,
                  "select RDB$FIELD_POSITION from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'MOV_INVOICES' "
                  "and RDB$FIELD_NAME = 'ADDRESS'")
                  .toInt(),
        12);
}

// Traces position 1: 100 net less 10 % is 90, and 19.5 % VAT makes 119.50 and 107.55. The net
// total of 200 means a quantity of 2, so the gross totals are 239 and 215.10. Position 5 has 10 *
// 1.07 = 10.70, three times 32.10.
TEST(Schritt_4_00_000, PreiseNettoUndBrutto)
{
    auto c = verbinden(stufe4000());
    struct Position
    {
        int id;
        // The names ending in Ad are the values after the discount. There is no such value for the
        // net total, so it is compared before the discount only.
        double netto, nettoAd, summeNetto, brutto, bruttoAd, summeBrutto, summeBruttoAd;
    } positionen[] = {
        // 90 after 10 % discount, VAT 1 = 19.5 %
        { 1, 100, 90, 200, 119.5, 107.55, 239, 215.1 },
        // discount of 100 %: the net price is the discount; VAT code 0: gross = net
        { 4, 40, 0, 40, 40, 0, 40, 0 },
        // VAT 2 = 7 %
        { 5, 10, 10, 30, 10.7, 10.7, 32.1, 32.1 },
    };
    for (const Position& p : positionen) {
        SCOPED_TRACE(p.id);
        fb::Cursor q(*c);
        q.setSql(QString("select * from MOV_ORDERS_POSITIONS where ID = %1").arg(p.id));
        q.open();
        ASSERT_FALSE(q.eof());
        // Factors such as 1.195 have no exact binary form, so the prices are compared with a tiny
        // tolerance and not for equality.
        EXPECT_NEAR(q.fieldByName("PRICENET").asDouble(), p.netto, 1e-9);
        EXPECT_NEAR(q.fieldByName("PRICENET_AD").asDouble(), p.nettoAd, 1e-9);
        EXPECT_NEAR(q.fieldByName("TOTALNET").asDouble(), p.summeNetto, 1e-9);
        EXPECT_NEAR(q.fieldByName("PRICEGROSS").asDouble(), p.brutto, 1e-9);
        EXPECT_NEAR(q.fieldByName("PRICEGROSS_AD").asDouble(), p.bruttoAd, 1e-9);
        EXPECT_NEAR(q.fieldByName("TOTALGROSS").asDouble(), p.summeBrutto, 1e-9);
        EXPECT_NEAR(q.fieldByName("TOTALGROSS_AD").asDouble(), p.summeBruttoAd, 1e-9);
        q.close();
    }
    c->defaultTransaction().commit();
}

// Waits for a condition while Qt events are processed, because the alerts are delivered through
// the event loop. It also ends when the time is up and does not say which of the two happened, so
// the caller has to check the condition again. The short sleep keeps the loop from using a whole
// processor.
void pumpenBis(const std::function<bool()>& fertig, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!fertig() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// a new invoice posts its table event and gets its calendar entry, in dialect 1 (the
// triggers of 4.00.000) and in dialect 3 (those of 4.00.014)
TEST(Kalendertrigger, NeueRechnung)
{
    struct Fall
    {
        // A function and not a database, so a stage is fetched only when its case is reached.
        const testing_support::TestDatabase& (*stufe)();
        QString erstesLabel; // label of the new entry
        const char* beginn; // its begin
        int minuten; // its length
    } faelle[] = {
        { stufe4000, "Neukunde", "2026-03-01 00:00", 15 },
        { stufe4012, QString(), "2026-03-01 10:30", 15 },
    };
    for (const Fall& fall : faelle) {
        auto db = testing_support::TestDatabase::fromFile(fall.stufe().path());
        // Listener and writer are separate connections, so the event has to travel through the
        // server. Firebird delivers it after the writer's commit.
        auto lauscher = verbinden(*db);
        auto schreiber = verbinden(*db);
        fb::Events ev(*lauscher);
        QStringList erhalten;
        // The handler is in place before the events are registered, so an early alert is not lost.
        // It fills the local list, which the wait below looks at.
        ev.onEventAlert = [&](const QString& name, int) { erhalten << name; };
        ev.setEvents({ "MOV_INVOICES", "MOV_CALENDARITEMS" });
        ev.registerEvents();

        ausfuehren(*schreiber,
            "insert into MOV_INVOICES (ID, LOCATION, INVNO, INVDATE, CUSTID, NAME1, EDITUSER, EDITDATE) "
            "values (10, 1000, 99, '2026-03-01', 1, 'Neukunde', 1, '2026-12-14 10:30:00')");
        // One insert has to raise both events: the invoice's own, and that of the calendar entry
        // the trigger creates. Ten seconds is the upper limit, and normally the wait ends as soon
        // as both are there.
        pumpenBis([&] { return erhalten.contains("MOV_INVOICES") && erhalten.contains("MOV_CALENDARITEMS"); }, 10000);
        EXPECT_TRUE(erhalten.contains("MOV_INVOICES"));
        EXPECT_TRUE(erhalten.contains("MOV_CALENDARITEMS"));

        // The column name is put into the text, so this helper takes fixed names from the test
        // alone. It finds the entry by invoice 10.
        auto eintrag = [&](const char* sp) {
            return wert(*schreiber, QString("select %1 from MOV_CALENDARITEMS where INVID = 10").arg(sp));
        };
        EXPECT_EQ(wert(*schreiber, "select count(*) from MOV_CALENDARITEMS where INVID = 10").toInt(), 1);
        EXPECT_EQ(eintrag("LABEL").toString(), fall.erstesLabel);
        // The stages differ here. At 4.00.000 the entry begins at midnight of the invoice date; at
        // 4.01.012 it takes the date from INVDATE and the time from EDITDATE, which gives 1 March,
        // 10:30.
        EXPECT_EQ(eintrag("ITEMBEGIN").toDateTime(), zeit(fall.beginn));
        // 15 minutes are 900 seconds, so 10:30 ends at 10:45. The entries filled in from old
        // documents last half an hour instead.
        EXPECT_EQ(eintrag("ITEMEND").toDateTime(), zeit(fall.beginn).addSecs(60 * fall.minuten));
        EXPECT_EQ(eintrag("ITEMKIND").toInt(), 4);
        EXPECT_EQ(eintrag("ITEMCOLOR").toInt(), 13735772);
        EXPECT_EQ(eintrag("CUSTID").toInt(), 1);
        EXPECT_EQ(eintrag("EMPLID").toInt(), -1000);

        // the first change gives the label; the time is the date at the time of the change
        ausfuehren(
            *schreiber, "update MOV_INVOICES set NAME1 = 'Neu AG', EDITDATE = '2026-12-15 08:00:00' where ID = 10");
        // From the first update on the label has the same form in both stages, made of the invoice
        // number and the new name.
        EXPECT_EQ(eintrag("LABEL").toString(), "RE. 99 an Neu AG");
        // a customer that no longer exists leaves the entry without one
        ausfuehren(*schreiber, "update MOV_INVOICES set CUSTID = -1000 where ID = 10");
        // Null and an empty value both count as no customer here, so the two stages may store it
        // differently.
        EXPECT_TRUE(eintrag("CUSTID").isNull() || eintrag("CUSTID").toString().isEmpty());
        ausfuehren(*schreiber,
            "update MOV_INVOICES set INVDATE = '2026-04-02', EDITDATE = '2026-12-16 09:15:00' where ID = 10");
        // The day comes from the new INVDATE and the time from the new EDITDATE: 2 April and
        // 09:15. The length of 15 minutes is kept.
        EXPECT_EQ(eintrag("ITEMBEGIN").toDateTime(), zeit("2026-04-02 09:15"));
        EXPECT_EQ(eintrag("ITEMEND").toDateTime(), zeit("2026-04-02 09:30"));
        ausfuehren(*schreiber, "delete from MOV_INVOICES where ID = 10");
        // Deleting the invoice must take its entry along, so no calendar item points to a document
        // that is gone.
        EXPECT_EQ(wert(*schreiber, "select count(*) from MOV_CALENDARITEMS where INVID = 10").toInt(), 0);
        // Ends the listening while the connection and the list used by the handler still exist.
        ev.unregisterEvents();
    }
}

// Unlike the invoice at this stage, a delivery note has the customer's name as its label straight
// after the insert, without waiting for a change.
TEST(Kalendertrigger, NeuerLieferscheinHatSofortDenNamen)
{
    auto db = testing_support::TestDatabase::fromFile(stufe4012().path());
    auto c = verbinden(*db);
    ausfuehren(*c,
        "insert into MOV_DELIVERIES (ID, LOCATION, DELNO, DELDATE, CUSTID, NAME1, EDITDATE) values (5, 1000, "
        "8, '2026-05-05', 2, 'Maier', '2026-12-14 07:45:00')");
    EXPECT_EQ(wert(*c, "select LABEL from MOV_CALENDARITEMS where DELID = 5").toString(), "Maier");
    EXPECT_EQ(wert(*c, "select ITEMCOLOR from MOV_CALENDARITEMS where DELID = 5").toInt(), 9680639);
    ausfuehren(*c,
        "insert into MOV_ORDERS (ID, LOCATION, ORDERNO, ORDERDATE, ORDERTYPE, CUSTID, NAME1, EDITDATE) values "
        "(7, 1000, 600, '2026-05-05', 1, 2, 'Maier', '2026-12-14 07:45:00')");
    EXPECT_EQ(wert(*c, "select ITEMKIND from MOV_CALENDARITEMS where ORDERID = 7").toInt(), 1);
    // Turning the quote into an order has to change kind, colour and label of the existing entry.
    // The entry is still found through the same ORDERID.
    ausfuehren(*c, "update MOV_ORDERS set ORDERTYPE = 2 where ID = 7");
    EXPECT_EQ(wert(*c, "select LABEL from MOV_CALENDARITEMS where ORDERID = 7").toString(), "AB. 600 an Maier");
    EXPECT_EQ(wert(*c, "select ITEMKIND from MOV_CALENDARITEMS where ORDERID = 7").toInt(), 2);
    EXPECT_EQ(wert(*c, "select ITEMCOLOR from MOV_CALENDARITEMS where ORDERID = 7").toInt(), 16766894);
}

TEST(Schritte_4_00_001_bis_4_01_012, DatenDerKette)
{
    auto c = verbinden(stufe4012());
    auto w = [&](const QString& sql) { return wert(*c, sql); };
    // 4.00.001: four address templates, "DIN 5008" the default
    EXPECT_EQ(w("select count(*) from SYS_TEXTMODULES where KIND = 7").toInt(), 4);
    EXPECT_EQ(w("select LABEL from SYS_TEXTMODULES where KIND = 7 and DEFAULTTXT = 1").toString(), "DIN 5008");
    const QString din = w("select TEXTMODULE_INTRO from SYS_TEXTMODULES where LABEL = 'DIN 5008 ohne Land'").toString();
    // The template is stored as text with its placeholders still in it. The condition before the
    // town writes a blank only when there is a postcode, so a missing one leaves no gap at the
    // start of the line.
    EXPECT_TRUE(din.endsWith("<STRASSE>\r\n<LEER>\r\n<PLZ><!if <PLZ>=\"\" then \"\" else \" \" !><ORT>"))
        << din.toStdString();
    EXPECT_TRUE(w("select TEXTMODULE_INTRO from SYS_TEXTMODULES where LABEL = 'DIN 5008/A1 persönlich'")
                    .toString()
                    .startsWith("<AP_ANREDE><!if <AP_ANREDE>=\"\" then \"\" else \"\r\n\" !><AP_TITEL>"));
    // 4.00.002: the base price as it was then (the newest row of customer -100)
    EXPECT_DOUBLE_EQ(w("select DEFAULTPRICE from BAS_ARTICLES where ID = 1").toDouble(), 1.2);
    // 4.00.003: empty positions gone, positions with a text stay; one base price per article
    EXPECT_EQ(w("select count(*) from MOV_ORDERS_POSITIONS where ID = 2").toInt(), 0);
    EXPECT_EQ(w("select count(*) from MOV_ORDERS_POSITIONS where ID = 3").toInt(), 1);
    // list joins the ids to one text, so a single comparison shows which price rows are left. The
    // ordered inner query is there to give them as 3,4 and not 4,3.
    EXPECT_EQ(w("select list(ID) from (select ID from BAS_ARTICLES_PRICES order by ID)").toString(), "3,4");
    EXPECT_EQ(w("select CUSTID from BAS_ARTICLES_PRICES where ID = 3").toInt(), -100);
    EXPECT_EQ(w("select count(*) from SYS_OPTIONS where ID = 89").toInt(), 0);
    EXPECT_EQ(w("select OPTIONVALUE from SYS_OPTIONS where ID = 110").toString(), "1");
    // The file is read as an ini file with sections and keys in spite of its ending.
    EXPECT_EQ(rtl::IniFile::read(ordnerPfad() + "qvint.dll", "FUNKTIONSBEREICHE", "FUNKTIONSBEREICH_EVENTS"), "1");
    // 4.00.004
    EXPECT_EQ(w("select OPTIONNAME from SYS_OPTIONS where ID = 116").toString(), "ESR Bank Name 1");
    EXPECT_EQ(w("select count(*) from MOV_LETTERS where SIGNATURE is not null").toInt(), 0);
    // 4.00.008: the standard payment condition
    EXPECT_EQ(w("select KIND || '/' || PAYDAYS || '/' || REMINDDAYS4 || '/' || REMINDTEXTID4 from SUP_PAYCONDITIONS "
                "where ID = 0")
                  .toString(),
        "5/7/28/8");
    // A payment condition that was there before keeps its kind 1; the new standard condition with
    // the id 0 has kind 5.
    EXPECT_EQ(w("select KIND from SUP_PAYCONDITIONS where ID = 1").toInt(), 1);
    // 4.01.001: delivery date of invoice positions
    EXPECT_EQ(w("select DELDATE from MOV_INVOICES_POSITIONS where ID = 1").toDate(), QDate(2008, 3, 10));
    EXPECT_TRUE(w("select DELDATE from MOV_INVOICES_POSITIONS where ID = 2").toString().isEmpty());
}

TEST(Schritt_4_00_014, OhneDialektwechselScheitertDerSchritt)
{
    auto db = testing_support::TestDatabase::fromFile(stufe4000().path());
    EinzelSchritt s(std::move(db));
    // The data stand at 4.00.000, but the step is to start as the successor of 4.00.013, so the
    // version is set by hand.
    versionSetzen(*s.c, "4.00.013");
    // Without this the step could wait for the change of dialect, although the replaced function
    // below can never bring it about.
    dbadmin::DialektWartezeitMs = 0;
    // The setter is a replaceable function shared by the whole program. The old one is kept and
    // put back after the step, so later tests can change the dialect again.
    auto vorher = dbadmin::DatenbankDialektSetzen;
    dbadmin::DatenbankDialektSetzen = [](const fb::Connection&, int) { throw std::runtime_error("kein Dienst"); };
    {
        ui::test::MessageScript m;
        // The message has to be announced before the step runs, together with the button that
        // answers it.
        m.expect("SQL-Dialect der Datenbank konnte nicht geändert werden!\n\rWenden Sie sich bitte an Ihren "
                 "Velmaro-Partner.",
            ui::Ok);
        EXPECT_FALSE(dbadmin::Version_4_00_014(*s.f));
    }
    dbadmin::DatenbankDialektSetzen = vorher;
    // A failed change leaves nothing half done: the database is still in dialect 1 and the stored
    // version still names the step before.
    EXPECT_EQ(s.c->databaseSqlDialect(), 1);
    EXPECT_EQ(s.w("select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "4.00.013");
}

// ------------------------------------------------------------------------------------
// closing texts of letters in Arial 10

QString unrtfText(const QByteArray& rtf)
{
    // An empty path means that the program is not installed, so the caller asks for it before
    // using this function.
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    testing_support::TempDir t;
    const QString datei = QString::fromStdString((t.path() / "text.rtf").string());
    QFile f(datei);
    f.open(QIODevice::WriteOnly);
    f.write(rtf);
    // Closing writes the buffered bytes to disk before the other process opens the file.
    f.close();
    QProcess p;
    // Program and arguments are passed separately, so a path with blanks needs no quotes.
    p.start(unrtf, { "--html", datei });
    p.waitForFinished(10000);
    QTextDocument d;
    // unrtf gives HTML, and the text document turns it into plain text with \n between the lines.
    // The trim takes away blank lines around it.
    d.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
    return d.toPlainText().trimmed();
}

TEST(MemoDurchRTFErsetzen, SchlusstexteWerdenArial10)
{
    EinzelSchritt s(basisMitBestand());
    // The text contains what is awkward in RTF: a line break, umlauts, braces, which are control
    // characters there, and a dash and a euro sign that Latin-1 does not have.
    const QString klartext = QStringLiteral("Mit freundlichen Grüßen\nIhr Team {Süd} – 5 €");
    // Already RTF, but in another font and with \fs28, which counts half points and means 14
    // point. The embedded picture must not survive the conversion.
    const QByteArray fremd = "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0\\fs28 Hochachtungsvoll"
                             "{\\pict\\pngblip 89504e47}\\par}";
    fb::Statement ins(*s.c);
    ins.setSql("insert into SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, LABEL, TEXTMODULE_END) values (:ID, 1000, "
               "1, :KIND, 'Brief', :ENDE)");
    // Four cases: a plain text, an RTF text, a null and a text of another kind. Only closing texts
    // of kind 6 are to be converted, so the dunning text has to stay as it is.
    const struct
    {
        int id;
        int kind;
        QVariant ende;
    } zeilen[] = { { 1, 6, klartext }, { 2, 6, fremd }, { 3, 6, QVariant() }, { 4, 5, QStringLiteral("Mahnung") } };
    for (const auto& z : zeilen) {
        ins.paramByName("ID").setValue(z.id);
        ins.paramByName("KIND").setValue(z.kind);
        // A QVariant without a value is bound as null, so one statement serves all four rows.
        ins.paramByName("ENDE").setValue(z.ende);
        ins.execute();
    }
    s.c->defaultTransaction().commit();

    // The conversion works inside the caller's transaction, and the commit below is what makes its
    // result visible to the later reads.
    fb::Transaction t(*s.c);
    EXPECT_EQ(dbadmin::MemoDurchRTFErsetzen(t), 1);
    t.commit();
    // The progress window must be gone when the function returns.
    EXPECT_EQ(uFO_Statusanzeige01::Fenster(), nullptr);

    // Null is turned into an empty array. The bytes are copied before the commit, because the
    // field belongs to the statement's open result.
    auto ende = [&](int id) {
        fb::Statement q(*s.c);
        q.setSql(QString("select TEXTMODULE_END from SYS_TEXTMODULES where ID = %1").arg(id));
        q.execute();
        const QByteArray b = q.fields(0).isNull() ? QByteArray() : q.fields(0).asBytes();
        s.c->defaultTransaction().commit();
        return b;
    };
    const QByteArray eins = ende(1);
    ASSERT_TRUE(rtl::istRtf(eins));
    const rtl::RtfDokument d1 = rtl::rtfLesen(eins);
    EXPECT_EQ(d1.schrift, "Arial");
    EXPECT_EQ(d1.groesse, 10);
    // The reader gives line ends as \r\n, so the expected text is adapted before comparing.
    EXPECT_EQ(d1.text(), QString(klartext).replace("\n", "\r\n"));
    const rtl::RtfDokument d2 = rtl::rtfLesen(ende(2));
    EXPECT_EQ(d2.text(), "Hochachtungsvoll"); // the picture is gone
    EXPECT_EQ(d2.schrift, "Arial");
    // The 14 point of the foreign text have become 10, so existing RTF is set anew and not just
    // passed through.
    EXPECT_EQ(d2.groesse, 10);
    EXPECT_TRUE(ende(3).isEmpty());
    // Kind 5 keeps its plain bytes, without an RTF header.
    EXPECT_EQ(ende(4), QByteArray("Mahnung"));

    // an RTF reader nobody here wrote gives the same text back
    if (QStandardPaths::findExecutable("unrtf").isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    EXPECT_EQ(unrtfText(eins), klartext);
}

// With no closing text inserted, the function still returns 1, the same as after converting two
// texts above. The value is therefore a sign of success and not a count, and no progress window
// stays open.
TEST(MemoDurchRTFErsetzen, OhneSchlusstexteNichtsZuTun)
{
    EinzelSchritt s(basisMitBestand());
    fb::Transaction t(*s.c);
    EXPECT_EQ(dbadmin::MemoDurchRTFErsetzen(t), 1);
    EXPECT_EQ(uFO_Statusanzeige01::Fenster(), nullptr);
}

} // namespace
