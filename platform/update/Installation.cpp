/*
 * Swaps the staged files of an update into the program folder by renaming them, and can undo that
 * from a journal. installieren checks the whole list before it touches the program, then handles
 * file by file: journal line, old file into the backup folder, new file into place.
 * updateZuruecknehmen works through the journal from its end, and updateAbschliessen removes the
 * backup folder with the journal in it. updateAnwendenBefehl drives the run and takes the
 * disappearance of the journal as the new program's confirmation.
 */
#include "platform/update/Installation.h"

#include "platform/update/Paket.h"

#include "platform/rtl/FileReplace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace update {

namespace {

QString sicherung(const QString& programmOrdner)
{
    return QDir(programmOrdner).filePath(QString::fromLatin1(SicherungOrdnerName));
}

QString journal(const QString& programmOrdner)
{
    // Has the same file name as the staging list but lies in the backup folder, so dropping that
    // folder drops the journal with it.
    return QDir(sicherung(programmOrdner)).filePath(QString::fromLatin1(ListenDateiName));
}

bool vorhanden(const QString& pfad)
{
    const QFileInfo i(pfad);
    // exists() follows links and is false for a link whose target is missing; isSymLink() still
    // finds it.
    return i.exists() || i.isSymLink();
}

} // namespace

bool stagingListeSchreiben(const QString& staging, const QStringList& dateien)
{
    QFile f(QDir(staging).filePath(QString::fromLatin1(ListenDateiName)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = dateien.join(QLatin1Char('\n')).toUtf8() + '\n';
    // write() may only fill the buffer, so a full disk can show up as late as flush().
    return f.write(text) == text.size() && f.flush();
}

bool installieren(const QString& staging, const QString& programmOrdner, QString& fehler)
{
    QFile liste(QDir(staging).filePath(QString::fromLatin1(ListenDateiName)));
    if (!liste.open(QIODevice::ReadOnly)) {
        fehler = QStringLiteral("no list in %1").arg(staging);
        return false;
    }
    QStringList dateien;
    for (const QByteArray& zeile : liste.readAll().split('\n')) {
        const QString roh = QString::fromUtf8(zeile).trimmed();
        if (roh.isEmpty())
            continue;
        const QString rel = sichererPfad(roh);
        // Compares by prefix, so besides "Update.alt/x" a file called "Update.alter" is refused
        // too.
        if (rel.isEmpty() || rel.startsWith(QString::fromLatin1(SicherungOrdnerName))
            || rel.startsWith(QString::fromLatin1(StagingOrdnerName))) {
            fehler = QStringLiteral("path refused: %1").arg(roh);
            return false;
        }
        // A path below a link would take the file from wherever the link points.
        if (linkAufDemWeg(staging, rel) || !vorhanden(QDir(staging).filePath(rel))) {
            fehler = QStringLiteral("not staged: %1").arg(rel);
            return false;
        }
        dateien << rel;
    }
    // the files of an earlier update were confirmed by the run that staged this one
    updateAbschliessen(programmOrdner);
    const QDir alt(sicherung(programmOrdner));
    if (!alt.mkpath(QStringLiteral("."))) {
        fehler = QStringLiteral("cannot create %1").arg(alt.path());
        return false;
    }
    // Opened only after updateAbschliessen, which removes the folder this file lies in.
    QFile j(journal(programmOrdner));
    if (!j.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fehler = QStringLiteral("cannot write the journal");
        return false;
    }
    const QDir prog(programmOrdner);
    auto zurueck = [&](const QString& grund) {
        // updateZuruecknehmen opens the journal anew, so it is closed first.
        j.close();
        fehler = grund;
        updateZuruecknehmen(programmOrdner);
        return false;
    };
    for (const QString& rel : dateien) {
        const QString ziel = prog.filePath(rel);
        const bool ersetzt = vorhanden(ziel);
        // the journal line goes first, so a broken-off run can still be undone
        const QByteArray zeile = (ersetzt ? "E " : "N ") + rel.toUtf8() + '\n';
        // The flush hands the line to the system before the rename, so it outlives a killed
        // process.
        if (j.write(zeile) != zeile.size() || !j.flush())
            return zurueck(QStringLiteral("cannot write the journal"));
        if (ersetzt) {
            const QString kopie = alt.filePath(rel);
            if (!QDir().mkpath(QFileInfo(kopie).absolutePath()) || rtl::moveFile(ziel, kopie) != 0)
                return zurueck(QStringLiteral("cannot keep %1").arg(rel));
        }
        if (!QDir().mkpath(QFileInfo(ziel).absolutePath()) || rtl::moveFile(QDir(staging).filePath(rel), ziel) != 0)
            return zurueck(QStringLiteral("cannot install %1").arg(rel));
    }
    j.close();
    QDir(staging).removeRecursively();
    return true;
}

bool updateZuruecknehmen(const QString& programmOrdner)
{
    QFile j(journal(programmOrdner));
    if (!j.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> zeilen = j.readAll().split('\n');
    j.close();
    const QDir prog(programmOrdner);
    const QDir alt(sicherung(programmOrdner));
    bool ok = true;
    // Undoes the latest step first.
    for (auto it = zeilen.crbegin(); it != zeilen.crend(); ++it) {
        // The shortest whole line has three bytes, as in "E a"; this drops the empty piece after
        // the last line break and a line cut off after its letter.
        if (it->size() < 3)
            continue;
        const QString rel = sichererPfad(QString::fromUtf8(it->mid(2)));
        if (rel.isEmpty()) {
            ok = false;
            continue;
        }
        const QString ziel = prog.filePath(rel);
        const QString kopie = alt.filePath(rel);
        if (it->startsWith("E ")) {
            // the kept file is only missing when the run broke off before moving it
            if (!vorhanden(kopie))
                continue;
            // The move stands before "&& ok", so it also runs after an earlier failure and as many
            // files as possible come back.
            ok = rtl::moveFile(kopie, ziel) == 0 && ok;
        } else if (vorhanden(ziel)) {
            ok = QFile::remove(ziel) && ok;
        }
    }
    // After a failure the backup and journal stay, so the call can be repeated: files already put
    // back have no copy left and are skipped.
    if (ok)
        QDir(alt).removeRecursively();
    return ok;
}

void updateAbschliessen(const QString& programmOrdner)
{
    // the kept files go in one step, so the waiting install run never sees half of them
    const QString alt = sicherung(programmOrdner);
    if (!QFileInfo::exists(alt))
        return;
    const QString weg = alt + QStringLiteral(".weg");
    // Clears what an interrupted earlier run may have left under this name. If the rename then
    // fails, the folder is deleted in place.
    QDir(weg).removeRecursively();
    QDir(rtl::moveFile(alt, weg) == 0 ? weg : alt).removeRecursively();
}

namespace {

bool prozessLaeuft(qint64 pid)
{
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it exists but
    // belongs to another user. Zero and negative numbers would address process groups, hence the
    // check for pid > 0.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

std::optional<int> updateAnwendenBefehl(const QStringList& args, const QString& programmOrdner,
    const std::function<qint64()>& starten, const AnwendenFristen& fristen)
{
    const qsizetype i = args.indexOf(QString::fromLatin1(AnwendenSchalter));
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args.size())
        return 2;
    const QString staging = args[i + 1];
    // the staging folder must be the one beside the program's files
    if (QFileInfo(staging).canonicalFilePath()
        != QFileInfo(QDir(programmOrdner).filePath(QString::fromLatin1(StagingOrdnerName))).canonicalFilePath())
        return 2;
    constexpr auto Takt = std::chrono::milliseconds(100);
    if (i + 2 < args.size()) {
        bool ok = false;
        const qint64 alt = args[i + 2].toLongLong(&ok);
        QDeadlineTimer frist(fristen.altesEnde);
        // Without a readable process id there is no waiting, and once the time is up the install
        // goes ahead.
        while (ok && prozessLaeuft(alt) && !frist.hasExpired())
            QThread::msleep(static_cast<unsigned long>(Takt.count()));
    }
    QString fehler;
    if (!installieren(staging, programmOrdner, fehler)) {
        // installieren has already undone its steps, so this starts the old program.
        if (starten)
            starten();
        return 1;
    }
    // Without starten the result counts as not started, and the update is undone.
    const qint64 neu = starten ? starten() : 0;
    if (neu <= 0) {
        updateZuruecknehmen(programmOrdner);
        if (starten)
            starten();
        return 1;
    }
    // the new program confirms by dropping the kept files; ending before that undoes the update
    QDeadlineTimer frist(fristen.bestaetigung);
    while (QFileInfo::exists(journal(programmOrdner)) && !frist.hasExpired()) {
        if (!prozessLaeuft(neu)) {
            // The new program may have confirmed and ended between the two checks, so the journal
            // is looked at once more before undoing.
            if (!QFileInfo::exists(journal(programmOrdner)))
                break;
            updateZuruecknehmen(programmOrdner);
            // starten is set here, since without it neu would be 0 and the run would have returned
            // above.
            starten();
            return 1;
        }
        QThread::msleep(static_cast<unsigned long>(Takt.count()));
    }
    return 0;
}

} // namespace update
