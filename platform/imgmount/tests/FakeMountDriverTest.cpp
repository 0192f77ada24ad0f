/*
 * Exercises the fake mount driver through the native calls a client makes: opening the control
 * device, registering disks and releasing them in two steps. A helper holds one handle and turns
 * encoded requests and answers into plain values, while the tests look at the driver's own disks,
 * requests and handle counts from the other side. A driver has to exist before the helper is
 * constructed, because the helper opens the device at once and keeps the status for the test to
 * check.
 */
#include "platform/imgmount/FakeMountDriver.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "platform/rtl/Endian.h"

#include <gtest/gtest.h>

using namespace imgmount;
using native::NTSTATUS;

namespace {

// the control device, opened as the engine's driver client opens it
struct Control
{
    native::HANDLE h = nullptr;
    NTSTATUS opened;

    Control()
    {
        std::u16string name = kControlDeviceName;
        native::UNICODE_STRING text {};
        text.Buffer = name.data();
        text.Length = text.MaximumLength = static_cast<uint16_t>(name.size() * 2);
        native::IO_STATUS_BLOCK iosb {};
        opened = native::NtOpenFile(&h, 0xC0100000, &text, &iosb, 3, 0x60);
    }
    // A refused open leaves h null, with nothing to close, so a temporary Control can serve just
    // to read its opened status.
    ~Control()
    {
        if (h)
            native::NtClose(h);
    }
    // The size of out on entry is the room offered for the answer; on return it is cut to the
    // bytes reported. A caller using the same vector again has to resize it first.
    NTSTATUS Send(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        native::IO_STATUS_BLOCK iosb {};
        const NTSTATUS s = native::NtDeviceIoControlFile(
            h, &iosb, code, in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size()));
        out.resize(iosb.Information);
        return s;
    }
    // The header's drive, volume and letter are filled into the request after it is encoded. On a
    // failing status given keeps its old values, so a test should read it only after success.
    NTSTATUS Register(uint32_t drive, uint32_t volume, uint16_t letter, RegisterAnswer* given = nullptr)
    {
        std::vector<uint8_t> request;
        EncodeRegisterRequest(kDriverSignature, { { { u"/img/b.kzi", u"/img/b.k01" }, u"pw" } }, request);
        FillRegisterHeader(request, drive, volume, letter);
        std::vector<uint8_t> answer(kRegisterAnswerSize);
        const NTSTATUS s = Send(kRegisterCode, request, answer);
        if (given && s == native::STATUS_SUCCESS) {
            EXPECT_TRUE(DecodeRegisterAnswer(answer.data(), answer.size(), *given));
        }
        return s;
    }
    // both release steps; the token as the first step gave it
    NTSTATUS Release(uint32_t disk, NTSTATUS* first = nullptr, uint32_t tokenChange = 0)
    {
        std::vector<uint8_t> answer(kQueryReleaseAnswerSize);
        std::vector<uint8_t> number(4);
        rtl::PutLe32(number.data(), disk);
        const NTSTATUS s = Send(kQueryReleaseCode, number, answer);
        if (first)
            *first = s;
        QueryReleaseAnswer query;
        // Whether to go on depends on the answer, not on the status: a warning that brings a token
        // leads to the second step, while an answer that cannot be decoded ends here with the
        // first step's status.
        if (!DecodeQueryReleaseAnswer(answer.data(), answer.size(), query))
            return s;
        std::vector<uint8_t> none;
        // A tokenChange of 0 sends the token unchanged; 1 flips its lowest bit, which gives a
        // wrong token whatever its value, for example 7 in place of 6.
        return Send(kReleaseCode, EncodeReleaseInput({ disk, query.token ^ tokenChange }), none);
    }
};

} // namespace

TEST(FakeMountDriver, RegistersAndReleasesVirtualDisks)
{
    FakeMountDriver driver;
    {
        // The inner scope closes this handle before the counts at the end are checked.
        Control control;
        ASSERT_EQ(control.opened, native::STATUS_SUCCESS);
        RegisterAnswer given;
        ASSERT_EQ(control.Register(3, 5, u'E', &given), native::STATUS_SUCCESS);
        EXPECT_EQ(given.diskNumber, 1u);
        EXPECT_EQ(given.letter, uint32_t(u'E'));
        ASSERT_EQ(control.Register(3, 0, kWholeDriveLetter, &given), native::STATUS_SUCCESS);
        EXPECT_EQ(given.diskNumber, 2u);
        EXPECT_EQ(given.letter, 0u);

        // the disk as the service received it
        const auto disks = driver.Disks();
        ASSERT_EQ(disks.size(), 2u);
        EXPECT_EQ(disks[0].volumeId, 5u);
        ASSERT_EQ(disks[0].entries.size(), 1u);
        EXPECT_EQ(disks[0].entries[0].files, (std::vector<std::u16string> { u"/img/b.kzi", u"/img/b.k01" }));
        EXPECT_EQ(disks[0].entries[0].password, u"pw");

        // a letter in use, by a disk or another volume, registers nothing
        EXPECT_EQ(control.Register(3, 6, u'E'), native::STATUS_OBJECT_NAME_COLLISION);
        // Marks F as used by something other than a registered disk, while E above is held by disk
        // 1.
        driver.TakeLetter(u'F');
        EXPECT_EQ(control.Register(3, 6, u'F'), native::STATUS_OBJECT_NAME_COLLISION);
        EXPECT_EQ(driver.Disks().size(), 2u);

        // releasing: a wrong token leaves the disk, the first step's warning still gives the token
        EXPECT_EQ(control.Release(1, nullptr, 1), native::STATUS_INVALID_PARAMETER);
        driver.SetStatus(kQueryReleaseCode, native::STATUS_BUFFER_OVERFLOW);
        NTSTATUS first = 0;
        EXPECT_EQ(control.Release(1, &first), native::STATUS_SUCCESS);
        EXPECT_EQ(first, native::STATUS_BUFFER_OVERFLOW);
        ASSERT_EQ(driver.Disks().size(), 1u);
        EXPECT_EQ(control.Release(1), native::STATUS_INVALID_PARAMETER);

        // the lowest free number is taken again
        ASSERT_EQ(control.Register(0, 7, 0, &given), native::STATUS_SUCCESS);
        EXPECT_EQ(given.diskNumber, 1u);

        // a busy volume: the second step fails and the disk stays
        driver.SetStatus(kReleaseCode, native::STATUS_SHARING_VIOLATION);
        EXPECT_EQ(control.Release(2), native::STATUS_SHARING_VIOLATION);
        EXPECT_EQ(driver.Disks().size(), 2u);
        EXPECT_EQ(driver.OpenHandles(), 1u);
    }
    // Closing lowers the count of open handles, but Opens keeps the total.
    EXPECT_EQ(driver.OpenHandles(), 0u);
    EXPECT_EQ(driver.Opens(), 1u);
}

TEST(FakeMountDriver, RefusesWhatTheServiceRefuses)
{
    FakeMountDriver driver;
    driver.SetOpenStatus(native::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(Control().opened, native::STATUS_OBJECT_NAME_NOT_FOUND);
    driver.SetOpenStatus(native::STATUS_SUCCESS);

    Control control;
    ASSERT_EQ(control.opened, native::STATUS_SUCCESS);
    // a request whose total field is wrong, one too short for its answer, an unknown code
    std::vector<uint8_t> request;
    EncodeRegisterRequest(kDriverSignature, { { { u"/img/b.kzi" }, std::nullopt } }, request);
    FillRegisterHeader(request, 3, 5, 0);
    std::vector<uint8_t> answer(kRegisterAnswerSize);
    // One byte more than the length the header states; it is taken off again below, so that only
    // the answer's size is wrong in the next request.
    request.push_back(0);
    EXPECT_EQ(control.Send(kRegisterCode, request, answer), native::STATUS_INVALID_PARAMETER);
    request.pop_back();
    answer.resize(8);
    EXPECT_EQ(control.Send(kRegisterCode, request, answer), native::STATUS_BUFFER_TOO_SMALL);
    answer.resize(4);
    EXPECT_EQ(control.Send(kIdentifyCode, {}, answer), native::STATUS_INVALID_DEVICE_REQUEST);
    // a failure set for registering
    driver.SetStatus(kRegisterCode, native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(control.Register(3, 5, 0), native::STATUS_UNSUCCESSFUL);

    EXPECT_TRUE(driver.Disks().empty());
    // Refused requests are recorded as well: the wrong total, the short answer, the unknown code
    // and the failure set by the test.
    ASSERT_EQ(driver.Requests().size(), 4u);
    // The driver kept the first request as sent, with the extra byte that request itself has since
    // lost.
    EXPECT_EQ(driver.Requests()[0].input.size(), request.size() + 1);
}

TEST(FakeMountDriver, HandlesOutliveTheDriver)
{
    auto driver = std::make_unique<FakeMountDriver>();
    Control control;
    ASSERT_EQ(control.opened, native::STATUS_SUCCESS);
    // The handle is still open here and is closed only when control goes out of scope, so requests
    // and the close both have to work without the driver.
    driver.reset();
    EXPECT_EQ(control.Register(3, 5, 0), native::STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(Control().opened, native::STATUS_OBJECT_NAME_NOT_FOUND);
}
