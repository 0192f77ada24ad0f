/*
 * Supplies the program's texts. A string file is searched for, its version checked and its lines
 * read into a table by id; one such table is then installed as the module that lookups by id draw
 * from. LoadResourceDll runs the loading steps and turns a failure code into a message; the module
 * it returns takes effect only once it is passed to SetResourceModule. Until then a lookup reports
 * a wrong ID and gives a blank. The installed module is shared state behind one mutex, and readers
 * take a shared pointer to it. The helper program functions at the end draw their error texts from
 * the same module.
 */
#include "gui/src/app/resources/ResourceLibrary.h"

#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "platform/native/StringResources.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Message.h"
#include "platform/winsys/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <mutex>

namespace gui {

namespace {

constexpr qsizetype kCaptionLimit = 80;

// A static inside the function is built on first use, so the lock works whatever the order in
// which the static objects of other source files are set up.
std::mutex& ModuleLock()
{
    static std::mutex m;
    return m;
}

// Hands out a reference to the shared pointer itself, so it may be touched only while ModuleLock
// is held, as SetResourceModule and ResourceModule do.
std::shared_ptr<const CResourceModule>& CurrentModule()
{
    static std::shared_ptr<const CResourceModule> m;
    return m;
}

// One pass from left to right, each escape consumed whole: two backslashes followed by an n give
// one backslash and the letter n, not a line feed. An unknown escape stays as written, and so does
// a single backslash at the end.
QString Unescape(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const QChar next = s[i + 1];
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u't') {
                out += u'\t';
                ++i;
                continue;
            }
            if (next == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// An empty folder would give "/name", a file in the root, so callers must pass a real folder.
QString Joined(const QString& folder, const QString& fileName)
{
    return folder.endsWith(u'/') ? folder + fileName : folder + u'/' + fileName;
}

bool IsFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile();
}

} // namespace

bool SameModuleVersion(const MODULE_VERSION& a, const MODULE_VERSION& b)
{
    return a.major == b.major && a.minor == b.minor && a.build == b.build;
}

QString ModuleVersionText(const MODULE_VERSION& v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.build).arg(v.privateNumber);
}

bool ParseModuleVersion(const QString& text, MODULE_VERSION* v)
{
    // Trimming also drops the carriage return that Read leaves on the first line of a file with
    // CRLF line ends.
    const QStringList fields = text.trimmed().split(u'.');
    if (fields.size() != 4)
        return false;
    unsigned long n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = fields[i].toULong(&ok);
        if (!ok)
            return false;
    }
    // Checked before the casts, which would otherwise cut the value: a major of 256 would become
    // 0. On failure *v is untouched.
    if (n[0] > 0xFF || n[1] > 0xFF || n[2] > 0xFFFF || n[3] > 0xFFFFFFFFul)
        return false;
    if (v) {
        v->major = static_cast<uint8_t>(n[0]);
        v->minor = static_cast<uint8_t>(n[1]);
        v->build = static_cast<uint16_t>(n[2]);
        v->privateNumber = static_cast<uint32_t>(n[3]);
    }
    return true;
}

// On a miss *text keeps its old value; a null text only asks whether the id exists.
bool CResourceModule::find(uint32_t id, QString* text) const
{
    auto it = strings_.find(id);
    if (it == strings_.end())
        return false;
    if (text)
        *text = it->second;
    return true;
}

int CResourceModule::Read(const QString& path, std::unique_ptr<CResourceModule>* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QString all = QString::fromUtf8(f.readAll());
    QStringList lines = all.split(u'\n');
    auto m = std::make_unique<CResourceModule>();
    m->path_ = QFileInfo(path).absoluteFilePath();
    QString first = lines.isEmpty() ? QString() : lines.first();
    // A byte order mark left in front would make the first number unreadable and the whole file
    // fail with 3.
    if (first.startsWith(QChar(0xFEFF)))
        first.remove(0, 1);
    // The version must be the very first line: an empty file, or a comment or blank line in front,
    // ends here with 3, and *out is not set.
    if (!ParseModuleVersion(first, &m->version_))
        return 3;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // A line without a tab, or with nothing before it, is skipped and does not fail the file;
        // the same goes for an id that is not a number.
        if (tab <= 0)
            continue;
        bool ok = false;
        const uint32_t id = line.left(tab).toUInt(&ok);
        if (!ok)
            continue;
        // Only the first tab separates, so further tabs belong to the text. When an id occurs
        // twice, the later line wins.
        m->strings_[id] = Unescape(QStringView(line).mid(tab + 1));
    }
    if (out)
        *out = std::move(m);
    return 0;
}

QString FindLibraryBySearchOrder(const QString& fileName, const QString& executableName, const QString& alternativePath)
{
    // A name with a slash is refused, so it cannot lead out of the folders searched below.
    if (fileName.isEmpty() || fileName.contains(u'/'))
        return QString();
    // 1. the program folder
    const QString own = Joined(rtl::programFolder(rtl::HalvardHomeVariable), fileName);
    if (IsFile(own))
        return QFileInfo(own).absoluteFilePath();
    // 2. the folder of the App Paths registration
    QString folder;
    // A relative registered folder is ignored, because it would be resolved against the working
    // folder.
    if (!executableName.isEmpty() && GetAppPathsFolder(executableName, &folder) && QDir::isAbsolutePath(folder)) {
        const QString registered = Joined(folder, fileName);
        if (IsFile(registered))
            return QFileInfo(registered).absoluteFilePath();
    }
    // 3. the alternative path, only when absolute (never relative to the working folder)
    if (!alternativePath.isEmpty() && QDir::isAbsolutePath(alternativePath) && IsFile(alternativePath))
        return QFileInfo(alternativePath).absoluteFilePath();
    return QString();
}

// The outputs are filled step by step: the path once a file is found, the version once it is read,
// the module only on 0. After code 4 the caller can thus still name the file and its version.
int LoadCheckedResourceLibrary(const QString& fileName, const QString& executableName, const MODULE_VERSION& required,
    const QString& alternativePath, std::unique_ptr<CResourceModule>* module, MODULE_VERSION* found,
    QString* loadedPath)
{
    const QString path = FindLibraryBySearchOrder(fileName, executableName, alternativePath);
    if (path.isEmpty())
        return 2;
    if (loadedPath)
        *loadedPath = path;
    std::unique_ptr<CResourceModule> m;
    const int rc = CResourceModule::Read(path, &m);
    if (rc != 0)
        return rc;
    if (found)
        *found = m->version();
    if (!SameModuleVersion(m->version(), required))
        return 4;
    if (module)
        *module = std::move(m);
    return 0;
}

std::unique_ptr<CResourceModule> LoadResourceDll(const QString& fileName, const QString& executableName,
    const MODULE_VERSION& required, const QString& alternativePath, const QString& caption, MODULE_VERSION* found,
    QString* loadedPath)
{
    if (caption.size() > kCaptionLimit || fileName.isEmpty())
        return nullptr;
    // Locals receive the results because the messages need version and path even when the caller
    // passes null for them.
    std::unique_ptr<CResourceModule> module;
    MODULE_VERSION version;
    QString path;
    const int rc
        = LoadCheckedResourceLibrary(fileName, executableName, required, alternativePath, &module, &version, &path);
    if (found)
        *found = version;
    if (loadedPath)
        *loadedPath = path;
    if (rc == 0)
        return module;
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = caption;
    // The texts are literals, since the strings of the file cannot be used when loading it has
    // failed. Code 2 covers both no file found and a file that would not open; the default branch
    // is code 4.
    switch (rc) {
    case 2:
        r.text = QStringLiteral("Resource DLL %1 could not be loaded.").arg(fileName);
        break;
    case 3:
        r.text = QStringLiteral("Failed querying revision of resource DLL:\n\n%1").arg(path);
        break;
    default:
        r.text = QStringLiteral("The version of resource DLL is not compatible (%1, required is %2).\n\n%3")
                     .arg(ModuleVersionText(version), ModuleVersionText(required), path);
        break;
    }
    ui::showMessage(r);
    return nullptr;
}

// Swaps the module under the lock and updates the engine's string tables after releasing it.
// Passing null removes the current module and its table.
void SetResourceModule(std::shared_ptr<const CResourceModule> module)
{
    std::shared_ptr<const CResourceModule> previous;
    {
        std::lock_guard<std::mutex> g(ModuleLock());
        previous = CurrentModule();
        CurrentModule() = module;
    }
    // The old table is dropped only when its path is no longer in use; a module with the same path
    // is registered again under that path below.
    if (previous && (!module || previous->path() != module->path()))
        native::UnregisterStringTable(previous->path().toStdU16String());
    if (module) {
        std::map<uint32_t, std::u16string> table;
        for (const auto& [id, text] : module->strings())
            table.emplace(id, text.toStdU16String());
        native::RegisterStringTable(module->path().toStdU16String(), std::move(table));
    }
}

std::shared_ptr<const CResourceModule> ResourceModule()
{
    // The copy is made under the lock, and it keeps the module alive for the caller even if
    // another one is installed meanwhile.
    std::lock_guard<std::mutex> g(ModuleLock());
    return CurrentModule();
}

void LoadResString(QString& text, uint32_t id)
{
    const auto module = ResourceModule();
    if (module && module->find(id, &text))
        return;
    // The message is a literal: fetching it by id would come back to this function and could
    // recurse without end.
    ShowProductMessage(ui::Icon::None, QStringLiteral("MAKECSTRRESOURCE called with wrong ID: %1").arg(id));
    text = QStringLiteral(" ");
}

QString MakeResString(uint32_t id)
{
    QString text;
    LoadResString(text, id);
    return text;
}

bool HelperProgramInstalled()
{
    // The name is appended without a separator, so this relies on the folder text ending in a
    // slash.
    const QFileInfo info(rtl::executableFolder() + QStringLiteral("halvardbw"));
    return info.isFile() && info.isExecutable();
}

bool StartHelperProgram()
{
    const QString path = rtl::executableFolder() + QStringLiteral("halvardbw");
    const QFileInfo info(path);
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QString::fromLatin1(kProductName);
    // Absence gives message 582; something present that is a folder or not executable falls
    // through to 583.
    if (!info.exists()) {
        r.text = MakeResString(582);
        ui::showMessage(r);
        return false;
    }
    // by its absolute path, with no arguments and no shell in between; it inherits none of the
    // program's open devices and files
    const bool startable = info.isFile() && info.isExecutable();
    // Has to come before the start, because the child receives its descriptors at that moment.
    if (startable)
        winsys::closeInheritedDescriptorsOnExec();
    // True from startDetached tells only that the process was started, not how it ends.
    if (!startable || !QProcess::startDetached(info.absoluteFilePath(), {})) {
        r.text = MakeResString(583);
        ui::showMessage(r);
        return false;
    }
    return true;
}

} // namespace gui
