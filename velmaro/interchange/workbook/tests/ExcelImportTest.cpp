// The workbook import wizard on copies of the client database: the identity checks of a chosen
// workbook, the customer and article analyses with their marks read back by outside readers
// (openpyxl, xlsx2csv), take-over and discard checked through a second attachment, and grabs
// of the wizard's pages.
#include "platform/desktop/CellWorkbook.h"
#include "platform/desktop/OpenWith.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/tests/InterchangeTestBasis.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#include "velmaro/interchange/workbook/uExcelImportVorlagen.h"
#include "velmaro/interchange/workbook/uFormExcelImport.h"
#include "velmaro/interchange/workbook/uUNExcelImportKonstanten.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>

// googletest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString. Inside the unnamed namespace below it would not be found and a failed comparison would
// print the string in a less readable form.
QT_BEGIN_NAMESPACE
// readable texts in the failure output
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace excelimport;

// Where screenshots and copies of marked workbooks go: the directory named by the environment
// variable, else the temporary directory. It is created on demand, and the closing slash lets
// callers append a bare file name.
QString ausgabeOrdner()
{
    const QString o = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(o);
    return o + u'/';
}

// Runs an outside program to its end and returns its standard output. The checks are EXPECT
// because googletest's ASSERT macros need a function returning void; after a timeout of 60 seconds
// or a non-zero exit code the test is marked failed and the caller still gets whatever was
// printed.
QByteArray ausfuehren(const QString& programm, const QStringList& argumente)
{
    QProcess p;
    p.start(programm, argumente);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// every cell of the sheet "Importdaten" with its value, bold and font colour, read by openpyxl
const char* kLeser = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Importdaten"]
out = {}
for row in ws.iter_rows():
    for c in row:
        rgb = c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else None
        if c.value is not None or c.font.b or rgb:
            out[c.coordinate] = [c.value if not isinstance(c.value, float) else round(c.value, 6), bool(c.font.b), rgb]
print(json.dumps(out, default=str))
)";

// Looks up what kLeser printed: a coordinate such as "E3" leads to an array of value, bold flag
// and ARGB colour, read by the three methods at the positions 0, 1 and 2. The script leaves out
// cells without value, bold or colour; for those the array is empty, so the answers are an empty
// text, false and an empty colour.
struct Zellen
{
    QJsonObject o;
    QString wert(const char* a) const
    {
        // An absent cell or a JSON null may end as a null string here, which the next line turns
        // into an empty one.
        const QString w = o.value(QLatin1String(a)).toArray().at(0).toVariant().toString();
        return w.isNull() ? QStringLiteral("") : w;
    }
    bool fett(const char* a) const { return o.value(QLatin1String(a)).toArray().at(1).toBool(); }
    QString farbe(const char* a) const { return o.value(QLatin1String(a)).toArray().at(2).toString(); }
};

// the records of a CSV text: fields in double quotes may hold commas and line breaks
QList<QStringList> csvLesen(const QString& text)
{
    // The list starts with one empty record, and each line break outside quotes closes a record
    // and opens the next. A field is stored at a comma or a line break, so the text has to end
    // with a line break, which then leaves one empty record at the end: "a,b" and a line break
    // give {a, b} and {}.
    QList<QStringList> saetze(1);
    QString feld;
    bool inAnfuehrung = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes a doubled quote stands for one quote character and ++i skips the second
        // one, so "a""b" is read as a"b. A single quote ends the quoted part, while commas and
        // line breaks are kept as text.
        if (inAnfuehrung) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                feld += text[++i];
            else if (c == u'"')
                inAnfuehrung = false;
            else
                feld += c;
        } else if (c == u'"') {
            inAnfuehrung = true;
        } else if (c == u',') {
            saetze.last() << feld;
            feld.clear();
        } else if (c == u'\n') {
            saetze.last() << feld;
            feld.clear();
            saetze.append(QStringList());
        } else if (c != u'\r') {
            // A carriage return outside quotes is dropped, so records ending in CR LF and in LF
            // alone read the same.
            feld += c;
        }
    }
    return saetze;
}

// Reads the file from disk through a separate Python process, so the tests see what was saved and
// not what the import code holds in memory. When the script fails, ausfuehren reports it and the
// result holds no cells.
Zellen lesen(const QString& datei)
{
    return { QJsonDocument::fromJson(
        ausfuehren(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QString::fromUtf8(kLeser), datei }))
                 .object() };
}

// Gives each test a program folder with both import templates, a guard against unexpected message
// boxes, and helpers that build workbooks and answer file dialogs. The customer and article
// fixtures below derive from it and call its SetUp before they add their own records and workbook,
// because mappe needs the templates in place.
class ExcelImportTest : public interchange_test::InterchangeTestBasis
{
protected:
    void SetUp() override
    {
        InterchangeTestBasis::SetUp();
        const QString ordner = ProgrammOrdner() + QStringLiteral("Import/");
        QDir().mkpath(ordner);
        const QString quelle = qEnvironmentVariable("VELMARO_IMPORTVORLAGEN");
        // the templates of the installation are written by ImportVorlageSchreiben; after a change
        // of the layout they are written into the source tree again with VELMARO_VORLAGEN_SCHREIBEN=1
        if (qEnvironmentVariableIsSet("VELMARO_VORLAGEN_SCHREIBEN"))
            for (TImportModus m : { ImportKunden, ImportArtikel }) {
                // The name of the template comes from ImportBlatt, the same source the tests use
                // when they load it.
                ASSERT_TRUE(ImportVorlageSchreiben(m, quelle + u'/' + ImportBlatt(m).vorlage));
            }
        // QFile::copy does not overwrite, so a template already lying in the folder would make the
        // assertion fail.
        for (const char* v : { "CUSTTEMP.VLG", "ARTICLETEMP.VLG" })
            ASSERT_TRUE(QFile::copy(quelle + u'/' + QLatin1String(v), ordner + QLatin1String(v))) << v;
        // a message box no test expects fails the test instead of waiting for a person
        unerwartet_ = std::make_unique<ui::test::MessageScript>();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: first the message guard, then the import data
        // module, and last what the base class set up.
        unerwartet_.reset();
        DataModuleImportRoutinenFreigeben();
        InterchangeTestBasis::TearDown();
    }

    // a workbook from the mode's template with the given cells ("E3" -> value)
    QString mappe(TImportModus modus, const QString& name, const QList<QPair<QString, QVariant>>& zellen)
    {
        // Starting from the template keeps the heading cells that the identity check looks at. The
        // cells passed in are written over it, so a test can also replace A1 or D2 to spoil the
        // identity; data rows start at row 3.
        desktop::CellWorkbook wb;
        EXPECT_TRUE(wb.load(ProgrammOrdner() + QStringLiteral("Import/") + ImportBlatt(modus).vorlage));
        desktop::CellSheet* s = wb.sheet(QStringLiteral("Importdaten"));
        for (const auto& [adresse, wert] : zellen)
            s->setValue(adresse, wert);
        const QString datei = ProgrammOrdner() + QStringLiteral("Import/") + name;
        EXPECT_TRUE(wb.save(datei));
        return datei;
    }

    std::unique_ptr<ui::test::MessageScript> unerwartet_;

    // Builds the handler that plays the person in a file dialog: it selects the path and accepts.
    // The path is captured by value because the handler runs later, when the dialog opens. The
    // cast is unchecked, so the handler may be registered for file dialogs only.
    static ui::test::ModalScript::Fn dateiWaehlen(const QString& datei)
    {
        return [datei](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(datei);
            d.accept();
        };
    }

    // A label that does not exist yields "<fehlt>", so a renamed widget shows up as a readable
    // mismatch instead of a null access.
    static QString labelText(QWidget& w, const char* name)
    {
        auto* l = w.findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<fehlt>");
    }

    // Shows the window and lets pending events run first, so that layout and painting are done
    // before the picture is taken. The window stays visible afterwards.
    static void grab(QWidget& w, const QString& name)
    {
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(ausgabeOrdner() + name));
    }
};

// Checks each template in its own mode and in the other one: a customer template must be refused
// as an article file and the reverse, so the identity cells have to tell the two modes apart.
TEST_F(ExcelImportTest, ShippedTemplatesCarryTheIdentityCells)
{
    for (TImportModus m : { ImportKunden, ImportArtikel }) {
        const QString datei = ProgrammOrdner() + QStringLiteral("Import/") + ImportBlatt(m).vorlage;
        QString status;
        EXPECT_EQ(DateiPruefen(m, datei, &status), TDateiPruefung::InOrdnung) << m;
        EXPECT_TRUE(status.isEmpty());
        EXPECT_EQ(DateiPruefen(m == ImportKunden ? ImportArtikel : ImportKunden, datei), TDateiPruefung::FalscheDatei);
    }
    // The letter table has to agree with the computed column names for the whole customer sheet:
    // index 0 is "A", index 25 is "Z" and index 26 is "AA". A missing or swapped entry would move
    // the marks and messages to a wrong column.
    for (int i = 0; i < ExcelKundenSpaltenAnzahl; ++i)
        EXPECT_EQ(QLatin1String(ExcelSpalten[size_t(i)]), desktop::columnLetters(i + 1));
}

// Goes through creating a new import file: the wizard proposes a name, the handler notes it and
// picks another, and the result must pass the same identity check as a chosen workbook. The second
// half tries the editing link with an opener that works and one that does not exist.
TEST_F(ExcelImportTest, CreatedFilesAreCopiesOfTheTemplateAndOpenForEditing)
{
    TFormExcelImport form(ImportArtikel);
    QString vorgeschlagen;
    ui::test::ModalScript modal;
    const QString datei = ProgrammOrdner() + QStringLiteral("Import/Neu.xlsx");
    modal.on(QString::fromLatin1(ui::kSaveFileDialogName), [&](QDialog& d) {
        auto& f = static_cast<QFileDialog&>(d);
        // The proposal has to be read before selectFile replaces it.
        vorgeschlagen = f.selectedFiles().value(0);
        f.selectFile(datei);
        d.accept();
    });
    form.RzURLLabel6Click();
    EXPECT_TRUE(QFileInfo(vorgeschlagen).fileName().startsWith(QStringLiteral("Artikelimport vom ")))
        << vorgeschlagen.toStdString();
    EXPECT_EQ(form.ImportDatei, datei);
    EXPECT_EQ(DateiPruefen(ImportArtikel, datei), TDateiPruefung::InOrdnung);
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("RzURLLabel7"))->isEnabled());

    // the editing link hands the file to the desktop's program; without one it says so
    desktop::setOpener(QStringLiteral("/bin/true"));
    // No message is expected for the first click. The expectation added after the opener was
    // changed belongs to the second click, so the same script covers both.
    ui::test::MessageScript keineMeldung;
    form.RzURLLabel7Click();
    desktop::setOpener(QStringLiteral("/kein/solches/programm"));
    keineMeldung.expect(QStringLiteral("konnte nicht geöffnet werden."), ui::Ok);
    form.RzURLLabel7Click();
    // The opener is set through a free function and not on the form, so it is put back here to
    // keep the broken path from reaching later tests.
    desktop::setOpener({});
}

// Removes the article template and starts the assistant through its outer entry point. One message
// naming the full path must appear, and the modal script must have seen no dialog open.
TEST_F(ExcelImportTest, WithoutItsTemplateTheWizardDoesNotOpen)
{
    ASSERT_TRUE(QFile::remove(ProgrammOrdner() + QStringLiteral("Import/ARTICLETEMP.VLG")));
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Die Importvorlage für Artikeldaten konnte nicht gefunden werden!\r\n\r\n(Datei: ")
            + ProgrammOrdner() + QStringLiteral("Import/ARTICLETEMP.VLG)"),
        ui::Ok);
    ui::test::ModalScript keinDialog;
    ImportAssistentenZeigen(ImportArtikel);
    EXPECT_TRUE(keinDialog.opened().isEmpty());
    // An ASSERT, because first() in the next check needs a non-empty list.
    ASSERT_EQ(meldungen.shown().size(), 1);
    EXPECT_EQ(meldungen.shown().first().caption, QStringLiteral("Keine Importvorlage gefunden..."));
}

// Runs each case twice, once through DateiPruefen directly and once through the wizard's file
// dialog, so that the result code, the message shown and the state of the analysis link are
// checked against each other.
TEST_F(ExcelImportTest, AChosenWorkbookMustBeACurrentImportFileOfItsMode)
{
    // These two files cannot come from the template: one is plain text under a workbook's name,
    // the other a valid workbook whose only sheet has a different name.
    QFile kein(ProgrammOrdner() + QStringLiteral("Import/kein.xlsx"));
    ASSERT_TRUE(kein.open(QIODevice::WriteOnly));
    kein.write("keine Arbeitsmappe");
    kein.close();
    desktop::CellWorkbook ohneBlatt;
    ohneBlatt.addSheet(QStringLiteral("Tabelle1")).setValue(1, 1, QStringLiteral("Allgemein"));
    ASSERT_TRUE(ohneBlatt.save(ProgrammOrdner() + QStringLiteral("Import/ohneBlatt.xlsx")));

    // A1 tells the mode and D2 the layout. With the right A1, "Titel" in D2 is the current layout
    // and "Name 1" an older one, while another text makes it a wrong file. With the article
    // heading in A1 the file is wrong although D2 fits. Cases with empty cell texts use the files
    // made above, and a null message means that the file is accepted silently.
    const struct
    {
        const char* datei;
        QString a1, d2;
        TDateiPruefung erwartet;
        const char* meldung;
    } faelle[] = {
        { "gut.xlsx", QStringLiteral("Allgemein"), QStringLiteral("Titel"), TDateiPruefung::InOrdnung, nullptr },
        { "alt.xlsx", QStringLiteral("Allgemein"), QStringLiteral("Name 1"), TDateiPruefung::AlteVersion,
            "Die MS-Exceldatei wurde aus einer älteren Version erzeugt.\r\nErstellen Sie eine neue Importdatei in "
            "dieser Version und füllen Sie sie mit den Importdaten.\r\nIm Anschluß starten Sie den Import erneut." },
        { "a1.xlsx", QStringLiteral("Artikelgrunddaten"), QStringLiteral("Titel"), TDateiPruefung::FalscheDatei,
            "Die gewählte Datei ist keine Kundenimportdatei!\r\nDie Datei ist nicht verwendbar!" },
        { "d2.xlsx", QStringLiteral("Allgemein"), QStringLiteral("Straße"), TDateiPruefung::FalscheDatei,
            "Die gewählte Datei ist keine Kundenimportdatei!" },
        { "kein.xlsx", {}, {}, TDateiPruefung::NichtLesbar, "nicht öffnen. Sie ist evtl. beschädigt." },
        { "ohneBlatt.xlsx", {}, {}, TDateiPruefung::KeinBlatt,
            "MS-Excel konnte in der Datei das Tabellenblatt Importdaten nicht finden!" },
    };
    for (const auto& f : faelle) {
        const QString name = QLatin1String(f.datei);
        QString datei = ProgrammOrdner() + QStringLiteral("Import/") + name;
        // Building is skipped for the last two cases, since mappe would save a good workbook over
        // the files prepared for them.
        if (!f.a1.isEmpty())
            datei = mappe(ImportKunden, name, { { QStringLiteral("A1"), f.a1 }, { QStringLiteral("D2"), f.d2 } });
        EXPECT_EQ(DateiPruefen(ImportKunden, datei), f.erwartet) << f.datei;

        TFormExcelImport form(ImportKunden);
        ui::test::ModalScript modal;
        modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(datei));
        ui::test::MessageScript meldungen;
        if (f.meldung)
            meldungen.expect(QString::fromUtf8(f.meldung), ui::Ok);
        form.RzURLLabel5Click();
        // The analysis link is enabled just for the accepted workbook. The path of a refused file
        // is still kept in ImportDatei, as the next check shows.
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("RzURLLabel3"))->isEnabled(), f.meldung == nullptr) << f.datei;
        EXPECT_EQ(form.ImportDatei, datei);
    }
}

// Writes a workbook in the old binary format and follows it through choosing, analysis and
// take-over. The wizard announces the format, saves an .xlsx of the same name beside it and goes
// on with that file.
TEST_F(ExcelImportTest, ALegacyWorkbookIsWorkedOnAsXlsxBesideIt)
{
    // xlwt counts rows and columns from 0: (0, 0) is A1 and (1, 3) is D2, the two identity cells;
    // (2, 0) is A3, (2, 4) is E3 with the name and (2, 18) is S3 with the discount.
    const char* schreiber = R"(
import sys, xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet("Importdaten")
ws.write(0, 0, "Allgemein")
ws.write(1, 3, "Titel")
ws.write(2, 0, 0)
ws.write(2, 4, "Altformat GmbH")
ws.write(2, 18, 0.05)
wb.save(sys.argv[1])
)";
    const QString alt = ProgrammOrdner() + QStringLiteral("Import/Alt.xls");
    ausfuehren(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QString::fromUtf8(schreiber), alt });
    TFormExcelImport form(ImportKunden);
    ui::test::ModalScript modal;
    modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(alt));
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Die Datei liegt im älteren Format (.xls) vor."), ui::Ok);
    form.RzURLLabel5Click();
    EXPECT_EQ(form.ImportDatei, ProgrammOrdner() + QStringLiteral("Import/Alt.xlsx"));
    form.RzURLLabel3Click();
    EXPECT_EQ(labelText(form, "LabelSumme"), QStringLiteral("1"));
    // Read from form.ImportDatei and not from the .xls, because the marks are written into the
    // converted file.
    const Zellen z = lesen(form.ImportDatei);
    EXPECT_EQ(z.wert("CD3"), QStringLiteral("anlegen"));
    EXPECT_EQ(z.farbe("E3"), QStringLiteral("FF008000"));
    // number 0 asks for the next number, which is written into A
    EXPECT_GT(z.wert("A3").toInt(), 0);
    form.RzBitBtnUebernehmenClick();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where CUSTNO = ") + z.wert("A3")), 1);
    // The cell holds 0.05. A fraction below 1 is read as a share, so 5 percent is stored.
    EXPECT_EQ(
        zahl(QStringLiteral("select cast(DISCOUNT as integer) from BAS_CUSTOMERS where NAME1 = 'Altformat GmbH'")), 5);
}

// The six-row customer fixture: sheet row, what it holds and what the analysis makes of it.
//   3  no number, discount 0.1, contact 1 as main contact, bank code of eight digits -> anlegen
//   4  number 5001 of an existing customer, contacts 1 and 2, BP 2, BQ 1    -> aktualisieren
//   5  number 6000 (free), BP 3 without contact 3                           -> geändert anlegen
//   6  discount "x"                                                         -> rejected
//   7  number "abc" and BQ 7                                                -> rejected, two messages
//   8  a street of 300 characters                                           -> rejected
class KundenImportTest : public ExcelImportTest
{
protected:
    void SetUp() override
    {
        ExcelImportTest::SetUp();
        // Customer 5001 gets a price list, category, payment terms and two contacts before the
        // import. The sheet names none of the first three, so the take-over test can show that
        // they are kept, while the known contact ids show whether the old contacts were replaced.
        sql(QStringLiteral(
            "insert into SUP_RATELISTS (ID, RATELIST) values (7, 'Händler');\n"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, RATELISTID, CUSTCATEGORY, PAYCONDITIONS, CONTACTIDORD, "
            "BANKACCOUNT) values (90001, 5001, 'Altkunde', 7, 3, 2, 90101, 0);\n"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (90101, 90001, 'Alt Eins');\n"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1) values (90102, 90001, 'Alt Zwei');\n"));
        // Numbers are written as doubles, as a spreadsheet stores them, and texts as strings. S5
        // holds the text "5", which must still be read as a number: row 5 is corrected because of
        // its contact number alone. E is the name, S the discount, AU and BC the first two
        // contacts, BP and BQ the numbers of the main and the delivery contact.
        datei_ = mappe(ImportKunden, QStringLiteral("Kunden.xlsx"),
            { { "E3", QStringLiteral("Neumann GmbH") }, { "H3", QStringLiteral("Hauptstr. 1") },
                { "K3", QStringLiteral("Berlin") }, { "S3", 0.1 }, { "AU3", QStringLiteral("Klein") }, { "BP3", 1.0 },
                { "BS3", QStringLiteral("1234567") }, { "BT3", QStringLiteral("Sparkasse Berlin") },
                { "BU3", QStringLiteral("10050000") }, { "BX3", QStringLiteral("Zeile eins\nZeile zwei") },
                { "A4", 5001.0 }, { "E4", QStringLiteral("Altkunde neu") }, { "S4", 12.5 },
                { "AU4", QStringLiteral("Erster") }, { "BC4", QStringLiteral("Zweiter") }, { "BP4", 2.0 },
                { "BQ4", 1.0 }, { "BS4", QStringLiteral("0000202051") }, { "BU4", QStringLiteral("BYLADEM1001") },
                { "A5", 6000.0 }, { "E5", QStringLiteral("Orange KG") }, { "S5", QStringLiteral("5") }, { "BP5", 3.0 },
                { "E6", QStringLiteral("Falscher Rabatt") }, { "S6", QStringLiteral("x") },
                { "A7", QStringLiteral("abc") }, { "E7", QStringLiteral("Falsche Nummer") }, { "BQ7", 7.0 },
                { "E8", QStringLiteral("Lange Straße") }, { "H8", QString(300, u'x') } });
    }

    // the wizard with the fixture chosen and analysed
    std::unique_ptr<TFormExcelImport> analysiert()
    {
        // Returns the form in the state after the analysis, with its import transaction still
        // open. It stays so until the caller takes over, discards or destroys the form, so the
        // order of calls in the tests decides what reaches the database.
        auto form = std::make_unique<TFormExcelImport>(ImportKunden);
        ui::test::ModalScript modal;
        modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(datei_));
        form->RzURLLabel5Click();
        EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("RzURLLabel3"))->isEnabled());
        form->RzURLLabel3Click();
        return form;
    }

    QString datei_;
};

// Follows the analysis from the counters on the page to the marks in the saved file, reads the
// file with two independent programs, and then closes the form to show that the waiting
// transaction is rolled back.
TEST_F(KundenImportTest, AnalysisMarksEveryRowAndCountsThem)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));
    ui::test::MessageScript keineMeldung;
    auto form = analysiert();
    EXPECT_EQ(form->PageControl->currentWidget()->objectName(), QStringLiteral("ImportProgress"));
    EXPECT_EQ(labelText(*form, "LabelFortschritt"), QStringLiteral("Analyse erfolgreich durchgeführt"));
    // The counters have to add up: 6 rows analysed are 2 clean (3 and 4), 1 corrected (5) and 3
    // rejected (6 to 8). The sum of 3 leaves out the rejected rows and splits into 2 new customers
    // (3 and 5) and 1 updated (4).
    const std::pair<const char*, const char*> zahlen[]
        = { { "LabelAnalysiert", "6" }, { "LabelFehlerfrei", "2" }, { "LabelKorrigiert", "1" }, { "LabelSumme", "3" },
              { "LabelNeu", "2" }, { "LabelAktualisiert", "1" }, { "LabelFehlerhaft", "3" } };
    for (const auto& [name, wert] : zahlen)
        EXPECT_EQ(labelText(*form, name), QLatin1String(wert)) << name;
    EXPECT_EQ(form->AnzahlVerarbeitet, 3);
    // With the transaction waiting, the person has to decide: taking over and discarding are
    // offered, and closing is hidden.
    EXPECT_TRUE(form->ActionUebernehmen->isVisible());
    EXPECT_TRUE(form->ActionVerwerfen->isVisible());
    EXPECT_FALSE(form->ActionSchliessen->isVisible());
    grab(*form, QStringLiteral("Analyse Kunden.png"));
    // nothing is committed while the analysis waits
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
    // Removes the copy of an earlier run, since QFile::copy would refuse to replace it.
    QFile::remove(ausgabeOrdner() + QStringLiteral("Kunden analysiert.xlsx"));
    ASSERT_TRUE(QFile::copy(datei_, ausgabeOrdner() + QStringLiteral("Kunden analysiert.xlsx")));

    const Zellen z = lesen(datei_);
    EXPECT_EQ(z.wert("CD1"), QStringLiteral("bislang keine Datenbankänderungen!"));
    EXPECT_TRUE(z.wert("CD2").endsWith(QStringLiteral(" Importmöglichkeiten")));
    EXPECT_TRUE(z.wert("CE2").endsWith(QStringLiteral(" Analysemeldung")));
    // Expected result text, font colour and beginning of the message for each sheet row. The
    // colours are ARGB with the alpha byte first: FF008000 is green, FFFF8000 orange and FFFF0000
    // red.
    const struct
    {
        int zeile;
        const char* ergebnis;
        const char* farbe;
        const char* meldung;
    } zeilen[] = {
        { 3, "anlegen", "FF008000", "" },
        { 4, "aktualisieren", "FF008000", "" },
        { 5, "geändert anlegen", "FFFF8000",
            "Nummer Hauptansprechpartner bezieht sich auf nicht angegeben Ansprechpartner!" },
        { 6, "FEHLER - wird nicht verarbeitet", "FFFF0000", "Rabatt ungültig" },
        { 7, "FEHLER - wird nicht verarbeitet", "FFFF0000",
            "Kundennummer ungültig, Nummer Kontaktperson Lieferungen kann nur 0, 1, 2 oder 3 sein!" },
        { 8, "FEHLER - wird nicht verarbeitet", "FFFF0000", "Spalte H: Text länger als" },
    };
    for (const auto& r : zeilen) {
        const QByteArray n = QByteArray::number(r.zeile);
        EXPECT_EQ(z.wert("CD" + n), QString::fromUtf8(r.ergebnis)) << r.zeile;
        // Only the beginning is compared, because the message for row 8 goes on after "als" with
        // words the table does not repeat.
        EXPECT_TRUE(z.wert("CE" + n).startsWith(QString::fromUtf8(r.meldung)))
            << r.zeile << z.wert("CE" + n).toStdString();
        // The colour applies to the row as a whole, so cells from the first column to the message
        // column are sampled, filled by the fixture or not.
        for (const char* spalte : { "A", "E", "S", "BP", "CE" })
            EXPECT_EQ(z.farbe(QByteArray(spalte) + n), QLatin1String(r.farbe)) << spalte << r.zeile;
    }
    // Bold marks the cell that caused a correction or rejection, unlike the colour, which runs
    // through the row. Row 7 has two faults and so two bold cells, A7 and BQ7.
    for (const char* fett : { "BP5", "S6", "A7", "BQ7", "H8" })
        EXPECT_TRUE(z.fett(fett)) << fett;
    // Counter-check: a valid discount, a valid contact number, and the name standing in the same
    // row as a bad discount must stay normal.
    for (const char* nichtFett : { "S3", "BP4", "E6" })
        EXPECT_FALSE(z.fett(nichtFett)) << nichtFett;
    // the new customer's number is written into A
    EXPECT_FALSE(z.wert("A3").isEmpty());

    // the status column as a plain reader sees it
    const QString csv = QString::fromUtf8(ausfuehren(
        QStringLiteral("/usr/bin/xlsx2csv"), { QStringLiteral("-n"), QStringLiteral("Importdaten"), datei_ }));
    // The records count from 0, so sheet row 3 is saetze[2]. Splitting at line breaks alone would
    // fail here, because the note in BX3 contains one and would push the later rows down.
    const QList<QStringList> saetze = csvLesen(csv);
    ASSERT_GE(saetze.size(), 8);
    // The column number counts from 1 and the record's index from 0: CD is 3 * 26 + 4 = 82, so its
    // field is at index 81.
    const int cd = desktop::columnNumber(QStringLiteral("CD")) - 1;
    EXPECT_EQ(saetze[0].value(cd), QStringLiteral("bislang keine Datenbankänderungen!"));
    EXPECT_EQ(saetze[2].value(cd), QStringLiteral("anlegen"));
    EXPECT_EQ(saetze[3].value(cd), QStringLiteral("aktualisieren"));
    EXPECT_EQ(saetze[4].value(cd), QStringLiteral("geändert anlegen"));
    EXPECT_EQ(saetze[7].value(cd), QStringLiteral("FEHLER - wird nicht verarbeitet"));
    EXPECT_EQ(
        saetze[2].value(desktop::columnNumber(QStringLiteral("BX")) - 1), QStringLiteral("Zeile eins\nZeile zwei"));

    // closing the window while the analysis waits rolls it back
    form.reset();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
}

// Commits the analysed fixture and checks the result on three sides: the wizard's page, the texts
// rewritten in the workbook, and the stored records. It then chooses the same workbook again to
// test the question about a repeated import with both answers.
TEST_F(KundenImportTest, TakeOverWritesCustomersContactsAndBankAccounts)
{
    ui::test::MessageScript keineMeldung;
    auto form = analysiert();
    form->RzBitBtnUebernehmenClick();
    EXPECT_EQ(labelText(*form, "LabelErgebnis"), QStringLiteral("3 Datensätze erfolgreich verarbeitet!"));
    EXPECT_EQ(form->PageControl->currentWidget()->objectName(), QStringLiteral("StartKunden"));
    // The analysis link is off after a take-over, so the same file cannot be run again without
    // being chosen anew.
    EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("RzURLLabel3"))->isEnabled());
    EXPECT_TRUE(form->ActionSchliessen->isVisible());
    EXPECT_FALSE(form->ActionUebernehmen->isVisible());
    grab(*form, QStringLiteral("Uebernommen Kunden.png"));

    const Zellen z = lesen(datei_);
    // On take-over the planned actions become finished ones: "anlegen" turns into "angelegt" and
    // "aktualisieren" into "aktualisiert", and the headings change along with them. The text of a
    // rejected row stays as it was.
    EXPECT_EQ(z.wert("CD1"), QStringLiteral("Datenbankänderungen durchgeführt!"));
    EXPECT_TRUE(z.wert("CD2").endsWith(QStringLiteral(" Importergebnis")));
    EXPECT_TRUE(z.wert("CE2").endsWith(QStringLiteral(" Meldung")));
    EXPECT_EQ(z.wert("CD3"), QStringLiteral("angelegt"));
    EXPECT_EQ(z.wert("CD4"), QStringLiteral("aktualisiert"));
    EXPECT_EQ(z.wert("CD5"), QStringLiteral("geändert angelegt"));
    EXPECT_EQ(z.wert("CD6"), QStringLiteral("FEHLER - wird nicht verarbeitet"));
    EXPECT_EQ(z.farbe("E5"), QStringLiteral("FFFF8000"));
    // toInt gives 0 for an empty or non-numeric cell. The assertion stops the test there, as the
    // number is put into the queries below.
    const int neueNummer = z.wert("A3").toInt();
    ASSERT_GT(neueNummer, 0);

    // the new customer with its contact, main contact and bank account
    const QString neu = QString::number(neueNummer);
    EXPECT_EQ(text("select NAME1 from BAS_CUSTOMERS where CUSTNO = " + neu), QStringLiteral("Neumann GmbH"));
    // The sheet holds 0.1, which is read as 10 percent; multiplied by 100 for the integer
    // comparison this is 1000.
    EXPECT_EQ(zahl("select cast(DISCOUNT * 100 as integer) from BAS_CUSTOMERS where CUSTNO = " + neu), 1000);
    // The line break of the cell is a single LF and is stored as CR LF.
    EXPECT_EQ(
        text("select NOTES from BAS_CUSTOMERS where CUSTNO = " + neu), QStringLiteral("Zeile eins\r\nZeile zwei"));
    // The fixture gives no separate delivery address for row 3, so name and street are used for it
    // too.
    EXPECT_EQ(text("select DELNAME1 || '|' || DELSTREET from BAS_CUSTOMERS where CUSTNO = " + neu),
        QStringLiteral("Neumann GmbH|Hauptstr. 1"));
    // BP3 holds 1, the position of the contact within the row. The import has to turn it into the
    // id of the contact record it created, which the join follows.
    EXPECT_EQ(text("select K.CONTNAME1 from BAS_CUSTOMERS C join BAS_CUSTOMERS_CONTACTS K on K.ID = C.CONTACTIDORD "
                   "where C.CUSTNO = "
                  + neu),
        QStringLiteral("Klein"));
    // The eight-digit bank code gives operation kind 2. The row names no account holder, so the
    // customer's name is stored there.
    EXPECT_EQ(text("select B.OPERATIONKIND || '|' || B.LABEL || '|' || B.CUSTACCNO || '|' || B.CUSTNAME from "
                   "BAS_CUSTOMERS C join BAS_CUSTOMERS_BANKACCOUNTS B on B.ID = C.BANKACCOUNT where C.CUSTNO = "
                  + neu),
        QStringLiteral("2|Sparkasse Berlin|1234567|Neumann GmbH"));

    // the updated customer keeps its price list, category and terms; its contacts are the row's
    EXPECT_EQ(text("select NAME1 || '|' || RATELISTID || '|' || CUSTCATEGORY || '|' || PAYCONDITIONS || '|' || "
                   "DISCOUNT from BAS_CUSTOMERS where ID = 90001"),
        QStringLiteral("Altkunde neu|7|3|2|12.50"));
    // The contacts are replaced, not added to: two exist afterwards, and the ids 90101 and 90102
    // of the old ones are gone.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_CONTACTS where CUSTID = 90001")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_CONTACTS where ID in (90101, 90102)")), 0);
    // BP4 is 2 and BQ4 is 1, so the main contact is the second one of the row and the delivery
    // contact the first. Using different numbers shows that the two columns are not mixed up.
    EXPECT_EQ(text("select K.CONTNAME1 from BAS_CUSTOMERS C join BAS_CUSTOMERS_CONTACTS K on K.ID = C.CONTACTIDORD "
                   "where C.ID = 90001"),
        QStringLiteral("Zweiter"));
    EXPECT_EQ(text("select K.CONTNAME1 from BAS_CUSTOMERS C join BAS_CUSTOMERS_CONTACTS K on K.ID = C.CONTACTIDDEL "
                   "where C.ID = 90001"),
        QStringLiteral("Erster"));
    // The row gives no contact for invoices, which is stored as 0.
    EXPECT_EQ(zahl(QStringLiteral("select CONTACTIDINV from BAS_CUSTOMERS where ID = 90001")), 0);
    // The bank code of row 4 has letters in it and leads to kind 1, where the eight digits of row
    // 3 led to 2.
    EXPECT_EQ(text("select B.OPERATIONKIND from BAS_CUSTOMERS C join BAS_CUSTOMERS_BANKACCOUNTS B on B.ID = "
                   "C.BANKACCOUNT where C.ID = 90001"),
        QStringLiteral("1"));

    // the corrected row: created under its number without main contact; rejected rows are absent
    EXPECT_EQ(zahl(QStringLiteral("select CONTACTIDORD from BAS_CUSTOMERS where CUSTNO = 6000")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where NAME1 in ('Falscher Rabatt', "
                                  "'Falsche Nummer', 'Lange Straße')")),
        0);

    // choosing the workbook again asks the double-import question; No clears the choice
    TFormExcelImport nochmal(ImportKunden);
    ui::test::ModalScript modal;
    modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(datei_));
    keineMeldung.expect(QStringLiteral("Die Daten in der Importdatei wurden bereits importiert!"), ui::No);
    nochmal.RzURLLabel5Click();
    // Answering No empties the choice completely, whereas a file refused by the identity check
    // keeps its path.
    EXPECT_TRUE(nochmal.ImportDatei.isEmpty());
    EXPECT_EQ(labelText(nochmal, "LabelImportdateiKunden"), QStringLiteral("Importdatei: - keine Datei festgelegt -"));
    EXPECT_FALSE(nochmal.findChild<QLabel*>(QStringLiteral("RzURLLabel3"))->isEnabled());

    // Yes takes it; the rows now name their customers, whose bank accounts are not added again
    keineMeldung.expect(QStringLiteral("Die Daten in der Importdatei wurden bereits importiert!"), ui::Yes);
    modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(datei_));
    nochmal.RzURLLabel5Click();
    EXPECT_EQ(nochmal.ImportDatei, datei_);
    nochmal.RzURLLabel3Click();
    // Three updates and no new customer: A3 now holds the number given in the first run, and 5001
    // and 6000 are both in the database.
    EXPECT_EQ(labelText(nochmal, "LabelAktualisiert"), QStringLiteral("3"));
    nochmal.RzBitBtnUebernehmenClick();
    // One account after two imports of the same row: the second run must recognise the account it
    // already stored. The next check does the same for the customer.
    EXPECT_EQ(zahl("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS B join BAS_CUSTOMERS C on C.ID = B.CUSTID where "
                   "C.CUSTNO = "
                  + neu),
        1);
    EXPECT_EQ(zahl("select count(*) from BAS_CUSTOMERS where CUSTNO = " + neu), 1);
}

// Discards the analysed import and checks that the database is as before while the marks survive
// in a protocol workbook. The file stays chosen, so a second analysis can follow directly and
// shows how it deals with marks left by the first.
TEST_F(KundenImportTest, DiscardRollsBackAndWritesTheProtocol)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));
    ui::test::MessageScript keineMeldung;
    auto form = analysiert();
    form->RzBitBtnAbbrechenClick();
    EXPECT_EQ(labelText(*form, "LabelErgebnis"), QStringLiteral("Keine Datenbank-Änderungen durchgeführt!"));
    EXPECT_EQ(
        labelText(*form, "LabelSchritt3Kunden"), QStringLiteral("Schritt 3: Verarbeitung der Importdatei wiederholen"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
    EXPECT_EQ(text("select NAME1 from BAS_CUSTOMERS where ID = 90001"), QStringLiteral("Altkunde"));
    EXPECT_EQ(form->AnzahlVerarbeitet, 0);
    grab(*form, QStringLiteral("Verworfen Kunden.png"));

    // The protocol lies in the program folder itself, not in Import/. Its heading still says that
    // the database was not changed, which is true after a discard.
    const QString protokoll = ProgrammOrdner() + QStringLiteral("Kundenimport Protokoll.xlsx");
    ASSERT_TRUE(QFile::exists(protokoll));
    const Zellen z = lesen(protokoll);
    EXPECT_EQ(z.wert("CD1"), QStringLiteral("bislang keine Datenbankänderungen!"));
    EXPECT_EQ(z.wert("CD6"), QStringLiteral("FEHLER - wird nicht verarbeitet"));
    QFile::remove(ausgabeOrdner() + QStringLiteral("Kundenimport Protokoll.xlsx"));
    EXPECT_TRUE(QFile::copy(protokoll, ausgabeOrdner() + QStringLiteral("Kundenimport Protokoll.xlsx")));

    // a second analysis appends the messages again and keeps the bold marks
    form->RzURLLabel3Click();
    const Zellen zweite = lesen(datei_);
    // The first message is still in the cell and the second run adds its own after a comma, so the
    // same text stands there twice.
    EXPECT_EQ(zweite.wert("CE6"), QStringLiteral("Rabatt ungültig, Rabatt ungültig"));
    EXPECT_TRUE(zweite.fett("S6"));
    // the number written into A by the first run is used now
    EXPECT_EQ(zweite.wert("CD3"), QStringLiteral("anlegen"));
}

// Cancels by calling the button's handler from a timer, without showing the window. The run must
// go back to the start page with no open transaction, and the workbook must show how far it got.
TEST_F(KundenImportTest, ACancelledRunCommitsNothingAndKeepsItsMarks)
{
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS"));
    ui::test::MessageScript keineMeldung;
    TFormExcelImport form(ImportKunden);
    ui::test::ModalScript modal;
    modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(datei_));
    form.RzURLLabel5Click();
    // the button is pressed while the first row is being processed
    QTimer::singleShot(0, &form, [&form] { form.RzBitBtnImportAbbruchClick(); });
    // This call returns after the run has ended. The zero timer set before it can therefore fire
    // only because the analysis lets events through while it works.
    form.RzURLLabel3Click();
    EXPECT_EQ(form.PageControl->currentWidget()->objectName(), QStringLiteral("StartKunden"));
    // The success text must not appear, because the page would otherwise claim a complete
    // analysis.
    EXPECT_NE(labelText(form, "LabelFortschritt"), QStringLiteral("Analyse erfolgreich durchgeführt"));
    EXPECT_TRUE(form.ActionSchliessen->isVisible());
    EXPECT_FALSE(form.ActionUebernehmen->isVisible());
    EXPECT_FALSE(form.ActionVerwerfen->isVisible());
    EXPECT_FALSE(form.IBOTransactionImport.started());
    EXPECT_EQ(form.AnzahlVerarbeitet, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS")), vorher);
    const Zellen z = lesen(datei_);
    // The row in work when the cancel came is finished and marked; the next one is untouched. The
    // marks are saved although the database changes are rolled back.
    EXPECT_EQ(z.wert("CD3"), QStringLiteral("anlegen"));
    EXPECT_EQ(z.wert("CD4"), QStringLiteral(""));
}

// A cancel given in the progress window while a longer sheet runs, by its button "Verarbeitung
// abbrechen" or by closing the window: the run stops at the next row, and the database keeps
// nothing of it (customers, contacts, bank accounts); the sheet keeps the marks of the rows
// done before the cancel.
TEST_F(KundenImportTest, ACancelInTheProgressWindowStopsTheRunAndKeepsNothing)
{
    // More rows than the run will reach, so that a cancel which comes too late shows up in the
    // counters.
    constexpr int kZeilen = 40;
    QList<QPair<QString, QVariant>> zellen;
    for (int i = 0; i < kZeilen; ++i) {
        // Data starts at row 3, so i = 0 fills row 3 and i = 39 fills row 42. Each row brings a
        // name, a contact and an account number, so that a leftover record in one of the three
        // tables would be noticed.
        const QString z = QString::number(3 + i);
        zellen << QPair<QString, QVariant>(QStringLiteral("E") + z, QStringLiteral("Kunde %1").arg(i))
               << QPair<QString, QVariant>(QStringLiteral("AU") + z, QStringLiteral("Kontakt %1").arg(i))
               << QPair<QString, QVariant>(QStringLiteral("BS") + z, QStringLiteral("%1").arg(700000 + i));
    }
    const QString lang = mappe(ImportKunden, QStringLiteral("Lang.xlsx"), zellen);
    // Packs three counts into one number, so that one comparison covers the three tables: 2
    // customers, 3 contacts and 1 account give 2003001. The parts stay apart as long as contacts
    // and accounts each number below 1000.
    const QString zaehlen = QStringLiteral(
        "select (select count(*) from BAS_CUSTOMERS) * 1000000 + (select count(*) from BAS_CUSTOMERS_CONTACTS) * 1000 "
        "+ (select count(*) from BAS_CUSTOMERS_BANKACCOUNTS) from RDB$DATABASE");
    const int vorher = zahl(zaehlen);
    enum class Weg { Knopf, Schliessen };
    for (Weg weg : { Weg::Knopf, Weg::Schliessen }) {
        // Names the way of cancelling in failure messages, as the checks below are shared by both
        // passes.
        SCOPED_TRACE(weg == Weg::Knopf ? "button" : "close");
        ui::test::MessageScript keineMeldung;
        TFormExcelImport form(ImportKunden);
        ui::test::ModalScript modal;
        modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(lang));
        form.RzURLLabel5Click();
        // The window must be shown, since isVisible() of a child is false while its window is
        // hidden.
        form.show();
        // Visibility has to be noted during the run, because the wizard is back on its start page
        // when the call returns. The flags are checked afterwards.
        bool knopfSichtbar = false, balkenSichtbar = false;
        // the person acts while the first row is shown
        QTimer::singleShot(0, &form, [&] {
            auto* knopf = form.findChild<QAbstractButton*>(QStringLiteral("RzBitBtnImportAbbruch"));
            knopfSichtbar = knopf && knopf->isVisible();
            // The bar's maximum must equal the number of data rows, 40, so that its steps
            // correspond to rows.
            balkenSichtbar = form.ProgressBar->isVisible() && form.ProgressBar->maximum() == kZeilen;
            // If the button is missing, the window is closed instead. The run then still ends, and
            // the failure appears in the check of knopfSichtbar.
            if (weg == Weg::Knopf && knopf)
                knopf->click();
            else
                form.close();
        });
        form.RzURLLabel3Click();
        EXPECT_TRUE(knopfSichtbar);
        EXPECT_TRUE(balkenSichtbar);
        // Exactly one row was analysed, so the run stopped before the second row and not at some
        // later point.
        EXPECT_EQ(labelText(form, "LabelAnalysiert"), QStringLiteral("1"));
        EXPECT_EQ(form.PageControl->currentWidget()->objectName(), QStringLiteral("StartKunden"));
        EXPECT_FALSE(form.IBOTransactionImport.started());
        EXPECT_FALSE(form.ActionUebernehmen->isVisible());
        EXPECT_EQ(zahl(zaehlen), vorher);
        // The workbook is not rebuilt between the passes, so the second one starts with row 3
        // already marked by the first. An empty CD4 shows in both that row 4 was not reached.
        const Zellen z = lesen(lang);
        EXPECT_EQ(z.wert("CD3"), QStringLiteral("anlegen"));
        EXPECT_EQ(z.wert("CD4"), QStringLiteral(""));
        // after the run the window closes as usual
        form.RzBitBtnSchliessenClick();
        // During the run a close request acted as a cancel; now that nothing is running, the
        // window has to close.
        EXPECT_FALSE(form.isVisible());
    }
}

// Covers two runs without a usable row. A sheet without data ends with an error message and no
// open transaction, while a sheet whose rows are all rejected counts as a completed analysis that
// can only be discarded.
TEST_F(KundenImportTest, FailuresStopTheRunAndRollBack)
{
    // no data row: code 4
    const QString leer = mappe(ImportKunden, QStringLiteral("Leer.xlsx"), { { "A3", 5001.0 } });
    // The sheet holds a customer number in A3 and nothing else, which does not make a data row.
    TFormExcelImport form(ImportKunden);
    ui::test::ModalScript modal;
    modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(leer));
    form.RzURLLabel5Click();
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("In der MS-Exceldatei wurden keine Kundendaten gefunden.\r\nStellen Sie sicher, "
                                    "dass die Daten korrekt eingegeben wurden. Eine Anleitung finden Sie in der "
                                    "Datei:\r\n")
            + ProgrammOrdner() + QStringLiteral("Kundenimport Vorlage.xls! Fehlernummer: 4"),
        ui::Ok);
    form.RzURLLabel3Click();
    ASSERT_EQ(meldungen.shown().size(), 1);
    EXPECT_EQ(meldungen.shown().first().caption,
        QStringLiteral("Fehler in Function: ExcelKundenImport in Unit: uFormExcelImport"));
    EXPECT_EQ(form.PageControl->currentWidget()->objectName(), QStringLiteral("StartKunden"));
    EXPECT_FALSE(form.IBOTransactionImport.started());

    // every row rejected: nothing to take over, discarding is offered
    const QString falsch = mappe(ImportKunden, QStringLiteral("Falsch.xlsx"),
        { { "E3", QStringLiteral("Eins") }, { "S3", QStringLiteral("x") } });
    modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(falsch));
    form.RzURLLabel5Click();
    form.RzURLLabel3Click();
    EXPECT_EQ(labelText(form, "LabelFortschritt"), QStringLiteral("Analyse erfolgreich durchgeführt"));
    // Nothing was accepted, so the sum is 0 and taking over is hidden. Discarding is still offered
    // to end the waiting analysis.
    EXPECT_EQ(labelText(form, "LabelSumme"), QStringLiteral("0"));
    EXPECT_FALSE(form.ActionUebernehmen->isVisible());
    EXPECT_TRUE(form.ActionVerwerfen->isVisible());
}

// Two obstacles are put in the way of the same analysed import, one after the other. After each
// refusal the transaction must still be open, so that removing the obstacle and pressing the
// button again is enough and no new analysis is needed.
TEST_F(KundenImportTest, TakeOverIsRefusedWhenANewNumberWasGivenMeanwhileOrTheFileCannotBeMarked)
{
    auto form = analysiert();
    // another workstation commits customer 6000 while the analysis waits
    sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (90050, 6000, 'Anderer');\n"));
    {
        // The script lives in its own block, so its expectation ends before the next attempt
        // begins.
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Die folgenden Nummern wurden inzwischen von einem anderen Benutzer vergeben:"
                                        "\r\n6000"),
            ui::Ok);
        form->RzBitBtnUebernehmenClick();
    }
    // A refusal neither commits nor rolls back: the work stays pending and the button stays
    // available.
    EXPECT_TRUE(form->IBOTransactionImport.started());
    EXPECT_TRUE(form->ActionUebernehmen->isVisible());
    // The one customer counted is the other workstation's; the import's own 6000 is not committed.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where CUSTNO = 6000")), 1);
    EXPECT_EQ(lesen(datei_).wert("CD1"), QStringLiteral("bislang keine Datenbankänderungen!"));
    // Frees the number again, because the next attempt would otherwise stop at the same check and
    // not reach the marking of the file.
    sql(QStringLiteral("delete from BAS_CUSTOMERS where ID = 90050;\n"));

    // the marked copy cannot be written (its place is taken): nothing is committed
    ASSERT_TRUE(QDir().mkpath(UebernahmeKopiePfad(datei_)));
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("konnte nicht als importiert gekennzeichnet werden. Die Daten wurden nicht "
                                        "übernommen."),
            ui::Ok);
        form->RzBitBtnUebernehmenClick();
    }
    // The marked copy is made before the commit, so failing to write it leaves the database
    // unchanged and the transaction open. The other order could leave imported data in a workbook
    // that does not say so.
    EXPECT_TRUE(form->IBOTransactionImport.started());
    EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_CUSTOMERS where ID = 90001")), QStringLiteral("Altkunde"));
    // Removes the directory standing in the copy's place, so that the last attempt can write the
    // file there.
    QDir(UebernahmeKopiePfad(datei_)).removeRecursively();

    // now it goes through
    ui::test::MessageScript keineMeldung;
    form->RzBitBtnUebernehmenClick();
    EXPECT_FALSE(form->IBOTransactionImport.started());
    EXPECT_EQ(text(QStringLiteral("select NAME1 from BAS_CUSTOMERS where ID = 90001")), QStringLiteral("Altkunde neu"));
    // The copy is an intermediate file and must not be left behind after a successful take-over.
    EXPECT_FALSE(QFileInfo::exists(UebernahmeKopiePfad(datei_)));
}

// The article fixture: an existing article with a price for one customer, a price on another
// list and stock settings; an order line of it saved without purchase price.
//   3  ALT-1 updated: VAT empty (option 57 "VAT2"), purchase 1.25, prices 9.90 / 8.50 from 10
//   4  20-character number, new
//   5  21-character number                  -> rejected
//   6  VAT 3                                -> rejected
//   7  price 2 without its quantity         -> rejected, both cells bold
//   8  description empty and a text in E    -> rejected, R holds the later message
//   9  KAT-2 new in the category row 3 made
class ArtikelImportTest : public ExcelImportTest
{
protected:
    void SetUp() override
    {
        ExcelImportTest::SetUp();
        // The three prices differ in one respect each: 80101 is for all customers on the standard
        // list and will be replaced, 80102 belongs to customer 4711, and 80103 to price list 7.
        // The order line has an amount of 4 and a net total of 100 but no purchase price, so its
        // gross profit can be worked out once the import supplies one.
        sql(QStringLiteral(
            "insert into SUP_RATELISTS (ID, RATELIST) values (7, 'Händler');\n"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, STOCKKIND, STOCK_MINIMUM, "
            "REPLACEMENT_DURATION, UNITCODE, DEFAULTPRICE) values (80001, 'ALT-1', 'alt', 1, 2, 5, 30, 0, 6);\n"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, CUSTID, AMOUNT, PRICE, RATELISTID) values "
            "(80101, 80001, -100, 1, 6, 0);\n"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, CUSTID, AMOUNT, PRICE, RATELISTID) values "
            "(80102, 80001, 4711, 1, 4, 0);\n"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, CUSTID, AMOUNT, PRICE, RATELISTID) values "
            "(80103, 80001, -100, 1, 5, 7);\n"
            "insert into MOV_ORDERS (ID, ORDERNO) values (70001, 70001);\n"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD) values "
            "(70101, 70001, 80001, 4, 100);\n"));
        // Sets the standard VAT that rows with an empty column C fall back on. It is a global
        // value and is emptied again in TearDown.
        StandardMwStSatzText = QStringLiteral("VAT2");
        // The numbers in A4 and A5 have 20 and 21 characters, one on each side of the limit. Row 7
        // has a second price in F but no quantity in G, and row 8 lacks its description and has a
        // text where the price belongs. Rows 3 and 9 share a category that does not exist yet.
        datei_ = mappe(ImportArtikel, QStringLiteral("Artikel.xlsx"),
            { { "A3", QStringLiteral("ALT-1") }, { "B3", QStringLiteral("Schraube\nverzinkt") }, { "D3", 1.25 },
                { "E3", 9.9 }, { "F3", 8.5 }, { "G3", 10.0 }, { "J3", QStringLiteral("Kleinteile") },
                { "A4", QStringLiteral("A2345678901234567890") }, { "B4", QStringLiteral("Zwanzig") }, { "C4", 1.0 },
                { "A5", QStringLiteral("A23456789012345678901") }, { "B5", QStringLiteral("Einundzwanzig") },
                { "A6", QStringLiteral("VAT-3") }, { "B6", QStringLiteral("Steuer") }, { "C6", 3.0 },
                { "A7", QStringLiteral("PAAR") }, { "B7", QStringLiteral("Paar") }, { "F7", 9.5 },
                { "A8", QStringLiteral("ZWEI") }, { "E8", QStringLiteral("abc") }, { "A9", QStringLiteral("KAT-2") },
                { "B9", QStringLiteral("Zweite") }, { "J9", QStringLiteral("Kleinteile") } });
    }
    void TearDown() override
    {
        StandardMwStSatzText.clear();
        ExcelImportTest::TearDown();
    }

    QString datei_;
};

// Takes the article fixture through analysis and take-over. The later checks fall into two groups:
// values the sheet names must be replaced, and values it does not name, such as stock settings and
// other price lists, must stay.
TEST_F(ArtikelImportTest, RowsAreCheckedAndTheTakeOverKeepsWhatTheSheetDoesNotName)
{
    TFormExcelImport form(ImportArtikel);
    EXPECT_EQ(form.PageControl->currentWidget()->objectName(), QStringLiteral("StartArtikel"));
    ui::test::ModalScript modal;
    modal.on(QString::fromLatin1(ui::kOpenFileDialogName), dateiWaehlen(datei_));
    ui::test::MessageScript meldungen;
    // Agreeing to the question lets the import recalculate order lines saved without a purchase
    // price, which the last checks of this test depend on.
    meldungen.expect(QStringLiteral("Soll der Rohertrag dieser Vorgänge errechnet werden?"), ui::Yes);
    form.RzURLLabel10Click();
    grab(form, QStringLiteral("Start Artikel.png"));
    form.RzURLLabel8Click();
    EXPECT_EQ(labelText(form, "LabelFortschritt"), QStringLiteral("Analyse erfolgreich durchgeführt"));
    // 7 rows analysed are 3 clean (3, 4 and 9) and 4 rejected (5 to 8). Of the clean ones two are
    // new articles and one, ALT-1, is updated; no row needed a correction.
    const std::pair<const char*, const char*> zahlen[]
        = { { "LabelAnalysiert", "7" }, { "LabelFehlerfrei", "3" }, { "LabelKorrigiert", "0" }, { "LabelSumme", "3" },
              { "LabelNeu", "2" }, { "LabelAktualisiert", "1" }, { "LabelFehlerhaft", "4" } };
    for (const auto& [name, wert] : zahlen)
        EXPECT_EQ(labelText(form, name), QLatin1String(wert)) << name;
    grab(form, QStringLiteral("Analyse Artikel.png"));

    const Zellen z = lesen(datei_);
    // Articles have their result in column Q and their message in R, where customers use CD and
    // CE. The last field names the column expected in bold; null means an accepted row, which also
    // decides between green and red below.
    const struct
    {
        int zeile;
        const char* ergebnis;
        const char* meldung;
        const char* fett;
    } zeilen[] = {
        { 3, "aktualisieren", "", nullptr },
        { 4, "anlegen", "", nullptr },
        { 5, "FEHLER - wird nicht verarbeitet", "Artikelnummer länger als 20 Zeichen", "A" },
        { 6, "FEHLER - wird nicht verarbeitet", "Mehrwertsteuerart ungültig", "C" },
        { 7, "FEHLER - wird nicht verarbeitet",
            "Angabe von VK-Preis 2 erfordert eine Angabe von Mindeststückzahl für VK-Preis 2", "F" },
        { 8, "FEHLER - wird nicht verarbeitet", "VK-Preis ab 1 Stück ungültig", "E" },
        { 9, "anlegen", "", nullptr },
    };
    for (const auto& r : zeilen) {
        const QByteArray n = QByteArray::number(r.zeile);
        EXPECT_EQ(z.wert("Q" + n), QString::fromUtf8(r.ergebnis)) << r.zeile;
        EXPECT_EQ(z.wert("R" + n), QString::fromUtf8(r.meldung)) << r.zeile;
        EXPECT_EQ(z.farbe("A" + n), QLatin1String(r.fett ? "FFFF0000" : "FF008000")) << r.zeile;
        if (r.fett) {
            EXPECT_TRUE(z.fett(QByteArray(r.fett) + n)) << r.zeile;
        }
    }
    // A second price needs its quantity, so the filled F7 and the empty G7 are both marked. The
    // table above has room for one column per row.
    EXPECT_TRUE(z.fett("G7"));
    // Row 8 has two faults, but the message and the bold mark go to the price in E and the empty
    // description stays normal.
    EXPECT_FALSE(z.fett("B8"));

    form.RzBitBtnUebernehmenClick();
    EXPECT_EQ(labelText(form, "LabelErgebnis"), QStringLiteral("3 Datensätze erfolgreich verarbeitet!"));
    EXPECT_EQ(lesen(datei_).wert("Q1"), QStringLiteral("Datenbankänderungen durchgeführt!"));
    QFile::remove(ausgabeOrdner() + QStringLiteral("Artikel übernommen.xlsx"));
    EXPECT_TRUE(QFile::copy(datei_, ausgabeOrdner() + QStringLiteral("Artikel übernommen.xlsx")));

    // the updated article: the sheet's columns, its stock settings kept
    EXPECT_EQ(text("select DESCRIPTION || '|' || VATCODE || '|' || cast(PURCHASEPRICE as numeric(14,2)) || '|' || "
                   "cast(DEFAULTPRICE as numeric(14,2)) || '|' || "
                   "STOCKKIND || '|' || STOCK_MINIMUM || '|' || REPLACEMENT_DURATION from BAS_ARTICLES where ID = "
                   "80001"),
        QStringLiteral("Schraube\r\nverzinkt|2|1.25|9.90|2|5.00|30"));
    // its prices for all customers of the standard list are the sheet's, the others stay
    EXPECT_EQ(text("select list(CUSTID || '/' || RATELISTID || '/' || AMOUNT || '/' || cast(PRICE as numeric(14,2)), ' "
                   "') from "
                   "(select * from BAS_ARTICLES_PRICES where ARTID = 80001 order by RATELISTID, CUSTID, AMOUNT)"),
        QStringLiteral("-100/0/1.00/9.90 -100/0/10.00/8.50 4711/0/1.00/4.00 -100/7/1.00/5.00"));
    // Two rows name the category. The first creates it and the other must find it, although
    // nothing is committed yet.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_ARTCATEGORIES where LABEL = 'Kleinteile'")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(distinct ARTCATEGORY) from BAS_ARTICLES where ARTNO in ('ALT-1', "
                                  "'KAT-2')")),
        1);
    // Two articles that both had category 0 would also count as one distinct value, so the id must
    // be shown to be a real one.
    EXPECT_GT(zahl(QStringLiteral("select ARTCATEGORY from BAS_ARTICLES where ARTNO = 'KAT-2'")), 0);
    // new articles: VAT of the cell or of option 57, the defaults of the rest
    EXPECT_EQ(text("select VATCODE || '|' || STOCKKIND || '|' || REPLACEMENT_DURATION || '|' || UNITCODE from "
                   "BAS_ARTICLES where ARTNO = 'A2345678901234567890'"),
        QStringLiteral("1|0|14|0"));
    // C9 is empty, so the standard "VAT2" applies and gives code 2; the article in row 4 keeps the
    // 1 from its cell.
    EXPECT_EQ(zahl(QStringLiteral("select VATCODE from BAS_ARTICLES where ARTNO = 'KAT-2'")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES where ARTNO in ('A23456789012345678901', "
                                  "'VAT-3', 'PAAR', 'ZWEI')")),
        0);
    // the order line saved without purchase price is calculated with the new one, at cents
    EXPECT_EQ(text("select cast(PURCHASEPRICE as numeric(14,2)) || '|' || cast(TOTALGROSSPROFIT as numeric(14,2)) from "
                   "MOV_ORDERS_POSITIONS where ID = 70101"),
        QStringLiteral("1.25|95.00"));
    // 4 pieces at 1.25 cost 5.00, which leaves 95.00 of the net 100.00. It is the order's only
    // line, so the order itself must be updated to the same profit, 9500 in hundredths.
    EXPECT_EQ(zahl(QStringLiteral("select cast(GROSSPROFIT * 100 as integer) from MOV_ORDERS where ID = 70001")), 9500);
}

// Calls the analysis directly, without the wizard, on cells holding spreadsheet error values. They
// must not be imported as ordinary text, be it in the description, the number or an optional
// column.
TEST_F(ExcelImportTest, ErrorValuesOfTheSpreadsheetRejectTheirRow)
{
    // openpyxl recognises texts such as "#DIV/0!" and stores them as error cells, not as strings,
    // which is why the file is written by a script.
    const char* schreiber = R"(
import sys, shutil, openpyxl
shutil.copy(sys.argv[1], sys.argv[2])
wb = openpyxl.load_workbook(sys.argv[2])
ws = wb["Importdaten"]
ws["A3"] = "ERR-1"
ws["B3"] = "#DIV/0!"
ws["A4"] = "#N/A"
ws["B4"] = "Fehlerhafte Nummer"
ws["A5"] = "ERR-3"
ws["B5"] = "Anmerkung"
ws["K5"] = "#VALUE!"
ws["A6"] = "GUT"
ws["B6"] = "Gut"
wb.save(sys.argv[2])
)";
    const QString datei = ProgrammOrdner() + QStringLiteral("Import/Fehlerwerte.xlsx");
    ausfuehren(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"), QString::fromUtf8(schreiber),
            ProgrammOrdner() + QStringLiteral("Import/ARTICLETEMP.VLG"), datei });
    TImportRueckmeldung r;
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    const TAnalyse a = ImportAnalysieren(ImportArtikel, datei, t, r);
    // Rolled back before the first check, so a failing assertion cannot leave the transaction
    // open. The marks are read from the workbook and do not depend on it.
    t.rollback();
    ASSERT_EQ(a.ergebnis, 1);
    // Rows 3 to 5 are rejected and row 6 is accepted. An error value in A4 therefore does not end
    // the data, or the later rows would be missing from the count.
    EXPECT_EQ(a.zaehler.fehlerhaft, 3);
    EXPECT_EQ(a.zaehler.summe(), 1);
    const Zellen z = lesen(datei);
    EXPECT_EQ(z.wert("R3"), QStringLiteral("Artikelbeschreibung ungültig"));
    EXPECT_TRUE(z.fett("B3"));
    EXPECT_EQ(z.wert("R4"), QStringLiteral("Artikelnummer ungültig"));
    EXPECT_TRUE(z.fett("A4"));
    // Column K is optional, yet an error value in it still rejects the row and is not treated as
    // an empty cell.
    EXPECT_EQ(z.wert("R5"), QStringLiteral("Die Interne Anmerkungen konnte nicht eingelesen werden."));
    EXPECT_EQ(z.wert("Q6"), QStringLiteral("anlegen"));
}

// A formula without its stored value (as openpyxl writes one) refuses its row with a message
// in the message column, in the key column too, where the data would otherwise end there;
// text columns take what the sheet shows (a number format of zeros, a date).
TEST_F(ExcelImportTest, FormulasWithoutValueAndShownTextsOfArticles)
{
    // Strings beginning with "=" become formulas, and openpyxl stores no result for them. A6 is
    // the number 1067 with a format of five zeros, shown as 01067, and L6 is a real date.
    const char* schreiber = R"(
import sys, shutil, datetime, openpyxl
shutil.copy(sys.argv[1], sys.argv[2])
wb = openpyxl.load_workbook(sys.argv[2])
ws = wb["Importdaten"]
ws["A3"] = "F-1"
ws["B3"] = "Preis als Formel"
ws["E3"] = "=2*3"
ws["A4"] = '="K-"&"4"'
ws["B4"] = "Nummer als Formel"
ws["A5"] = "GUT-5"
ws["B5"] = "nach den Formeln"
ws["A6"] = 1067
ws["A6"].number_format = "00000"
ws["B6"] = "Nummer mit Nullen"
ws["L6"] = datetime.date(2024, 1, 15)
wb.save(sys.argv[2])
)";
    const QString datei = ProgrammOrdner() + QStringLiteral("Import/Formeln.xlsx");
    ausfuehren(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"), QString::fromUtf8(schreiber),
            ProgrammOrdner() + QStringLiteral("Import/ARTICLETEMP.VLG"), datei });
    TImportRueckmeldung r;
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    const TAnalyse a = ImportAnalysieren(ImportArtikel, datei, t, r);
    ASSERT_EQ(a.ergebnis, 1);
    // Four rows counted means that the formula in A4 was not taken for the empty cell that ends
    // the data.
    EXPECT_EQ(a.zaehler.analysiert, 4);
    EXPECT_EQ(a.zaehler.fehlerhaft, 2);
    fb::Statement q(DataModuleMain->IB_ConnectionMain, &t);
    // The query runs in the import's own transaction, as the new articles are not committed and
    // would be invisible elsewhere. The list also asks for '1067' and 'F-1', so an article number
    // that lost its zero or a row wrongly accepted would show up in the result.
    q.setSql(QStringLiteral("select list(ARTNO || '=' || coalesce(INDIVIDUAL1, ''), ' ') from (select ARTNO, "
                            "INDIVIDUAL1 from BAS_ARTICLES where ARTNO in ('F-1', 'GUT-5', '01067', '1067') order by "
                            "ARTNO)"));
    q.execute();
    EXPECT_EQ(q.fields(0).asString(), QStringLiteral("01067=15.01.2024 GUT-5="));
    // Comes after the query, since the rollback removes the articles it reads.
    t.rollback();
    const Zellen z = lesen(datei);
    EXPECT_EQ(z.wert("Q3"), QStringLiteral("FEHLER - wird nicht verarbeitet"));
    EXPECT_TRUE(z.wert("R3").startsWith(QStringLiteral("Spalte E: Formel ohne gespeicherten Wert")))
        << z.wert("R3").toStdString();
    EXPECT_TRUE(z.fett("E3"));
    EXPECT_EQ(z.wert("Q4"), QStringLiteral("FEHLER - wird nicht verarbeitet"));
    EXPECT_TRUE(z.wert("R4").startsWith(QStringLiteral("Spalte A: Formel ohne gespeicherten Wert")))
        << z.wert("R4").toStdString();
    EXPECT_EQ(z.wert("Q5"), QStringLiteral("anlegen"));
    EXPECT_EQ(z.wert("Q6"), QStringLiteral("anlegen"));
}

// The discount is a percentage of 0 to 100: -5 and 120 are refused, not stored as -500 %;
// a fraction below 1 is still read as percent. A postcode with the format 00000 keeps its zero.
TEST_F(ExcelImportTest, DiscountsAreRangeCheckedAndPostcodesKeepTheirZeros)
{
    // Filled cell by cell and not through mappe, because the postcode needs a number format
    // besides its value.
    desktop::CellWorkbook wb;
    ASSERT_TRUE(wb.load(ProgrammOrdner() + QStringLiteral("Import/CUSTTEMP.VLG")));
    desktop::CellSheet* s = wb.sheet(QStringLiteral("Importdaten"));
    const struct
    {
        const char* name;
        double rabatt;
    } zeilen[] = { { "Minus Fuenf", -5 }, { "Hundertzwanzig", 120 }, { "Halb", 0.5 }, { "Zwoelf", 12 } };
    // The four rows follow each other from the first data row, so -5 stands in row 3, 120 in row
    // 4, 0.5 in row 5 and 12 in row 6.
    int zeile = kErsteDatenzeile;
    for (const auto& z : zeilen) {
        // Columns count from 1 here: 5 is E with the name, 19 is S with the discount and 10 is J
        // with the postcode.
        s->setValue(zeile, 5, QString::fromLatin1(z.name));
        s->setValue(zeile, 19, z.rabatt);
        s->setValue(zeile, 10, 1067.0);
        s->setNumberFormat(zeile, 10, QStringLiteral("00000"));
        ++zeile;
    }
    const QString datei = ProgrammOrdner() + QStringLiteral("Import/Rabatte.xlsx");
    ASSERT_TRUE(wb.save(datei));
    TImportRueckmeldung r;
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    const TAnalyse a = ImportAnalysieren(ImportKunden, datei, t, r);
    ASSERT_EQ(a.ergebnis, 1);
    EXPECT_EQ(a.zaehler.fehlerhaft, 2);
    fb::Statement q(DataModuleMain->IB_ConnectionMain, &t);
    // Asks for the four names and expects two, so a refused row that was stored after all would be
    // seen. 0.5 is read as 50 percent and 12 as it stands, and the postcode 1067 arrives as 01067,
    // the way the cell shows it.
    q.setSql(QStringLiteral("select list(NAME1 || '=' || cast(DISCOUNT as numeric(9,2)) || '/' || ZIPCODE, ' ') from "
                            "(select NAME1, DISCOUNT, ZIPCODE from BAS_CUSTOMERS where NAME1 in ('Minus Fuenf', "
                            "'Hundertzwanzig', 'Halb', 'Zwoelf') order by NAME1)"));
    q.execute();
    EXPECT_EQ(q.fields(0).asString(), QStringLiteral("Halb=50.00/01067 Zwoelf=12.00/01067"));
    t.rollback();
    const Zellen z = lesen(datei);
    // Both ends of the range give the same message, so too low and too high values are told apart
    // only by their cell.
    EXPECT_EQ(z.wert("CE3"), QStringLiteral("Rabatt ungültig (0 bis 100 %)"));
    EXPECT_EQ(z.wert("CE4"), QStringLiteral("Rabatt ungültig (0 bis 100 %)"));
    EXPECT_EQ(z.wert("CD5"), QStringLiteral("anlegen"));
}

} // namespace
