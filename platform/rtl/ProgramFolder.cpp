#include "platform/rtl/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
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

fs::path executablePath()
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec) / "program";
    return p;
}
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
