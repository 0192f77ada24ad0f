// The sentences of the failures a check, restore or creation can end with: every code the
// engine, its pipeline, its reader and writer and the storage record (as their sources give
// them) has one, naming the file or disk and followed by its code.
#include "gui/src/image/FailureSentences.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageObject.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/ImageOutput.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/TargetPlacement.h"
#include "gui/src/image/format/ImageRecords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace image;

namespace {

namespace fs = std::filesystem;

// The cast comes first because std::isalnum is undefined for negative values, and a plain char may
// be negative for a byte of a UTF-8 umlaut in the source text.
bool IsWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// the number at 'at' after blanks; -1 when there is none
int64_t NumberAt(const std::string& text, size_t at)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const size_t begin = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    // At most nine digits are accepted, so the value fits int32_t: 999999999 is below 2147483647.
    // Ten or more digits, a sign or a name give -1, which the caller's add drops.
    return at > begin && at - begin < 10 ? std::stoll(text.substr(begin, at - begin)) : -1;
}

// Every code the error record can be given in a unit of the engine, its format, pipeline
// and storage, read from the units' own text: the members of the enumerations of codes
// ("enum ...Code... : int32_t"), the constants of codes ("constexpr int32_t Code..., kCode...,
// kError... = N") and the numbers recorded as they stand ("__LINE__, N)").
std::map<int32_t, std::string> CodesOfTheSources(const fs::path& root)
{
    // Keyed by code, so the test visits each code once, in rising order, however many units use
    // it.
    std::map<int32_t, std::string> codes;
    for (const char* folder : { "gui/src/image", "gui/src/basement", "gui/src/storage" }) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string path = entry.path().generic_string();
            const std::string ext = entry.path().extension().string();
            // Test folders are left out, so a number that merely appears in a test does not come
            // to demand a sentence.
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp") || path.find("/tests/") != std::string::npos
                || path.find("/testing/") != std::string::npos)
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string where = entry.path().lexically_relative(root).generic_string();
            // try_emplace keeps the place where a code was met first; a later use of the same
            // number changes nothing. The place serves the failure messages, so it does not matter
            // that the order of the directory walk is unspecified.
            auto add = [&](int64_t code, const std::string& name) {
                if (code >= 0)
                    codes.try_emplace(static_cast<int32_t>(code), where + ": " + name);
            };
            for (size_t at = text.find("enum "); at != std::string::npos; at = text.find("enum ", at + 1)) {
                const size_t open = text.find('{', at), colon = text.find(':', at);
                const std::string head = text.substr(at, open == std::string::npos ? 0 : open - at);
                // The head is the text between "enum" and the brace. A colon past the brace, or
                // none at all (npos is larger than any position), means no underlying type was
                // given, so the enumeration is passed over.
                if (open == std::string::npos || colon > open || head.find("Code") == std::string::npos
                    || head.find("int32_t") == std::string::npos)
                    continue;
                // The body ends at the first closing brace. Members are found by their '=', so an
                // enumerator that takes its value by counting on from the one before is not
                // collected.
                const std::string body = text.substr(open + 1, text.find('}', open) - open - 1);
                for (size_t eq = body.find('='); eq != std::string::npos; eq = body.find('=', eq + 1)) {
                    // Walks backwards from the '=': first over blanks to the end of the name (b),
                    // then over word characters to its start (a). With "CodeX = 7" this yields the
                    // name "CodeX", and NumberAt reads the 7 behind the '='.
                    size_t b = eq;
                    while (b > 0 && std::isspace(static_cast<unsigned char>(body[b - 1])))
                        --b;
                    size_t a = b;
                    while (a > 0 && IsWordCharacter(body[a - 1]))
                        --a;
                    add(NumberAt(body, eq + 1), body.substr(a, b - a));
                }
            }
            const std::string constant = "constexpr int32_t ";
            for (size_t at = text.find(constant); at != std::string::npos; at = text.find(constant, at + 1)) {
                size_t b = at + constant.size(), e = b;
                while (e < text.size() && IsWordCharacter(text[e]))
                    ++e;
                const std::string name = text.substr(b, e - b);
                // rfind with position 0 tests for a prefix. kErrorNone is excluded by name, so it
                // needs no sentence.
                const bool isCode = name.rfind("Code", 0) == 0 || name.rfind("kCode", 0) == 0
                    || (name.rfind("kError", 0) == 0 && name != "kErrorNone");
                while (e < text.size() && text[e] == ' ')
                    ++e;
                // The '=' must follow the name directly or after spaces, so a constexpr function
                // whose name begins with "Code" is not mistaken for a constant.
                if (isCode && e < text.size() && text[e] == '=')
                    add(NumberAt(text, e + 1), name);
            }
            for (size_t at = text.find("__LINE__"); at != std::string::npos; at = text.find("__LINE__", at + 1)) {
                // 8 is the length of "__LINE__". From there the scan wants a comma, a number and a
                // closing parenthesis, with blanks allowed between them.
                size_t c = at + 8;
                while (c < text.size() && std::isspace(static_cast<unsigned char>(text[c])))
                    ++c;
                if (c >= text.size() || text[c] != ',')
                    continue;
                size_t e = c + 1;
                while (e < text.size() && std::isspace(static_cast<unsigned char>(text[e])))
                    ++e;
                size_t d = e;
                while (d < text.size() && std::isdigit(static_cast<unsigned char>(text[d])))
                    ++d;
                size_t close = d;
                while (close < text.size() && std::isspace(static_cast<unsigned char>(text[close])))
                    ++close;
                // Without the closing parenthesis the number might be an argument in the middle or
                // the start of an expression. A named code in this place has no digits here (d ==
                // e) and is left to the two searches above.
                if (d > e && close < text.size() && text[close] == ')')
                    add(NumberAt(text, e), "a number recorded as it stands");
            }
        }
    }
    return codes;
}

} // namespace

// Ties the table of sentences to the sources: a code added there without a sentence fails here.
// The known codes are looked up first because the loop over the codes would pass without checking
// anything if the scan found none.
TEST(FailureSentences, EveryCodeHasASentenceThatNamesItsSubjectAndItsCode)
{
    const char* root = std::getenv("HALVARD_SOURCE_DIR");
    ASSERT_TRUE(root && *root) << "HALVARD_SOURCE_DIR names the sources";
    const std::map<int32_t, std::string> codes = CodesOfTheSources(root);
    // the reading found the codes of each family: the foundation's, the format's, the
    // reader's, the model's, the image writer's, the pipeline's and the target's
    for (int32_t named : { int32_t { basement::ErrorRequestRefused }, int32_t { CodeBadTrailer },
             int32_t { CodePartMissing }, int32_t { CodeImageObjectIncomplete }, CodeChecksumMissing,
             int32_t { PipelineSkipNotAligned }, kCodeTargetTooSmall })
        EXPECT_EQ(codes.count(named), 1u) << "code " << named << " was not found in the sources";
    for (const auto& [code, where] : codes) {
        SCOPED_TRACE(where);
        const FailureText* text = FindFailureText(code);
        // ASSERT leaves the test at the first code without a sentence, so further gaps show up
        // after that one is filled.
        ASSERT_NE(text, nullptr) << "no sentence for code " << code << " (" << where << ")";
        const std::string tail = "(Code " + std::to_string(code) + ")";
        // Each code is tried with a subject and 4096 missing bytes, then with neither. Both forms
        // must carry the code, and neither may show a '%', as a placeholder left unfilled would.
        const std::string named = FailureSentence(native::STATUS_UNSUCCESSFUL, code, u"sp(2).kzi", 4096);
        EXPECT_NE(named.find("sp(2).kzi"), std::string::npos) << named;
        EXPECT_NE(named.find(tail), std::string::npos) << named;
        const std::string plain = FailureSentence(native::STATUS_UNSUCCESSFUL, code, u"", 0);
        EXPECT_NE(plain.find(tail), std::string::npos) << plain;
        for (const std::string& s : { named, plain })
            EXPECT_EQ(s.find('%'), std::string::npos) << s;
    }
    // the table is sorted, one entry a code
    for (size_t i = 1; i < FailureTexts().size(); ++i)
        EXPECT_LT(FailureTexts()[i - 1].code, FailureTexts()[i].code);
}

TEST(FailureSentences, TheSentencesOfTheRecord)
{
    // missing is in bytes, while the sentence shows it rounded to a unit: 9ull << 20 is 9437184
    // bytes and reads "9 MiB".
    struct Case
    {
        const char* what;
        native::NTSTATUS status;
        int32_t code;
        std::u16string subject;
        uint64_t missing;
        std::string sentence;
    };
    // The cases fix how a sentence is chosen: the code decides it, a failed system call is worded
    // by its status, and code -1 falls back to a general sentence that ends with the status in
    // hexadecimal instead of a code.
    const Case cases[] = {
        { "a truncated part of a split image", native::STATUS_UNSUCCESSFUL, CodeBadTrailer, u"sp(2).kzi", 0,
            "Die Datei sp(2).kzi des Images ist abgeschnitten oder an ihrem Ende beschädigt. (Code 123)" },
        { "a part not found", native::STATUS_UNSUCCESSFUL, CodePartMissing, u"sp(2).kzi", 0,
            "sp(2).kzi wurde nicht gefunden oder konnte nicht gelesen werden. (Code 119)" },
        { "another image under a chain file's name", native::STATUS_UNSUCCESSFUL, CodeForeignPart, u"inc1.kzi", 0,
            "Die Datei inc1.kzi gehört nicht zu diesem Image. (Code 110)" },
        { "a disk too small", native::STATUS_INVALID_PARAMETER, kCodeTargetTooSmall, u"Festplatte 2 (d1.img, 720 MiB)",
            9ull << 20, "Das Ziel Festplatte 2 (d1.img, 720 MiB) ist zu klein: es fehlen 9 MiB. (Code 144)" },
        { "a disk too small, the amount not known", native::STATUS_INVALID_PARAMETER, kCodeTargetTooSmall, u"", 0,
            "Das Ziel ist zu klein. (Code 144)" },
        { "a failed system call by its status", native::STATUS_ACCESS_DENIED, basement::ErrorSystemCall, u"d1.img", 0,
            "Der Zugriff auf d1.img wurde verweigert. (Code 2)" },
        { "a status without a code", native::STATUS_DISK_FULL, -1, u"", 0,
            "Der Vorgang ist fehlgeschlagen. (Status 0xC000007F)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
        // The record is one instance for the whole program, so each case starts by emptying what
        // the case before left in it.
        record.Reset();
        record.Set(c.status, basement::ModuleImage, 1, 1, c.code);
        // Subject and missing bytes are set after the failure they belong to; the end of this test
        // expects both to be empty after a new Set.
        record.SetSubject(c.subject);
        record.SetMissingBytes(c.missing);
        EXPECT_EQ(FailureSentenceOfRecord(), c.sentence);
    }
    // a new failure forgets the subject of the one before
    basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    record.Set(native::STATUS_UNSUCCESSFUL, basement::ModuleImage, 1, 2, CodeBadBlock);
    EXPECT_TRUE(record.GetSubject().empty());
    EXPECT_EQ(record.GetMissingBytes(), 0u);
    // Leaves no failure behind in the shared record for tests that run later in the same program.
    record.Reset();
}
