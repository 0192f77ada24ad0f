#pragma once
// The one way a filled report leaves the program: printed with or without the print dialog,
// saved as a PDF file, sent to a fax printer, mailed as a PDF or picture attachment, or
// written as an archive PDF. The PDF resolution, colour depth and document information
// carry over from one output to the next.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace report {
class Report;
}

namespace output {

struct TAusgabeParameter
{
    bool Druckdialog = false; // show the print dialog
    bool Abbruchdialog = false; // show a progress window that can cancel
    bool DruckInDatei = false; // the print dialog offers printing to a file
    std::int16_t Kopien = 1; // kinds 0 and 1
    QString Dokumentname; // job name (0, 1), base of the attachment name (4)
    QString PDFDatei; // 2: proposed file name; 5: the archive PDF's full path
    QString Faxdrucker; // 3: printer to fax through; empty: "Faxprinter" of the settings
    QString MailGeraet; // 4: "PDFFile" or "GraphicFile"
    QString MailEmpfaenger;
    QString MailBetreff;
    bool ArchivQualitaet = false; // 2, 4: the archive resolution and colour depth
};

// the output kinds; any other value outputs nothing
enum TAusgabeArt : std::uint8_t {
    aaDruckenMitDialog = 0,
    aaDrucken = 1,
    aaPDFDatei = 2,
    aaFax = 3,
    aaEMail = 4,
    aaArchivPDF = 5,
};

// what the outputs keep between calls
struct TFO_ReportAusgabeDM
{
    int Aufloesung = 96; // pixels per inch of pictures in PDF files
    int Farbtiefe = 16; // bits
    QStringList Schriftarten; // fonts to embed, from "PDFFonts.txt"
    QString Titel, Ersteller, Autor;
    int DruckdialogBestaetigt = 0;
};
// the instance of the process (null before the first output)
TFO_ReportAusgabeDM* FO_ReportAusgabeDM();

// Creates the output state when missing and resets the record (flags off, one copy, texts
// empty). 1; -1 with the error box when the state cannot be created.
std::int16_t AusgabeparameterInitialisieren(TAusgabeParameter& parameter);

// Outputs the report by kind. 1 when the kind ran to its end (kind 4: only when the mail
// was handed over; −1 when that failed; other kinds: 1 for nothing to do), 0 when nothing
// was output (no report, a dialog cancelled), −1 when the output state cannot be created.
// `Status` is written by kind 0 only: 1 when this call's print dialog was confirmed.
// Errors of the report engine pass to the caller.
std::int16_t ReportAusgeben(report::Report* report, std::uint8_t art, TAusgabeParameter parameter, int& Status);

// The dialog "Fehlende Einstellungen" asking for the fax printer; OK writes "Faxprinter"
// of "System Configuration". 1 after OK, 0 cancelled, −1 on an error.
std::int8_t FaxprinterAbfrageAnzeigen(bool TreiberFehlt);

// The fax printer of the settings ("Faxprinter"), asked for with FaxprinterAbfrageAnzeigen
// when none is set or the one set is not installed; empty when the user cancelled.
QString FaxdruckerErmitteln();

// the outside mail program of mail method 7, in the program folder
inline const QString kMailProgramm = QStringLiteral("EMailVersand");

} // namespace output
