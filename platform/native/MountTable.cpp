/*
 * Turns mountinfo text into a list of mounts and answers questions about it. ReadMountTable picks
 * the source, the process's own table or a named file, and ParseMountTable does the reading. The
 * lookups by device or path read the table again on each call, so they see current mounts.
 */
#include "platform/native/MountTable.h"

#include "platform/winsys/SystemFacts.h"

#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>

namespace native {

namespace {
// mountinfo escapes blanks and some other characters as \ooo
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // For "\040" v goes 0, 4, 32, which is a blank. A backslash without three octal digits
        // after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (int k = 1; k <= 3; ++k) {
                if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7') {
                    ok = false;
                    break;
                }
                v = v * 8 + (s[i + k] - '0');
            }
            if (ok) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}
} // namespace

std::vector<MountEntry> ReadMountTable()
{
    std::istringstream in(winsys::mountInfoText());
    return ParseMountTable(in);
}

std::vector<MountEntry> ReadMountTable(const std::string& file)
{
    if (file.empty())
        return ReadMountTable();
    std::ifstream in(file);
    return ParseMountTable(in);
}

std::vector<MountEntry> ParseMountTable(std::istream& in)
{
    std::vector<MountEntry> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        MountEntry e;
        std::string id, parent, devno, root, point;
        ls >> id >> parent >> devno >> root >> point >> e.options;
        auto colon = devno.find(':');
        // Lines without a numeric major:minor field are skipped.
        if (colon == std::string::npos || colon == 0 || devno.find_first_not_of("0123456789:") != std::string::npos)
            continue;
        e.major = static_cast<unsigned>(std::stoul(devno.substr(0, colon)));
        e.minor = static_cast<unsigned>(std::stoul(devno.substr(colon + 1)));
        e.mountPoint = Unescape(point);
        std::string tok;
        // A varying number of optional fields precedes the lone "-"; the type and source follow
        // it.
        while (ls >> tok && tok != "-") { }
        ls >> e.fsType >> e.source;
        e.source = Unescape(e.source);
        out.push_back(e);
    }
    return out;
}

std::string MountPointOfDevice(dev_t rdev)
{
    for (const auto& e : ReadMountTable())
        if (e.major == major(rdev) && e.minor == minor(rdev))
            return e.mountPoint;
    return {};
}

bool MountEntry::ReadOnly() const
{
    // The added commas make "ro" match only as a whole option, at either end of the list too.
    return ("," + options + ",").find(",ro,") != std::string::npos;
}

bool MountOfPath(const std::string& path, MountEntry& out)
{
    bool found = false;
    size_t best = 0;
    for (auto& e : ReadMountTable()) {
        const std::string& m = e.mountPoint;
        // "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab". The root is tested apart because the
        // character after its slash is not another slash.
        bool prefix
            = m == "/" || (path.compare(0, m.size(), m) == 0 && (path.size() == m.size() || path[m.size()] == '/'));
        // With >= a later mount of equal length replaces the earlier one.
        if (prefix && (!found || m.size() >= best)) {
            // m refers into e, so its size is taken before e is moved from.
            best = m.size();
            out = std::move(e);
            found = true;
        }
    }
    return found;
}

std::string MountPointOfPath(const std::string& path)
{
    MountEntry e;
    return MountOfPath(path, e) ? e.mountPoint : std::string();
}

} // namespace native
