/*
 * Rebuilds a Firebird database by backing it up and restoring it, and offers this in a dialog. The
 * dialog copies the access data of the main connection, disconnects it, counts foreign attachments
 * and starts the rebuild only when there are none; afterwards it connects again. The rebuild first
 * proves the backup by restoring it to a check copy that must open. An embedded database is then
 * replaced by swapping files, one on a server by a second restore through the services. Steps
 * report failure by exception, which the dialog turns into a message.
 */
#include "velmaro/core/commands/uFormDatenbankReorganisieren.h"

#include "platform/fb/Services.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uIndexStatistik.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStyle>

#include <stdexcept>

namespace {

constexpr const char* kArbeitsOrdner = "DBREORG";
constexpr const char* kPruefKopieEndung = ".reorg";
constexpr const char* kAltEndung = ".alt";
constexpr const char* kKopieEndung = ".kopie";

// Shared by every attachment made here, so the check copy is opened with the same access data,
// character set and dialect as the database itself. Only the file name varies. For any protocol
// but TCP the server stays empty.
void verbindungEinrichten(fb::Connection& c, const TReorganisationsZiel& z, const QString& datenbank)
{
    c.setProtocol(z.protokoll);
    c.setServer(z.protokoll == fb::Protocol::Tcp ? z.server : QString());
    c.setDatabaseName(datenbank);
    c.setUserName(z.benutzer);
    c.setPassword(z.kennwort);
    c.setCharSet(z.zeichensatz);
    c.setSqlDialect(z.dialekt);
}

void dienstEinrichten(fb::Services& s, const TReorganisationsZiel& z)
{
    s.setServer(z.protokoll == fb::Protocol::Tcp ? z.server : QString());
    s.setUserName(z.benutzer);
    s.setPassword(z.kennwort);
}

// opens the database and closes it again; throws when it cannot be opened
void oeffnenPruefen(const TReorganisationsZiel& z, const QString& datenbank)
{
    fb::Connection c;
    verbindungEinrichten(c, z, datenbank);
    c.connect();
    c.disconnect();
}

// opens the rebuilt copy and renews the planner's figures of its rows; throws when it
// cannot be opened
void oeffnenUndStatistikErneuern(const TReorganisationsZiel& z, const QString& datenbank)
{
    fb::Connection c;
    verbindungEinrichten(c, z, datenbank);
    c.connect();
    IndexStatistikenErneuern(c);
    c.disconnect();
}

// The text goes out as UTF-8, and the dialog reads what() back as UTF-8, so umlauts in messages
// and paths survive.
void fehlschlag(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

// Leaves sicherungsDatei unset; the caller must fill it before starting the rebuild, since its
// place depends on the protocol.
TReorganisationsZiel ReorganisationsZielVon(const fb::Connection& c)
{
    TReorganisationsZiel z;
    z.protokoll = c.protocol();
    z.server = c.server();
    z.datenbank = c.databaseName();
    z.benutzer = c.userName();
    z.kennwort = c.password();
    z.zeichensatz = c.charSet();
    z.dialekt = c.sqlDialect();
    return z;
}

// Swaps the last three characters for "bak" without looking for a dot: "MANDANT1.GDB" becomes
// "MANDANT1.bak", but "kurz" becomes "kbak". For names shorter than three characters the length is
// held at 0 and just "bak" remains.
QString ReorganisationsSicherungsName(const QString& datenbankDatei)
{
    const QString name = QFileInfo(datenbankDatei).fileName();
    return name.left(std::max<qsizetype>(0, name.size() - 3)) + QStringLiteral("bak");
}

// Opens an attachment of its own to ask for the count. With one other workstation attached the
// count is 2 and the result 1. The program's own connections must be closed beforehand, or they
// are counted as other users.
int AndereAngemeldeteBenutzer(const TReorganisationsZiel& ziel)
{
    fb::Connection c;
    verbindungEinrichten(c, ziel, ziel.datenbank);
    c.connect();
    const int n = c.attachmentCount() - 1; // without this connection
    c.disconnect();
    return std::max(0, n);
}

// Expects that nobody is attached and that sicherungsDatei is set; throws on failure. Until the
// check copy has been restored and opened, nothing is restored or moved over the database. The
// order backup, check copy, replacement must therefore stay.
void DatenbankNeuAufbauen(const TReorganisationsZiel& z, const std::function<void(const QString&)>& fortschritt)
{
    // Callers may pass an empty function when they want no progress. The tests compare the
    // reported texts to catch the start of a step, so wording and position matter to them.
    auto melden = [&](const QString& t) {
        if (fortschritt)
            fortschritt(t);
    };
    const QString pruefKopie = z.datenbank + QLatin1String(kPruefKopieEndung);
    const bool lokal = z.protokoll == fb::Protocol::Local;
    // Called on success and on the failure paths; files that do not exist are no problem for
    // QFile::remove. The check copy is deleted as a file only when local, as on a server it is
    // dropped through an attachment instead.
    auto aufraeumen = [&] {
        QFile::remove(z.sicherungsDatei);
        if (lokal)
            QFile::remove(pruefKopie);
    };
    QFile::remove(z.sicherungsDatei);

    // the backup reads every record and so checks the database; a local file is first
    // copied (nobody is attached), so that not even a failing backup touches it
    melden(QStringLiteral("Integrität der Datenbank prüfen..."));
    const QString kopie = z.sicherungsDatei + QLatin1String(kKopieEndung);
    try {
        QString quelle = z.datenbank;
        if (lokal) {
            // QFile::copy does not overwrite, so a copy left from an earlier run would make this
            // step fail.
            QFile::remove(kopie);
            if (!QFile::copy(z.datenbank, kopie))
                fehlschlag(QStringLiteral("Die Datenbank %1 kann nicht kopiert werden.").arg(z.datenbank));
            quelle = kopie;
        }
        fb::Services s;
        dienstEinrichten(s, z);
        s.backup(quelle, z.sicherungsDatei);
        // The working copy is no longer needed once the backup is written; removing it now frees
        // its space before the restore creates another full-size file.
        QFile::remove(kopie);
    } catch (...) {
        QFile::remove(kopie);
        aufraeumen();
        throw;
    }
    // a server on another machine writes its own disk; here only what can be seen is checked
    const QFileInfo sicherung(z.sicherungsDatei);
    if (lokal && (!sicherung.isFile() || sicherung.size() == 0)) {
        aufraeumen();
        fehlschlag(QStringLiteral("Die Datensicherung %1 ist leer oder fehlt.").arg(z.sicherungsDatei));
    }

    // a fresh copy beside the database that must open before it counts
    melden(QStringLiteral("Datenbank reorganisieren..."));
    // Set only after the restore has returned, so the handler below does not try to drop a copy
    // that was never completed.
    bool kopieAngelegt = false;
    try {
        fb::Services s;
        dienstEinrichten(s, z);
        s.restore(z.sicherungsDatei, pruefKopie);
        kopieAngelegt = true;
        // For a local database this very file becomes the new database, so it takes the renewed
        // statistics along and is merely opened again after the swap.
        oeffnenUndStatistikErneuern(z, pruefKopie);
    } catch (...) {
        // The server's copy is removed by attaching and dropping it, because its file may lie on a
        // disk this program cannot reach. The inner handler keeps a failing drop from hiding the
        // original exception, which is rethrown below.
        if (kopieAngelegt && !lokal) {
            try {
                fb::Connection c;
                verbindungEinrichten(c, z, pruefKopie);
                c.connect();
                c.dropDatabase();
            } catch (...) {
                // a copy that does not open cannot be dropped either; the database is untouched
            }
        }
        aufraeumen();
        throw;
    }

    if (lokal) {
        // the new file takes the place of the old one, which stays until the new one opened
        const QString alt = z.datenbank + QLatin1String(kAltEndung);
        QFile::remove(alt);
        // Moving the old file aside is the first step that touches the original. If it fails, only
        // the backup and check copy are cleared away.
        if (rtl::moveFile(z.datenbank, alt) != 0) {
            aufraeumen();
            fehlschlag(QStringLiteral("Die Datenbank %1 kann nicht ersetzt werden.").arg(z.datenbank));
        }
        // The old file is now under its .alt name, so a failure here has to move it back before
        // the error is raised.
        if (rtl::publishFile(pruefKopie, z.datenbank) != 0) {
            rtl::moveFile(alt, z.datenbank);
            aufraeumen();
            fehlschlag(QStringLiteral("Die Datenbank %1 kann nicht ersetzt werden.").arg(z.datenbank));
        }
        try {
            oeffnenPruefen(z, z.datenbank);
        } catch (...) {
            // the old file goes back over the new one that does not open
            rtl::moveFile(alt, z.datenbank);
            aufraeumen();
            throw;
        }
        QFile::remove(alt);
    } else {
        // the server's file: the verified backup goes over it, the check copy is dropped
        try {
            fb::Services s;
            dienstEinrichten(s, z);
            fb::RestoreOptions o;
            // The target exists already and is to be overwritten, unlike the check copy, which is
            // restored without this option.
            o.replace = true;
            s.restore(z.sicherungsDatei, z.datenbank, o);
            // This file comes from the backup and not from the check copy, so the statistics
            // renewed there are not in it and have to be renewed again.
            oeffnenUndStatistikErneuern(z, z.datenbank);
            fb::Connection c;
            verbindungEinrichten(c, z, pruefKopie);
            c.connect();
            c.dropDatabase();
        } catch (...) {
            aufraeumen();
            throw;
        }
    }
    aufraeumen();
    melden(QStringLiteral("Reorganisation beendet"));
}

// ------------------------------------------------------------------------------------

TFormDatenbankReorganisieren::TFormDatenbankReorganisieren(QWidget* parent)
    : TFussDialog(parent)
{
    setObjectName(QStringLiteral("FormDatenbankReorganisieren"));
    setWindowTitle(QStringLiteral("Datenbank reorganisieren"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QWidget* client = clientArea();
    client->setFixedSize(444, 262);

    LabelUeberschrift
        = ui::make<QLabel>(client, QStringLiteral("LabelUeberschrift"), QStringLiteral("Reorganisation der Datenbank"));
    LabelUeberschrift->setGeometry(12, 10, 420, 20);
    // font() returns a copy; the changes take effect only through setFont. The copy named fett
    // further down is reused for the backup warning and the action title.
    QFont f = LabelUeberschrift->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    LabelUeberschrift->setFont(f);
    auto* achtung = ui::make<QLabel>(client, QStringLiteral("LabelAchtungTitel"), QStringLiteral("Achtung:"));
    achtung->setGeometry(12, 40, 60, 18);
    QFont fett = achtung->font();
    fett.setBold(true);
    achtung->setFont(fett);
    LabelAchtung = ui::make<QLabel>(client, QStringLiteral("LabelAchtung"),
        QStringLiteral("Stellen Sie sicher, dass kein Benutzer am System angemeldet ist, da sonst "
                       "die Reorganisation der Datenbank nicht durchgeführt werden kann. \n\n"
                       "Achten Sie auch darauf, dass auf dem Festplattenlaufwerk, auf dem sich die Datenbank "
                       "befindet, genügend Speicherplatz vorhanden ist."));
    LabelAchtung->setWordWrap(true);
    LabelAchtung->setGeometry(76, 40, 356, 100);
    LabelAchtung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelSicherung = ui::make<QLabel>(client, QStringLiteral("LabelSicherung"),
        QStringLiteral("Machen Sie in jedem Fall vor der Reorganisation eine Datensicherung, um so mögliche "
                       "Datenverluste zu verhindern."));
    LabelSicherung->setWordWrap(true);
    LabelSicherung->setFont(fett);
    LabelSicherung->setGeometry(76, 148, 356, 40);
    LabelSicherung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A second name for the same label: a change made through either pointer shows in both.
    LabelHinweis = LabelSicherung;
    ImageBild = ui::make<QLabel>(client, QStringLiteral("ImageBild"));
    ImageBild->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(40, 40));
    ImageBild->setGeometry(18, 150, 44, 44);
    LabelAktionTitel = ui::make<QLabel>(client, QStringLiteral("LabelAktionTitel"), QStringLiteral("Aktion:"));
    LabelAktionTitel->setFont(fett);
    LabelAktionTitel->setGeometry(12, 226, 60, 18);
    // The dots stand until the first step reports its text.
    LabelAktion = ui::make<QLabel>(client, QStringLiteral("LabelAktion"), QStringLiteral("..."));
    LabelAktion->setGeometry(76, 226, 356, 18);

    ActionStarten = FussAktion(*this, QStringLiteral("ActionStarten"), QStringLiteral("Starten"), Qt::Key_F11,
        QStyle::SP_MediaPlay, QStringLiteral("Klicken Sie hier, um die\rReorganisation zu starten."),
        [this] { ActionStartenExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Schließen"), Qt::Key_F12,
        QStyle::SP_DialogCloseButton, {}, [this] { ActionAbbrechenExecute(); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionStarten, "RzBitBtnStarten" }, { ActionAbbrechen, "RzBitBtnAbbrechen" } });
    // 262 for the client area plus 44 for the footer.
    setFixedSize(444, 306);
}

// The rebuild runs inside the click handler and keeps the event loop waiting, so the label is
// repainted at once; with setText alone the step would become visible only after the run.
void TFormDatenbankReorganisieren::aktion(const QString& text)
{
    LabelAktion->setText(text);
    LabelAktion->repaint();
}

// Runs once per opening of the dialog. Whether the rebuild succeeds, fails or is refused, control
// reaches the end, where the work folder is tidied and the main connection opened again.
void TFormDatenbankReorganisieren::ActionStartenExecute()
{
    // The enabled state doubles as the mark that a run has already taken place.
    if (!DataModuleMain || !ActionStarten->isEnabled())
        return;
    ui::WaitCursor sanduhr;
    fb::Connection& haupt = DataModuleMain->IB_ConnectionMain;
    const QString abschnitt = QStringLiteral("Database %1").arg(AktuelleDatenbankNummer);
    // The path from the settings serves only to name the backup; the database that gets rebuilt is
    // the one of the main connection. Without an entry the connection's own database name is used.
    const QString komplett = ReadINI(TPfade::EinstellungsDatei(), abschnitt, QStringLiteral("DatabaseCompletePath"));

    TReorganisationsZiel z = ReorganisationsZielVon(haupt);
    const QString sicherungsName = ReorganisationsSicherungsName(komplett.isEmpty() ? z.datenbank : komplett);
    // a local backup goes to the work folder; a server writes it beside its database
    QString arbeitsOrdner;
    if (z.protokoll == fb::Protocol::Local) {
        arbeitsOrdner = rtl::programFile(QLatin1String(kArbeitsOrdner));
        QDir().mkpath(arbeitsOrdner);
        z.sicherungsDatei = QDir(arbeitsOrdner).filePath(sicherungsName);
    } else {
        // The path is meant for the server, so no folder is created and arbeitsOrdner stays empty,
        // which also skips its removal at the end.
        z.sicherungsDatei = QFileInfo(z.datenbank).path() + u'/' + sicherungsName;
    }

    // Must precede the count, which subtracts only its own attachment: a main connection still
    // open would be reported as another user and block the run.
    haupt.disconnect();
    try {
        // the program's own further attachments end too: only other users count
        if (DataModuleMainDienste().WeitereVerbindungenTrennen)
            DataModuleMainDienste().WeitereVerbindungenTrennen();
        const int andere = AndereAngemeldeteBenutzer(z);
        // A refusal is not an exception: the message appears, the action label keeps its dots and
        // the database has not been rebuilt.
        if (andere > 0) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Reorganisation nicht möglich"),
                QStringLiteral("Die Reorganisation der Datenbank kann nicht durchgeführt werden.\r\n\r\nEs sind noch "
                               "%1 Benutzer an der Datenbank angemeldet.")
                    .arg(andere),
                ui::buttons(ui::Ok) });
        } else {
            DatenbankNeuAufbauen(z, [this](const QString& t) { aktion(t); });
        }
    } catch (const std::exception& e) {
        // Replaces the name of the step that failed, which would otherwise remain in the label as
        // if still running.
        aktion(QStringLiteral("Reorganisation abgebrochen"));
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Die Reorganisation der Datenbank konnte nicht durchgeführt werden. Die Datenbank ist "
                           "unverändert.\r\n\r\n")
                + QString::fromUtf8(e.what()),
            ui::buttons(ui::Ok) });
    }
    if (!arbeitsOrdner.isEmpty())
        QDir().rmdir(arbeitsOrdner); // only when empty
    // Says that the main connection was closed and opened anew, not that the rebuild succeeded; it
    // is set after a refusal or failure too.
    VerbindungNeuAufgebaut = true;
    ActionStarten->setEnabled(false);
    haupt.connect();
}

void TFormDatenbankReorganisieren::ActionAbbrechenExecute()
{
    setModalResult(mrAbort);
}

// Returns 1 once a run was started, whatever its outcome, 0 when the dialog was closed without
// one, and 255 when an exception reaches this point. The modal result is ignored, since closing
// the dialog gives mrAbort in either case.
int DatenbankReorganisieren()
{
    try {
        TFormDatenbankReorganisieren form(ui::mainWindow());
        ui::execModal(form);
        return form.VerbindungNeuAufgebaut ? 1 : 0;
    } catch (const std::exception&) {
        return 255;
    }
}
