/*
 * Builds a signed update release for tests and serves it from a local HTTP server. The constructor
 * has the external signing tool make a key pair, standardPakete or the test fills the public
 * fields, and veroeffentlichen turns them into a control file, has it signed and hands all files
 * to the server. A changed field therefore reaches clients only with the next veroeffentlichen.
 * serviert_ keeps what was last published, so that servierteDateienAblegen can copy it. The free
 * functions around the class make archives, snapshot folders and start processes.
 */
#include "platform/update/testing/UpdateTestServer.h"

#include "platform/update/Steuerdatei.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace update::test {

QMap<QString, QByteArray> ordnerAbbild(const QString& ordner, const std::function<bool(const QString& pfad)>& weglassen)
{
    QMap<QString, QByteArray> m;
    // Folders themselves are not listed, so an empty folder makes no difference between two
    // snapshots. QDir::System brings in links whose target is missing.
    QDirIterator it(
        ordner, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(ordner).relativeFilePath(p);
        if (weglassen && weglassen(rel))
            continue;
        // Tested before opening, because QFile would follow the link and give the target's bytes.
        // symLinkTarget is an absolute path, so snapshots with links compare only within the same
        // folder.
        if (QFileInfo(p).isSymLink()) {
            m[rel] = "-> " + QFileInfo(p).symLinkTarget().toUtf8();
        } else {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            m[rel] = f.readAll();
        }
    }
    return m;
}

bool dateiSchreiben(const QString& pfad, const QByteArray& inhalt)
{
    // The result needs no check: without the folder the open below fails.
    QDir().mkpath(QFileInfo(pfad).absolutePath());
    QFile f(pfad);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(inhalt) == inhalt.size();
}

// Entry paths and link targets go in unchecked, which lets tests build archives with "../x" or
// absolute names.
QByteArray archiv(const QList<Eintrag>& eintraege, bool zip)
{
    archive* a = archive_write_new();
    if (zip)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    // The whole archive, headers and padding included, has to fit into these 4 MiB (4194304
    // bytes); keep the entries of a test below that.
    QByteArray puffer(4 << 20, '\0');
    size_t benutzt = 0;
    archive_write_open_memory(a, puffer.data(), static_cast<size_t>(puffer.size()), &benutzt);
    for (const Eintrag& e : eintraege) {
        archive_entry* x = archive_entry_new();
        const QByteArray pfad = e.pfad.toUtf8();
        archive_entry_set_pathname(x, pfad.constData());
        if (!e.link.isEmpty()) {
            const QByteArray ziel = e.link.toUtf8();
            archive_entry_set_filetype(x, AE_IFLNK);
            archive_entry_set_symlink(x, ziel.constData());
            archive_entry_set_perm(x, 0777);
            archive_write_header(a, x);
        } else {
            archive_entry_set_filetype(x, AE_IFREG);
            archive_entry_set_perm(x, 0644);
            // The size goes into the header, which is written ahead of the data, so it must be set
            // before archive_write_header.
            archive_entry_set_size(x, e.inhalt.size());
            archive_write_header(a, x);
            archive_write_data(a, e.inhalt.constData(), static_cast<size_t>(e.inhalt.size()));
        }
        archive_entry_free(x);
    }
    // Closing writes the end of the archive, so benutzt is final only after it; puffer and benutzt
    // must live until then.
    archive_write_close(a);
    archive_write_free(a);
    puffer.truncate(static_cast<qsizetype>(benutzt));
    return puffer;
}

int signierwerkzeug(const QStringList& args)
{
    const QString werkzeug = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMARO_UPDATE_SIGN"));
    if (werkzeug.isEmpty())
        throw std::runtime_error("VELMARO_UPDATE_SIGN is not set; run the test through ctest");
    QProcess p;
    p.start(werkzeug, args);
    // A tool that cannot be started or runs longer than 20 seconds gives -1, as does a crash
    // below, so callers only compare with 0.
    if (!p.waitForFinished(20000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

qint64 programmStarten(const QString& prog, const QString& befehl)
{
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments({ QStringLiteral("-c"), befehl });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The folder travels in the environment and not in the command text, so spaces or quotes in it
    // need no escaping as long as befehl writes "$P".
    env.insert(QStringLiteral("P"), prog);
    p.setProcessEnvironment(env);
    qint64 pid = 0;
    // The process is detached and outlives p. The id is the shell's own, unless befehl replaces
    // the shell with exec.
    return p.startDetached(&pid) ? pid : 0;
}

UpdateTestServer::UpdateTestServer(const QString& ordner)
    : ordner_(ordner)
{
    QDir().mkpath(ordner_);
    const QString sk = QDir(ordner_).filePath(QStringLiteral("update-signing.key"));
    if (signierwerkzeug({ QStringLiteral("--keygen"), sk, publicKeyDatei() }) != 0)
        throw std::runtime_error("velmaro-update-sign --keygen failed");
    QFile f(publicKeyDatei());
    f.open(QIODevice::ReadOnly);
    pk_ = f.readAll();
}

QString UpdateTestServer::publicKeyDatei() const
{
    return QDir(ordner_).filePath(QStringLiteral("update-signing.pub"));
}

QString UpdateTestServer::infUrl() const
{
    return http_.url(QStringLiteral("/6/Update.INF"));
}

void UpdateTestServer::standardPakete()
{
    // Replaces the whole list, which also undoes a test's changes to it. Tests address the
    // packages by index, so keep the order: 0 Programm, 1 Vorlagen, 2 Sprachen.
    pakete = {
        { QStringLiteral("Programm"), QStringLiteral("Programmdateien"), true, false,
            archiv({ { QStringLiteral("bin/velmaro"), "neues Programm\n", {} },
                { QStringLiteral("lib/libx.so"), "neue Bibliothek\n", {} } }) },
        { QStringLiteral("Vorlagen"), QStringLiteral("Druckvorlagen"), false, false,
            archiv({ { QStringLiteral("Templates/Rechnung.rtm"), "neue Vorlage\n", {} } }, true) },
        { QStringLiteral("Sprachen"), QStringLiteral("Sprachdateien"), false, true,
            archiv({ { QStringLiteral("lang/de.qm"), "neue Sprache\n", {} } }) },
    };
}

QByteArray UpdateTestServer::veroeffentlichen()
{
    serviert_.clear();
    QByteArray inf
        = "[update]\r\nlocalversion=" + lokaleVersion.toUtf8() + "\r\nnewversion=" + neueVersion.toUtf8() + "\r\n";
    if (!neustart)
        inf += "restart=0\r\n";
    // The default text has 45 bytes and gives "newssize=45". An empty text writes none of the
    // three keys, and the reader then leaves the news url empty.
    if (!neuigkeiten.isEmpty()) {
        inf += "news=news.txt\r\nnewssize=" + QByteArray::number(neuigkeiten.size())
            + "\r\nnewssha256=" + sha256Hex(neuigkeiten) + "\r\n";
        serviert_ << std::pair(QStringLiteral("news.txt"), neuigkeiten);
    }
    inf += "\r\n[custom]\r\nvalidatemsg=" + validateMsg.toUtf8() + "\r\nvalidateparam=" + validateParam.toUtf8()
        + "\r\n";
    for (const Paket& p : pakete) {
        // A zip archive starts with the letters "PK"; anything else is named .tar, so a test that
        // puts a tar archive into "Vorlagen" gets Vorlagen.tar.
        const QString datei = p.name + (p.daten.startsWith("PK") ? QStringLiteral(".zip") : QStringLiteral(".tar"));
        // Size and digest come from the bytes as they are now, so even a malformed package matches
        // its control file. To test a mismatch, replace the answer through http() after
        // publishing.
        inf += "\r\n[" + p.name.toUtf8() + "]\r\ndescr=" + p.beschreibung.toUtf8() + "\r\nmandatory="
            + (p.pflicht ? "1" : "0") + "\r\nhidden=" + (p.versteckt ? "1" : "0") + "\r\nurl=" + datei.toUtf8()
            + "\r\nsize=" + QByteArray::number(p.daten.size()) + "\r\nsha256=" + sha256Hex(p.daten) + "\r\n";
        serviert_ << std::pair(datei, p.daten);
    }
    const QString infDatei = QDir(ordner_).filePath(QStringLiteral("Update.INF"));
    {
        // The inner block closes the file, so the signing tool finds the complete text on disk.
        QFile f(infDatei);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(inf);
    }
    if (signierwerkzeug({ QDir(ordner_).filePath(QStringLiteral("update-signing.key")), infDatei }) != 0)
        throw std::runtime_error("velmaro-update-sign failed");
    QFile s(infDatei + QStringLiteral(".sig"));
    s.open(QIODevice::ReadOnly);
    serviert_ << std::pair(QStringLiteral("Update.INF"), inf)
              << std::pair(QStringLiteral("Update.INF.sig"), s.readAll());
    // The same /6/ folder as in infUrl(), since the control file names its packages by relative
    // addresses.
    for (const auto& [name, daten] : serviert_)
        http_.antwort(QStringLiteral("/6/") + name, daten, 200, "application/octet-stream");
    return inf;
}

// Empties ziel with everything in it first, so never pass a folder that holds other files.
void UpdateTestServer::servierteDateienAblegen(const QString& ziel) const
{
    // only what is served now, so a reader finds no file of an earlier run
    QDir(ziel).removeRecursively();
    QDir().mkpath(ziel);
    for (const auto& [name, daten] : serviert_) {
        QFile f(QDir(ziel).filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(daten);
    }
    QFile::remove(QDir(ziel).filePath(QStringLiteral("update-signing.pub")));
    // QFile::copy does not overwrite, so the name must be free.
    QFile::copy(publicKeyDatei(), QDir(ziel).filePath(QStringLiteral("update-signing.pub")));
}

} // namespace update::test
