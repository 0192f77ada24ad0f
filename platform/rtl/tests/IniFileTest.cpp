/*
 * Checks how IniFile reads and writes settings files by putting known bytes into a temporary
 * folder and comparing what comes back. Reading is tested both through the one-shot IniFile::read,
 * which takes a path for a single lookup, and through an IniFile object, which loads the file when
 * constructed; the two must agree. Writing is tested by comparing the raw bytes of the file
 * afterwards, since line ends, spelling and encoding are part of the result. The static write
 * changes the file at once, whereas edits on an object stay in memory until save and are dropped
 * by reload.
 */
#include "platform/rtl/IniFile.h"

#include "testing/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using rtl::IniFile;
using testing_support::TempDir;

namespace {

// fromStdString decodes UTF-8, so a path handed to IniFile this way must be ASCII or UTF-8.
QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Written files are checked through their bytes and not through IniFile, because a reader that
// forgives case, blanks and line ends would hide a change in any of them.
std::string bytesOf(const std::filesystem::path& p)
{
    return TempDir::readFile(p);
}

// A settings file as a Windows editor leaves it: Windows-1252, CR LF.
const char* const kSample = "; written by hand\r\n"
                            "[Login Settings]\r\n"
                            "ShowLogin = \"true\" \r\n"
                            "Quoted='single'\r\n"
                            "Mixed=\"a'\r\n"
                            "Inner=say \"hi\"\r\n"
                            "Blank=   \r\n"
                            "\tSpaced Key   =  v a l  \r\n"
                            "OnlyQuote=\"\r\n"
                            "TwoQuotes=\"\"x\"\"\r\n"
                            "NoEquals\r\n"
                            "\r\n"
                            "[ database 0 ]\r\n"
                            "DBName=C:\\Daten\\DB.FDB\r\n"
                            "Name=M\xFCller \x80 5\r\n"
                            "[Login Settings]\r\n"
                            "ShowLogin=second\r\n"
                            "Other=x\r\n";

struct ReadCase
{
    const char* section;
    const char* key;
    const char* expected; // UTF-8
};

} // namespace

TEST(IniFile, ReadsByProfileRules)
{
    TempDir t;
    const QString path = q(t.writeFile("a.ini", kSample));
    // "<def>" is passed as the default in the lookups below, so it marks a key that was not found.
    // Blank and NoEquals expect "" instead: a key with no value, or even without an equals sign,
    // still counts as present.
    const ReadCase cases[] = {
        { "login settings", "SHOWLOGIN", "true" }, // case, blanks and quotes
        { "Login Settings", "Quoted", "single" },
        { "Login Settings", "Mixed", "\"a'" }, // quotes that do not pair stay
        { "Login Settings", "Inner", "say \"hi\"" },
        { "Login Settings", "Blank", "" },
        { "Login Settings", "Spaced Key", "v a l" },
        { "  LOGIN SETTINGS ", "  spaced key ", "v a l" },
        { "Login Settings", "OnlyQuote", "\"" },
        { "Login Settings", "TwoQuotes", "\"x\"" }, // only one pair goes
        { "Login Settings", "NoEquals", "" },
        { "Database 0", "dbname", "C:\\Daten\\DB.FDB" },
        { "database 0", "Name", "Müller € 5" }, // Windows-1252 bytes
        { "Login Settings", "Other", "<def>" }, // the first section of a name wins
        { "Login Settings", "; written by hand", "<def>" },
        { "Login Settings", "Missing", "<def>" },
        { "No Such Section", "ShowLogin", "<def>" },
        { "", "ShowLogin", "<def>" },
    };
    // the one-shot read scans the bytes, the object its lines: both by the same rules
    IniFile f(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(IniFile::read(path, c.section, c.key, "<def>"), QString::fromUtf8(c.expected));
        EXPECT_EQ(f.readString(c.section, c.key, "<def>"), QString::fromUtf8(c.expected));
    }
    // The repeated [Login Settings] is listed once, and "[ database 0 ]" loses its inner blanks
    // but keeps its stored case.
    EXPECT_EQ(f.sections(), QStringList({ "Login Settings", "database 0" }));
    // Keys come in file order with their stored spelling, without the blanks around them. "Other"
    // is absent because it stands only in the second section of that name.
    EXPECT_EQ(f.keys("LOGIN SETTINGS"),
        QStringList(
            { "ShowLogin", "Quoted", "Mixed", "Inner", "Blank", "Spaced Key", "OnlyQuote", "TwoQuotes", "NoEquals" }));
    EXPECT_TRUE(f.valueExists("login settings", "blank"));
    EXPECT_FALSE(f.valueExists("login settings", "other"));
    EXPECT_TRUE(f.sectionExists("DATABASE 0"));
}

TEST(IniFile, ReadsEachEncodingAndLineEnd)
{
    // Without a byte-order mark the content decides the encoding. In "a\xC3\r\n" the lead byte C3
    // is followed by a carriage return, which is no valid UTF-8, so the text is read as
    // Windows-1252 and C3 becomes Ã. The literals are split before "e" because a hex escape takes
    // in every hex digit after it: "\x9Fe" would be one number too large for a char.
    const struct
    {
        const char* name;
        const char* bytes;
        const char* expected; // UTF-8
    } cases[] = {
        { "UTF-8 with byte-order mark",
            "\xEF\xBB\xBF[S]\r\nK=Gr\xC3\xB6\xC3\x9F"
            "e",
            "Größe" },
        { "UTF-8, LF",
            "[S]\nK=Gr\xC3\xB6\xC3\x9F"
            "e\n",
            "Größe" },
        { "Windows-1252",
            "[S]\r\nK=Gr\xF6\xDF"
            "e \x80\r\n",
            "Größe €" },
        { "not UTF-8 after all", "[S]\r\nK=a\xC3\r\n", "aÃ" },
        { "an empty first section of the name", "[ s ]\r\n[S]\r\nK=x\r\n", "<def>" },
        { "no line end at all", "[S]\r\nK= last ", "last" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const QString path = q(t.writeFile("a.ini", c.bytes));
        EXPECT_EQ(IniFile::read(path, "S", "k", "<def>"), QString::fromUtf8(c.expected));
        EXPECT_EQ(IniFile(path).readString("S", "k", "<def>"), QString::fromUtf8(c.expected));
    }
}

// the one-shot read goes through the file in blocks of 1 MiB: a line and a UTF-8 sequence
// cut by the end of a block are read whole
TEST(IniFile, ReadsAcrossTheBlocksOfALargeFile)
{
    // Has to equal the block size of the one-shot read. With another size the cuts fall elsewhere
    // and the test passes without reaching the case it is for.
    const size_t block = 1 << 20;
    std::string text = "[S]\r\n";
    // "K=Gr" takes the bytes block - 5 to block - 2 and C3 the byte block - 1, so B6, the second
    // half of the ö, opens the next block.
    const size_t keyLineAt = block - 5; // "K=Gr" before the block ends, "\xC3" its last byte
    // The 3 stands for the semicolon and the CR LF around the filler. With 5 bytes of "[S]\r\n"
    // before it, the filler is 1048576 - 5 - 5 - 3 = 1048563 characters, and the key line starts
    // exactly at keyLineAt.
    text += ';' + std::string(keyLineAt - text.size() - 3, 'x') + "\r\n";
    text += "K=Gr\xC3\xB6\xC3\x9F"
            "e\r\n";
    // The line of y is itself as long as a block, so it must cross a block end. The reader has to
    // remember across it that it is inside [T], and then take a last line that has no line end.
    text += "[T]\r\n" + std::string(block, 'y')
        + "\r\nL=zwei Bl\xC3\xB6"
          "cke weiter";
    TempDir t;
    const QString path = q(t.writeFile("big.ini", text));
    EXPECT_EQ(IniFile::read(path, "S", "K"), QStringLiteral("Größe"));
    EXPECT_EQ(IniFile::read(path, "T", "L"), QStringLiteral("zwei Blöcke weiter"));
    EXPECT_EQ(IniFile(path).readString("S", "K"), QStringLiteral("Größe"));
}

TEST(IniFile, MissingOrUnreadableFileReadsEmpty)
{
    TempDir t;
    EXPECT_EQ(IniFile::read(q(t / "none.ini"), "S", "K"), QString());
    EXPECT_EQ(IniFile::read(q(t / "none.ini"), "S", "K", "d"), QString("d"));
    // A directory exists under the name but cannot be read as a file, which separates "unreadable"
    // from "missing".
    std::filesystem::create_directory(t / "dir.ini");
    EXPECT_EQ(IniFile::read(q(t / "dir.ini"), "S", "K"), QString());
    EXPECT_EQ(IniFile::read(QString(), "S", "K"), QString());
    // the object reads such a file as empty and says whether it could be read
    EXPECT_TRUE(IniFile(q(t / "none.ini")).readable());
    // A missing file counts as readable and empty, a directory does not; the values read are empty
    // in both cases, so only readable() tells them apart.
    EXPECT_FALSE(IniFile(q(t / "dir.ini")).readable());
}

TEST(IniFile, LongValuesComeBackCut)
{
    TempDir t;
    const std::string longValue(3000, 'x');
    // Values are cut to 2047 characters. The quotes must come off before the cut: cutting first
    // would leave an opening quote without its partner and only 2046 x. "exact" sits on the limit
    // and comes back whole.
    const QString path = q(t.writeFile("a.ini",
        "[S]\nplain=" + longValue + "\nquoted=\"" + longValue + "\"\nexact=" + longValue.substr(0, 2047) + "\n"));
    for (const char* key : { "plain", "quoted", "exact" }) {
        SCOPED_TRACE(key);
        EXPECT_EQ(IniFile::read(path, "S", key), QString(2047, u'x'));
    }
}

TEST(IniFile, WriteCreatesFileAndSection)
{
    TempDir t;
    const auto p = t / "new.ini";
    ASSERT_TRUE(IniFile::write(q(p), "Login Settings", "ShowLogin", "true"));
    EXPECT_EQ(bytesOf(p), "[Login Settings]\r\nShowLogin=true\r\n");
    ASSERT_TRUE(IniFile::write(q(p), "Database 0", "DBName", "Müller"));
    // The section is found in spite of its case, so User goes to the end of the existing [Login
    // Settings], ahead of [Database 0], and the header keeps its spelling.
    ASSERT_TRUE(IniFile::write(q(p), "login settings", "User", "a"));
    // The ü is stored as the single byte FC: text that fits Windows-1252 is written in it as long
    // as the file is not UTF-8 already.
    EXPECT_EQ(bytesOf(p), "[Login Settings]\r\nShowLogin=true\r\nUser=a\r\n[Database 0]\r\nDBName=M\xFCller\r\n");
    EXPECT_EQ(IniFile::read(q(p), "DATABASE 0", "dbname"), QString("Müller"));
}

TEST(IniFile, WriteKeepsTheRestOfTheFile)
{
    struct Case
    {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    // Each case gives the whole file before and after one write, so a change outside the target
    // line fails too. A replaced line is rebuilt as "Key=new", losing its blanks, while new lines
    // take over the line end in use, CR LF for an empty file. A CR LF inside a value becomes one
    // blank, which keeps "[B]" from starting a section. The ł does not exist in Windows-1252, so
    // the entire file is converted and the old FC turns into C3 BC.
    const Case cases[] = {
        { "replace in place, keep the stored spelling",
            "; c\r\n[A]\r\nx=1\r\n Key = old \r\ny=2\r\n\r\n[B]\r\nKey=b\r\n", "a", "KEY", "new",
            "; c\r\n[A]\r\nx=1\r\nKey=new\r\ny=2\r\n\r\n[B]\r\nKey=b\r\n" },
        { "new key at the end of its section, before blank lines", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
            "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n" },
        { "new key in the last section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "b", "z", "3",
            "[A]\r\nx=1\r\n[B]\r\ny=2\r\nz=3\r\n" },
        { "new key in an empty section", "[A]\r\n[B]\r\n", "A", "z", "3", "[A]\r\nz=3\r\n[B]\r\n" },
        { "line feeds only stay line feeds", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n" },
        { "no line end at the end of the file", "[A]\nx=1", "A", "x", "2", "[A]\nx=2" },
        { "appending after a last line without line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n" },
        { "new section after a last line without line end", "[A]\r\nx=1", "B", "y", "2",
            "[A]\r\nx=1\r\n[B]\r\ny=2\r\n" },
        { "line breaks in a value stay on one line", "", "A", "x", "1\r\n[B]\ny=2", "[A]\r\nx=1 [B] y=2\r\n" },
        { "UTF-8 file stays UTF-8",
            "[A]\nname=Gr\xC3\xBC\xC3\x9F"
            "e\n",
            "A", "x", "\xC3\xA4",
            "[A]\nname=Gr\xC3\xBC\xC3\x9F"
            "e\nx=\xC3\xA4\n" },
        { "byte-order mark stays", "\xEF\xBB\xBF[A]\n", "A", "x", "1", "\xEF\xBB\xBF[A]\nx=1\n" },
        { "text outside Windows-1252 switches to UTF-8", "[A]\r\nn=M\xFCller\r\n", "A", "x", "\xC5\x82",
            "[A]\r\nn=M\xC3\xBCller\r\nx=\xC5\x82\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const auto p = t.writeFile("a.ini", c.before);
        ASSERT_TRUE(IniFile::write(q(p), QString::fromUtf8(c.section), c.key, QString::fromUtf8(c.value)));
        EXPECT_EQ(bytesOf(p), std::string(c.after));
    }
}

TEST(IniFile, WritesThatCannotSucceedGiveFalse)
{
    TempDir t;
    const auto plain = t.writeFile("plain.txt", "x");
    // tests run as root: a path below a regular file is unwritable for everyone
    EXPECT_FALSE(IniFile::write(q(plain / "a.ini"), "S", "K", "v"));
    EXPECT_FALSE(IniFile::write(q(t / "missing" / "a.ini"), "S", "K", "v")); // folders are not created
    std::filesystem::create_directory(t / "dir.ini");
    EXPECT_FALSE(IniFile::write(q(t / "dir.ini"), "S", "K", "v"));
    const auto p = t / "ok.ini";
    // From here on the names themselves are refused, as they could not be found again: "a=b" would
    // read back as key "a", and a line break would split the entry in two. A line break in a
    // value, by contrast, is replaced and the write succeeds.
    EXPECT_FALSE(IniFile::write(q(p), "", "K", "v"));
    EXPECT_FALSE(IniFile::write(q(p), "S", "  ", "v"));
    EXPECT_FALSE(IniFile::write(q(p), "S", "a=b", "v"));
    EXPECT_FALSE(IniFile::write(q(p), "S]", "K", "v"));
    EXPECT_FALSE(IniFile::write(q(p), "S", "K\nx", "v"));
    // The names are checked before the file is touched, so a refused write does not leave an empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(p));
}

TEST(IniFile, RoundTripUnderTheProfileRules)
{
    TempDir t;
    const QString p = q(t / "a.ini");
    // What comes back may differ from what was written: outer blanks and one matching pair of
    // quotes are lost. Only the first equals sign splits a line, and a semicolon or bracket inside
    // a value has no meaning, so "ä=ö;[x]" survives.
    const struct
    {
        const char* written;
        const char* read;
    } cases[] = { { "plain", "plain" }, { "  blanks  ", "blanks" }, { "\"quoted\"", "quoted" }, { "", "" },
        { "ä=ö;[x]", "ä=ö;[x]" }, { "'a\"", "'a\"" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_TRUE(IniFile::write(p, "S", "K", QString::fromUtf8(c.written)));
        EXPECT_EQ(IniFile::read(p, "s", "k"), QString::fromUtf8(c.read));
    }
}

TEST(IniFile, ObjectEditsAndSaves)
{
    TempDir t;
    const auto p = t.writeFile("Grid.INI", "[View]\r\nColumn0=A\r\nColumn1=B\r\n[Other]\r\nx=1\r\n");
    IniFile f(q(p));
    f.eraseSection("view");
    // The section was just erased, so this creates it anew at the end of the file, behind [Other],
    // and Column1 does not return.
    EXPECT_TRUE(f.writeString("View", "Column0", "B"));
    // Removing the last key leaves the section header in place, which is why "[Other]" still
    // appears in the saved bytes.
    f.deleteKey("other", "X");
    EXPECT_EQ(bytesOf(p), "[View]\r\nColumn0=A\r\nColumn1=B\r\n[Other]\r\nx=1\r\n"); // nothing written yet
    ASSERT_TRUE(f.save());
    EXPECT_EQ(bytesOf(p), "[Other]\r\n[View]\r\nColumn0=B\r\n");
    IniFile again(q(p));
    EXPECT_EQ(again.readString("VIEW", "column0"), QString("B"));
    EXPECT_EQ(again.keys("Other"), QStringList());
    // lines read from the file live on in a moved object and go with a reload
    IniFile moved = std::move(again);
    EXPECT_EQ(moved.readString("view", "COLUMN0"), QString("B"));
    EXPECT_TRUE(moved.writeString("View", "Column1", "C"));
    // Column1 was never saved, so reading the file again discards it.
    EXPECT_TRUE(moved.reload());
    EXPECT_EQ(moved.readString("View", "Column1", "-"), QString("-"));
    EXPECT_EQ(moved.toBytes(), QByteArray("[Other]\r\n[View]\r\nColumn0=B\r\n"));

    // The order matters: while the object loads, nothing exists at the path. Only then does
    // "plain" become a regular file, so the edit in memory goes ahead and the failure shows at
    // save.
    IniFile bad(q(t / "plain" / "x.ini"));
    t.writeFile("plain", "x");
    bad.writeString("S", "K", "V");
    EXPECT_FALSE(bad.save());
}

// An object answers from the file's bytes until its first change and from its lines after it:
// both give the same answers, in Windows-1252 and in UTF-8 (names of more bytes than letters)
TEST(IniFile, AnswersTheSameBeforeAndAfterTheFirstChange)
{
    TempDir t;
    struct Case
    {
        const char* name;
        // The "brackets inside lines" case holds "[Login Settings]" in the middle of a line, where
        // it must not count as a header, and then with blanks around it, where it must.
        std::string bytes;
    } cases[] = {
        { "Windows-1252", kSample },
        { "brackets inside lines",
            "x=[[Login Settings]\r\n  [Login Settings]  \r\nShowLogin=[1]\r\n"
            "NoEquals\r\n[database 0]\r\nName=[x]\r\n" },
        { "UTF-8",
            "[Gr\xC3\xB6\xC3\x9F"
            "e]\nK=\xC3\xA4\n[gr\xC3\x96\xC3\x9F"
            "E]\nK=zweite\n[Login Settings]\nShowLogin=1\n" },
    };
    // The third and fourth names differ only in case, including Ö against ö, so both ways of
    // answering must ignore case beyond ASCII as well.
    const char* const sections[] = { "Login Settings", "database 0",
        "Gr\xC3\xB6\xC3\x9F"
        "e",
        "GR\xC3\x96\xC3\x9F"
        "E",
        "none" };
    const char* const keys[] = { "ShowLogin", "NoEquals", "Name", "K", "Spaced Key", "none" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = t.writeFile("both.ini", c.bytes);
        const IniFile untouched(q(p));
        IniFile changed(q(p));
        // Adding a key and deleting it again moves this object over to its lines without altering
        // the sections under test. The empty section "Added" remains, hence the extra name in the
        // comparison of sections below.
        ASSERT_TRUE(changed.writeString("Added", "k", "v"));
        changed.deleteKey("Added", "k");
        // An object without changes gives back the file byte for byte, odd blanks and line ends
        // included.
        EXPECT_EQ(untouched.toBytes(), QByteArray::fromStdString(c.bytes));
        EXPECT_EQ(untouched.sections() + QStringList { "Added" }, changed.sections());
        for (const char* s : sections) {
            const QString section = QString::fromUtf8(s);
            SCOPED_TRACE(s);
            EXPECT_EQ(untouched.sectionExists(section), changed.sectionExists(section));
            EXPECT_EQ(untouched.keys(section), changed.keys(section));
            for (const char* k : keys) {
                SCOPED_TRACE(k);
                EXPECT_EQ(untouched.valueExists(section, k), changed.valueExists(section, k));
                EXPECT_EQ(untouched.readString(section, k, "<def>"), changed.readString(section, k, "<def>"));
            }
        }
    }
}
