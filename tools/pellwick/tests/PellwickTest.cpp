#include "tools/common/tests/UpdateFixture.h"

#include <QDir>
#include <QFileInfo>

using namespace tools_test;

using PellwickUpdate = UpdateFixture;

TEST_F(PellwickUpdate, RestoresTheSavedStateAndRemovesTheBackup)
{
    ASSERT_EQ(starte(SAVROW, { "U", "0" }, q(home.path())).code, 0);
    const auto saved = zeilen();
    ASSERT_FALSE(saved.isEmpty());
    // changes after the backup: a new table with rows
    ASSERT_EQ(isql("create table XNACHHER (I integer);\ncommit;\ninsert into XNACHHER values (1);").code, 0);
    ASSERT_NE(zeilen(), saved);

    const Lauf r = starte(PELLWICK, { "U", "0" }, q(home.path()));
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(zeilen(), saved);
    EXPECT_FALSE(QFileInfo::exists(upd()));
    EXPECT_FALSE(QFileInfo::exists(db + ".restore"));
}

TEST_F(PellwickUpdate, ADamagedBackupLeavesTheDatabaseAndTheFile)
{
    ASSERT_EQ(starte(SAVROW, { "U", "0" }, q(home.path())).code, 0);
    const QString bak = upd() + "/FIRMA.bak";
    QFile f(bak);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    f.seek(size / 3);
    f.write(QByteArray(4096, '\x55'));
    f.close();
    QFile::resize(bak, size / 2);
    const auto before = zeilen();

    EXPECT_NE(starte(PELLWICK, { "U", "0" }, q(home.path())).code, 0);
    EXPECT_TRUE(QFileInfo::exists(bak));
    EXPECT_EQ(zeilen(), before);
    EXPECT_FALSE(QFileInfo::exists(db + ".restore"));
}

TEST_F(PellwickUpdate, NothingToRestore)
{
    // no folder, or numbers out of range: nothing happens
    for (const QStringList& args : { QStringList { "U", "0" }, QStringList { "U", "10" }, QStringList { "U", "x" } })
        EXPECT_NE(starte(PELLWICK, args, q(home.path())).code, 0) << args.join(' ').toStdString();
    // an empty folder without a backup of that database is removed
    QDir().mkpath(upd());
    EXPECT_NE(starte(PELLWICK, { "U", "0" }, q(home.path())).code, 0);
    EXPECT_FALSE(QFileInfo::exists(upd()));
}
