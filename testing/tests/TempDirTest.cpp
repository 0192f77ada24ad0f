/*
 * Checks on the real file system and environment that the folder goes away and VELMARO_HOME comes
 * back once the object's block ends.
 */
#include "testing/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

using testing_support::ProgramFolder;
using testing_support::TempDir;

TEST(TempDir, CreatesAndRemovesItsFolder)
{
    // Declared outside the block because the path is needed after t is destroyed.
    std::filesystem::path kept;
    {
        TempDir t;
        kept = t.path();
        ASSERT_TRUE(std::filesystem::is_directory(kept));
        auto f = t.writeFile("a/b/c.txt", "hello");
        EXPECT_EQ(TempDir::readFile(f), "hello");
        // a folder the test made read-only is removed as well
        std::filesystem::permissions(t / "a", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    // Holds only while VELMARO_KEEP_TMP is unset, since the destructor otherwise leaves the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ProgramFolder, SetsAndRestoresHome)
{
    ::setenv("VELMARO_HOME", "/before", 1);
    {
        ProgramFolder pf;
        EXPECT_EQ(std::string(std::getenv("VELMARO_HOME")), pf.str());
        EXPECT_EQ(std::string(std::getenv("HALVARD_HOME")), pf.str());
    }
    EXPECT_EQ(std::string(std::getenv("VELMARO_HOME")), "/before");
    ::unsetenv("VELMARO_HOME");
}
