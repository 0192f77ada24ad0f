/*
 * Gives a test a uniquely named folder on disk and deletes it in the destructor, with helpers that
 * write and read files. The environment picks the base folder, mkdtemp completes the name, and
 * path_ then carries the result to the other methods. ProgramFolder also points two environment
 * variables at its folder. These belong to the whole process, so nested instances must end in
 * reverse order to bring the earlier values back.
 */
#include "testing/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

namespace {
fs::path tempBase()
{
    if (const char* t = std::getenv("VELMARO_TEST_TMP"); t && *t)
        return t;
    if (const char* t = std::getenv("TMPDIR"); t && *t)
        return t;
    return "/tmp";
}

// Returns a copy because a later setenv may invalidate the pointer from getenv; nullopt keeps an
// unset variable apart from an empty one.
std::optional<std::string> getEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v)
        return std::nullopt;
    return std::string(v);
}

void restoreEnv(const char* name, const std::optional<std::string>& v)
{
    if (v)
        ::setenv(name, v->c_str(), 1);
    else
        ::unsetenv(name);
}
} // namespace

TempDir::TempDir(const std::string& prefix)
{
    fs::path base = tempBase();
    fs::create_directories(base);
    // mkdtemp overwrites the six X in place, so the template must be a writable string that ends
    // in them.
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create temporary folder in " + base.string());
    path_ = tmpl;
}

TempDir::~TempDir()
{
    if (std::getenv("VELMARO_KEEP_TMP"))
        return;
    std::error_code ec;
    // make read-only test folders removable again
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A separate error code, so that one failed change does not end the loop. The iterator
        // enters a folder only on increment, after its rights were added here.
        std::error_code ec2;
        if (it->is_directory(ec2))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec2);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path TempDir::writeFile(const std::string& name, const std::string& content) const
{
    fs::path p = path_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::string TempDir::readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ProgramFolder::ProgramFolder()
    : TempDir("vhome")
    , oldVelmaro_(getEnv("VELMARO_HOME"))
    , oldHalvard_(getEnv("HALVARD_HOME"))
{
    ::setenv("VELMARO_HOME", str().c_str(), 1);
    ::setenv("HALVARD_HOME", str().c_str(), 1);
}

ProgramFolder::~ProgramFolder()
{
    restoreEnv("VELMARO_HOME", oldVelmaro_);
    restoreEnv("HALVARD_HOME", oldHalvard_);
}

fs::path sourceDir()
{
    if (const char* s = std::getenv("VELMARO_SOURCE_DIR"); s && *s)
        return s;
    return fs::current_path();
}

} // namespace testing_support
