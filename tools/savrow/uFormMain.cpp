/*
 * Runs a backup from a dialog: it checks the chosen folder, lets a TSicherungsLauf copy, back up
 * and compress, and shows progress and result. The run works inside btnBackupClick, so a click on
 * the cancel button is seen only when events are processed in between. Cancelling never stops
 * anything directly: it sets abbruch, which the run reads through the callback from anzeige().
 * Every return from a started run goes through laufEnde, which makes the window usable again and
 * picks the closing message. Settings, run log and error count are kept in common, which the form
 * and the run share.
 */
#include "tools/savrow/uFormMain.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "tools/common/uFO_FehlerProtokoll.h"
#include "tools/common/uFensterHilfen.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace savrow {

namespace {

constexpr int kBreite = 480;
constexpr int kHoehe = 372;

} // namespace

TfrmMain::TfrmMain(TSicherungsMedium medium, QWidget* parent)
    : QDialog(parent)
    , medium_(std::move(medium))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    common.LadeGrafiken();
    setWindowTitle(common.caption);
    // Without a name in the settings, Qt keeps the application name it already has.
    if (!common.applicationName.isEmpty())
        QCoreApplication::setApplicationName(common.applicationName + QStringLiteral(" Datensicherung"));
    common.ReadINIEntries();

    // Assigns only the TFensterSteuerung part of the form, which holds the controls BaueFenster
    // returns. The lambda adds the two check boxes while the window is being built, before that
    // assignment, so it must not use controls such as btnBackup.
    static_cast<tools::TFensterSteuerung&>(*this) = tools::BaueFenster(*this, common, QStringLiteral("Datensicherung"),
        QStringLiteral("Wählen Sie das Datensicherungslaufwerk aus, legen Sie dann ggfs. ein\n"
                       "Medium in das Laufwerk (z.B. Diskette) und klicken Sie anschliessend auf \n"
                       "den Button 'Datensicherung starten'."),
        QStringLiteral("Datensicherung starten..."), [this](QVBoxLayout* body) {
            RzCheckBoxDokumente = new QCheckBox(QStringLiteral("Gespeicherte Kundendokumente sichern"), this);
            RzCheckBoxDokumente->setObjectName(QStringLiteral("RzCheckBoxDokumente"));
            RzCheckBoxArchiv = new QCheckBox(QStringLiteral("Rechnungsarchiv sichern"), this);
            RzCheckBoxArchiv->setObjectName(QStringLiteral("RzCheckBoxArchiv"));
            body->addWidget(RzCheckBoxDokumente);
            body->addWidget(RzCheckBoxArchiv);
        });

    // Has to follow BaueFenster, which supplies the three buttons.
    connect(btnBackup, &QPushButton::clicked, this, &TfrmMain::btnBackupClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
    connect(RzButton1, &QPushButton::clicked, this, &TfrmMain::RzButton1Click);

    setFixedSize(kBreite, kHoehe);
}

TfrmMain::~TfrmMain() = default;

// Qt also comes here for the Esc key. Closing the dialog in the middle of a run would take away
// the window the run still reports to.
void TfrmMain::reject()
{
    // the title bar's close button while a run goes on asks it to stop
    if (laeuft_)
        abbruch = true;
    else
        QDialog::reject();
}

void TfrmMain::RzButton1Click()
{
    const QString ordner = ui::folderName(
        { .caption = QStringLiteral("Datensicherungspfad"), .folder = RzEditBackupPath->text(), .parent = this });
    // An empty result means that no folder was chosen; the path in the field then stays.
    if (!ordner.isEmpty())
        RzEditBackupPath->setText(ordner);
}

void TfrmMain::btnCancelClick()
{
    // The same button cancels during a run and closes the window otherwise; laeuft_ decides, not
    // the button's text.
    if (laeuft_)
        abbruch = true;
    else
        accept();
}

bool TfrmMain::abbruchAngefordert()
{
    // Lets a waiting click on the cancel button run first, so that abbruch is up to date when it
    // is read. The start button is disabled during a run, so no second run can begin from here.
    QCoreApplication::processEvents();
    return abbruch;
}

void TfrmMain::fehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Falsches Verzeichnis..."), text, ui::buttonBit(ui::Ok),
        ui::NoButton, ui::NoButton, this });
}

TSicherungsAnzeige TfrmMain::anzeige()
{
    // The hook is called before abbruch is read, so a cancel made inside it counts at once. The
    // callback holds this, so the form must outlive the run that uses it.
    return tools::BalkenAnzeige(LabelPartProgress, pbMainPart, LabelTotalProgress, pbMainTotal, [this] {
        if (beiAbschnitt)
            beiAbschnitt(LabelPartProgress->text());
        return abbruch;
    });
}

void TfrmMain::btnBackupClick()
{
    btnBackup->setEnabled(false);
    RzEditBackupPath->setEnabled(false);
    RzButton1->setEnabled(false);
    btnCancel->setText(QStringLiteral("Abbrechen"));
    // Set before any events are processed, so that a click on cancel or close already asks the run
    // to stop instead of closing the window.
    laeuft_ = true;
    common.FehlerProtokollNeu();
    // A cancel from the last run must not stop this one.
    abbruch = false;
    erfolg = false;
    common.onWaitProgress = [this](qint64 p) { tools::BalkenPosition(pbMainPart, p); };

    const QString folder = RzEditBackupPath->text();
    // A removable drive may have no medium in it yet, so its folder need not exist at this point.
    // An empty path is sorted out first and is never asked about.
    const bool removable = !folder.isEmpty() && medium_.removable(folder);
    if (folder.isEmpty() || (!removable && !QFileInfo(folder).isDir())) {
        fehler(QStringLiteral("Das Verzeichnis für die Datensicherung ist ungültig oder existiert nicht.\r\n"
                              "Bitte wählen Sie ein anderes Verzeichnis aus."));
        laufEnde(true);
        return;
    }

    TSicherungsAuftrag auftrag;
    // The job gets the path with a closing separator, while folder keeps the text as entered for
    // SetzeBackupDrive at the end.
    auftrag.folder = tools::AddBackSlash(folder);
    auftrag.dokumente = RzCheckBoxDokumente->isChecked();
    auftrag.archiv = RzCheckBoxArchiv->isChecked();
    TSicherungsLauf lauf(common, anzeige(), medium_);
    if (lauf.Eintragszahlen(auftrag) == TLaufEnde::Abgebrochen) {
        laufEnde(true);
        return;
    }
    // One step for each database plus three, or four with documents: two databases give 6 with
    // documents and 5 without. The archive box does not change the total.
    tools::BalkenBereich(pbMainTotal, common.entries.size() + (auftrag.dokumente ? 4 : 3));
    pbMainTotal->setValue(0);
    pbMainPart->setValue(0);
    ui::WaitCursor sanduhr;

    const QString temp = common.CreateTempDir();
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        // The wait cursor object is still alive here, so the normal cursor is set by hand for the
        // message.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        fehler(QStringLiteral("Das temporäre Verzeichnis für die Datensicherung konnte nicht erzeugt werden.\r\n"
                              "Versuchen Sie nochmals, die Datensicherung durchzuführen."));
        laufEnde(true);
        return;
    }
    common.FehlerProtokollSchreibeHeader(common.applicationName + QStringLiteral(" Backup"));
    switch (lauf.KopiereUndSichere(auftrag, temp)) {
    case TLaufEnde::Abgebrochen:
        common.DeleteTempDir();
        laufEnde(true);
        return;
    case TLaufEnde::Fehlgeschlagen:
        // the archive of the last run stays; the log says what failed
        laufEnde(false);
        return;
    case TLaufEnde::Fertig:
        break;
    }
    pbMainPart->setValue(pbMainPart->maximum());
    pbMainTotal->setValue(pbMainTotal->maximum());
    LabelPartProgress->setText(QStringLiteral("Komprimiere Dateien..."));
    // Both bars get a new range, because the steps counted for copying do not apply to
    // compressing.
    tools::BalkenBereich(pbMainPart, 10001);
    tools::BalkenBereich(pbMainTotal, 10001);
    // The last chance to cancel before the compressing starts, with clicks made since the last
    // progress report included.
    if (abbruchAngefordert()) {
        common.DeleteTempDir();
        laufEnde(true);
        return;
    }
    // Only a cancel leaves here. A failed compressing goes on to laufEnde(false), where
    // lauf.erfolg and the error count choose the message.
    if (lauf.Komprimiere(auftrag, temp) == TLaufEnde::Abgebrochen) {
        laufEnde(true);
        return;
    }
    erfolg = lauf.erfolg;
    // the folder as the user chose it; a path keeps its letter case here
    common.SetzeBackupDrive(folder);
    laufEnde(false);
}

// Ends a run in any state. cancelled also covers a refused folder and a missing temporary folder:
// the user has already had a message for those, so no second one follows.
void TfrmMain::laufEnde(bool cancelled)
{
    laeuft_ = false;
    // The callback writes to this form's progress bar and must not stay in common after the run.
    common.onWaitProgress = nullptr;
    if (cancelled) {
        erfolg = false;
        common.DeleteTempDir();
    }
    // Comes before the messages, so the window is back in its idle state while they are open.
    LaufZuruecksetzen();
    if (cancelled)
        return;
    auto info = [this](const QString& text) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Datensicherung..."), text, ui::buttonBit(ui::Ok),
            ui::NoButton, ui::NoButton, this });
    };
    // Success needs both the flag and an error count of zero. With erfolg set and one error
    // logged, the user gets the error message and the log; with neither success nor errors, the
    // last branch says that the backup could not be done.
    if (erfolg && common.totalErrors == 0) {
        info(QStringLiteral("Die Datensicherung wurde erfolgreich durchgeführt."));
    } else if (common.totalErrors > 0) {
        info(QStringLiteral("Während der Datensicherung sind Fehler aufgetreten."));
        tools::uFO_FehlerProtokoll::Anzeigen(common.runLog);
    } else {
        info(QStringLiteral("Die Datensicherung konnte nicht durchgeführt werden."));
        tools::uFO_FehlerProtokoll::Anzeigen(common.runLog);
    }
}

} // namespace savrow
