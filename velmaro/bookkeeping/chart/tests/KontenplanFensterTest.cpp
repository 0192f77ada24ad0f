// The chart window and the account picker on the two-year chart fixture: picker result and
// focus, rights, the filters, the usage question of a deletion, the chart file export and
// the import.
#include "velmaro/bookkeeping/chart/tests/KontenplanTestDatenbank.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeiten01.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeitenDM.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanUebernehmenDM.h"
#include "velmaro/bookkeeping/chart/uKontenplanDaten.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uKontenplanDienste.h"

#include "testing/TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>

namespace {

using ui::test::find;

// The cast is unchecked, so this may be used only in handlers registered for
// FO_KontenplanBearbeiten01.
TFO_KontenplanBearbeiten01& fenster(QDialog& d)
{
    return static_cast<TFO_KontenplanBearbeiten01&>(d);
}

// Reads the IDs from the grid's view rather than from the database, so the list reflects the
// chosen year and the filters, in the order shown. The comparisons therefore check the order as
// well.
QList<int> gezeigteKonten(TFO_KontenplanBearbeiten01& f)
{
    QList<int> ids;
    for (int i = 0; i < f.GridKontenplanView->viewRowCount(); ++i)
        ids << f.GridKontenplanView->cellValue(i, QStringLiteral("ID")).toInt();
    return ids;
}

// A year that is not in the list gives index -1, which clears the selection, so callers must name
// a year the box offers.
void jahrWaehlen(TFO_KontenplanBearbeiten01& f, int jahr)
{
    f.ComboBoxBuchungsjahr->setCurrentIndex(f.ComboBoxBuchungsjahr->findText(QString::number(jahr)));
}

// A file that cannot be opened reads as empty, just like one without content.
QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(KontenplanTest, PickerReturnsTheChosenAccountOfTheHighestYear)
{
    // 4400 exists in 2008 and stays chosen. 4401 exists only in 2007 and 0 nowhere, so both fall
    // back to the first row, 1000. The last case also shows that choosing needs no editing right.
    struct Fall
    {
        int vorgabe;
        int erwartet; // 1000: the first account of 2008
        bool recht;
    } faelle[] = { { 4400, 4400, true }, { 4401, 1000, true }, { 0, 1000, false } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.vorgabe);
        rechtSetzen(fall.recht);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [&](QDialog& d) {
            auto& f = fenster(d);
            EXPECT_EQ(f.ComboBoxBuchungsjahr->currentText(), QStringLiteral("2008"));
            // The picker is tied to the highest year: the box shows 2008 but cannot be changed, so
            // accounts found only in 2007 cannot be picked.
            EXPECT_FALSE(f.ComboBoxBuchungsjahr->isEnabled());
            EXPECT_EQ(gezeigteKonten(f), (QList<int> { 1000, 4400, 5000 }));
            EXPECT_EQ(f.ActionKontoNeu->isEnabled(), fall.recht);
            EXPECT_EQ(f.ActionKontenplanBearbeiten->isEnabled(), fall.recht);
            // Deleting and copying stay off in the picker even with the right, unlike creating
            // accounts and editing, which follow it.
            EXPECT_FALSE(f.ActionKontoLoeschen->isEnabled());
            EXPECT_FALSE(f.ActionKontenplanKopieren->isEnabled());
            if (fall.vorgabe == 4400) {
                EXPECT_TRUE(ui::test::grabTo(&d, Ausgabe(QStringLiteral("chart-picker.png"))));
            }
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        // konto carries the preset account in and the chosen one out. The 0 in the call opens the
        // picker, where other tests pass 1 for the full chart window; the result 1 means the
        // window was left with OK.
        int konto = fall.vorgabe;
        EXPECT_EQ(uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 0, konto), 1);
        EXPECT_EQ(konto, fall.erwartet);
    }
}

TEST_F(KontenplanTest, ChartWindowWithoutTheRightOnlyShowsAndExports)
{
    rechtSetzen(false);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [](QDialog& d) {
        auto& f = fenster(d);
        EXPECT_TRUE(f.ComboBoxBuchungsjahr->isEnabled());
        // Every action that would alter the chart has to be off without the right. Export only
        // reads, so it is checked separately and stays on.
        for (QAction* a : { f.ActionKontoNeu, f.ActionKontoBearbeiten, f.ActionKontoLoeschen,
                 f.ActionKontenplanKopieren, f.ActionKontenplanImportieren, f.ActionKontenplanBearbeiten })
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(f.ActionKontenplanExportieren->isEnabled());
        jahrWaehlen(f, 2007);
        // 4500 exists only in 2007, so the year has to be switched before the row can be focused.
        f.GridKontenplanView->focusKey(4500);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    int konto = 0;
    EXPECT_EQ(uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto), 1);
    EXPECT_EQ(konto, 4500);
    // choosing is no change: the row keeps its editing user
    EXPECT_EQ(zahl(QStringLiteral("select EDITUSER from BAS_FINACC_PLAN where ID = 4500")), 1);
}

TEST_F(KontenplanTest, PickerThroughTheCoreSlot)
{
    // An empty slot set stands for a program without the chart module. KontoAuswaehlen then
    // returns -1, the same value as for a cancelled picker, so a caller cannot tell the two apart.
    KontenplanDienste() = {};
    EXPECT_EQ(KontoAuswaehlen(4400), -1); // nothing linked in
    bookkeeping::KontenplanDiensteEinrichten();
    ui::test::ModalScript modals;
    // Two handlers for the same window are used up in the order they were added: the first call
    // cancels and gives -1, the second confirms and gives 4400.
    modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [](QDialog& d) { ui::test::trigger(d, "ActionAbbrechen"); });
    modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [](QDialog& d) { ui::test::trigger(d, "ActionOK"); });
    EXPECT_EQ(KontoAuswaehlen(4400), -1);
    EXPECT_EQ(KontoAuswaehlen(4400), 4400);
    // The slots are shared by the whole process, so they are emptied again to keep later tests
    // independent of this one.
    KontenplanDienste() = {};
}

TEST_F(KontenplanTest, FiltersTakeTypedTextAsPlainCharacters)
{
    // The question mark stands for exactly one character, which is why "B?ro" leaves out Buero.
    // The SQL wildcards % and _ and the quote count as themselves, so "_" finds nothing. When both
    // fields are filled, an account has to meet both, and two empty fields show the whole year.
    struct Fall
    {
        const char* konto;
        const char* text;
        QList<int> erwartet;
    } faelle[] = {
        { "44", "", { 44, 440, 4400, 4401 } },
        { "", "B?ro", { 4500, 4501 } }, // Büro and Biro, not Buero
        { "", "O'Brien", { 4600 } },
        { "", "50%", { 4700 } },
        { "", "_", {} },
        { "45", "b", { 4500, 4501, 4502 } },
        { "", "", { 44, 440, 1000, 4400, 4401, 4500, 4501, 4502, 4600, 4700 } },
    };
    ui::test::MessageScript boxes; // any message box fails the test
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [&](QDialog& d) {
        auto& f = fenster(d);
        EXPECT_TRUE(f.ComboBoxBuchungsjahr->isEnabled());
        jahrWaehlen(f, 2007);
        for (const Fall& fall : faelle) {
            // Both fields are set in each pass, so no filter of the previous case survives. The
            // grid follows the text at once, without a button or key, and is read only after the
            // second field is set.
            f.EditGeheZuKonto->setText(QString::fromUtf8(fall.konto));
            f.EditSucheImText->setText(QString::fromUtf8(fall.text));
            EXPECT_EQ(gezeigteKonten(f), fall.erwartet) << fall.konto << " / " << fall.text;
            // Each filter change moves the focus to the first row shown; with an empty result
            // there is no row to focus.
            if (!fall.erwartet.isEmpty()) {
                EXPECT_EQ(f.GridKontenplanView->focusedKey().toInt(), fall.erwartet.first());
            }
        }
        f.EditSucheImText->setText(QStringLiteral("Erlöse"));
        EXPECT_TRUE(ui::test::grabTo(&d, Ausgabe(QStringLiteral("chart-window.png"))));
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    int konto = 0;
    EXPECT_EQ(uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto), 0);
}

TEST_F(KontenplanTest, DeletingAUsedAccountAsksWithItsUses)
{
    // bleibt is 1 when the account must still exist afterwards. In the first case two uses are
    // joined into one sentence and No keeps the account; in the third, Yes deletes an account
    // despite its use. An unused account gets the ordinary deletion question instead.
    struct Fall
    {
        const char* name;
        QString vorbereitung;
        int konto;
        QString frage;
        ui::Button antwort;
        int bleibt;
    } faelle[] = {
        { "Kassenbuch und Standardkonto",
            QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT, ACCOUNTNO) values (9001, 9001, "
                           "-100, 10.00, 1000);\n"
                           "update SYS_OPTIONS set OPTIONVALUE = '1000' where ID = 550;"),
            1000,
            QStringLiteral("Das Konto \"1000\" wird im Kassenbuch, in den Einstellungen der Standardkonten verwendet!"
                           "\r\n\r\nSoll das Konto dennoch gelöscht werden?"),
            ui::No, 1 },
        { "nur Artikel",
            QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, FINANCIALACCOUNTVAT1) values (9001, '9001', 4500);"),
            4500, QStringLiteral("\r\n\r\nSoll das Konto dennoch gelöscht werden?"), ui::No, 1 },
        { "Standardkonto, Ja", QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '4400' where ID = 553;"), 4400,
            QStringLiteral("Das Konto \"4400\" wird in den Einstellungen der Standardkonten verwendet!\r\n\r\nSoll das "
                           "Konto dennoch gelöscht werden?"),
            ui::Yes, 0 },
        { "unbenutzt", QString(), 44, QStringLiteral("Möchten Sie die ausgewählten Daten wirklich löschen?"), ui::Yes,
            0 },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        if (!fall.vorbereitung.isEmpty())
            sql(fall.vorbereitung);
        ui::test::MessageScript boxes;
        boxes.expect(fall.frage, fall.antwort);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [&](QDialog& d) {
            auto& f = fenster(d);
            // The deletion concerns the year shown, so 1000 and 4400 must survive in 2008 even
            // when they vanish from 2007.
            jahrWaehlen(f, 2007);
            ASSERT_TRUE(f.GridKontenplanView->focusKey(fall.konto));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionKontoLoeschen")));
            EXPECT_EQ(gezeigteKonten(f).contains(fall.konto), fall.bleibt == 1);
            // Leaving with OK keeps the deletion, so the queries after the window has closed find
            // the same result as the grid.
            ui::test::trigger(d, QStringLiteral("ActionOK"));
        });
        int konto = 0;
        EXPECT_EQ(uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto), 1);
        // The script also accepts part of a message, as other tests here use it, so the full text
        // is compared separately. Line breaks are normalised on both sides, so their style does
        // not matter.
        ASSERT_EQ(boxes.shown().size(), 1);
        // the whole question, word for word
        EXPECT_EQ(ui::normalizeLineBreaks(boxes.shown().first().text), ui::normalizeLineBreaks(fall.frage));
        EXPECT_EQ(konten(2007).contains(fall.konto), fall.bleibt == 1);
        EXPECT_EQ(konten(2008).contains(fall.konto), fall.konto == 1000 || fall.konto == 4400);
    }
}

TEST_F(KontenplanTest, ExportMatchesTheGoldenFileAndImportRestoresIt)
{
    // The export goes into the folder the import dialog lists, so the same file can be picked
    // there by name further down.
    const QString datei = SkrOrdner() + QStringLiteral("chart.fkp");
    // export from the window
    {
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Kontenplan wurde exportiert."), ui::Ok);
        ui::test::ModalScript modals;
        QString vorschlag;
        modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [](QDialog& d) {
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionKontenplanExportieren")));
            ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        // The save dialog opens while the chart window's handler is still running, so its handler
        // has to be registered beforehand. The suggested name is taken before selectFile replaces
        // it.
        modals.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
            auto& fd = static_cast<QFileDialog&>(d);
            vorschlag = fd.selectedFiles().value(0);
            fd.selectFile(datei);
            // QFileDialog declares done as protected, so the call goes through the base class,
            // where it is public. It also closes the dialog without the checks that accept would
            // make.
            static_cast<QDialog&>(fd).done(QDialog::Accepted);
        });
        int konto = 0;
        EXPECT_EQ(uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto), 0);
        EXPECT_TRUE(vorschlag.contains(QStringLiteral("financial accounting/Kontenplan am ")))
            << vorschlag.toStdString();
        EXPECT_TRUE(vorschlag.endsWith(QStringLiteral(".fkp")));
    }
    const QByteArray geschrieben = lesen(datei);
    // Compares byte for byte, so encoding, line endings, number format and row order all count.
    EXPECT_EQ(geschrieben, lesen(GoldeneDatei()));
    // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
    QFile::remove(Ausgabe(QStringLiteral("chart.fkp")));
    QFile::copy(datei, Ausgabe(QStringLiteral("chart.fkp")));

    // another chart, then the exported file taken over under a German locale
    sql(QStringLiteral("delete from BAS_FINACC_PLAN where ID = 5000;\n"
                       "update BAS_FINACC_PLAN set VATDEFAULT = 0, ACCOUNTTEXT = 'alt';\n"
                       "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT) values (9999, 2006, 'weg');"));
    const QLocale vorher;
    // The import must read the file's decimal point whatever the user's locale; a German default
    // would expose a conversion that depends on it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        ui::test::MessageScript boxes;
        // The warning before the import and the reminder about the standard accounts belong to the
        // chart window. The import dialog on its own reports only the success, as the standard
        // chart test shows.
        boxes.expect(QStringLiteral("Das Importieren des Kontenplans löscht alle angelegten Konten."), ui::Yes);
        boxes.expect(QStringLiteral("Der Kontenplan wurde erfolgreich erzeugt."), ui::Ok);
        boxes.expect(QStringLiteral("Kontrollieren Sie unbedingt die Einstellungen der Standard-Fibu-Konten!"), ui::Ok);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [](QDialog& d) {
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionKontenplanImportieren")));
            // Account 9999 had added the year 2006, so a count of 2 shows both that the import
            // removed it and that the window reloaded its list of years.
            EXPECT_EQ(fenster(d).ComboBoxBuchungsjahr->count(), 2); // 2007 and 2008 again
            ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        modals.on(QStringLiteral("FO_KontenplanUebernehmen01"), [](QDialog& d) {
            auto* liste = find<QListWidget>(d, QStringLiteral("FileListBoxKontenplan"));
            ASSERT_TRUE(liste);
            const auto treffer = liste->findItems(QStringLiteral("chart.fkp"), Qt::MatchExactly);
            ASSERT_EQ(treffer.size(), 1);
            liste->setCurrentItem(treffer.first());
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionUebernehmen")));
        });
        int konto = 0;
        uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto);
    }
    QLocale::setDefault(vorher);
    EXPECT_EQ(konten(2007), (QList<int> { 44, 440, 1000, 4400, 4401, 4500, 4501, 4502, 4600, 4700 }));
    EXPECT_EQ(konten(2008), (QList<int> { 1000, 4400, 5000 }));
    // The import replaces the charts of all years, including one the file does not mention.
    EXPECT_EQ(konten(2006), QList<int> {});
    // The 13 rows are the ten accounts of 2007 and the three of 2008. The import stamps each of
    // them with its own location, users and date, values that do not come from the previous rows.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN where LOCATION = 0 and INSERTUSER = -100 "
                                  "and EDITUSER = -101 and INSERTDATE is not null")),
        13);
    // zahl returns an integer, so the rate is multiplied by ten to keep its decimal: 7.5 gives 75,
    // while a rate misread as 75 would give 750.
    EXPECT_EQ(zahl(QStringLiteral("select cast(VATDEFAULT * 10 as integer) from BAS_FINACC_PLAN where ID = 4401")), 75);
    // and the chart reads back as it was written
    auto c = zweiteVerbindung();
    // A second connection exports the imported chart into another file, named chart.fkp2. If it
    // equals the golden file, nothing was lost on the way through file and database. The commit
    // only ends that transaction.
    QString fehler;
    ASSERT_TRUE(bookkeeping::KontenplanExportieren(c->defaultTransaction(), datei + QStringLiteral("2"), fehler))
        << fehler.toStdString();
    c->defaultTransaction().commit();
    EXPECT_EQ(lesen(datei + QStringLiteral("2")), lesen(GoldeneDatei()));
}

TEST_F(KontenplanTest, TheShippedStandardChartCanBeTakenOver)
{
    // The shipped file is copied into the folder the dialog lists, where row 0 then selects it
    // without naming it.
    const QString quelle = QString::fromStdString(
        (testing_support::sourceDir() / "velmaro/bookkeeping/chart/data/SKR/SKR03.fkp").string());
    ASSERT_TRUE(QFile::copy(quelle, SkrOrdner() + QStringLiteral("SKR03.fkp")));
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Der Kontenplan wurde erfolgreich erzeugt."), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontenplanUebernehmen01"), [](QDialog& d) {
        auto* liste = find<QListWidget>(d, QStringLiteral("FileListBoxKontenplan"));
        ASSERT_TRUE(liste);
        // Without a selected file nothing can be taken over, so the action is off until a row is
        // chosen.
        EXPECT_FALSE(d.findChild<QAction*>(QStringLiteral("ActionUebernehmen"))->isEnabled());
        liste->setCurrentRow(0);
        EXPECT_TRUE(ui::test::grabTo(&d, Ausgabe(QStringLiteral("chart-import.png"))));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionUebernehmen")));
    });
    EXPECT_TRUE(uFO_KontenplanUebernehmenDM::Anzeigen(nullptr));
    // The year comes from the file: all 132 accounts belong to 2006. The equal total shows that
    // the fixture's 13 rows are gone.
    EXPECT_EQ(konten(2006).size(), 132);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN")), 132);
    // The text holds ü and €. Windows-1252 has the euro sign at 80, where Latin-1 has a control
    // character, so this row tells the two encodings apart.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN where ID = 4855 and ACCOUNTTEXT = "
                                  "'GWG Wirtschaftsgüter bis 410€ netto'")),
        1);
}

TEST_F(KontenplanTest, ImportOfABadFileLeavesTheChartAlone)
{
    QByteArray schlecht = lesen(GoldeneDatei());
    // the second line loses its last field
    const int ende = schlecht.indexOf("\r\n", schlecht.indexOf("\r\n") + 2);
    // ende is the line break closing the second line: the inner search finds the first break and 2
    // skips over it. The character before it is the last semicolon, so removing it merges two
    // fields and leaves 24.
    schlecht.remove(ende - 1, 1);
    QFile f(SkrOrdner() + QStringLiteral("kaputt.fkp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(schlecht);
    // Closing writes the buffered bytes out, so the dialog finds the complete file.
    f.close();

    ui::test::MessageScript boxes;
    // The message counts lines from 1. The first line is valid, yet one bad line is enough to
    // refuse the whole file.
    boxes.expect(QStringLiteral("Zeile 2: Die Zeile hat 24 statt 25 Felder."), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontenplanUebernehmen01"), [](QDialog& d) {
        auto* liste = find<QListWidget>(d, QStringLiteral("FileListBoxKontenplan"));
        ASSERT_TRUE(liste);
        liste->setCurrentRow(0);
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionUebernehmen")));
        EXPECT_TRUE(d.isVisible()); // stays open for another choice
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_FALSE(uFO_KontenplanUebernehmenDM::Anzeigen(nullptr));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN")), 13);
    // A completed import would have set LOCATION to 0, so 13 rows with 1000 show that the old rows
    // themselves remained, not new ones with the same IDs.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN where LOCATION = 1000")), 13);
}

TEST_F(KontenplanTest, ExportRefusesTextsThatWouldBreakTheFile)
{
    // The account lies in 2007 while the chart also holds 2008, and the message has to name
    // account, year and column so that the user can find the text.
    sql(QStringLiteral("update BAS_FINACC_PLAN set ACCOUNTTEXT = 'Miete; Pacht' where ID = 4501;"));
    const QString datei = SkrOrdner() + QStringLiteral("neu.fkp");
    ui::test::MessageScript boxes;
    boxes.expect(
        QStringLiteral("Das Konto \"4501\" des Buchungsjahres 2007 enthält im Feld 'ACCOUNTTEXT' ein Semikolon"),
        ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [](QDialog& d) {
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionKontenplanExportieren")));
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    modals.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(datei);
        d.done(QDialog::Accepted);
    });
    int konto = 0;
    uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto);
    // The file name had already been chosen, but a refused export must not leave a file behind,
    // not even an incomplete one.
    EXPECT_FALSE(QFile::exists(datei));
}

TEST_F(KontenplanTest, ExportReportsAFailedWrite)
{
    QString fehler;
    auto c = zweiteVerbindung();
    // The folders do not exist, so the file cannot be opened. The function reports this through
    // its result and fehler, and the caller still has to end the transaction it passed in.
    EXPECT_FALSE(bookkeeping::KontenplanExportieren(
        c->defaultTransaction(), SkrOrdner() + QStringLiteral("fehlt/gibt es nicht/chart.fkp"), fehler));
    c->defaultTransaction().commit();
    EXPECT_TRUE(fehler.contains(QStringLiteral("konnte nicht in die Datei"))) << fehler.toStdString();
}

TEST_F(KontenplanTest, CopyToTheNextYearBelongsToTheWindowsTransaction)
{
    // Cancel has to undo both the copied accounts and the change of the current year, while OK
    // keeps both. The order matters: the first case leaves 2008 current and 2009 empty, which the
    // second needs to copy again.
    struct Fall
    {
        const char* schluss;
        QList<int> konten2009;
        int jahr;
    } faelle[] = { { "ActionAbbrechen", {}, 2008 }, { "ActionOK", { 1000, 4400, 5000 }, 2009 } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.schluss);
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("für das nächste Buchungsjahr (2009) kopiert werden soll?"), ui::Yes);
        boxes.expect(QStringLiteral("Soll der kopierte Kontenplan angezeigt werden?"), ui::Yes);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [&](QDialog& d) {
            auto& f = fenster(d);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionKontenplanKopieren")));
            // After the second Yes the window already shows 2009 from its own transaction, before
            // it is decided whether the copy stays.
            EXPECT_EQ(f.ComboBoxBuchungsjahr->currentText(), QStringLiteral("2009"));
            EXPECT_EQ(gezeigteKonten(f), (QList<int> { 1000, 4400, 5000 }));
            ui::test::trigger(d, QString::fromLatin1(fall.schluss));
        });
        int konto = 0;
        uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto);
        EXPECT_EQ(konten(2009), fall.konten2009);
        EXPECT_EQ(Global->Anwendungsparameter->AktuellesBuchungsjahr, fall.jahr);
        EXPECT_EQ(
            zahl(QStringLiteral("select cast(OPTIONVALUE as integer) from SYS_OPTIONS where ID = 14")), fall.jahr);
    }
}

TEST_F(KontenplanTest, AYearWithoutAChartTakesOverTheLatestEarlierOne)
{
    struct Fall
    {
        const char* name;
        ui::Button antwort;
        int ergebnis; // of the window
        QList<int> konten2010;
        bool import; // the standard-chart import was offered
    };
    // Read before any case runs, as the expected content of the copy and to show at the end that
    // 2008 was not touched. An empty list would make the accepted and the declined case look
    // alike.
    const QList<int> von2008 = konten(2008);
    ASSERT_FALSE(von2008.isEmpty());
    const Fall faelle[] = {
        { "übernommen", ui::Yes, 0, von2008, false },
        { "abgelehnt: der Standard-Kontenplan", ui::No, -1, {}, true },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The accepted copy outlives the window, so 2010 has to be emptied before the next case.
        // 2009 has no chart either, which is why the question offers 2008 and not the year
        // directly before.
        sql(QStringLiteral("delete from BAS_FINACC_PLAN where BOOKINGYEAR = 2010;"));
        buchungsjahrSetzen(2010);
        bool import = false;
        QList<int> gezeigt;
        {
            ui::test::MessageScript boxes;
            boxes.expect(QStringLiteral("Für das Buchungsjahr 2010 ist noch kein Kontenplan angelegt.\r\n\r\nSoll der "
                                        "Kontenplan des Buchungsjahres 2008 übernommen werden?"),
                f.antwort);
            // the window that opens: the import when declined, else the chart
            ui::test::ModalScript modals;
            // Only the window expected in this case gets a handler, and the flag set in it shows
            // that the import was really offered.
            if (f.import)
                modals.on(QStringLiteral("FO_KontenplanUebernehmen01"), [&](QDialog& d) {
                    import = true;
                    ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
                });
            else
                modals.on(QStringLiteral("FO_KontenplanBearbeiten01"), [&](QDialog& d) {
                    EXPECT_EQ(fenster(d).ComboBoxBuchungsjahr->currentText(), QStringLiteral("2010"));
                    gezeigt = gezeigteKonten(fenster(d));
                    ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
                });
            int konto = 0;
            // Leaving the chart window by cancel returns 0, whereas -1 means that the chart window
            // did not open because no chart was taken over.
            EXPECT_EQ(uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 1, konto), f.ergebnis);
        }
        EXPECT_EQ(import, f.import);
        // the copy stays also when the window is left without saving
        EXPECT_EQ(konten(2010), f.konten2010);
        // In the declined case no grid was read, so gezeigt is still empty and matches the empty
        // expectation.
        EXPECT_EQ(gezeigt, f.konten2010);
        EXPECT_EQ(konten(2008), von2008);
    }
}
