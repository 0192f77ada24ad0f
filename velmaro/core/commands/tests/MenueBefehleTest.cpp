// The main menu's commands: backup and restore with stand-in tools, the exports of the
// active list read back by outside readers, the refresh rules after dialogs of other
// subsystems, the ELSTER switch on the sample data.
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/desktop/Workbook.h"
#include "platform/fb/Query.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridExport.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

using namespace core_test;

namespace {

QString ausgabe(const QString& name)
{
    return QString::fromStdString(testing_support::TestOutputFile("core", name.toStdString()));
}

// runs a Python reader of the system's interpreter (which has the Debian packages)
QString python(const QString& programm, const QStringList& argumente)
{
    QProcess p;
    // With -c the program text comes from the command line, and the arguments after it arrive as
    // sys.argv[1] onwards.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList { QStringLiteral("-c"), programm } + argumente);
    // The checks here are not fatal, since gtest's fatal ones cannot be used in a function that
    // returns a value. After a failure the output read so far is returned and the caller's
    // comparison fails too.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs the commands against a real main window with simple frames that just log their activation.
// The active list is published through globals, as the frames do it, and the services of other
// subsystems are replaced test by test.
class MenueBefehle : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        QString meldung;
        ASSERT_TRUE(anmelden(meldung)) << meldung.toStdString();
        HauptfensterDiensteEinrichten();
        MenueBefehleEinrichten();
        // Registers a frame for each number the main window knows from this order. Activating one
        // appends its number to aktiviert; the last function does nothing.
        for (int n : FrameWechselDeaktivierReihenfolge())
            FrameRegistrieren(n, { QStringLiteral("Frame%1").arg(n), [this, n](QWidget*) { aktiviert << n; }, [] {} });
        fenster = std::make_unique<TFormMain>();
        fenster->show();
        ui::test::processEvents();
        // Showing the window may already activate a frame; the tests count from here on.
        aktiviert.clear();
    }
    void TearDown() override
    {
        // Both globals point into objects owned by the grid, so they are cleared before the grid
        // is deleted.
        AktuelleFrameGridView = nullptr;
        AktuellesFrameDataSet = nullptr;
        // The data source belongs to the grid and was built on the query. The grid therefore has
        // to go first, then the query.
        grid.reset();
        query.reset();
        fenster.reset();
        FrameRegisterLeeren();
        ui::setActivationHook({});
        // The services may hold functions that refer to this fixture or to a test's local
        // variables. Resetting them keeps a later test from calling into objects that no longer
        // exist.
        HauptfensterDienste() = THauptfensterDienste();
        MenueDienste() = TMenueDienste();
        // Takes the installed spreadsheet writer out again, so that a test which needs it has to
        // install it itself.
        ui::hooks::exportSpreadsheet = nullptr;
        AktuelleFrameNummer = 0;
        CoreTest::TearDown();
    }
    QAction* aktion(const char* name) const { return fenster->Aktion(QLatin1String(name)); }
    // a stand-in tool of the program folder that leaves a mark when it ends; a waiting one
    // runs until the test has seen the window while it runs (gesehen), 5 s at most
    void werkzeug(const char* name, bool wartend = true)
    {
        // The tool is looked for under its own name in the program folder, so the script has to
        // carry exactly that name.
        const QString datei = umgebung->ordner() + QLatin1String(name);
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QString skript = QStringLiteral("#!/bin/sh\n");
        // 500 rounds of 0.01 s make the 5 s limit. It ends the script even if the test never sets
        // the mark, so a failing test does not hang.
        if (wartend)
            skript += QStringLiteral("i=0\nwhile [ ! -e '%1' ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\n")
                          .arg(gesehenMarke());
        // Comes last in the script, so this file exists only once the tool has run to its end.
        skript += QStringLiteral("touch '%1fertig-%2'\n").arg(umgebung->ordner(), QLatin1String(name));
        f.write(skript.toUtf8());
        f.close();
        // The shell needs the read right as well as the execute right to run the script.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString gesehenMarke() const { return umgebung->ordner() + QStringLiteral("gesehen"); }
    // lets a waiting tool end
    void gesehen() const
    {
        // Opening for writing creates the file. It stays empty, because the script merely asks
        // whether it exists.
        QFile f(gesehenMarke());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // a grouped list over a small table, published as the active list
    void listeAnlegen()
    {
        umgebung->sql(QStringLiteral(
            "create table TEST_EXPORT (ID integer not null primary key, ORT varchar(30), NAME1 varchar(40), "
            "BETRAG numeric(15,2))"));
        // The rows cover what an export can get wrong: an umlaut, quotes inside a value, a ";"
        // that is also the separator, a negative amount and one with a thousands separator. The
        // two München rows are not neighbours by ID, so grouping has to bring them together.
        umgebung->sql(QStringLiteral("insert into TEST_EXPORT values (1, 'München', 'Anna \"A\"', 12.5);\n"
                                     "insert into TEST_EXPORT values (2, 'Berlin', 'Bernd; B', -3);\n"
                                     "insert into TEST_EXPORT values (3, 'München', 'Carla', 1000);\n"));
        query = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
        query->setSql(QStringLiteral("select ID, ORT, NAME1, BETRAG from TEST_EXPORT order by ID"));
        grid = std::make_unique<ui::DataGrid>();
        // The grid is the parent and deletes the data source, hence the plain pointer.
        quelle = new ui::DataSource(*query, grid.get());
        ui::GridView* view = grid->addView(QStringLiteral("cxGridExport"));
        view->setDataSource(quelle);
        ui::GridColumn id, ort, name, betrag;
        id.field = QStringLiteral("ID");
        id.caption = QStringLiteral("Nr.");
        ort.field = QStringLiteral("ORT");
        ort.caption = QStringLiteral("Ort");
        // Makes the place the grouping column: in the exports it becomes a line such as "Ort:
        // Berlin (1)" above its records and no longer a column of its own.
        ort.groupIndex = 0;
        name.field = QStringLiteral("NAME1");
        name.caption = QStringLiteral("Name");
        betrag.field = QStringLiteral("BETRAG");
        betrag.caption = QStringLiteral("Betrag");
        view->setColumns({ id, ort, name, betrag });
        query->open();
        // The commands find their list through these two globals and not through the grid.
        AktuelleFrameGridView = view;
        AktuellesFrameDataSet = quelle;
        QObject::connect(quelle, &ui::DataSource::refreshed, [this] { ++aufgefrischt; });
    }
    // answers the save dialog of "Tabelle exportieren..." with the file
    static ui::test::ModalScript::Fn speichernAls(const QString& datei)
    {
        return [datei](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(datei);
            d.accept();
        };
    }

    std::unique_ptr<TFormMain> fenster;
    std::unique_ptr<fb::Query> query;
    // Declared after query, so that the grid is destroyed first even without the explicit resets.
    std::unique_ptr<ui::DataGrid> grid;
    // Owned by grid and no longer valid once that is reset.
    ui::DataSource* quelle = nullptr;
    // Frame numbers in the order of activation, so a test can check both which frame was rebuilt
    // and how often.
    QList<int> aktiviert;
    int aufgefrischt = 0;
};

// ---- backup and restore -----------------------------------------------------------

TEST_F(MenueBefehle, DatensicherungWartetMitGeschlossenerVerbindung)
{
    werkzeug(kSicherungsWerkzeug);
    // This is the frame that has to be activated again once the connection is back.
    AktuelleFrameNummer = 30;
    // what the window looks like while the tool runs, seen from a timer
    bool gesperrtUndGetrennt = false, jemalsOffen = false;
    QTimer beobachter;
    // The timer can fire during the command only if the wait for the tool keeps processing events.
    // Were the window frozen, the flag would stay false and the script would run into its time
    // limit.
    QObject::connect(&beobachter, &QTimer::timeout, [&] {
        // The tool is released only after the locked window and the closed connection have been
        // seen together, so a fast tool cannot finish before the observation.
        if (!fenster->isEnabled() && !DataModuleMain->IB_ConnectionMain.connected() && !gesperrtUndGetrennt) {
            gesperrtUndGetrennt = true;
            gesehen();
        }
        if (DataModuleMain->IB_ConnectionMain.connected())
            jemalsOffen = true;
    });
    beobachter.start(50);
    // Returns after the tool has ended and the connection is open again; the checks below see the
    // final state.
    aktion("ActionDatensicherung")->trigger();
    beobachter.stop();

    EXPECT_TRUE(gesperrtUndGetrennt);
    EXPECT_FALSE(jemalsOffen);
    EXPECT_TRUE(QFile::exists(umgebung->ordner() + "fertig-savrow")); // returned only after the tool ended
    EXPECT_TRUE(fenster->isEnabled());
    EXPECT_TRUE(DataModuleMain->IB_ConnectionMain.connected());
    EXPECT_EQ(aktiviert, QList<int> { 30 }); // the frame rebuilt on the new connection
}

TEST_F(MenueBefehle, WiederherstellungMeldetDenGewaehltenMandantenNeuAn)
{
    werkzeug(kWiederherstellungsWerkzeug);
    AktuelleFrameNummer = 30;
    QAction* mandant = fenster->findChild<QAction*>(QStringLiteral("MandantDB1"));
    // The restore logs in again through the checked client entry, so without this state the test
    // would prove nothing.
    ASSERT_TRUE(mandant && mandant->isChecked());
    bool getrennt = false;
    QTimer beobachter;
    QObject::connect(&beobachter, &QTimer::timeout, [&] {
        if (!getrennt && !fenster->isEnabled() && !DataModuleMain->IB_ConnectionMain.connected()) {
            getrennt = true;
            gesehen();
        }
    });
    beobachter.start(50);
    // Emptied so that a name found afterwards can only come from the new login.
    AktuellerBenutzerName.clear();
    aktion("ActionDatenwiederherstellung")->trigger();
    beobachter.stop();

    EXPECT_TRUE(getrennt);
    EXPECT_TRUE(QFile::exists(umgebung->ordner() + "fertig-pellwick"));
    // the client switch logged the same user in again
    EXPECT_TRUE(DataModuleMain->IB_ConnectionMain.connected());
    EXPECT_FALSE(AktuellerBenutzerName.isEmpty());
    EXPECT_EQ(aktiviert, QList<int> { 30 });
}

TEST_F(MenueBefehle, WiederherstellungOhneGewaehltenMandantenBleibtGetrennt)
{
    // Does not wait, as there is no timer here that would release the tool.
    werkzeug(kWiederherstellungsWerkzeug, false);
    // With no client checked there is nothing to log in to again. The connection stays closed, but
    // the window has to become usable all the same.
    fenster->findChild<QAction*>(QStringLiteral("MandantDB1"))->setChecked(false);
    aktion("ActionDatenwiederherstellung")->trigger();
    EXPECT_FALSE(DataModuleMain->IB_ConnectionMain.connected());
    EXPECT_TRUE(fenster->isEnabled());
}

TEST_F(MenueBefehle, FehlendesWerkzeugBehaeltDieVerbindung)
{
    struct Fall
    {
        const char* aktion;
        const char* text;
        const char* caption;
    };
    // No script is written in this test, so neither tool exists in the program folder.
    for (const Fall& f : { Fall { "ActionDatensicherung",
                               "Die Datensicherung kann nicht gestartet werden, weil die Datei \"savrow\" nicht "
                               "gefunden wurde!",
                               "Fehler beim Starten der Datensicherung..." },
             Fall { "ActionDatenwiederherstellung",
                 "Die Datenwiederherstellung kann nicht gestartet werden, weil die Datei \"pellwick\" nicht gefunden "
                 "wurde!",
                 "Fehler beim Starten der Datenwiederherstellung..." } }) {
        ui::test::MessageScript m;
        m.expect(QString::fromUtf8(f.text), ui::Ok);
        aktion(f.aktion)->trigger();
        // Fatal, because the next lines access the first box by index.
        ASSERT_EQ(m.shown().size(), 1);
        EXPECT_EQ(m.shown()[0].caption, QString::fromUtf8(f.caption));
        EXPECT_EQ(m.shown()[0].icon, ui::Icon::Error);
        EXPECT_TRUE(DataModuleMain->IB_ConnectionMain.connected());
        EXPECT_TRUE(aktiviert.isEmpty());
    }
}

// ---- exports ------------------------------------------------------------------------

TEST_F(MenueBefehle, ExportAlsTextXmlUndTabelle)
{
    listeAnlegen();
    desktop::installSpreadsheetExport();
    const QString text = ausgabe("Export.txt"), xml = ausgabe("Export.xml"), xlsx = ausgabe("Export.xlsx");
    // Removes the results of an earlier run, so that an old file cannot pass for a new export.
    for (const QString& d : { text, xml, xlsx })
        QFile::remove(d);
    {
        ui::test::ModalScript modal;
        // The three calls differ in nothing but the chosen file name, so its ending selects the
        // format.
        modal.on(ui::kSaveFileDialogName, speichernAls(text));
        modal.on(ui::kSaveFileDialogName, speichernAls(xml));
        modal.on(ui::kSaveFileDialogName, speichernAls(xlsx));
        ui::test::MessageScript m;
        for (int i = 0; i < 3; ++i)
            m.expect(QStringLiteral("Die Tabelle wurde exportiert!"), ui::Ok);
        // the grid commands follow the frames' lists, which this window has none of
        for (int i = 0; i < 3; ++i)
            uFormMainBefehle::ActionGridExportExecute();
    }

    // every record below its expanded group, values quoted and separated by ";"
    const QString zeilen = python(QStringLiteral("import csv, sys\n"
                                                 "for r in csv.reader(open(sys.argv[1], encoding='cp1252', newline=''),"
                                                 " delimiter=';', quotechar='\"'):\n"
                                                 "    print('|'.join(r))\n"),
        { text });
    // The groups are sorted by place, Berlin before München, with the number of records in
    // brackets. The amounts are in German notation: 1000 becomes "1.000,00".
    EXPECT_EQ(zeilen.toStdString(),
        "Nr.|Name|Betrag\nOrt: Berlin (1)\n2|Bernd; B|-3,00\nOrt: München (2)\n1|Anna \"A\"|12,50\n3|Carla|1.000,00\n");
    // The csv reader hides quoting and line ends, so the raw bytes are checked for the quotes
    // around numbers and for CRLF.
    QFile roh(text);
    ASSERT_TRUE(roh.open(QIODevice::ReadOnly));
    EXPECT_TRUE(roh.readAll().contains("\"2\";\"Bernd; B\";\"-3,00\"\r\n"));

    QProcess lint;
    // With --noout xmllint prints no document; exit code 0 means that the file is well-formed, not
    // that its content is right.
    lint.start(QStringLiteral("xmllint"), { QStringLiteral("--noout"), xml });
    ASSERT_TRUE(lint.waitForFinished(120000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    // Prints the type in front of each value: amounts have to arrive as numbers (int:-3,
    // float:12.5) and not as formatted text. Empty cells are left out.
    const QString zellen = python(QStringLiteral("import sys, openpyxl\n"
                                                 "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                                 "for row in ws.iter_rows(values_only=True):\n"
                                                 "    print('|'.join(f'{type(v).__name__}:{v}' for v in row if v is "
                                                 "not None))\n"),
        { xlsx });
    EXPECT_EQ(zellen.toStdString(),
        "str:Nr.|str:Name|str:Betrag\nstr:Ort: Berlin (1)\nint:2|str:Bernd; B|int:-3\nstr:Ort: München (2)\n"
        "int:1|str:Anna \"A\"|float:12.5\nint:3|str:Carla|int:1000\n");
}

TEST_F(MenueBefehle, ExportInNichtSchreibbaresZielOderAbgebrochen)
{
    listeAnlegen();
    ui::test::ModalScript modal;
    // The folder "fehlt" is not created, so the file cannot be opened for writing.
    modal.on(ui::kSaveFileDialogName, speichernAls(umgebung->ordner() + "fehlt/Export.txt"));
    modal.on(ui::kSaveFileDialogName, [](QDialog& d) { d.reject(); });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Die Tabelle konnte nicht exportiert werden!"), ui::Ok);
    uFormMainBefehle::ActionGridExportExecute();
    uFormMainBefehle::ActionGridExportExecute(); // cancelled: nothing at all
    EXPECT_EQ(m.shown().size(), 1);
}

TEST_F(MenueBefehle, TabelleInTabellenprogrammSchreibtUndOeffnet)
{
    listeAnlegen();
    desktop::installSpreadsheetExport();
    QStringList geoeffnet;
    // Keeps a real spreadsheet program from starting and records the file it would have been
    // given.
    MenueDienste().DateiOeffnen = [&](const QString& d) {
        geoeffnet << d;
        return true;
    };
    uFormMainBefehle::ActionExcelExportExecute();
    // No save dialog is scripted: this command writes to a fixed name in the program folder.
    const QString datei = umgebung->ordner() + QLatin1String(kExportDatei);
    EXPECT_EQ(geoeffnet, QStringList { datei });
    EXPECT_TRUE(QFileInfo(datei).size() > 0);
}

TEST_F(MenueBefehle, ExcelListeBindetDieKundennummer)
{
    // The number has to be found through two tables: CUSTID 5 of the entry leads to the customer
    // with ID 5, whose CUSTNO is 10005. The list itself has no column with the number.
    umgebung->sql(QStringLiteral("create table BAS_CUSTOMERS (ID integer not null primary key, CUSTNO integer)"));
    umgebung->sql(QStringLiteral("insert into BAS_CUSTOMERS values (5, 10005)"));
    umgebung->sql(QStringLiteral("create table TEST_VORGANG (ID integer not null primary key, CUSTID integer)"));
    umgebung->sql(QStringLiteral("insert into TEST_VORGANG values (1, 5)"));
    fb::Query q(DataModuleMain->IB_ConnectionMain);
    q.setSql(QStringLiteral("select ID, CUSTID from TEST_VORGANG"));
    auto* ds = new ui::DataSource(q, fenster.get());
    q.open();
    AktuellesFrameDataSet = ds;
    QStringList aufrufe;
    MenueDienste().ExcelReportZeigen = [&](bool excel, const QString& liste, const QString& art, int kunde) {
        // Puts the four arguments into one text; the brackets make an empty article visible.
        aufrufe << QStringLiteral("%1 %2 [%3] %4").arg(excel).arg(liste, art).arg(kunde);
    };
    // The entry's text is passed on as the name of the list.
    QAction eintrag(QStringLiteral("Umsatzliste"));
    // only a customer id: the customer's number is looked up
    uFormMainBefehle::MSExcelListeOeffnen(&eintrag);
    // no active list: no article, customer 0
    AktuellesFrameDataSet = nullptr;
    uFormMainBefehle::MSExcelListeOeffnen(&eintrag);
    EXPECT_EQ(aufrufe, QStringList({ "1 Umsatzliste [] 10005", "1 Umsatzliste [] 0" }));
}

// ---- dialogs of other subsystems ----------------------------------------------------

TEST_F(MenueBefehle, AuffrischenUndRahmenNachDialogen)
{
    listeAnlegen();
    AktuelleFrameNummer = 30;
    struct Fall
    {
        const char* eintrag;
        int ergebnis;
        int auffrischungen;
        int rahmen;
    };
    const Fall faelle[] = {
        { "ActionEinstellungen", 0, 0, 0 }, // cancelled: neither
        { "ActionEinstellungen", 1, 1, 1 }, // saved: both
        { "ActionEinstellungenMandant", 0, 1, 1 }, // always
        { "ActionEinstellungenMandant", 1, 1, 1 }, { "Kundenimport", 0, 1, 0 }, // the list only
        { "ActionLieferbedingungen", 1, 0, 0 }, // nothing shown changes
    };
    for (const Fall& f : faelle) {
        int geoeffnet = 0;
        // Captures locals of this round by reference. That holds because the entry is triggered
        // within the same round.
        MenueDienste().Dialoge[QLatin1String(f.eintrag)] = [&] {
            ++geoeffnet;
            return f.ergebnis;
        };
        // Zeroed just before the trigger, so that activity from the previous case is not counted.
        aufgefrischt = 0;
        aktiviert.clear();
        AktuellesFrameDataSet = quelle; // a frame switch takes the published list away
        QAction* a = fenster->findChild<QAction*>(QLatin1String(f.eintrag));
        ASSERT_TRUE(a) << f.eintrag;
        a->trigger();
        EXPECT_EQ(geoeffnet, 1) << f.eintrag;
        EXPECT_EQ(aufgefrischt, f.auffrischungen) << f.eintrag << " " << f.ergebnis;
        EXPECT_EQ(aktiviert.size(), f.rahmen) << f.eintrag << " " << f.ergebnis;
    }
}

TEST_F(MenueBefehle, ArtikelimportOhneAktiveListe)
{
    int geoeffnet = 0;
    // Returns 1, the result of a dialog that was not cancelled, so the command goes on to the
    // point where it would refresh a list, and there is none.
    MenueDienste().Dialoge[QStringLiteral("Artikelimport")] = [&] { return ++geoeffnet; };
    AktuellesFrameDataSet = nullptr;
    fenster->findChild<QAction*>(QStringLiteral("Artikelimport"))->trigger();
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_TRUE(aktiviert.isEmpty());
}

TEST_F(MenueBefehle, WebshopAbgleichVerschluecktFehler)
{
    MenueDienste().Dialoge[QStringLiteral("ActionWebShopDatenAbgleich")]
        = []() -> int { throw std::runtime_error("Verbindung zum Webshop gestört"); };
    // Qt does not support exceptions leaving a slot, so the command has to catch the error before
    // it reaches trigger().
    EXPECT_NO_THROW(aktion("ActionWebShopDatenAbgleich")->trigger());
}

TEST_F(MenueBefehle, TestversandInDenDemodaten)
{
    QAction* elster = aktion("ActionElsterTestversand");
    // trigger() flips a checkable action before the command runs. Starting from checked, it
    // arrives unchecked, which amounts to an attempt to leave the test mode.
    elster->setChecked(true);
    AktuelleDatenbankNummer = 0;
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("In den Demodaten ist nur der Testbetrieb möglich!"), ui::Ok);
        elster->trigger();
    }
    // In database 0 the command shows the hint and sets the check again, so action and global flag
    // both stay on.
    EXPECT_TRUE(elster->isChecked());
    EXPECT_TRUE(ElsterTestversandAktiv);
    AktuelleDatenbankNummer = 1;
    elster->trigger(); // a client database: no hint
    EXPECT_FALSE(elster->isChecked());
    EXPECT_FALSE(ElsterTestversandAktiv);
}

TEST_F(MenueBefehle, OnlineUpdateMitErgebnisZweiSchliesstDasFenster)
{
    // The result 2 stands for an update that needs the program closed.
    HauptfensterDienste().OnlineUpdate = [](bool) { return 2; };
    aktion("ActionOnlineUpdate")->trigger();
    // Gives a close that was only queued the chance to take effect before the window is checked.
    ui::test::processEvents();
    EXPECT_FALSE(fenster->isVisible());
}

} // namespace
