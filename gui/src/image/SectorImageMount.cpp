// Mounting images: each selected drive or volume of an image (or of an incremental chain)
// is registered with the image mount driver, which serves it from the image's split files as
// a virtual disk. No pipeline runs here.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CMountDriver.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"

#include <cstring>

namespace image {

namespace {

constexpr int32_t kMountUnit = 13;
constexpr int32_t kCodeBadParameter = 4;
constexpr int32_t kCodeDriverRequest = 126;
constexpr int32_t kCodeObjectUnknown = 136;
constexpr int32_t kCodeImageObject = 137;

// Records the error and hands the status back, so that a caller can record and return in one
// statement.
native::NTSTATUS Unsuccessful(native::NTSTATUS status, int32_t line, int32_t code)
{
    basement::CErrorInformation::GetInstance().SetUnsuccessful(basement::ModuleImage, kMountUnit, line, code);
    return status;
}

native::NTSTATUS DriverFailed(native::NTSTATUS status, int32_t line)
{
    return RecordImageError(status, kMountUnit, line, kCodeDriverRequest);
}

std::vector<std::u16string> PartNames(const CSectorImageObject& image)
{
    std::vector<std::u16string> names;
    for (const auto& part : image.segments)
        names.push_back(part->name);
    return names;
}

// the entries of the request and the passwords they copied, wiped when the call ends
struct MountEntries
{
    std::vector<MountEntry> list;
    PasswordMap passwords;
    // Runs on every way out of MountImage, early returns included. explicit_bzero is needed
    // because the compiler may drop a plain memset on memory that is about to be freed. The sizes
    // are in bytes, two for each char16_t.
    ~MountEntries()
    {
        for (MountEntry& e : list)
            if (e.password)
                explicit_bzero(e.password->data(), e.password->size() * sizeof(char16_t));
        for (auto& [name, text] : passwords)
            explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    }
};

// Null is not an error here: MountImage then looks the number up as a volume.
CImageDrive* DriveOfNumber(const CSectorImageObject& image, uint32_t number)
{
    for (const auto& drive : image.drives)
        if (drive->GetObjectNumber() == number)
            return drive.get();
    return nullptr;
}

} // namespace

native::NTSTATUS CSectorImage::MountImage(windows_system::CBaseDevice* image, CBaseImageParameter* parameter,
    windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
    encryption::EncryptionFactory* encryptions, const PasswordMap& passwords)
{
    SetCompressionFactory(compressions);
    auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
    if (!p)
        return Unsuccessful(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeBadParameter);

    CSectorImageReader reader(kind);
    native::NTSTATUS status
        = reader.Initialize(image, devices, compressions, ReaderSetUp, true, encryptions, passwords);
    if (status != native::STATUS_SUCCESS)
        return status;
    // A parent that cannot be opened ends the mount here, before the driver is opened and any
    // object registered.
    if ((status = reader.OpenParentImages()) != native::STATUS_SUCCESS)
        return status;
    // the password of every image of the chain
    MountEntries entries;
    entries.passwords = passwords;
    {
        PasswordMap found;
        reader.GetPasswords(found);
        for (auto& [name, text] : found) {
            // try_emplace leaves an existing entry alone, so a password given by the caller wins
            // over the one the reader holds under the same name. It stores a copy, which is why
            // the reader's text can be wiped right after.
            entries.passwords.try_emplace(name, text);
            explicit_bzero(text.data(), text.size() * sizeof(char16_t));
        }
    }

    CMountDriver driver;
    if ((status = driver.Open()) != native::STATUS_SUCCESS)
        return DriverFailed(status, __LINE__);

    const CSectorImageObject* contents = reader.GetCurrentImageObject();
    if (!contents)
        return Unsuccessful(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeImageObject);
    if (!HasParentImages(contents)) {
        MountEntry entry;
        entry.files = PartNames(*contents);
        // For an image without parents the password is taken by position, not by name: the first
        // in the map. With an empty map the entry carries none.
        if (!entries.passwords.empty())
            entry.password = entries.passwords.begin()->second;
        entries.list.push_back(std::move(entry));
    } else {
        // one list per image of the chain, with the password kept for that image
        for (const CSectorImageObject* member : reader.GetImageList()) {
            // One unusable member refuses the whole mount, since the driver is given the chain as
            // a single list. The kind must equal that of this object, so a chain cannot mix kinds.
            if (!member || !member->header || member->header->kind != kind)
                return Unsuccessful(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeImageObject);
            MountEntry entry;
            entry.files = PartNames(*member);
            // Passwords are looked up by the file name of the image's base name, without its
            // directory, so the map's keys must have that form. A member without a match goes into
            // the list with no password and is not refused here.
            auto it = entries.passwords.find(GetFileNamePart(GetBaseImageName(member->firstPartName)));
            if (it != entries.passwords.end())
                entry.password = it->second;
            entries.list.push_back(std::move(entry));
        }
    }

    // Each object is registered by its own request, with the same file list. The first failure
    // ends the loop, and objects registered before it are not taken back here. An empty selection
    // registers nothing and returns success.
    for (uint32_t id : p->objects) {
        uint32_t diskNumber = 0;
        uint32_t second = 0;
        if (CImageDrive* drive = DriveOfNumber(*contents, id)) {
            status = driver.RegisterImage(entries.list, drive->GetObjectNumber(), &diskNumber, &second);
        } else {
            CImageVolume* volume = nullptr;
            // The numbers are resolved in the current image only, not in its parents.
            if (contents->FindObject(id, &volume, nullptr, nullptr) != native::STATUS_SUCCESS || !volume) {
                status = Unsuccessful(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeObjectUnknown);
                break;
            }
            auto letter = p->driveLetters.find(id);
            // An object without an entry in the letter map passes 0 to the driver.
            const uint16_t wanted = letter == p->driveLetters.end() ? 0 : letter->second;
            // A dynamic volume is registered by its own number alone, with no drive named.
            if (volume->flags & storage::VolumeDynamic) {
                status = driver.RegisterVolume(entries.list, id, wanted, &diskNumber, &second);
            } else {
                // a basic volume goes with the drive of its first extent
                const std::vector<CImageRegion*>& extents = volume->GetImageRegions();
                // A volume without extents, or whose first extent has no drive, cannot be
                // registered this way and ends the loop with an error.
                CImageDrive* holder = extents.empty() ? nullptr : extents.front()->GetImageOwner();
                if (!holder) {
                    status = Unsuccessful(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeImageObject);
                    break;
                }
                status = driver.RegisterDriveVolume(
                    entries.list, holder->GetObjectNumber(), id, wanted, &diskNumber, &second);
            }
        }
        // Only failed driver requests get here. The checks above leave the loop by themselves
        // after recording their own code, so the driver's code does not follow it.
        if (status != native::STATUS_SUCCESS) {
            DriverFailed(status, __LINE__);
            break;
        }
    }
    // A break from the loop also comes through here, so the driver is closed after a failed object
    // too, and that object's status is returned.
    driver.Close();
    return status;
}

} // namespace image
