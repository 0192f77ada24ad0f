/*
 * Packs a folder tree into one zip archive, unpacks it again, and works out how a finished archive
 * is split over volumes. SchreibeArchiv collects the items, writes them to a temporary file beside
 * the target, reads that file back in full and only then gives it the target's name. For a
 * restore, names from LeseArchivEintraege can be judged by PruefeArchiv and ArchivGruppe, and
 * EntpackeArchiv extracts what the caller's filter selects. MarkiereVolumes stores the volume
 * count at the archive's end, where VolumeAnzahl finds it. Entries are stored with "/", but names
 * are handed out and compared with backslashes.
 */
#include "tools/common/uBackupArchive.h"

#include "platform/rtl/Endian.h"
#include "platform/rtl/FileReplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>

namespace tools {

namespace {

// Formats that are compressed already; deflating them again would cost time and gain next to
// nothing.
const char* const kStoredSuffixes[] = { ".gif", ".png", ".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".taz", ".tgz",
    ".lha", ".rar", ".ace", ".cab", ".gz", ".gzip", ".jar" };

// The text belongs to the archive handle, so it has to be copied before zip_discard. That is why
// the callers fetch it first and discard afterwards.
QString zipErrorText(zip_t* za)
{
    return QString::fromLocal8Bit(zip_strerror(za));
}

// A failed zip_open leaves only a code and no handle to ask, so a temporary error object supplies
// the text. It is copied before zip_error_fini releases it.
QString zipOpenError(int code)
{
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    QString text = QString::fromLocal8Bit(zip_error_strerror(&err));
    zip_error_fini(&err);
    return text;
}

// Links the two libzip callbacks: writeProgress sets cancelled, writeCancel reports it. libzip
// keeps a pointer to this object, so it must live until the archive is closed or discarded.
struct WriteState
{
    const TArchivFortschritt* progress;
    qint64 total;
    bool cancelled = false;
};

// libzip reports a fraction of the whole archive, not bytes of one file, so both arguments get the
// same value: 0.25 of 8000000 bytes is passed as 2000000. After a cancel the caller is not asked
// again.
void writeProgress(zip_t*, double done, void* ud)
{
    auto* st = static_cast<WriteState*>(ud);
    if (st->progress->onBytes && !st->cancelled) {
        const auto bytes = static_cast<qint64>(done * static_cast<double>(st->total));
        if (!st->progress->onBytes(bytes, bytes))
            st->cancelled = true;
    }
}

// A value other than 0 makes the running zip_close stop and fail.
int writeCancel(zip_t*, void* ud)
{
    return static_cast<WriteState*>(ud)->cancelled ? 1 : 0;
}

QString withBackslashes(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return name;
}

// Leading separators are skipped, so "/DB/x.bak" gives "DB". A name without a separator is
// returned whole, and one made of separators only gives an empty string.
QString firstComponent(const QString& name)
{
    const QString n = withBackslashes(name);
    qsizetype start = 0;
    while (start < n.size() && n[start] == QLatin1Char('\\'))
        ++start;
    const qsizetype end = n.indexOf(QLatin1Char('\\'), start);
    return end < 0 ? n.mid(start) : n.mid(start, end - start);
}

// For entries made on Unix the upper 16 bits of the attributes hold the file mode. For other
// systems those bits mean something else, hence the check of opsys. Attributes that cannot be read
// count as no link.
bool isSymlinkEntry(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

} // namespace

QString ArchivName(const QString& applicationName)
{
    return QStringLiteral("Datensicherung ") + applicationName + QStringLiteral(".qvb");
}

// Only the end of the name decides, in any case of letters: "PLAN.ZIP" is stored, "plan.jpg" is
// compressed because its ending is not in the list.
bool OhneKompression(const QString& name)
{
    for (const char* suffix : kStoredSuffixes)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

QString UpdateSicherungsOrdner(const QString& programFolder)
{
    return AddBackSlash(programFolder) + QStringLiteral("UPDBCK/");
}

QString UpdateSicherungsDatei(const QString& programFolder, const TINIEntry& entry)
{
    return UpdateSicherungsOrdner(programFolder) + SicherungsDateiName(entry.DatabaseCompletePath);
}

// Argument 0 is the program itself, so the number is expected at index 1. " 7 " gives 7; "12", "x"
// or a missing argument give -1.
int UpdateNummer(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return -1;
    bool ok = false;
    const int n = arguments.at(1).trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 9 ? n : -1;
}

namespace {

// One file or folder of the run folder in the archive.
struct ArchivPosten
{
    QString path;
    QString name; // relative to the root, "/" as separator, folders end with "/"
    bool dir;
    qint64 size;
};

// Whether the archive written holds exactly the items, every file readable to its end with a
// matching checksum.
bool PruefeGeschriebenesArchiv(const QString& archive, const std::vector<ArchivPosten>& items, QString* error)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's directory with the entries' own headers
    // when opening, before any content is read.
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        *error = zipOpenError(code);
        return false;
    }
    struct Closer
    {
        zip_t* za;
        ~Closer() { zip_discard(za); }
    } closer { za };
    // Equal counts here, and each item found by name below, together rule out both a missing and
    // an additional entry.
    if (zip_get_num_entries(za, 0) != static_cast<zip_int64_t>(items.size())) {
        *error = QStringLiteral("Das Archiv %1 ist unvollständig.").arg(archive);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    for (const ArchivPosten& item : items) {
        const QByteArray name = item.name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        // The size is compared only where libzip knows it. Folders have none to compare.
        if (zip_stat(za, name.constData(), 0, &st) != 0
            || ((st.valid & ZIP_STAT_SIZE) && !item.dir && static_cast<qint64>(st.size) != item.size)) {
            *error = QStringLiteral("Das Archiv %1 ist unvollständig.").arg(archive);
            return false;
        }
        if (item.dir)
            continue;
        zip_file_t* zf = zip_fopen_index(za, st.index, 0);
        if (!zf) {
            *error = zipErrorText(za);
            return false;
        }
        zip_int64_t n = 0;
        qint64 read = 0;
        while ((n = zip_fread(zf, buffer.data(), buffer.size())) > 0)
            read += n;
        // the checksum of an entry is compared when it has been read to its end
        const bool whole = n == 0 && read == item.size;
        // zip_fclose stands first in the condition so that the entry is closed even when reading
        // stopped early. Its result carries the checksum comparison.
        if (zip_fclose(zf) != 0 || !whole) {
            *error = QStringLiteral("Die Datei %1 im Archiv ist beschädigt.").arg(item.name);
            return false;
        }
    }
    return true;
}

} // namespace

// Progress comes in two phases: onTotal and onFile while the entries are queued, then onBytes
// during zip_close, which does the reading and compressing. The error pointer may be null. Until
// publishFile is called at the end, an existing archive is not touched.
bool SchreibeArchiv(const QString& root, const QString& archive, QString* error, const TArchivFortschritt& progress)
{
    const QDir base(root);
    // Collect first: the sizes give the total, and the archive itself is never inside root.
    std::vector<ArchivPosten> items;
    qint64 total = 0;
    // Hidden and system files belong to the backup too. Without the FollowSymlinks flag the
    // iterator does not descend into linked folders.
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue; // links are no data of an installation
        const QString rel = base.relativeFilePath(fi.filePath());
        if (fi.isDir()) {
            // The trailing "/" marks a folder in a zip. Folders get entries of their own so that
            // empty ones survive the backup.
            items.push_back({ fi.filePath(), rel + QLatin1Char('/'), true, 0 });
        } else if (fi.isFile()) {
            items.push_back({ fi.filePath(), rel, false, fi.size() });
            total += fi.size();
        }
    }
    // The iterator promises no order. Sorting makes it repeatable and puts a folder before its
    // content, since "a/" is a prefix of "a/b".
    std::sort(items.begin(), items.end(), [](const ArchivPosten& a, const ArchivPosten& b) { return a.name < b.name; });
    if (progress.onTotal)
        progress.onTotal(total);

    // The new archive is written beside the old one under a name of its own; the old one is
    // replaced only by a complete and checked new one, in one step.
    QString fresh;
    {
        // The same folder means the same file system, which a replacement in one step needs.
        // Auto-remove is off because the file must outlive this object, so from here on it has to
        // be deleted explicitly on failure.
        QTemporaryFile slot(archive + QStringLiteral(".XXXXXX"));
        slot.setAutoRemove(false);
        if (!slot.open()) {
            if (error)
                *error = slot.errorString();
            return false;
        }
        fresh = slot.fileName();
        // the archive gets the permissions a new file of the user gets, as before
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(slot.handle(), 0666 & ~mask);
    }
    // Every failing return below goes through this, otherwise the unfinished file would stay
    // beside the archive.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        QFile::remove(fresh);
        return false;
    };

    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(fresh).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return fail(zipOpenError(code));
    WriteState state { &progress, total };
    // 0.001 limits the calls to steps of a thousandth: with 2000000000 bytes the caller hears
    // about every 2000000 bytes.
    zip_register_progress_callback_with_state(za, 0.001, writeProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(za, writeCancel, nullptr, &state);

    for (const ArchivPosten& item : items) {
        const QByteArray name = item.name.toUtf8();
        if (item.dir) {
            if (zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                const QString text = zipErrorText(za);
                zip_discard(za);
                return fail(text);
            }
            continue;
        }
        // Only the path is noted here; the content is read in zip_close. The source files must
        // therefore stay in place until then. The -1 means up to the end of the file.
        zip_source_t* src = zip_source_file(za, QFile::encodeName(item.path).constData(), 0, -1);
        if (!src) {
            const QString text = zipErrorText(za);
            zip_discard(za);
            return fail(text);
        }
        const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over the source only when zip_file_add succeeds. After a failure
            // it is still ours to free, after a success it must not be freed.
            zip_source_free(src);
            const QString text = zipErrorText(za);
            zip_discard(za);
            return fail(text);
        }
        const bool stored = OhneKompression(item.name);
        zip_set_file_compression(
            za, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : 9);
        if (progress.onFile)
            progress.onFile(item.name, item.size);
    }
    // A failed zip_close leaves the handle open, so the text is taken and the handle then
    // discarded. A cancel arrives here as a failure as well and gets its own message.
    if (zip_close(za) != 0) {
        const QString text = state.cancelled ? QStringLiteral("Abbruch durch den Benutzer") : zipErrorText(za);
        zip_discard(za);
        return fail(text);
    }
    // A cancel given in the last progress call can come too late for libzip to stop, and zip_close
    // succeeds. It still counts as a cancel.
    if (state.cancelled)
        return fail(QStringLiteral("Abbruch durch den Benutzer"));
    QString why;
    // The sizes compared are those from the collection, so a file that grew or shrank before it
    // was packed makes the backup fail here.
    if (!PruefeGeschriebenesArchiv(fresh, items, &why))
        return fail(why);
    // on the medium before it takes the old archive's name, and the new name after
    if (rtl::publishFile(fresh, archive) != 0)
        return fail(QStringLiteral("Die Datei %1 kann nicht ersetzt werden.").arg(archive));
    return true;
}

// The list is cleared only once the archive is open; after a failed open it keeps its old content.
bool LeseArchivEintraege(const QString& archive, QStringList* names, QString* error)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za) {
        if (error)
            *error = zipOpenError(code);
        return false;
    }
    names->clear();
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Names not marked as UTF-8 are converted by libzip after guessing their encoding. Entries
        // without a readable name are left out, so a position in the list need not be the index in
        // the archive.
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name)
            names->append(withBackslashes(QString::fromUtf8(name)));
    }
    zip_discard(za);
    return true;
}

// The whole name is compared, so the settings file has to lie at the top of the archive:
// "Settings\velmaro.ini" would not make it valid.
TArchivPruefung PruefeArchiv(const QStringList& names, const QString& settingsFileName)
{
    if (names.isEmpty())
        return TArchivPruefung::KeineEintraege;
    for (const QString& n : names)
        if (n.compare(settingsFileName, Qt::CaseInsensitive) == 0)
            return TArchivPruefung::Gueltig;
    return TArchivPruefung::KeineEinstellungsdatei;
}

// The tests run in a fixed order and the first hit wins, which matters when two configured folders
// end in the same name. With PathDocuments "/daten/Dokumente/" the entry "Dokumente/a.pdf" falls
// under Dokumente.
TArchivGruppe ArchivGruppe(const QString& name, const TArchivOrdner& folders)
{
    const QString n = withBackslashes(name);
    if (n.compare(folders.settingsFileName, Qt::CaseInsensitive) == 0)
        return TArchivGruppe::Einstellungsdatei;
    const QString first = firstComponent(n);
    // Only the last part of a configured path is compared, as entries start with it. A path that
    // is not set must match nothing, or a name with an empty first part would fall into its group.
    auto is = [&](const QString& folder) {
        const QString last = GetLastPath(folder);
        return !last.isEmpty() && first.compare(last, Qt::CaseInsensitive) == 0;
    };
    if (is(folders.PathReports) || first.compare(QLatin1String("Reports"), Qt::CaseInsensitive) == 0)
        return TArchivGruppe::Vorlagen;
    if (is(folders.SettingsFolder))
        return TArchivGruppe::Einstellungen;
    if (is(folders.PathDocuments))
        return TArchivGruppe::Dokumente;
    if (is(folders.PathArchive))
        return TArchivGruppe::Rechnungsarchiv;
    if (is(folders.PathImages) || first.compare(QLatin1String("Zeichnungen"), Qt::CaseInsensitive) == 0)
        return TArchivGruppe::Zeichnungen;
    if (first.compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0)
        return TArchivGruppe::Datenbank;
    return TArchivGruppe::Andere;
}

// The digit must stand between two separators: "Reports/1/x.rtm" gives 1, while "1/x.rtm" gives
// -1. If both folders occur, 0 wins.
int ArchivMandant(const QString& name)
{
    const QString n = withBackslashes(name);
    if (n.contains(QLatin1String("\\0\\")))
        return 0;
    if (n.contains(QLatin1String("\\1\\")))
        return 1;
    return -1;
}

// Returns the reason for refusing a name, or an empty string when there is none. Whole parts are
// compared, so "a..b" passes, while "a/../b" is refused even though it would resolve to a place
// inside the target.
QString UnsichererEintrag(const QString& name)
{
    const QString n = withBackslashes(name);
    if (n.isEmpty())
        return QStringLiteral("leerer Name");
    if (n.startsWith(QLatin1Char('\\')) || (n.size() >= 2 && n[1] == QLatin1Char(':')))
        return QStringLiteral("absoluter Pfad: %1").arg(name);
    for (const QString& component : n.split(QLatin1Char('\\')))
        if (component == QLatin1String(".."))
            return QStringLiteral("Pfad ausserhalb des Zielverzeichnisses: %1").arg(name);
    if (n.contains(QChar(0)))
        return QStringLiteral("ungültiger Name: %1").arg(name);
    return {};
}

// Works in two passes: the first checks names and collects jobs, the second writes. A refused name
// thus ends the call before anything is written, whereas an error while writing leaves the files
// finished so far. Without a filter everything is selected; with checkAll the checks also cover
// entries that are not selected.
bool EntpackeArchiv(const QString& archive, const QString& target, const std::function<bool(const QString&)>& select,
    QString* error, const TArchivFortschritt& progress, bool checkAll)
{
    auto setError = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za)
        return setError(zipOpenError(code));
    struct Closer
    {
        zip_t* za;
        ~Closer() { zip_discard(za); }
    } closer { za };

    const QString base = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // The canonical path has its links resolved and is empty for a folder that does not exist. The
    // target itself is therefore never created here.
    const QString baseCanonical = QFileInfo(base).canonicalFilePath();
    if (baseCanonical.isEmpty())
        return setError(QStringLiteral("Das Verzeichnis %1 existiert nicht.").arg(target));

    struct Job
    {
        zip_uint64_t index;
        QString rel;
        bool dir;
        qint64 size;
    };
    std::vector<Job> jobs;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        if (!raw)
            return setError(zipErrorText(za));
        const QString name = QString::fromUtf8(raw);
        const bool selected = !select || select(withBackslashes(name));
        if (!checkAll && !selected)
            continue;
        if (const QString why = UnsichererEintrag(name); !why.isEmpty())
            return setError(why);
        // One link entry ends the whole call, as later entries could otherwise be written through
        // it to another place.
        if (isSymlinkEntry(za, index))
            return setError(QStringLiteral("symbolische Verknüpfung: %1").arg(name));
        QString rel = name;
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString dest = QDir::cleanPath(base + QLatin1Char('/') + rel);
        // The separator belongs to the comparison: without it "/ziel2/x" would pass as lying
        // inside "/ziel". A name such as "." resolves to the target itself and is refused too.
        if (!dest.startsWith(base + QLatin1Char('/')))
            return setError(QStringLiteral("Pfad ausserhalb des Zielverzeichnisses: %1").arg(name));
        if (!selected)
            continue;
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(za, index, 0, &st);
        // Taken from rel because cleanPath has already removed the trailing "/" from dest.
        const bool dir = rel.endsWith(QLatin1Char('/'));
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        jobs.push_back({ index, dest.mid(base.size() + 1), dir, size });
        total += size;
    }
    if (progress.onTotal)
        progress.onTotal(total);

    // A folder inside the target that resolves elsewhere (a link placed there before) is not
    // written through.
    auto insideTarget = [&](const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return canonical == baseCanonical || canonical.startsWith(baseCanonical + QLatin1Char('/'));
    };

    qint64 totalDone = 0;
    for (const Job& job : jobs) {
        const QString dest = base + QLatin1Char('/') + job.rel;
        const QString folder = job.dir ? dest : QFileInfo(dest).path();
        // mkpath has to come first, since a folder that does not exist has no canonical path and
        // insideTarget would refuse it.
        if (!QDir().mkpath(folder) || !insideTarget(folder))
            return setError(QStringLiteral("Das Verzeichnis %1 kann nicht angelegt werden.").arg(folder));
        if (job.dir)
            continue;
        if (progress.onFile)
            progress.onFile(withBackslashes(job.rel), job.size);
        // Opening a link would overwrite the file it points to. Removing it first deletes only the
        // link, and a plain file takes its place.
        if (QFileInfo(dest).isSymLink())
            QFile::remove(dest);
        zip_file_t* zf = zip_fopen_index(za, job.index, 0);
        if (!zf)
            return setError(zipErrorText(za));
        QFile out(dest);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            zip_fclose(zf);
            return setError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(dest));
        }
        char buffer[1 << 16];
        qint64 fileDone = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
            if (n < 0) {
                // A read error is kept in the entry's handle, not in the archive's, so it must be
                // fetched before zip_fclose.
                const QString text = QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(zf)));
                zip_fclose(zf);
                return setError(text);
            }
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                zip_fclose(zf);
                return setError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(dest));
            }
            fileDone += n;
            totalDone += n;
            // Asked after each block of at most 65536 bytes, so a cancel also takes effect in the
            // middle of a large file. Empty files cause no call.
            if (progress.onBytes && !progress.onBytes(fileDone, totalDone)) {
                zip_fclose(zf);
                return setError(QStringLiteral("Abbruch durch den Benutzer"));
            }
        }
        // A damaged entry shows up here as a checksum error.
        if (zip_fclose(zf) != 0)
            return setError(QStringLiteral("Die Datei %1 ist beschädigt.").arg(job.rel));
    }
    return true;
}

// ------------------------------------------------------------------ volumes

namespace {

constexpr quint32 kEndRecordSignature = 0x06054b50;
// Size of the end record without a comment. The two bytes at offset 20 hold the length of the
// comment that follows it.
constexpr int kEndRecordSize = 22;
const char kVolumeComment[] = "Datentraeger: ";
constexpr int kCountDigits = 4;
// the volume names run from .z01 to .z98
constexpr int kMaxVolumes = 99;

} // namespace

// Numbers start at 1, and the last volume keeps the archive's own name: of three volumes for
// "a.qvb" the names are "a.z01", "a.z02" and "a.qvb". A dot at the very beginning does not count
// as the start of an ending.
QString VolumeName(const QString& archiveName, int number, int count)
{
    if (number >= count)
        return archiveName;
    QString base = archiveName;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0)
        base.truncate(dot);
    return base + QStringLiteral(".z%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Changes the archive in place by appending the volume comment, and returns the slices in volume
// order, or an empty list on failure. The offsets refer to the archive including that comment. A
// second call on the same file fails, because its end record then no longer stands at the very
// end.
QList<TVolumeSchnitt> MarkiereVolumes(const QString& archive, qint64 volumeSize, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return QList<TVolumeSchnitt> {};
    };
    QFile f(archive);
    if (!f.open(QIODevice::ReadWrite))
        return fail(f.errorString());
    // libzip writes no archive comment: the end record is the file's last 22 bytes
    const qint64 size = f.size();
    if (size < kEndRecordSize || !f.seek(size - kEndRecordSize))
        return fail(QStringLiteral("Das Archiv ist unvollständig."));
    QByteArray end = f.read(kEndRecordSize);
    auto* e = reinterpret_cast<uchar*>(end.data());
    if (end.size() != kEndRecordSize || rtl::GetLe32(e) != kEndRecordSignature || rtl::GetLe16(e + 20) != 0)
        return fail(QStringLiteral("Das Archiv hat kein gültiges Ende."));
    // The text has 14 characters without its terminating zero, plus 4 digits: 18 bytes of comment,
    // and a tail of 40 together with the end record.
    const int commentSize = static_cast<int>(sizeof kVolumeComment - 1) + kCountDigits;
    const qint64 tail = kEndRecordSize + commentSize;
    const qint64 total = size + commentSize;
    // The last slice may take up to 39 bytes from the one before it. With at least 80 bytes to a
    // volume, that one still keeps 41 or more.
    if (volumeSize < 2 * tail)
        return fail(QStringLiteral("Der Datenträger ist zu klein."));
    // all volumes full but the last; when the last would not hold the end record, the one
    // before it gives up the bytes it needs
    int count = static_cast<int>((total + volumeSize - 1) / volumeSize);
    if (count > kMaxVolumes)
        return fail(QStringLiteral("Die Sicherung braucht mehr als 99 Datenträger."));
    QList<TVolumeSchnitt> slices;
    for (int i = 0; i < count; ++i) {
        const qint64 offset = static_cast<qint64>(i) * volumeSize;
        slices.append({ offset, std::min(volumeSize, total - offset) });
    }
    // With 1010 bytes in volumes of 100 there are 11 slices and the last holds only 10. It lacks
    // 30 of the 40 bytes, so slice 10 shrinks to 70 and the last one starts at 970 instead of
    // 1000.
    if (count > 1 && slices.last().size < tail) {
        const qint64 missing = tail - slices.last().size;
        slices[count - 2].size -= missing;
        slices.last().offset -= missing;
        slices.last().size += missing;
    }
    // The count is padded to a fixed width, for example "0011", so the comment has the length
    // already included in total, whatever the count is.
    const QByteArray comment = QByteArray(kVolumeComment) + QByteArray::number(count).rightJustified(kCountDigits, '0');
    rtl::PutLe16(e + 20, static_cast<uint16_t>(comment.size()));
    // The record is written back over itself with the new comment length, which leaves the
    // position at the old end of the file, just where the comment belongs. The flush brings write
    // errors to light before the slices are returned.
    if (!f.seek(size - kEndRecordSize) || f.write(end) != kEndRecordSize || f.write(comment) != comment.size()
        || !f.flush())
        return fail(f.errorString());
    return slices;
}

// Needs the last volume, since only that one holds the end record. Returns 1 for an archive
// without a volume comment, the stored count for a marked one, and 0 when the file cannot be
// opened or has neither ending.
int VolumeAnzahl(const QString& lastVolume)
{
    QFile f(lastVolume);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const int commentSize = static_cast<int>(sizeof kVolumeComment - 1) + kCountDigits;
    const qint64 size = f.size();
    // an archive in one piece: the end record without comment
    if (size >= kEndRecordSize && f.seek(size - kEndRecordSize)) {
        const QByteArray end = f.read(kEndRecordSize);
        const auto* e = reinterpret_cast<const uchar*>(end.constData());
        if (end.size() == kEndRecordSize && rtl::GetLe32(e) == kEndRecordSignature && rtl::GetLe16(e + 20) == 0)
            return 1;
    }
    // A marked archive has its end record 40 bytes before the end, the 18 bytes of comment
    // included.
    if (size < kEndRecordSize + commentSize || !f.seek(size - kEndRecordSize - commentSize))
        return 0;
    const QByteArray end = f.read(kEndRecordSize + commentSize);
    const auto* e = reinterpret_cast<const uchar*>(end.constData());
    if (rtl::GetLe32(e) != kEndRecordSignature || rtl::GetLe16(e + 20) != commentSize
        || !end.mid(kEndRecordSize).startsWith(kVolumeComment))
        return 0;
    bool ok = false;
    // The digits behind the text are read as a decimal number, so "0011" gives 11. Anything that
    // is no number, or is below 1, counts as not marked.
    const int count = end.mid(kEndRecordSize + static_cast<int>(sizeof kVolumeComment - 1)).toInt(&ok);
    return ok && count >= 1 ? count : 0;
}

} // namespace tools
