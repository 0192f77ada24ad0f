/*
 * Checks the naming of split image files, the check of a password against an image header, and the
 * rule that a further part must continue the image before it. The naming checks are pure text in
 * and text out, driven by a table. The other two compare a returned status and also the code left
 * in a process-wide error object. Because that object is shared, the fixture resets it around a
 * test, and the loops reset it before each case so that an old code cannot pass for a new one.
 */
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/format/HeaderChecks.h"
#include "gui/src/image/format/SegmentNames.h"

#include <gtest/gtest.h>

using namespace image;

namespace {

class PartFilesFixture : public ::testing::Test
{
protected:
    void SetUp() override { basement::CErrorInformation::GetInstance().Reset(); }
    void TearDown() override { basement::CErrorInformation::GetInstance().Reset(); }
    static int32_t Code() { return basement::CErrorInformation::GetInstance().GetCode(); }
};

// The part number keeps its default, so this record stands for the first part; tests copy it and
// change one field at a time.
HeaderRecord Encrypted()
{
    HeaderRecord h;
    h.guid.fill(7);
    h.kind = ImageKindForensic;
    h.encryption = 0xAE53;
    h.passwordCheck = u"eb672553a8324067497da307f7420b02"; // "Geheim"
    return h;
}

} // namespace

TEST_F(PartFilesFixture, PartNames)
{
    const struct
    {
        // A suffix counts only directly before the extension, or at the end of a name without one.
        // No suffix gives -1 and an unreadable number gives 0. Counting goes by value, not by
        // digit: x(9) leads to x(10). Stepping back from part 1 drops the suffix, since the first
        // file has none.
        std::u16string name, next, previous, base;
        int64_t number;
    } cases[] = {
        { u"/img/x.kzi", u"/img/x(1).kzi", u"/img/x.kzi", u"/img/x.kzi", -1 },
        { u"x(1).kzi", u"x(2).kzi", u"x.kzi", u"x.kzi", 1 },
        { u"x(9).kzi", u"x(10).kzi", u"x(8).kzi", u"x.kzi", 9 },
        { u"x(10).kzi", u"x(11).kzi", u"x(9).kzi", u"x.kzi", 10 },
        { u"x(abc).kzi", u"x(1).kzi", u"x.kzi", u"x.kzi", 0 },
        { u"x().kzi", u"x(1).kzi", u"x.kzi", u"x.kzi", 0 },
        { u"x(-3).kzi", u"x(-2).kzi", u"x.kzi", u"x.kzi", -1 },
        { u"/img.dir/x", u"/img.dir/x(1)", u"/img.dir/x", u"/img.dir/x", -1 },
        { u"archive(4)", u"archive(5)", u"archive(3)", u"archive", 4 },
        { u"a(1)b.kzi", u"a(1)b(1).kzi", u"a(1)b.kzi", u"a(1)b.kzi", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_TRUE(GetNextPartName(c.name) == c.next);
        EXPECT_TRUE(GetPreviousPartName(c.name) == c.previous);
        EXPECT_TRUE(GetBaseImageName(c.name) == c.base);
        EXPECT_EQ(GetPartNumber(c.name), c.number);
    }
    EXPECT_TRUE(GetFileNamePart(std::u16string(u"/srv/img/x(2).kzi")) == u"x(2).kzi");
    EXPECT_TRUE(GetFolderPart(std::u16string(u"/srv/img/x(2).kzi")) == u"/srv/img/");
    // Without a separator the whole input comes back, not an empty folder.
    EXPECT_TRUE(GetFolderPart(std::u16string(u"x.kzi")) == u"x.kzi");
    // Only the file name of the second argument is used, and a slash is added only when the folder
    // lacks one.
    EXPECT_TRUE(JoinFolderAndFileName(std::u16string(u"/mnt/usb"), u"/srv/img/x.kzi") == u"/mnt/usb/x.kzi");
    EXPECT_TRUE(JoinFolderAndFileName(std::u16string(u"/mnt/usb/"), u"x.kzi") == u"/mnt/usb/x.kzi");

    // the counted-string forms give the same texts
    const basement::CUString next = GetNextPartName(basement::CUString(u"D/x(1).kzi"));
    EXPECT_TRUE(next.IsEqual(basement::CUString(u"D/x(2).kzi")));
    EXPECT_EQ(GetPartNumber(basement::CUString(u"x(7).kzi")), 7);
}

TEST_F(PartFilesFixture, PasswordAgainstHeader)
{
    const HeaderRecord h = Encrypted();
    EXPECT_EQ(CheckPasswordAgainstHeader(basement::CUString(u"Geheim"), &h), native::STATUS_SUCCESS);
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet());

    HeaderRecord plain = h;
    // With no stored check value, even the matching password is reported as wrong instead of being
    // accepted.
    plain.passwordCheck.clear();
    plain.encryption = 0;
    const struct
    {
        // Case and trailing blanks count. An empty password or a null header is a parameter error,
        // kept apart from a wrong password.
        const char16_t* password;
        const HeaderRecord* header;
        native::NTSTATUS status;
        int32_t code;
    } cases[] = {
        { u"geheim", &h, native::STATUS_UNSUCCESSFUL, CodeWrongPassword },
        { u"Geheim ", &h, native::STATUS_UNSUCCESSFUL, CodeWrongPassword },
        { u"Geheim", &plain, native::STATUS_UNSUCCESSFUL, CodeWrongPassword },
        { u"", &h, native::STATUS_INVALID_PARAMETER, basement::ErrorInvalidParameter },
        { u"Geheim", nullptr, native::STATUS_INVALID_PARAMETER, basement::ErrorInvalidParameter },
    };
    for (const auto& c : cases) {
        basement::CErrorInformation::GetInstance().Reset();
        EXPECT_EQ(CheckPasswordAgainstHeader(basement::CUString(c.password), c.header), c.status);
        EXPECT_EQ(Code(), c.code);
    }
}

TEST_F(PartFilesFixture, FurtherPartMustContinueTheImage)
{
    HeaderRecord first = Encrypted();
    HeaderRecord second = first;
    second.partNumber = 1;
    EXPECT_EQ(CheckNextPart(first, second), native::STATUS_SUCCESS);

    HeaderRecord otherGuid = second;
    // One flipped bit in byte 15 (7 becomes 6) must be enough to make the part foreign.
    otherGuid.guid[15] ^= 1;
    HeaderRecord otherKind = second;
    otherKind.kind = ImageKindUsedSectors;
    HeaderRecord otherFormat = second;
    otherFormat.format = 2;
    HeaderRecord skipped = second;
    skipped.partNumber = 2;
    HeaderRecord same = first;
    for (const HeaderRecord* next : { &otherGuid, &otherKind, &otherFormat, &skipped, &same }) {
        basement::CErrorInformation::GetInstance().Reset();
        EXPECT_EQ(CheckNextPart(first, *next), native::STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Code(), CodeForeignPart);
    }
}
