// Formatting, checking and labelling volumes through the format library, which runs the
// Linux file-system tools on the volume's device (never on a letter).
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/model/CDrive.h"
#include "gui/src/storage/model/CRegion.h"
#include "gui/src/storage/model/CVolume.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/storage/StorageFailure.h"
#include "platform/rtl/Utf.h"

namespace storage {

namespace {

using namespace native;

// The kError values are the code argument of Fail and end up in the error record; the kMessage
// values are the first argument of Notify and select the message that is sent.
constexpr int32_t kErrorSystemCall = 2;
constexpr int32_t kErrorInvalid = 4;
constexpr int32_t kErrorNotAvailable = 149;
constexpr int32_t kMessageFormatProgress = 11;
constexpr int32_t kMessageFormatText = 507;
constexpr char16_t kCancelImpossible[] = u"cancel in system process not possible";

// the name the format library knows a file system by; empty for the kinds it cannot take
std::u16string FileSystemName(uint16_t kind)
{
    switch (kind) {
    case FileSystemNtfs:
        return u"NTFS";
    case FileSystemFat:
        return u"FAT";
    case FileSystemFat32:
        return u"FAT32";
    case FileSystemCdfs:
        return u"CDFS";
    case FileSystemUdf:
        return u"UDF";
    // The general ext kind is named as ext4, which is what a format with this kind creates.
    // CheckVolume replaces the name for the same kind, because an existing volume may be an older
    // ext version.
    case FileSystemExt:
        return u"EXT4";
    case FileSystemExt2:
        return u"EXT2";
    // CheckVolume and FormatVolume both test for the empty name and return
    // STATUS_INVALID_PARAMETER before they call the library.
    default:
        return {};
    }
}

// Length counts bytes while the string constructor wants UTF-16 units, hence the halving: a Length
// of 10 gives 5 characters. An empty input never has its Buffer read.
std::u16string Text(const basement::CUString& s)
{
    return s.IsEmpty() ? std::u16string() : std::u16string(s.Buffer, s.Length / 2);
}

// A nonzero answer from Notify is taken as a wish to cancel. The running tool is not stopped; the
// receiver only gets a text saying so. The answer to that second Notify is dropped, so one refusal
// cannot trigger another.
void TellCancelImpossible(int32_t answer)
{
    if (answer != 0)
        basement::CCommuncation::GetInstance().Notify(kMessageFormatText, -1, -1, -1, kCancelImpossible);
}

} // namespace

// Receives the events of a library run. It has no context parameter, so it reaches the relay and
// the result flag through their singletons. It returns true for every command, including unknown
// ones, and so never asks the library to stop.
bool FmifsCallback(uint32_t command, uint32_t, void* argument)
{
    auto& relay = basement::CCommuncation::GetInstance();
    switch (command) {
    case fmifs::CommandProgress: {
        const int32_t percent = int32_t(*static_cast<const uint32_t*>(argument));
        TellCancelImpossible(relay.Notify(kMessageFormatProgress, percent, -1, -1, nullptr));
        break;
    }
    case fmifs::CommandDone:
        // This flag is how the outcome gets back to CheckVolume and FormatVolume, which read it
        // after the library call returns. Only a byte of exactly 1 counts as success.
        CStorageLib::CSMember::GetInstance().formatSucceeded = *static_cast<const uint8_t*>(argument) == 1;
        break;
    case fmifs::CommandOutput: {
        const auto* output = static_cast<const fmifs::TextOutput*>(argument);
        // A null text is relayed as an empty string. The converted text lives only until the end
        // of this case, so the pointer given to Notify is valid no longer than that.
        const std::u16string text = rtl::utf16FromUtf8(output->text ? output->text : "");
        TellCancelImpossible(relay.Notify(kMessageFormatText, -1, -1, -1, text.c_str()));
        break;
    }
    default:
        break;
    }
    return true;
}

// Loads or drops the format library. The three entries are pointers to member functions, so a call
// needs both the library object and the entry; that is why the callers test both before use.
NTSTATUS CStorageLib::CSMember::LoadFmifs(bool load)
{
    if (!load) {
        chkdsk = nullptr;
        formatEx = nullptr;
        enableVolumeCompression = nullptr;
        fmifs.reset();
        return STATUS_SUCCESS;
    }
    // Only what is still null gets filled, so loading twice keeps the existing object and entries.
    if (!fmifs)
        fmifs = std::make_unique<fmifs::Library>();
    if (!chkdsk)
        chkdsk = &fmifs::Library::Chkdsk;
    if (!formatEx)
        formatEx = &fmifs::Library::FormatEx;
    if (!enableVolumeCompression)
        enableVolumeCompression = &fmifs::Library::EnableVolumeCompression;
    return STATUS_SUCCESS;
}

NTSTATUS CStorageLib::CheckVolume(CVolume* volume, bool fix, bool verbose, bool onlyIfDirty, bool scan)
{
    if (!volume)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorInvalid);
    CSMember& shared = CSMember::GetInstance();
    // Cleared before the run because the callback writes it only on CommandDone. Without this, a
    // run that ends with no such event would report the result of an earlier one.
    shared.formatSucceeded = false;
    if (!shared.fmifs || !shared.chkdsk)
        return STATUS_UNSUCCESSFUL;
    std::u16string fileSystem = FileSystemName(volume->fileSystem);
    if (fileSystem.empty())
        return STATUS_INVALID_PARAMETER;
    if (volume->fileSystem == FileSystemExt)
        fileSystem = u"EXT"; // ext2, ext3 or ext4: e2fsck tells them apart itself
    const std::u16string root = Text(volume->GetDeviceName());
    if (root.empty())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorInvalid);
    const NTSTATUS ran
        = ((*shared.fmifs).*shared.chkdsk)(root, fileSystem, fix, verbose, onlyIfDirty, scan, &FmifsCallback);
    // This status goes back as it is, without an entry in the error record; other failures of the
    // call are recorded through Fail.
    if (ran == STATUS_INVALID_PARAMETER)
        return ran;
    if (ran != STATUS_SUCCESS)
        return Fail(ran, __LINE__, kErrorSystemCall);
    // A successful call only means that the library ran; the verdict on the volume is the flag set
    // by the callback.
    return shared.formatSucceeded ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Tries the client, then the library. The third flag is passed to the client alone; the library
// path has no counterpart for it. Both paths refresh after success, so the model picks up the new
// file system.
NTSTATUS CStorageLib::FormatVolume(CVolume* volume, bool quick, bool compress, bool third, uint16_t fileSystemKind,
    uint32_t cluster, const basement::WCHAR* label)
{
    if (!volume)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorInvalid);
    // the disk-management client first (no change protocol), then the format library
    if (FormatThroughClient(*this, volume, quick, compress, third, fileSystemKind, cluster,
            label ? std::u16string(label) : std::u16string())) {
        Refresh(nullptr, nullptr, 0);
        return STATUS_SUCCESS;
    }
    CSMember& shared = CSMember::GetInstance();
    shared.formatSucceeded = false;
    if (!shared.fmifs || !shared.formatEx)
        return STATUS_UNSUCCESSFUL;
    // The media type comes from the drive that owns the volume's first region, so a volume without
    // regions, or whose first region has no owner, cannot be formatted by the library.
    const CRegion* first = volume->GetRegionList().empty() ? nullptr : volume->GetRegionList().front();
    if (!first || !first->GetOwner())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorInvalid);
    uint32_t media = 0;
    switch (first->GetOwner()->kind) {
    case DriveKindMbr:
    case DriveKindGpt:
    case DriveKindDynamic:
        media = fmifs::MediaFixed;
        break;
    case DriveKindFloppy:
        media = fmifs::MediaFloppy;
        break;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    const std::u16string fileSystem = FileSystemName(fileSystemKind);
    if (fileSystem.empty())
        return STATUS_INVALID_PARAMETER;
    // no Linux file system compresses on request: refused before the volume is touched
    if (compress)
        return Fail(STATUS_NOT_SUPPORTED, __LINE__, kErrorNotAvailable);
    const std::u16string root = Text(volume->GetDeviceName());
    if (root.empty())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorInvalid);
    const NTSTATUS ran = ((*shared.fmifs).*shared.formatEx)(
        root, media, fileSystem, label ? std::u16string(label) : std::u16string(), quick, cluster, &FmifsCallback);
    if (ran == STATUS_INVALID_PARAMETER)
        return ran;
    if (ran != STATUS_SUCCESS)
        return Fail(ran, __LINE__, kErrorSystemCall);
    // Both the call status and the callback's flag must report success before the refresh below is
    // reached.
    if (!shared.formatSucceeded)
        return STATUS_UNSUCCESSFUL;
    Refresh(nullptr, nullptr, 0);
    return STATUS_SUCCESS;
}

// Sets the label, then reads it back and stores the result in the model. The returned status is
// that of the last step reached, so a failure can also mean that the label was set but could not
// be read.
NTSTATUS CStorageLib::SetVolumeLabel(CVolume* volume, basement::CUString label)
{
    if (!volume)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorInvalid);
    const std::u16string root = Text(volume->GetDeviceName());
    if (root.empty())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, kErrorInvalid);
    CSMember& shared = CSMember::GetInstance();
    // Labelling also works while LoadFmifs has not loaded the shared library: the reference below
    // then binds to this local object, which must therefore outlive every use of it.
    const fmifs::Library fallback;
    const fmifs::Library& library = shared.fmifs ? *shared.fmifs : fallback;
    NTSTATUS status = library.SetLabel(root, Text(label), &FmifsCallback);
    if (status != STATUS_SUCCESS)
        return status;
    // the volume's own word on its label
    std::u16string readBack;
    status = library.ReadLabel(root, readBack);
    // The model takes the label as read from the volume, which may differ from the one requested.
    // If the read fails, it keeps its old label.
    if (status == STATUS_SUCCESS)
        volume->GetLabel() = basement::CUString(readBack.c_str(), readBack.size());
    return status;
}

} // namespace storage
