/*
 * Drives the registry calls against hive files in the fixture's own folder and checks their
 * results, the text on disk, and what happens when a hive is damaged, refused or changed from
 * outside. Tests make keys through the API and compare with the raw files, which they read without
 * Store. Store's state is static and outlives a test, so the fixture sets the paths before a test
 * and puts changed settings back after it.
 */
#include "platform/registry/Registry.h"
#include "platform/registry/Hive.h"
#include "platform/registry/Store.h"
#include "platform/rtl/Endian.h"
#include "testing/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace registry;
using testing_support::TempDir;

namespace {

// googletest makes a new fixture object for each test, so dir is not shared between them. The
// paths are not put back at the end, as the next SetUp replaces them.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { Store::setPaths(Paths::inFolder((dir / "hives").string())); }
    // Runs after a failed ASSERT too, so a test that stops early does not leave a hive read-only
    // or flushing switched off for the next one.
    void TearDown() override
    {
        Store::setReadOnly(Root::LocalMachine, false);
        Store::setReadOnly(Root::CurrentUser, false);
        Store::setFlushWrites(true);
    }

    // The caller closes the handle. A failure is recorded without ending the test, and null comes
    // back.
    HKEY create(HKEY root, const char16_t* path)
    {
        HKEY k = nullptr;
        DWORD disp = 0;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp), ERROR_SUCCESS);
        return k;
    }
    static LONG setBytes(HKEY k, const char16_t* name, DWORD type, const std::vector<BYTE>& b)
    {
        return RegSetValueExW(k, name, 0, type, b.data(), DWORD(b.size()));
    }
    // Gives the little-endian bytes of a string value: "abc" makes 6 bytes, or 8 with the
    // terminator.
    static std::vector<BYTE> u16bytes(const std::u16string& s, bool terminate)
    {
        std::vector<BYTE> out(s.size() * 2);
        for (size_t i = 0; i < s.size(); ++i)
            rtl::PutLe16(&out[2 * i], s[i]);
        if (terminate) {
            out.push_back(0);
            out.push_back(0);
        }
        return out;
    }
    // Asks for the size first and then reads into a buffer of just that size. For an empty value
    // data() may be null, which makes the second call another size query that succeeds as well.
    static LONG query(HKEY k, const char16_t* name, DWORD& type, std::vector<BYTE>& data)
    {
        DWORD size = 0;
        LONG r = RegQueryValueExW(k, name, nullptr, &type, nullptr, &size);
        if (r != ERROR_SUCCESS)
            return r;
        data.assign(size, 0);
        return RegQueryValueExW(k, name, nullptr, &type, data.data(), &size);
    }
    std::string hiveText(const char* file) { return TempDir::readFile(dir / "hives" / file); }

    TempDir dir;
};

} // namespace

TEST_F(RegistryTest, ValuesKeepTypeAndExactBytes)
{
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Tern\\Paydrel\\HBCI");
    // The cases fall on both sides of the choice between str and hex: OddString has 3 bytes, which
    // are not whole UTF-16 units. Multi gives its length of 13 because the zeros inside would
    // otherwise end the string early. The empty name is the key's default value.
    struct Case
    {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    } cases[] = {
        { u"Log", REG_DWORD, { 1, 0, 0, 0 } },
        { u"NoTerminator", REG_SZ, u16bytes(u"abc", false) },
        { u"Terminated", REG_SZ, u16bytes(u"Größe €", true) },
        { u"Multi", REG_MULTI_SZ, u16bytes(std::u16string(u"*.tmp\0*.swp\0\0", 13), false) },
        { u"OddString", REG_SZ, { 'x', 0, 'y' } },
        { u"Binary", REG_BINARY, { 0, 255, 128, 10 } },
        { u"Empty", REG_BINARY, {} },
        { u"Lone", REG_SZ, u16bytes(std::u16string(1, char16_t(0xD800)), false) },
        { u"Quote\"\\\n", REG_SZ, u16bytes(u"a\"b\\c\nd", false) },
        { u"", REG_SZ, u16bytes(u"default", true) },
        { u"Type99", 99, { 1, 2 } },
    };
    for (const auto& c : cases)
        ASSERT_EQ(setBytes(k, c.name, c.type, c.bytes), ERROR_SUCCESS);
    RegCloseKey(k);

    // a fresh view of the file: rewrite it unchanged elsewhere and read it back through the API
    auto parsed = hiveFromText(hiveText("HKCU.reg"));
    ASSERT_TRUE(parsed);
    // Writing the parsed tree out again must give the same file byte for byte, so neither
    // direction may lose or reorder anything.
    EXPECT_EQ(hiveToText(**parsed), hiveText("HKCU.reg"));

    HKEY r = nullptr;
    // Spelled in other case than at creation, so the lookup has to fold each name of the path.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\tern\\PAYDREL\\hbci", 0, KEY_READ, &r), ERROR_SUCCESS);
    for (const auto& c : cases) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(query(r, c.name, type, data), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.bytes);
    }
    RegCloseKey(r);
}

// Pins the exact file text, so a change of format fails here. Parents get sections of their own, a
// null name is written as @, and 01 comes before FilterImage01 although it was set after it.
TEST_F(RegistryTest, TextFormIsReadable)
{
    HKEY k = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0");
    setBytes(k, nullptr, REG_SZ, u16bytes(u"halvard", false));
    // Created below an opened handle and not a root, so the handle's stored path must be joined
    // with the new name.
    HKEY t = create(k, u"Templates");
    setBytes(t, u"FilterImage01", REG_MULTI_SZ, u16bytes(std::u16string(u"*.tmp\0*.swp\0\0", 13), false));
    setBytes(t, u"01", REG_BINARY, { 2, 0, 0, 0 });
    RegCloseKey(t);
    RegCloseKey(k);
    EXPECT_EQ(hiveText("HKLM.reg"),
        "HALVARD-REGISTRY 1\n"
        "[SOFTWARE]\n"
        "[SOFTWARE\\Kelvo]\n"
        "[SOFTWARE\\Kelvo\\Kelvo Kastervol]\n"
        "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0]\n"
        "@=str(1):\"halvard\"\n"
        "[SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Templates]\n"
        "\"01\"=hex(3):02,00,00,00\n"
        "\"FilterImage01\"=str(7):\"*.tmp\\0*.swp\\0\\0\"\n");
}

TEST_F(RegistryTest, NamesAndEnumeration)
{
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Enum");
    for (const char16_t* n : { u"zeta", u"Alpha", u"beta", u"Ärger" })
        RegCloseKey(create(k, n));
    for (const char16_t* n : { u"b", u"A", u"c" })
        setBytes(k, n, REG_DWORD, { 0, 0, 0, 0 });
    // a second create of the same key in other case opens it and keeps the stored case
    HKEY again = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(k, u"ALPHA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);

    std::vector<std::u16string> keys;
    char16_t buf[64];
    for (DWORD i = 0;; ++i) {
        // Goes in as the buffer size and comes back as the name's length, so it has to be set
        // again on each pass.
        DWORD n = 64;
        LONG r = RegEnumKeyExW(k, i, buf, &n, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        keys.emplace_back(buf, n);
    }
    // Ä sorts after z because folded names compare by character code, not by the rules of a
    // language.
    EXPECT_EQ(keys, (std::vector<std::u16string> { u"Alpha", u"beta", u"zeta", u"Ärger" }));

    std::vector<std::u16string> values;
    for (DWORD i = 0;; ++i) {
        DWORD n = 64;
        LONG r = RegEnumValueW(k, i, buf, &n, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        values.emplace_back(buf, n);
    }
    EXPECT_EQ(values, (std::vector<std::u16string> { u"A", u"b", u"c" }));

    // a name buffer that is too small
    DWORD small = 3;
    // "Alpha" takes 6 characters with its terminator, so 3 are too few.
    EXPECT_EQ(RegEnumKeyExW(k, 0, buf, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ResultsOfFailures)
{
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Fail\\Child");
    RegCloseKey(k);
    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(out, nullptr);

    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Fail", 0, KEY_READ, &ro), ERROR_SUCCESS);
    // KEY_READ (0x20019) lacks the KEY_SET_VALUE bit 0x0002, so the handle's mask refuses the
    // write before Store is asked.
    EXPECT_EQ(setBytes(ro, u"x", REG_DWORD, { 1, 0, 0, 0 }), ERROR_ACCESS_DENIED);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(ro, u"nothing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(ro);

    // data larger than the buffer
    HKEY w = create(HKEY_CURRENT_USER, u"Software\\Fail");
    setBytes(w, u"big", REG_BINARY, { 1, 2, 3, 4, 5 });
    BYTE two[2];
    size = 2;
    EXPECT_EQ(RegQueryValueExW(w, u"big", nullptr, &type, two, &size), ERROR_MORE_DATA);
    // The needed length comes back with the error, so a caller can provide 5 bytes and ask again.
    EXPECT_EQ(size, 5u);

    // a key with sub-keys is not deleted; a leaf is
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Fail"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(w, u"Child"), ERROR_SUCCESS);
    // The parent is still there but the leaf is gone, which must read as a missing key and not as
    // a refusal.
    EXPECT_EQ(RegDeleteKeyW(w, u"Child"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(w, u"big"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(w, u"big"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(w);
}

// Creates through one root and opens through the other, with the last name in other case. The new
// hive has no SOFTWARE\Classes yet, so the create call must make those keys on the way.
TEST_F(RegistryTest, ClassesRootIsMachineSoftwareClasses)
{
    HKEY k = create(HKEY_CLASSES_ROOT, u"Applications\\EXCEL.EXE");
    RegCloseKey(k);
    HKEY m = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Applications\\excel.exe", 0, KEY_READ, &m),
        ERROR_SUCCESS);
    RegCloseKey(m);
}

// Takes a hive through four troubles: marked read-only, a write that fails, a folder that cannot
// be made, and a file that does not parse. Each must answer ERROR_ACCESS_DENIED.
TEST_F(RegistryTest, UnwritableOrDamagedHiveAnswersAccessDenied)
{
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\X");
    Store::setReadOnly(Root::CurrentUser, true);
    EXPECT_EQ(setBytes(k, u"v", REG_DWORD, { 1, 0, 0, 0 }), ERROR_ACCESS_DENIED);
    Store::setReadOnly(Root::CurrentUser, false);

    // a write that fails half-way (the disk is full: files of this process cannot grow past
    // a few bytes) leaves the hive as its file has it
    {
        rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error instead.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = before;
        // Less than the 19 bytes of the header line, so no hive fits. Lowering just the soft limit
        // lets the test raise it again without special rights.
        full.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &full);
        EXPECT_EQ(setBytes(k, u"v", REG_DWORD, { 1, 0, 0, 0 }), ERROR_ACCESS_DENIED);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    // The value had already been put into the tree when the write failed. Store::modify then marks
    // the tree as not loaded, so this query reads the file again and does not find it.
    EXPECT_EQ(query(k, u"v", type, data), ERROR_FILE_NOT_FOUND);
    for (const auto& e : std::filesystem::directory_iterator(dir / "hives")) {
        const std::string name = e.path().filename().string();
        // Among names that begin with "HKCU.reg." just the lock file may remain, so a temporary
        // file left by the failed write is caught here.
        EXPECT_TRUE(name.rfind("HKCU.reg.", 0) != 0 || name == "HKCU.reg.lock") << name << " was left beside the hive";
    }
    // The handle holds a path and no tree node, so it still works after the reload.
    EXPECT_EQ(setBytes(k, u"v", REG_DWORD, { 1, 0, 0, 0 }), ERROR_SUCCESS);
    EXPECT_EQ(query(k, u"v", type, data), ERROR_SUCCESS);
    RegCloseKey(k);

    // a hive in a folder that cannot exist (below a regular file)
    dir.writeFile("plain", "x");
    // plain is a regular file, so no folder can be made below it and the lock file cannot be
    // opened.
    Store::setPaths(Paths::inFolder((dir / "plain" / "hives").string()));
    HKEY n = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &n, nullptr),
        ERROR_ACCESS_DENIED);

    // a damaged file is refused and left as it is
    Store::setPaths(Paths::inFolder((dir / "damaged").string()));
    auto file = dir.writeFile("damaged/HKCU.reg", "not a hive\n");
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &n), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &n, nullptr),
        ERROR_ACCESS_DENIED);
    // Neither call may put an empty hive in place of a file it could not parse.
    EXPECT_EQ(TempDir::readFile(file), "not a hive\n");
}

TEST_F(RegistryTest, ChangesByAnotherProcessAreSeen)
{
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Shared");
    setBytes(k, u"v", REG_DWORD, { 1, 0, 0, 0 });
    // another process replaces the file
    std::string text = hiveText("HKCU.reg");
    auto pos = text.find("01,00,00,00");
    ASSERT_NE(pos, std::string::npos);
    // 11 is the length of "01,00,00,00". The new text holds 5 bytes of data and is 3 characters
    // longer, so the file's size changes too.
    text.replace(pos, 11, "07,00,00,00,08");
    {
        std::ofstream out(dir / "hives" / "HKCU.reg.new", std::ios::binary);
        out << text;
    }
    // Renaming puts a different inode at the hive's path, so the signature no longer matches the
    // cached tree and the next query loads the new file.
    std::filesystem::rename(dir / "hives" / "HKCU.reg.new", dir / "hives" / "HKCU.reg");
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(query(k, u"v", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (std::vector<BYTE> { 7, 0, 0, 0, 8 }));
    RegCloseKey(k);
}

// As root the machine hive is trusted only when its file and folder belong to root and
// nobody else may write them; the user's hive is not judged that way.
TEST_F(RegistryTest, RootRefusesMachineHiveOthersMayChange)
{
    // The owner and mode check applies to an effective uid of 0, and giving a file to another user
    // needs that as well.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    struct Case
    {
        const char* what;
        // Chooses whether owner and mode are set on the hive's folder or on HKLM.reg. The other
        // one stays as Store made it.
        bool onFolder;
        uid_t owner;
        mode_t mode;
        LONG expected;
    };
    // The first row is the control that must succeed. In the others 0664 and 0775 carry the
    // group-write bit, 0646 the one for others, and uid 1 stands for an owner that is not root.
    const Case cases[] = {
        { "root-owned 0644 file", false, 0, 0644, ERROR_SUCCESS },
        { "group-writable file", false, 0, 0664, ERROR_ACCESS_DENIED },
        { "world-writable file", false, 0, 0646, ERROR_ACCESS_DENIED },
        { "file of another user", false, 1, 0644, ERROR_ACCESS_DENIED },
        { "group-writable folder", true, 0, 0775, ERROR_ACCESS_DENIED },
        { "folder of another user", true, 1, 0755, ERROR_ACCESS_DENIED },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case keeps the owner and mode set for one row from affecting the next.
        const auto folder = dir / ("case" + std::to_string(n++));
        Store::setPaths(Paths::inFolder(folder.string()));
        // The hive is made before owner and mode are changed, as the refused rows would not let it
        // be created afterwards.
        HKEY k = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo");
        ASSERT_EQ(setBytes(k, u"v", REG_DWORD, { 1, 0, 0, 0 }), ERROR_SUCCESS);
        RegCloseKey(k);
        const auto target = c.onFolder ? folder : folder / "HKLM.reg";
        ASSERT_EQ(::chown(target.c_str(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        HKEY opened = nullptr;
        // chown and chmod leave size, inode and modification time alone, so the cached tree still
        // counts as current. A refusal here shows that the check does not depend on a reload.
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo", 0, KEY_ALL_ACCESS, &opened), c.expected);
        if (opened)
            RegCloseKey(opened);
        HKEY made = nullptr;
        EXPECT_EQ(RegCreateKeyExW(
                      HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
            c.expected);
        if (made)
            RegCloseKey(made);
        // the user's hive in the same folder stays usable
        HKEY user = nullptr;
        EXPECT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr),
            ERROR_SUCCESS);
        if (user)
            RegCloseKey(user);
    }
}

// Two processes that set 500 values each in one hive lose none of them.
TEST_F(RegistryTest, TwoProcessesLoseNoValue)
{
    constexpr int kValues = 500;
    // the hive is shared through the page cache; a thousand waits for the disk add nothing
    Store::setFlushWrites(false);
    // Made before the fork, so both children find the key and neither has to create it.
    HKEY k = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race");
    RegCloseKey(k);
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        // Each child gets its own copy of Store's state, cached tree included. What keeps one from
        // overwriting the other's values is the lock file and the reload under it.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            HKEY key = nullptr;
            // Starts at 1 when the open fails, so the loop does not run with a null handle.
            int failures = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race", 0, KEY_ALL_ACCESS, &key) != 0;
            for (int i = 0; i < kValues && !failures; ++i) {
                // The child's number comes first, as in 0-17 and 1-17, so the two never set the
                // same name and 1000 distinct values must result.
                const std::string name = std::to_string(c) + "-" + std::to_string(i);
                const std::u16string wide(name.begin(), name.end());
                const DWORD v = DWORD(i);
                failures += RegSetValueExW(key, wide.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != 0;
            }
            ::_exit(failures ? 1 : 0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    // Stops at any result other than success, so a read error shows up as a count that is too low.
    for (;; ++count) {
        char16_t name[64];
        DWORD length = 64;
        if (RegEnumValueW(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
    }
    EXPECT_EQ(count, DWORD(2 * kValues));
    RegCloseKey(key);
}

TEST(RegistryPaths, HalvardFolders)
{
    ::setenv("HALVARD_REGISTRY_DIR", "/srv/reg", 1);
    EXPECT_EQ(Paths::forHalvard().currentUser, "/srv/reg/HKCU.reg");
    EXPECT_EQ(Paths::forHalvard().localMachine, "/srv/reg/HKLM.reg");
    ::unsetenv("HALVARD_REGISTRY_DIR");
    // The machine path does not depend on who runs the test. The user's path does, through uid and
    // HOME, so it is checked above with the variable set.
    EXPECT_EQ(Paths::forHalvard().localMachine, "/var/lib/halvard/registry/HKLM.reg");
}

// a damaged hive text: an overlong backslash must not split a key name, an encoded
// surrogate must not come back as a lone surrogate
TEST(HiveText, MalformedUtf8BecomesReplacementCharacters)
{
    // C1 9C is an overlong form of the backslash 5C, and ED A0 80 encodes the surrogate D800;
    // UTF-8 allows neither. The literal is split before B because the hex escape would otherwise
    // take that letter in as a digit.
    auto parsed = hiveFromText("HALVARD-REGISTRY 1\n"
                               "[A\xC1\x9C"
                               "B]\n"
                               "\"V\"=str(1):\"x\xED\xA0\x80y\"\n");
    ASSERT_TRUE(parsed);
    const Key& root = **parsed;
    ASSERT_EQ(root.subkeys.size(), 1u);
    // Each of the two bad bytes becomes one U+FFFD, and the name stays a single key instead of A
    // with a sub-key B.
    const Key* key = root.find(u"A\uFFFD\uFFFDB");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->subkeys.empty());
    ASSERT_EQ(key->values.count(u"V"), 1u);
    // U+FFFD is FD FF in little-endian order, here three times for the three bytes of the encoded
    // surrogate.
    const std::vector<BYTE> expected = { 'x', 0, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 'y', 0 };
    EXPECT_EQ(key->values.at(u"V").data, expected);
}
