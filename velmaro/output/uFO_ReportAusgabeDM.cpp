/*
 * Sends a finished report to a printer, a PDF file, a fax driver or a mail, depending on the
 * output kind. ReportAusgeben is the entry: it makes sure the shared output state exists, fills in
 * creator and author, and lets the switch render and write. That state, one TFO_ReportAusgabeDM
 * for the whole process, keeps resolution, colour depth and title between calls, so each PDF
 * branch sets them before pdfOptionen reads them. Fax output takes its driver from the settings
 * file and asks the user when the entry is missing or names an unknown printer.
 */
#include "velmaro/output/uFO_ReportAusgabeDM.h"

#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/output/Print.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uAnwendungStarten.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/output/uPortoDienst.h"
#include "velmaro/output/uUN_MAPISendMail.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QStandardPaths>
#include <QStyle>
#include <QTextStream>
#include <QVBoxLayout>

#include <memory>

namespace output {

namespace {

// Returned by reference so that erzeugen can fill the pointer; until that has worked,
// FO_ReportAusgabeDM hands out nullptr.
std::unique_ptr<TFO_ReportAusgabeDM>& instanz()
{
    static std::unique_ptr<TFO_ReportAusgabeDM> dm;
    return dm;
}

// creates the output state on first use; false (after the error box) when it cannot be made
bool erzeugen()
{
    if (instanz())
        return true;
    try {
        // When the constructor throws, the pointer stays empty and the next call tries again.
        instanz() = std::make_unique<TFO_ReportAusgabeDM>();
        return true;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Fehler beim Erzeugen von FO_ReportAusgabeDM!\r\n(") + QString::fromUtf8(e.what())
                + QLatin1Char(')') });
        return false;
    }
}

QString einstellung(const QString& key)
{
    return ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, key);
}

// the resolution and colour depth of the next PDF or pictures; a depth the writer does not
// know leaves the last one
void qualitaet(TFO_ReportAusgabeDM& dm, int dpi, int format)
{
    // The resolution is taken over unchecked, the depth only from the list: (300, 8) sets both,
    // (300, 2) sets 300 and keeps the depth of the previous output.
    dm.Aufloesung = dpi;
    if (format == 1 || format == 4 || format == 8 || format == 16 || format == 24)
        dm.Farbtiefe = format;
}

report::PdfOptions pdfOptionen(const TFO_ReportAusgabeDM& dm)
{
    // The values are passed by position and copied from the state as it is now, so title and
    // quality must be set before this call.
    return { dm.Aufloesung, dm.Farbtiefe, dm.Titel, dm.Ersteller, dm.Autor };
}

QString ohneAnfuehrungszeichen(QString s)
{
    return s.remove(QLatin1Char('"'));
}

// Asks for the fax driver and stores the choice in the settings file while closing. The outcome is
// read from bestaetigt_, not from the modal result, because answering Yes after the close box
// saves as well although the result is still mrCancel.
class TFormFaxprinterAbfrage : public ui::DialogBase
{
public:
    explicit TFormFaxprinterAbfrage(bool treiberFehlt)
    {
        setObjectName(QStringLiteral("FormFaxprinterAbfrage"));
        setWindowTitle(QStringLiteral("Fehlende Einstellungen"));
        auto* ok = actions().add(QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11),
            [this] { setModalResult(mrOk); });
        // mrAbort keeps this button apart from the close box, which arrives as mrCancel: the
        // button leaves without a question, the close box asks about saving.
        auto* abbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
            QKeySequence(Qt::Key_F12), [this] { setModalResult(mrAbort); });
        ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        abbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        auto* v = new QVBoxLayout(clientArea());
        Hinweis = new QLabel(treiberFehlt
                ? QStringLiteral("Der angegebene Fax-Druckertreiber wurde nicht gefunden.\n\rBitte geben Sie einen "
                                 "gültigen Fax-Druckertreiber an.")
                : QStringLiteral(
                    "Um direkt aus der Seitenvorschau faxen zu können, benötigen Sie einen\n\rinstallierten "
                    "Fax-Druckertreiber wie zb. Fritz-Fax, Tobit-Fax oder Faxmaker."),
            this);
        Hinweis->setObjectName(QStringLiteral("LabelHinweis"));
        Hinweis->setText(ui::normalizeLineBreaks(Hinweis->text()));
        v->addWidget(Hinweis);
        auto* gruppe = new QGroupBox(QStringLiteral("Fax-Einstellungen"), this);
        auto* g = new QGridLayout(gruppe);
        g->addWidget(new QLabel(QStringLiteral("Fax-Druckertreiber:"), gruppe), 0, 0);
        ComboBoxFaxdrucker = new QComboBox(gruppe);
        ComboBoxFaxdrucker->setObjectName(QStringLiteral("ComboBoxFaxdrucker"));
        ComboBoxFaxdrucker->setToolTip(QStringLiteral("Der Druckertreiber, über den gefaxt wird"));
        ComboBoxFaxdrucker->addItems(report::PrinterCatalog::names());
        g->addWidget(ComboBoxFaxdrucker, 0, 1);
        g->setColumnStretch(1, 1);
        v->addWidget(gruppe);
        addFooterButton(abbrechen, QStringLiteral("BitBtnAbbrechen"));
        addFooterButton(ok, QStringLiteral("BitBtnOK"), true);
    }

    QLabel* Hinweis = nullptr;
    QComboBox* ComboBoxFaxdrucker = nullptr;

protected:
    void FormCloseQuery(int result, bool& canClose) override
    {
        if (result == mrCancel) {
            // the close box: nothing to keep without a printer, else ask
            if (ComboBoxFaxdrucker->count() == 0)
                return;
            const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
                QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese "
                               "Änderungen speichern?"),
                ui::buttons(ui::Yes, ui::No, ui::Cancel), ui::NoButton, ui::NoButton, this });
            if (antwort == ui::Cancel) {
                canClose = false;
                return;
            }
            if (antwort == ui::No)
                return;
            // Yes is treated like OK from here on: the flag carries the call past the next check
            // although the result is mrCancel.
            bestaetigt_ = true;
        }
        if (result != mrOk && !bestaetigt_)
            return;
        const QString name = ComboBoxFaxdrucker->currentText();
        // Only a name found in the printer catalog is written, so a confirmed dialog always leaves
        // a driver that was installed at that moment.
        if (!report::PrinterCatalog::find(name)) {
            // Takes back the Yes from above. Left set, a later press of Abbrechen would pass the
            // check as if confirmed and run into the validation again.
            bestaetigt_ = false;
            ui::showMessage({ ui::Icon::Warning, windowTitle(),
                QStringLiteral("Bitte wählen Sie einen gültigen Fax-Druckertreiber aus!"), ui::buttons(ui::Ok),
                ui::NoButton, ui::NoButton, this });
            canClose = false;
            return;
        }
        WriteINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, QStringLiteral("Faxprinter"), name);
        bestaetigt_ = true;
    }

public:
    bool bestaetigt_ = false;
};

// the mail of kind 4: 1 handed over, 0 not sent, −1 failed
int mailVersenden(report::Report& report, const TAusgabeParameter& p, TFO_ReportAusgabeDM& dm)
{
    // The attachments are written to a temporary folder first, as the mail routes take file paths.
    // Without a folder nothing is rendered.
    const QString ordner = CreateTempDir();
    if (ordner.isEmpty())
        return -1;
    const TAnwendungsparameter& ap = *Global->Anwendungsparameter;
    // The quality has to be chosen before the files are written, since both the PDF and the
    // picture branch read it from dm.
    if (p.ArchivQualitaet)
        qualitaet(dm, ap.PDF_DPI_Archiv(), ap.PDF_Format_Archiv());
    else
        qualitaet(dm, ap.PDF_DPI_Mail(), ap.PDF_Format_Mail());
    const report::RenderedDocument doc = report.render();
    QStringList anhaenge;
    if (p.MailGeraet == QLatin1String("PDFFile")) {
        const QString datei = ordner + QLatin1Char('/') + p.Dokumentname + QStringLiteral(".pdf");
        // Set before pdfOptionen copies it: a document named Rechnung gets the title Rechnung.pdf.
        dm.Titel = QFileInfo(datei).fileName();
        report::writePdf(doc, datei, pdfOptionen(dm));
        anhaenge << datei;
    } else if (p.MailGeraet == QLatin1String("GraphicFile")) {
        // one picture a page, attached in page order
        dm.Titel = p.Dokumentname + QStringLiteral("_Seite_.jpg");
        anhaenge = report::writePageImages(
            doc, ordner, p.Dokumentname + QStringLiteral("_Seite_"), QStringLiteral("jpg"), dm.Aufloesung);
    } else {
        return 0; // a device nobody writes
    }

    const QString firma = einstellung(QStringLiteral("CompanyName"));
    const short art = ap.EMailArt();
    switch (art) {
    case 1:
        // The two MAPI calls report success differently: this one with 1, SendEMailByMAPI below
        // with 0. Both are mapped to 1 for handed over and -1 for failed.
        return SendMailMAPI(p.MailBetreff, QString(), firma, 0, p.MailEmpfaenger, p.MailEmpfaenger, anhaenge, true) == 1
            ? 1
            : -1;
    case 2:
    case 3:
    case 4:
    case 5:
        ui::showMessage({ ui::Icon::None, QString(),
            QStringLiteral("Email-Art ") + QString::number(art) + QStringLiteral(" nicht integriert") });
        return 0;
    case 6: {
        // The display names run parallel to anhaenge, one file name without its folder for each
        // path, in the same order.
        QStringList namen;
        for (const QString& a : anhaenge)
            namen << QFileInfo(a).fileName();
        return SendEMailByMAPI(firma, QString(), p.MailBetreff, QString(), { p.MailEmpfaenger }, anhaenge, namen, true,
                   false, false, 64)
                == 0
            ? 1
            : -1;
    }
    case 7: {
        // an argument list, never a shell; no argument carries a quote character
        const QString programm = QDir(TPfade::GetFrontendPath()).filePath(kMailProgramm);
        // Position gives each argument its meaning, so the order must stay. A subject like Angebot
        // "Nord" is passed as Angebot Nord, and value(0) gives an empty string when there is no
        // attachment.
        const QStringList argumente { ohneAnfuehrungszeichen(p.MailBetreff), QStringLiteral(" "),
            ohneAnfuehrungszeichen(p.MailEmpfaenger), ohneAnfuehrungszeichen(anhaenge.value(0)) };
        // Remains -1 when the start throws; otherwise exit code 0 of the program counts as handed
        // over and any other as failed.
        int ergebnis = -1;
        {
            const ui::WaitCursor sanduhr;
            try {
                ergebnis = StarteAnwendungUndWarte(programm, argumente) == 0 ? 1 : -1;
            } catch (const std::exception& e) {
                ui::showMessage({ ui::Icon::Error, QStringLiteral("Email-Fehler..."), QString::fromUtf8(e.what()) });
            }
        }
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        return ergebnis;
    }
    default:
        return 0;
    }
}

} // namespace

TFO_ReportAusgabeDM* FO_ReportAusgabeDM()
{
    return instanz().get();
}

// Gives 1 with all parameters back at their defaults, or -1 with the caller's structure untouched
// when the output state cannot be created.
std::int16_t AusgabeparameterInitialisieren(TAusgabeParameter& parameter)
{
    if (!erzeugen())
        return -1;
    parameter = TAusgabeParameter();
    return 1;
}

// Returns 1 when the branch ran through, 0 when there was nothing to put out (no report, save
// dialog cancelled, no fax driver) and -1 when the output state is missing; mail passes on its own
// result. Status is written only by printing with the dialog, so callers must not read it after
// other kinds.
std::int16_t ReportAusgeben(report::Report* report, std::uint8_t art, TAusgabeParameter p, int& Status)
{
    const ui::WaitCursor sanduhr; // restores the cursor the call found, on every path
    if (!erzeugen())
        return -1;
    if (!report)
        return 0;
    TFO_ReportAusgabeDM& dm = *instanz();

    // the fonts to embed, when the workstation names them
    QFile fonts(QDir(TPfade::GetFrontendPath()).filePath(QStringLiteral("Settings/PDFFonts.txt")));
    // Without a readable file the font list of the previous call stays; with one it is replaced,
    // blank lines skipped.
    if (fonts.open(QIODevice::ReadOnly | QIODevice::Text)) {
        dm.Schriftarten.clear();
        QTextStream in(&fonts);
        while (!in.atEnd()) {
            const QString zeile = in.readLine().trimmed();
            if (!zeile.isEmpty())
                dm.Schriftarten << zeile;
        }
    }
    dm.Ersteller = Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameLang : QString();
    dm.Autor = AktuellerBenutzerAnzeigename;

    // Shared by the print and fax branches. Copies and job name are added only for printing, the
    // printer name only for fax.
    report::PrintOptions druck;
    druck.dialog = p.Druckdialog;
    druck.progress = p.Abbruchdialog;
    druck.printToFile = p.DruckInDatei;
    const TAnwendungsparameter& ap = *Global->Anwendungsparameter;

    switch (art) {
    case aaDruckenMitDialog: {
        // The state outlives the call, so an acceptance from an earlier print run has to be
        // cleared first.
        dm.DruckdialogBestaetigt = 0;
        druck.copies = p.Kopien;
        druck.jobName = p.Dokumentname;
        const report::PrintResult r = report::printDocument(report->render(), druck);
        if (r.dialogAccepted)
            dm.DruckdialogBestaetigt = 1;
        // the next print run asks again for a sample or a paid postage mark
        if (PortoDienst().DruckenMitDialog)
            PortoDienst().DruckenMitDialog();
        // Declining the print dialog still returns 1; only Status tells the caller, with 1 for
        // accepted and 0 for declined.
        Status = dm.DruckdialogBestaetigt;
        break;
    }
    case aaDrucken:
        druck.copies = p.Kopien;
        druck.jobName = p.Dokumentname;
        report::printDocument(report->render(), druck);
        break;
    case aaPDFDatei: {
        const QString datei = ui::saveFileName({ QStringLiteral("PDF-Datei speichern unter..."),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), p.PDFDatei,
            { QStringLiteral("Adobe PDF-Dateien (*.pdf)") }, QStringLiteral("pdf"), true });
        // An empty name means the user left the save dialog, so the report is not even rendered.
        if (datei.isEmpty())
            return 0;
        dm.Titel = QFileInfo(datei).fileName();
        if (p.ArchivQualitaet)
            qualitaet(dm, ap.PDF_DPI_Archiv(), ap.PDF_Format_Archiv());
        else
            qualitaet(dm, ap.PDF_DPI_Export(), ap.PDF_Format_Export());
        report::writePdf(report->render(), datei, pdfOptionen(dm));
        break;
    }
    case aaFax: {
        // a driver the caller names is used as it stands
        const QString treiber = p.Faxdrucker.isEmpty() ? FaxdruckerErmitteln() : p.Faxdrucker;
        if (treiber.isEmpty())
            return 0;
        druck.printerName = treiber;
        report::printDocument(report->render(), druck);
        break;
    }
    case aaEMail:
        return std::int16_t(mailVersenden(*report, p, dm));
    // Writes straight to the path given in PDFDatei, without a save dialog and in archive quality
    // whatever ArchivQualitaet says.
    case aaArchivPDF:
        dm.Titel = QFileInfo(p.PDFDatei).fileName();
        qualitaet(dm, ap.PDF_DPI_Archiv(), ap.PDF_Format_Archiv());
        report::writePdf(report->render(), p.PDFDatei, pdfOptionen(dm));
        break;
    default:
        break;
    }
    return 1;
}

// Finds the driver in up to two rounds: a missing entry brings up the dialog, and a name the
// catalog does not know brings it up again with the other hint. An empty result means the user did
// not confirm or the dialog failed.
QString FaxdruckerErmitteln()
{
    QString treiber = einstellung(QStringLiteral("Faxprinter"));
    if (treiber.isEmpty()) {
        if (FaxprinterAbfrageAnzeigen(false) < 1)
            return QString();
        // The dialog hands back no name but writes it to the settings file, so the entry is read
        // again.
        treiber = einstellung(QStringLiteral("Faxprinter"));
    }
    if (!report::PrinterCatalog::find(treiber)) {
        if (FaxprinterAbfrageAnzeigen(true) < 1)
            return QString();
        treiber = einstellung(QStringLiteral("Faxprinter"));
    }
    return treiber;
}

std::int8_t FaxprinterAbfrageAnzeigen(bool TreiberFehlt)
{
    const ui::WaitCursor sanduhr;
    std::int8_t ergebnis = -1;
    try {
        TFormFaxprinterAbfrage f(TreiberFehlt);
        // The wait cursor is meant for building the dialog; while it is open the user needs the
        // normal pointer.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        ui::execModal(f);
        // Gives 1 for a stored driver, 0 for a dialog left without one and -1 after an exception;
        // FaxdruckerErmitteln treats everything below 1 as no driver.
        ergebnis = f.bestaetigt_ ? 1 : 0;
    } catch (const std::exception&) {
        ergebnis = -1;
    }
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    return ergebnis;
}

} // namespace output
