/*
 * Widens each byte to one UTF-16 unit, right for ASCII only.
 */
#include "gui/src/storage/tests/Tools.h"

namespace storage_test {

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace storage_test
