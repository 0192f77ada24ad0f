/*
 * Keeps the option profiles for creating and restoring images, in memory and in the registry. A
 * load first calls Reset for the two built-in profiles, then turns each fitting registry value
 * into a profile and passes it to Add, which replaces a profile of the same id and sorts the list
 * again. A save walks the sorted list and writes fixed-size little-endian records under two-digit
 * value names. Mask lists and the checksum kind of create profiles are stored as values of their
 * own beside the record, tied to it by the same two digits.
 */
#include "gui/src/app/resources/OptionsList.h"

#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/rtl/Endian.h"

#include <cstring>

namespace gui {

namespace {

// the registry value numbers of the two lists
constexpr int kFirstCreateValue = 1;
constexpr int kFirstRestoreValue = 21;
// Gives the create list the names 01 to 20 and the restore list 21 to 40, so the ranges never
// overlap.
constexpr int kValuesPerList = 20;
// the load looks at no more values than both lists can have
constexpr registry::DWORD kMaxValuesRead = 80;

// a text as units with terminator, the rest zero (the text is cut to fit)
void PutText(uint8_t* p, int units, const QString& text)
{
    std::memset(p, 0, static_cast<size_t>(units) * 2);
    // One unit is kept back for the terminator, which the memset has already written: a field of
    // 62 units takes at most 61 units of text.
    const int n = std::min<int>(static_cast<int>(text.size()), units - 1);
    for (int i = 0; i < n; ++i)
        rtl::PutLe16(p + 2 * i, text.at(i).unicode());
}
// the text up to its terminator; false when the field holds none
bool GetText(const uint8_t* p, int units, QString* text)
{
    // The search stops at the field's end, so a record without a terminator is refused instead of
    // being read past its field. On false the caller's text is unchanged.
    for (int i = 0; i < units; ++i) {
        if (rtl::GetLe16(p + 2 * i) == 0) {
            text->resize(i);
            for (int j = 0; j < i; ++j)
                (*text)[j] = QChar(rtl::GetLe16(p + 2 * j));
            return true;
        }
    }
    return false;
}

// the number of a value name of two digits, 0 when it is none
int ValueNumber(const QString& name)
{
    bool ok = false;
    const int n = name.toInt(&ok);
    // "07" gives 7, while "7" and longer names such as "Checksum07" give 0. Since 0 lies below
    // both lists' first number, the loads pass over the companion values.
    return ok && name.size() == 2 ? n : 0;
}

// The binary values of a key in the registry's order, at most kMaxValuesRead of them.
struct StoredValue
{
    QString name;
    registry::DWORD type;
    std::vector<uint8_t> data;
};
// Values of other types come back too, so callers test the type themselves. A key that can't be
// opened gives an empty result, the same as a key without values.
std::vector<StoredValue> ReadValues(HKEY root, const QString& key)
{
    std::vector<StoredValue> values;
    HKEY k = nullptr;
    if (registry::RegOpenKeyExW(root, reinterpret_cast<const char16_t*>(key.utf16()), 0, registry::KEY_READ, &k)
        != registry::ERROR_SUCCESS)
        return values;
    for (registry::DWORD i = 0; i < kMaxValuesRead; ++i) {
        char16_t name[256] = {};
        registry::DWORD nameSize = 256;
        registry::DWORD type = 0;
        registry::DWORD size = 0;
        // The first query passes no data buffer and only learns the size; the second one fetches
        // the data.
        if (registry::RegEnumValueW(k, i, name, &nameSize, nullptr, &type, nullptr, &size) != registry::ERROR_SUCCESS)
            break;
        StoredValue v { QString::fromUtf16(name, nameSize), type, std::vector<uint8_t>(size) };
        // The call replaced the capacity with the length of the name, so the capacity has to be
        // restored before the buffer is used again.
        nameSize = 256;
        if (registry::RegEnumValueW(k, i, name, &nameSize, nullptr, &type, v.data.data(), &size)
            != registry::ERROR_SUCCESS)
            break;
        // The second query reports how many bytes it delivered, and the loads compare exactly this
        // size with the record size.
        v.data.resize(size);
        values.push_back(std::move(v));
    }
    // The breaks above leave only the loop, so the key is closed after a failed query too and the
    // values read so far are returned.
    registry::RegCloseKey(k);
    return values;
}

QString NumberName(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// The first number of each entry equals its position, which lets SplitSizeOfIndex use the index
// directly. Keep both in step when adding an entry.
const std::array<SplitEntry, 8>& SplitTable()
{
    static const std::array<SplitEntry, 8> table = { {
        { 0, 0, 407 },
        { 1, 1, 901 },
        { 2, 100, 902 },
        { 3, 650, 903 },
        { 4, 700, 904 },
        { 5, 1024, 905 },
        { 6, 4500, 906 },
        { 7, -1, 907 },
    } };
    return table;
}

int64_t SplitSizeOfIndex(uint16_t index)
{
    // Index 3 gives 650. An index from kSplitCustom upwards gives -1 without touching the table,
    // so an index out of range does no harm.
    return index < kSplitCustom ? SplitTable()[index].mebibytes : -1;
}

// ---- the shared list operations

template<class Profile> bool COptionsList<Profile>::IsValidBase(const Profile& p) const
{
    if (p.reserved != 0)
        return false;
    // A standard profile passes only while the list holds none, so there is never a second one by
    // this check.
    if (p.id == kProfileStandard && Find(kProfileStandard))
        return false;
    // The name must be shorter than the field, because PutText would otherwise cut it to make room
    // for the terminator.
    return !p.name.isEmpty() && p.name.size() < kProfileNameUnits;
}

// On success the profile moves into the list and the caller's pointer is empty; on false the
// caller still owns it. Sort may give the profile a new order, so the order passed in is a wish
// for a position rather than a lasting number.
template<class Profile> bool COptionsList<Profile>::Add(std::unique_ptr<Profile>& profile)
{
    if (!profile || profiles_.size() >= kMaxProfiles)
        return false;
    // Ids stay unique through this removal, which is also how a stored user-defined profile takes
    // the place of the built-in one.
    RemoveById(profile->id);
    profiles_.push_back(std::move(profile));
    Sort();
    return true;
}

template<class Profile> Profile* COptionsList<Profile>::Find(uint32_t id) const
{
    for (const auto& p : profiles_)
        if (p->id == id)
            return p.get();
    return nullptr;
}

// Stops at the first hit, which is enough as long as Add keeps ids unique. Pointers obtained from
// Find for this id are invalid afterwards.
template<class Profile> void COptionsList<Profile>::RemoveById(uint32_t id)
{
    for (auto it = profiles_.begin(); it != profiles_.end(); ++it) {
        if ((*it)->id == id) {
            profiles_.erase(it);
            return;
        }
    }
}

// Repeatedly takes the profile of the smallest order (bound 20; of equal orders the later
// one), renumbers it when its id is below 20 and moves it to the new list. An order above
// 20 counts as 20.
template<class Profile> void COptionsList<Profile>::Sort()
{
    std::vector<std::unique_ptr<Profile>> sorted;
    while (!profiles_.empty()) {
        size_t pick = 0;
        uint32_t minimum = kProfileOrderLast;
        for (size_t i = 0; i < profiles_.size(); ++i) {
            const uint32_t order = std::min(profiles_[i]->order, kProfileOrderLast);
            // Because equal orders favour the later entry, a profile just appended by Add lands in
            // front of an older one with the same order.
            if (order <= minimum) {
                minimum = order;
                pick = i;
            }
        }
        std::unique_ptr<Profile> p = std::move(profiles_[pick]);
        profiles_.erase(profiles_.begin() + static_cast<std::ptrdiff_t>(pick));
        // Orders 0, 4, 20 plus a new 4 at the end: 0 stays 0, the new 4 becomes 1, the old 4
        // becomes 2. The user-defined profile keeps its 20 and so stays behind the renumbered
        // ones.
        if (p->id < kProfileUserDefined)
            p->order = static_cast<uint32_t>(sorted.size());
        sorted.push_back(std::move(p));
    }
    profiles_ = std::move(sorted);
}

// The template bodies live in this source file, so each profile type needs its instantiation here;
// another type without one would fail to link.
template class COptionsList<_OPTIONS_CREATEIMAGE>;
template class COptionsList<_OPTIONS_RESTOREIMAGE>;

// ---- create profiles

std::unique_ptr<_OPTIONS_CREATEIMAGE> CCreateImageOptionsList::MakeStandard()
{
    auto p = std::make_unique<_OPTIONS_CREATEIMAGE>();
    p->name = MakeResString(kStrStandardProfile);
    p->excludeMasks.AppendAll(DefaultExcludeMasks());
    p->noCompressMasks.AppendAll(DefaultNoCompressMasks());
    return p;
}

// Leaves currentId alone, so a caller that rebuilds the list must see to it that the id still
// names a profile, as Load does.
int CCreateImageOptionsList::Reset()
{
    profiles_.clear();
    auto standard = MakeStandard();
    auto user = std::make_unique<_OPTIONS_CREATEIMAGE>();
    // CopyValues also copies id, order and name, so these three must be set after it. It leaves
    // out the mask lists, which are assigned separately below.
    CopyValues(user.get(), *standard);
    user->id = kProfileUserDefined;
    user->order = kProfileOrderLast;
    user->name = MakeResString(kStrUserDefinedProfile);
    user->excludeMasks.Assign(standard->excludeMasks);
    user->noCompressMasks.Assign(standard->noCompressMasks);
    profiles_.push_back(std::move(standard));
    profiles_.push_back(std::move(user));
    return 0;
}

// The -1 that SplitSizeOfIndex gives for a custom size does not pass, so a real size has to be
// filled in first.
bool CCreateImageOptionsList::IsValid(const _OPTIONS_CREATEIMAGE& p) const
{
    return IsValidBase(p) && p.splitSize >= 0;
}

// Works in both directions, chosen by toRecord; the buffer must hold kCreateRecordBytes. The
// offsets are the stored format, so moving a field makes existing records unreadable. The checksum
// kind is not part of the record, and reading leaves it as it was.
bool CCreateImageOptionsList::ConvertRegistryRecord(uint8_t* r, _OPTIONS_CREATEIMAGE* p, bool toRecord)
{
    if (!r || !p)
        return false;
    if (toRecord) {
        std::memset(r, 0, kCreateRecordBytes);
        rtl::PutLe32(r + 0, p->reserved);
        rtl::PutLe32(r + 4, p->id);
        PutText(r + 8, kProfileNameUnits, p->name);
        rtl::PutLe32(r + 132, p->order);
        rtl::PutLe16(r + 136, p->imageKind);
        rtl::PutLe16(r + 138, p->compression);
        rtl::PutLe16(r + 140, p->encryption);
        rtl::PutLe16(r + 142, p->splitIndex);
        rtl::PutLe64(r + 144, static_cast<uint64_t>(p->splitSize));
        // Only an incremental image has its base path stored; for the other kinds the field stays
        // zero and reads back as empty text.
        PutText(r + 152, kBasePathUnits, p->imageKind == kImageKindIncremental ? p->baseImagePath : QString());
        rtl::PutLe32(r + 672, p->engineSwitch);
        rtl::PutLe32(r + 676, p->parameterFlag);
        return true;
    }
    QString name, base;
    // Both texts are checked before the first assignment, so a refused record leaves the profile
    // untouched.
    if (!GetText(r + 8, kProfileNameUnits, &name) || !GetText(r + 152, kBasePathUnits, &base))
        return false;
    p->reserved = rtl::GetLe32(r + 0);
    p->id = rtl::GetLe32(r + 4);
    p->name = name;
    p->order = rtl::GetLe32(r + 132);
    p->imageKind = rtl::GetLe16(r + 136);
    p->compression = rtl::GetLe16(r + 138);
    p->encryption = rtl::GetLe16(r + 140);
    p->splitIndex = rtl::GetLe16(r + 142);
    p->splitSize = static_cast<int64_t>(rtl::GetLe64(r + 144));
    p->baseImagePath = base;
    // The comment and the masks have no place in the record. Clearing them keeps values from an
    // earlier use of the profile from mixing with the loaded ones; Load fills the masks
    // afterwards.
    p->comment.clear();
    p->engineSwitch = rtl::GetLe32(r + 672);
    p->parameterFlag = rtl::GetLe32(r + 676);
    p->excludeMasks.clear();
    p->noCompressMasks.clear();
    return true;
}

// Copies everything but the two mask lists, which the target keeps. A new plain field must be
// added here, or copies will silently lose it.
void CCreateImageOptionsList::CopyValues(_OPTIONS_CREATEIMAGE* t, const _OPTIONS_CREATEIMAGE& s)
{
    t->reserved = s.reserved;
    t->id = s.id;
    t->name = s.name;
    t->order = s.order;
    t->imageKind = s.imageKind;
    t->compression = s.compression;
    t->encryption = s.encryption;
    t->checksum = s.checksum;
    t->splitIndex = s.splitIndex;
    t->splitSize = s.splitSize;
    t->baseImagePath = s.baseImagePath;
    t->comment = s.comment;
    t->engineSwitch = s.engineSwitch;
    t->parameterFlag = s.parameterFlag;
}

// Always starts from the built-in profiles, so a missing key still leaves a usable list. A value
// that doesn't fit is skipped without stopping the load, and the result is 0 either way.
int CCreateImageOptionsList::Load(HKEY root, const QString& key, bool withUserDefined)
{
    const uint32_t current = currentId;
    Reset();
    for (const StoredValue& v : ReadValues(root, key)) {
        const int n = ValueNumber(v.name);
        if (v.type != registry::REG_BINARY || v.data.size() != kCreateRecordBytes || n < kFirstCreateValue
            || n >= kFirstCreateValue + kValuesPerList)
            continue;
        // The converter takes a writable buffer because it serves both directions, hence the copy
        // of the constant data.
        std::vector<uint8_t> record = v.data;
        auto p = std::make_unique<_OPTIONS_CREATEIMAGE>();
        if (!ConvertRegistryRecord(record.data(), p.get(), false) || p->reserved != 0 || p->id > kProfileUserDefined)
            continue;
        if (p->id == kProfileUserDefined && !withUserDefined)
            continue;
        // The companion values are found by the record's own name: record "03" belongs to
        // "FilterImage03", "FilterCompress03" and "Checksum03".
        p->excludeMasks.Load(root, key, QStringLiteral("FilterImage") + v.name);
        p->noCompressMasks.Load(root, key, QStringLiteral("FilterCompress") + v.name);
        std::vector<uint8_t> checksum;
        registry::DWORD type = 0;
        // A missing value, one of another type or one above 0xFFFF leaves the profile's default
        // checksum kind in place, so records without this value still load.
        if (RegReadData(root, key, QStringLiteral("Checksum") + v.name, &checksum, ViewDefault, &type)
            && type == registry::REG_DWORD && checksum.size() == 4 && rtl::GetLe32(checksum.data()) <= 0xFFFF)
            p->checksum = static_cast<uint16_t>(rtl::GetLe32(checksum.data()));
        Add(p);
    }
    // The selection survives a reload when its profile is still there; otherwise it falls back to
    // the standard profile.
    currentId = Find(current) ? current : kProfileStandard;
    return 0;
}

// The standard profile is never written, as Reset makes it anew at each load. A failed write does
// not stop the others; it only shows in the result.
int CCreateImageOptionsList::Save(HKEY root, const QString& key, bool withUserDefined) const
{
    int n = kFirstCreateValue;
    int ok = 1;
    for (const auto& p : profiles_) {
        if (p->id == kProfileStandard || (p->id >= kProfileUserDefined && !withUserDefined))
            continue;
        uint8_t record[kCreateRecordBytes];
        ConvertRegistryRecord(record, p.get(), true);
        // Names count the profiles written, not their ids: with standard, A, B and user-defined in
        // the list, A becomes "01", B "02" and user-defined "03".
        const QString name = NumberName(n++);
        ok &= RegWriteBinary(root, key, name, record, sizeof record);
        ok &= RegWriteDword(root, key, QStringLiteral("Checksum") + name, p->checksum);
        if (!p->excludeMasks.isEmpty())
            ok &= p->excludeMasks.Save(root, key, QStringLiteral("FilterImage") + name);
        if (!p->noCompressMasks.isEmpty())
            ok &= p->noCompressMasks.Save(root, key, QStringLiteral("FilterCompress") + name);
    }
    return ok;
}

// ---- restore profiles

int CRestoreImageOptionsList::Reset()
{
    profiles_.clear();
    auto standard = std::make_unique<_OPTIONS_RESTOREIMAGE>();
    standard->name = MakeResString(kStrStandardProfile);
    // A plain copy is enough here, so only id, order and name need setting afterwards.
    auto user = std::make_unique<_OPTIONS_RESTOREIMAGE>(*standard);
    user->id = kProfileUserDefined;
    user->order = kProfileOrderLast;
    user->name = MakeResString(kStrUserDefinedProfile);
    profiles_.push_back(std::move(standard));
    profiles_.push_back(std::move(user));
    return 0;
}

// Follows the same pattern as the create record, with the same layout up to the order at 132. The
// name is checked before anything is assigned, so a refused record changes nothing in the profile.
bool CRestoreImageOptionsList::ConvertRegistryRecord(uint8_t* r, _OPTIONS_RESTOREIMAGE* p, bool toRecord)
{
    if (!r || !p)
        return false;
    if (toRecord) {
        std::memset(r, 0, kRestoreRecordBytes);
        rtl::PutLe32(r + 0, p->reserved);
        rtl::PutLe32(r + 4, p->id);
        PutText(r + 8, kProfileNameUnits, p->name);
        rtl::PutLe32(r + 132, p->order);
        rtl::PutLe32(r + 136, p->option2);
        // The cast keeps the bit pattern, and reading casts back to int16_t: -1 is stored as
        // 0xFFFF and returns as -1.
        rtl::PutLe16(r + 140, static_cast<uint16_t>(p->option1));
        return true;
    }
    QString name;
    if (!GetText(r + 8, kProfileNameUnits, &name))
        return false;
    p->reserved = rtl::GetLe32(r + 0);
    p->id = rtl::GetLe32(r + 4);
    p->name = name;
    p->order = rtl::GetLe32(r + 132);
    p->option2 = rtl::GetLe32(r + 136);
    p->option1 = static_cast<int16_t>(rtl::GetLe16(r + 140));
    return true;
}

void CRestoreImageOptionsList::CopyValues(_OPTIONS_RESTOREIMAGE* t, const _OPTIONS_RESTOREIMAGE& s)
{
    *t = s;
}

// Runs like the create list's load, without companion values. The number range together with the
// record size keeps create records out if both lists share a key.
int CRestoreImageOptionsList::Load(HKEY root, const QString& key, bool withUserDefined)
{
    const uint32_t current = currentId;
    Reset();
    for (const StoredValue& v : ReadValues(root, key)) {
        const int n = ValueNumber(v.name);
        if (v.type != registry::REG_BINARY || v.data.size() != kRestoreRecordBytes || n < kFirstRestoreValue
            || n >= kFirstRestoreValue + kValuesPerList)
            continue;
        std::vector<uint8_t> record = v.data;
        auto p = std::make_unique<_OPTIONS_RESTOREIMAGE>();
        if (!ConvertRegistryRecord(record.data(), p.get(), false) || p->reserved != 0 || p->id > kProfileUserDefined)
            continue;
        if (p->id == kProfileUserDefined && !withUserDefined)
            continue;
        Add(p);
    }
    currentId = Find(current) ? current : kProfileStandard;
    return 0;
}

// Numbering starts at 21, so the first stored profile is named "21". The standard profile is left
// out here as well, and the result combines all writes.
int CRestoreImageOptionsList::Save(HKEY root, const QString& key, bool withUserDefined) const
{
    int n = kFirstRestoreValue;
    int ok = 1;
    for (const auto& p : profiles_) {
        if (p->id == kProfileStandard || (p->id >= kProfileUserDefined && !withUserDefined))
            continue;
        uint8_t record[kRestoreRecordBytes];
        ConvertRegistryRecord(record, p.get(), true);
        ok &= RegWriteBinary(root, key, NumberName(n++), record, sizeof record);
    }
    return ok;
}

} // namespace gui
