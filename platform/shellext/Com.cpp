/*
 * Defines the interface ids and the text forms of result codes and GUIDs. Parsing checks the fixed
 * shape of the text first and then reads the hex fields by position, so the helpers below can
 * index without bounds checks of their own. Formatting gives upper-case text that the parser
 * accepts again.
 */
#include "platform/shellext/Com.h"
#include "platform/shellext/ShellApi.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace shellext {

namespace {

// These ids share the ending C000-000000000046 and differ in the first field.
constexpr GUID ShellGuid(std::uint32_t first)
{
    return GUID { first, 0, 0, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The caller must make sure that pos + digits lies within the text. The value is written only on
// success, and more than 16 digits would overflow it.
bool ReadHex(const std::string& text, size_t pos, size_t digits, std::uint64_t* value)
{
    std::uint64_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = HexDigit(text[pos + i]);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

} // namespace

const IID IID_IUnknown = ShellGuid(0x00000000);
const IID IID_IClassFactory = ShellGuid(0x00000001);
const IID IID_IDataObject = ShellGuid(0x0000010E);
const IID IID_IShellExtInit = ShellGuid(0x000214E8);
const IID IID_IContextMenu = ShellGuid(0x000214E4);
const IID IID_IShellPropSheetExt = ShellGuid(0x000214E9);
// Does not follow the common pattern, so it is spelled out.
const IID IID_IShellIconOverlayIdentifier
    = { 0x0C6C4200, 0xC589, 0x11D0, { 0x99, 0x9A, 0x00, 0xC0, 0x4F, 0xD6, 0x55, 0xE1 } };

bool GUID::operator==(const GUID& o) const
{
    return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3 && std::memcmp(Data4, o.Data4, 8) == 0;
}

std::string ResultText(HRESULT hr)
{
    char text[16];
    // The cast shows the negative number as its bit pattern: E_INVALIDARG gives 0x80070057.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

bool GuidFromString(const std::string& text, GUID* out)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-'
        || text[19] != '-' || text[24] != '-')
        return false;
    // Filled in locally, so the caller's GUID stays untouched when a later field is bad. A null
    // out just checks the form.
    GUID g;
    std::uint64_t v = 0;
    if (!ReadHex(text, 1, 8, &v))
        return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(text, 10, 4, &v))
        return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 15, 4, &v))
        return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Start of each byte's two digits; the step from 22 to 25 skips the dash at 24.
    const size_t bytePos[8] = { 20, 22, 25, 27, 29, 31, 33, 35 };
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePos[i], 2, &v))
            return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    if (out)
        *out = g;
    return true;
}

std::string GuidToString(const GUID& g)
{
    // The text has 38 characters and a closing NUL.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
        g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

} // namespace shellext
