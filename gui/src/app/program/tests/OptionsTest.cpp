// The option profiles of image creation and restoration: their registry records against
// hand-written golden files, the list rules, and loading and saving under "Templates".
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/OptionsDialog.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/OptionsList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/testing/MessageScript.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <cstdlib>
#include <gtest/gtest.h>
#include <tuple>

using namespace gui;
using halvard_test::AppEnvironment;
using registry::HKEY_CURRENT_USER;

namespace {

// The tests save, load and poke single values under this one key. A raw read such as
// "FilterImage01" only finds what a list's Save wrote because both use it.
const QString kTemplates = QString::fromLatin1(kSettingsKey) + QStringLiteral("\\Templates");

// A golden file: "size N", then "offset: hex bytes" lines; "#" starts a comment.
std::vector<uint8_t> Golden(const char* name)
{
    // The folder of the golden files comes from the environment, so HALVARD_TEST_GOLDEN has to be
    // set for the process that runs these tests.
    QFile f(QString::fromLocal8Bit(std::getenv("HALVARD_TEST_GOLDEN")) + u'/' + QString::fromLatin1(name));
    // A file that can't be opened gives an empty vector. The size assertion at the start of the
    // calling test then fails before a converter reads from it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::vector<uint8_t> bytes;
    for (QString line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Cutting at the first "#" lets a data line end with a remark. A pure comment line becomes
        // empty and matches neither branch below.
        line = line.section(u'#', 0, 0).trimmed();
        if (line.startsWith(QLatin1String("size "))) {
            // The size line creates the zeroed buffer, so it has to come before the offset lines:
            // at() throws for an index beyond the buffer. Bytes that no line names stay 0.
            bytes.assign(line.mid(5).toUInt(), 0);
        } else if (line.contains(u':')) {
            // The offset is read as decimal, the bytes after the colon as hex. "8: 57 00"
            // therefore puts 0x57 at index 8 and 0 at index 9.
            size_t at = line.section(u':', 0, 0).toUInt();
            for (const QString& hex :
                line.section(u':', 1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                bytes.at(at++) = static_cast<uint8_t>(hex.toUInt(nullptr, 16));
        }
    }
    return bytes;
}

std::unique_ptr<_OPTIONS_CREATEIMAGE> Profile(uint32_t id, uint32_t order, const QString& name = QStringLiteral("P"))
{
    // The name defaults to "P" because the list refuses a profile with an empty name. Fields not
    // set here keep what the constructor gives them, and the pointer type is the one the list's
    // Add takes over.
    auto p = std::make_unique<_OPTIONS_CREATEIMAGE>();
    p->id = id;
    p->order = order;
    p->name = name;
    return p;
}

} // namespace

TEST(OptionProfiles, ACreateProfileRoundTripsThroughItsGoldenRecord)
{
    const std::vector<uint8_t> golden = Golden("create-profile.hex");
    // This stops the test if the golden file is missing or short, because the converter is handed
    // a bare pointer without a length.
    ASSERT_EQ(golden.size(), kCreateRecordBytes);

    // The converter takes a writable pointer. Reading from a copy keeps the golden bytes untouched
    // for the comparison after writing.
    std::vector<uint8_t> record = golden;
    _OPTIONS_CREATEIMAGE p;
    // The last argument is the direction: false fills the profile from the record, true fills the
    // record from the profile.
    ASSERT_TRUE(CCreateImageOptionsList::ConvertRegistryRecord(record.data(), &p, false));
    EXPECT_EQ(p.id, 3u);
    EXPECT_EQ(p.name, "Wochensicherung");
    EXPECT_EQ(p.order, 1u);
    EXPECT_EQ(p.imageKind, kImageKindIncremental);
    EXPECT_EQ(p.encryption, 0xAE53);
    EXPECT_EQ(p.splitIndex, kSplitCustom);
    // 0x1000002BC is 2^32 + 700. A reader that kept just the lower 32 bits would return 700, so
    // this value proves that the field is read in its full width.
    EXPECT_EQ(p.splitSize, 0x1000002BCll);
    EXPECT_EQ(p.baseImagePath, "/srv/img/base.kzi");
    EXPECT_EQ(p.engineSwitch, 1u);
    EXPECT_EQ(p.parameterFlag, 0u);

    // back to bytes: identical; a comment never reaches the record
    p.comment = QStringLiteral("nicht gespeichert");
    // The buffer starts with 0xEE instead of 0, so a byte the writer leaves out shows up as a
    // difference from the golden record. This includes padding and the rest of a text field after
    // its terminator.
    std::vector<uint8_t> written(kCreateRecordBytes, 0xEE);
    ASSERT_TRUE(CCreateImageOptionsList::ConvertRegistryRecord(written.data(), &p, true));
    EXPECT_EQ(written, golden);
    _OPTIONS_CREATEIMAGE again;
    // The stale comment checks that reading clears the field rather than leaving it alone, since
    // the record has nothing to fill it with.
    again.comment = QStringLiteral("alt");
    ASSERT_TRUE(CCreateImageOptionsList::ConvertRegistryRecord(written.data(), &again, false));
    EXPECT_TRUE(again.comment.isEmpty());

    // another kind than 127 stores no base path
    p.imageKind = 1;
    ASSERT_TRUE(CCreateImageOptionsList::ConvertRegistryRecord(written.data(), &p, true));
    // The buffer is the one from the first write, so this 0 has to be written by the second
    // conversion and can't come from a fresh buffer. The profile itself still holds its base path.
    EXPECT_EQ(written[152], 0);
}

TEST(OptionProfiles, ARestoreProfileRoundTripsThroughItsGoldenRecord)
{
    const std::vector<uint8_t> golden = Golden("restore-profile.hex");
    // As with the create record, a missing golden file ends the test here. The two record kinds
    // have sizes of their own.
    ASSERT_EQ(golden.size(), kRestoreRecordBytes);
    std::vector<uint8_t> record = golden;
    _OPTIONS_RESTOREIMAGE p;
    ASSERT_TRUE(CRestoreImageOptionsList::ConvertRegistryRecord(record.data(), &p, false));
    EXPECT_EQ(p.id, 5u);
    EXPECT_EQ(p.name, QStringLiteral("Rücksicherung"));
    EXPECT_EQ(p.option2, 1u);
    EXPECT_EQ(p.option1, 0);
    // The 0xEE filling again exposes bytes that the writer would skip.
    std::vector<uint8_t> written(kRestoreRecordBytes, 0xEE);
    ASSERT_TRUE(CRestoreImageOptionsList::ConvertRegistryRecord(written.data(), &p, true));
    EXPECT_EQ(written, golden);

    // a name that fills its field without terminator is not read
    for (size_t i = 8; i < 130; i += 2)
        record[i] = 'x';
    // The loop runs from byte 8 to 128 in steps of 2 and so writes 61 two-byte characters, up to
    // the end of the field at byte 130. The field thus has room for 60 characters and a
    // terminator, which is the limit that Add keeps for names below.
    EXPECT_FALSE(CRestoreImageOptionsList::ConvertRegistryRecord(record.data(), &p, false));
}

TEST(OptionProfiles, AddSortsByOrderAndRefusesInvalidProfiles)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    CCreateImageOptionsList list;
    // Reset leaves the two built-in profiles: the standard one with id 0 and the user-defined one
    // with id 20. Everything added later is sorted in relation to them.
    ASSERT_EQ(list.Reset(), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0)->name, MakeResString(kStrStandardProfile));
    EXPECT_EQ(list.at(1)->id, kProfileUserDefined);
    EXPECT_EQ(list.at(1)->noCompressMasks.size(), 26);

    // The orders 5 and 0 are chosen so that one leaves a gap after the standard profile and the
    // other ties with it.
    auto p1 = Profile(1, 5);
    auto p2 = Profile(2, 0);
    ASSERT_TRUE(list.Add(p1));
    ASSERT_TRUE(list.Add(p2));
    std::vector<uint32_t> ids, orders;
    for (const auto& p : list) {
        ids.push_back(p->id);
        orders.push_back(p->order);
    }
    // Profile 2 has order 0 like the standard profile and, being added later, goes before it.
    // Profile 1 asked for order 5 and follows them.
    EXPECT_EQ(ids, (std::vector<uint32_t> { 2, 0, 1, 20 }));
    // Add renumbers the orders without gaps: profile 1 goes from 5 to 2. The user-defined profile
    // keeps 20 and so stays last.
    EXPECT_EQ(orders, (std::vector<uint32_t> { 0, 1, 2, 20 }));

    struct Case
    {
        const char* what;
        std::unique_ptr<_OPTIONS_CREATEIMAGE> profile;
        bool accepted;
    };
    // The cases are pushed one by one because a unique_ptr can't be copied, which an initializer
    // list for the vector would need.
    std::vector<Case> cases;
    // 61 and 60 characters mark both sides of the name limit, which leaves the last place of the
    // record's field for the terminator.
    cases.push_back({ "61 characters", Profile(3, 3, QString(61, u'n')), false });
    cases.push_back({ "60 characters", Profile(4, 3, QString(60, u'n')), true });
    cases.push_back({ "empty name", Profile(5, 3, QString()), false });
    // A repeated id normally replaces the earlier profile, as shown further down, but id 0 belongs
    // to the standard profile and is refused instead.
    cases.push_back({ "second id 0", Profile(0, 3), false });
    auto negative = Profile(6, 3);
    negative->splitSize = -1;
    cases.push_back({ "negative split size", std::move(negative), false });
    auto reserved = Profile(7, 3);
    reserved->reserved = 1;
    cases.push_back({ "reserved not 0", std::move(reserved), false });
    for (Case& c : cases) {
        // Add takes the pointer by reference. It moves the profile out when it accepts it, which
        // leaves the caller's pointer null, and doesn't touch the pointer otherwise.
        EXPECT_EQ(list.Add(c.profile), c.accepted) << c.what;
        // a refused profile stays with the caller
        EXPECT_EQ(c.profile != nullptr, !c.accepted) << c.what;
    }

    // the same id replaces the earlier profile
    auto again = Profile(1, 0, QStringLiteral("neu"));
    ASSERT_TRUE(list.Add(again));
    // The pointer handed in is empty after Add, so the profile is fetched through Find. Its new
    // name shows that the later profile won.
    EXPECT_EQ(list.Find(1)->name, "neu");

    // at most 20 profiles
    for (uint32_t id = 8; list.size() < kMaxProfiles; ++id) {
        // The ids go on from 8 because the smaller ones have been tried above. The loop ends by
        // the size of the list, not by an id.
        auto p = Profile(id, 3);
        ASSERT_TRUE(list.Add(p));
    }
    auto full = Profile(19, 3);
    EXPECT_FALSE(list.Add(full));
}

TEST(OptionProfiles, SavedProfilesComeBackWithTheirMasks)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    CCreateImageOptionsList list;
    list.Reset();
    auto p = Profile(3, 1, QStringLiteral("Wochensicherung"));
    p->encryption = 0xAE52;
    // The checksum differs from the default, so reading it back as 4 proves that it was stored and
    // not just filled in on loading.
    p->checksum = 4; // SHA2-512
    p->comment = QStringLiteral("weg");
    p->excludeMasks.AppendAll({ QStringLiteral("*.tmp") });
    ASSERT_TRUE(list.Add(p));
    // The second profile gets other values than the first in the same fields, so that a mix-up of
    // the stored numbers "01" and "02" would show.
    list.Find(kProfileUserDefined)->encryption = 0xAE53;
    list.Find(kProfileUserDefined)->checksum = 0; // no digests
    list.Find(kProfileUserDefined)->excludeMasks.clear();
    // Reset gives this profile 26 masks here. Clearing both lists sets up the case in which no
    // mask value is written at all.
    list.Find(kProfileUserDefined)->noCompressMasks.clear();
    list.currentId = kProfileUserDefined;
    // The last argument includes the user-defined profile. Values are numbered by their place
    // among the stored profiles, not by id, so profile 3 becomes "01". The standard profile isn't
    // stored.
    ASSERT_TRUE(list.Save(HKEY_CURRENT_USER, kTemplates, true));

    // "01" holds profile 3, "02" the user-defined one without any mask value
    std::vector<uint8_t> data;
    // The read returns the number of bytes, which has to be the exact record size: Load skips
    // records of another length.
    EXPECT_EQ(RegReadBinary(HKEY_CURRENT_USER, kTemplates, QStringLiteral("01"), &data), kCreateRecordBytes);
    QStringList masks;
    EXPECT_TRUE(RegReadStringList(HKEY_CURRENT_USER, kTemplates, QStringLiteral("FilterImage01"), &masks));
    EXPECT_EQ(masks, QStringList { QStringLiteral("*.tmp") });
    // An empty list leaves no value behind, rather than an empty one.
    EXPECT_FALSE(RegReadStringList(HKEY_CURRENT_USER, kTemplates, QStringLiteral("FilterImage02"), &masks));

    CCreateImageOptionsList loaded;
    // The current id is set before loading because Load checks it against the profiles it ends up
    // with. An id that exists is kept; the last part of the test shows one that doesn't.
    loaded.currentId = kProfileUserDefined;
    ASSERT_EQ(loaded.Load(HKEY_CURRENT_USER, kTemplates, true), 0);
    // The three are the standard profile from the reset, profile 3 and the user-defined one.
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded.currentId, kProfileUserDefined);
    const _OPTIONS_CREATEIMAGE* back = loaded.Find(3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->encryption, 0xAE52);
    EXPECT_EQ(back->checksum, 4);
    // The comment "weg" was set before saving but is in neither the record nor a value of its own,
    // so it is gone after loading.
    EXPECT_TRUE(back->comment.isEmpty());
    EXPECT_EQ(back->excludeMasks, QStringList { QStringLiteral("*.tmp") });
    EXPECT_TRUE(back->noCompressMasks.isEmpty());
    EXPECT_EQ(loaded.Find(kProfileUserDefined)->encryption, 0xAE53);
    EXPECT_EQ(loaded.Find(kProfileUserDefined)->checksum, 0);
    EXPECT_TRUE(loaded.Find(kProfileUserDefined)->excludeMasks.isEmpty());
    // a profile stored without its checksum value gets SHA2-256 digests
    ASSERT_TRUE(RegRemoveValue(HKEY_CURRENT_USER, kTemplates, QStringLiteral("Checksum01")));
    CCreateImageOptionsList older;
    older.Load(HKEY_CURRENT_USER, kTemplates, true);
    // The record itself is intact without the checksum value, so the profile still has to load.
    // Just the missing field falls back to its default.
    ASSERT_NE(older.Find(3), nullptr);
    EXPECT_EQ(older.Find(3)->checksum, kProfileDefaultChecksum);

    // without the user-defined profile the reset's one stays and a missing current id is 0
    CCreateImageOptionsList plain;
    // No stored profile has id 7, so Load can't keep it as the current one.
    plain.currentId = 7;
    plain.Load(HKEY_CURRENT_USER, kTemplates, false);
    // The hive still holds 0xAE53 for this profile in "02". Getting 0 shows that the record was
    // passed over and the profile from the reset was kept.
    EXPECT_EQ(plain.Find(kProfileUserDefined)->encryption, 0);
    EXPECT_EQ(plain.currentId, kProfileStandard);
}

TEST(OptionProfiles, TheLoadSkipsRecordsThatAreNotProfiles)
{
    AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    // One valid profile is the base for every record below, so each record differs from an
    // accepted one in a single respect.
    _OPTIONS_CREATEIMAGE good;
    good.name = QStringLiteral("gut");
    // Writing the raw value goes around the list's Add, which would refuse several of these
    // profiles. The profile comes by value, so the caller can go on changing its own copy.
    auto write = [&](const char* name, _OPTIONS_CREATEIMAGE p, size_t bytes, bool dropNul = false) {
        std::vector<uint8_t> r(kCreateRecordBytes);
        CCreateImageOptionsList::ConvertRegistryRecord(r.data(), &p, true);
        if (dropNul)
            for (size_t i = 8; i < 130; i += 2)
                r[i] = 'y';
        // The record is cut after it has been converted, because the converter needs the full size
        // to write into. With one byte less, the remaining content is still that of a valid
        // profile.
        r.resize(bytes);
        RegWriteBinary(HKEY_CURRENT_USER, kTemplates, QString::fromLatin1(name), r.data(), uint32_t(r.size()));
    };
    _OPTIONS_CREATEIMAGE p = good;
    // Each record gets another id. A record accepted by mistake then shows up in the result under
    // its id instead of replacing profile 1 unseen.
    p.id = 1;
    write("01", p, kCreateRecordBytes); // accepted
    p.id = 2;
    write("02", p, kCreateRecordBytes - 1); // another size
    p.id = 3;
    p.reserved = 5;
    write("03", p, kCreateRecordBytes); // reserved not 0
    // The defect of the previous record has to be undone before the next is made, or the next one
    // would be skipped for the wrong reason.
    p.reserved = 0;
    p.id = 44;
    write("04", p, kCreateRecordBytes); // id out of range
    p.id = 5;
    write("05", p, kCreateRecordBytes, true); // name without terminator
    p.id = 6;
    // The profile is valid and its id is in range. What rules it out is the number in its value
    // name.
    write("21", p, kCreateRecordBytes); // a number of the restore list
    p.id = 0;
    write("07", p, kCreateRecordBytes); // a second standard profile
    p.id = 8;
    p.splitSize = -700;
    write("08", p, kCreateRecordBytes); // a negative split size

    CCreateImageOptionsList list;
    list.Load(HKEY_CURRENT_USER, kTemplates, true);
    std::vector<uint32_t> ids;
    for (const auto& e : list)
        ids.push_back(e->id);
    // profile 1 (order 0) ties with the standard profile and, being later, comes first
    EXPECT_EQ(ids, (std::vector<uint32_t> { 1, 0, 20 }));
}

TEST(OptionProfiles, TheSplitTableMapsIndexesToSizes)
{
    // Index 0 has size 0 for the automatic choice. Index 7 has -1 because its size isn't in the
    // table but in the profile.
    const std::vector<int64_t> sizes = { 0, 1, 100, 650, 700, 1024, 4500, -1 };
    for (uint16_t i = 0; i < 8; ++i) {
        EXPECT_EQ(SplitSizeOfIndex(i), sizes[i]) << i;
        // The labels have consecutive ids from 901 to 907, except for index 0, which uses text
        // 407.
        EXPECT_EQ(SplitTable()[i].labelId, i == 0 ? 407u : 900u + i);
    }
}

// ---- the options and settings dialogs

namespace {

// the program's texts, engine and document with its models
struct Program
{
    // Members are destroyed in reverse order, so the document goes before the application and the
    // environment goes last.
    AppEnvironment env;
    CGuiApp app;
    std::unique_ptr<CGuiDoc> doc;

    Program()
    {
        EXPECT_TRUE(env.UseStrings());
        app.RegisterEngineNames();
    }
    ~Program()
    {
        // The destructor's body runs before the members are destroyed. Without this line the
        // engine would be released while the document still exists.
        doc.reset();
        image::CImageEngine::ReleaseInstance();
    }
    void Start()
    {
        // The assignment builds the new document before it drops an old one. A test that plays a
        // restart therefore resets doc before it calls Start again.
        doc = std::make_unique<CGuiDoc>();
        doc->OnNewDocument();
        // An ASSERT returns from the function it is in, so it works here but not in the
        // constructor, where EXPECT is used. A failure ends Start, not the test that called it.
        ASSERT_EQ(doc->status(), 0u);
    }
    CCreateImage* Create() const { return dynamic_cast<CCreateImage*>(doc->FindOperation(kPageCreateImage)); }
};

// the entry of a combo item by its text
int EntryOf(CPropertyGridItemCombo* item, const QString& text)
{
    // The item tells its text only for the current value, so each entry has to be chosen to
    // compare it. That is a side effect callers rely on: the entry found stays chosen. If nothing
    // matches, the last entry stays chosen and the result is -1.
    for (int i = 0; i < item->EntryCount(); ++i) {
        item->Choose(i);
        if (item->ValueText() == text)
            return i;
    }
    return -1;
}

void SaveGrab(QWidget& w, const char* name)
{
    // An explicit resize, even to the same size, keeps show() from adjusting the window to its
    // size hint.
    w.resize(w.size());
    w.show();
    ASSERT_TRUE(w.grab().save(halvard_test::OutputFolder() + u'/' + QString::fromLatin1(name)));
}

} // namespace

TEST(OptionsDialog, EditingAStoredProfileMovesTheValuesIntoTheUserDefinedOne)
{
    // The document has to be started before its create operation can be asked for the options,
    // which belong to that operation.
    Program p;
    p.Start();
    CCreateImageOptionsList& options = p.Create()->options();
    auto three = Profile(3, 1, QStringLiteral("Wochensicherung"));
    // Add empties the pointer, so profile 3 is reached through Find from here on.
    ASSERT_TRUE(options.Add(three));
    options.currentId = 3;

    // The pages are made with new and not deleted here: they become children of the dialog, where
    // findChild finds them in the next test. The basic page is kept in a variable because its
    // items are used below.
    auto* basic = new COptionsCreateImageBasic(&options, p.doc.get());
    std::vector<CSettingsPage*> pages
        = { basic, new COptionsCreateImageAdvanced(&options), new COptionsCreateImageProfils(&options) };
    // The last argument is the index of the page to open. Here 1 is the basic page; 0 would choose
    // the first one.
    CDlgOptions dialog(kStrCreateOptionsTitle, pages, kHelpCreateOptions, 1);
    dialog.SetProfileTitle(options.Find(3)->name);
    ASSERT_EQ(dialog.CurrentPage(), basic);
    SaveGrab(dialog, "options-basic.png");

    // AES-256 while profile 3 is current
    auto* encryption = dynamic_cast<CPropertyGridItemCombo*>(basic->FindItem(4));
    ASSERT_NE(encryption, nullptr);
    int aes = -1;
    for (int i = 0; i < encryption->EntryCount() && aes < 0; ++i) {
        // Each round starts from encryption 0, so nothing from the entry tried before carries
        // over. The loop stops at the hit, which leaves AES-256 chosen for the rest of the test.
        basic->Working().encryption = 0;
        encryption->Choose(i);
        if (encryption->ValueText() == "AES-256")
            aes = i;
    }
    ASSERT_GE(aes, 0) << "no AES-256 among the encryptions";
    // The first edit already switches the current profile, before OK. The stored profile 3 is thus
    // a starting point that editing doesn't change.
    EXPECT_EQ(options.currentId, kProfileUserDefined);
    EXPECT_TRUE(dialog.windowTitle().contains(options.Find(kProfileUserDefined)->name));
    EXPECT_EQ(options.Find(3)->encryption, 0);
    EXPECT_EQ(options.Find(3)->name, "Wochensicherung");

    // the block digests among the image's options: SHA2-256 at first, then none
    auto* checksum = dynamic_cast<CPropertyGridItemCombo*>(basic->FindItem(8));
    ASSERT_NE(checksum, nullptr);
    // The user-defined profile shows its default although no checksum was chosen. Text 267 is the
    // one for no digests, so it may not appear yet.
    EXPECT_EQ(checksum->FieldValue(), kProfileDefaultChecksum);
    EXPECT_FALSE(checksum->ValueText().isEmpty());
    EXPECT_NE(checksum->ValueText(), MakeResString(267));
    checksum->Choose(0);
    EXPECT_EQ(checksum->ValueText(), MakeResString(267));

    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // 0xAE53 is what the choice "AES-256" stores. It lands in the user-defined profile, while
    // profile 3 keeps 0.
    EXPECT_EQ(options.Find(kProfileUserDefined)->encryption, 0xAE53);
    EXPECT_EQ(options.Find(kProfileUserDefined)->checksum, 0);
    EXPECT_TRUE(options.summary.contains(MakeResString(326) + ": " + MakeResString(267)))
        << options.summary.toStdString();

    // after a restart the hive holds it
    p.doc.reset();
    // The old list died with the old document, so whatever the new document shows has to come from
    // the hive.
    p.Start();
    const _OPTIONS_CREATEIMAGE* user = p.Create()->options().Find(kProfileUserDefined);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->encryption, 0xAE53);
    ASSERT_NE(p.Create()->options().Find(3), nullptr);
    EXPECT_EQ(p.Create()->options().Find(3)->encryption, 0);
}

TEST(OptionsDialog, SplitSizeKindAndNumberRules)
{
    Program p;
    p.Start();
    CCreateImageOptionsList& options = p.Create()->options();
    options.currentId = kProfileUserDefined;
    auto* basic = new COptionsCreateImageBasic(&options, p.doc.get());
    // Index 2 opens the dialog on the advanced page although the basic page comes first in the
    // list.
    CDlgOptions dialog(
        kStrCreateOptionsTitle, { basic, new COptionsCreateImageAdvanced(&options) }, kHelpCreateOptions, 2);
    EXPECT_EQ(dialog.CurrentPage()->PageIndex(), 2);

    // index 7 with a custom size of 0 shows 700
    auto* split = dynamic_cast<CPropertyGridItemCombo*>(basic->FindItem(5));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(basic->CustomSize(), 0);
    // Item 5 chooses the split size and item 6 shows it. A stored custom size of 0 can't be used,
    // so 700 is offered.
    split->Choose(7);
    EXPECT_EQ(basic->FindItem(6)->ValueText(), "700");
    EXPECT_FALSE(basic->FindItem(6)->IsReadOnly());
    split->Choose(4);
    // Index 4 stands for 700 in the table as well, so the text is the same as before. Only the
    // read-only state tells the fixed size from the custom one.
    EXPECT_EQ(basic->FindItem(6)->ValueText(), "700");
    EXPECT_TRUE(basic->FindItem(6)->IsReadOnly());

    // a number item clamps 0 to its minimum; its edit takes digits only
    split->Choose(7);
    auto* size = dynamic_cast<CPropertyGridItemLong*>(basic->FindItem(6));
    // SetValue takes the text but keeps the lower limit, so "0" becomes "1".
    size->SetValue(QStringLiteral("0"));
    EXPECT_EQ(size->ValueText(), "1");
    // Without a parent widget nothing else deletes the editor, so the pointer here owns it.
    std::unique_ptr<QWidget> editor(size->CreateEditor(nullptr));
    auto* edit = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(edit, nullptr);
    struct Keys
    {
        const char* name;
        QString before;
        std::vector<std::tuple<int, Qt::KeyboardModifiers, QString>> keys;
        QString after;
    };
    // The first case gives "4", then ignores "a", then "42", and Backspace takes it back to "4".
    // In the second case a swallowed Ctrl+A would leave "70050" instead of "50".
    const Keys typing[] = {
        { "digits only", "",
            { { Qt::Key_4, Qt::NoModifier, "4" }, { Qt::Key_A, Qt::NoModifier, "a" },
                { Qt::Key_2, Qt::NoModifier, "2" }, { Qt::Key_Backspace, Qt::NoModifier, "" } },
            "4" },
        // Ctrl+A as the window system sends it (with its control character) selects the
        // number, so that what is typed next replaces it
        { "select all, then type", "700",
            { { Qt::Key_A, Qt::ControlModifier, QString(QChar(1)) }, { Qt::Key_5, Qt::NoModifier, "5" },
                { Qt::Key_0, Qt::NoModifier, "0" } },
            "50" },
    };
    for (const Keys& k : typing) {
        SCOPED_TRACE(k.name);
        edit->setText(k.before);
        for (const auto& [key, modifiers, text] : k.keys) {
            // The keys go through the editor's event handling, which is what is tested; setText
            // would go around it. sendEvent returns after the key has been handled, so the text
            // can be compared right away.
            QKeyEvent e(QEvent::KeyPress, key, modifiers, text);
            QApplication::sendEvent(edit, &e);
        }
        EXPECT_EQ(edit->text(), k.after);
    }

    // incremental without base image: box 570, the basic page shown, nothing stored
    dialog.SelectPage(dialog.findChild<COptionsCreateImageAdvanced*>());
    auto* kind = dynamic_cast<CPropertyGridItemCombo*>(basic->FindItem(1));
    // Searching for the entry also chooses it, so the kind is incremental from here on.
    const int incremental = EntryOf(kind, MakeResString(228));
    ASSERT_GE(incremental, 0);
    EXPECT_FALSE(basic->FindItem(2)->IsReadOnly());
    EXPECT_TRUE(basic->FindItem(3)->IsReadOnly());
    {
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Bitte geben Sie das Basis-Image an."), ui::Ok);
        dialog.OnOK();
    }
    // A result of 0 here means that the dialog wasn't accepted.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.CurrentPage(), basic);
    // The list still has kind 1: the edit lives in the page's working copy and isn't carried over
    // when OK is refused.
    EXPECT_EQ(options.Find(kProfileUserDefined)->imageKind, 1);
}

// "Automatisch", then "Benutzerdefiniert" with 3 typed into "Eigene Größe" and OK: the
// profile keeps 3 MiB, and the dialog opened again shows 3, not 700.
TEST(OptionsDialog, ACustomSplitSizeIsKeptAsTyped)
{
    Program p;
    p.Start();
    CCreateImageOptionsList& options = p.Create()->options();
    options.currentId = kProfileUserDefined;
    ASSERT_NE(options.Find(kProfileUserDefined), nullptr);
    // The profile starts on index 0, so that choosing the custom size is a real change.
    options.Find(kProfileUserDefined)->splitIndex = 0;
    {
        // The first dialog lives in its own block. It is gone before the second one is opened on
        // the same options.
        auto* basic = new COptionsCreateImageBasic(&options, p.doc.get());
        CDlgOptions dialog(kStrCreateOptionsTitle, { basic }, kHelpCreateOptions, 1);
        auto* split = dynamic_cast<CPropertyGridItemCombo*>(basic->FindItem(5));
        ASSERT_NE(split, nullptr);
        split->Choose(kSplitCustom);
        auto* size = dynamic_cast<CPropertyGridItemLong*>(basic->FindItem(6));
        ASSERT_NE(size, nullptr);
        // 3 is above the minimum of 1 and differs from the 700 that a missing custom size would
        // show.
        size->SetValue(QStringLiteral("3"));
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(options.Find(kProfileUserDefined)->splitIndex, kSplitCustom);
    EXPECT_EQ(options.Find(kProfileUserDefined)->splitSize, 3);

    // A new page reads the profile again, so its text comes from the stored size and not from the
    // item edited before.
    auto* basic = new COptionsCreateImageBasic(&options, p.doc.get());
    CDlgOptions again(kStrCreateOptionsTitle, { basic }, kHelpCreateOptions, 1);
    EXPECT_EQ(basic->FindItem(6)->ValueText(), "3");
}

TEST(SettingsDialog, OpensOnTheCurrentPageAndReturnsTheGeneralValuesOnlyAfterOK)
{
    Program p;
    p.Start();
    // The dialog exists only while ShowSettings runs, so what is seen in it is kept here for the
    // checks afterwards.
    struct Seen
    {
        int pageIndex = -1;
        QString folder;
        bool stayed = false;
    };
    Seen seen;
    // The handler below refers to this function, so each part of the test can replace the steps
    // without installing another handler.
    std::function<int(CDlgSettings&)> work;
    // The handler runs in place of the dialog's own loop, and its return value is the dialog's
    // result. It refers to locals of this test, so the previous handler has to be put back at the
    // end.
    ui::ModalHandler previous = ui::setModalHandler([&](QDialog& d) -> int {
        auto* dialog = dynamic_cast<CDlgSettings*>(&d);
        if (!dialog)
            return QDialog::Rejected;
        // The page is noted before the steps run, because they may switch to another one.
        seen.pageIndex = dialog->CurrentPage()->PageIndex();
        return work(*dialog);
    });

    // no model's page is current: the first page; Cancel keeps the values
    p.doc->SetCurrentPage(kPageStart);
    work = [&](CDlgSettings& d) {
        auto* start = dynamic_cast<CPropertyGridItemCombo*>(d.CurrentPage()->FindItem(1));
        start->Choose(start->EntryCount() - 1); // "last page opened", value 0
        d.OnCancel();
        return d.result();
    };
    p.doc->ShowSettings();
    EXPECT_EQ(seen.pageIndex, 0);
    // The choice was changed in the dialog, but Cancel leaves the document with the value it had.
    EXPECT_EQ(p.doc->generalSettings()[1], kPageStart);

    // OK brings the value back
    p.doc->ShowSettings();
    work = [&](CDlgSettings& d) {
        auto* start = dynamic_cast<CPropertyGridItemCombo*>(d.CurrentPage()->FindItem(1));
        start->Choose(start->EntryCount() - 1);
        d.OnOK();
        SaveGrab(d, "settings-general.png");
        return d.result();
    };
    p.doc->ShowSettings();
    EXPECT_EQ(p.doc->generalSettings()[1], 0u);

    // on the create page: a folder the test refuses keeps the dialog there, normalised
    p.doc->SetCurrentPage(kPageCreateImage);
    // The ".." part and the blank at the end both have to go: ".../a/../neu " becomes ".../neu",
    // as checked below.
    const QString typed = QString::fromStdString(p.env.dir().path().string()) + "/a/../neu ";
    work = [&](CDlgSettings& d) {
        auto* page = d.CurrentPage();
        auto* folder = dynamic_cast<CPropertyGridItemBrowse*>(page->FindItem(1));
        folder->SetValue(typed);
        auto* restore = d.findChild<CSettingsRestoreImage*>();
        dynamic_cast<CPropertyGridItemCombo*>(restore->FindItem(1))->Choose(1); // no
        // The general page is in front when OK is pressed, so the return to the create page is the
        // dialog's own doing.
        d.SelectPage(d.findChild<CSettingsGeneral*>());
        {
            ui::test::MessageScript boxes;
            // "No" to the question about the missing folder makes the page refuse, and with it the
            // whole OK.
            boxes.expect(QStringLiteral("existiert nicht"), ui::No);
            d.OnOK();
        }
        seen.stayed = d.result() == 0 && d.CurrentPage() == page;
        seen.folder = folder->ValueText();
        SaveGrab(d, "settings-create.png");
        d.OnCancel();
        return d.result();
    };
    p.doc->ShowSettings();
    EXPECT_EQ(seen.pageIndex, int(kPageCreateImage));
    EXPECT_TRUE(seen.stayed);
    EXPECT_EQ(seen.folder, QString::fromStdString(p.env.dir().path().string()) + "/neu");
    EXPECT_EQ(p.Create()->settings().targetFolder, CCreateImage::DefaultTargetFolder())
        << "the refused folder is not taken";
    // the refused OK left the restore page's value with the page
    EXPECT_EQ(dynamic_cast<CRestoreImage*>(p.doc->FindOperation(kPageRestoreImage))->settings().values[1], 1u);
    ui::setModalHandler(previous);
}

TEST(OptionsDialog, RestorePagesAndTheItemsOfTheGrid)
{
    Program p;
    p.Start();
    CRestoreImageOptionsList list;
    list.Reset();
    // The user-defined profile is current from the start, so the edits go straight into it.
    list.currentId = kProfileUserDefined;
    auto* advanced = new COptionsRestoreImageAdvanced(&list);
    CDlgOptions dialog(
        kStrRestoreOptionsTitle, { advanced, new COptionsRestoreImageProfils(&list) }, kHelpRestoreOptions, 0);
    EXPECT_EQ(dialog.CurrentPage(), advanced); // 0 chooses the first page
    // the three-way choice over a 2-byte field: "on", then "automatic" (-1 = 0xFFFF)
    auto* option1 = dynamic_cast<CPropertyGridItemCombo*>(advanced->FindItem(2));
    ASSERT_NE(option1, nullptr);
    option1->Choose(2);
    EXPECT_EQ(option1->ValueText(), MakeResString(kStrTrue));
    option1->Choose(0);
    // Both bytes are 0xFF, and the field is read with its sign: it gives -1 and not 65535.
    EXPECT_EQ(option1->FieldValue(), -1);
    EXPECT_EQ(option1->ValueText(), MakeResString(407));
    auto* option2 = dynamic_cast<CPropertyGridItemCombo*>(advanced->FindItem(1));
    option2->Choose(0); // yes
    EXPECT_TRUE(dialog.ApplyEnabled());
    dialog.OnOK();
    EXPECT_EQ(list.Find(kProfileUserDefined)->option2, 1u);
    EXPECT_EQ(list.Find(kProfileUserDefined)->option1, -1);
    // The summary has one "label: value" line for each of the two options, joined by a line break
    // with none at the end.
    EXPECT_EQ(list.summary,
        MakeResString(403) + ": " + MakeResString(kStrTrue) + "\n" + MakeResString(405) + ": " + MakeResString(407));

    // a mask-list item over an empty list names that it is empty
    CFilterList empty;
    // The item keeps a pointer to the list. Masks added afterwards show in its text without
    // building it again.
    CPropertyGridItemFilter filter(1, 390, &empty, 233, 229, 392, 33520);
    EXPECT_EQ(filter.ValueText(), MakeResString(kStrNoMasks));
    empty.AppendAll({ QStringLiteral("*.tmp"), QStringLiteral("*.bak") });
    EXPECT_TRUE(filter.ValueText().contains(u'2'));
}

TEST(OptionsDialog, TheOptionsCommandOfAPageOpensItsDialog)
{
    Program p;
    p.Start();
    struct Case
    {
        uint32_t page;
        QString title;
        int pages;
    };
    // The titles are templates with "%s" for the profile's name. The number is how many pages each
    // dialog has, counted by the entries of its tree.
    for (const Case& c : { Case { kPageCreateImage, MakeResString(kStrCreateOptionsTitle), 3 },
             Case { kPageRestoreImage, MakeResString(kStrRestoreOptionsTitle), 2 } }) {
        QString title;
        int pages = 0;
        // The title and the page count have to be read inside the handler, since the dialog is
        // gone once the command returns.
        ui::ModalHandler previous = ui::setModalHandler([&](QDialog& d) -> int {
            auto* dialog = dynamic_cast<CDlgOptions*>(&d);
            if (!dialog)
                return QDialog::Rejected;
            title = dialog->windowTitle();
            pages = dialog->tree()->topLevelItemCount();
            dialog->OnCancel();
            return dialog->result();
        });
        p.doc->SetCurrentPage(c.page);
        // The command has to be enabled on the page before running it means anything.
        EXPECT_TRUE(p.doc->GetCurrentOperation()->CommandState(kCmdOptions) & kStateEnabled);
        // The handler cancels the dialog, and the command passes that on as its own result.
        EXPECT_EQ(p.doc->ExecuteCommand(kCmdOptions, 0), kResultCancelled);
        ui::setModalHandler(previous);
        // the title names the current profile, the standard one at first
        EXPECT_EQ(title, QString(c.title).replace("%s", MakeResString(kStrStandardProfile))) << title.toStdString();
        EXPECT_EQ(pages, c.pages);
    }
}
