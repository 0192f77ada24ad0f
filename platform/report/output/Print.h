#pragma once
// Printing a laid-out report: with or without the print dialog, with a progress window
// that can cancel, on a named printer or the default one; the printers installed.
#include "platform/report/layout/RenderedDocument.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace report {

struct PrintOptions
{
    bool dialog = false; // show the print dialog first
    bool progress = false; // show a progress window with "Abbrechen"
    bool printToFile = false; // the dialog offers printing to a file
    int copies = 0; // 0: the copies of the template's page set-up
    QString jobName;
    QString printerName; // empty: the template's printer, else the default printer
};

struct PrintResult
{
    bool dialogAccepted = false; // the dialog was shown and confirmed with OK
    bool printed = false; // every page reached the printer
};

// Prints the document. A cancelled dialog prints nothing (dialogAccepted false); a
// cancelled progress window aborts the job (printed false). A printer that cannot be
// opened throws report::Error.
PrintResult printDocument(const RenderedDocument& doc, const PrintOptions& options);

// a printer as the catalogue knows it
struct PrinterEntry
{
    QString name;
    bool isDefault = false;
    // a printer that writes PDF files (tests, virtual printers): its output file
    QString pdfFile;
};

namespace PrinterCatalog {
// the installed printers (CUPS), or those of a catalogue set by setEntries
QList<PrinterEntry> installed();
QStringList names();
QString defaultPrinter();
std::optional<PrinterEntry> find(const QString& name);
// replaces the system's printers (tests); nullopt returns to them
void setEntries(std::optional<QList<PrinterEntry>> entries);
} // namespace PrinterCatalog

// loads Qt's translations for the print and page set-up dialogs (German: "de")
bool setDialogLanguage(const QLocale& locale);

} // namespace report
