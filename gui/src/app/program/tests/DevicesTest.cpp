// The device lists of the disk-imaging program: the live list over two fixture disks as
// the tools see them, matching and collation of image objects, and the identity key.
#include "gui/src/app/controls/DriveView.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "testing/FixtureDisk.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// the "KEY=value" lines of blkid -p -o export at an offset of the disk
std::map<QString, QString> Blkid(const std::string& disk, uint64_t offset)
{
    std::map<QString, QString> values;
    const QString out = RunTool(QStringLiteral("blkid"),
        { QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("export"), QStringLiteral("--offset"),
            QString::number(offset), QString::fromStdString(disk) });
    for (const QString& line : out.split(u'\n')) {
        const int eq = static_cast<int>(line.indexOf(u'='));
        if (eq > 0)
            values[line.left(eq)] = line.mid(eq + 1);
    }
    return values;
}

// Two copies of the MBR fixture disk in the device catalog, seen through the program's
// engine and document.
class TwoFixtureDisks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        const std::string disk = testing_support::MbrFixtureDisk(env.dir(), &why);
        if (disk.empty())
            GTEST_SKIP() << "no fixture disk: " << why;
        d0 = (env.dir() / "d0.img").string();
        d1 = (env.dir() / "d1.img").string();
        std::filesystem::rename(disk, d0);
        std::filesystem::copy_file(d0, d1);
        env.write("catalog.ini", "[disk0]\npath=" + d0 + "\n\n[disk1]\npath=" + d1 + "\n");
        std::filesystem::create_directories(env.dir() / "state");
        // the FAT volume of the fixture has the letter E
        env.write("state/letters.tab", "E:\tPARTUUID=1234abcd-01\n");
        setenv("HALVARD_STATE_DIR", (env.dir() / "state").c_str(), 1);
        ASSERT_TRUE(env.UseStrings());
        ASSERT_EQ(app.RegisterEngineNames(), 1);
    }
    void TearDown() override
    {
        // the engine goes before the process's statics do
        image::CImageEngine::ReleaseInstance();
        unsetenv("HALVARD_STATE_DIR");
    }

    AppEnvironment env;
    CGuiApp app;
    std::string d0, d1;
};

// a synthetic live drive with one volume region and an area
struct LiveDisk
{
    storage::CDrive drive;
    storage::CVolume volume;

    LiveDisk(uint64_t size, const char16_t* name, uint32_t number = 0)
    {
        drive.size = size;
        drive.kind = storage::DriveKindMbr;
        drive.diskNumber = number;
        drive.busType = 7;
        drive.GetDisplayName().Assign(name);
        volume.size = size / 2;
        volume.serialNumber = 0x1234;
        volume.creationTime = 99;
        volume.fileSystem = storage::FileSystemFat;
        auto* r = new storage::CRegion(1 << 20, size / 2, storage::RegionPartition, number);
        r->SetVolume(&volume);
        drive.AddRegion(r);
        volume.GetRegionList().push_back(r);
        drive.AddRegion(new storage::CRegion((1 << 20) + size / 2, 2 << 20, storage::RegionFree, number));
    }
};

// an image drive made from a live one, its regions and volume with it
struct ImageDisk
{
    std::unique_ptr<image::CImageDrive> drive;
    std::unique_ptr<image::CImageVolume> volume;

    explicit ImageDisk(const LiveDisk& live)
    {
        drive = std::make_unique<image::CImageDrive>(live.drive);
        volume = std::make_unique<image::CImageVolume>(live.volume);
        for (storage::CRegion* r : live.drive.GetRegionList()) {
            auto* ir = new image::CImageRegion(*r);
            if (r->GetVolume()) {
                ir->SetImageVolume(volume.get());
                volume->AddImageRegion(ir);
            }
            drive->AddImageRegion(ir);
        }
    }
};

} // namespace

TEST_F(TwoFixtureDisks, TheListShowsBothDisksWithVolumesAsTheToolsSeeThem)
{
    CGuiDoc doc;
    doc.SetLastBackup(QStringLiteral("FIXFAT (E:)"), QStringLiteral("20260101120000"));
    doc.RefreshDevices();
    ASSERT_EQ(doc.status(), 0u);
    const CDeviceList& list = doc.GetDeviceList();

    // the tools' view of partitions 1 (FAT16) and 2 (ext4)
    const QJsonObject table = QJsonDocument::fromJson(
        RunTool(QStringLiteral("sfdisk"), { QStringLiteral("--json"), QString::fromStdString(d0) }).toUtf8())
                                  .object()
                                  .value(QStringLiteral("partitiontable"))
                                  .toObject();
    const QJsonArray partitions = table.value(QStringLiteral("partitions")).toArray();
    ASSERT_GE(partitions.size(), 2);

    int disks = 0;
    std::vector<const CDevice*> volumes;
    for (const auto& e : list) {
        if (e->kind == kDeviceDisk) {
            ++disks;
            EXPECT_EQ(e->Size(), testing_support::kFixtureDiskBytes);
            EXPECT_FALSE(e->notSelectable);
        }
        if (e->kind == kDeviceVolume && (e->name == "FIXFAT" || e->name == "FIXEXT"))
            volumes.push_back(e.get());
    }
    EXPECT_EQ(disks, 2);
    ASSERT_EQ(volumes.size(), 4u);
    for (const CDevice* v : volumes) {
        ASSERT_NE(v->parent, nullptr);
        const int index = v->name == "FIXFAT" ? 0 : 1;
        const QJsonObject p = partitions[index].toObject();
        const uint64_t start = static_cast<uint64_t>(p.value(QStringLiteral("start")).toInteger()) * 512;
        const uint64_t bytes = static_cast<uint64_t>(p.value(QStringLiteral("size")).toInteger()) * 512;
        EXPECT_EQ(v->Size() >> 20, bytes >> 20) << v->name.toStdString();
        const auto probe = Blkid(v == volumes[0] || v == volumes[1] ? d0 : d1, start);
        EXPECT_EQ(probe.at(QStringLiteral("LABEL")), v->name);
        EXPECT_EQ(FileSystemName(v->FileSystem()), index == 0 ? QStringLiteral("FAT") : QStringLiteral("EXT"));
        EXPECT_EQ(v->identityKey.size(), 32);
        EXPECT_FALSE(v->ToolTip().isEmpty());
    }
    // the stored date reaches the device of that name
    int dated = 0;
    for (const auto& e : list) {
        if (e->DisplayText() == "FIXFAT (E:)") {
            EXPECT_EQ(e->lastBackup, "20260101120000");
            ++dated;
        }
    }
    // the copy's partition has the same identity, so the same letter
    EXPECT_EQ(dated, 2);
}

// A swap area is named, whether its partition type says so (d0's partition 5 typed 0x82)
// or only its signature does (mkswap's area in d1's partition 5, typed 0x83); partition 6
// holds nothing the program knows.
TEST_F(TwoFixtureDisks, ASwapAreaIsNamedByItsTypeOrItsSignature)
{
    const auto& partitions = testing_support::MbrFixturePartitions();
    const auto fifth = std::find_if(partitions.begin(), partitions.end(), [](const auto& p) { return p.number == 5; });
    ASSERT_NE(fifth, partitions.end());
    const uint64_t start = fifth->startSector * 512;
    RunTool(QStringLiteral("sfdisk"),
        { QStringLiteral("--part-type"), QString::fromStdString(d0), QStringLiteral("5"), QStringLiteral("82") });
    const std::string area = (env.dir() / "swap.img").string();
    std::ofstream(area).close();
    std::filesystem::resize_file(area, fifth->sectors * 512);
    RunTool(QStringLiteral("mkswap"), { QString::fromStdString(area) });
    RunTool(QStringLiteral("dd"),
        { QStringLiteral("if=") + QString::fromStdString(area), QStringLiteral("of=") + QString::fromStdString(d1),
            QStringLiteral("bs=512"), QStringLiteral("seek=%1").arg(fifth->startSector),
            QStringLiteral("conv=notrunc") });

    CGuiDoc doc;
    doc.RefreshDevices();
    ASSERT_EQ(doc.status(), 0u);
    int swaps = 0, others = 0;
    for (const auto& e : doc.GetDeviceList()) {
        if (e->kind != kDeviceVolume || !e->volume || e->volume->GetRegionList().empty())
            continue;
        const uint64_t at = e->volume->GetRegionList().front()->start;
        if (at == start) {
            EXPECT_EQ(e->FileSystemText(), QStringLiteral("Linux-Swap")) << e->ToolTip().toStdString();
            ++swaps;
        } else if (e->FileSystem() == 0 || e->FileSystem() == storage::FileSystemRaw) {
            EXPECT_NE(e->FileSystemText(), QStringLiteral("Linux-Swap")) << e->ToolTip().toStdString();
            ++others;
        }
    }
    EXPECT_EQ(swaps, 2);
    EXPECT_GT(others, 0);
}

TEST(DeviceList, AnImageDriveMatchesLiveDrivesWithinAFiftieth)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk live(100000, u"disk");
    CDeviceList list;
    ASSERT_EQ(list.Build({ &live.drive }), 0);
    ASSERT_EQ(list.size(), 3u); // drive, volume, area

    struct Case
    {
        uint64_t imageSize;
        bool matches;
    };
    for (const Case& c : { Case { 98000, false }, Case { 98001, true }, Case { 100000, true }, Case { 101999, true },
             Case { 102000, false } }) {
        LiveDisk other(c.imageSize, u"disk");
        ImageDisk image(other);
        CImageDevice entry;
        entry.drive = image.drive.get();
        entry.kind = kDeviceDisk;
        EXPECT_EQ(list.at(0)->Matches(entry), c.matches) << c.imageSize;
    }
    // a drive of the image mount driver never matches
    LiveDisk same(100000, u"disk");
    ImageDisk image(same);
    CImageDevice entry;
    entry.drive = image.drive.get();
    list.at(0)->onVirtualDisk = true;
    EXPECT_FALSE(list.at(0)->Matches(entry));
}

TEST(DeviceList, SelectabilityAndSummaries)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk a(1 << 24, u"a");
    LiveDisk b(1 << 24, u"b", 1);
    b.volume.fileSystem = storage::FileSystemNtfs;
    LiveDisk cd(1 << 24, u"cd", 2);
    cd.drive.kind = storage::DriveKindCdDvd;
    LiveDisk floppy(0, u"floppy", 3);
    floppy.drive.kind = storage::DriveKindFloppy;
    floppy.volume.size = 1440;
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive, &b.drive, &cd.drive, &floppy.drive }), 0);
    // drive, volume, area of each
    ASSERT_EQ(list.size(), 12u);
    EXPECT_TRUE(list.at(6)->notSelectable); // CD/DVD
    EXPECT_TRUE(list.at(7)->notSelectable); // its volume
    EXPECT_FALSE(list.at(9)->notSelectable); // a floppy of size 0 with a volume

    int kind = 0;
    uint64_t total = 0;
    QString fs;
    list.at(1)->marked = 1;
    list.at(4)->marked = 1;
    list.Summarize(&kind, &total, &fs);
    EXPECT_EQ(kind, kDeviceVolume);
    EXPECT_EQ(total, uint64_t(1 << 24));
    EXPECT_EQ(fs, MakeResString(kStrMixedFileSystems));
    list.at(0)->marked = 1;
    list.Summarize(&kind, &total, &fs);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(fs, "-");

    // a used-sector image locks the areas only: an unformatted volume is read sector by
    // sector, so it stays choosable
    a.volume.fileSystem = storage::FileSystemRaw;
    list.at(2)->marked = 1;
    list.RestrictToFileVolumes(1);
    EXPECT_TRUE(list.at(1)->marked);
    EXPECT_FALSE(list.at(1)->disabled);
    EXPECT_TRUE(list.at(4)->marked);
    EXPECT_FALSE(list.at(2)->marked); // an area
    EXPECT_TRUE(list.at(2)->disabled);
    EXPECT_TRUE(list.at(0)->marked); // drives untouched
}

TEST(DeviceList, FreeSpaceTooSmallForAPartitionIsNoArea)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    // the slack a GPT disk keeps before its backup table
    LiveDisk a(1 << 24, u"a");
    a.drive.AddRegion(new storage::CRegion((3 << 20) + (1 << 23), 33 * 512, storage::RegionFree, 0));
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive }), 0);
    ASSERT_EQ(list.size(), 3u); // drive, volume and the one area of 2 MiB
    EXPECT_EQ(list.at(2)->region->length, uint64_t(2 << 20));
}

TEST(DeviceList, MarkMatchesMarksTheSourcesOfAnIncrementalImage)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk a(1 << 24, u"a");
    LiveDisk b(1 << 24, u"b", 1);
    b.volume.serialNumber = 0x9999;
    CDeviceList live;
    ASSERT_EQ(live.Build({ &a.drive, &b.drive }), 0);

    ImageDisk imageB(b);
    CImageDeviceList image;
    ASSERT_EQ(image.Build({ imageB.drive.get() }), 0);
    ASSERT_EQ(image.size(), 3u);
    live.MarkMatches(image);
    // the drive b and its two children, nothing of a
    EXPECT_EQ(live.CountMarked(), 3);
    EXPECT_TRUE(live.at(3)->marked);
    EXPECT_TRUE(live.at(4)->marked);
    EXPECT_TRUE(live.at(5)->marked);
}

TEST(DeviceList, CollationProposesTheSameNamedDiskOfTwoIdenticalOnes)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk a(1 << 24, u"same");
    LiveDisk b(1 << 24, u"same", 1);
    CDeviceList live;
    ASSERT_EQ(live.Build({ &a.drive, &b.drive }), 0);

    // the image holds only the second disk; its display name is that of the first
    ImageDisk imageB(b);
    CImageDeviceList image;
    ASSERT_EQ(image.Build({ imageB.drive.get() }), 0);
    ASSERT_EQ(image.Collate(live), 0);
    ASSERT_EQ(image.at(0)->targets.size(), 0u); // the volume took the drive's target over
    ASSERT_EQ(image.at(1)->targets.size(), 1u);
    EXPECT_EQ(image.at(1)->targets.at(0)->volume, &a.volume);

    // with both disks in the image each goes to the live disk of its name; the two volumes share
    // their name, so a target names its disk
    ImageDisk imageA(a);
    CImageDeviceList both;
    ASSERT_EQ(both.Build({ imageA.drive.get(), imageB.drive.get() }), 0);
    ASSERT_EQ(both.Collate(live), 0);
    EXPECT_EQ(both.CountWithTargets(), 4); // two volumes, two areas
    EXPECT_EQ(both.at(1)->targets.at(0)->volume, &a.volume);
    EXPECT_EQ(both.at(4)->targets.at(0)->volume, &b.volume);
    EXPECT_EQ(both.at(1)->TargetsText(), " " + live.at(1)->DisplayText() + " auf " + live.at(0)->DisplayText());

    // nothing on either side assigns nothing
    CDeviceList none;
    EXPECT_EQ(both.Collate(none), 0);
    EXPECT_EQ(both.CountWithTargets(), 0);
}

TEST(DeviceList, PruneAndRemoveKeepDrivesOnlyWithChildren)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk a(1 << 24, u"a");
    LiveDisk b(1 << 24, u"b", 1);
    ImageDisk ia(a), ib(b);
    CImageDeviceList image;
    ASSERT_EQ(image.Build({ ia.drive.get(), ib.drive.get() }), 0);
    image.at(1)->marked = 1; // a's volume
    image.PruneUnmarked();
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image.at(0)->drive, ia.drive.get());
    image.RemoveEntry(image.at(1));
    EXPECT_TRUE(image.empty());
}

TEST(DeviceList, AnInsertedImageEntryIsAnOwnCopyUnlessTheListHasItsMatch)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk a(1 << 24, u"a");
    LiveDisk b(1 << 24, u"b", 1);
    CDeviceList live;
    ASSERT_EQ(live.Build({ &a.drive }), 0);
    ImageDisk ia(a), ib(b);
    CImageDeviceList image, other;
    ASSERT_EQ(image.Build({ ia.drive.get() }), 0);
    ASSERT_EQ(other.Build({ ib.drive.get() }), 0);
    const size_t before = image.size();
    // an entry the list has already comes back as it stands
    EXPECT_EQ(image.Insert(*image.at(0), nullptr), image.at(0));
    EXPECT_EQ(image.size(), before);
    // another disk's drive goes to the end with its mark and copies of its targets
    CImageDevice& source = *other.at(0);
    source.marked = 1;
    source.SetTargets(&live);
    CImageDevice* copy = image.Insert(source, nullptr);
    ASSERT_EQ(image.size(), before + 1);
    ASSERT_EQ(copy, image.at(before));
    EXPECT_EQ(copy->drive, source.drive);
    EXPECT_EQ(copy->marked, 1);
    EXPECT_EQ(copy->DisplayText(), source.DisplayText());
    ASSERT_EQ(copy->targets.size(), live.size());
    EXPECT_NE(copy->targets.at(0), source.targets.at(0));
    EXPECT_EQ(copy->TargetsText(), source.TargetsText());
}

TEST(DeviceList, TheIdentityKeyIsTheMd5OfTheUtf16Text)
{
    const QString name = QStringLiteral("/dev/loop7p1");
    const QString label = QStringLiteral("FIXFÄT");
    const uint32_t serial = 0x8000002a; // "%d" writes it negative
    const QString text = name + QString::number(static_cast<int32_t>(serial)) + label;
    AppEnvironment env;
    const QString file = env.write("key.txt", "");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    f.close();
    const QString md5 = RunTool(QStringLiteral("md5sum"), { file }).section(u' ', 0, 0);
    ASSERT_EQ(md5.size(), 32);
    EXPECT_EQ(VolumeIdentityKey(name, serial, label), md5);
    EXPECT_TRUE(text.contains(QStringLiteral("-2147483606")));
}

// ---- the drive view

namespace {

void Click(QWidget* w, const QPoint& at, bool twice = false)
{
    const QPointF p(at);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    if (twice) {
        QMouseEvent dbl(
            QEvent::MouseButtonDblClick, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &dbl);
    }
}

void Space(QWidget* w)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w, &key);
}

} // namespace

TEST(DriveView, SizesAreWholeMebibytesAndSortAsNumbers)
{
    std::unique_ptr<CDriveViewColNumber> below(CDriveViewColNumber::FromBytes(1048575));
    std::unique_ptr<CDriveViewColNumber> one(CDriveViewColNumber::FromBytes(1048576));
    std::unique_ptr<CDriveViewColNumber> empty(CDriveViewColNumber::FromText(nullptr));
    std::unique_ptr<CDriveViewColNumber> ten(CDriveViewColNumber::FromInt(10));
    std::unique_ptr<CDriveViewColNumber> minus(CDriveViewColNumber::FromInt(-1));
    EXPECT_EQ(below->text(), "0");
    EXPECT_EQ(one->text(), "1");
    EXPECT_EQ(empty->Compare(*below), 0); // an empty number reads as 0
    EXPECT_EQ(ten->Compare(*one), 1);
    EXPECT_EQ(one->Compare(*ten), -1);
    EXPECT_EQ(minus->Compare(*ten), 1); // -1 compares as the largest unsigned value
    QStandardItem text(QStringLiteral("5"));
    EXPECT_EQ(*ten < text, false);
}

TEST(DriveView, ChecksFollowTheClickSpaceAndDoubleClickRules)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk a(1 << 24, u"a");
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive }), 0);
    for (const uint16_t flags : { uint16_t(kLockVolumes), uint16_t(kLockVolumes | kDisplayOnly) }) {
        list.at(1)->marked = 1;
        CCreateImageDeviceView view;
        view.Initialize(flags);
        view.Fill(list, QStringLiteral("pc"));
        view.Populate();
        view.resize(500, 200);
        view.show();
        int notices = 0;
        QObject::connect(&view, &CDriveView::itemChecked, [&notices] { ++notices; });
        CDriveViewRecord* volume = view.Records().at(1).get();
        ASSERT_TRUE(volume->check->IsChecked());
        ASSERT_FALSE(volume->check->IsEditable()); // volumes are locked
        const QRect box = view.visualRect(volume->check->index());
        const QPoint inBox(box.left() + 5, box.center().y());

        // Space and double-click are ignored in a display-only view
        view.setCurrentIndex(volume->items.at(3)->index());
        Space(&view);
        Click(view.viewport(), view.visualRect(volume->items.at(3)->index()).center(), true);
        if (flags & kDisplayOnly) {
            EXPECT_TRUE(volume->check->IsChecked());
            EXPECT_EQ(notices, 0);
            continue;
        }
        // Space unchecked the locked box; the double-click could not check it again: a
        // locked row never ends selected
        EXPECT_FALSE(volume->check->IsChecked());
        EXPECT_EQ(list.at(1)->marked, 0);
        EXPECT_EQ(notices, 2);

        // a click on the unchecked locked box changes nothing
        Click(view.viewport(), inBox);
        EXPECT_FALSE(volume->check->IsChecked());
        EXPECT_EQ(notices, 2);

        // the drive's editable box toggles both ways
        CDriveViewRecord* drive = view.Records().at(0).get();
        ASSERT_TRUE(drive->check->IsEditable());
        const QRect driveBox = view.visualRect(drive->check->index());
        Click(view.viewport(), QPoint(driveBox.left() + 5, driveBox.center().y()));
        EXPECT_TRUE(drive->check->IsChecked());
        EXPECT_EQ(list.at(0)->marked, 1);
        Click(view.viewport(), QPoint(driveBox.left() + 5, driveBox.center().y()));
        EXPECT_FALSE(drive->check->IsChecked());
    }
}

TEST(DriveView, OnlyTheStretchColumnFollowsTheWidth)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    CCreateImageDeviceView view;
    view.Initialize(0);
    view.resize(700, 200);
    view.show();
    view.FitStretchColumn(700);
    const int name = view.columnWidth(3);
    const int stretch = view.columnWidth(view.StretchColumn());
    view.FitStretchColumn(800);
    EXPECT_EQ(view.columnWidth(3), name);
    EXPECT_EQ(view.columnWidth(view.StretchColumn()), stretch + 100);
    view.FitStretchColumn(100);
    EXPECT_EQ(view.columnWidth(view.StretchColumn()), 0);
    // an empty view names that it has no devices
    EXPECT_EQ(view.NoItemsText(), MakeResString(kStrNoDevices));
}

TEST_F(TwoFixtureDisks, TheCreateLayoutOverTheFixtureDisks)
{
    CGuiDoc doc;
    doc.RefreshDevices();
    CDeviceList& list = doc.GetDeviceList();
    ASSERT_GT(list.size(), 4u);
    list.at(1)->marked = 1;
    CCreateImageDeviceView view;
    view.Initialize(kLinkDriveAndVolumes);
    view.Fill(list, QStringLiteral("arbeitsplatz"));
    view.resize(620, 420);
    view.Populate();
    view.show();
    // the FAT volume's row: its size in MiB as sfdisk gives it, its file system
    CDriveViewRecord* fat = view.Records().at(1).get();
    EXPECT_EQ(fat->items.at(3)->text(), "FIXFAT (E:)");
    EXPECT_EQ(fat->items.at(4)->text(), "15");
    EXPECT_EQ(fat->items.at(6)->text(), "FAT");
    EXPECT_TRUE(fat->check->IsChecked());
    const QString file = halvard_test::OutputFolder() + "/drive-view-create.png";
    ASSERT_TRUE(view.grab().save(file));
}

TEST(DriveView, TheRestoreLayoutShowsTargetsWithTheirButton)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    // the image of a, proposed back onto a, the first of two disks that match it alike; both
    // volumes have the same name, so the target names its disk
    LiveDisk a(1 << 24, u"a");
    LiveDisk b(1 << 24, u"b", 1);
    CDeviceList live;
    ASSERT_EQ(live.Build({ &a.drive, &b.drive }), 0);
    ImageDisk ia(a);
    CImageDeviceList image;
    ASSERT_EQ(image.Build({ ia.drive.get() }), 0);
    ASSERT_EQ(image.Collate(live), 0);
    ASSERT_EQ(live.at(1)->volume, &a.volume);
    ASSERT_EQ(live.at(4)->DisplayText(), live.at(1)->DisplayText());
    EXPECT_EQ(live.at(1)->TargetDisplayText(), live.at(1)->DisplayText() + " auf " + live.at(0)->DisplayText());

    CRestoreImageDeviceView view;
    view.Initialize(0);
    view.Fill(image, QStringLiteral("pc"));
    view.resize(640, 160);
    view.Populate();
    view.show();
    CDriveViewRecord* volume = view.Records().at(1).get();
    EXPECT_EQ(volume->items.at(view.TargetColumn())->text(), live.at(1)->TargetDisplayText());
    // a row without a target says it is not restored
    EXPECT_EQ(view.Records().at(0)->items.at(view.TargetColumn())->text(), u' ' + MakeResString(kStrNoTarget));

    // hovering the target cell shows the button at its right end; pressing it tells the owner
    int pressed = 0;
    QObject::connect(&view, &CRestoreImageDeviceView::inplaceButtonPressed,
        [&](CDriveViewRecord* r) { pressed += r == volume ? 1 : 100; });
    const QRect cell = view.visualRect(volume->items.at(view.TargetColumn())->index());
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.center()), view.viewport()->mapToGlobal(QPointF(cell.center())),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    ASSERT_EQ(view.HotRecord(), volume);
    ASSERT_TRUE(view.expandButton()->isVisible());
    EXPECT_EQ(view.expandButton()->geometry().right(), cell.right());
    view.expandButton()->click();
    EXPECT_EQ(pressed, 1);
    ASSERT_TRUE(view.grab().save(halvard_test::OutputFolder() + "/drive-view-restore.png"));

    // elsewhere the button goes
    const QRect name = view.visualRect(volume->items.at(3)->index());
    QMouseEvent away(QEvent::MouseMove, QPointF(name.center()), view.viewport()->mapToGlobal(QPointF(name.center())),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &away);
    EXPECT_EQ(view.HotRecord(), nullptr);
    EXPECT_FALSE(view.expandButton()->isVisible());
}

TEST(DriveView, AHeaderClickSortsTheRowsUnderEachDriveAsNumbers)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    LiveDisk a(1 << 24, u"a");
    // a second area, smaller than the first, after it
    a.drive.AddRegion(new storage::CRegion((1 << 24) - 2048, 1024 << 10, storage::RegionFree, 0));
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive }), 0);
    CCreateImageDeviceView view;
    view.Initialize(0);
    view.Fill(list, QStringLiteral("pc"));
    view.Populate();
    QStandardItem* drive = view.model()->item(0, 0);
    ASSERT_EQ(drive->rowCount(), 3);
    auto freeTexts = [&] {
        QStringList t;
        for (int r = 0; r < drive->rowCount(); ++r)
            t << drive->child(r, 5)->text();
        return t;
    };
    EXPECT_EQ(freeTexts(), (QStringList { "8", "2", "1" }));
    view.OnHeaderClicked(5);
    EXPECT_EQ(freeTexts(), (QStringList { "1", "2", "8" }));
    view.OnHeaderClicked(5);
    EXPECT_EQ(freeTexts(), (QStringList { "8", "2", "1" }));
    view.OnHeaderClicked(1); // the check column does not sort
    EXPECT_EQ(freeTexts(), (QStringList { "8", "2", "1" }));
}
