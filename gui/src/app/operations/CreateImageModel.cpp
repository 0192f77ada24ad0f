// The create-image model: its page's commands and states, its stored record and the start
// of a creation.
#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/CreateImageView.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/OptionsDialog.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QStandardPaths>
#include <cstring>

namespace gui {

namespace {

// the "CreateImage" record: version, show-all, validate after creating, 260 UTF-16 units
// of the target folder, the current profile id
constexpr size_t kRecordBytes = 536;
constexpr size_t kFolderUnits = 260;
constexpr size_t kFolderOffset = 12;
// The three leading numbers take 12 bytes and the folder 260 * 2 = 520, so the profile id starts
// at 532 and its four bytes end at 536, which is kRecordBytes. A change to one of these sizes has
// to be carried into the others.
constexpr size_t kProfileOffset = kFolderOffset + kFolderUnits * 2;

// texts and messages
constexpr uint32_t kStrKindLabel = 376;
constexpr uint32_t kStrCompressionLabel = 378;
constexpr uint32_t kStrEncryptionLabel = 380;
constexpr uint32_t kStrNoCompression = 262;
constexpr uint32_t kStrNoEncryption = 266;
constexpr uint32_t kStrChecksumLabel = 326;
constexpr uint32_t kStrNoChecksum = 267;
constexpr uint32_t kStrUnknown = 210;
constexpr uint32_t kStrProfileSummary = 431;
constexpr uint32_t kStrPartition = 206;
constexpr uint32_t kStrBaseImage = 418;
constexpr uint32_t kStrOptionsLink = 419;
constexpr uint32_t kTplNewPassword = 341;
constexpr uint32_t kLogCreateStart = 503;
constexpr uint32_t kLogCreateFailed = 504;
constexpr uint32_t kLogCreated = 505;
constexpr uint32_t kMsgBaseEncrypted = 369;

// task-panel item styles
constexpr uint32_t kStyleStart = 15;
constexpr uint32_t kStyleShownArgument = 6;
constexpr uint32_t kStyleShown = kItemShown;
constexpr uint32_t kStyleHidden = 4;
constexpr uint32_t kStyleOptions = 238;

// Looks the key up in the given group through the engine. Without an engine or a name the result
// is the kStrUnknown text, so callers can always put it into a summary line.
QString ImplementationName(const basement::RegistryGuid& group, uint16_t key, uint32_t noneId)
{
    // Key 0 means "none" only where the caller passes a text for it. The image kind passes 0 as
    // noneId, so a kind of 0 goes through the lookup like other keys.
    if (key == 0 && noneId)
        return MakeResString(noneId);
    image::CImageEngine* engine = Engine();
    const basement::CUString* name = engine ? engine->FindImplementationName(group, key) : nullptr;
    return name ? Text(*name) : MakeResString(kStrUnknown);
}

// "YYYYMMDDhhmmss" of an image's creation time; empty when it has none
} // namespace

// Builds the task panel and enables the commands that need no selection. kCmdCreateImage is left
// out of the enabled ones: UpdateStates turns it on once at least one device is marked.
CCreateImage::CCreateImage(CGuiDoc* document)
    : CImageOperation(document, { kPageCreateImage, 250, 284, 33513, QColor(191, 239, 191), QColor(16, 181, 27) })
{
    AddGroup(kGroupPages);
    AddLink(AddGroup(kGroupTasks), kCmdCreateImage, kStyleStart);
    CTaskPanelGroup* options = AddGroup(kGroupOptions);
    AddLink(options, kCmdSelectAll, kStyleShownArgument);
    AddLink(options, kCmdInvertSelection, kStyleShownArgument);
    AddLink(options, kCmdRefresh, kStyleShown);
    AddLink(options, kCmdShowAll, kStyleHidden);
    AddLink(options, kCmdOptions, kStyleOptions, kStrOptionsLink);
    AddGroup(kGroupDetails);
    for (uint32_t id : { kCmdOptions, kCmdSelectAll, kCmdInvertSelection, kCmdShowAll, kCmdChooseTarget })
        EnableCommand(id, true);
    options_.Reset();
    // FillDetails finds its group by id and returns without effect if it is absent, so the groups
    // have to be added first.
    FillDetails();
}

// Overwrites the password's characters before the string gives up its memory.
CCreateImage::~CCreateImage()
{
    password_.fill(QChar(u'\0'));
}

// The view gets only the document. It finds its way back to this model by asking the document for
// the operation of page kPageCreateImage.
CImageOperationView* CCreateImage::CreateView(QWidget* parent)
{
    return new CCreateImageMainView(document_, parent);
}

// The page receives the address of settings_, not a copy, so this model has to outlive it.
CSettingsPage* CCreateImage::CreateSettingsPage(QWidget* parent)
{
    return new CSettingsCreateImage(&settings_, kPageCreateImage, parent);
}

// "/home/u/Documents" gives "/home/u/Documents/Kelvo Kastervol". With no documents folder the
// start is "/", whose slash is cut off again, so the result is "/Kelvo Kastervol" and not a path
// with two slashes.
QString CCreateImage::DefaultTargetFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QStringLiteral("/");
    if (documents.endsWith(u'/'))
        documents.chop(1);
    return documents + QStringLiteral("/Kelvo Kastervol");
}

// Returns 1 when the profiles were loaded. On failure the error goes to the document's status, the
// result is 0 and the "CreateImage" record is not read.
int CCreateImage::LoadSettings(uint32_t flag)
{
    // Defaults go in first, so a record that is absent, of another size or of another version
    // leaves usable values behind.
    settings_ = CreateImageSettings {};
    options_.Reset();
    // The profiles have to be loaded before the record is evaluated, because the stored profile id
    // is checked against them below.
    const int loaded = options_.Load(registry::HKEY_CURRENT_USER, TemplatesKey(), flag != 0);
    if (loaded != 0) {
        document_->SetStatus(static_cast<uint64_t>(loaded));
        return 0;
    }
    uint32_t profile = 0;
    std::vector<uint8_t> data;
    // Both the reported length and the size of the buffer must be exactly 536, so the fixed
    // offsets used below stay inside the data.
    if (RegReadBinary(registry::HKEY_CURRENT_USER, SettingsSubKey(), QStringLiteral("CreateImage"), &data)
            == kRecordBytes
        && data.size() == kRecordBytes) {
        uint32_t v[3];
        std::memcpy(v, data.data(), sizeof v);
        // Only version 0 has this layout. With another version the whole record is ignored and
        // profile stays 0.
        if (v[0] == 0) {
            settings_.version = 0;
            // Nonzero values are reduced to 1, so the settings hold just 0 or 1 whatever was
            // stored.
            settings_.showAll = v[1] ? 1 : 0;
            settings_.validateAfterCreate = v[2] ? 1 : 0;
            char16_t folder[kFolderUnits] = {};
            std::memcpy(folder, data.data() + kFolderOffset, sizeof folder);
            settings_.targetFolder = QString::fromUtf16(folder,
                static_cast<qsizetype>(std::char_traits<char16_t>::length(folder) < kFolderUnits
                        ? std::char_traits<char16_t>::length(folder)
                        : kFolderUnits - 1));
            std::memcpy(&profile, data.data() + kProfileOffset, sizeof profile);
        }
    }
    if (settings_.targetFolder.isEmpty())
        settings_.targetFolder = DefaultTargetFolder();
    // A stored id whose profile no longer exists falls back to kProfileStandard. This has to come
    // before BuildSummary, which describes the profile of currentId.
    options_.currentId = options_.Find(profile) ? profile : kProfileStandard;
    BuildSummary();
    CheckCommand(kCmdShowAll, settings_.showAll != 0);
    FillOptionsGroup();
    return 1;
}

// Writes the record and then the profiles. The result is that of saving the profiles; the outcome
// of writing the record is not looked at.
int CCreateImage::SaveSettings(uint32_t flag)
{
    std::vector<uint8_t> record(kRecordBytes, 0);
    const uint32_t v[3] = { 0, uint32_t(settings_.showAll ? 1 : 0), uint32_t(settings_.validateAfterCreate ? 1 : 0) };
    std::memcpy(record.data(), v, sizeof v);
    // At most 259 units are kept. The record was filled with zeros, so a zero unit always follows
    // the folder: a path of 300 units is cut to 259 and unit 260 stays 0.
    const QString folder = settings_.targetFolder.left(static_cast<qsizetype>(kFolderUnits - 1));
    std::memcpy(record.data() + kFolderOffset, folder.utf16(), size_t(folder.size()) * 2);
    // With flag 0 the id is stored as 0 instead of the current one, and LoadSettings then decides
    // by its own lookup which profile becomes current.
    const uint32_t profile = flag ? options_.currentId : 0;
    std::memcpy(record.data() + kProfileOffset, &profile, sizeof profile);
    RegWriteBinary(
        registry::HKEY_CURRENT_USER, SettingsSubKey(), QStringLiteral("CreateImage"), record.data(), record.size());
    return options_.Save(registry::HKEY_CURRENT_USER, TemplatesKey(), flag != 0);
}

// Puts the fields back to a state without a profile. Kind 0 is one that StartCreate refuses, so a
// creation needs a kind from a profile or from kCmdPageArgument first.
void CCreateImage::Reset()
{
    targetPath_.clear();
    // The characters are overwritten before clear(), which would otherwise just let go of the
    // buffer with its content.
    password_.fill(QChar(u'\0'));
    password_.clear();
    comment_.clear();
    kind_ = 0;
    compression_ = 1;
    encryption_ = 0;
    checksum_ = kDefaultChecksum;
    deviceKind_ = 2;
    currentDevice_ = nullptr;
    parentInfo_.reset();
    baseDevices_.Clear();
    EnableCommand(kCmdCreateImage, false);
}

// ---- summary, states and the panel

void CCreateImage::BuildSummary()
{
    // The summary is built once and kept in options_. It does not follow the profile by itself, so
    // this method has to run again after a change of currentId or of the profile's values.
    const _OPTIONS_CREATEIMAGE* p = options_.Find(options_.currentId);
    if (!p) {
        options_.summary.clear();
        return;
    }
    // The incremental kind is named from a resource text of its own; the other kinds are looked up
    // in the image registry group.
    const QString kind = p->imageKind == kImageKindIncremental
        ? MakeResString(kStrIncrementalKind)
        : ImplementationName(basement::kImageRegistryGuid, p->imageKind, 0);
    options_.summary = QStringLiteral("%1: %2").arg(MakeResString(kStrKindLabel), kind)
        + QStringLiteral("\n%1: %2")
              .arg(MakeResString(kStrCompressionLabel),
                  ImplementationName(basement::kCompressionRegistryGuid, p->compression, kStrNoCompression))
        + QStringLiteral("\n%1: %2")
              .arg(MakeResString(kStrEncryptionLabel),
                  ImplementationName(basement::kEncryptionRegistryGuid, p->encryption, kStrNoEncryption))
        + QStringLiteral("\n%1: %2")
              .arg(MakeResString(kStrChecksumLabel),
                  ImplementationName(basement::kCheckSumRegistryGuid, p->checksum, kStrNoChecksum));
}

// Hands out the summary as BuildSummary last left it and puts the profile's name in place of "%s"
// in the heading. Without a current profile the heading is empty.
void CCreateImage::GetProfileSummary(QString* line, QString* text) const
{
    const _OPTIONS_CREATEIMAGE* p = options_.Find(options_.currentId);
    *line = p ? MakeResString(kStrProfileSummary).replace(QStringLiteral("%s"), p->name) : QString();
    *text = options_.summary;
}

// Shows the stored summary without rebuilding it, so BuildSummary has to run before it.
void CCreateImage::FillOptionsGroup()
{
    QString line, text;
    GetProfileSummary(&line, &text);
    ShowProfileSummary(line, text);
}

// For an incremental image the marks come from the base image, so the two commands by which the
// user would change them are switched off.
void CCreateImage::UpdateStates()
{
    EnableCommand(kCmdCreateImage, document_->GetDeviceList().CountMarked() > 0);
    EnableCommand(kCmdSelectAll, kind_ != kImageKindIncremental);
    EnableCommand(kCmdInvertSelection, kind_ != kImageKindIncremental);
}

void CCreateImage::FillDetails()
{
    CTaskPanelGroup* group = groupList_.Find(kGroupDetails);
    if (!group)
        return;
    // The device may have left the list since it got the focus. Its address is only compared with
    // the list's entries here, and the pointer is dropped before anything reads through it.
    if (currentDevice_ && document_->GetDeviceList().IndexOf(currentDevice_) < 0)
        currentDevice_ = nullptr;
    // The last argument is true only for a volume with a drive letter; the null check comes first
    // because no device may have the focus.
    FillDeviceDetails(group, currentDevice_, currentDevice_ && currentDevice_->volume && currentDevice_->DriveLetter());
}

// ---- the option fields and the profile

void CCreateImage::SaveFields()
{
    // There is a single slot: a second SaveFields before RestoreFields would overwrite the first
    // set. The order of the values has to match the members of saved_.
    saved_ = { kind_, compression_, encryption_, checksum_, deviceKind_ };
}

void CCreateImage::RestoreFields()
{
    kind_ = saved_.kind;
    compression_ = saved_.compression;
    encryption_ = saved_.encryption;
    checksum_ = saved_.checksum;
    deviceKind_ = saved_.deviceKind;
}

// Profiles of the other kinds pass at once. For an incremental one the base image is opened, and
// success has a lasting effect: baseDevices_ and parentInfo_ then describe that base, for the
// view's marks and for StartCreate. The result is 0 or kResultInvalid; showMessage decides only
// whether the user is told.
uint64_t CCreateImage::CheckProfile(const _OPTIONS_CREATEIMAGE& p, bool showMessage)
{
    if (p.imageKind != kImageKindIncremental)
        return 0;
    uint32_t message = 0;
    if (p.baseImagePath.trimmed().isEmpty()) {
        message = kMsgNoBaseImage;
    } else {
        image::CImageEngine* engine = Engine();
        auto info = std::make_unique<image::CImageInformation>();
        std::vector<image::CImageDrive*> drives;
        // The order counts: the engine is tested before its use, and info has to be filled before
        // its drives can be asked for.
        if (!engine || engine->GetImageInformation(deviceKind_, Wide(p.baseImagePath), info.get()) != 0
            || info->GetDriveList(drives) != 0) {
            message = kMsgBaseImageUnreadable;
        } else {
            baseDevices_.Clear();
            // A base that can be read but yields no devices is refused too, since there would be
            // nothing to mark in the list.
            if (baseDevices_.Build(drives) != 0 || baseDevices_.empty())
                message = kMsgBaseImageNoDevices;
            else
                parentInfo_ = std::move(info);
        }
    }
    if (message && showMessage)
        ShowError(message);
    return message ? kResultInvalid : 0;
}

// Copies the current profile into the fields, checks it and brings the panel and the view into
// line. When the check fails, openOptions lets the user correct the profile in the dialog.
// ShowOptions calls back with false, so the two cannot keep calling each other.
uint64_t CCreateImage::TakeProfile(bool openOptions)
{
    const _OPTIONS_CREATEIMAGE* p = options_.Find(options_.currentId);
    if (!p)
        return kResultInvalid;
    kind_ = p->imageKind;
    compression_ = p->compression;
    encryption_ = p->encryption;
    checksum_ = p->checksum;
    if (CheckProfile(*p, true) != 0)
        return openOptions ? ShowOptions() : kResultInvalid;
    BuildSummary();
    FillOptionsGroup();
    // the page applies the kind to its list
    SetCommandState(kCmdOptions, CommandState(kCmdOptions) | kStateThird);
    // The view's OnUpdate reads the bit set above, clears it and passes kind and base devices to
    // its window. The bit therefore has to be set before the rebuild is requested.
    if (const uint64_t r = document_->ExecuteCommand(kCmdRebuild, 0); r != 0)
        return r;
    // The kind may have changed the marks, so command states and details are worked out
    // afterwards.
    return Execute(kCmdSelectionChanged, 0);
}

// Shows the dialog again until the chosen profile passes CheckProfile or the user cancels. A
// failed check has already shown its message, so the user returns to the pages knowing the reason.
uint64_t CCreateImage::ShowOptions()
{
    for (;;) {
        // The pages are made anew for each round and work directly on options_, so edits from a
        // refused round are still there in the next.
        std::vector<CSettingsPage*> pages = { new COptionsCreateImageBasic(&options_, document_),
            new COptionsCreateImageAdvanced(&options_), new COptionsCreateImageProfils(&options_) };
        CDlgOptions dialog(kStrCreateOptionsTitle, pages, kHelpCreateOptions, 1);
        if (const _OPTIONS_CREATEIMAGE* current = options_.Find(options_.currentId))
            dialog.SetProfileTitle(current->name);
        if (ui::execModal(dialog) != QDialog::Accepted)
            return kResultCancelled;
        // Looked up again because the pages may have changed currentId or the profiles while the
        // dialog was open.
        const _OPTIONS_CREATEIMAGE* chosen = options_.Find(options_.currentId);
        if (chosen && CheckProfile(*chosen, true) == 0)
            break;
    }
    return TakeProfile(false);
}

// ---- commands

uint64_t CCreateImage::Execute(uint32_t id, uint64_t argument)
{
    // Commands carry one-shot requests to the view in two bits of their state: kStateChecked says
    // that something is to be done, kStateThird adds an argument. The view clears them when it
    // acts on them.
    switch (id) {
    case kCmdInitialise:
    case kCmdEnd:
    case kCmdPageLeft:
    case kCmdDevicesChanged:
        return CImageOperation::Execute(id, argument);
    case kCmdPageActivated: {
        // The callback drops the focused device and, for an incremental image, asks the view to
        // apply the kind again, so that the base's devices get marked in the list.
        const uint64_t r = RefreshIfDevicesChanged([this] {
            currentDevice_ = nullptr;
            if (kind_ == kImageKindIncremental)
                SetCommandState(kCmdOptions, CommandState(kCmdOptions) | kStateThird);
        });
        return r != 0 ? r : TakeProfile(true);
    }
    case kCmdSelectionChanged:
    case kCmdDeviceFocused:
        // A change of focus leaves the marks alone, so only a changed selection needs the command
        // states worked out again.
        if (id == kCmdSelectionChanged)
            UpdateStates();
        FillDetails();
        return document_->ExecuteCommand(kCmdRebuild, 0);
    case kCmdTakeProfile:
        return TakeProfile(true);
    case kCmdPageArgument: {
        // The argument is the address of the caller's options, carried as an integer; they have to
        // live until this call returns.
        const auto* options = reinterpret_cast<const _OPTIONS_CREATEIMAGE*>(static_cast<uintptr_t>(argument));
        if (!options)
            return kResultInvalid;
        // Kind, compression, encryption and checksum come from the caller for this one run, and
        // StartCreate(false) keeps the profile from overwriting them. Comment, split size, masks
        // and base image are still those of the current profile. The former fields return whatever
        // the outcome.
        SaveFields();
        kind_ = options->imageKind;
        compression_ = options->compression;
        encryption_ = options->encryption;
        checksum_ = options->checksum;
        const uint64_t r = StartCreate(false);
        RestoreFields();
        return r;
    }
    case kCmdCreateImage:
        return StartCreate(true);
    case kCmdOptions:
        return ShowOptions();
    case kCmdSelectAll:
    case kCmdInvertSelection:
    case kCmdRefresh:
    case kCmdShowAll: {
        // For show-all this is a lasting switch. For the other three it raises a request that the
        // view takes back, so the next call raises it again.
        CheckCommand(id, !(CommandState(id) & kStateChecked));
        auto third = [this](uint32_t command, bool on) {
            const uint8_t s = CommandState(command);
            SetCommandState(command, on ? (s | kStateThird) : (s & ~kStateThird));
        };
        // The bits are arguments for the view: on kCmdRefresh a real rescan, on kCmdShowAll no
        // question about losing the selection, on kCmdOptions the kind to be applied again. An
        // incremental image asks no question, as its marks come from the base.
        if (id == kCmdRefresh) {
            third(kCmdRefresh, true);
            third(kCmdShowAll, kind_ == kImageKindIncremental || argument == 1);
            third(kCmdOptions, kind_ == kImageKindIncremental);
        }
        // Argument 1, sent by a click on the column header, asks for toggling. For an incremental
        // image the kCmdOptions bit tells the view to leave the marks alone, which matters as the
        // header click reaches Execute without going through the task panel.
        if (id == kCmdSelectAll) {
            third(kCmdSelectAll, argument == 1);
            third(kCmdOptions, kind_ == kImageKindIncremental);
        }
        if (id == kCmdShowAll)
            settings_.showAll = (CommandState(kCmdShowAll) & kStateChecked) ? 1 : 0;
        const uint64_t r = Execute(kCmdSelectionChanged, 0);
        // The refreshed list needs the profile applied to it once more.
        if (id == kCmdRefresh && r == 0)
            return TakeProfile(true);
        return r;
    }
    case kCmdChooseTarget: {
        CFileDialogEx dialog(false, QString::fromLatin1(kImageExtension), targetPath_,
            OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, BuildImageFileFilter(false), LoadStringTitle(id), nullptr);
        // On cancel the former targetPath_ stays as it was.
        if (dialog.DoModal() != 1)
            return kResultCancelled;
        targetPath_ = dialog.GetPathName();
        return 0;
    }
    default:
        return kResultInvalid;
    }
}

// ---- starting a creation

CCreateImage::Sources CCreateImage::WalkSources(const CDeviceList& list)
{
    // The result holds plain pointers to entries of the list, so it can be used only as long as
    // the list keeps those entries.
    Sources out;
    // a volume with or without a letter: "Partition" and its name
    auto volumeLine = [](const CDevice* v) {
        return QStringLiteral("\r\n   %1 \"%2\"").arg(MakeResString(kStrPartition), v->DisplayText());
    };
    auto takeVolume = [&](CDevice* v) {
        out.devices.push_back(v);
        if (v->volume) {
            out.volumes.push_back(v->volume);
            // Device number 0 means there is none, so it is not entered; otherwise volumes without
            // a number would match one another.
            if (const dev_t device = v->DeviceNumber())
                out.imagedVolumes.push_back(device);
        } else if (v->region) {
            out.regions.push_back(v->region);
        }
        out.text += volumeLine(v);
    };
    int lettered = 0, other = 0;
    uint16_t letter = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        CDevice* d = list.at(i);
        // The list is flat: a drive has no parent and its children follow it directly. Children
        // are handled together with their drive, so the outer loop passes over them.
        if (d->parent)
            continue;
        // the drive's children that can be chosen, and those chosen
        std::vector<CDevice*> children, chosen;
        for (size_t k = i + 1; k < list.size() && list.at(k)->parent == d; ++k) {
            CDevice* c = list.at(k);
            if (c->notSelectable || c->disabled)
                continue;
            children.push_back(c);
            if (c->marked)
                chosen.push_back(c);
        }
        // A drive counts as whole when it is marked and no selectable child is left out. With C
        // and D selectable and a third child disabled, marking the drive, C and D is enough;
        // without D, only C is taken. A marked drive with no selectable children is whole as well,
        // as 0 equals 0.
        const bool whole = d->marked && !d->notSelectable && !d->disabled && chosen.size() == children.size();
        if (whole) {
            out.drives.push_back(d->drive);
            out.devices.push_back(d);
            out.text += QStringLiteral("\r\n%1").arg(d->DisplayText());
            ++other;
            // All volumes of a whole drive are entered, even disabled ones, because the drive's
            // image covers them and none of them may become the target.
            for (size_t k = i + 1; k < list.size() && list.at(k)->parent == d; ++k) {
                CDevice* c = list.at(k);
                if (c->volume) {
                    out.devices.push_back(c);
                    if (const dev_t device = c->DeviceNumber())
                        out.imagedVolumes.push_back(device);
                }
            }
            continue;
        }
        // a partly chosen drive is imaged as its chosen volumes
        for (CDevice* c : chosen) {
            takeVolume(c);
            if (c->volume && c->DriveLetter()) {
                ++lettered;
                letter = c->DriveLetter();
            } else {
                ++other;
            }
        }
    }
    // Only C chosen gives 'C'. C and D, or C with an unlettered volume or a whole drive, leave
    // singleLetter unset.
    if (lettered == 1 && other == 0)
        out.singleLetter = letter;
    // the volumes the image may go to: lettered, mounted, not special, not being imaged
    for (const auto& e : list) {
        const char16_t l = e->DriveLetter();
        if (!l || e->notSelectable || e->marked)
            continue;
        // The device number is compared as well as the mark, because an unmarked volume can still
        // be part of a drive imaged as a whole.
        const dev_t device = e->DeviceNumber();
        if (!device || std::find(out.imagedVolumes.begin(), out.imagedVolumes.end(), device) != out.imagedVolumes.end())
            continue;
        const QString root = e->MountPoint();
        if (root.isEmpty())
            continue;
        // The letter becomes a zero-based index: 'C' gives 2.
        out.targets.push_back({ int(l - u'A'), root, device });
    }
    return out;
}

// Runs a creation from the checks to the log entry: password, sources, engine parameter, job,
// modal dialog, then the records of the result. With takeProfile false the kind, compression,
// encryption and checksum set by the caller stay in force.
uint64_t CCreateImage::StartCreate(bool takeProfile)
{
    document_->AddLogLine(kLogCreateStart);
    if (const _OPTIONS_CREATEIMAGE* p = options_.Find(options_.currentId); p && takeProfile) {
        kind_ = p->imageKind;
        compression_ = p->compression;
        encryption_ = p->encryption;
        checksum_ = p->checksum;
    }
    const _OPTIONS_CREATEIMAGE* profile = options_.Find(options_.currentId);
    // Kinds 1 to 3 and the incremental one are accepted; the 0 left by Reset is not.
    if (!profile || kind_ == 0 || (kind_ > 3 && kind_ != kImageKindIncremental))
        return kResultInvalid;
    image::CImageEngine* engine = Engine();
    if (!engine)
        return kResultInvalid;

    CREATEIMAGE_JOB job;
    // the password is wiped whatever way this ends
    struct Wiper
    {
        CREATEIMAGE_JOB& job;
        ~Wiper() { job.WipePassword(); }
    } wiper { job };
    // For an incremental image these three are replaced by the base's values, while job.kind keeps
    // the incremental kind. A base of kind 2 thus gets a parameter object for kind 2.
    uint16_t parentKind = kind_;
    uint16_t compression = compression_, encryption = encryption_;
    if (kind_ == kImageKindIncremental) {
        if (profile->baseImagePath.trimmed().isEmpty()) {
            ShowError(kMsgNoBaseImage);
            return kResultInvalid;
        }
        int32_t encrypted = 0;
        if (engine->IsImageEncrypted(deviceKind_, Wide(profile->baseImagePath), &encrypted) != 0)
            return kResultInvalid;
        if (encrypted) {
            CDlgPassword dialog(kMsgBaseEncrypted,
                MakeResString(kMsgBaseEncrypted).replace(QStringLiteral("%s"), profile->baseImagePath),
                kPasswordSingleButton);
            if (ui::execModal(dialog) != QDialog::Accepted)
                return kResultCancelled;
            job.password = dialog.password();
            dialog.Wipe();
            // The password is tried on the base before the job is built, so a wrong one ends here
            // and not in the middle of the creation.
            if (engine->CheckImagePassword(deviceKind_, Wide(profile->baseImagePath), Wide(job.password)) != 0) {
                document_->AddLogLine(560);
                return 86;
            }
        }
        // Reads the base once more, so parentInfo_ reflects the file as it is now and not as it
        // was when the profile was taken.
        if (CheckProfile(*profile, true) != 0 || !parentInfo_)
            return kResultInvalid;
        parentKind = parentInfo_->kind;
        compression = parentInfo_->compression;
        encryption = parentInfo_->encryption;
    } else if (encryption_ != 0) {
        CDlgPasswordSet dialog(kTplNewPassword);
        if (ui::execModal(dialog) != QDialog::Accepted)
            return kResultCancelled;
        job.password = dialog.password();
        dialog.Wipe();
    }

    Sources sources = WalkSources(document_->GetDeviceList());
    if (sources.devices.empty())
        return kResultInvalid;
    image::CBaseImageParameter* parameter = nullptr;
    // An engine status goes into the upper 32 bits of the result, which keeps it apart from the
    // plain codes: status 5 is returned as 5 * 2^32.
    if (const native::NTSTATUS s = engine->CreateImageParameter(parentKind, &parameter); s != 0 || !parameter)
        return s != 0 ? (uint64_t(s) << 32) : kResultInvalid;
    // Frees the parameter on every way out from here on. The job holds the same pointer, so it
    // must not be used after this method.
    struct Release
    {
        image::CImageEngine* engine;
        image::CBaseImageParameter*& parameter;
        ~Release() { engine->ReleaseImageParameter(&parameter); }
    } release { engine, parameter };
    // Only a sector parameter takes the source lists; for another type the cast gives null and the
    // step is left out.
    if (auto* sector = dynamic_cast<image::CSectorImageParameter*>(parameter))
        sector->SetSourceLists(sources.drives, sources.volumes, sources.regions);
    QString text = sources.text;
    if (kind_ == kImageKindIncremental) {
        text += QStringLiteral("\r\n\r\n%1 %2").arg(MakeResString(kStrBaseImage), profile->baseImagePath);
        parameter->options |= profile->parameterFlag ? 16 : 32;
    } else if (kind_ != 1) {
        job.sourceDriveLetter = sources.singleLetter;
    }
    lastSources_ = text;

    if (const uint64_t r = document_->ExecuteCommand(kCmdRebuild, 0); r != 0)
        return r;
    job.engine = engine;
    job.kind = kind_;
    job.compression = compression;
    job.encryption = encryption;
    job.checksum = checksum_;
    job.deviceKind = deviceKind_;
    job.targetPath = settings_.targetFolder;
    job.parameter = parameter;
    job.comment = profile->comment;
    if (profile->splitSize > 0) {
        // The 64-bit size is split into halves: 5 GiB, 0x140000000, gives low 0x40000000 and high
        // 1. A size of 0 or less leaves the job's defaults.
        job.splitSizeLow = uint32_t(uint64_t(profile->splitSize) & 0xFFFFFFFFu);
        job.splitSizeHigh = uint32_t(uint64_t(profile->splitSize) >> 32);
    }
    job.parentPath = profile->baseImagePath;
    job.engineFlag = profile->engineSwitch;
    job.validateAfterCreate = settings_.validateAfterCreate ? 1 : 0;
    job.imagedVolumes = sources.imagedVolumes;
    // The masks are set on the engine and not on the job, so those of an earlier creation are
    // removed before this profile's are added.
    engine->ClearExcludeMasks();
    engine->ClearNoCompressMasks();
    for (const QString& m : profile->excludeMasks)
        engine->AddExcludeMask(Wide(m));
    for (const QString& m : profile->noCompressMasks)
        engine->AddNoCompressMask(Wide(m));

    int32_t guiStatus = 0, result = 0;
    QString resultText, resultPath;
    {
        // The dialog works on the job through its address. Its results are copied out before the
        // block ends, because they go with it.
        CDlgCreateImage dialog(&job, sources.targets, text, document_, document_->mainFrame());
        dialog.OnInitDialog();
        ui::execModal(dialog);
        guiStatus = dialog.guiStatus();
        result = dialog.result();
        resultText = dialog.resultText();
        resultPath = dialog.resultPath();
    }
    // The password is wiped as soon as the dialog is done, not only at the end. The wiper runs
    // again later, so WipePassword has to bear a second call.
    job.WipePassword();
    if (guiStatus != 0 || result != 0) {
        document_->AddLogLine(kLogCreateFailed, resultText);
        // The dialog's own status goes before the engine's result. The result passes through 32
        // unsigned bits, so -1 becomes 4294967295 without its sign being spread over 64 bits.
        const uint64_t outcome = guiStatus != 0 ? uint64_t(guiStatus) : uint64_t(uint32_t(result));
        if (outcome == kResultCancelled)
            document_->ExecuteCommand(kCmdRebuild, 0);
        return outcome;
    }
    targetPath_ = resultPath.isEmpty() ? job.targetPath : resultPath;
    // The stamp stays empty when the new image cannot be read back; the entries below are made all
    // the same.
    QString stamp;
    {
        image::CImageInformation info;
        if (engine->GetImageInformation(deviceKind_, Wide(targetPath_), &info) == 0)
            stamp = CreationStamp(info);
    }
    if (job.validationIgnored) {
        // kept although its check failed: not a backup to count on
        document_->AddLogLine(0, MakeResString(kStrCreatedValidationFailed) + QStringLiteral(": ") + targetPath_);
    } else {
        document_->AddLogLine(kLogCreated, targetPath_);
        // Each imaged device gets the stamp, including the volumes of a whole drive, which
        // WalkSources entered one by one.
        for (CDevice* d : sources.devices)
            document_->SetLastBackup(d->BackupKey(), stamp);
    }
    // The file exists in both cases, so it joins the recent files even when its failed check was
    // ignored.
    auto entry = std::make_unique<_IMGFILE_PROPERTIES>();
    entry->path = targetPath_;
    entry->date = stamp;
    document_->AddRecentFile(std::move(entry));
    return 0;
}

} // namespace gui
