#include "platform/native/NtFile.h"

#include "testing/TempDir.h"

#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace native;

// Object names and folder listings carry names as UTF-16 and the host as UTF-8 bytes:
// malformed text on either side becomes U+FFFD, never bytes of its own.
TEST(NtNames, ObjectNamesBecomeUtf8Paths)
{
    struct Case
    {
        std::u16string name;
        std::string path;
    };
    const Case cases[] = {
        { u"\\??\\/tmp/a\\b", "/tmp/a/b" }, { u"/tmp/\u00e4\u20ac", "/tmp/\xc3\xa4\xe2\x82\xac" },
        { u"/tmp/\U0001F600", "/tmp/\xf0\x9f\x98\x80" },
        { std::u16string(u"/tmp/x") + char16_t(0xD800) + u"y", "/tmp/x\xef\xbf\xbdy" }, // lone high surrogate
        { std::u16string(u"/tmp/") + char16_t(0xDC00), "/tmp/\xef\xbf\xbd" }, // lone low surrogate
    };
    for (const auto& c : cases) {
        std::string path;
        ASSERT_TRUE(ObjectNameToPath(c.name, path));
        EXPECT_EQ(path, c.path);
    }
    std::string path;
    NTSTATUS why = 0;
    EXPECT_FALSE(ObjectNameToPath(u"\\??\\C:\\x", path, &why));
    EXPECT_EQ(why, STATUS_OBJECT_PATH_NOT_FOUND);
}

TEST(NtNames, MalformedHostNamesAreListedWithTheReplacementCharacter)
{
    testing_support::TempDir dir;
    // an overlong "/" (C0 AF), a stray continuation byte and a truncated sequence
    std::ofstream((dir.path()
        / "a\xc0\xaf"
          "b")
                      .string())
        << "x";
    std::ofstream((dir.path() / "c\x80").string()) << "x";
    std::ofstream((dir.path() / "d\xe2\x82").string()) << "x";

    std::u16string name(u"\\??\\");
    for (char c : dir.str())
        name.push_back(static_cast<unsigned char>(c)); // the temporary folder's path is ASCII
    UNICODE_STRING u { static_cast<uint16_t>(name.size() * 2), static_cast<uint16_t>(name.size() * 2), name.data() };
    HANDLE h = nullptr;
    IO_STATUS_BLOCK iosb;
    ASSERT_EQ(NtOpenFile(&h, FILE_LIST_DIRECTORY, &u, &iosb, 0, FILE_DIRECTORY_FILE), STATUS_SUCCESS);
    alignas(8) unsigned char buffer[4096];
    ASSERT_EQ(NtQueryDirectoryFile(h, &iosb, buffer, sizeof buffer, FileBothDirectoryInformation, false, nullptr, true),
        STATUS_SUCCESS);
    std::set<std::u16string> names;
    for (size_t at = 0;;) {
        const auto* e = reinterpret_cast<const FILE_BOTH_DIR_INFORMATION*>(buffer + at);
        names.insert(std::u16string(e->FileName, e->FileNameLength / 2));
        if (!e->NextEntryOffset)
            break;
        at += e->NextEntryOffset;
    }
    NtClose(h);
    const std::set<std::u16string> want = { u".", u"..", u"a\uFFFD\uFFFDb", u"c\uFFFD", u"d\uFFFD" };
    EXPECT_EQ(names, want);
}
