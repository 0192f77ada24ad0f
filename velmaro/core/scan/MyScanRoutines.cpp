/*
 * Turns one page from the workstation's scanner into a PNG file. Execute is the whole path: it
 * looks for a scanner, loads the settings, lets the scan dialog change the request where that is
 * shown, scans, settles the name with ScanZielDatei and, where needed, the save dialog, then
 * writes. The page travels in bild_, which OnAcquire fills; a null bild_ means that there is
 * nothing to write. The caller sets Dateiname on the shared object before each Execute, since
 * every exit clears it.
 */
#include "velmaro/core/scan/MyScanRoutines.h"

#include "platform/desktop/Scanner.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/scan/uFormScannen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>

namespace {

const QString kGrundname = QStringLiteral("Neue Scannerdatei");

// the first "Neue Scannerdatei (n).png" of the folder that does not exist, n from 2
QString ersteFreieNummer(const QString& ordner)
{
    // The count has no upper limit and stops at the first gap: with numbers 2 and 4 taken it
    // returns 3. The name is only looked up here, no file is created.
    for (int n = 2;; ++n) {
        const QString datei = QDir(ordner).filePath(QStringLiteral("%1 (%2).png").arg(kGrundname).arg(n));
        if (!QFileInfo::exists(datei))
            return datei;
    }
}

} // namespace

TScanZiel ScanZielDatei(const QString& name, const QString& ordner)
{
    TScanZiel ziel;
    if (!name.isEmpty()) {
        ziel.Datei = name;
        // suffix() is the part after the last dot, so "x.bmp" becomes "x.bmp.png" and "X.PNG"
        // stays as it is.
        if (QFileInfo(name).suffix().toLower() != QLatin1String("png"))
            ziel.Datei += QStringLiteral(".png");
    } else {
        ziel.NachNameFragen = true;
        ziel.Datei = QDir(ordner).filePath(kGrundname + QStringLiteral(".png"));
        if (QFileInfo::exists(ziel.Datei))
            ziel.Datei = ersteFreieNummer(ordner);
    }
    // Concerns mainly a name the caller gave, as the proposal above was already picked as free.
    // The replacement takes the base name, not the caller's: an existing "vorhanden.png" leads to
    // "Neue Scannerdatei (2).png" in the same folder if that is free.
    if (QFileInfo::exists(ziel.Datei)) {
        const QString ordnerDerDatei = QFileInfo(ziel.Datei).absolutePath();
        if (QDir(ordnerDerDatei).exists())
            ziel.Datei = ersteFreieNummer(ordnerDerDatei);
        else
            ziel.NachNameFragen = true;
    }
    return ziel;
}

// --- the scanner object ---------------------------------------------------------------

namespace {

void fehlerMeldung(const QString& text, const QString& caption, QWidget* parent)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = caption;
    r.text = text;
    r.parent = parent;
    ui::showMessage(r);
}

void keinScannerMeldung(QWidget* parent)
{
    fehlerMeldung(QStringLiteral("An Ihrem Computer konnte kein angeschlossener Scanner gefunden werden."),
        QStringLiteral("Scanner nicht gefunden..."), parent);
}

// Dots per inch divided by this give dots per metre, the unit QImage stores: 150 dpi becomes 5906.
constexpr double ZollInMetern = 0.0254;

// enables the caller's control again when it goes out of scope, also when an exception passes
class GesperrtesSteuerelement
{
public:
    explicit GesperrtesSteuerelement(QWidget* control)
        : control_(control)
    {
        if (control_)
            control_->setEnabled(false);
    }
    ~GesperrtesSteuerelement()
    {
        if (control_)
            control_->setEnabled(true);
    }
    GesperrtesSteuerelement(const GesperrtesSteuerelement&) = delete;
    GesperrtesSteuerelement& operator=(const GesperrtesSteuerelement&) = delete;

private:
    // A guarded pointer, which turns null if the widget is destroyed during the scan, so the
    // destructor then leaves it alone.
    QPointer<QWidget> control_;
};

} // namespace

void TMorvikScanner::LadeEinstellungen()
{
    // Without a settings object the fields keep their present values, so their defaults or an
    // earlier choice stay in force.
    if (!Global || !Global->ScannerStandardEinstellungen)
        return;
    const TScannerStandardEinstellungen& s = *Global->ScannerStandardEinstellungen;
    ZeigeScanDialog = s.ZeigeScanDialog();
    Bildtyp = int(s.Bildtyp());
    DPI_X = s.DPI_X();
    DPI_Y = s.DPI_Y();
    BildInvertieren = s.BildInvertieren();
    Geraet = s.Geraet();
}

void TMorvikScanner::OnAcquire(const QImage& bild, int dpiX, int dpiY)
{
    bild_ = bild;
    // A resolution of 0 or less is taken as unknown and leaves the value the image brought along.
    if (dpiX > 0)
        bild_.setDotsPerMeterX(qRound(dpiX / ZollInMetern));
    if (dpiY > 0)
        bild_.setDotsPerMeterY(qRound(dpiY / ZollInMetern));
}

bool TMorvikScanner::ScannerAuswaehlen()
{
    QString fehler;
    const QList<desktop::ScanDevice> geraete = desktop::scanDevices(&fehler);
    if (geraete.isEmpty()) {
        keinScannerMeldung(nullptr);
        return false;
    }
    LadeEinstellungen();
    TFormScannen form(geraete, true);
    form.SetGeraet(Geraet);
    if (ui::execModal(form) != ui::DialogBase::mrOk)
        return false;
    // The choice must reach the settings object as well, because the next LadeEinstellungen
    // overwrites the field from there.
    Geraet = form.Geraet();
    if (Global && Global->ScannerStandardEinstellungen)
        Global->ScannerStandardEinstellungen->SetGeraet(Geraet);
    return true;
}

bool TMorvikScanner::Execute(QWidget* control, bool dialogZeigen)
{
    ui::WaitCursor warten;
    bool ergebnis = true;
    // the target name and the ask-for-name mark belong to this one scan
    const auto aufraeumen = qScopeGuard([this] {
        // Runs on every return below, so a name left from a cancelled or failed scan cannot reach
        // the next one.
        Dateiname.clear();
        nachNameFragen_ = false;
    });

    // a scanner on this computer
    const QList<desktop::ScanDevice> geraete = desktop::scanDevices();
    if (geraete.isEmpty()) {
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        keinScannerMeldung(control);
        return false;
    }

    // the request from the settings, changed in the scan dialog when that is shown
    bild_ = QImage();
    LadeEinstellungen();
    desktop::ScanRequest anfrage;
    anfrage.device = Geraet;
    // A stored scanner that is not listed now, or an empty name, gives way to the first one
    // listed, for this scan only; the Geraet field keeps the stored name.
    if (!std::any_of(geraete.begin(), geraete.end(), [&](const desktop::ScanDevice& g) { return g.name == Geraet; }))
        anfrage.device = geraete.front().name;
    anfrage.mode = desktop::scanModeOfColourMode(Bildtyp);
    anfrage.resolution = DPI_X;
    bool abgebrochen = false;
    if (dialogZeigen || ZeigeScanDialog) {
        TFormScannen form(geraete, false, control ? control->window() : nullptr);
        form.SetGeraet(anfrage.device);
        form.SetFarbmodus(Bildtyp);
        form.SetAufloesung(DPI_X);
        ui::WaitCursor normal(ui::ScreenCursor::Default);
        if (ui::execModal(form) == ui::DialogBase::mrOk) {
            // The dialog's choices go into this request only; fields and settings keep their
            // values.
            anfrage.device = form.Geraet();
            anfrage.mode = desktop::scanModeOfColourMode(form.Farbmodus());
            anfrage.resolution = form.Aufloesung();
        } else {
            // No return here: the null image leads to the branch below that brings the caller's
            // window back to the front.
            abgebrochen = true;
        }
    }

    // the scan
    if (!abgebrochen) {
        desktop::ScanResult gescannt;
        {
            // The inner block ends the lock right after the scan, so the control is enabled again
            // before an error message opens.
            GesperrtesSteuerelement gesperrt(control);
            try {
                gescannt = desktop::scanPage(anfrage);
            } catch (const std::exception& e) {
                gescannt.image = QImage();
                gescannt.error = QString::fromLocal8Bit(e.what());
            }
        }
        if (!gescannt.error.isEmpty()) {
            ui::ScreenCursor::set(ui::ScreenCursor::Default);
            fehlerMeldung(QStringLiteral("Es ist ein Fehler beim Scannen der Datei aufgetreten!"),
                QStringLiteral("Fehler beim Scannen..."), control);
            return false;
        }
        if (!gescannt.image.isNull())
            OnAcquire(gescannt.image, gescannt.resolution, gescannt.resolution);
    }

    // no page: nothing is written
    if (bild_.isNull()) {
        if (control && control->window()) {
            control->window()->raise();
            control->window()->activateWindow();
        }
        return false;
    }

    // the name
    const TScanZiel ziel = ScanZielDatei(Dateiname, QDir::currentPath());
    QString datei = ziel.Datei;
    nachNameFragen_ = nachNameFragen_ || ziel.NachNameFragen;
    if (nachNameFragen_) {
        ui::FileRequest r;
        r.caption = QStringLiteral("Scanner-Dokument speichern unter...");
        r.folder = QFileInfo(datei).absolutePath();
        r.fileName = QFileInfo(datei).fileName();
        r.filters = { QStringLiteral("PNG-Bild (*.png)") };
        r.defaultSuffix = QStringLiteral("png");
        r.overwritePrompt = true;
        r.parent = control ? control->window() : nullptr;
        ui::WaitCursor normal(ui::ScreenCursor::Default);
        for (;;) {
            const QString gewaehlt = ui::saveFileName(r);
            if (gewaehlt.isEmpty())
                return false;
            // the user has confirmed overwriting
            if (QFileInfo::exists(gewaehlt))
                QFile::remove(gewaehlt);
            // Looks at the disk and not at the result of remove(), so a new name and a deleted
            // file pass alike; a folder of that name cannot be removed this way and is refused.
            if (!QFileInfo::exists(gewaehlt)) {
                datei = gewaehlt;
                break;
            }
            fehlerMeldung(
                QStringLiteral("Die Datei kann nicht überschrieben werden."), QStringLiteral("Achtung!"), r.parent);
        }
    }

    // the file
    if (BildInvertieren)
        bild_.invertPixels();
    // The format is given explicitly, so the content is PNG whatever extension was chosen in the
    // dialog.
    const bool gespeichert = bild_.save(datei, "PNG");
    bild_ = QImage();
    if (!gespeichert) {
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        fehlerMeldung(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden.").arg(datei),
            QStringLiteral("Fehler beim Scannen..."), control);
        ergebnis = false;
    }
    return ergebnis;
}

TMorvikScanner& MorvikScanner()
{
    static TMorvikScanner scanner;
    return scanner;
}
