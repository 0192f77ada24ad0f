#pragma once
// In-process runs of the tools' windows: the program folder and the registry hives of a test
// installation, and where screenshots go.
#include "platform/registry/Store.h"
#include "testing/TempDir.h"

#include <QDir>
#include <QString>

namespace tools_test {

// While it lives, the tools work on the installation in home and keep the user's registry
// values in a hive folder of their own.
class ProgrammOrdner
{
public:
    explicit ProgrammOrdner(const QString& home)
        : old_(qEnvironmentVariable("VELMARO_HOME"))
    {
        qputenv("VELMARO_HOME", home.toUtf8());
        registry::Store::setPaths(registry::Paths::inFolder(hives_.str()));
    }
    ~ProgrammOrdner()
    {
        if (old_.isEmpty())
            qunsetenv("VELMARO_HOME");
        else
            qputenv("VELMARO_HOME", old_.toUtf8());
    }
    ProgrammOrdner(const ProgrammOrdner&) = delete;
    ProgrammOrdner& operator=(const ProgrammOrdner&) = delete;

private:
    QString old_;
    testing_support::TempDir hives_ { "toolshives" };
};

// The folder for screenshots of this test run.
inline QString bildOrdner()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/tools");
    QDir().mkpath(dir);
    return dir;
}

// The BTemp* entries left in a program folder.
inline QStringList tempReste(const QString& home)
{
    return QDir(home).entryList({ "BTemp*" }, QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace tools_test
