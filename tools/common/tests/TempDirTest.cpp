/*
 * Checks the numbered BTemp folders that the tools create in their program folder for a run, and
 * the deletion of files by mask. CreateTempDir clears what ended runs left behind but must spare
 * the folder of a run that is still alive, and DeleteTempDir removes the caller's own folder.
 * Symbolic links are planted to show that clearing up does not reach into other folders.
 */
#include "tools/common/uToolsCommon.h"

#include "testing/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace tools;
namespace fs = std::filesystem;

namespace {
QString folderName(const QString& path)
{
    return QString::fromStdString(fs::path(path.toStdString()).filename().string());
}
}

TEST(ToolsTempDir, OwnFolderPerRunLeftoversRemovedOthersKept)
{
    testing_support::ProgramFolder p;
    // a leftover of an aborted run, with content, and a stray file
    p.writeFile("BTemp001/DB/0/FIRMA.bak", "alt");
    p.writeFile("BTempStray", "x");
    p.writeFile("Andere/keep.txt", "bleibt");

    TToolsCommon first(TToolKind::Backup);
    const QString t1 = first.CreateTempDir();
    // The number is free again because the leftover of that name was removed with its content.
    EXPECT_EQ(folderName(t1), "BTemp001");
    EXPECT_TRUE(fs::is_empty(t1.toStdString()));
    EXPECT_FALSE(fs::exists(p / "BTempStray"));
    EXPECT_TRUE(fs::exists(p / "Andere/keep.txt"));
    p.writeFile("BTemp001/work.txt", "in use");

    // another run at the same time gets its own folder and leaves the first one alone
    TToolsCommon second(TToolKind::Restore);
    // BTemp001 now looks just like the leftover above, except that first is still using it. The
    // second run has to recognise this and move on to the next number.
    const QString t2 = second.CreateTempDir();
    EXPECT_EQ(folderName(t2), "BTemp002");
    EXPECT_EQ(testing_support::TempDir::readFile(p / "BTemp001/work.txt"), "in use");
    second.DeleteTempDir();
    EXPECT_FALSE(fs::exists(t2.toStdString()));
    EXPECT_TRUE(fs::exists(p / "BTemp001/work.txt"));

    first.DeleteTempDir();
    EXPECT_FALSE(fs::exists(t1.toStdString()));
    EXPECT_TRUE(first.tempFolder().isEmpty());
}

TEST(ToolsTempDir, LinksAreRemovedNotFollowed)
{
    testing_support::ProgramFolder p;
    testing_support::TempDir outside;
    outside.writeFile("wichtig.txt", "data");
    // One link carries the name of a leftover itself, the other lies deeper inside a real
    // leftover, so both ways into the outside folder are covered.
    fs::create_symlink(outside.path(), p / "BTemp005");
    p.writeFile("BTemp001/sub/x.txt", "x");
    fs::create_symlink(outside.path(), p / "BTemp001/sub/link");

    TToolsCommon t(TToolKind::Backup);
    EXPECT_EQ(folderName(t.CreateTempDir()), "BTemp001");
    // symlink_status looks at the link itself; a plain exists() would follow it to the folder
    // outside, which is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(p / "BTemp005")));
    EXPECT_EQ(testing_support::TempDir::readFile(outside / "wichtig.txt"), "data");
}

TEST(ToolsTempDir, UnwritableProgramFolderGivesEmpty)
{
    testing_support::TempDir base;
    // The folder does not exist at all, so creating one below it fails even for root, whom missing
    // write permission would not stop.
    setenv("VELMARO_HOME", (base / "missing").c_str(), 1);
    TToolsCommon t(TToolKind::Backup);
    EXPECT_TRUE(t.CreateTempDir().isEmpty());
    unsetenv("VELMARO_HOME");
}

TEST(ToolsDeleteFiles, MaskAndRecursion)
{
    testing_support::TempDir d;
    d.writeFile("a.bak", "");
    d.writeFile("B.BAK", "");
    d.writeFile("c.txt", "");
    d.writeFile("sub/d.bak", "");
    d.writeFile("sub/e.txt", "");
    const QString folder = QString::fromStdString(d.str()) + "/";
    // The mask ignores case, so B.BAK goes too, and without recursion sub/d.bak stays.
    EXPECT_TRUE(TToolsCommon::DeleteFiles(folder, "*.bak", false));
    EXPECT_FALSE(fs::exists(d / "a.bak"));
    EXPECT_FALSE(fs::exists(d / "B.BAK"));
    EXPECT_TRUE(fs::exists(d / "c.txt"));
    EXPECT_TRUE(fs::exists(d / "sub/d.bak"));
    // With recursion the emptied subfolder has to go as well, otherwise the folder would not be
    // empty afterwards.
    EXPECT_TRUE(TToolsCommon::DeleteFiles(folder, "*.*", true));
    EXPECT_TRUE(fs::is_empty(d.path()));
}
