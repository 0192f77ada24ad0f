/*
 * Helpers for NT paths and search masks: prefix tests, the conversion of a DOS name to an NT path,
 * deletion by NT path, and the rewriting of a mask into NT wildcards.
 */
#include "gui/src/storage/windows_system/NativeCommon.h"

#include "gui/src/storage/windows_system/CSystemObject.h"

namespace windows_system::detail {

bool StartsWith(const WCHAR* s, const char16_t* prefix)
{
    if (!s)
        return false;
    // When s is shorter than the prefix, its closing zero differs from the prefix character and
    // ends the loop before anything past it is read.
    for (size_t i = 0; prefix[i]; ++i)
        if (s[i] != prefix[i])
            return false;
    return true;
}

bool StartsWith(const CUString& s, const char16_t* prefix)
{
    return StartsWith(s.Buffer, prefix);
}

UNICODE_STRING View(const CUString& s)
{
    return s.AsUnicodeString();
}

void ConvertPath(const WCHAR* name, CUString& out)
{
    std::u16string nt;
    std::u16string in = name ? std::u16string(name) : std::u16string();
    if (native::DosPathNameToNtPathName(in, nt)) {
        out.Assign(nt.c_str());
        return;
    }
    if (!in.empty() && in[0] == u'\\') {
        out.Assign(u"\\Device\\LanmanRedirector");
        out.Append(name);
    } else {
        out.Assign(u"\\??\\");
        out.Append(name);
    }
}

NTSTATUS DeleteObject(CBaseDevice& device, const CUString& ntPath)
{
    // The device is closed first; if that fails, its status is returned and nothing is deleted.
    if (device.IsOpen()) {
        NTSTATUS s = device.Close();
        if (s != native::STATUS_SUCCESS)
            return s;
    }
    if (ntPath.IsEmpty())
        return native::STATUS_SUCCESS;
    UNICODE_STRING name = View(ntPath);
    return native::NtDeleteFile(&name);
}

void MaskToNtPattern(CUString& mask, UNICODE_STRING* out)
{
    if (!out)
        return;
    *out = View(mask);
    if (!mask.Buffer)
        return;
    uint32_t n = mask.GetLengthInChars();
    // Length counts bytes, so 2 cuts the view of *.* down to the single *, and the mask itself
    // stays unchanged.
    if (n == 3 && mask.Buffer[0] == u'*' && mask.Buffer[1] == u'.' && mask.Buffer[2] == u'*') {
        out->Length = 2;
        return;
    }
    WCHAR* b = mask.Buffer;
    for (uint32_t i = 0; i < n; ++i) {
        // The mask is rewritten in place, looking back one character: *.txt becomes <.txt, a.?
        // becomes a"> and a.* becomes a"*.
        if (b[i] == u'.' && i > 0 && b[i - 1] == u'*') {
            b[i - 1] = u'<';
        } else if (b[i] == u'?') {
            b[i] = u'>';
            if (i > 0 && b[i - 1] == u'.')
                b[i - 1] = u'"';
        } else if (b[i] == u'*') {
            if (i > 0 && b[i - 1] == u'.')
                b[i - 1] = u'"';
        }
    }
}

} // namespace windows_system::detail
