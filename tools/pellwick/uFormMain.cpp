/*
 * Runs the restore window in two stages behind one start button. While no archive is open, a click
 * checks the folder, reads the archive, unpacks its settings file into a temporary folder and
 * fills the check boxes; the next click turns the ticked boxes into a selection and carries out
 * the restore. archivDatei_ is the switch between the stages, and the temporary folder has to last
 * as long as it is set. laeuft_ and abbruch link the window to the work: closing or cancelling
 * during a run just sets a flag that the run polls.
 */
#include "tools/pellwick/uFormMain.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "tools/common/uBackupArchive.h"
#include "tools/common/uFO_FehlerProtokoll.h"
#include "tools/common/uFensterHilfen.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellwick {

namespace {

// The window has a fixed size in both stages; showing the selection makes it 159 pixels taller
// (489 - 330).
constexpr int kBreite = 490;
constexpr int kHoeheOhneAuswahl = 330;
constexpr int kHoeheMitAuswahl = 489;

// Stays on a label until ReadZipEntries finds the matching part in an archive; ResetCheckBoxes
// puts it back.
const QString kNichtGesichert = QStringLiteral(" (nicht gesichert)");

// The boxes start disabled, as there is nothing to choose before an archive has been read. The
// object name makes a box findable from outside.
QCheckBox* kasten(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setEnabled(false);
    return box;
}

// buttons is a bit mask and offers OK alone by default. Callers that ask a question pass OK and
// Cancel and compare the result with ui::Ok, so closing the box by other means counts as a
// refusal.
ui::Button meldung(QWidget* parent, ui::Icon icon, const QString& caption, const QString& text,
    unsigned buttons = ui::buttonBit(ui::Ok))
{
    return ui::showMessage({ icon, caption, text, buttons, ui::NoButton, ui::NoButton, parent });
}

const QString kUngueltigesVerzeichnis = QStringLiteral(
    "Das Verzeichnis für die Datensicherung ist ungültig oder existiert nicht.\r\nBitte wählen Sie ein anderes "
    "Verzeichnis aus.");
const QString kUngueltigeDatei = QStringLiteral(
    "Die Datensicherungsdatei ist ungültig oder existiert nicht.\r\nBitte wählen Sie eine andere Datei aus.");

} // namespace

TfrmMain::TfrmMain(tools::TLaufwerk laufwerk, QWidget* parent)
    : QDialog(parent)
    , laufwerk_(std::move(laufwerk))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Comes before the rest because the caption, the application name and the archive name below
    // are read from common.
    common.LadeGrafiken();
    setWindowTitle(common.caption);
    if (!common.applicationName.isEmpty())
        QCoreApplication::setApplicationName(common.applicationName + QStringLiteral(" Datenwiederherstellung"));
    // The archive has a fixed name derived from the application, which is why the window asks for
    // a folder and not for a file.
    archivName = tools::ArchivName(common.applicationName);

    // BaueFenster returns the standard controls, and the cast assigns them to the base part of
    // this object. btnBackup, the progress bars and the other standard controls are therefore not
    // set while the lambda runs; it may touch just what it creates itself and the layout it is
    // given.
    static_cast<tools::TFensterSteuerung&>(*this) = tools::BaueFenster(*this, common,
        QStringLiteral("Datenwiederherstellung"),
        QStringLiteral("Wählen Sie den Datensicherungspfad aus, legen anschliessend ggfs. das\n"
                       "Datensicherungsmedium (z.B. Diskette) ein und klicken Sie auf den Button\n"
                       "'Datenwiederherstellung starten'."),
        QStringLiteral("Datenwiederherstellung starten..."), [this](QVBoxLayout* body) {
            RzGroupBox1 = new QGroupBox(QStringLiteral("Wiederherzustellende Dateien auswählen "), this);
            RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
            auto* grid = new QGridLayout(RzGroupBox1);
            grid->setVerticalSpacing(2);
            RzCheckBoxMandant1
                = kasten(RzGroupBox1, "RzCheckBoxMandant1", QStringLiteral("Mandant1:") + kNichtGesichert);
            RzCheckBoxMandant1Reports = kasten(RzGroupBox1, "RzCheckBoxMandant1Reports", QStringLiteral("Vorlagen"));
            RzCheckBoxMandant2
                = kasten(RzGroupBox1, "RzCheckBoxMandant2", QStringLiteral("Mandant2:") + kNichtGesichert);
            RzCheckBoxMandant2Reports = kasten(RzGroupBox1, "RzCheckBoxMandant2Reports", QStringLiteral("Vorlagen"));
            RzCheckBoxSettings
                = kasten(RzGroupBox1, "RzCheckBoxSettings", QStringLiteral("Einstellungen") + kNichtGesichert);
            RzCheckBoxDocuments = kasten(
                RzGroupBox1, "RzCheckBoxDocuments", QStringLiteral("Gespeicherte Dokumente") + kNichtGesichert);
            RzCheckBoxArchiv
                = kasten(RzGroupBox1, "RzCheckBoxArchiv", QStringLiteral("Rechnungsarchiv") + kNichtGesichert);
            // Each client shares a row with its templates box; the groups below apply to both
            // clients and so span both columns.
            grid->addWidget(RzCheckBoxMandant1, 0, 0);
            grid->addWidget(RzCheckBoxMandant1Reports, 0, 1);
            grid->addWidget(RzCheckBoxMandant2, 1, 0);
            grid->addWidget(RzCheckBoxMandant2Reports, 1, 1);
            grid->addWidget(RzCheckBoxSettings, 2, 0, 1, 2);
            grid->addWidget(RzCheckBoxDocuments, 3, 0, 1, 2);
            grid->addWidget(RzCheckBoxArchiv, 4, 0, 1, 2);
            auto* verweise = new QHBoxLayout;
            RzURLLabel1 = ui::make<ui::LinkLabel>(
                RzGroupBox1, QStringLiteral("RzURLLabel1"), QStringLiteral("Alles markieren"));
            RzURLLabel2 = ui::make<ui::LinkLabel>(
                RzGroupBox1, QStringLiteral("RzURLLabel2"), QStringLiteral("Alles entfernen"));
            verweise->addWidget(RzURLLabel1);
            verweise->addSpacing(16);
            verweise->addWidget(RzURLLabel2);
            verweise->addStretch();
            grid->addLayout(verweise, 5, 0, 1, 2);
            grid->setColumnStretch(0, 1);
            body->addWidget(RzGroupBox1);
        });
    tools::BalkenBereich(pbMainPart, 10001);
    tools::BalkenBereich(pbMainTotal, 10001);

    connect(btnBackup, &QPushButton::clicked, this, &TfrmMain::btnBackupClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
    connect(RzButton1, &QPushButton::clicked, this, &TfrmMain::RzButton1Click);
    connect(RzURLLabel1, &QLabel::linkActivated, this, &TfrmMain::MarkAllCheckBoxes);
    connect(RzURLLabel2, &QLabel::linkActivated, this, &TfrmMain::UnmarkAllCheckBoxes);
    // a client's templates go with the client
    auto folgt = [](QCheckBox* client, QCheckBox* reports) {
        // clicked fires for the user's own clicks and not for setChecked(). Code that ticks boxes
        // itself, such as MarkAllCheckBoxes or ReadZipEntries, must therefore set the templates
        // box on its own.
        connect(client, &QCheckBox::clicked, reports, [client, reports] {
            reports->setEnabled(client->isChecked());
            reports->setChecked(client->isChecked());
        });
    };
    folgt(RzCheckBoxMandant1, RzCheckBoxMandant1Reports);
    folgt(RzCheckBoxMandant2, RzCheckBoxMandant2Reports);

    zeigeAuswahl(false);
}

TfrmMain::~TfrmMain()
{
    // temp_ is still set when the window closes with an archive open but not restored; after a
    // restore aufraeumen has already emptied it.
    if (!temp_.isEmpty())
        common.DeleteTempDir();
}

// Switches between the two stages of the window. The size is set before centring, which needs the
// new height, and centring is skipped while the constructor runs, as the window is not yet shown.
void TfrmMain::zeigeAuswahl(bool visible)
{
    RzGroupBox1->setVisible(visible);
    setFixedSize(kBreite, visible ? kHoeheMitAuswahl : kHoeheOhneAuswahl);
    if (isVisible())
        ui::centreOnMainWindow(*this);
}

// Reached by Escape and the close button. During a run the window must stay, because the run still
// uses its progress controls, so the wish is only noted in abbruch.
void TfrmMain::reject()
{
    if (laeuft_)
        abbruch = true;
    else
        QDialog::reject();
}

// The same button cancels a running restore and closes an idle window; in the idle case the dialog
// ends as accepted, unlike with reject().
void TfrmMain::btnCancelClick()
{
    if (laeuft_)
        abbruch = true;
    else
        accept();
}

// Marking, unmarking, resetting and the check for an empty selection all work on this list, so a
// new box has to be added here, and in auswahl() as well.
static QList<QCheckBox*> alleKaesten(const TfrmMain& w)
{
    return { w.RzCheckBoxMandant1, w.RzCheckBoxMandant1Reports, w.RzCheckBoxMandant2, w.RzCheckBoxMandant2Reports,
        w.RzCheckBoxSettings, w.RzCheckBoxDocuments, w.RzCheckBoxArchiv };
}

void TfrmMain::MarkAllCheckBoxes()
{
    // If the user unticked a client, its templates box was disabled with it. It is enabled again
    // first, or the loop below would skip it; for a client the archive lacks, both boxes stay
    // disabled and unticked.
    RzCheckBoxMandant1Reports->setEnabled(RzCheckBoxMandant1->isEnabled());
    RzCheckBoxMandant2Reports->setEnabled(RzCheckBoxMandant2->isEnabled());
    for (QCheckBox* box : alleKaesten(*this))
        box->setChecked(box->isEnabled());
}

void TfrmMain::UnmarkAllCheckBoxes()
{
    // Leaves the enabled state alone, so that single boxes can be ticked again afterwards.
    for (QCheckBox* box : alleKaesten(*this))
        box->setChecked(false);
}

// Restores the labels and states the constructor set up. It runs before an archive is read and
// after a restore, so that client names from an earlier archive do not remain.
void TfrmMain::ResetCheckBoxes()
{
    RzCheckBoxMandant1->setText(QStringLiteral("Mandant1:") + kNichtGesichert);
    RzCheckBoxMandant2->setText(QStringLiteral("Mandant2:") + kNichtGesichert);
    RzCheckBoxSettings->setText(QStringLiteral("Einstellungen") + kNichtGesichert);
    RzCheckBoxDocuments->setText(QStringLiteral("Gespeicherte Dokumente") + kNichtGesichert);
    RzCheckBoxArchiv->setText(QStringLiteral("Rechnungsarchiv") + kNichtGesichert);
    for (QCheckBox* box : alleKaesten(*this)) {
        box->setChecked(false);
        box->setEnabled(false);
    }
}

bool TfrmMain::IsSelectionValid() const
{
    // One ticked box of whatever kind is enough, including a templates box by itself.
    for (QCheckBox* box : alleKaesten(*this))
        if (box->isChecked())
            return true;
    return false;
}

TAuswahl TfrmMain::auswahl() const
{
    TAuswahl a;
    // Index 0 is client 1 and index 1 is client 2, matching the entry numbers in the settings
    // file, which count from 0.
    a.mandant[0] = RzCheckBoxMandant1->isChecked();
    a.mandant[1] = RzCheckBoxMandant2->isChecked();
    a.vorlagen[0] = RzCheckBoxMandant1Reports->isChecked();
    a.vorlagen[1] = RzCheckBoxMandant2Reports->isChecked();
    a.einstellungen = RzCheckBoxSettings->isChecked();
    a.dokumente = RzCheckBoxDocuments->isChecked();
    a.archiv = RzCheckBoxArchiv->isChecked();
    return a;
}

void TfrmMain::RzButton1Click()
{
    const QString field = RzEditBackupPath->text();
    QString start;
    // The entered folder is the starting point only if it exists and is not removable; the order
    // of the tests means a removable drive is not queried for its folder here.
    if (!field.isEmpty() && !laufwerk_.removable(field) && QFileInfo(field).isDir())
        start = field;
    const QString datei = ui::openFileName({ .caption = QStringLiteral("Datensicherung öffnen"),
        .folder = start,
        .fileName = archivName,
        .filters = { common.applicationName + QStringLiteral(" Sicherungsdateien (*.qvb)") },
        .parent = this,
        .objectName = QStringLiteral("OpenDialogMain") });
    if (datei.isEmpty())
        return;
    // only the folder counts: the archive always has its standard name
    const QString folder = QFileInfo(datei).absolutePath();
    RzEditBackupPath->setText(folder);
    // The last volume has to be in the drive, since reading begins with it. The drive is asked
    // whether it is ready only after OK was pressed.
    if (laufwerk_.removable(folder)) {
        if (meldung(this, ui::Icon::Information, QStringLiteral("Überprüfung..."),
                QStringLiteral("Der Inhalt der Sicherungsdatei wird jetzt überprüft und angezeigt.\r\nBitte legen Sie "
                               "den letzten Datenträger der Sicherung ein."),
                ui::buttons(ui::Ok, ui::Cancel))
                != ui::Ok
            || !laufwerk_.ready(folder))
            return;
    }
    // An earlier click may have left this true. ReadZipEntries would then take an unreadable
    // archive for a cancelled prompt and end without a message.
    abbruch = false;
    ReadZipEntries();
}

// Returns the path of one complete archive file, or an empty string if that fails. Cancelling also
// sets abbruch while a read or write error does not, and ReadZipEntries uses that to decide
// whether a message is due.
QString TfrmMain::sammleVolumes(const QString& folder)
{
    const QString last = tools::AddBackSlash(folder) + archivName;
    const int count = tools::VolumeAnzahl(last);
    // An archive in one piece is read where it lies, without a copy.
    if (count <= 1)
        return last;
    // the last volume is in the drive: it goes first, the others are asked for in turn
    const QString joined = temp_ + QStringLiteral(".qvb");
    const QString tail = temp_ + QStringLiteral(".ende");
    // With three volumes the tail is volume 3: it is copied off now, volumes 1 and 2 then go into
    // the joined file, and the copy is appended last.
    if (!QFile::copy(last, tail))
        return {};
    QFile out(joined);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // Copies in pieces of 1 MiB, so large volumes do not fill the memory. An empty piece before
    // the end of the file is a read error and would otherwise loop forever; a short write, for
    // instance on a full disk, fails as well.
    auto anhaengen = [&out](const QString& file) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                return false;
        }
        return true;
    };
    for (int n = 1; n < count; ++n) {
        LabelPartProgress->setText(QStringLiteral("Kopiere Datenträger ") + QString::number(n) + QStringLiteral("..."));
        LabelTotalProgress->setText(QStringLiteral("Gesamtfortschritt (Datenträger ") + QString::number(n)
            + QStringLiteral(" von ") + QString::number(count) + u')');
        const QString volume = tools::AddBackSlash(folder) + tools::VolumeName(archivName, n, count);
        // OK with the wrong medium inserted simply asks again; the loop ends when the expected
        // volume file is there or the user cancels.
        for (;;) {
            if (meldung(this, ui::Icon::Information, QStringLiteral("Datenträger einlegen..."),
                    QStringLiteral("Bitte legen Sie jetzt Datenträger ") + QString::number(n) + QStringLiteral(" von ")
                        + QString::number(count) + QStringLiteral("\r\nin Laufwerk ") + folder
                        + QStringLiteral(": ein."),
                    ui::buttons(ui::Ok, ui::Cancel))
                != ui::Ok) {
                // Marks the empty result as the user's decision. The tail and the partly joined
                // file are removed here, as nobody else will use them.
                abbruch = true;
                LabelPartProgress->clear();
                LabelTotalProgress->setText(QStringLiteral("Gesamtfortschritt"));
                QFile::remove(tail);
                out.remove();
                return {};
            }
            if (QFileInfo(volume).isFile())
                break;
        }
        // abbruch stays false on this path, so the caller reports an unusable file.
        if (!anhaengen(volume)) {
            QFile::remove(tail);
            out.remove();
            return {};
        }
    }
    // The tail must come last to complete the archive. flush() is part of the result because a
    // write error may show up only when the buffer goes to disk.
    const bool ok = anhaengen(tail) && out.flush();
    QFile::remove(tail);
    LabelPartProgress->clear();
    LabelTotalProgress->setText(QStringLiteral("Gesamtfortschritt"));
    return ok ? joined : QString();
}

void TfrmMain::ReadZipEntries()
{
    // Cleared first and set again only after the checks and the unpacking below have succeeded, so
    // a failed attempt leaves the window in its first stage.
    archivDatei_.clear();
    const QString folder = RzEditBackupPath->text();
    // Common exit for errors: shows the reason, sets abbruch and removes the temporary folder if
    // there is one. Emptying temp_ keeps the destructor from deleting it a second time.
    auto scheitern = [this](const QString& caption, const QString& text, ui::Icon icon = ui::Icon::Error) {
        meldung(this, icon, caption, text);
        abbruch = true;
        if (!temp_.isEmpty()) {
            common.DeleteTempDir();
            temp_.clear();
        }
    };
    if (folder.isEmpty())
        return scheitern(QStringLiteral("Falsches Verzeichnis..."), kUngueltigesVerzeichnis);
    removable = laufwerk_.removable(folder);
    if (!removable) {
        if (!QFileInfo(folder).isDir())
            return scheitern(QStringLiteral("Falsches Verzeichnis..."), kUngueltigesVerzeichnis);
        if (!QFileInfo(tools::AddBackSlash(folder) + archivName).isFile())
            return scheitern(QStringLiteral("Falsche Datei..."), kUngueltigeDatei);
    }
    // From here on the earlier archive no longer counts, so its labels and entries go before
    // anything new is read.
    ResetCheckBoxes();
    eintraege.clear();
    temp_ = common.CreateTempDir();
    if (temp_.isEmpty() || !QFileInfo(temp_).isDir())
        return scheitern(QStringLiteral("Falsches Verzeichnis..."),
            QStringLiteral("Das temporäre Verzeichnis für die Datensicherung konnte nicht erzeugt werden.\r\n"
                           "Versuchen Sie nochmals, die Datensicherung durchzuführen."));
    const QString archive = removable ? sammleVolumes(folder) : tools::AddBackSlash(folder) + archivName;
    if (archive.isEmpty()) {
        // Cancelling a volume prompt ends quietly with the temporary folder removed; an error
        // while copying gets the message below.
        if (abbruch) {
            common.DeleteTempDir();
            temp_.clear();
            return;
        }
        return scheitern(QStringLiteral("Falsche Datei..."), kUngueltigeDatei);
    }

    const QString ungueltig = QStringLiteral("Ungültiges Archiv...");
    QString error;
    QStringList names;
    // A file that cannot be read is treated like an archive without entries, and names gathered
    // before the error are dropped, so both cases go through the same check.
    if (!tools::LeseArchivEintraege(archive, &names, &error))
        names.clear();
    switch (tools::PruefeArchiv(names, common.settingsFileName)) {
    case tools::TArchivPruefung::KeineEintraege:
        return scheitern(ungueltig, QStringLiteral("Das ausgewählte Datensicherungsarchiv ist ungültig (FileCount=0)."),
            ui::Icon::Information);
    case tools::TArchivPruefung::KeineEinstellungsdatei:
        return scheitern(ungueltig, QStringLiteral("Das ausgewählte Datensicherungsarchiv ist ungültig (FoundINI=0)."),
            ui::Icon::Information);
    case tools::TArchivPruefung::Gueltig:
        break;
    }
    // the settings file alone first: it names the clients and the folders
    const QString ini = common.settingsFileName.toLower();
    if (!tools::EntpackeArchiv(
            archive, temp_, [&ini](const QString& name) { return name.toLower() == ini; }, &error, {}, false))
        return scheitern(ungueltig, QStringLiteral("Das ausgewählte Datensicherungsarchiv ist ungültig (Extract=0)"),
            ui::Icon::Information);
    // With these two set, the next click on the start button restores instead of reading.
    eintraege = names;
    archivDatei_ = archive;
    // Replaces the entries and folders in common with those of the archive, so common no longer
    // describes the installation afterwards. Without clients the window still goes on, since the
    // shared groups may be restorable.
    if (!common.ReadINIEntries(temp_)) {
        meldung(this, ui::Icon::Information, ungueltig,
            QStringLiteral("Es konnten keine Mandanten aus dem Datensicherungsarchiv gelesen werden."));
    } else {
        for (const tools::TINIEntry& e : common.entries) {
            // Entry 0 fills the first row and any other number the second. The label counts from
            // 1, so entry 1 named Meine Firma becomes "Mandant2: Meine Firma".
            QCheckBox* client = e.number == 0 ? RzCheckBoxMandant1 : RzCheckBoxMandant2;
            QCheckBox* reports = e.number == 0 ? RzCheckBoxMandant1Reports : RzCheckBoxMandant2Reports;
            client->setText(
                QStringLiteral("Mandant") + QString::number(e.number + 1) + QStringLiteral(": ") + e.DBName);
            client->setEnabled(true);
            client->setChecked(true);
            reports->setEnabled(true);
            reports->setChecked(true);
        }
    }
    // Taken after the settings were read, because the folders named there decide which group an
    // archive entry belongs to.
    const tools::TArchivOrdner ordner = archivOrdner();
    bool settings = false, documents = false, archiv = false;
    for (const QString& n : names) {
        switch (tools::ArchivGruppe(n, ordner)) {
        case tools::TArchivGruppe::Einstellungen:
            settings = true;
            break;
        case tools::TArchivGruppe::Dokumente:
            documents = true;
            break;
        case tools::TArchivGruppe::Rechnungsarchiv:
            archiv = true;
            break;
        default:
            break;
        }
    }
    // A group needs at least one entry in the archive to be offered. Unlike the clients it is not
    // ticked, so restoring it is the user's choice.
    if (settings) {
        RzCheckBoxSettings->setEnabled(true);
        RzCheckBoxSettings->setText(QStringLiteral("Einstellungen wiederherstellen"));
    }
    if (documents) {
        RzCheckBoxDocuments->setEnabled(true);
        RzCheckBoxDocuments->setText(QStringLiteral("Gespeicherte Dokumente wiederherstellen (für alle Mandanten)"));
    }
    if (archiv) {
        RzCheckBoxArchiv->setEnabled(true);
        RzCheckBoxArchiv->setText(QStringLiteral("Rechnungsarchiv wiederherstellen (für alle Mandanten)"));
    }
    zeigeAuswahl(true);
}

// Copies the folder settings of the archive. The same values sort the entries for display and
// later pick the files to restore, so what is offered and what is unpacked follow one rule.
tools::TArchivOrdner TfrmMain::archivOrdner() const
{
    tools::TArchivOrdner ordner;
    ordner.settingsFileName = common.settingsFileName;
    ordner.PathReports = common.PathReports;
    ordner.PathImages = common.PathImages;
    ordner.PathDocuments = common.PathDocuments;
    ordner.PathArchive = common.PathArchive;
    return ordner;
}

// Brings the window back to its first stage: with archivDatei_ empty, the next click opens an
// archive again. It must not run before the restore has finished, which reads both the archive and
// the temporary folder.
void TfrmMain::aufraeumen()
{
    archivDatei_.clear();
    eintraege.clear();
    ResetCheckBoxes();
    zeigeAuswahl(false);
    common.DeleteTempDir();
    temp_.clear();
}

// Every way out of btnBackupClick ends here, so that closing works again and the controls are
// reset. With abbruch set it adds no message, because the user has already seen the reason.
void TfrmMain::abschluss()
{
    laeuft_ = false;
    LaufZuruecksetzen();
    if (abbruch)
        return;
    const QString caption = QStringLiteral("Datensicherung...");
    // Success needs both the result of the run and an error count of zero. Counted errors are
    // announced first and then listed in the log window; a run that failed without a counted error
    // gets the last text.
    if (erfolg && common.totalErrors == 0) {
        meldung(this, ui::Icon::Information, caption,
            QStringLiteral("Die Datenwiederherstellung wurde erfolgreich durchgeführt."));
    } else if (common.totalErrors > 0) {
        meldung(this, ui::Icon::Information, caption,
            QStringLiteral("Während der Datenwiederherstellung sind Fehler aufgetreten."));
        tools::uFO_FehlerProtokoll::Anzeigen(common.runLog);
    } else {
        meldung(this, ui::Icon::Information, caption,
            QStringLiteral("Die Datenwiederherstellung konnte nicht durchgeführt werden."));
    }
}

void TfrmMain::btnBackupClick()
{
    // Locks the inputs for the duration of the run; while laeuft_ is set, the cancel button and
    // the close button request a stop and do not close the window.
    btnBackup->setEnabled(false);
    RzEditBackupPath->setEnabled(false);
    RzButton1->setEnabled(false);
    btnCancel->setText(QStringLiteral("Abbrechen"));
    laeuft_ = true;
    abbruch = false;
    erfolg = false;
    common.FehlerProtokollNeu();

    if (archivDatei_.isEmpty()) {
        // no archive open yet: open it and show what it holds
        const QString folder = RzEditBackupPath->text();
        if (folder.isEmpty()) {
            meldung(this, ui::Icon::Error, QStringLiteral("Falsches Verzeichnis..."), kUngueltigesVerzeichnis);
        } else if (laufwerk_.removable(folder)) {
            // The user must confirm that the last volume is inserted and the drive must report
            // ready; otherwise nothing is read and the click ends without a further message.
            if (meldung(this, ui::Icon::Information, QStringLiteral("Überprüfung..."),
                    QStringLiteral("Der Inhalt der Sicherungsdatei wird jetzt überprüft und angezeigt.\r\nBitte legen "
                                   "Sie den letzten Datenträger der Sicherung ein."),
                    ui::buttons(ui::Ok, ui::Cancel))
                    == ui::Ok
                && laufwerk_.ready(folder))
                ReadZipEntries();
        } else if (!QFileInfo(folder).isDir()) {
            meldung(this, ui::Icon::Error, QStringLiteral("Falsches Verzeichnis..."), kUngueltigesVerzeichnis);
        } else if (!QFileInfo(tools::AddBackSlash(folder) + archivName).isFile()) {
            meldung(this, ui::Icon::Error, QStringLiteral("Falsche Datei..."), kUngueltigeDatei);
        } else {
            meldung(this, ui::Icon::Information, QStringLiteral("Überprüfung Sicherungsdatei..."),
                QStringLiteral("Der Inhalt der Sicherungsdatei wird jetzt überprüft und angezeigt.\r\nBitte wählen Sie "
                               "dann die wiederherzustellenden Dateien aus."));
            ReadZipEntries();
        }
        // Nothing was restored in this stage, so the flag is set to keep abschluss from announcing
        // a result.
        abbruch = true;
        abschluss();
        return;
    }

    // The archive stays open here, so the user can tick something and press the button again.
    if (!IsSelectionValid()) {
        meldung(this, ui::Icon::Information, QStringLiteral("Falsche Auswahl..."),
            QStringLiteral("Sie haben keine Dateien für die Wiederherstellung gewählt."));
        abbruch = true;
        abschluss();
        return;
    }
    common.FehlerProtokollSchreibeHeader(common.applicationName + QStringLiteral(" Restore"));
    const tools::TArchivOrdner ordner = archivOrdner();
    // Reduces the entries noted when the archive was opened to those that belong to ticked boxes.
    const TSelektion selektion = Auswaehlen(eintraege, ordner, auswahl());

    // A second object is needed because common now carries the settings of the archive; this one
    // supplies the folders and databases of the installation that receives the data.
    tools::TToolsCommon installation(tools::TToolKind::Restore);
    installation.LadeGrafiken();
    // The last argument is the function the run polls to learn of a cancel request, the way
    // abbruch gets from the buttons into the running restore.
    TWiederherstellungsLauf lauf(common, ZielDerInstallation(installation),
        tools::BalkenAnzeige(
            LabelPartProgress, pbMainPart, LabelTotalProgress, pbMainTotal, [this] { return abbruch; }));
    // Moves the upper bar while a step is being waited for. It is set for this run alone and
    // removed right after it.
    common.onWaitProgress = [this](qint64 p) { tools::BalkenPosition(pbMainPart, p); };
    erfolg = lauf.Ausfuehren(archivDatei_, temp_, selektion);
    common.onWaitProgress = nullptr;
    // Cleared so that abschluss reports a result even when the run was cancelled.
    abbruch = false;
    // The clean-up comes before the closing message, so the window already shows its first stage
    // when the message appears. The values abschluss looks at, erfolg and the error count, are not
    // reset by aufraeumen itself.
    aufraeumen();
    abschluss();
}

} // namespace pellwick
