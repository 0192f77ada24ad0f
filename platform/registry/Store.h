#pragma once
// Which files back the registry roots, and the hive files themselves.
#include <functional>
#include <memory>
#include <string>

namespace registry {

struct Key;

enum class Root { LocalMachine, CurrentUser, Users, CurrentConfig };

// The hive files of one program. The program chooses them before its first registry call.
struct Paths
{
    std::string localMachine;
    std::string currentUser;
    std::string users;
    std::string currentConfig;

    // all four hives in one folder: HKLM.reg, HKCU.reg, HKU.reg, HKCC.reg
    static Paths inFolder(const std::string& folder);
    // the disk-imaging suite: /var/lib/halvard/registry/HKLM.reg and registry/users/<uid>.reg
    // for the invoking user when root (PKEXEC_UID / SUDO_UID), ~/.config/halvard/HKCU.reg
    // otherwise; HALVARD_REGISTRY_DIR moves them all into one folder
    static Paths forHalvard();
};

class Store
{
public:
    static void setPaths(const Paths& p);
    static Paths paths();
    // tests: make a hive refuse changes (answers 5) as an unwritable file would
    static void setReadOnly(Root r, bool readOnly);
    // tests with hives in scratch folders: leave each write in the system's cache instead of
    // waiting until it is on the disk (other processes see it all the same)
    static void setFlushWrites(bool flush);

    // Runs fn on the current tree of the hive (reloaded when its file changed).
    // Returns fn's result, or 5 when the hive file cannot be read.
    static long read(Root r, const std::function<long(const Key& root)>& fn);
    // Under the hive's lock: reload, run fn on the tree, write the file when fn answered 0
    // and changed something (fn sets *changed). An unwritable hive answers 5.
    static long modify(Root r, const std::function<long(Key& root, bool* changed)>& fn);
};

} // namespace registry
