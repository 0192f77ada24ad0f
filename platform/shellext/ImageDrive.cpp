/*
 * Recognises drive texts by form alone, without asking whether the drive exists, and holds the one
 * probe shared by the process. Setter and getter take the same mutex, and the getter returns a
 * copy, so a caller runs its probe outside the lock even while another thread replaces it.
 */
#include "platform/shellext/ImageDrive.h"

#include <mutex>

namespace shellext {

namespace {
std::mutex g_probeLock;
ImageDriveProbe g_probe;
} // namespace

bool IsDriveText(const std::u16string& text)
{
    if (text.size() != 2 && !(text.size() == 3 && text[2] == u'\\'))
        return false;
    const char16_t c = text[0];
    return text[1] == u':' && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
}

void SetImageDriveProbe(ImageDriveProbe probe)
{
    std::lock_guard<std::mutex> lock(g_probeLock);
    g_probe = std::move(probe);
}

ImageDriveProbe CurrentImageDriveProbe()
{
    std::lock_guard<std::mutex> lock(g_probeLock);
    return g_probe;
}

} // namespace shellext
