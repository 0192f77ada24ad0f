/*
 * Keeps one error record: a status, four numbers and two extras, the subject and the missing
 * bytes. Set clears the extras, so they have to be added after it. While locked is non-zero the
 * setters change nothing; Reset lifts the lock as well.
 */
#include "gui/src/basement/CErrorInformation.h"

#include <cstdio>

namespace basement {

CErrorInformation& CErrorInformation::GetInstance()
{
    static CErrorInformation instance;
    return instance;
}

CErrorInformation::CErrorInformation()
    : ErrorInformation {}
    , locked(0)
    , textSize(kTextSize)
{
    Reset();
}

void CErrorInformation::Reset()
{
    status = native::STATUS_UNSUCCESSFUL;
    module = -1;
    file = -1;
    line = -1;
    code = -1;
    locked = 0;
    subject.clear();
    missingBytes = 0;
}

CErrorInformation& CErrorInformation::Set(uint32_t st, int32_t mod, int32_t fil, int32_t lin, int32_t cod)
{
    if (locked)
        return *this;
    status = st;
    module = mod;
    file = fil;
    line = lin;
    code = cod;
    subject.clear();
    missingBytes = 0;
    return *this;
}

void CErrorInformation::SetSubject(const std::u16string& name)
{
    if (!locked)
        subject = name;
}

void CErrorInformation::SetMissingBytes(uint64_t bytes)
{
    if (!locked)
        missingBytes = bytes;
}

CErrorInformation& CErrorInformation::SetUnsuccessful(int32_t mod, int32_t fil, int32_t lin, int32_t cod)
{
    return Set(native::STATUS_UNSUCCESSFUL, mod, fil, lin, cod);
}

bool CErrorInformation::IsSet() const
{
    // The status is left out because it reads as a failure even after Reset; one number other than
    // -1 is enough.
    return module != -1 || file != -1 || line != -1 || code != -1;
}

int CErrorInformation::ToString(WCHAR* buffer, uint32_t* size) const
{
    if (!buffer || !size)
        return 0;
    // Too small a buffer gets the needed size back in *size and is not written.
    if (*size < textSize) {
        *size = textSize;
        return 0;
    }
    char text[48];
    // Five fields of 8 hex digits make 40 characters; -1 prints as ffffffff, so a fresh record is
    // c0000001 and 32 times f.
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", status, static_cast<uint32_t>(module),
        static_cast<uint32_t>(file), static_cast<uint32_t>(line), static_cast<uint32_t>(code));
    for (int i = 0; i < 40; ++i)
        buffer[i] = static_cast<WCHAR>(text[i]);
    buffer[40] = 0;
    *size = 40;
    return 1;
}

} // namespace basement
