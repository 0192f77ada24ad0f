/*
 * Turns a downloaded update package into files in the staging folder. paketBereitstellen downloads
 * it, compares size and SHA-256 with the expected values, unpacks it into a temporary folder and
 * moves the entries into staging one by one. entpacken keeps each entry inside its folder:
 * sichererPfad checks the names, linkBleibtInnen the text of link targets, and linkAufDemWeg looks
 * on disk for links above an entry. linkUeberLink runs last, over the whole tree, because where a
 * link leads can depend on links that arrive later.
 */
#include "platform/update/Paket.h"

#include "platform/rtl/FileReplace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include <unistd.h>

namespace update {

// Brings a relative path into plain form, or returns an empty string, which the callers treat as a
// refusal. "./a//b" becomes "a/b", while "a/../b", "/a" and "C:x" give an empty string. A path of
// nothing but "." steps comes out empty as well.
QString sichererPfad(const QString& pfad)
{
    if (pfad.isEmpty() || pfad.startsWith(QLatin1Char('/')) || pfad.startsWith(QLatin1Char('\\'))
        || pfad.contains(QLatin1Char('\\')) || (pfad.size() > 1 && pfad[1] == QLatin1Char(':')))
        return {};
    QStringList schritte;
    for (const QString& s : pfad.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Any ".." is refused, even one that would stay inside, so the result needs no resolving.
        if (s == QLatin1String(".."))
            return {};
        if (s != QLatin1String("."))
            schritte << s;
    }
    return schritte.join(QLatin1Char('/'));
}

namespace {

// A link target relative to the link's folder stays inside the staging folder.
bool linkBleibtInnen(const QString& eintrag, const QString& ziel)
{
    if (ziel.isEmpty() || ziel.startsWith(QLatin1Char('/')))
        return false;
    // The stack holds the folder reached so far, starting with the link's own. For the entry
    // "lib/a" it is [lib]: the target "../b" leads to [] and then [b], which is inside, while
    // "../../b" has to go up from an empty stack and is refused.
    QStringList stapel = eintrag.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    stapel.removeLast();
    for (const QString& s : ziel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String(".."))
            if (stapel.isEmpty())
                return false;
            else
                stapel.removeLast();
        else if (s != QLatin1String("."))
            stapel << s;
    }
    return true;
}

// The target of a link as it is written in the link.
QString linkText(const QString& pfad)
{
    const QByteArray lokal = QFile::encodeName(pfad);
    char puffer[4096];
    const ssize_t n = ::readlink(lokal.constData(), puffer, sizeof puffer);
    // readlink adds no closing zero, so the length is passed on. A full buffer may mean a cut-off
    // target; it gives an empty text, which linkBleibtInnen refuses.
    return n > 0 && n < ssize_t(sizeof puffer) ? QFile::decodeName(QByteArray(puffer, n)) : QString();
}

} // namespace

// whatever goes below a link lands where the link points
bool linkAufDemWeg(const QString& ordnerPfad, const QString& rel)
{
    const QDir ordner(ordnerPfad);
    const QStringList schritte = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString weg;
    // Leaves out the last step: for "a/b/c" it tests "a" and "a/b". The entry itself may be a
    // link.
    for (qsizetype i = 0; i + 1 < schritte.size(); ++i) {
        weg += (i ? QStringLiteral("/") : QString()) + schritte[i];
        if (QFileInfo(ordner.filePath(weg)).isSymLink())
            return true;
    }
    return false;
}

namespace {

// The links below ordner whose target, followed step by step, passes through another link
// on its way: the text of the target stays inside, but where it leads may not (a link to
// "." followed by "..").
QString linkUeberLink(const QString& ordner)
{
    const QDir basis(ordner);
    // The iterator lists links but does not go into them. QDir::System is needed to get links
    // whose target is missing.
    QDirIterator it(
        ordner, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString pfad = it.next();
        const QFileInfo info(pfad);
        if (!info.isSymLink())
            continue;
        const QString rel = basis.relativeFilePath(pfad);
        const QString ziel = linkText(pfad);
        // Also protects the walk below: the same steps have passed here, so removeLast never meets
        // an empty stack.
        if (!linkBleibtInnen(rel, ziel))
            return rel;
        QStringList stapel = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        stapel.removeLast();
        const QStringList schritte = ziel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // The last step is not tested, because a target that is itself a link gets its own turn in
        // the iteration.
        for (qsizetype i = 0; i + 1 < schritte.size(); ++i) {
            if (schritte[i] == QLatin1String("..")) {
                stapel.removeLast();
            } else if (schritte[i] != QLatin1String(".")) {
                stapel << schritte[i];
                // With "d" being a link to ".", the target "d/../y" is caught at its first step,
                // although its text stays inside.
                if (QFileInfo(basis.filePath(stapel.join(QLatin1Char('/')))).isSymLink())
                    return rel;
            }
        }
    }
    return {};
}

// Frees the archive on every return path of entpacken.
struct ArchivFrei
{
    void operator()(archive* a) const { archive_read_free(a); }
};

} // namespace

// Unpacks entry by entry and stops at the first one refused. dateien receives the relative paths
// of files and links, not of folders. After a failure the entries already written stay in ordner,
// and paketBereitstellen removes them.
bool entpacken(const QByteArray& archiv, const QString& ordner, QStringList& dateien, QString& fehler)
{
    dateien.clear();
    std::unique_ptr<archive, ArchivFrei> a(archive_read_new());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_bzip2(a.get());
    if (archive_read_open_memory(a.get(), archiv.constData(), static_cast<size_t>(archiv.size())) != ARCHIVE_OK) {
        fehler = QStringLiteral("not an archive: %1").arg(QString::fromUtf8(archive_error_string(a.get())));
        return false;
    }
    const QDir basis(ordner);
    if (!basis.mkpath(QStringLiteral("."))) {
        fehler = QStringLiteral("cannot create %1").arg(ordner);
        return false;
    }
    archive_entry* e = nullptr;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const char* roh = archive_entry_pathname_utf8(e);
        // The UTF-8 form is null when the name cannot be converted; then the name as stored is
        // used.
        const QString name = QString::fromUtf8(roh ? roh : archive_entry_pathname(e));
        const QString pfad = sichererPfad(name);
        if (pfad.isEmpty()) {
            fehler = QStringLiteral("entry refused: %1").arg(name);
            return false;
        }
        const QString ziel = basis.filePath(pfad);
        // Looks at the disk, so it also sees links that earlier entries of this archive have just
        // created.
        if (linkAufDemWeg(ordner, pfad)) {
            fehler = QStringLiteral("entry below a link refused: %1").arg(name);
            return false;
        }
        if (!QDir().mkpath(QFileInfo(ziel).absolutePath())) {
            fehler = QStringLiteral("cannot create the folder of %1").arg(pfad);
            return false;
        }
        // Handled before the file type is looked at. The target must be a file this archive has
        // already unpacked, and not a link, because copying follows links. QFile::copy does not
        // overwrite, so a name that is already taken is refused too.
        if (const char* hart = archive_entry_hardlink(e)) {
            // a hard link inside the package becomes a copy of its target
            const QString quelle = sichererPfad(QString::fromUtf8(hart));
            if (quelle.isEmpty() || !dateien.contains(quelle) || QFileInfo(basis.filePath(quelle)).isSymLink()
                || !QFile::copy(basis.filePath(quelle), ziel)) {
                fehler = QStringLiteral("link refused: %1").arg(name);
                return false;
            }
            dateien << pfad;
            continue;
        }
        switch (archive_entry_filetype(e)) {
        case AE_IFDIR:
            if (!QDir().mkpath(ziel)) {
                fehler = QStringLiteral("cannot create %1").arg(pfad);
                return false;
            }
            break;
        case AE_IFLNK: {
            const char* z = archive_entry_symlink_utf8(e);
            const QString linkZiel = QString::fromUtf8(z ? z : archive_entry_symlink(e));
            // The target is written as it stands and need not exist yet. QFile::link fails when
            // the name is taken.
            if (!linkBleibtInnen(pfad, linkZiel) || !QFile::link(linkZiel, ziel)) {
                fehler = QStringLiteral("link refused: %1 -> %2").arg(name, linkZiel);
                return false;
            }
            dateien << pfad;
            break;
        }
        case AE_IFREG: {
            // exists() is false for a link without a target, yet opening it would write through
            // the link, so links are tested separately.
            if (QFileInfo(ziel).isSymLink() || QFileInfo::exists(ziel)) {
                fehler = QStringLiteral("entry twice: %1").arg(name);
                return false;
            }
            QFile f(ziel);
            if (!f.open(QIODevice::WriteOnly)) {
                fehler = QStringLiteral("cannot write %1").arg(pfad);
                return false;
            }
            const void* block = nullptr;
            size_t groesse = 0;
            la_int64_t versatz = 0;
            int b = ARCHIVE_OK;
            while ((b = archive_read_data_block(a.get(), &block, &groesse, &versatz)) == ARCHIVE_OK) {
                // Each block brings its own offset; sparse files leave gaps between blocks, which
                // the seek skips.
                if (!f.seek(versatz)
                    || f.write(static_cast<const char*>(block), static_cast<qint64>(groesse)) != qint64(groesse)) {
                    fehler = QStringLiteral("cannot write %1").arg(pfad);
                    return false;
                }
            }
            // Only ARCHIVE_EOF means the entry was read to its end; warnings end the loop as well
            // and count as damage.
            if (b != ARCHIVE_EOF) {
                fehler = QStringLiteral("damaged entry %1: %2")
                             .arg(name, QString::fromUtf8(archive_error_string(a.get())));
                return false;
            }
            // keep the execute bits of programs
            const auto modus = archive_entry_perm(e);
            QFileDevice::Permissions rechte
                = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
            // Only the owner's execute bit is carried over: 0755 and 0775 both end as 0755, and
            // 0644 or 0600 as 0644.
            if (modus & 0100)
                rechte |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
            f.setPermissions(rechte);
            dateien << pfad;
            break;
        }
        default:
            fehler = QStringLiteral("entry of an unknown kind refused: %1").arg(name);
            return false;
        }
    }
    // The same rule as for the blocks: anything but the regular end of the archive fails the whole
    // package.
    if (r != ARCHIVE_EOF) {
        fehler = QStringLiteral("damaged archive: %1").arg(QString::fromUtf8(archive_error_string(a.get())));
        return false;
    }
    // Has to wait for the last entry, since a step on a link's way may itself be unpacked as a
    // link later.
    if (const QString link = linkUeberLink(ordner); !link.isEmpty()) {
        fehler = QStringLiteral("link refused: %1 leads through another link").arg(link);
        return false;
    }
    return true;
}

bool pruefsummeStimmt(const UpdateDatei& datei, const QByteArray& daten)
{
    // The size is compared first, so data of the wrong length are not hashed.
    return daten.size() == datei.groesse && QCryptographicHash::hash(daten, QCryptographicHash::Sha256) == datei.sha256;
}

// Stages one package on top of those already in staging. dateien names what this call has moved in
// and is empty after a failure.
PaketErgebnis paketBereitstellen(const UpdateDatei& datei, const QString& staging, QStringList& dateien,
    QString& fehler, const Fortschritt& fortschritt, const DownloadOptionen& o)
{
    dateien.clear();
    DownloadOptionen mit = o;
    // Replaces the caller's limit by the expected size, so a longer body ends the download early.
    mit.hoechstens = datei.groesse;
    const DownloadErgebnis d = herunterladen(datei.url, fortschritt, mit);
    if (!d.ok) {
        fehler = d.fehler;
        return d.abgebrochen    ? PaketErgebnis::Abgebrochen
            : d.keineVerbindung ? PaketErgebnis::KeineVerbindung
                                : PaketErgebnis::Fehler;
    }
    if (!pruefsummeStimmt(datei, d.daten)) {
        fehler = QStringLiteral("%1: size or SHA-256 differ from the control file").arg(datei.name);
        return PaketErgebnis::Fehler;
    }
    // unpacked beside the staging folder first, moved in only when every entry was good
    const QString tmp = QDir(staging).filePath(QStringLiteral(".paket-") + sha256Hex(datei.name.toUtf8()).left(12));
    QDir(tmp).removeRecursively();
    QStringList neu;
    if (!entpacken(d.daten, tmp, neu, fehler)) {
        QDir(tmp).removeRecursively();
        return PaketErgebnis::Fehler;
    }
    // Takes back the files moved so far; dateien must keep its entries until the loop is through.
    auto zuruecknehmen = [&](const QString& grund) {
        fehler = grund;
        for (const QString& r : dateien)
            QFile::remove(QDir(staging).filePath(r));
        QDir(tmp).removeRecursively();
        dateien.clear();
        return PaketErgebnis::Fehler;
    };
    for (const QString& rel : neu) {
        const QString ziel = QDir(staging).filePath(rel);
        // a link of an earlier package must not carry this one's files elsewhere
        if (linkAufDemWeg(staging, rel))
            return zuruecknehmen(QStringLiteral("entry below a link of another package refused: %1").arg(rel));
        QDir().mkpath(QFileInfo(ziel).absolutePath());
        // A file that an earlier package staged under this path gives way to the new one. Removing
        // a link removes the link itself, not its target.
        if (QFileInfo(ziel).exists() || QFileInfo(ziel).isSymLink())
            QFile::remove(ziel);
        if (rtl::moveFile(QDir(tmp).filePath(rel), ziel) != 0)
            return zuruecknehmen(QStringLiteral("cannot stage %1").arg(rel));
        // Noted only after the move, so a rollback touches nothing that was not moved in.
        dateien << rel;
    }
    QDir(tmp).removeRecursively();
    // links of different packages together must still stay inside
    if (const QString link = linkUeberLink(staging); !link.isEmpty())
        return zuruecknehmen(QStringLiteral("link refused: %1 leads through another link").arg(link));
    return PaketErgebnis::Ok;
}

} // namespace update
