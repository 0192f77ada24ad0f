/*
 * Checks the headers CBaseImage builds by parsing the bytes back. The first test sets compression,
 * encryption, split size, names and a parent, then compares the first part, a following part and
 * an unrelated image. The second covers filling in the creator and the calls that must be refused
 * while something is missing. Refusals are also read from the shared error information, which the
 * fixture therefore resets before and after each test.
 */
#include "gui/src/image/format/CBaseImage.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/format/HeaderChecks.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace image;
using basement::CUString;

namespace {

class BaseImageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        basement::CErrorInformation::GetInstance().Reset();
        compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
    }
    void TearDown() override { basement::CErrorInformation::GetInstance().Reset(); }
    static int32_t Code() { return basement::CErrorInformation::GetInstance().GetCode(); }
    static HeaderRecord Parse(const std::vector<uint8_t>& block)
    {
        compression::CLZNT1Standard lznt1;
        HeaderRecord h;
        // EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
        // the caller still gets h and goes on.
        EXPECT_EQ(ParseHeaderBlock(block.data(), block.size(), &lznt1, h), native::STATUS_SUCCESS);
        return h;
    }
    compression::CompressionFactory compressions;
};

} // namespace

TEST_F(BaseImageFixture, BuiltHeaderReadsBackAndFurtherPartsDifferOnlyInNumber)
{
    CBaseImage image(ImageKindForensic);
    image.SetCompressionFactory(&compressions);
    compression::CLZNT1Standard data;
    image.SetDataCompression(&data);
    encryption::CAESCFB256 aes;
    ASSERT_EQ(aes.SetPassword(u"Geheim"), 0);
    image.SetEncryption(&aes);
    image.SetSplitSize(650ull * 1048576);
    image.SetComment(CUString(u"Montag"));
    image.GetUserName() = CUString(u"anna");
    image.GetComputerName() = CUString(u"pc1");
    HeaderRecord parent;
    parent.guid.fill(9);
    // The parent has a parent of its own, so the new image must list two, the oldest first:
    // full.kzi, then the one added here.
    parent.parents = { { Guid { 1 }, u"full.kzi" } };
    // Folder and part number must both go: "/srv/img/incr1(3).kzi" is expected in the header as
    // "incr1.kzi".
    ASSERT_EQ(image.AddParentImage(&parent, CUString(u"/srv/img/incr1(3).kzi")), native::STATUS_SUCCESS);

    std::vector<uint8_t> first;
    ASSERT_EQ(image.BuildHeaderBlock(false, first), native::STATUS_SUCCESS);
    // Compared on the raw block before parsing, so these 16 characters, the last a space, must
    // stand uncompressed at its start.
    EXPECT_EQ(std::string(first.begin(), first.begin() + 16), "Kelvo Kastervol ");
    const HeaderRecord h = Parse(first);
    EXPECT_EQ(h, image.GetHeaderRecord());
    EXPECT_EQ(h.kind, ImageKindForensic);
    EXPECT_EQ(h.partNumber, 0u);
    EXPECT_EQ(h.splitSize, 650ull * 1048576);
    EXPECT_EQ(h.compression, 1);
    EXPECT_EQ(h.encryption, 0xAE53);
    // The fixed value pins how the check is derived from the password. The
    // CheckPasswordAgainstHeader call below could not show a change there if both sides changed
    // together.
    EXPECT_TRUE(h.passwordCheck == u"eb672553a8324067497da307f7420b02");
    EXPECT_TRUE(h.user == u"anna" && h.computer == u"pc1" && h.comment == u"Montag");
    ASSERT_EQ(h.parents.size(), 2u);
    EXPECT_TRUE(h.parents[0].name == u"full.kzi");
    EXPECT_TRUE(h.parents[1].name == u"incr1.kzi");
    EXPECT_EQ(h.parents[1].guid, parent.guid);
    EXPECT_NE(h.creationTime, 0u);
    EXPECT_EQ(CheckPasswordAgainstHeader(CUString(u"Geheim"), &h), native::STATUS_SUCCESS);

    std::vector<uint8_t> second;
    ASSERT_EQ(image.BuildHeaderBlock(true, second), native::STATUS_SUCCESS);
    HeaderRecord h2 = Parse(second);
    EXPECT_EQ(h2.partNumber, 1u);
    EXPECT_EQ(CheckNextPart(h, h2), native::STATUS_SUCCESS);
    // Evens out the one permitted difference, so that comparing whole records proves the GUID,
    // creation time and all other compared fields equal. It has to follow CheckNextPart, which is
    // given the real number 1.
    h2.partNumber = 0;
    EXPECT_EQ(h2, h);

    // a new image gets a new GUID
    CBaseImage other(ImageKindForensic);
    // The factory is all this image is given: a header needs no data compression, password or
    // parent.
    other.SetCompressionFactory(&compressions);
    std::vector<uint8_t> block;
    ASSERT_EQ(other.BuildHeaderBlock(false, block), native::STATUS_SUCCESS);
    EXPECT_NE(Parse(block).guid, h.guid);
}

TEST_F(BaseImageFixture, CreatorAndRefusals)
{
    CBaseImage image(ImageKindUsedSectors);
    ASSERT_EQ(image.FillCreator(), native::STATUS_SUCCESS);
    char host[256] = {};
    // The last byte stays 0, so a name cut off at 255 bytes is still terminated.
    gethostname(host, sizeof host - 1);
    const std::string h(host);
    EXPECT_TRUE(image.GetComputerName().IsEqual(CUString(std::u16string(h.begin(), h.end()).c_str())));
    EXPECT_FALSE(image.GetUserName().IsEmpty());

    CBaseImage named(ImageKindUsedSectors);
    named.GetUserName() = CUString(u"anna");
    named.GetComputerName() = CUString(u"pc1");
    // FillCreator must keep a user name that is already set.
    ASSERT_EQ(named.FillCreator(), native::STATUS_SUCCESS);
    EXPECT_TRUE(named.GetUserName().IsEqual(CUString(u"anna")));

    // no compression factory; encryption without a password; parents that cannot be named
    std::vector<uint8_t> block;
    EXPECT_EQ(named.BuildHeaderBlock(false, block), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
    named.SetCompressionFactory(&compressions);
    EXPECT_EQ(named.BuildHeaderBlock(true, block), native::STATUS_INVALID_PARAMETER); // nothing built yet
    encryption::CAESCFB128 aes;
    named.SetEncryption(&aes);
    // Clears the code left by the refusals above, so that the 2 expected below comes from this
    // call.
    basement::CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(named.BuildHeaderBlock(false, block), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), 2);
    HeaderRecord zero;
    EXPECT_EQ(named.AddParentImage(&zero, CUString(u"/a.kzi")), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(named.AddParentImage(nullptr, CUString(u"/a.kzi")), native::STATUS_INVALID_PARAMETER);
    // A refused parent must leave the list unchanged.
    EXPECT_TRUE(named.GetParents().empty());
}
