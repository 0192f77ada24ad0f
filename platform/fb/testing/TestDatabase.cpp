/*
 * Gives tests Firebird databases, either files opened by the embedded engine or databases made
 * over TCP by the server the environment names. Embedded ones start as copies: an empty file per
 * dialect, or a template filled once by a builder, is kept and copied into a new folder for each
 * test. Templates of one process live in static maps behind mutexes, while those shared between
 * processes are files guarded by a lock file. Both template calls end in fromFile, which copies
 * and then finds out the dialect. Whoever builds a template must disconnect before it is copied.
 */
#include "platform/fb/testing/TestDatabase.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/ServerFacts.h"
#include "platform/fb/Transaction.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

// The password only has to be set and may be empty, while an empty server or user counts as
// missing. The environment is read anew on each call.
std::optional<FbServerConfig> serverConfig()
{
    const char* s = std::getenv("VELMARO_FB_SERVER");
    const char* u = std::getenv("VELMARO_FB_USER");
    const char* p = std::getenv("VELMARO_FB_PASSWORD");
    if (!s || !*s || !u || !*u || !p)
        return std::nullopt;
    return FbServerConfig { QString::fromUtf8(s), QString::fromUtf8(u), QString::fromUtf8(p) };
}

bool serverConfigured()
{
    return serverConfig().has_value();
}

const char* noServerMessage()
{
    return "no Firebird test server: VELMARO_FB_SERVER, VELMARO_FB_USER and VELMARO_FB_PASSWORD are not set "
           "(scripts/test.sh sets them)";
}

// The dialect is the one the connection asks for; for createDatabase it is also the one the new
// file gets.
static void configureLocal(fb::Connection& c, const fs::path& file, int dialect)
{
    c.setProtocol(fb::Protocol::Local);
    c.setServer(QString());
    c.setDatabaseName(QString::fromStdString(file.string()));
    c.setUserName(QString::fromLatin1(fb::kAdministrator));
    c.setPassword(QString());
    c.setCharSet(QStringLiteral("ISO8859_1"));
    c.setSqlDialect(dialect);
}

// Disconnects before it returns, because callers copy the file or move it to another name next.
void TestDatabase::create(const fs::path& file, int dialect)
{
    fb::Connection c;
    configureLocal(c, file, dialect);
    c.createDatabase(8192, false);
    c.disconnect();
}

// an empty database per dialect, created once per process; tests get copies
static const fs::path& emptyTemplate(int dialect)
{
    // Held while the file is created, so threads asking at the same time wait for one build
    // instead of starting two.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<TempDir>> dirs;
    std::lock_guard<std::mutex> lock(mutex);
    auto& d = dirs[dialect];
    if (!d) {
        auto dir = std::make_unique<TempDir>("fbempty");
        TestDatabase::create(dir->path() / "empty.fdb", dialect);
        // Stored only after create has succeeded; if that throws, the slot stays empty and the
        // next call tries again.
        d = std::move(dir);
    }
    static std::map<int, fs::path> paths;
    return paths[dialect] = d->path() / "empty.fdb";
}

// file_ is built from dir_, so dir_ has to stay declared before it.
TestDatabase::TestDatabase(int dialect, const std::string& name)
    : dir_(std::make_unique<TempDir>("fbdb"))
    , file_(dir_->path() / name)
    , dialect_(dialect)
{
    // the server (another user) may open the folder's files in network tests
    ::chmod(dir_->str().c_str(), 0777);
    fs::copy_file(emptyTemplate(dialect), file_);
}

// Takes over a folder that already holds the database and copies nothing; dialect must be the one
// the file really has.
TestDatabase::TestDatabase(std::unique_ptr<TempDir> dir, fs::path file, int dialect)
    : dir_(std::move(dir))
    , file_(std::move(file))
    , dialect_(dialect)
{
}

TestDatabase::~TestDatabase() = default;

// The dialect travels with the file; asking it opens the database, so a template copied for
// many tests is asked once while its file stays as it is.
static int dialectOf(const fs::path& file, const fs::path& copy)
{
    // Size and write time stand for the content: a template rebuilt under the same path no longer
    // matches and is asked again.
    struct Known
    {
        std::uintmax_t size;
        fs::file_time_type written;
        int dialect;
    };
    static std::mutex mutex;
    static std::map<fs::path, Known> known;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto written = fs::last_write_time(file, ec);
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = known.find(file);
        if (!ec && it != known.end() && it->second.size == size && it->second.written == written)
            return it->second.dialect;
    }
    // The copy is opened, not the template, so that asking cannot change the write time the
    // remembered entry is compared with.
    fb::Connection c;
    configureLocal(c, copy, 3);
    c.connect();
    const int d = c.databaseSqlDialect();
    c.disconnect();
    if (!ec) {
        std::lock_guard<std::mutex> lock(mutex);
        known[file] = Known { size, written, d };
    }
    return d;
}

// The file must not be in use by a connection while it is copied. The copy comes first because
// dialectOf may open it.
std::unique_ptr<TestDatabase> TestDatabase::fromFile(const fs::path& file, const std::string& name)
{
    auto dir = std::make_unique<TempDir>("fbdb");
    fs::path target = dir->path() / name;
    fs::copy_file(file, target);
    const int d = dialectOf(file, target);
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<TestDatabase>(new TestDatabase(std::move(dir), target, d));
}

std::unique_ptr<TestDatabase> TestDatabase::fromTemplate(
    const std::string& key, const std::function<void(fb::Connection&)>& builder, int dialect)
{
    // Held while builder runs, so a builder must not call fromTemplate itself: it would wait for
    // its own lock.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TestDatabase>> templates;
    std::lock_guard<std::mutex> lock(mutex);
    // The dialect is part of the key: "K" gives "K/3" and "K/1" as two templates. For a key
    // already built, the builder passed is not run.
    auto& t = templates[key + "/" + std::to_string(dialect)];
    if (!t) {
        auto db = std::make_unique<TestDatabase>(dialect, "template.fdb");
        {
            fb::Connection c;
            db->configure(c);
            c.connect();
            builder(c);
            // Keeps what the builder left uncommitted in the default transaction.
            c.defaultTransaction().commit();
            c.disconnect();
        }
        t = std::move(db);
    }
    return fromFile(t->path());
}

// With VELMARO_TEST_TMP=/tmp/run, key "a" and dialect 3 give /tmp/run/fb-templates/a-d3.fdb. An
// empty variable counts as unset.
fs::path TestDatabase::runTemplatePath(const std::string& key, int dialect)
{
    const char* t = std::getenv("VELMARO_TEST_TMP");
    fs::path base = (t && *t) ? fs::path(t) : fs::temp_directory_path() / "velmaro-fb-templates";
    return base / "fb-templates" / (key + "-d" + std::to_string(dialect) + ".fdb");
}

std::unique_ptr<TestDatabase> TestDatabase::fromRunTemplate(
    const std::string& key, const std::function<void(fb::Connection&)>& builder, int dialect)
{
    const fs::path file = runTemplatePath(key, dialect);
    const fs::path dir = file.parent_path();
    fs::create_directories(dir);
    ::chmod(dir.string().c_str(), 0777);
    const std::string lockName = file.string() + ".lock";
    int fd = ::open(lockName.c_str(), O_CREAT | O_RDWR, 0666);
    if (fd < 0)
        throw std::runtime_error("cannot create " + lockName);
    // Releases the lock on every way out, including an exception from the builder. It lives until
    // the copy at the end has been made.
    struct Unlock
    {
        int fd;
        ~Unlock()
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    } unlock { fd };
    ::flock(fd, LOCK_EX);
    // Asked only under the lock: a process that had to wait finds the finished file and skips the
    // build.
    if (!fs::exists(file)) {
        // built under another name, so a failed build leaves no half template behind
        const fs::path part = dir / (key + "-d" + std::to_string(dialect) + ".part.fdb");
        // A part file may remain from a build that was cut off; removing one that does not exist
        // is no error.
        fs::remove(part);
        create(part, dialect);
        {
            fb::Connection c;
            configureLocal(c, part, dialect);
            c.connect();
            builder(c);
            c.defaultTransaction().commit();
            c.disconnect();
        }
        // Both names lie in one folder, so the rename puts the template in place in one step,
        // after the connection has closed.
        fs::rename(part, file);
    }
    return fromFile(file);
}

void TestDatabase::configure(fb::Connection& c) const
{
    configureLocal(c, file_, dialect_);
}

std::unique_ptr<fb::Connection> TestDatabase::connect() const
{
    auto c = std::make_unique<fb::Connection>();
    configure(*c);
    c->connect();
    return c;
}

// If a statement fails, the exception leaves before the final commit; DDL committed on the way
// stays.
void TestDatabase::runScript(const QString& text) const
{
    fb::Connection c;
    configure(c);
    c.connect();
    fb::Transaction t(c);
    fb::Script s(c, &t);
    s.setAutoDDL(true); // like isql: tables exist for the statements after their CREATE
    s.setSql(text);
    s.execute();
    t.commit();
    c.disconnect();
}

void TestDatabase::runScriptFile(const fs::path& script) const
{
    std::string text = TempDir::readFile(script);
    // Empty text can mean an empty script or a missing one; only the missing one is an error.
    if (text.empty() && !fs::exists(script))
        throw std::runtime_error("script not found: " + script.string());
    runScript(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

// ---- server

ServerTestDatabase::ServerTestDatabase(int dialect, const std::string& name)
    : dir_("fbsrv")
    , file_(dir_.path() / name)
    , dialect_(dialect)
{
    ::chmod(dir_.str().c_str(), 0777);
    // The server opens this path itself, so it must see the same file system as the test.
    fb::Connection c;
    configure(c);
    c.createDatabase(8192, false);
    c.disconnect();
}

ServerTestDatabase::~ServerTestDatabase()
{
    // Runs before dir_ is destroyed, so the server drops its file while the folder still exists.
    // configure may throw too and is caught here as well.
    try {
        fb::Connection c;
        configure(c);
        c.dropDatabase();
    } catch (...) {
        // a destructor must not throw; a database left behind lies in the run's own folder
    }
}

// Reads the environment each time, so the variables must stay set for as long as the object lives.
void ServerTestDatabase::configure(fb::Connection& c) const
{
    auto cfg = serverConfig();
    if (!cfg)
        throw std::runtime_error(noServerMessage());
    c.setProtocol(fb::Protocol::Tcp);
    c.setServer(cfg->server);
    c.setDatabaseName(QString::fromStdString(file_.string()));
    c.setUserName(cfg->user);
    c.setPassword(cfg->password);
    c.setCharSet(QStringLiteral("ISO8859_1"));
    c.setSqlDialect(dialect_);
}

std::unique_ptr<fb::Connection> ServerTestDatabase::connect() const
{
    auto c = std::make_unique<fb::Connection>();
    configure(*c);
    c->connect();
    return c;
}

} // namespace testing_support
