// The file road: a ";" separated text file in Windows-1252 read through a stored import template
// into the import table and written; a file that cannot be read writes nothing. The wizard's
// pages are grabbed.
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/tests/InterchangeTestBasis.h"
#include "velmaro/interchange/uDataModuleWebShop.h"
#include "velmaro/interchange/webshop/uWebshopDateiImport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

// Builds the path from VELMARO_SOURCE_DIR and does not check that the file exists; the case with
// "gibt-es-nicht.csv" relies on that.
QString fixture(const char* name)
{
    return QString::fromStdString(testing_support::PathFromEnv("VELMARO_SOURCE_DIR"))
        + QStringLiteral("/velmaro/interchange/webshop/tests/data/") + QLatin1String(name);
}

class WebshopDateiImportTest : public interchange_test::InterchangeTestBasis
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before option() touches the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        option(55, QStringLiteral("19"));
    }
    // a template as a user's wizard stores it
    static void vorlageAblegen(const QString& name, const char* datei)
    {
        // QFile::open creates no folders, so the template folder has to exist first.
        QDir(ProgrammOrdner()).mkpath(QStringLiteral("Import"));
        QFile f(ImportVorlageDatei(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The path is written as UTF-8 whatever Kodierung says: that entry names the encoding of
        // the data file, not of the template.
        f.write(("Datei=" + fixture(datei) + "\n").toUtf8());
        f.write("Kodierung=Windows-1252\nTrennzeichen=;\nUeberschrift=1\n"
                "Feld.BestellnummerShop=1\nFeld.Bestelldatum=2\nFeld.PersonNachname=3\nFeld.Ort=4\n"
                "Feld.Artikelnummer=5\nFeld.Menge=6\n");
    }
    static void grab(QWidget& w, const char* name)
    {
        const QString datei
            = QString::fromStdString(testing_support::TestOutputFile("interchange/webshop", std::string(name)));
        EXPECT_TRUE(w.grab().save(datei));
    }
};

TEST_F(WebshopDateiImportTest, StoredTemplateReadsTheFileIntoTheImportTable)
{
    vorlageAblegen(QStringLiteral("Shop Nord"), "auftraege-cp1252.csv");
    // the template's own reading, without the writer
    TImportVorlage v;
    ASSERT_TRUE(v.Laden(ImportVorlageDatei(QStringLiteral("Shop Nord"))));
    TImportTabelle tabelle;
    ImportDateiInTabelle(v, tabelle);
    // Fatal, because the checks below index into the rows. There is one row per position, not per
    // order: these three become the two orders counted further down.
    ASSERT_EQ(tabelle.zeilen().size(), 3u);
    EXPECT_EQ(tabelle.zeilen()[0].value(QStringLiteral("PersonNachname")).toString(), QStringLiteral("Jäger"));
    EXPECT_EQ(tabelle.zeilen()[1].value(QStringLiteral("Menge")).toDouble(), 1.5);
    // The name itself contains the separator, so a reader that cut the line at every ";" would
    // shift all later columns of this row.
    EXPECT_EQ(tabelle.zeilen()[2].value(QStringLiteral("PersonNachname")).toString(), QStringLiteral("Öztürk; Söhne"));
    EXPECT_EQ(tabelle.zeilen()[2].value(QStringLiteral("Bestelldatum")).toDateTime().date(), QDate(2026, 3, 2));

    // the template road: the wizard opens with the template, is finished, the orders are written
    ui::test::ModalScript dialoge;
    // The handler has to be registered before the import is called: the wizard is modal and the
    // call returns only once the handler has ended it. The cast is unchecked, so the registered
    // name must belong to this class.
    dialoge.on(QStringLiteral("FormWebshopDateiImport"), [](QDialog& d) {
        auto& w = static_cast<TFormWebshopDateiImport&>(d);
        EXPECT_EQ(w.TabelleVorschau->rowCount(), 3);
        // The table counts from 0 and the template from 1: Feld.Ort=4 is cell 3 of the first row.
        EXPECT_EQ(w.TabelleVorschau->item(0, 3)->text(), QStringLiteral("Münster"));
        EXPECT_FALSE(w.ActionVorlageSpeichern->isVisible());
        grab(w, "FormWebshopDateiImport-Datei.png");
        w.ActionWeiter->trigger();
        ASSERT_EQ(w.Seite(), 1);
        grab(w, "FormWebshopDateiImport-Zuordnung.png");
        w.ActionFertig->trigger();
    });
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Es wurden 2 Bestellungen importiert."), ui::Ok);
    EXPECT_EQ(WebShopBestellungenImportierenKomplettVorlage(nullptr, QStringLiteral("Shop Nord")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS where WS_PURCHASEID in (8001, 8002)")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_CUSTOMERS where NAME1 = 'Jäger' and CITY = 'Münster'")), 1);
    // Both lines of order 8001 must hang on a single order row; together with the count of two
    // orders this shows that lines are grouped by the shop's order number.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS_POSITIONS p join EXT_ORDERS o on o.ID = "
                                  "p.EXT_ORDERSID where o.WS_PURCHASEID = 8001")),
        2);
}

TEST_F(WebshopDateiImportTest, ABrokenFileWritesNothing)
{
    struct Fall
    {
        const char* datei;
        const char* kodierung;
        const char* text;
    };
    // Some texts are only a part of the message shown; that each message starts with "Fehler beim
    // Import " is checked separately in the loop.
    const Fall faelle[] = {
        { "auftraege-kaputt.csv", "Windows-1252",
            "Fehler beim Import Zeile 3, Feld BestellnummerShop: \"keine Nummer\" ist kein gültiger Wert." },
        { "gibt-es-nicht.csv", "Windows-1252", "kann nicht gelesen werden" },
        // Windows-1252 bytes are no UTF-8
        { "auftraege-cp1252.csv", "UTF-8", "nicht in der Kodierung UTF-8" },
        // a UTF-8 file read as one byte per letter would import "WeiÃ\u009F": it is refused and named
        { "auftraege-utf8.csv", "Windows-1252",
            "Fehler beim Import Die Datei \""
            "%1\" ist in UTF-8 geschrieben (\"Weiß\"), gewählt ist die Kodierung "
            "Windows-1252. Bitte wählen Sie die Kodierung UTF-8." },
        { "auftraege-utf8-bom.csv", "ISO-8859-1", "ist in UTF-8 geschrieben (mit Byte-Order-Mark)" },
    };
    // One module serves all cases, so the import table must be empty after each failure, or rows
    // of one case would still be there in the next.
    TDataModuleWebShop dm;
    dm.AlleGruppenEinschalten();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.datei);
        TImportVorlage v;
        v.Datei = fixture(f.datei);
        v.Kodierung = QLatin1String(f.kodierung);
        v.Zuordnung = { { QStringLiteral("BestellnummerShop"), 1 }, { QStringLiteral("Menge"), 2 } };
        ui::test::MessageScript boxen;
        // replace() rather than arg(), as only one of the texts has a %1; the others pass through
        // unchanged.
        boxen.expect(QString::fromUtf8(f.text).replace(QStringLiteral("%1"), v.Datei), ui::Ok);
        EXPECT_EQ(WebShopDateiImportAusfuehren(dm, v), -2);
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_TRUE(boxen.shown().first().text.startsWith(QStringLiteral("Fehler beim Import ")));
        EXPECT_TRUE(dm.SQLMemTableImportKomplett.leer());
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS")), 0);
    QFile protokoll(ImportFehlerprotokoll());
    ASSERT_TRUE(protokoll.open(QIODevice::ReadOnly));
    const QStringList zeilen = QString::fromUtf8(protokoll.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The log is appended to, one line for each of the five failed cases and in their order, so
    // the first line belongs to the first case. SkipEmptyParts drops the empty piece after the
    // last line break.
    ASSERT_EQ(zeilen.size(), 5);
    EXPECT_TRUE(zeilen[0].endsWith(
        QStringLiteral("Zeile 3, Feld BestellnummerShop: \"keine Nummer\" ist kein gültiger Wert.")));
}

TEST_F(WebshopDateiImportTest, TheWizardOffersOnlyTheSwitchedOnGroupsAndSavesATemplate)
{
    TWebshop w;
    // The stored groups are loaded before one is changed, because SchreibeFeldGruppen writes the
    // object's state back and the other groups should keep their values.
    w.HoleFeldGruppen();
    w.FeldGruppe_Kunde = false;
    w.DateiImportMoeglich = true;
    ASSERT_TRUE(w.SchreibeFeldGruppen());
    // vorlageAblegen is not used in this test, so the folder for the template saved below is made
    // here.
    QDir(ProgrammOrdner()).mkpath(QStringLiteral("Import"));
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormWebshopDateiImport"), [](QDialog& d) {
        auto& f = static_cast<TFormWebshopDateiImport&>(d);
        EXPECT_EQ(f.findChild<QComboBox*>(QStringLiteral("Spalte.PersonNachname")), nullptr);
        EXPECT_EQ(f.findChild<QComboBox*>(QStringLiteral("Spalte.Ort")), nullptr);
        // Counterpart to the two null checks: it proves that the boxes are still named "Spalte."
        // plus the field, without which those checks would pass for nothing. It also guards the
        // pointer used below.
        ASSERT_NE(f.findChild<QComboBox*>(QStringLiteral("Spalte.Artikelnummer")), nullptr);
        f.EditDatei->setText(fixture("auftraege-cp1252.csv"));
        ASSERT_TRUE(f.Vorschau());
        f.ActionWeiter->trigger();
        // The index in the box is the column number, counted from 1, and index 0 means no column.
        // Kundennummer set to 0 is therefore left out of the template, which ends up with two
        // entries.
        f.findChild<QComboBox*>(QStringLiteral("Spalte.BestellnummerShop"))->setCurrentIndex(1);
        f.findChild<QComboBox*>(QStringLiteral("Spalte.Artikelnummer"))->setCurrentIndex(5);
        f.findChild<QComboBox*>(QStringLiteral("Spalte.Kundennummer"))->setCurrentIndex(0);
        const TImportVorlage v = f.Vorlage();
        ASSERT_TRUE(v.Speichern(ImportVorlageDatei(QStringLiteral("Neu"))));
        f.ActionAbbrechen->trigger();
    });
    // Cancelling yields 0 imported orders, yet the template saved before it stays on disk.
    EXPECT_EQ(WebShopBestellungenImportierenKomplettWizard(nullptr), 0);
    TImportVorlage gelesen;
    ASSERT_TRUE(gelesen.Laden(ImportVorlageDatei(QStringLiteral("Neu"))));
    // The handler set neither separator nor encoding, so both values come from the wizard itself.
    EXPECT_EQ(gelesen.Trennzeichen, u';');
    EXPECT_EQ(gelesen.Kodierung, QStringLiteral("Windows-1252"));
    EXPECT_EQ(gelesen.Zuordnung.value(QStringLiteral("BestellnummerShop")), 1);
    EXPECT_EQ(gelesen.Zuordnung.value(QStringLiteral("Artikelnummer")), 5);
    EXPECT_EQ(gelesen.Zuordnung.size(), 2);
}

} // namespace
