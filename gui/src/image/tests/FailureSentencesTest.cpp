// The sentences of the failures a check, restore or creation can end with: every code the
// engine, its pipeline, its reader and writer and the storage record has one, naming the
// file or disk and followed by its code.
#include "gui/src/image/FailureSentences.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageObject.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/ImageOutput.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/TargetPlacement.h"
#include "gui/src/image/format/ImageRecords.h"

#include <gtest/gtest.h>

#include <set>

using namespace image;

namespace {

// Every code the error record can carry out of an image operation: the named codes of the
// foundation, the image format, reader, model, pipeline and target placement, and the
// numbers the units give without a name (unknown kind 109, compression 111 and 112,
// unknown encryption 116, mount service 126, an unknown object 136, not available 149,
// an object not on this system 150).
const std::set<int32_t> kCodes = {
    basement::ErrorSystemCall,
    basement::ErrorNoMemory,
    basement::ErrorInvalidParameter,
    basement::ErrorBufferTooSmall,
    basement::ErrorCancelled,
    basement::ErrorNoOpenParameters,
    basement::ErrorLockVolume,
    basement::ErrorVolumeInUse,
    basement::ErrorRequestRefused,
    CodeForeignPart,
    CodeWrongPassword,
    CodeCompressionMissing,
    CodeBadHeader,
    CodeBadTrailer,
    CodeBadBlock,
    CodeWrongObjectTableType,
    CodeBlockDigest,
    CodePartMissing,
    CodeObjectTableInconsistent,
    CodeBitmapCountMismatch,
    CodeImageObjectIncomplete,
    CodeChecksumMissing,
    kCodeTargetMissing,
    kCodeTargetTooSmall,
    PipelineSystemCall,
    PipelineNoMemory,
    PipelineBadParameter,
    PipelineCancelled,
    PipelineRecordTooLarge,
    PipelineUnknownImageKind,
    PipelineCompressFailed,
    PipelineEncipherFailed,
    PipelineDecipherFailed,
    PipelineOutsideTarget,
    PipelineIndexOutOfStep,
    PipelineHeaderBlock,
    PipelineIndexOrTrailer,
    PipelineObjectShort,
    PipelineObjectTable,
    PipelineBadRecordHeader,
    PipelineNoCounterpart,
    PipelineNoParentBlock,
    PipelineDigestFailed,
    PipelineThreadNotFound,
    PipelineRegionWithoutVolume,
    PipelineThreadNotCreated,
    PipelineSkipNotAligned,
    109,
    111,
    112,
    116,
    126,
    136,
    149,
    150,
};

} // namespace

TEST(FailureSentences, EveryCodeHasASentenceThatNamesItsSubjectAndItsCode)
{
    for (int32_t code : kCodes) {
        SCOPED_TRACE(code);
        const FailureText* text = FindFailureText(code);
        ASSERT_NE(text, nullptr) << "no sentence for code " << code;
        const std::string tail = "(Code " + std::to_string(code) + ")";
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
    struct Case
    {
        const char* what;
        native::NTSTATUS status;
        int32_t code;
        std::u16string subject;
        uint64_t missing;
        std::string sentence;
    };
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
        record.Reset();
        record.Set(c.status, basement::ModuleImage, 1, 1, c.code);
        record.SetSubject(c.subject);
        record.SetMissingBytes(c.missing);
        EXPECT_EQ(FailureSentenceOfRecord(), c.sentence);
    }
    // a new failure forgets the subject of the one before
    basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    record.Set(native::STATUS_UNSUCCESSFUL, basement::ModuleImage, 1, 2, CodeBadBlock);
    EXPECT_TRUE(record.GetSubject().empty());
    EXPECT_EQ(record.GetMissingBytes(), 0u);
    record.Reset();
}
