/*
 * Tests how the parameter objects for sector images collect their input and turn it into plain
 * export structures. Objects, drive letters, convert entries and linkages go into a parameter
 * object, and Export then hands out one detail block that is released with the same memory flag it
 * was made with. A linkage pairs a target side with a source side; its setters refuse some wrong
 * pairs at once, while IsValid judges the finished combination. Import is covered too, and there a
 * failure status does not mean that nothing was changed.
 */
#include "gui/src/image/CSectorImageParameter.h"

#include <gtest/gtest.h>

using namespace image;

namespace {

CImageVolume Volume(uint32_t number)
{
    // Serialize is called for its side effect: it gives the object the number that the tests later
    // find in the objects list. The record bytes are dropped.
    CImageVolume v { VolumeRecord {} };
    std::vector<uint8_t> record;
    v.Serialize(&record, number);
    return v;
}

CImageDrive Drive(uint32_t number)
{
    CImageDrive d { DriveRecord {} };
    std::vector<uint8_t> record;
    d.Serialize(&record, number);
    return d;
}

} // namespace

TEST(SectorImageParameter, DriveLettersOnlyForLetters)
{
    CForensicSectorImageParameter p;
    EXPECT_EQ(p.GetKind(), ImageKindForensic);
    EXPECT_EQ(p.options, 0);
    const auto v1 = Volume(4);
    const auto v2 = Volume(5);
    const auto v3 = Volume(6);
    // Neither 0 nor u'1' is a letter, so these two calls add the object number but no map entry.
    p.AddObjectWithDriveLetter(v1, 0);
    p.AddObjectWithDriveLetter(v2, u'1');
    p.AddObjectWithDriveLetter(v3, u'e');
    // The second letter for object 6 replaces u'e', while the number is appended once more; hence
    // 4, 5, 6, 6 beside a single map entry.
    p.AddObjectWithDriveLetter(v3, u'F');
    EXPECT_EQ(p.objects, (std::vector<uint32_t> { 4, 5, 6, 6 }));
    EXPECT_EQ(p.driveLetters, (std::map<uint32_t, uint16_t> { { 6, u'F' } }));
    p.AddObjectWithDriveLetter(v1, u'e');
    EXPECT_EQ(p.driveLetters.at(4), u'e'); // no change of case

    // the lists are not read back: always 0xC000000D, kind and options taken on request
    BaseImageParameterData head { ImageKindUsedSectors, 0x12, nullptr };
    // A caller cannot tell from the status whether the head was taken, because both calls return
    // the same one; the flag decides.
    EXPECT_EQ(p.Import(&head, false), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(p.GetKind(), ImageKindForensic);
    EXPECT_EQ(p.Import(&head, true), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(p.GetKind(), ImageKindUsedSectors);
    EXPECT_EQ(p.options, 0x12);
}

TEST(TargetSourceLinkage, SettersRefuseWhatDoesNotFit)
{
    storage::CVolume targetVolume;
    storage::CRegion targetRegion(0, 4096, 1, 0);
    const auto drive = Drive(1);
    CTargetSourceLinkage l;
    EXPECT_TRUE(l.SetTargetVolume(&targetVolume));
    // A source drive does not go with a target volume, and the refused setter leaves its field
    // untouched.
    EXPECT_FALSE(l.SetSourceDrive(drive));
    EXPECT_EQ(l.sourceDrive, 0u);
    l.Clear();
    // The refusal works in the other order as well. Clear has to come first, since the volume set
    // above would still block the drive.
    EXPECT_TRUE(l.SetSourceDrive(drive));
    EXPECT_FALSE(l.SetTargetVolume(&targetVolume));
    EXPECT_FALSE(l.SetTargetRegion(&targetRegion));
    EXPECT_EQ(l.targetVolume, nullptr);
    l.Clear();
    EXPECT_TRUE(l.SetTargetRegion(&targetRegion));
    // A region and a volume may both be set as target on one linkage.
    EXPECT_TRUE(l.SetTargetVolume(&targetVolume));
    const auto v = Volume(3);
    // The letter map of a linkage stores 0 as given, unlike AddObjectWithDriveLetter, which drops
    // it. The volume need not have been added as a source before.
    l.SetDriveLetter(v, 0);
    EXPECT_EQ(l.imageLetters, (std::map<uint32_t, uint16_t> { { 3, 0 } }));
}

TEST(TargetSourceLinkage, IsValid)
{
    storage::CDrive targetDrive;
    storage::CVolume targetVolume;
    storage::CRegion targetRegion(0, 4096, 1, 0);
    storage::CDrive liveDrive;
    storage::CVolume liveVolume;
    const auto imageDrive = Drive(1);
    const auto imageVolume = Volume(3);
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; what they need
        // comes in as arguments.
        void (*build)(CTargetSourceLinkage&, storage::CDrive*, storage::CVolume*, storage::CRegion*, storage::CDrive*,
            storage::CVolume*, const CImageDrive&, const CImageVolume&);
        bool valid;
    };
    const Case cases[] = {
        { "source volume onto a volume",
            [](auto& l, auto*, auto* tv, auto*, auto*, auto*, auto&, auto& iv) {
                l.SetTargetVolume(tv);
                l.AddSourceVolume(iv, 'C');
            },
            true },
        { "source drive onto a region",
            [](auto& l, auto*, auto*, auto* tr, auto*, auto*, auto& id, auto&) {
                // Written straight into the fields, past the setters, so that IsValid itself has
                // to reject the pair.
                l.targetRegion = tr;
                l.sourceDrive = id.GetObjectNumber();
            },
            false },
        { "target drives without source",
            [](auto& l, auto* td, auto*, auto*, auto*, auto*, auto&, auto&) { l.AddTargetDrive(td); }, false },
        { "no target", [](auto& l, auto*, auto*, auto*, auto*, auto*, auto&, auto& iv) { l.AddSourceVolume(iv, 0); },
            false },
        { "image drive onto drives",
            [](auto& l, auto* td, auto*, auto*, auto*, auto*, auto& id, auto&) {
                l.AddTargetDrive(td);
                l.SetSourceDrive(id);
            },
            true },
        { "live drive onto drives",
            [](auto& l, auto* td, auto*, auto*, auto* ld, auto*, auto&, auto&) {
                l.AddTargetDrive(td);
                l.liveDrive = ld;
            },
            true },
        { "live drive onto a volume",
            [](auto& l, auto*, auto* tv, auto*, auto* ld, auto*, auto&, auto&) {
                l.SetTargetVolume(tv);
                // The same live drive is valid in the case before; just the kind of target differs
                // here.
                l.liveDrive = ld;
            },
            false },
        { "live volume onto a region",
            [](auto& l, auto*, auto*, auto* tr, auto*, auto* lv, auto&, auto&) {
                l.SetTargetRegion(tr);
                l.liveVolumes.push_back(lv);
            },
            true },
    };
    for (const auto& c : cases) {
        // A fresh linkage for each case keeps the fields of one case from deciding the next.
        CTargetSourceLinkage l;
        c.build(l, &targetDrive, &targetVolume, &targetRegion, &liveDrive, &liveVolume, imageDrive, imageVolume);
        EXPECT_EQ(l.IsValid(), c.valid) << c.what;
    }
}

TEST(SectorImageParameter, ExportWithEveryList)
{
    storage::CDrive sourceDrive;
    sourceDrive.GetDeviceName() = basement::CUString(u"/dev/sda");
    storage::CVolume sourceVolume;
    sourceVolume.GetLabel() = basement::CUString(u"Daten");
    storage::CRegion sourceRegion(1048576, 4096, 4, 0);
    storage::CVolume liveVolume;
    CUsedSectorImageParameter p;
    p.options = 0x10;
    p.SetSourceLists({ &sourceDrive }, { &sourceVolume }, { &sourceRegion });
    const auto drive = Drive(1);
    const auto volume = Volume(3);
    // Added without a letter, so the export shows two objects but one letter entry.
    p.AddObject(drive);
    p.AddObjectWithDriveLetter(volume, 'D');
    const std::vector<uint32_t> numbers = { 1, 3 };
    p.AddConvertInfo(CConvertInfo(2, basement::CUString(u"/img/a.kzi"), basement::CUString(u"Geheim"), &numbers));
    p.AddConvertInfo(CConvertInfo());
    CTargetSourceLinkage restore;
    restore.AddTargetDrive(&sourceDrive);
    restore.AddSourceVolume(volume, 'E');
    CTargetSourceLinkage copy;
    copy.SetTargetRegion(&sourceRegion);
    copy.liveVolumes.push_back(&liveVolume);
    copy.liveLetters[&liveVolume] = 'G';
    p.AddLinkages({ restore, copy });

    // The same object is exported twice, once for each kind of memory, so Export must leave its
    // lists intact for the second round.
    for (bool taskMemory : { true, false }) {
        BaseImageParameterData head;
        ASSERT_EQ(p.Export(&head, taskMemory), native::STATUS_SUCCESS);
        EXPECT_EQ(head.kind, ImageKindUsedSectors);
        EXPECT_EQ(head.options, 0x10);
        const auto* d = static_cast<const SectorImageParameterData*>(head.detail);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->driveCount, 1u);
        // Length counts bytes, not characters: the 8 characters of the name give 16, which is
        // halved for the u16string.
        EXPECT_EQ(std::u16string(d->drives[0].deviceName.Buffer, d->drives[0].deviceName.Length / 2), u"/dev/sda");
        EXPECT_EQ(d->volumeCount, 1u);
        ASSERT_EQ(d->regionCount, 1u);
        EXPECT_EQ(d->regions[0].start, 1048576u);
        EXPECT_EQ(d->objectCount, 2u);
        ASSERT_EQ(d->letterCount, 1u);
        EXPECT_EQ(d->letters[0].object, 3u);
        EXPECT_EQ(d->letters[0].letter, u'D');
        ASSERT_EQ(d->convertCount, 2u);
        EXPECT_EQ(d->converts[0].deviceKind, 2);
        EXPECT_EQ(d->converts[0].objectCount, 2u);
        EXPECT_EQ(std::u16string(d->converts[0].password.Buffer, d->converts[0].password.Length / 2), u"Geheim");
        // an empty number list still gets its (empty) array
        EXPECT_EQ(d->converts[1].objectCount, 0u);
        EXPECT_NE(d->converts[1].objects, nullptr);
        ASSERT_EQ(d->linkageCount, 2u);
        EXPECT_EQ(d->linkages[0].targetDriveCount, 1u);
        EXPECT_EQ(d->linkages[0].sourceVolumeCount, 1u);
        EXPECT_EQ(d->linkages[0].imageLetterCount, 1u);
        ASSERT_NE(d->linkages[1].targetRegion, nullptr);
        EXPECT_EQ(d->linkages[1].liveVolumeCount, 1u);
        ASSERT_EQ(d->linkages[1].liveLetterCount, 1u);
        EXPECT_NE(d->linkages[1].liveLetters[0].volume, nullptr);
        EXPECT_EQ(d->linkages[1].liveLetters[0].letter, u'G');
        // The flag must be the one given to Export. The call also resets detail, so the head no
        // longer points to the released block.
        FreeSectorImageParameterExport(head, taskMemory);
        EXPECT_EQ(head.detail, nullptr);
    }
    EXPECT_EQ(p.Export(nullptr, true), native::STATUS_INVALID_PARAMETER);
    LinkageData none;
    EXPECT_EQ(CTargetSourceLinkage().Export(&none, true), native::STATUS_INVALID_PARAMETER);
    CTargetSourceLinkage noSource;
    // Target drives alone make no valid linkage, so Export refuses this one with the same status
    // as the empty one above.
    noSource.AddTargetDrive(&sourceDrive);
    EXPECT_EQ(noSource.Export(&none, false), native::STATUS_INVALID_PARAMETER);
    FreeLinkageExport(none, false);
}
