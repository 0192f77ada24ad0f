/*
 * Wraps the registry calls so that callers pass Qt strings and get containers back. The readers
 * build on RegReadData, which fetches raw bytes whatever the value type; the text and list readers
 * then cut those bytes into characters. The writers go through SetValue, which opens or creates
 * the key for each call, and most of them treat empty input as a request to remove the value. No
 * key stays open between calls, so the functions share no state and need no order.
 */
#include "gui/src/app/foundation/RegistryAccess.h"

#include <cstring>
#include <memory>

namespace gui {

using namespace registry;

namespace {

std::u16string U16(const QString& s)
{
    return s.toStdU16String();
}

// closes a key on every path
struct KeyHolder
{
    HKEY key = nullptr;
    ~KeyHolder()
    {
        if (key)
            RegCloseKey(key);
    }
};

bool Is64BitSystem()
{
    return sizeof(void*) == 8;
}

bool OpenForRead(HKEY root, const QString& subKey, int view, KeyHolder& k)
{
    return RegOpenKeyExW(root, U16(subKey).c_str(), 0, AddRegistryViewFlag(KEY_READ, view), &k.key) == ERROR_SUCCESS;
}

// A missing key is created, so writers need no setup step. Full access is requested, so a key the
// user may only read fails here.
bool OpenForWrite(HKEY root, const QString& subKey, int view, KeyHolder& k)
{
    return RegCreateKeyExW(root, U16(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
               AddRegistryViewFlag(KEY_ALL_ACCESS, view), nullptr, &k.key, nullptr)
        == ERROR_SUCCESS;
}

int SetValue(
    HKEY root, const QString& subKey, const QString& valueName, DWORD type, const void* data, DWORD bytes, int view)
{
    KeyHolder k;
    if (!OpenForWrite(root, subKey, view, k))
        return 0;
    return RegSetValueExW(k.key, U16(valueName).c_str(), 0, type, static_cast<const BYTE*>(data), bytes)
            == ERROR_SUCCESS
        ? 1
        : 0;
}

} // namespace

REGSAM AddRegistryViewFlag(REGSAM mask, int view)
{
    // The pointer size of this build decides, not the machine: a 32-bit build ignores the view and
    // uses the mask as given.
    if (!Is64BitSystem())
        return mask;
    if (view == View32)
        return mask | KEY_WOW64_32KEY;
    if (view == View64)
        return mask | KEY_WOW64_64KEY;
    return mask;
}

int RegReadData(
    HKEY root, const QString& subKey, const QString& valueName, std::vector<uint8_t>* data, int view, DWORD* type)
{
    if (!data)
        return 0;
    data->clear();
    KeyHolder k;
    if (!OpenForRead(root, subKey, view, k))
        return 0;
    const std::u16string name = U16(valueName);
    DWORD size = 0, kind = 0;
    // The first query only asks for the size, the second fills the buffer. A value that grows in
    // between makes the second one fail, and the caller gets 0 with empty data; one that shrinks
    // is cut to its new size by the resize below.
    if (RegQueryValueExW(k.key, name.c_str(), nullptr, &kind, nullptr, &size) != ERROR_SUCCESS)
        return 0;
    std::vector<uint8_t> buffer(size);
    if (RegQueryValueExW(k.key, name.c_str(), nullptr, &kind, buffer.data(), &size) != ERROR_SUCCESS)
        return 0;
    buffer.resize(size);
    *data = std::move(buffer);
    if (type)
        *type = kind;
    return 1;
}

int RegReadString(HKEY root, const QString& subKey, const QString& valueName, std::vector<char16_t>* buffer, int view)
{
    if (!buffer)
        return 0;
    buffer->clear();
    std::vector<uint8_t> data;
    if (!RegReadData(root, subKey, valueName, &data, view))
        return 0;
    // twice the byte size: the text always finds a zero after its data
    buffer->assign(data.size() + 1, u'\0');
    // Three characters stored as 6 bytes land in a buffer of 7: 3 from the value, then 4 zeros.
    std::memcpy(buffer->data(), data.data(), data.size());
    return 1;
}

int RegReadText(HKEY root, const QString& subKey, const QString& valueName, QString* text, int view)
{
    if (!text)
        return 0;
    text->clear();
    std::vector<char16_t> buffer;
    if (!RegReadString(root, subKey, valueName, &buffer, view))
        return 0;
    size_t n = 0;
    while (n < buffer.size() && buffer[n] != 0)
        ++n;
    *text = QString::fromUtf16(buffer.data(), static_cast<qsizetype>(n));
    return 1;
}

uint32_t RegReadBinary(HKEY root, const QString& subKey, const QString& valueName, std::vector<uint8_t>* data, int view)
{
    if (!RegReadData(root, subKey, valueName, data, view))
        return 0;
    // 0 stands for a failed read and for an existing value without bytes alike; RegReadData tells
    // the two apart.
    return static_cast<uint32_t>(data->size());
}

int RegReadStringList(HKEY root, const QString& subKey, const QString& valueName, QStringList* list, int view)
{
    if (!list)
        return 0;
    list->clear();
    std::vector<uint8_t> data;
    if (!RegReadData(root, subKey, valueName, &data, view))
        return 0;
    const size_t chars = data.size() / 2;
    std::vector<char16_t> text(chars + 1, u'\0');
    std::memcpy(text.data(), data.data(), chars * 2);
    // each string while the characters taken stay below the end marker
    size_t taken = 0;
    // For a b 0 c 0 0 there are 6 characters: the first round takes "ab" and moves to 3, the
    // second takes "c" and moves to 5, and the closing zero ends the loop. An empty string between
    // two others is kept as an empty entry.
    while (chars >= 1 && taken + 1 < chars) {
        size_t n = 0;
        while (taken + n < chars && text[taken + n] != 0)
            ++n;
        list->append(QString::fromUtf16(text.data() + taken, static_cast<qsizetype>(n)));
        taken += n + 1;
    }
    return 1;
}

int RegWriteString(HKEY root, const QString& subKey, const QString& valueName, const QString& text, int view)
{
    if (text.isEmpty()) {
        RegRemoveValue(root, subKey, valueName, view);
        return 1;
    }
    // The size counts bytes, two for each UTF-16 unit. RegReadText copes with the absent
    // terminator because its buffer is zero-filled past the data.
    return SetValue(root, subKey, valueName, REG_SZ, text.utf16(), static_cast<DWORD>(text.size() * 2), view);
}

int RegWriteBinary(
    HKEY root, const QString& subKey, const QString& valueName, const void* data, uint32_t bytes, int view)
{
    if (!data || bytes == 0) {
        RegRemoveValue(root, subKey, valueName, view);
        return 1;
    }
    return SetValue(root, subKey, valueName, REG_BINARY, data, bytes, view);
}

int RegWriteDword(HKEY root, const QString& subKey, const QString& valueName, uint32_t value, int view)
{
    return SetValue(root, subKey, valueName, REG_DWORD, &value, sizeof value, view);
}

int RegWriteMultiString(
    HKEY root, const QString& subKey, const QString& valueName, const char16_t* data, uint32_t count, int view)
{
    if (!data || count == 0) {
        RegRemoveValue(root, subKey, valueName, view);
        return 1;
    }
    // The count is in characters and has to include the zeros after the strings and at the end;
    // none are added here.
    return SetValue(root, subKey, valueName, REG_MULTI_SZ, data, count * 2, view);
}

int RegWriteStringList(HKEY root, const QString& subKey, const QString& valueName, const QStringList& list, int view)
{
    std::u16string joined;
    for (const QString& s : list) {
        joined += s.toStdU16String();
        joined += u'\0';
    }
    // This zero keeps the text from being empty, so RegWriteMultiString does not take its removal
    // path even for an empty list. "a" and "b" become a 0 b 0 0, a count of 5.
    joined += u'\0';
    return RegWriteMultiString(root, subKey, valueName, joined.data(), static_cast<uint32_t>(joined.size()), view);
}

int RegRemoveValue(HKEY root, const QString& subKey, const QString& valueName, int view)
{
    KeyHolder k;
    if (!OpenForWrite(root, subKey, view, k))
        return 1;
    // The result is dropped, so the caller cannot tell a deleted value from one that was not
    // there.
    RegDeleteValueW(k.key, U16(valueName).c_str());
    return 1;
}

// Works depth first: each child goes through a recursive call, then the emptied key itself is
// deleted. The first error from a child ends the work and is returned; what was deleted up to then
// stays deleted.
long RegDeleteKeyTree(HKEY root, const QString& subKey, int view)
{
    KeyHolder k;
    LONG rc = RegOpenKeyExW(root, U16(subKey).c_str(), 0, AddRegistryViewFlag(KEY_ALL_ACCESS, view), &k.key);
    if (rc != ERROR_SUCCESS)
        return rc;
    constexpr DWORD kNameChars = 260;
    std::unique_ptr<char16_t[]> name(new (std::nothrow) char16_t[kNameChars + 1]);
    if (!name)
        return 8;
    for (;;) {
        // The call overwrites size with the length of the name, so the full capacity is set again
        // for each round.
        DWORD size = kNameChars + 1;
        // The index stays 0 because deleting a child moves the next one to the front; counting up
        // would skip keys.
        if (RegEnumKeyExW(k.key, 0, name.get(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const QString child = subKey + QLatin1Char('\\') + QString::fromUtf16(name.get(), size);
        rc = RegDeleteKeyTree(root, child, view);
        // A child that cannot be deleted would stay at index 0 and keep the loop running for ever.
        if (rc != ERROR_SUCCESS)
            break;
    }
    // The handle is closed before its key is deleted, and set to null so that KeyHolder does not
    // close it a second time.
    RegCloseKey(k.key);
    k.key = nullptr;
    if (rc != ERROR_SUCCESS)
        return rc;
    return RegDeleteKeyW(root, U16(subKey).c_str());
}

int GetAppPathsFolder(const QString& executableName, QString* folder)
{
    if (executableName.isEmpty() || !folder)
        return 0;
    const QString key = QString::fromLatin1(kAppPathsKey).replace(QLatin1String("%s"), executableName);
    // the registration keeps the folder as its value Path; older entries as the unnamed
    // value of a subkey Path
    QString text;
    // An empty Path counts as missing and leads to the second place. The caller's folder changes
    // only when a text was found.
    if (!RegReadText(registry::HKEY_LOCAL_MACHINE, key, QStringLiteral("Path"), &text) || text.isEmpty())
        RegReadText(registry::HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Path"), QString(), &text);
    if (text.isEmpty())
        return 0;
    *folder = text;
    return 1;
}

void ReplaceAll(QString* target, const QString& source, const QString& find, const QString& replacement)
{
    if (!target)
        return;
    // Built apart from the target, so target and source may be the same string. Inserted text is
    // not searched again: "aaa" with "aa" replaced by "a" gives "aa".
    QString out;
    out.reserve(source.size());
    qsizetype i = 0;
    while (i < source.size()) {
        if (!find.isEmpty() && source.mid(i, find.size()) == find) {
            out += replacement;
            i += find.size();
        } else {
            out += source[i];
            ++i;
        }
    }
    *target = out;
}

} // namespace gui
