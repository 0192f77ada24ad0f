// The bank-code directory: the import of a file in the Bundesbank layout, the searches of
// the bank-code lookup with and without its list window, the free search's filter panel,
// and the account-number check compared with the ktoblzcheck command.
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"
#include "velmaro/banking/bankcodes/uBankleitzahlDatei.h"
#include "velmaro/banking/bankcodes/uFormBLZSuche.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// The folder comes from the environment. With the variable unset the path starts at "/", and the
// import in SetUp() fails.
QString fixture(const char* name)
{
    return qEnvironmentVariable("VELMARO_TEST_FIXTURES") + QLatin1Char('/') + QString::fromLatin1(name);
}

// Gives each test a temporary directory of its own with a freshly imported database of five
// records, so no test depends on files another one has changed.
class BankleitzahlenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<testing_support::TempDir>("blz");
        datei_ = QString::fromStdString(dir_->str()) + QStringLiteral("/BANKCODES.sqlite");
        QString fehler;
        // Five is the number of records the import reports. A fatal failure in SetUp() keeps the
        // test body from running without a database.
        ASSERT_EQ(bankcodes::BankleitzahlenImportieren(fixture("BLZ-Beispiel.txt"), datei_, fehler), 5)
            << fehler.toStdString();
    }
    // Searches in the test's own database. code and name work both ways: they bring the search
    // terms in and take the chosen bank out.
    unsigned char suchen(const QString& ort, int& code, QString& name, bool immer = false)
    {
        return uFormBLZSuche::OrtBLZSuche(ort, code, name, immer, datei_);
    }
    // the rows the list window shows, as "code name" or "city code name"
    static QStringList zeilen(TFormBLZSuche& f)
    {
        QStringList z;
        // Joins every column of the model, so the expected texts fix the order of the columns as
        // well as their content.
        auto* m = f.GridBLZ->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList spalten;
            for (int c = 0; c < m->columnCount(); ++c)
                spalten << m->index(r, c).data().toString();
            z << spalten.join(QLatin1Char('|'));
        }
        return z;
    }
    // the focus moving into a field (the offscreen window is never active)
    static void betreten(QWidget* w)
    {
        // The free search reacts to entering a field, for example by resetting the group, so
        // typing alone would not reach that behaviour.
        QFocusEvent hinein(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w, &hinein);
    }
    // Keeps a picture for looking at; it is not compared with anything. Without
    // VELMARO_TEST_OUTPUT it goes to the temporary directory.
    static void grab(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        EXPECT_TRUE(ui::test::grabTo(w, dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    std::unique_ptr<testing_support::TempDir> dir_;
    QString datei_;
};

} // namespace

// Reads the table with plain SQL, past the directory class, so that a mistake in that class cannot
// hide what the import really stored.
TEST_F(BankleitzahlenTest, ImportKeepsEveryRecordWithUpperCaseNamesAndTheSuccessor)
{
    const QString name = QStringLiteral("pruefung");
    {
        // The block around the connection destroys db and the query before removeDatabase() is
        // called; Qt wants no object to refer to a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(datei_);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // GROUP is an SQL keyword and needs the quotes. The loop below reads 11 values, one for
        // each column named here.
        ASSERT_TRUE(q.exec(QStringLiteral("select BANKCODE, FEATURE, BANKNAME, ZIPCODE, CITY, BIC, CHECKMETHOD, "
                                          "CHANGEMARK, DELETIONMARK, SUCCESSOR, \"GROUP\" from BANKCODES order by "
                                          "BANKCODE")));
        QStringList rows;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < 11; ++i)
                r << q.value(i).toString();
            rows << r.join(QLatin1Char('|'));
        }
        // Check methods such as "09" keep their leading zero, so they cannot be stored as numbers.
        // In all five rows GROUP equals the fourth digit of the code: 37040044 gives 4. The last
        // row covers a missing BIC, a set deletion mark and a successor.
        EXPECT_EQ(rows,
            QStringList({
                QStringLiteral("10020000|1|BERLINER BANK|10789|BERLIN|BEBEDEBBXXX|09|U|0|0|2"),
                QStringLiteral("10020500|1|BANK FÜR SOZIALWIRTSCHAFT|13597|BERLIN-SPANDAU|BFSWDE33BER|09|U|0|0|2"),
                QStringLiteral("10020890|1|UNICREDIT BANK - HYPOVEREINSBANK|10896|BERLIN|HYVEDEMM488|99|U|0|0|2"),
                QStringLiteral("37040044|1|COMMERZBANK|50447|KÖLN|COBADEFFXXX|13|U|0|0|4"),
                QStringLiteral("70150099|1|STADTSPARKASSE MÜNCHNER SÜDEN|81371|MÜNCHEN||00|D|1|70150000|5"),
            }));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs the import as a separate program, so exit code and error output are tested too. A missing
// tool path fails the test instead of skipping it.
TEST_F(BankleitzahlenTest, ImportCommandRefusesAFileOutOfLayoutAndKeepsTheOldDirectory)
{
    const QString tool = qEnvironmentVariable("VELMARO_BANKCODES_TOOL");
    ASSERT_FALSE(tool.isEmpty());
    const QString ziel = QString::fromStdString(dir_->str()) + QStringLiteral("/neu.sqlite");
    QProcess p;
    p.start(tool, { fixture("BLZ-Beispiel.txt"), ziel });
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // This first run creates the five records that the failing run below must leave in place.
    EXPECT_EQ(bankcodes::TBankleitzahlVerzeichnis(ziel).Alle().size(), 5u);

    // the second line one character short: nothing is written, the old file stays
    QFile f(fixture("BLZ-Beispiel.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> zeilen = f.readAll().split('\n');
    // Index 1 is the second line, which is why the message has to name "Zeile 2". The file is
    // split as raw bytes, so exactly one byte is removed, whatever the encoding.
    zeilen[1].remove(20, 1);
    const QString kaputt = QString::fromStdString(dir_->str()) + QStringLiteral("/kaputt.txt");
    QFile k(kaputt);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    k.write(zeilen.join('\n'));
    k.close();
    p.start(tool, { kaputt, ziel });
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("Zeile 2")));
    EXPECT_EQ(bankcodes::TBankleitzahlVerzeichnis(ziel).Alle().size(), 5u);
}

// Runs the lookup through a table of cases: search terms, the list window expected if there is
// one, and the values that have to come back. Cancelled and fruitless searches return 0 and leave
// code and name as they were.
TEST_F(BankleitzahlenTest, LookupTakesSingleHitsAndListsSeveral)
{
    struct Fall
    {
        const char* name;
        QString ort;
        // In the searches by city or name this is 0, meaning that no code was given.
        int code;
        QString bank;
        bool immer;
        const char* fenster; // caption of the list window, or nullptr for none
        QStringList liste; // the rows it shows
        int waehlen; // row taken there, -1 cancels
        unsigned char ergebnis;
        int codeDanach;
        QString bankDanach;
    } faelle[] = {
        { "full code with one name", {}, 37040044, {}, false, nullptr, {}, 0, 1, 37040044,
            QStringLiteral("COMMERZBANK") },
        { "code prefix", {}, 1002, {}, false, "Bank-Suche",
            { QStringLiteral("10020000|BERLINER BANK"), QStringLiteral("10020500|BANK FÜR SOZIALWIRTSCHAFT"),
                QStringLiteral("10020890|UNICREDIT BANK - HYPOVEREINSBANK") },
            2, 1, 10020890, QStringLiteral("UNICREDIT BANK - HYPOVEREINSBANK") },
        { "city in lower case, cancelled", QStringLiteral("berlin"), 0, QStringLiteral("alt"), false, "BLZ-Suche",
            { QStringLiteral("BERLIN|10020000|BERLINER BANK"),
                QStringLiteral("BERLIN-SPANDAU|10020500|BANK FÜR SOZIALWIRTSCHAFT"),
                QStringLiteral("BERLIN|10020890|UNICREDIT BANK - HYPOVEREINSBANK") },
            -1, 0, 0, QStringLiteral("alt") },
        { "one city hit", QStringLiteral("köln"), 0, {}, false, nullptr, {}, 0, 1, 37040044,
            QStringLiteral("COMMERZBANK") },
        { "one city hit, list always", QStringLiteral("Köln"), 0, {}, true, "BLZ-Suche",
            { QStringLiteral("KÖLN|37040044|COMMERZBANK") }, 0, 1, 37040044, QStringLiteral("COMMERZBANK") },
        { "bank name, then its code", {}, 0, QStringLiteral("sozial"), false, nullptr, {}, 0, 1, 10020500,
            QStringLiteral("BANK FÜR SOZIALWIRTSCHAFT") },
        { "quote and percent are plain text", {}, 0, QStringLiteral("o'%"), false, nullptr, {}, 0, 0, 0,
            QStringLiteral("o'%") },
        { "unknown code", {}, 99999999, QStringLiteral("x"), false, nullptr, {}, 0, 0, 99999999, QStringLiteral("x") },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A new script for each case, so that a handler of one case cannot answer a window of the
        // next.
        ui::test::ModalScript modals;
        if (f.fenster)
            modals.on(QStringLiteral("FormBLZSuche"), [&](QDialog& d) {
                // The script finds the window by its object name; the cast relies on that name
                // belonging to this form.
                auto& form = static_cast<TFormBLZSuche&>(d);
                EXPECT_EQ(form.windowTitle(), QString::fromLatin1(f.fenster));
                EXPECT_EQ(zeilen(form), f.liste);
                // The filter panel belongs to the free search, which the next test opens by giving
                // no search term.
                EXPECT_FALSE(form.GroupBoxSuchkriterien->isVisible());
                if (f.code == 1002)
                    grab(&form, QStringLiteral("Bank-Suche"));
                // Returns early, as there is no row -1 to select below.
                if (f.waehlen < 0) {
                    ui::test::trigger(form, QStringLiteral("ActionAbbrechen"));
                    return;
                }
                // waehlen counts from 0: for the prefix 1002 the value 2 takes the third row, so
                // 10020890 has to come back.
                form.GridBLZ->setCurrentIndex(form.GridBLZ->model()->index(f.waehlen, 0));
                ui::test::trigger(form, QStringLiteral("ActionUebernehmen"));
            });
        // Working copies, because the search overwrites both and the case must keep its starting
        // values.
        int code = f.code;
        QString bank = f.bank;
        EXPECT_EQ(suchen(f.ort, code, bank, f.immer), f.ergebnis);
        EXPECT_EQ(code, f.codeDanach);
        EXPECT_EQ(bank, f.bankDanach);
    }
}

// Goes through one session in the window. Each step starts from the filter the previous one left,
// so the order of the steps matters.
TEST_F(BankleitzahlenTest, FreeSearchFiltersByCodeNameCityAndGroup)
{
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FormBLZSuche"), [&](QDialog& d) {
        auto& f = static_cast<TFormBLZSuche&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("BLZ-Suche"));
        EXPECT_TRUE(f.GroupBoxSuchkriterien->isVisible());
        EXPECT_FALSE(f.LabelHinweis->isVisible());
        EXPECT_EQ(f.Zeilen(), 5);
        grab(&f, QStringLiteral("BLZ-Suche"));

        betreten(f.EditBLZ);
        // 10020000, 10020500 and 10020890 begin with 1002, hence three rows.
        ui::test::typeInto(f.EditBLZ, QStringLiteral("1002"));
        EXPECT_EQ(f.Zeilen(), 3);
        f.EditBLZ->clear(); // an emptied field keeps the filter
        EXPECT_EQ(f.Zeilen(), 3);

        // a group alone, then a name within it
        f.ComboBoxInstitutsgruppe->setCurrentIndex(3); // IG2
        emit f.ComboBoxInstitutsgruppe->activated(3);
        EXPECT_EQ(f.Zeilen(), 3);
        betreten(f.EditBankname);
        ui::test::typeInto(f.EditBankname, QStringLiteral("bank"));
        EXPECT_EQ(f.EditBankname->text(), QStringLiteral("BANK")); // upper case as typed
        // BERLINER BANK and UNICREDIT BANK are in group 2 as well but do not begin with "BANK", so
        // this filter matches the start of the name. The lookup tested above finds "sozial" in the
        // middle of one.
        EXPECT_EQ(zeilen(f), QStringList { QStringLiteral("BERLIN-SPANDAU|10020500|BANK FÜR SOZIALWIRTSCHAFT") });
        f.ComboBoxInstitutsgruppe->setCurrentIndex(10); // IG9: nobody
        emit f.ComboBoxInstitutsgruppe->activated(10);
        EXPECT_EQ(f.Zeilen(), 0);
        EXPECT_FALSE(f.ActionUebernehmen->isEnabled());
        betreten(f.EditStadt);
        ui::test::typeInto(f.EditStadt, QStringLiteral("mü"));
        EXPECT_EQ(f.Zeilen(), 0); // still in group 9
        // the code field looks at every group again
        betreten(f.EditBLZ);
        // Entering the field is enough, nothing is typed: the group returns to index 0, and with
        // the field empty all five records are back.
        EXPECT_EQ(f.ComboBoxInstitutsgruppe->currentIndex(), 0);
        EXPECT_EQ(f.Zeilen(), 5);
        betreten(f.EditStadt);
        ui::test::typeInto(f.EditStadt, QStringLiteral("mü"));
        // MÜNCHEN is the only city beginning with "mü", so the row taken is 70150099, which the
        // checks after the search expect.
        ASSERT_EQ(f.Zeilen(), 1);
        EXPECT_TRUE(f.ActionUebernehmen->isEnabled());
        ui::test::trigger(f, QStringLiteral("ActionUebernehmen"));
    });
    int code = 0;
    QString bank;
    // No city, code 0 and an empty name together open the free search.
    EXPECT_EQ(suchen({}, code, bank), 1);
    EXPECT_EQ(code, 70150099);
    EXPECT_EQ(bank, QStringLiteral("STADTSPARKASSE MÜNCHNER SÜDEN"));
}

// The answer has to be one message and the result 0, with both search terms untouched.
TEST_F(BankleitzahlenTest, MissingDirectoryIsReportedAndGivesNothing)
{
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("ist nicht vorhanden"), ui::Ok);
    int code = 37040044;
    QString bank = QStringLiteral("alt");
    EXPECT_EQ(uFormBLZSuche::OrtBLZSuche({}, code, bank, false, datei_ + QStringLiteral(".fehlt")), 0);
    EXPECT_EQ(code, 37040044);
    EXPECT_EQ(bank, QStringLiteral("alt"));
    // SQLite creates a missing file when a database is opened for writing, so this makes sure that
    // the lookup leaves none behind.
    EXPECT_FALSE(QFile::exists(datei_ + QStringLiteral(".fehlt")));
}

// Checks twice: the command's verdict against the table, then the function against the verdict.
// The test needs no imported directory and therefore does without the fixture class; it is skipped
// when KTOBLZCHECK is not set.
TEST(PruefeBankverbindungTest, AgreesWithTheKtoblzcheckCommand)
{
    const QString programm = qEnvironmentVariable("KTOBLZCHECK");
    if (programm.isEmpty())
        GTEST_SKIP() << "the ktoblzcheck command is not installed";
    struct Paar
    {
        int code;
        // Account numbers of ten digits can exceed a 32-bit integer, for instance 9999999999; a
        // double holds them exactly.
        double konto;
        signed char erwartet;
    } paare[] = {
        { 37040044, 532013000, 0 }, // valid
        { 10050000, 190011112, 0 }, // valid
        { 10050000, 190011111, -4 }, // check digit wrong
        { 10020890, 1234567890, -4 }, // check digit wrong
        { 70150000, 1000, -4 }, // check digit wrong
        { 12345678, 1234567, -1 }, // unknown bank
    };
    for (const Paar& p : paare) {
        SCOPED_TRACE(p.code);
        QProcess befehl;
        // Format 'f' with no decimals writes the number in full. The default would turn 1234567890
        // into 1.23457e+09.
        befehl.start(
            programm, { QStringLiteral("--returncode"), QString::number(p.code), QString::number(p.konto, 'f', 0) });
        ASSERT_TRUE(befehl.waitForFinished(120000));
        const int urteil = befehl.exitCode(); // 0 fine, 1 method unknown, 2 wrong, 3 bank unknown
        // Translates the exit code into the function's result; an unknown method and an unknown
        // bank both become -1. Example: 190011111 at 10050000 makes the command return 2, so -4 is
        // expected.
        const signed char erwartet = urteil == 0 ? 0 : urteil == 2 ? -4 : -1;
        EXPECT_EQ(erwartet, p.erwartet) << "the command's verdict " << urteil;
        EXPECT_EQ(PruefeBankverbindung(p.code, p.konto), erwartet);
    }
}
