// The restore-image model: its page's commands and states, its stored record, the image
// file with its objects and the start of a restore.
#include "gui/src/app/controls/DetailsPages.h"
#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/dialogs/CreateImageDialog.h"
#include "gui/src/app/dialogs/RestoreImageDialog.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/OptionsDialog.h"
#include "gui/src/app/operations/RestoreImageView.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace gui {

namespace {

// the "RestoreImage" record: version, validate before restoring, current profile id
constexpr size_t kRecordBytes = 12;

constexpr uint32_t kStrUnknown = 210;
constexpr uint32_t kStrYes = 224;
constexpr uint32_t kStrNo = 225;
constexpr uint32_t kStrTo = 205;
constexpr uint32_t kStrNoImage = 293;
constexpr uint32_t kStrKindLine = 318;
constexpr uint32_t kStrCreatedLine = 320;
constexpr uint32_t kStrCommentLine = 321;
constexpr uint32_t kStrEncryptedLine = 325;
constexpr uint32_t kStrCheckOption = 403;
constexpr uint32_t kStrLetterOption = 405;
constexpr uint32_t kStrAutomatic = 407;
constexpr uint32_t kStrOptionsLink = 420;
constexpr uint32_t kStrProfileSummary = 432;
// Serves twice in StartRestore: as the message of the password dialog and as the log line when
// that dialog is cancelled.
constexpr uint32_t kMsgImagePassword = 268;
constexpr uint32_t kLogRestoreStart = 500;
constexpr uint32_t kLogRestoreFailed = 501;
constexpr uint32_t kLogRestored = 502;
constexpr uint32_t kNoteLetter = 512;
constexpr uint32_t kNoteNoLetter = 513;
constexpr uint32_t kLogNoTargets = 553;
constexpr uint32_t kLogImageUnreadable = 557;
constexpr uint32_t kMsgWrongPassword = 560;
constexpr uint32_t kLogInvalidTarget = 601;
constexpr uint32_t kLogImageLoaded = 652;
constexpr uint32_t kMsgTargetHoldsImage = 706;
constexpr uint32_t kMsgTargetIsSystem = 719;
constexpr uint64_t kResultWrongPassword = 86;

constexpr uint32_t kStyleStart = 15;
constexpr uint32_t kStyleRestoreStart = 14;
constexpr uint32_t kStyleShownArgument = 6;
constexpr uint32_t kStyleShown = kItemShown;
constexpr uint32_t kStyleOptions = 238;

// Looks up the registered name for a key in the given group. Without an engine or a registered
// name the result is empty, and FillImageGroup then shows its "unknown" text.
QString ImplementationName(const basement::RegistryGuid& group, uint16_t key)
{
    image::CImageEngine* engine = Engine();
    const basement::CUString* name = engine ? engine->FindImplementationName(group, key) : nullptr;
    return name ? Text(*name) : QString();
}

// The fields run from the smallest unit to the largest: second, minute, hour, day, month, year.
// The values { 5, 7, 14, 3, 2, 2021 } therefore give "03.02.2021 14:07:05". A failed read gives an
// empty string, which the caller replaces.
QString CreationText(const image::CImageInformation& info)
{
    image::ImageTimeFields t {};
    if (!info.GetCreationTime(&t))
        return {};
    return QString::asprintf(
        "%02u.%02u.%04u %02u:%02u:%02u", t.fields[3], t.fields[4], t.fields[5], t.fields[2], t.fields[1], t.fields[0]);
}

// Takes the number from whichever of drive, volume or region the image object carries, tried in
// that order; 0 stands for an object with none of them. StartRestore collects these numbers for
// the check of the image before the restore.
uint32_t ObjectNumber(const CImageDevice& d)
{
    if (d.drive)
        return d.drive->GetObjectNumber();
    if (d.volume)
        return d.volume->GetObjectNumber();
    return d.region ? d.region->GetObjectNumber() : 0;
}

// A target as the summary and the confirmation name it: a volume whose name another
// volume of this machine has too, with the disk it lies on.
// whether an image volume holds a Linux file system, swap or volume-manager area: volumes
// that a system finds by their ids and labels, never by a drive letter
bool IsLinuxVolume(const CImageDevice& device)
{
    if (!device.volume)
        return false;
    // A recognised ext file system settles the question whatever the partition type says; the type
    // bytes are only asked after it.
    const uint16_t fs = device.volume->fileSystem;
    if (fs == storage::FileSystemExt || fs == storage::FileSystemExt2)
        return true;
    const uint8_t type = device.volume->partitionType;
    if (type == 0x82 || type == 0x8E || type == 0xFD) // swap, LVM, RAID
        return true;
    if (type == 0x83 && (fs == 0 || fs == storage::FileSystemRaw)) // a Linux file system we cannot read
        return true;
    // Last resort: the text shown for the file system is compared with the swap text of the same
    // resources, which catches swap areas whose partition type is none of those above.
    return device.FileSystemText() == MakeResString(kStrLinuxSwap);
}

// Returns the plain display text unless another live volume shows the same text. With two volumes
// shown as "Data", a target on "Disk 1" becomes "Data auf Disk 1"; with one it stays "Data".
QString TargetText(const CDevice& target, const CDeviceList& live)
{
    const QString text = target.DisplayText();
    if (!target.volume)
        return text;
    const CDevice* own = nullptr;
    bool namesake = false;
    for (const auto& e : live) {
        if (!e->volume || e->DisplayText() != text)
            continue;
        // Identity is decided by the volume pointer, not by the text. The target must therefore
        // share its volume object with the live list; a copy would count as its own namesake, and
        // its disk would not be found.
        if (e->volume != target.volume)
            namesake = true;
        else if (e->parent && !own)
            own = e.get();
    }
    // Without a parent entry there is no disk to name, so the plain text has to do even when a
    // namesake exists.
    if (!namesake || !own)
        return text;
    // Both texts go into one arg call, so a "%2" inside a volume name is not taken for a
    // placeholder.
    return QStringLiteral("%1 auf %2").arg(text, own->parent->DisplayText());
}

} // namespace

CRestoreImage::CRestoreImage(CGuiDoc* document)
    : CImageOperation(document, { kPageRestoreImage, 251, 285, 33514, QColor(244, 221, 204), QColor(215, 100, 15) })
{
    // The groups must exist before the fill methods run at the end of the constructor:
    // FillImageGroup and FillDetails look theirs up by id and return without effect when it is
    // absent.
    AddGroup(kGroupPages);
    CTaskPanelGroup* tasks = AddGroup(kGroupTasks);
    AddLink(tasks, kCmdChooseTarget, kStyleStart);
    AddLink(tasks, kCmdRestoreImage, kStyleRestoreStart, kCmdRestoreImage);
    CTaskPanelGroup* options = AddGroup(kGroupOptions);
    AddLink(options, kCmdChooseTargetOfObject, kStyleShownArgument);
    AddLink(options, kCmdAssignTargets, kStyleShownArgument);
    AddLink(options, kCmdClearTargets, kStyleShownArgument);
    AddLink(options, kCmdRefresh, kStyleShown);
    AddLink(options, kCmdOptions, kStyleOptions, kStrOptionsLink);
    AddGroup(kGroupImage);
    AddGroup(kGroupDetails);
    // These commands do not depend on a loaded image or a target for their state, so they are
    // enabled once here and UpdateStates leaves them alone.
    for (uint32_t id : { kCmdOptions, kCmdChooseTarget, kCmdImageContents })
        EnableCommand(id, true);
    options_.Reset();
    FillImageGroup();
    FillDetails();
}

CRestoreImage::~CRestoreImage()
{
    // The characters are overwritten before the string is released, since releasing it alone would
    // leave them in the freed memory.
    password_.fill(QChar(u'\0'));
}

CImageOperationView* CRestoreImage::CreateView(QWidget* parent)
{
    return new CRestoreImageMainView(document_, parent);
}

CSettingsPage* CRestoreImage::CreateSettingsPage(QWidget* parent)
{
    // The page gets a pointer to settings_ and takes its snapshot from there and rolls back into
    // it, so the model must outlive the page.
    return new CSettingsRestoreImage(&settings_, kPageRestoreImage, parent);
}

int CRestoreImage::LoadSettings(uint32_t flag)
{
    // Defaults are set first, so whatever cannot be read below keeps a valid value. A failed load
    // of the profiles goes to the document's status and ends the method with 0, before the record
    // is read and the summary built; success returns 1.
    settings_ = RestoreImageSettings {};
    options_.Reset();
    const int loaded = options_.Load(registry::HKEY_CURRENT_USER, TemplatesKey(), flag != 0);
    if (loaded != 0) {
        document_->SetStatus(static_cast<uint64_t>(loaded));
        return 0;
    }
    std::vector<uint8_t> data;
    // The record counts only when it has exactly 12 bytes and version 0; otherwise the defaults
    // stay. The second value is reduced to 0 or 1: a stored { 0, 5, 3 } means checking on and
    // profile 3.
    if (RegReadBinary(registry::HKEY_CURRENT_USER, SettingsSubKey(), QStringLiteral("RestoreImage"), &data)
            == kRecordBytes
        && data.size() == kRecordBytes) {
        uint32_t v[3];
        std::memcpy(v, data.data(), sizeof v);
        if (v[0] == 0)
            settings_.values = { 0, v[1] ? 1u : 0u, v[2] };
    }
    // The stored profile may no longer exist, in which case the standard profile becomes current.
    // This must precede BuildSummary, which describes the current profile.
    options_.currentId = options_.Find(settings_.values[2]) ? settings_.values[2] : kProfileStandard;
    BuildSummary();
    FillOptionsGroup();
    return 1;
}

int CRestoreImage::SaveSettings(uint32_t flag)
{
    // The profile id comes from options_.currentId, where the profile page puts the user's choice,
    // and not from settings_.values[2]. With a zero flag 0 is written in its place, and
    // LoadSettings falls back to the standard profile if the list has no profile of that id.
    const uint32_t v[3] = { 0, settings_.values[1] ? 1u : 0u, flag ? options_.currentId : 0u };
    RegWriteBinary(registry::HKEY_CURRENT_USER, SettingsSubKey(), QStringLiteral("RestoreImage"),
        reinterpret_cast<const uint8_t*>(v), sizeof v);
    return options_.Save(registry::HKEY_CURRENT_USER, TemplatesKey(), flag != 0);
}

void CRestoreImage::Reset()
{
    // Returns the model to the state without an image. The password is overwritten before it is
    // cleared, and the focused object is dropped because it points into the list that is emptied
    // next. The panel is not refilled here.
    imagePath_.clear();
    password_.fill(QChar(u'\0'));
    password_.clear();
    kind_ = 0;
    deviceKind_ = 2;
    currentImageDevice_ = nullptr;
    imageDevices_.Clear();
    information_.reset();
    imageLoaded_ = false;
    EnableCommand(kCmdRestoreImage, false);
}

bool CRestoreImage::TakeReload()
{
    // Reports a reload once: reading the flag clears it. LoadImage sets it after a failure as well
    // as after a success, because the object list has changed in both cases.
    const bool r = reload_;
    reload_ = false;
    return r;
}

uint64_t CRestoreImage::ShowOptions()
{
    // Both pages work on the same options_, so a profile chosen on the second page is what the
    // first one loads. The dialog opens on page 1, the advanced options.
    std::vector<CSettingsPage*> pages
        = { new COptionsRestoreImageAdvanced(&options_), new COptionsRestoreImageProfils(&options_) };
    CDlgOptions dialog(kStrRestoreOptionsTitle, pages, kHelpRestoreOptions, 1);
    if (const _OPTIONS_RESTOREIMAGE* current = options_.Find(options_.currentId))
        dialog.SetProfileTitle(current->name);
    if (ui::execModal(dialog) != QDialog::Accepted)
        return kResultCancelled;
    // The order matters: the summary is built from the profile, the panel group shows the summary,
    // and the rebuild comes after both. A cancelled dialog skips all three.
    BuildSummary();
    FillOptionsGroup();
    return document_->ExecuteCommand(kCmdRebuild, 0);
}

// ---- summary, states and the panel

void CRestoreImage::BuildSummary()
{
    // If the current id names no profile, the summary is emptied so that the text of an earlier
    // profile does not stay on the panel.
    const _OPTIONS_RESTOREIMAGE* p = options_.Find(options_.currentId);
    if (!p) {
        options_.summary.clear();
        return;
    }
    // option1 has three states: -1 is automatic, 0 is no, and other values read as yes. What
    // automatic means is decided in StartRestore from the kind of the image.
    const uint32_t letters = p->option1 == -1 ? kStrAutomatic : (p->option1 ? kStrYes : kStrNo);
    options_.summary
        = QStringLiteral("%1: %2").arg(MakeResString(kStrCheckOption), MakeResString(p->option2 ? kStrYes : kStrNo))
        + QStringLiteral("\n%1: %2").arg(MakeResString(kStrLetterOption), MakeResString(letters));
}

void CRestoreImage::GetProfileSummary(QString* line, QString* text) const
{
    // Both outputs are written in either case. The text is the one BuildSummary left behind, so
    // that method must have run since the last change of profile.
    const _OPTIONS_RESTOREIMAGE* p = options_.Find(options_.currentId);
    *line = p ? MakeResString(kStrProfileSummary).replace(QStringLiteral("%s"), p->name) : QString();
    *text = options_.summary;
}

void CRestoreImage::FillOptionsGroup()
{
    QString line, text;
    GetProfileSummary(&line, &text);
    ShowProfileSummary(line, text);
}

void CRestoreImage::UpdateStates()
{
    // Restoring needs at least one object with a target, whereas assigning and clearing need only
    // a loaded image. Call this after FillDetails, which drops a focused object that has left the
    // list; otherwise the third command would be enabled for a stale pointer.
    EnableCommand(kCmdRestoreImage, imageDevices_.CountWithTargets() > 0);
    EnableCommand(kCmdChooseTargetOfObject, currentImageDevice_ != nullptr);
    EnableCommand(kCmdAssignTargets, imageLoaded_);
    EnableCommand(kCmdClearTargets, imageLoaded_);
}

void CRestoreImage::FillImageGroup()
{
    CTaskPanelGroup* group = groupList_.Find(kGroupImage);
    if (!group)
        return;
    // The group is rebuilt from nothing on each call and marked as changed before the early
    // return, so the "no image" state is reported as a change too.
    group->ClearItems();
    group->changed = true;
    if (!imageLoaded_ || !information_) {
        // Only the first line of the resource string is shown here.
        group->AddText(MakeResString(kStrNoImage).section(u'\n', 0, 0));
        return;
    }
    const image::CImageInformation& info = *information_;
    auto add = [group](uint32_t id, const QString& value) {
        group->AddText(QStringLiteral("%1: %2").arg(MakeResString(id), value));
    };
    const QString unknown = MakeResString(kStrUnknown);
    group->AddText(QFileInfo(imagePath_).fileName())->bold = true;
    const QString created = CreationText(info);
    add(kStrCreatedLine, created.isEmpty() ? unknown : created);
    // The size is in bytes: 0xFFFE is 65534, or 32767 UTF-16 units, and the buffer has one more.
    // That extra zero ends the text even if the comment fills the whole size, because fromUtf16
    // reads up to a zero.
    std::vector<native::WCHAR> buffer(0xFFFE / sizeof(native::WCHAR) + 1, 0);
    uint16_t size = 0xFFFE;
    QString comment;
    if (info.GetComment(buffer.data(), &size))
        comment = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
    add(kStrCommentLine, comment.isEmpty() ? unknown : comment);
    const QString kind = ImplementationName(basement::kImageRegistryGuid, info.kind);
    add(kStrKindLine, kind.isEmpty() ? unknown : kind);
    QString encrypted = MakeResString(kStrNo);
    // Three outcomes: no method gives "no", a method with a registered name gives "yes", and a
    // method the engine has no name for gives "unknown". The name itself is not shown.
    if (info.encryption != 0) {
        const QString name = ImplementationName(basement::kEncryptionRegistryGuid, info.encryption);
        encrypted = name.isEmpty() ? unknown : MakeResString(kStrYes);
    }
    add(kStrEncryptedLine, encrypted);
    AddLink(group, kCmdImageContents, kStyleShown);
}

void CRestoreImage::FillDetails()
{
    CTaskPanelGroup* group = groupList_.Find(kGroupDetails);
    if (!group)
        return;
    // The pointer is checked against the list before it is followed, because the list may have
    // been rebuilt since the object was focused.
    if (currentImageDevice_ && imageDevices_.IndexOf(currentImageDevice_) < 0)
        currentImageDevice_ = nullptr;
    FillDeviceDetails(group, currentImageDevice_,
        currentImageDevice_ && currentImageDevice_->volume && currentImageDevice_->volume->driveLetter);
}

// ---- loading the image file

uint64_t CRestoreImage::LoadImage()
{
    image::CImageEngine* engine = Engine();
    // The previous image is given up before the new one is read, so a failed load ends with no
    // image rather than with the old one.
    information_ = std::make_unique<image::CImageInformation>();
    imageDevices_.Clear();
    imageLoaded_ = false;
    uint64_t result = 0;
    std::vector<image::CImageDrive*> drives;
    // A failed read, an image of kind 0 and a failed drive list share one result, 0xC0000001; only
    // an error from building the device list keeps its own code.
    if (!engine || engine->GetImageInformation(deviceKind_, Wide(imagePath_), information_.get()) != 0) {
        result = 0xC0000001u;
    } else if (information_->kind == 0) {
        result = 0xC0000001u;
    } else {
        // Kept for StartRestore, which creates the parameter by this kind and uses it to settle
        // the automatic option.
        kind_ = information_->kind;
        if (information_->GetDriveList(drives) != 0)
            result = 0xC0000001u;
        else if (const int built = imageDevices_.Build(drives); built != 0)
            result = uint64_t(built);
    }
    if (result == 0) {
        // Only an image that was read completely enters the list of recent files.
        imageLoaded_ = true;
        document_->AddLogLine(kLogImageLoaded, imagePath_);
        auto entry = std::make_unique<_IMGFILE_PROPERTIES>();
        entry->path = imagePath_;
        entry->date = CreationStamp(*information_);
        document_->AddRecentFile(std::move(entry));
    } else {
        // The log line has to come before the path is cleared below, since it names the file.
        document_->AddLogLine(kLogImageUnreadable, imagePath_);
        if (result == kDeviceOutOfMemory)
            document_->SetStatus(kDeviceOutOfMemory);
        imageDevices_.Clear();
        information_.reset();
        imagePath_.clear();
    }
    reload_ = true;
    // The old object belonged to the emptied list, so it is dropped before the details are filled
    // and the command states derived from it.
    currentImageDevice_ = nullptr;
    FillImageGroup();
    FillDetails();
    UpdateStates();
    return result;
}

// ---- commands

uint64_t CRestoreImage::Execute(uint32_t id, uint64_t argument)
{
    switch (id) {
    case kCmdInitialise:
    case kCmdEnd:
    case kCmdPageLeft:
    case kCmdDevicesChanged:
        return CImageOperation::Execute(id, argument);
    case kCmdPageActivated: {
        // The callback drops the focused object when the devices have changed. A nonzero result
        // ends the activation; otherwise the page is brought up to date as after a change of
        // image.
        const uint64_t r = RefreshIfDevicesChanged([this] { currentImageDevice_ = nullptr; });
        return r != 0 ? r : Execute(kCmdImageChanged, 0);
    }
    case kCmdLoadImage:
        // The argument is the address of a QString carried as an integer. Zero keeps the current
        // path, so the same file is read again.
        if (argument)
            imagePath_ = *reinterpret_cast<const QString*>(static_cast<uintptr_t>(argument));
        return LoadImage();
    case kCmdImageChanged:
    case kCmdImageObjectFocused:
        // A new focus leaves the image's own data as it was, so only the details, the states and
        // the view are renewed.
        if (id == kCmdImageChanged)
            FillImageGroup();
        FillDetails();
        UpdateStates();
        return document_->ExecuteCommand(kCmdRebuild, 0);
    case kCmdPageArgument: {
        const auto* path = reinterpret_cast<const QString*>(static_cast<uintptr_t>(argument));
        if (!path)
            return kResultInvalid;
        deviceKind_ = 2;
        imagePath_ = *path;
        // The restore begins only after a successful load; a load error goes back to the caller
        // unchanged.
        if (const uint64_t r = LoadImage(); r != 0)
            return r;
        return StartRestore();
    }
    case kCmdRestoreImage:
        return StartRestore();
    case kCmdOptions:
        return ShowOptions();
    case kCmdRefresh:
    case kCmdAssignTargets:
    case kCmdClearTargets:
    case kCmdChooseTargetOfObject: {
        // The command flips its checked state and then takes the path of a changed image, which
        // ends in a rebuild of the view. The targets themselves are not touched in this method.
        CheckCommand(id, !(CommandState(id) & kStateChecked));
        if (id == kCmdRefresh) {
            // Refresh also sets a third state bit on itself, and on the clear command only for
            // argument 1. Other arguments remove it there, as StartRestore does with its 0 after a
            // restore.
            auto third = [this](uint32_t command, bool on) {
                const uint8_t s = CommandState(command);
                SetCommandState(command, on ? (s | kStateThird) : (s & ~kStateThird));
            };
            third(kCmdRefresh, true);
            third(kCmdClearTargets, argument == 1);
        }
        return Execute(kCmdImageChanged, 0);
    }
    case kCmdChooseTarget: {
        CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), imagePath_,
            OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, BuildImageFileFilter(true), LoadStringTitle(id), nullptr);
        if (dialog.DoModal() != 1)
            return kResultCancelled;
        // Choosing the loaded file again leaves it alone, because LoadImage would empty the object
        // list and the assigned targets with it.
        if (dialog.GetPathName() == imagePath_ && imageLoaded_)
            return 1247;
        imagePath_ = dialog.GetPathName();
        const uint64_t r = LoadImage();
        // The view is rebuilt after a failed load too, since the previous image is gone by then;
        // the result returned is that of the load.
        document_->ExecuteCommand(kCmdRebuild, 0);
        return r;
    }
    case kCmdImageContents:
        // The command is enabled from the constructor on, so it can arrive without an image and
        // has to check for one itself.
        if (!imageLoaded_ || !information_)
            return kResultInvalid;
        ShowImageDetails(imagePath_, *information_, QApplication::activeWindow());
        return 0;
    default:
        return kResultInvalid;
    }
}

// ---- starting a restore

uint16_t CRestoreImage::ChooseDriveLetter(uint16_t targetLetter, uint16_t sourceLetter, storage::LetterList& free)
{
    // The letter is chosen in this order: the target's own, the image volume's if free, the lowest
    // free one from C to Z, and 0 if none is left. With D, E and F free and no letter on the
    // target, a source "e" gets E; the next source "E" then gets D.
    auto upper = [](uint16_t l) -> uint16_t { return (l >= u'a' && l <= u'z') ? uint16_t(l - 32) : l; };
    // The letter is also removed from the caller's list, so two volumes of one restore are not
    // given the same free letter.
    auto take = [&free, &upper](uint16_t l) {
        std::erase_if(free, [&](uint16_t f) { return upper(f) == l; });
        return l;
    };
    // The target's letter is taken without a look at the free list, because the target itself is
    // using it.
    if (targetLetter)
        return take(upper(targetLetter));
    const uint16_t source = upper(sourceLetter);
    if (source && std::any_of(free.begin(), free.end(), [&](uint16_t f) { return upper(f) == source; }))
        return take(source);
    uint16_t lowest = 0;
    for (uint16_t f : free) {
        const uint16_t l = upper(f);
        // A and B are passed over even when they are free.
        if (l >= u'C' && l <= u'Z' && (!lowest || l < lowest))
            lowest = l;
    }
    return lowest ? take(lowest) : 0;
}

uint32_t CRestoreImage::CheckTargets(
    const std::vector<std::vector<dev_t>>& linkTargets, const std::vector<dev_t>& imageVolumes, dev_t system)
{
    // Returns the message of the first conflict, or 0 if there is none. For a device that both
    // holds the image and is the system volume, the image message wins. Device number 0 means
    // unknown and matches nothing, so an undetermined system volume refuses no target.
    for (const auto& targets : linkTargets) {
        for (dev_t t : targets) {
            if (t != 0 && std::find(imageVolumes.begin(), imageVolumes.end(), t) != imageVolumes.end())
                return kMsgTargetHoldsImage;
            if (t != 0 && t == system)
                return kMsgTargetIsSystem;
        }
    }
    return 0;
}

std::vector<dev_t> CRestoreImage::TargetDevices(const CDevice& target, const CDeviceList& live)
{
    std::vector<dev_t> out;
    if (target.volume) {
        if (const dev_t d = target.DeviceNumber())
            out.push_back(d);
    } else if (target.drive) {
        // A whole disk stands for the volumes on it: overwriting the disk destroys them too.
        // Entries are matched by the drive pointer of their parent, so the target must share its
        // drive object with the live list.
        for (const auto& e : live)
            if (e->volume && e->parent && e->parent->drive == target.drive)
                if (const dev_t d = e->DeviceNumber())
                    out.push_back(d);
    } else if (target.region) {
        // an area holds no file system; the volume the area lies beside is not touched
    }
    return out;
}

std::vector<dev_t> CRestoreImage::ImageVolumes() const
{
    std::vector<dev_t> out;
    auto add = [&out](const QString& path) {
        if (const dev_t d = VolumeOfPath(path); d != 0 && std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(d);
    };
    // Covers every part of the image file and the parts of its parent images, so a target that
    // holds a parent is refused as well. Each volume is listed once, and paths without a known
    // volume are left out.
    for (const QString& part : ImageFileParts(imagePath_))
        add(part);
    if (information_)
        for (const basement::CUString& parent : information_->GetParentNames())
            for (const QString& part : ImageFileParts(Text(parent)))
                add(part);
    return out;
}

uint64_t CRestoreImage::StartRestore()
{
    document_->AddLogLine(kLogRestoreStart);
    image::CImageEngine* engine = Engine();
    if (!engine || !imageLoaded_)
        return kResultInvalid;
    _RESTORE_PROPERTIES job;
    // Wipes the password on every way out of the method, including the early returns below.
    struct Wiper
    {
        _RESTORE_PROPERTIES& job;
        ~Wiper() { job.WipePassword(); }
    } wiper { job };

    // 1. the password of an enciphered image, checked before anything else
    int32_t encrypted = 0;
    if (const native::NTSTATUS s = engine->IsImageEncrypted(deviceKind_, Wide(imagePath_), &encrypted); s != 0) {
        document_->AddLogLine(kLogImageUnreadable, imagePath_);
        // The cast through uint32_t prevents sign extension: 0xC0000001 would otherwise widen to
        // 0xFFFFFFFFC0000001.
        return uint64_t(uint32_t(s));
    }
    if (encrypted) {
        CDlgPassword dialog(kMsgImagePassword, QString(), kPasswordSingleButton);
        if (ui::execModal(dialog) != QDialog::Accepted) {
            document_->AddLogLine(kMsgImagePassword, imagePath_);
            return kResultCancelled;
        }
        // The job takes the password first; then the dialog's own copy is wiped instead of waiting
        // for the end of the block.
        job.password = dialog.password();
        dialog.Wipe();
        if (engine->CheckImagePassword(deviceKind_, Wide(imagePath_), Wide(job.password)) != 0) {
            // the log line shows its box too
            document_->AddLogLine(kMsgWrongPassword);
            return kResultWrongPassword;
        }
    }

    // 2. free letters and the parameter
    storage::LetterList free;
    // Read once for the whole run. ChooseDriveLetter removes what it hands out, so the list stays
    // right from object to object.
    engine->GetFreeDriveLetters(free);
    if (kind_ < 1 || kind_ > 3)
        return kResultInvalid;
    image::CBaseImageParameter* parameter = nullptr;
    if (const native::NTSTATUS s = engine->CreateImageParameter(kind_, &parameter); s != 0 || !parameter)
        return s != 0 ? uint64_t(uint32_t(s)) : kResultInvalid;
    // Releases the parameter at the end of the method, after the dialog, to which the job lends
    // the pointer, has closed.
    struct Release
    {
        image::CImageEngine* engine;
        image::CBaseImageParameter*& parameter;
        ~Release() { engine->ReleaseImageParameter(&parameter); }
    } release { engine, parameter };
    // Linkages can only be given to a sector parameter, so another type ends the restore here.
    auto* sector = dynamic_cast<image::CSectorImageParameter*>(parameter);
    if (!sector)
        return kResultInvalid;

    // 3. one linkage per target of every object that has targets
    const CDeviceList& live = document_->GetDeviceList();
    std::vector<image::CTargetSourceLinkage> linkages;
    std::vector<std::vector<dev_t>> linkTargets;
    QString text, notes;
    QHash<QString, QString> diskNames;
    for (const auto& d : imageDevices_) {
        if (d->targets.empty())
            continue;
        // The source side is filled in once and copied for each target, so an object with three
        // valid targets yields three separate linkages.
        image::CTargetSourceLinkage source;
        if (d->drive)
            source.SetSourceDrive(*d->drive);
        else if (d->volume)
            source.AddSourceVolume(*d->volume, 0);
        else if (d->region)
            source.AddSourceObject(*d->region);
        else
            continue;
        bool first = true;
        for (const auto& t : d->targets) {
            image::CTargetSourceLinkage link = source;
            if (t->drive)
                link.AddTargetDrive(t->drive);
            else if (t->volume)
                link.SetTargetVolume(t->volume);
            else if (t->region)
                link.SetTargetRegion(t->region);
            // An invalid pair is logged and skipped while the others go on. It does not clear
            // "first", so the text line still begins with the object's name at its first valid
            // target.
            if (!link.IsValid()) {
                document_->AddLogLine(kLogInvalidTarget, d->DisplayText());
                continue;
            }
            if (d->volume) {
                // a Linux volume the image gave no letter gets none, and nothing is said of one
                const bool lettered = d->volume->driveLetter || !IsLinuxVolume(*d);
                const uint16_t letter
                    = lettered ? ChooseDriveLetter(t->volume ? t->DriveLetter() : 0, d->volume->driveLetter, free) : 0;
                link.SetDriveLetter(*d->volume, letter);
                // A note is made only for a labelled volume that had no letter in the image; a
                // volume that had one gets no note even if its letter changes.
                if (lettered && !d->volume->driveLetter && d->volume->GetLabel().GetLengthInChars() > 0) {
                    QString note = MakeResString(letter ? kNoteLetter : kNoteNoLetter);
                    note.replace(QStringLiteral("%s"), d->DisplayText());
                    if (letter)
                        note.replace(QStringLiteral("%c"), QString(QChar(letter)));
                    notes += (notes.isEmpty() ? QString() : QStringLiteral("\r\n")) + note;
                }
            }
            // The first valid target opens a new line with the object's name, and further ones are
            // appended: "Data" with targets X and Y gives one line naming "Data", then "X", "Y".
            if (first)
                text += QStringLiteral("\r\n\"%1\" %2 \"%3\"")
                            .arg(d->DisplayText(), MakeResString(kStrTo), TargetText(*t, live));
            else
                text += QStringLiteral(", \"%1\"").arg(TargetText(*t, live));
            first = false;
            linkages.push_back(link);
            // Kept in step with linkages: one entry per linkage, possibly empty, for the conflict
            // check below.
            linkTargets.push_back(TargetDevices(*t, live));
            if (t->volume)
                job.checkVolumes.push_back(Text(t->volume->GetDeviceName()));
            else if (t->drive) {
                // Areas enter neither check list. The shift by 20 turns bytes into MiB:
                // 500107862016 bytes are shown as 476940 MiB.
                job.checkDrives.push_back(Text(t->drive->GetDeviceName()));
                // the engine names a disk it clears by its display name; the question
                // names it as the lists do, with its size
                diskNames.insert(Text(t->drive->GetDisplayName()),
                    QStringLiteral("%1 (%2, %3 MiB)")
                        .arg(t->DisplayText(), Text(t->drive->GetDisplayName()))
                        .arg(t->drive->size >> 20));
            }
            job.validationList.push_back(ObjectNumber(*d));
        }
    }
    // An object with several targets was added once for each, and unique removes only neighbours,
    // hence the sort: 3, 1, 3 becomes 1, 3.
    std::sort(job.validationList.begin(), job.validationList.end());
    job.validationList.erase(
        std::unique(job.validationList.begin(), job.validationList.end()), job.validationList.end());

    // 4. nothing to do, or a target that must not be overwritten
    if (linkages.empty()) {
        document_->AddLogLine(kLogNoTargets);
        return kResultCancelled;
    }
    // Checked before the linkages reach the parameter. One refused target stops the whole restore,
    // not just its own linkage.
    if (const uint32_t refused = CheckTargets(linkTargets, ImageVolumes(), VolumeOfPath(QStringLiteral("/")));
        refused != 0) {
        document_->AddLogLine(refused);
        ShowError(refused);
        return kResultCancelled;
    }

    // 5. the linkages and the options of the profile
    sector->AddLinkages(linkages);
    if (const _OPTIONS_RESTOREIMAGE* p = options_.Find(options_.currentId)) {
        // Bit 2 carries option2 and bit 1 carries option1, where automatic counts as yes only for
        // kind 3. With option1 at -1 and option2 set, kind 3 gives 3 and kind 1 gives 2.
        uint32_t flags = p->option2 ? 2u : 0u;
        if (p->option1 == 1 || (p->option1 == -1 && kind_ == 3))
            flags |= 1u;
        parameter->options = flags;
    }
    lastTargets_ = text;
    lastNotes_ = notes;

    // 6. the dialog
    if (const uint64_t r = document_->ExecuteCommand(kCmdRebuild, 0); r != 0)
        return r;
    job.engine = engine;
    job.deviceKind = deviceKind_;
    job.imagePath = imagePath_;
    job.parameter = parameter;
    // An empty list carries the setting to the dialog: with checking turned off, no object is
    // named for validation.
    if (!settings_.values[1])
        job.validationList.clear();
    int32_t guiStatus = 0, result = 0;
    QString resultText;
    bool declined = false;
    {
        CDlgRestoreImage dialog(&job, text, notes, document_, document_->mainFrame());
        // The descriptions are handed over before OnInitDialog runs, so they are in place when the
        // dialog starts its work.
        dialog.SetDriveDescriptions(diskNames);
        dialog.OnInitDialog();
        ui::execModal(dialog);
        // The outcome is copied out because the dialog ends with this block, while the clean-up
        // and the log lines below still need it.
        guiStatus = dialog.guiStatus();
        result = dialog.result();
        resultText = dialog.resultText();
        declined = dialog.endedByDecline();
    }
    // the targets were written (or may have been): the devices are read anew, and the
    // targets, whose objects that reading replaces, are let go
    imageDevices_.ClearTargets();
    Execute(kCmdRefresh, 0);
    // A declined question is reported as cancelled, ahead of any status the dialog also carries.
    if (declined) {
        document_->AddLogLine(kLogRestoreFailed, resultText);
        return kResultCancelled;
    }
    if (guiStatus != 0 || result != 0) {
        document_->AddLogLine(kLogRestoreFailed, resultText);
        // The dialog's own status takes precedence; the engine's result is returned only if that
        // status is 0.
        return guiStatus != 0 ? uint64_t(guiStatus) : uint64_t(uint32_t(result));
    }
    document_->AddLogLine(kLogRestored, imagePath_);
    return 0;
}

} // namespace gui
