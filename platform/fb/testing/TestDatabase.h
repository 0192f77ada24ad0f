#pragma once
// Test databases: an empty database file (ISO8859_1, dialect 3 or 1) in a temporary
// folder, opened by the embedded engine; optionally filled from a script. Databases that
// many tests need are built once per process from a builder and copied for each test
// (TestDatabase::fromTemplate). Server tests ask serverConfig() and skip without one.
#include "testing/TempDir.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fb {
class Connection;
}

namespace testing_support {

// the Firebird test server named by VELMARO_FB_SERVER / _USER / _PASSWORD
struct FbServerConfig
{
    QString server; // "127.0.0.1/5143"
    QString user;
    QString password;
};
std::optional<FbServerConfig> serverConfig();
bool serverConfigured();
// the message a test shows when it skips for want of a server
const char* noServerMessage();

class TestDatabase
{
public:
    // creates an empty database file "<name>" in a fresh temporary folder (embedded engine)
    explicit TestDatabase(int dialect = 3, const std::string& name = "test.fdb");
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // a copy of a database file (a template) in a fresh temporary folder
    static std::unique_ptr<TestDatabase> fromFile(
        const std::filesystem::path& file, const std::string& name = "test.fdb");
    // the template named key is built once per process by builder (given a connected,
    // freshly created database of that dialect); each call returns a new copy
    static std::unique_ptr<TestDatabase> fromTemplate(
        const std::string& key, const std::function<void(fb::Connection&)>& builder, int dialect = 3);

    // the same, but built once per test run and shared by all test processes: the file lies
    // in VELMARO_TEST_TMP (which the test script empties at the start of a run) and is made
    // under a file lock by the first process that needs it. key must name everything the
    // builder depends on (e.g. a hash of the schema scripts) when run outside the script.
    static std::unique_ptr<TestDatabase> fromRunTemplate(
        const std::string& key, const std::function<void(fb::Connection&)>& builder, int dialect = 3);

    // where fromRunTemplate keeps the template of key
    static std::filesystem::path runTemplatePath(const std::string& key, int dialect = 3);

    const std::filesystem::path& path() const { return file_; }
    QString filePath() const { return QString::fromStdString(file_.string()); }
    const TempDir& dir() const { return *dir_; }
    int dialect() const { return dialect_; }

    // sets protocol, path, user, character set and dialect of c for this file (embedded)
    void configure(fb::Connection& c) const;
    // a connected connection (embedded)
    std::unique_ptr<fb::Connection> connect() const;
    // runs a script (file or text) in a connection of its own, committing each DDL
    // statement at once (as isql does) and everything at the end
    void runScriptFile(const std::filesystem::path& script) const;
    void runScript(const QString& text) const;

    // creates an empty database at file (embedded)
    static void create(const std::filesystem::path& file, int dialect);

private:
    TestDatabase(std::unique_ptr<TempDir> dir, std::filesystem::path file, int dialect);
    std::unique_ptr<TempDir> dir_;
    std::filesystem::path file_;
    int dialect_ = 3;
};

// a database created through the test server in a temporary folder; use only when
// serverConfigured(). The folder is removed afterwards (the database dropped first).
class ServerTestDatabase
{
public:
    explicit ServerTestDatabase(int dialect = 3, const std::string& name = "server.fdb");
    ~ServerTestDatabase();
    const std::filesystem::path& path() const { return file_; }
    // TCP connection settings for this database
    void configure(fb::Connection& c) const;
    std::unique_ptr<fb::Connection> connect() const;

private:
    TempDir dir_;
    std::filesystem::path file_;
    int dialect_;
};

} // namespace testing_support
