#include "tools/common/tests/UpdateFixture.h"

#include <QDir>
#include <QFileInfo>

using namespace tools_test;

using SavrowUpdate = UpdateFixture;

TEST_F(SavrowUpdate, WritesTheBackupFileOfTheDatabase)
{
    const Lauf r = starte(SAVROW, { "U", "0" }, q(home.path()));
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_GT(QFileInfo(upd() + "/FIRMA.bak").size(), 0);
    // the name the engine holds the database under is kept for the restore
    EXPECT_TRUE(QString::fromStdString(testing_support::TempDir::readFile(home / "velmaro.ini"))
                    .contains("DatabaseCompletePath=" + db));

    // an older file of that name is replaced
    QFile::resize(upd() + "/FIRMA.bak", 10);
    EXPECT_EQ(starte(SAVROW, { "u", "0" }, q(home.path())).code, 0);
    EXPECT_GT(QFileInfo(upd() + "/FIRMA.bak").size(), 10);
}

TEST_F(SavrowUpdate, FailuresLeaveNothingAndReportIt)
{
    // numbers out of range or missing: nothing happens
    for (const QStringList& args : { QStringList { "U", "10" }, QStringList { "U", "x" }, QStringList { "U" } }) {
        const Lauf r = starte(SAVROW, args, q(home.path()));
        EXPECT_NE(r.code, 0) << args.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(upd())) << args.join(' ').toStdString();
    }
    // a database that cannot be backed up: no file, no folder, a failure exit
    const Lauf r = starte(SAVROW, { "U", "1" }, q(home.path()));
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(QFileInfo::exists(upd()));
    // with the folder already there, it stays but holds no file of the failed run
    QDir().mkpath(upd());
    EXPECT_NE(starte(SAVROW, { "U", "1" }, q(home.path())).code, 0);
    EXPECT_TRUE(QDir(upd()).isEmpty());
}
