#pragma once
// The named option sets (profiles) of image creation and restoration: the standard
// profile (id 0), profiles read from the registry (1-19) and the user-defined profile (20);
// their 680- and 144-byte registry records under "Templates", and the split table.
#include "gui/src/app/foundation/FilterList.h"
#include "gui/src/app/foundation/RegistryAccess.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace gui {

inline constexpr uint32_t kProfileStandard = 0;
inline constexpr uint32_t kProfileUserDefined = 20;
inline constexpr uint32_t kProfileOrderLast = 20;
inline constexpr size_t kMaxProfiles = 20;
inline constexpr int kProfileNameUnits = 61; // 60 characters and the terminator
inline constexpr int kBasePathUnits = 260;

inline constexpr uint32_t kStrStandardProfile = 274;
inline constexpr uint32_t kStrUserDefinedProfile = 275;

// the checksum of a profile without a stored one: SHA2-256 block digests
inline constexpr uint16_t kProfileDefaultChecksum = 3;

// image kinds of a create profile
inline constexpr uint16_t kImageKindIncremental = 127;

// the registry sizes of the two records
inline constexpr size_t kCreateRecordBytes = 680;
inline constexpr size_t kRestoreRecordBytes = 144;

// the subkey of the profiles under the program's settings key
inline constexpr const char* kTemplatesSubKey = "Templates";

// The split table: index, size in MiB and label string; index 7 is the user's size.
struct SplitEntry
{
    uint16_t index;
    int64_t mebibytes;
    uint32_t labelId;
};
inline constexpr uint16_t kSplitNone = 0;
inline constexpr uint16_t kSplitCustom = 7;
inline constexpr int64_t kSplitCustomDefault = 700;
inline constexpr int64_t kSplitCustomMax = 2147483647;
const std::array<SplitEntry, 8>& SplitTable();
// the size of an index 0-6, else -1
int64_t SplitSizeOfIndex(uint16_t index);

// One create profile.
struct _OPTIONS_CREATEIMAGE
{
    uint32_t reserved = 0;
    uint32_t id = kProfileStandard;
    QString name;
    uint32_t order = 0;
    uint16_t imageKind = 1;
    uint16_t compression = 1;
    uint16_t encryption = 0;
    // the block digests the image gets: 0 none, else a checksum id registered with the
    // engine (3 = SHA2-256); stored beside the record as "ChecksumNN"
    uint16_t checksum = kProfileDefaultChecksum;
    uint16_t splitIndex = kSplitNone;
    int64_t splitSize = 0;
    QString baseImagePath;
    QString comment; // never stored
    uint32_t engineSwitch = 0;
    uint32_t parameterFlag = 1;
    CFilterList excludeMasks;
    CFilterList noCompressMasks;
};

// One restore profile (its registry record has the same layout).
struct _OPTIONS_RESTOREIMAGE
{
    uint32_t reserved = 0;
    uint32_t id = kProfileStandard;
    QString name;
    uint32_t order = 0;
    uint32_t option2 = 0; // 0/1
    int16_t option1 = -1; // 1 on, 0 off, -1 automatic
};

// The list operations both profile lists share: owned profiles in sort order.
template<class Profile> class COptionsList
{
public:
    COptionsList() = default;
    COptionsList(const COptionsList&) = delete;
    COptionsList& operator=(const COptionsList&) = delete;

    // refused for a full list or an invalid profile (the caller keeps it); otherwise the
    // profile of the same id goes, the new one is appended and the list sorted
    bool Add(std::unique_ptr<Profile>& profile);
    Profile* Find(uint32_t id) const;
    void RemoveById(uint32_t id);
    size_t size() const { return profiles_.size(); }
    Profile* at(size_t i) const { return profiles_[i].get(); }
    auto begin() const { return profiles_.begin(); }
    auto end() const { return profiles_.end(); }

    uint32_t currentId = kProfileStandard;
    QString summary;

protected:
    // the common validity: reserved 0, no second id 0, a name of 1 to 60 characters
    bool IsValidBase(const Profile& p) const;
    // selection by order (see the .cpp)
    void Sort();

    std::vector<std::unique_ptr<Profile>> profiles_;
};

class CCreateImageOptionsList : public COptionsList<_OPTIONS_CREATEIMAGE>
{
public:
    // the standard and the user-defined profile only; 0, or 8
    int Reset();
    bool IsValid(const _OPTIONS_CREATEIMAGE& p) const;
    bool Add(std::unique_ptr<_OPTIONS_CREATEIMAGE>& p) { return IsValid(*p) && COptionsList::Add(p); }
    // Between a profile and its 680-byte registry record; toRecord false reads the record
    // (an empty comment, no masks) and refuses a name or path without terminator.
    static bool ConvertRegistryRecord(uint8_t* record, _OPTIONS_CREATEIMAGE* profile, bool toRecord);
    // the scalar fields and both strings, not the masks
    static void CopyValues(_OPTIONS_CREATEIMAGE* target, const _OPTIONS_CREATEIMAGE& source);
    // a standard profile with its default masks
    static std::unique_ptr<_OPTIONS_CREATEIMAGE> MakeStandard();

    // "01".."20" with "FilterImageNN"/"FilterCompressNN"/"ChecksumNN" under the key; ids 20 and above
    // only when asked; the current id is kept when a profile has it, else 0
    int Load(HKEY root, const QString& key, bool withUserDefined);
    int Save(HKEY root, const QString& key, bool withUserDefined) const;
};

class CRestoreImageOptionsList : public COptionsList<_OPTIONS_RESTOREIMAGE>
{
public:
    int Reset();
    bool IsValid(const _OPTIONS_RESTOREIMAGE& p) const { return IsValidBase(p); }
    bool Add(std::unique_ptr<_OPTIONS_RESTOREIMAGE>& p) { return IsValid(*p) && COptionsList::Add(p); }
    static bool ConvertRegistryRecord(uint8_t* record, _OPTIONS_RESTOREIMAGE* profile, bool toRecord);
    static void CopyValues(_OPTIONS_RESTOREIMAGE* target, const _OPTIONS_RESTOREIMAGE& source);

    // "21".."40" under the key
    int Load(HKEY root, const QString& key, bool withUserDefined);
    int Save(HKEY root, const QString& key, bool withUserDefined) const;
};

// The settings of the create model: version, show-all, validate after creating, folder.
struct CreateImageSettings
{
    uint32_t version = 0;
    int showAll = 0;
    int validateAfterCreate = 1;
    QString targetFolder;
};
// The settings of the restore model: version, validation before the restore, reserved.
struct RestoreImageSettings
{
    // version (0), validate before restoring, current profile id
    std::array<uint32_t, 3> values { 0, 1, 0 };
};

extern template class COptionsList<_OPTIONS_CREATEIMAGE>;
extern template class COptionsList<_OPTIONS_RESTOREIMAGE>;

} // namespace gui
