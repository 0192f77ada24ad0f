/*
 * Drives the merge data writer through its exported calls and checks the bytes that reach the
 * disk. A test opens a file in a temporary directory, writes names, fields and record ends, closes
 * the handle and only then reads the file back, because the close stores the length in the prefix.
 * The part behind the prefix is compared with sequences joined from the constants below. Further
 * tests run an outside reader on the result, force write failures, and pass closed or unknown
 * handles. Some change process-wide settings such as the umask or the file size limit and put them
 * back before checking results.
 */
#include "mergefile/Quorlap.h"
#include "platform/rtl/Endian.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;
using Record = std::vector<std::string>;

// Size of the prefix, and so the offset of the first record. The expected sizes build on it: a
// file with just the names "Name;Ort" has 542 + 10 + 8 + 10 + 12 + 21 = 603 bytes.
constexpr std::size_t kDocumentArea = 542;

// Stands in front of the names text, with kFieldNamesEnd behind it; the two differ only in their
// second byte.
const Bytes kFieldNamesStart = { 0xDE, 0x4E, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x0A, 0x00, 0xDE };
const Bytes kFieldNamesEnd = { 0xDE, 0x4F, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x0A, 0x00, 0xDE };
// Follows the text of a field, even an empty one. Its last byte, 0xCC, is the same one the text
// test expects for a line break inside a field.
const Bytes kEndOfField = { 0xDE, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0xDE, 0xCC };
// Expected behind the record end that the first MRGCreateFieldNames of a file writes. Later record
// ends are followed by kHardPageSecond, and a first names call without names uses up this form
// without writing it.
const Bytes kHardPageFirst = { 0xD0, 0x09, 0x15, 0x00, 0x00, 0x0B, 0x00, 0x09, 0x00, 0x01, 0xB0, 0x04, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x20, 0x15, 0x00, 0xD0 };
const Bytes kHardPageSecond = { 0xD0, 0x09, 0x15, 0x00, 0x00, 0x0B, 0x00, 0x09, 0x00, 0x01, 0x80, 0x07, 0xD0, 0x02,
    0x03, 0x00, 0x01, 0x20, 0x15, 0x00, 0xD0 };

// The parameter goes in low byte first, so 3 becomes 03 00. It is the value the preceding
// MRGCreateFieldNames returned: a names record still carries the older value (0 in a new file),
// and the records after it carry the new one.
Bytes endOfRecord(std::uint16_t parameter)
{
    return { 0xDE, 0x0D, 0x0C, 0x00, 0x00, 0x00, 0x00, static_cast<unsigned char>(parameter),
        static_cast<unsigned char>(parameter >> 8), 0x0C, 0x00, 0xDE };
}

// Takes the left side by value, so a long chain of sums keeps appending to one temporary and
// leaves the constants unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes ascii(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A file that cannot be opened gives an empty vector, so callers that index into the result check
// its size first or know that the file was written.
Bytes readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hex bytes separated by white space; lines starting with '#' are comments.
Bytes loadHex(const fs::path& p)
{
    // A file that cannot be opened leaves the result empty, which the caller notices by the size.
    // A word that is not a hex number makes std::stoul throw and so fails the test.
    std::ifstream in(p);
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            out.push_back(static_cast<unsigned char>(std::stoul(w, nullptr, 16)));
    }
    return out;
}

// A file shorter than the prefix yields an empty vector instead of a range that starts past its
// end. The expected sequences are not empty, so such a file shows up as a mismatch.
Bytes documentArea(const Bytes& file)
{
    return file.size() < kDocumentArea ? Bytes {} : Bytes(file.begin() + kDocumentArea, file.end());
}

std::string hexDiff(const Bytes& got, const Bytes& want)
{
    // Stops at the shorter length when one side is the beginning of the other, and the absent byte
    // is printed as 00. For 01 02 against 01 02 03 it reports sizes 2/3 and offset 2 (got 00, want
    // 03).
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    char buf[160];
    std::snprintf(buf, sizeof buf, "sizes %zu/%zu, first difference at offset %zu (got %02X, want %02X)", got.size(),
        want.size(), i, i < got.size() ? got[i] : 0, i < want.size() ? want[i] : 0);
    return buf;
}

// Writes a whole merge data file the way the mail merge does; returns the close result.
std::int32_t writeDataFile(
    const fs::path& p, std::int32_t flag, const char* names, std::int32_t count, const std::vector<Record>& records)
{
    // A failed open is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a
    // function that returns a value. The run then goes on with handle 0, for which the calls write
    // nothing and the close returns 0.
    const MRGHandle h = MRGInitDataFile(flag, p.c_str());
    EXPECT_NE(h, 0) << p;
    MRGCreateFieldNames(h, names, count);
    for (const Record& r : records) {
        for (const std::string& field : r)
            MRGAddField(h, field.c_str());
        MRGEndRecord(h);
    }
    return MRGCloseDataFile(h);
}

// Windows-1252 to UTF-8 for the expected reader output.
std::string cp1252ToUtf8(const std::string& s)
{
    // Indexed by byte minus 0x80. The zeros mark the bytes Windows-1252 leaves undefined (0x81,
    // 0x8D, 0x8F, 0x90, 0x9D); the reader test handles those five itself and does not send them
    // here.
    static const char32_t high[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
        0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };
    std::string out;
    for (unsigned char c : s) {
        // Outside 0x80 to 0x9F a Windows-1252 byte equals its Unicode code point, so only that
        // range needs the table.
        char32_t u = c;
        if (c >= 0x80 && c < 0xA0)
            u = high[c - 0x80];
        // Up to three bytes are enough, since the largest table value is 0x2122. Byte 0xFC becomes
        // C3 BC, and byte 0x80 becomes U+20AC and then E2 82 AC.
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// Searches PATH in its own order and returns the first match. Empty entries, which a shell would
// read as the current directory, are skipped; an unset PATH falls back to the two usual
// directories.
std::optional<fs::path> findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The command goes through the shell, so the caller has to quote paths and redirect the error
// output itself. The exit status is not looked at; a failing program shows in its lines.
std::vector<std::string> runLines(const std::string& command)
{
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    // The whole output is gathered before it is split, so a line that straddles two reads of 4096
    // bytes stays in one piece.
    std::string all;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        all.append(buf, n);
    ::pclose(pipe);
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(Quorlap, WorkedExampleMatchesGoldenFile)
{
    testing_support::TempDir dir("quorlap");
    const fs::path p = dir / "example.wpd";
    // The golden size follows from the parts: 603 bytes up to the end of the names record, 10 + 11
    // for "Max Muster", 4 + 11 for "Bonn" and 12 + 21 for the record end make 672.
    EXPECT_NE(writeDataFile(p, 2, "Name;Ort", 2, { { "Max Muster", "Bonn" } }), 0);

    const Bytes want = loadHex(testing_support::sourceDir() / "mergefile/tests/data/example.hex");
    ASSERT_EQ(want.size(), 672u) << "golden file not found or damaged";
    const Bytes got = readBytes(p);
    EXPECT_TRUE(got == want) << hexDiff(got, want);
}

TEST(Quorlap, MinorVersionFollowsLowByteOfFlag)
{
    testing_support::TempDir dir("quorlap");
    // 256 and 0x1234500 are non-zero but have a zero low byte, so they must give minor version 0;
    // -1 has the low byte 0xFF and gives 1.
    const struct
    {
        std::int32_t flag;
        unsigned char minor;
    } cases[]
        = { { 0, 0x00 }, { 1, 0x01 }, { 2, 0x01 }, { 255, 0x01 }, { 256, 0x00 }, { 0x1234500, 0x00 }, { -1, 0x01 } };
    for (const auto& c : cases) {
        const fs::path p = dir / ("v" + std::to_string(c.flag) + ".wpd");
        EXPECT_NE(writeDataFile(p, c.flag, "A", 1, {}), 0);
        const Bytes b = readBytes(p);
        ASSERT_GE(b.size(), kDocumentArea);
        EXPECT_EQ(b[11], c.minor) << "flag " << c.flag;
        EXPECT_EQ(b[10], 0x02);
    }
}

TEST(Quorlap, SizeFieldEqualsFileSize)
{
    testing_support::TempDir dir("quorlap");
    // A literal is broken after \xdf where an "e" follows, because the hex escape would take that
    // letter in as a further digit. In "M\xfcller" the next letter is no hex digit, so no break is
    // needed.
    const struct
    {
        const char* name;
        const char* names;
        std::vector<Record> records;
        std::uint32_t expected; // 0: only compare with the file size
    } cases[] = {
        { "names only", "Name;Ort", {}, 542 + 10 + 8 + 10 + 12 + 21 },
        { "one record", "Name;Ort", { { "Max Muster", "Bonn" } }, 672 },
        { "extended characters",
            "Name;Stra\xdf"
            "e",
            { { "M\xfcller",
                  "Hauptstra\xdf"
                  "e 1" },
                { "\xc4rger \x80", "\xd6\xdc\xe4\xf6\xfc" }, { "", "" } },
            0 },
    };
    for (const auto& c : cases) {
        const fs::path p = dir / (std::string(c.name) + ".wpd");
        EXPECT_NE(writeDataFile(p, 2, c.names, 2, c.records), 0) << c.name;
        const Bytes b = readBytes(p);
        ASSERT_GE(b.size(), kDocumentArea) << c.name;
        // The length is stored low byte first at offset 20 and covers the prefix as well as the
        // records.
        EXPECT_EQ(rtl::GetLe32(&b[20]), b.size()) << c.name;
        if (c.expected != 0) {
            EXPECT_EQ(b.size(), c.expected) << c.name;
        }
    }
}

TEST(Quorlap, TextsKeepEverySpaceAsSoftSpaceAndUseExtendedCharacters)
{
    testing_support::TempDir dir("quorlap");
    // An extended character takes four bytes between two 0xF0 marks, so the six characters of
    // "Müller" become nine bytes. The pair "\r\n" counts as one line break, while a lone "\n" or
    // "\r" counts as one each.
    const struct
    {
        const char* text;
        Bytes written;
    } cases[] = {
        { "  a  b ", { 0x80, 0x80, 'a', 0x80, 0x80, 'b', 0x80 } },
        { "M\xfcller", { 'M', 0xF0, 71, 1, 0xF0, 'l', 'l', 'e', 'r' } },
        { "\xe4\xf6\xfc\xc4\xd6\xdc\xdf",
            { 0xF0, 31, 1, 0xF0, 0xF0, 63, 1, 0xF0, 0xF0, 71, 1, 0xF0, 0xF0, 30, 1, 0xF0, 0xF0, 62, 1, 0xF0, 0xF0, 70,
                1, 0xF0, 0xF0, 23, 1, 0xF0 } },
        { "5\x80", { '5', 0xF0, 72, 4, 0xF0 } },
        { "1\xa0kg", { '1', 0x81, 'k', 'g' } }, // no-break space as hard space
        { "a\r\nb\nc\rd", { 'a', 0xCC, 'b', 0xCC, 'c', 0xCC, 'd' } }, // line breaks as hard returns
        { "a\tb\t", // tabs as left tabs
            { 'a', 0xE0, 0x11, 0x0A, 0, 0, 0, 0, 0x0A, 0, 0xE0, 'b', 0xE0, 0x11, 0x0A, 0, 0, 0, 0, 0x0A, 0, 0xE0 } },
        { "", {} },
    };
    for (const auto& c : cases) {
        const fs::path p = dir / "text.wpd";
        const MRGHandle h = MRGInitDataFile(2, p.c_str());
        ASSERT_NE(h, 0);
        // Written without a names record and without MRGEndRecord, so the document area holds
        // nothing but this text and the end-of-field sequence.
        MRGAddField(h, c.text);
        EXPECT_NE(MRGCloseDataFile(h), 0);
        EXPECT_EQ(documentArea(readBytes(p)), c.written + kEndOfField) << "text " << c.text;
    }
}

TEST(Quorlap, FieldNamesSwitchHardPageAndRecordParameter)
{
    testing_support::TempDir dir("quorlap");
    const fs::path p = dir / "twice.wpd";
    MRGHandle h = MRGInitDataFile(2, p.c_str());
    ASSERT_NE(h, 0);
    EXPECT_EQ(MRGCreateFieldNames(h, "A;B", 2), 3);
    EXPECT_EQ(MRGCreateFieldNames(h, "C", 1), 2);
    MRGEndRecord(h);
    EXPECT_NE(MRGCloseDataFile(h), 0);
    // The parameters run 0, 3, 2. The first names record still has the start value, the second has
    // the 3 from "A;B", and the closing record has the 2 from "C". Only the first of the three
    // record ends gets the first hard-page form.
    EXPECT_EQ(documentArea(readBytes(p)),
        kFieldNamesStart + ascii("A;B") + kFieldNamesEnd + endOfRecord(0) + kHardPageFirst + kFieldNamesStart
            + ascii("C") + kFieldNamesEnd + endOfRecord(3) + kHardPageSecond + endOfRecord(2) + kHardPageSecond);

    // the count wraps in 16 bits
    h = MRGInitDataFile(2, p.c_str());
    ASSERT_NE(h, 0);
    // 65535 + 1 is 65536, whose low 16 bits are 0; the following record end must carry that 0 too,
    // not just the return value.
    EXPECT_EQ(MRGCreateFieldNames(h, "A", 65535), 0);
    MRGEndRecord(h);
    EXPECT_NE(MRGCloseDataFile(h), 0);
    // a new file starts over with the first hard-page form
    EXPECT_EQ(documentArea(readBytes(p)),
        kFieldNamesStart + ascii("A") + kFieldNamesEnd + endOfRecord(0) + kHardPageFirst + endOfRecord(0)
            + kHardPageSecond);
}

TEST(Quorlap, MissingHandleOrTextWritesNothing)
{
    testing_support::TempDir dir("quorlap");
    EXPECT_EQ(MRGInitDataFile(2, nullptr), 0);
    EXPECT_EQ(MRGInitDataFile(2, ""), 0);
    EXPECT_EQ(MRGCloseDataFile(0), 0);
    MRGAddField(0, "x");
    MRGEndRecord(0);
    // The return value is 1 whether or not the handle belongs to an open file, so it cannot serve
    // as an error check.
    EXPECT_EQ(MRGAddMergeCode(0, 7), 1);

    const fs::path p = dir / "missing.wpd";
    const MRGHandle h = MRGInitDataFile(0, p.c_str());
    ASSERT_NE(h, 0);
    // A null text writes nothing at all, whereas an empty text still writes the end-of-field
    // sequence.
    MRGAddField(h, nullptr);
    // no names: nothing written, but the record parameter and hard-page form still switch
    EXPECT_EQ(MRGCreateFieldNames(h, nullptr, 4), 5);
    // Even with handle 0 the call sets the record parameter, since that state belongs to the
    // process and not to a handle. The record end of the open file therefore carries 7 and not the
    // 5 set just before.
    EXPECT_EQ(MRGCreateFieldNames(0, "A", 6), 7);
    MRGEndRecord(h);
    EXPECT_NE(MRGCloseDataFile(h), 0);
    const Bytes b = readBytes(p);
    EXPECT_EQ(documentArea(b), endOfRecord(7) + kHardPageSecond);
    EXPECT_EQ(rtl::GetLe32(&b[20]), b.size());
}

TEST(Quorlap, MergeCodeTakesLowByte)
{
    testing_support::TempDir dir("quorlap");
    const fs::path p = dir / "code.wpd";
    const MRGHandle h = MRGInitDataFile(2, p.c_str());
    ASSERT_NE(h, 0);
    // Only 0x78 of 0x12345678 reaches the file. The code 0x0D below gives the ten-byte form
    // without a parameter, unlike the twelve bytes MRGEndRecord writes for the same code.
    EXPECT_EQ(MRGAddMergeCode(h, 0x12345678), 1);
    EXPECT_EQ(MRGAddMergeCode(h, 0x0D), 1);
    EXPECT_NE(MRGCloseDataFile(h), 0);
    EXPECT_EQ(documentArea(readBytes(p)),
        (Bytes { 0xDE, 0x78, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0xDE, 0xDE, 0x0D, 0x0A, 0x00, 0x00, 0x00, 0x00,
            0x0A, 0x00, 0xDE }));
}

TEST(Quorlap, OutsideReaderShowsFieldValues)
{
    const auto wpd2text = findProgram("wpd2text");
    if (!wpd2text)
        GTEST_SKIP() << "wpd2text is not installed (Debian package libwpd-tools)";

    // every Windows-1252 character above 0x7F
    std::string all;
    // Counts in an int because an unsigned char could not exceed 0xFF and the loop would not end.
    for (int c = 0x80; c <= 0xFF; ++c)
        all.push_back(static_cast<char>(c));

    testing_support::TempDir dir("quorlap");
    const fs::path p = dir / "reader.wpd";
    EXPECT_NE(writeDataFile(p, 2, "Name;Ort;Zeichen", 3,
                  { { "Max M\xfcller",
                        "Stra\xdf"
                        "e  12",
                        "12,50 \x80\tnetto" },
                      { "\xc4nne \xd6rtel", "K\xf6ln", all } }),
        0);

    // WordPerfect has no code of its own for a few of them: undefined bytes become "?", the
    // broken bar "|", and the spacing diacritics are WordPerfect's own diacritic characters,
    // which the reader shows as combining marks
    std::string expectedAll;
    for (unsigned char c : all) {
        switch (c) {
        case 0x81:
        case 0x8D:
        case 0x8F:
        case 0x90:
        case 0x9D:
            expectedAll += "?";
            break;
        case 0xA6:
            expectedAll += "|";
            break;
        case 0xAF:
            expectedAll += "\xcc\x84";
            break;
        case 0xB4:
            expectedAll += "\xcc\x81";
            break;
        case 0xB8:
            expectedAll += "\xcc\xa7";
            break;
        default:
            expectedAll += cp1252ToUtf8(std::string(1, static_cast<char>(c)));
        }
    }

    const std::vector<std::string> want = {
        "Name;Ort;Zeichen",
        "Max Müller",
        "Straße  12",
        "12,50 €\tnetto", // a tab stays a tab
        "Änne Örtel",
        "Köln",
        expectedAll,
    };
    // Error output is merged into the lines, so a complaint from the reader fails the comparison
    // instead of getting lost. The quotes keep paths with spaces together.
    const std::vector<std::string> got = runLines("'" + wpd2text->string() + "' '" + p.string() + "' 2>&1");
    EXPECT_EQ(got, want);
}

TEST(Quorlap, FailedWriteMakesCloseReportFailure)
{
    // a device that is always full
    if (::access("/dev/full", W_OK) == 0) {
        // The device opens without error and refuses data only when it is written, so the handle
        // is valid and the failure has to surface at the close.
        const MRGHandle h = MRGInitDataFile(2, "/dev/full");
        ASSERT_NE(h, 0);
        MRGCreateFieldNames(h, "Name", 1);
        MRGAddField(h, "Max");
        MRGEndRecord(h);
        EXPECT_EQ(MRGCloseDataFile(h), 0);
    }

    // a place where no file can be created: below a regular file
    testing_support::TempDir dir("quorlap");
    // The path leads through a regular file, so the open itself fails. The calls that follow check
    // that a host which ignores the 0 does no harm.
    const fs::path plain = dir.writeFile("plain", "x");
    const MRGHandle h = MRGInitDataFile(2, (plain / "data.wpd").c_str());
    EXPECT_EQ(h, 0);
    MRGCreateFieldNames(h, "Name", 1);
    MRGAddField(h, "Max");
    MRGEndRecord(h);
    EXPECT_EQ(MRGCloseDataFile(h), 0);

    // a file that cannot grow past 600 bytes: the prefix goes through, later records fail,
    // and the length at offset 20 can still be written at close
    {
        struct rlimit oldLimit
        {
        };
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
        struct rlimit small = oldLimit;
        // Only the soft limit is lowered, because an unprivileged process can raise that again up
        // to the hard limit. The names record alone would end at byte 603, so writing already
        // fails before the first data record.
        small.rlim_cur = 600;
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error that the library can report.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked only after the limit and the handler are restored, so
        // later output of the test run is not cut off.
        const std::int32_t closed = writeDataFile(
            dir / "limited.wpd", 2, "Name;Ort", 2, { { "Max Muster", "Bonn" }, { "Erika", "K\xf6ln" } });
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(fs::file_size(dir / "limited.wpd"), 600u);
    }

    // the next file after a failed one is fine again
    EXPECT_NE(writeDataFile(dir / "after.wpd", 2, "Name", 1, { { "Max" } }), 0);
}

TEST(Quorlap, ReplacesFileWithNormalPermissions)
{
    testing_support::TempDir dir("quorlap");
    // Much longer than the new file, so remains of the old content would show in the comparison
    // with the fresh one.
    const fs::path p = dir.writeFile("old.wpd", std::string(5000, 'x'));
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);

    // A file created with mode 0666 under umask 022 ends up as 0644. Setting the umask here keeps
    // the expected mode independent of the environment.
    const mode_t old = ::umask(022);
    const fs::path fresh = dir / "fresh.wpd";
    const std::int32_t freshClosed = writeDataFile(fresh, 2, "Name", 1, { { "Max" } });
    ::umask(old);
    EXPECT_NE(freshClosed, 0);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // an existing file is replaced, not overwritten in part
    EXPECT_NE(writeDataFile(p, 2, "Name", 1, { { "Max" } }), 0);
    const Bytes b = readBytes(p);
    EXPECT_EQ(b, readBytes(fresh));
    EXPECT_EQ(rtl::GetLe32(&b[20]), b.size());
}

// After a close the host may get the same descriptor for a file of its own; the stale handle
// must neither write into that file nor close it.
TEST(Quorlap, ClosedOrUnknownHandleIsRefused)
{
    testing_support::TempDir dir("quorlap");
    const fs::path first = dir / "first.wpd";
    const MRGHandle h = MRGInitDataFile(2, first.c_str());
    ASSERT_NE(h, 0);
    EXPECT_NE(MRGCloseDataFile(h), 0);
    const Bytes written = readBytes(first);

    const fs::path host = dir / "host.txt";
    // POSIX hands out the lowest free descriptor, so this is likely the number the library has
    // just released. It is opened before the second data file to take that number first.
    const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);

    const MRGHandle second = MRGInitDataFile(2, (dir / "second.wpd").c_str());
    ASSERT_NE(second, 0);
    EXPECT_NE(second, h) << "a handle was handed out twice";

    // Covers a closed handle, a raw descriptor number, a value next to a live handle, and -1. The
    // return values of 2 and 1 come from the arguments alone; only the close tells that the handle
    // was refused.
    for (const MRGHandle stale : { h, static_cast<MRGHandle>(fd), second + 1, static_cast<MRGHandle>(-1) }) {
        EXPECT_EQ(MRGCreateFieldNames(stale, "Name", 1), 2);
        MRGAddField(stale, "Max");
        MRGEndRecord(stale);
        EXPECT_EQ(MRGAddMergeCode(stale, 7), 1);
        EXPECT_EQ(MRGCloseDataFile(stale), 0) << stale;
    }
    EXPECT_EQ(fs::file_size(host), 0u);
    // Writing through the descriptor shows that it is still open; the size check before it shows
    // that nothing was written into the file.
    EXPECT_EQ(::write(fd, "ok", 2), 2) << "the host's file was closed by a stale handle";
    EXPECT_EQ(::close(fd), 0);
    EXPECT_EQ(readBytes(first), written);

    // the open file goes on undisturbed
    MRGAddField(second, "Max");
    // The first close succeeds and the second returns 0, so a handle loses its validity with its
    // first close.
    EXPECT_NE(MRGCloseDataFile(second), 0);
    EXPECT_EQ(MRGCloseDataFile(second), 0);
}
