/*
 * Exports the rows of stored query definitions to files. Both entry points go through exportieren,
 * which turns the menu text into a definition name, runs the query in an ExportLauf and hands the
 * finished table to a function that asks for the target and writes it. DatenExportIBO offers
 * separated, fixed-length and dBase files in a save dialog; DatenExport uses its own form for xlsx
 * and CSV and can keep its options beside the definition. Results are passed through as 1, 0 or
 * -1, and a failure has already been shown to the user when -1 comes back. The main data module
 * must exist before either is called.
 */
#include "velmaro/interchange/export/uDatenExport.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Cp1252.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/contextmenus/uFormEingabeParameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/export/uFormDatenExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

#include <exception>
#include <memory>

namespace {

const QString FehlerTitel = QStringLiteral("Fehler...");

void fehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, FehlerTitel, text, ui::buttons(ui::Ok) });
}

void allgemeinerFehler(const char* routine, const QString& text)
{
    fehler(QStringLiteral("In der Funktion uDataModuleImportRoutinen.") + QString::fromLatin1(routine)
        + QStringLiteral(" ist ein Fehler aufgetreten!\r\nMeldung: ") + text);
}

// One run of a definition: the query in a read-only transaction of its own on the main
// connection, closed, unprepared and ended however the run ends.
class ExportLauf
{
public:
    ExportLauf()
        : lesen(DataModuleMain->IB_ConnectionMain)
        , abfrage(DataModuleMain->IB_ConnectionMain, &lesen)
    {
        // Set before anything is prepared, so the query runs read-only from its first statement
        // on.
        lesen.setReadOnly(true);
        abfrage.setReadOnly(true);
    }
    ~ExportLauf()
    {
        // An exception leaving a destructor would end the program, above all while another one is
        // already on its way, so errors in the clean-up stop here. The query is closed and
        // unprepared before its transaction ends.
        try {
            abfrage.close();
            abfrage.unprepare();
            if (lesen.started())
                lesen.rollback();
        } catch (...) { // a read-only transaction holds nothing that could be lost
        }
    }
    // Not copyable, because abfrage is bound to the address of lesen in the same object.
    ExportLauf(const ExportLauf&) = delete;
    ExportLauf& operator=(const ExportLauf&) = delete;

    // The order of these two matters: abfrage receives a pointer to lesen, so lesen must be
    // constructed first and destroyed last.
    fb::Transaction lesen;
    fb::Query abfrage;
};

// The text of a definition file: UTF-8 when it is, else Windows-1252 as older files are.
QString definitionsText(const QByteArray& bytes)
{
    return rtl::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : rtl::fromCp1252(bytes);
}

// Loads, checks and prepares the definition, asks its parameters and reads all rows.
// 1 with the rows in tabelle, 0 cancelled, -1 failed (the message was shown).
int definitionAusfuehren(const QString& name, ExportLauf& lauf, TExportTabelle& tabelle)
{
    const QString datei = ExportDefinitionsOrdner() + name + QStringLiteral(".edd");
    // The checks run from left to right, so opening is tried only for a non-empty name that leads
    // to a regular file; a folder of that name is refused.
    QFile f(datei);
    // the name is a file name of the folder, never a path
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !QFileInfo(datei).isFile()
        || !f.open(QIODevice::ReadOnly)) {
        fehler(QStringLiteral(
            "Die Exportdefinitionsdatei ist fehlerhaft oder nicht vorhanden. Daten können nicht exportiert werden."));
        return -1;
    }
    ui::WaitCursor sanduhr;
    // The file holds nothing but the SQL text, which is passed on without its surrounding blanks
    // and line ends.
    lauf.abfrage.setSql(definitionsText(f.readAll()).trimmed());
    try {
        // Has to come before the next steps: the kind of statement and its parameters are asked
        // for only after a successful prepare.
        lauf.abfrage.prepare();
    } catch (const fb::Error&) {
        fehler(QStringLiteral("Die SQL-Anweisung ist fehlerhaft. Daten können nicht exportiert werden."));
        return -1;
    }
    // only a query runs; a statement that changes data is refused before it executes
    if (!lauf.abfrage.isSelect()) {
        fehler(QStringLiteral("Die Exportdefinition enthält keine Abfrage (SELECT). Anweisungen, die Daten ändern, "
                              "werden nicht ausgeführt. Daten können nicht exportiert werden."));
        return -1;
    }
    try {
        // Parameters are asked one after the other in their order in the statement. Declining one
        // cancels the whole run with 0 and no error message.
        for (int i = 0; i < lauf.abfrage.paramCount(); ++i)
            if (!FuelleParameter(lauf.abfrage, i, QString(), 0))
                return 0;
    } catch (const std::exception&) {
        fehler(QStringLiteral(
            "Die die eingegebenen Parameterwerte sind fehlerhaft. Daten können nicht exportiert werden."));
        return -1;
    }
    try {
        lauf.abfrage.open();
        // The rows are taken into a table of their own, so the writers work without the query.
        tabelle = ExportTabelleAusAbfrage(lauf.abfrage);
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Datenquelle konnte nicht geöffnet werden. Fehler: \n\r") + QString::fromUtf8(e.what()));
        return -1;
    }
    return 1;
}

QString ordnerMitTrenner(QString o)
{
    // An empty folder stays empty instead of becoming "/", because the caller tests for empty to
    // choose its fallback.
    if (!o.isEmpty() && !o.endsWith(QLatin1Char('/')))
        o += QLatin1Char('/');
    return o;
}

// Runs the definition named by the menu entry (its "&" dropped) and hands its name and rows
// to schreiben; an exception on the way is the routine's error. 1 done, 0 cancelled, -1 failed.
template<class Schreiben> int exportieren(const QString& menuName, const char* routine, Schreiben schreiben)
{
    QString name = menuName;
    // The "&" marks the shortcut letter of a menu entry and is not part of the file name:
    // "&Umsatz" leads to Umsatz.edd.
    name.remove(QLatin1Char('&'));
    try {
        // Lives until schreiben has returned, so the query and its transaction are released only
        // after the dialog and the writing of the file.
        ExportLauf lauf;
        TExportTabelle tabelle;
        const int r = definitionAusfuehren(name, lauf, tabelle);
        // Cancelled and failed runs go back unchanged; any message has been shown by then, so none
        // is added.
        if (r != 1)
            return r;
        return schreiben(name, tabelle);
    } catch (const std::exception& e) {
        allgemeinerFehler(routine, QString::fromUtf8(e.what()));
        return -1;
    }
}

// the end of a written file: the routine's error, or the message that it was exported
int exportErgebnis(const char* routine, bool ok, const QString& grund)
{
    if (!ok) {
        allgemeinerFehler(routine, grund);
        return -1;
    }
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Information..."),
        QStringLiteral("Datei wurde erfolgreich exportiert!"), ui::buttons(ui::Ok) });
    return 1;
}

} // namespace

QString ExportDefinitionsOrdner()
{
    QString berichte = Global && Global->Pfade ? ordnerMitTrenner(Global->Pfade->Reports) : QString();
    // before the settings are read the reports folder is the one beside the program
    if (berichte.isEmpty())
        berichte = ProgrammOrdner() + QStringLiteral("Reports/");
    // Each client database has its own definitions: number 3 reads from the folder 3/ExportDefs/
    // below the reports folder.
    return berichte + QString::number(AktuelleDatenbankNummer) + QStringLiteral("/ExportDefs/");
}

TDatenExportDienste& DatenExportDienste()
{
    // One shared object for the whole program, so a hook set on it once applies to later exports
    // too.
    static TDatenExportDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(DatenExportDienste,
    { QStringLiteral("DesktopOrdner"), QStringLiteral("empty: the desktop folder") },
    { QStringLiteral("DokumenteOrdner"), QStringLiteral("empty: the documents folder") })

int DatenExportIBO(const QString& menuName)
{
    return exportieren(menuName, "DatenExportIBO", [](const QString& name, const TExportTabelle& tabelle) {
        // The order is part of the logic: position plus 1 is cast to TExportDateiformat below, so
        // a new or moved entry must match that enum.
        const QStringList filter = { QStringLiteral("ASCII-Datei getrennt (*.txt)"),
            QStringLiteral("ASCII-Datei feste Länge (*.txt)"), QStringLiteral("dbase-Datei (*.dbf)") };
        const auto& d = DatenExportDienste();
        ui::FileRequest frage;
        frage.caption = QStringLiteral("Daten exportieren");
        frage.folder
            = d.DesktopOrdner ? d.DesktopOrdner() : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        frage.fileName = name + QStringLiteral(".txt");
        frage.filters = filter;
        frage.overwritePrompt = true;
        QString gewaehlt;
        // The dialog reports the chosen filter through this pointer, so gewaehlt has to live until
        // saveFileName has returned.
        frage.selectedFilter = &gewaehlt;
        const QString datei = ui::saveFileName(frage);
        // An empty name means the dialog was cancelled; that counts as 0 and shows no message.
        if (datei.isEmpty())
            return 0;

        const TExportFormat format; // ";" and "," decimals, German dates, heading, CR LF
        QString grund;
        bool ok = false;
        {
            // The block ends the hourglass before exportErgebnis shows its message.
            ui::WaitCursor sanduhr;
            // A filter text that is not in the list gives -1 + 1 = 0, which falls to the default
            // and writes a separated file.
            switch (TExportDateiformat(filter.indexOf(gewaehlt) + 1)) {
            case TExportDateiformat::FesteLaenge:
                ok = SchreibeFesteLaenge(tabelle, datei, format, grund);
                break;
            case TExportDateiformat::DBase:
                ok = SchreibeDBase(tabelle, datei, format, grund);
                break;
            default:
                ok = SchreibeGetrennt(tabelle, datei, format, grund);
                break;
            }
        }
        return exportErgebnis("DatenExportIBO", ok, grund);
    });
}

int DatenExport(const QString& menuName)
{
    return exportieren(menuName, "DatenExport", [](const QString& name, const TExportTabelle& tabelle) {
        const QString cfg = ExportDefinitionsOrdner() + name + QStringLiteral(".cfg");
        // The options file decides both ways: only when it is there are options loaded, and only
        // then are they saved again. This routine does not create a first one.
        const bool mitOptionen = QFileInfo(cfg).isFile();
        TFormDatenExport dialog(ui::mainWindow());
        dialog.LabelZeilen->setText(QStringLiteral("%1 Datensätze aus \"%2\"").arg(tabelle.zeilen.size()).arg(name));
        if (mitOptionen) {
            dialog.OptionenLaden(cfg);
        } else {
            const auto& d = DatenExportDienste();
            const QString ordner = d.DokumenteOrdner ? d.DokumenteOrdner() : TWindowsSystem::GetSpecialFolderPath();
            dialog.EditDatei->setText(QDir(ordner).filePath(QStringLiteral("Export.xlsx")));
        }
        // Leaving the dialog without Ok returns 1, saves no options and writes no file.
        if (ui::execModal(dialog) != ui::DialogBase::mrOk)
            return 1;
        // Saved before the export itself, so the choices are kept even when there are no rows or
        // writing fails. A failed save is reported, but the export goes on.
        if (mitOptionen && !dialog.OptionenSpeichern(cfg))
            fehler(QStringLiteral("Die Exporteinstellungen konnten nicht in %1 gespeichert werden.").arg(cfg));
        // Tested only after the dialog, whose label has already shown the count of 0. No file is
        // made or replaced.
        if (tabelle.zeilen.empty()) {
            ui::showMessage({ ui::Icon::Information, QStringLiteral("Information..."),
                QStringLiteral("Die Abfrage liefert keine Daten. Es wurde keine Datei geschrieben."),
                ui::buttons(ui::Ok) });
            return 1;
        }
        QString grund;
        bool ok = false;
        {
            ui::WaitCursor sanduhr;
            // Any choice other than xlsx is written as CSV. Both writers put the reason of a
            // failure into grund for the message below.
            ok = dialog.GewaehltesFormat() == TFormDatenExport::FormatXlsx
                ? SchreibeXlsx(tabelle, dialog.Datei(), dialog.ExportFormat(), grund)
                : SchreibeCsv(tabelle, dialog.Datei(), dialog.ExportFormat(), grund);
        }
        return exportErgebnis("DatenExport", ok, grund);
    });
}
