#include "platform/rtl/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sys/auxv.h>
#include <system_error>

namespace fs = std::filesystem;

namespace rtl {

namespace {
QString withSlash(const fs::path& p)
{
    QString s = QString::fromStdString(p.lexically_normal().string());
    if (!s.endsWith(u'/'))
        s += u'/';
    return s;
}

// The name the kernel started the program under (AT_EXECFN), made absolute and free
// of links while the working folder is still the one it was started in: it is taken
// when the program loads, before main can change folders.
fs::path startedExecutable()
{
    std::error_code ec;
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (!name || !*name)
        return fs::current_path(ec) / "program";
    fs::path p = fs::canonical(fs::path(name), ec);
    if (ec)
        p = fs::absolute(fs::path(name), ec);
    return p;
}

const fs::path& executablePath()
{
    static const fs::path path = startedExecutable();
    return path;
}

// take it at load time even when nothing asks before main
[[maybe_unused]] const bool kTakenAtLoad = !executablePath().empty();
} // namespace

QString executableFolder()
{
    return withSlash(executablePath().parent_path());
}

QString executableName()
{
    return QString::fromStdString(executablePath().stem().string());
}

QString programFolder(const char* envVariable)
{
    if (envVariable) {
        if (const char* v = std::getenv(envVariable); v && *v) {
            std::error_code ec;
            fs::path p = fs::absolute(fs::path(v), ec);
            return withSlash(ec ? fs::path(v) : p);
        }
    }
    return executableFolder();
}

QString programFile(const QString& name, const char* envVariable)
{
    return programFolder(envVariable) + name;
}

} // namespace rtl
