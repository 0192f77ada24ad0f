#include "platform/native/LetterTable.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace native;

TEST(LetterTable, FirstSightGivesCToTheRootVolumeAndDOnToOtherMountedOnes)
{
    testing_support::TempDir dir;
    LetterTable table(dir.str());
    const PresentVolumes present = { "UUID=root", "PARTUUID=aa-01", "PARTUUID=aa-02", "PARTUUID=bb-01" };
    struct Case
    {
        const char* identity;
        bool mounted, atRoot;
        char16_t want;
    };
    const Case cases[] = {
        { "PARTUUID=aa-01", true, false, u'D' }, { "UUID=root", true, true, u'C' },
        { "PARTUUID=bb-01", false, false, 0 }, // unmounted: none until one is set
        { "PARTUUID=aa-02", true, false, u'E' }, { "PARTUUID=aa-01", true, false, u'D' }, // seen again: the same letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.LetterOnFirstSight(c.identity, c.mounted, c.atRoot, present), c.want) << c.identity;

    // the table outlives the object (and the program), as a root-readable text file
    LetterTable again(dir.str());
    EXPECT_EQ(again.LetterOf("UUID=root"), u'C');
    EXPECT_EQ(again.IdentityOf(u'e'), "PARTUUID=aa-02");
    EXPECT_EQ(again.LetterOf("PARTUUID=bb-01"), 0);
    EXPECT_EQ(testing_support::TempDir::readFile(again.FilePath()),
        "C:\tUUID=root\nD:\tPARTUUID=aa-01\nE:\tPARTUUID=aa-02\n");
    struct stat st
    {
    };
    ASSERT_EQ(stat(again.FilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(LetterTable, FirstSightNeverTakesALetterOfTheMountService)
{
    testing_support::TempDir dir;
    // D is the service's, for a virtual disk the caller does not list; F is reserved for a
    // volume that is not here
    dir.writeFile("letters.tab", "D:\tVDISK=3\ttransient\nF:\tUUID=away\n");
    LetterTable table(dir.str());
    const PresentVolumes present = { "UUID=root", "UUID=seen" };
    EXPECT_EQ(table.LetterOnFirstSight("UUID=seen", true, false, present), u'E');
    EXPECT_EQ(table.IdentityOf(u'D'), "VDISK=3");
    // one line per letter, each letter once
    EXPECT_EQ(
        testing_support::TempDir::readFile(table.FilePath()), "D:\tVDISK=3\ttransient\nE:\tUUID=seen\nF:\tUUID=away\n");
}

TEST(LetterTable, FreeLettersAssignAndRemove)
{
    testing_support::TempDir dir;
    dir.writeFile("letters.tab",
        "A:\tDEV=2:0\nC:\tUUID=root\nD:\tPARTUUID=aa-01\nF:\tVDISK=3\ttransient\n"
        "garbage line\nG:PARTUUID=no-tab\nH:\tUUID=x\tbogus\n");
    LetterTable table(dir.str());
    PresentVolumes present = { "DEV=2:0", "UUID=root", "PARTUUID=aa-01", "PARTUUID=bb-01" };

    std::vector<LetterEntry> entries;
    ASSERT_EQ(table.Read(entries), STATUS_SUCCESS);
    ASSERT_EQ(entries.size(), 4u); // the malformed lines are passed over
    EXPECT_EQ(entries[3], (LetterEntry { u'F', "VDISK=3", true }));

    // F is the mount service's (transient) whether its disk is listed or not; the letters of
    // absent volumes (none here) would be free for others
    EXPECT_EQ(table.FreeLetters(present), u"BEGHIJKLMNOPQRSTUVWXYZ");

    struct Case
    {
        char16_t letter;
        const char* identity;
        NTSTATUS want;
    };
    const Case cases[] = {
        { u'D', "PARTUUID=bb-01", STATUS_OBJECT_NAME_COLLISION }, // a present volume holds D
        { u'[', "PARTUUID=bb-01", STATUS_INVALID_PARAMETER },
        { u'E', "", STATUS_INVALID_PARAMETER },
        { u'e', "PARTUUID=bb-01", STATUS_SUCCESS },
        { u'G', "PARTUUID=bb-01", STATUS_SUCCESS }, // moves: E is given up
        { u'F', "PARTUUID=aa-01", STATUS_OBJECT_NAME_COLLISION }, // the service's letter stays its own
        { u'H', "UUID=absent", STATUS_SUCCESS }, // reserved for a volume that is not here
        { u'H', "PARTUUID=aa-01", STATUS_SUCCESS }, // the absent volume's letter is taken, D given up
        { u'D', "PARTUUID=aa-01", STATUS_SUCCESS },
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.Assign(c.letter, c.identity, present), c.want) << char(c.letter) << " " << c.identity;
    EXPECT_EQ(testing_support::TempDir::readFile(table.FilePath()),
        "A:\tDEV=2:0\nC:\tUUID=root\nD:\tPARTUUID=aa-01\nF:\tVDISK=3\ttransient\nG:\tPARTUUID=bb-01\n");

    EXPECT_EQ(table.Remove(u'g'), STATUS_SUCCESS);
    EXPECT_EQ(table.Remove(u'G'), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(table.LetterOf("PARTUUID=bb-01"), 0);

    ASSERT_EQ(table.Assign(u'K', "VDISK=4", present, true), STATUS_SUCCESS);
    ASSERT_EQ(table.DropTransient(), STATUS_SUCCESS);
    EXPECT_EQ(table.IdentityOf(u'K'), "");
    EXPECT_EQ(table.IdentityOf(u'A'), "DEV=2:0");
}

TEST(LetterTable, TwoProcessesChangingTheTableLoseNothing)
{
    testing_support::TempDir dir;
    constexpr int kRounds = 20;
    // each process gives its own half of the letters new identities, round after round
    auto work = [&](char16_t first, char16_t last, const char* who) {
        LetterTable table(dir.str());
        for (int r = 0; r < kRounds; ++r)
            for (char16_t c = first; c <= last; ++c)
                if (table.Assign(c, std::string("UUID=") + who + "-" + char(c) + "-" + std::to_string(r), {})
                    != STATUS_SUCCESS)
                    return false;
        return true;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(work(u'A', u'M', "child") ? 0 : 1);
    EXPECT_TRUE(work(u'N', u'Z', "parent"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    LetterTable table(dir.str());
    std::vector<LetterEntry> entries;
    ASSERT_EQ(table.Read(entries), STATUS_SUCCESS);
    ASSERT_EQ(entries.size(), 26u);
    for (const auto& e : entries) {
        const std::string who = e.letter <= u'M' ? "child" : "parent";
        EXPECT_EQ(e.identity, "UUID=" + who + "-" + char(e.letter) + "-" + std::to_string(kRounds - 1));
    }
}
