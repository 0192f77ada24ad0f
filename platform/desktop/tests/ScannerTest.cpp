/*
 * Scans through SANE's own test backend, so no real device is needed, and compares the results
 * with what the scanimage tool gives for the same settings. A SaneConfig object selects the
 * backends and has to exist before the first call into the scanner code. The tests then list the
 * devices, send a request to the first one and check format, size, colour and the saved PNG.
 * Failures must come back as a null image with an error text.
 */
#include "platform/desktop/Scanner.h"

#include "testing/SaneTest.h"

#include <QColor>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using testing_support::SaneConfig;
using testing_support::scanimageSize;

// The folder can be set through the environment and otherwise lies under the system's temporary
// folder. It is created on each call, since saving an image does not create missing folders.
QString outputDir()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/desktop");
    QDir().mkpath(dir);
    return dir;
}

// SANE keeps the first configuration folder it read for the whole process: the case
// without backends runs in a process of its own.
TEST(Scanner, NoBackendListsNoDevice)
{
    // In the threadsafe style the child process runs the test program again from the start instead
    // of just forking, so it does not inherit a SANE state set up by another test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report only through its exit code: 0 needs an empty device list, a null image
    // and an error text together.
    EXPECT_EXIT(
        {
            SaneConfig config("");
            QString error;
            const bool none = desktop::scanDevices(&error).isEmpty();
            const desktop::ScanResult r = desktop::scanPage({});
            std::exit(none && r.image.isNull() && !r.error.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Scanner, TestBackendScansEachModeAtTheSizeScanimageGives)
{
    SaneConfig config("test\n");
    const QList<desktop::ScanDevice> devices = desktop::scanDevices();
    ASSERT_FALSE(devices.isEmpty()) << "the SANE test backend (libsane1) is not installed";
    EXPECT_TRUE(devices.front().name.startsWith(QStringLiteral("test:")));

    // Lineart is asked of scanimage as Gray with a depth of 1 bit, which is why saneMode is "Gray"
    // twice and only the depth tells the two apart.
    const struct
    {
        int colourMode;
        const char* saneMode;
        int depth;
        QImage::Format format;
    } cases[] = {
        { 0, "Gray", 1, QImage::Format_Mono },
        { 2, "Gray", 8, QImage::Format_Grayscale8 },
        { 5, "Color", 8, QImage::Format_RGB888 },
    };
    for (const auto& c : cases) {
        desktop::ScanRequest request;
        request.device = devices.front().name;
        request.mode = desktop::scanModeOfColourMode(c.colourMode);
        request.resolution = 50;
        const desktop::ScanResult r = desktop::scanPage(request);
        ASSERT_TRUE(r.error.isEmpty()) << c.saneMode << ": " << r.error.toStdString();
        ASSERT_FALSE(r.image.isNull()) << c.saneMode;
        EXPECT_EQ(r.image.format(), c.format) << c.saneMode;
        EXPECT_EQ(r.resolution, 50) << c.saneMode;
        QString why;
        // The expected size is measured with scanimage at the same 50 dpi, so no pixel counts are
        // fixed here that would depend on the backend's default page.
        const QSize expected = scanimageSize(QString::fromLatin1(c.saneMode), c.depth, 50, &why);
        ASSERT_TRUE(expected.isValid()) << c.saneMode << ": " << why.toStdString();
        EXPECT_EQ(r.image.size(), expected) << c.saneMode;
        // the test device's default page is solid black (a set bit of lineart is black)
        EXPECT_EQ(r.image.pixelColor(r.image.width() / 2, r.image.height() / 2), QColor(Qt::black)) << c.saneMode;
        // The colour mode is part of the name, so the three scans do not overwrite each other.
        const QString png = outputDir() + QStringLiteral("/scan-%1.png").arg(c.colourMode);
        EXPECT_TRUE(r.image.save(png, "PNG")) << png.toStdString();
        const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
        ASSERT_FALSE(pngcheck.isEmpty()) << "pngcheck is not installed";
        EXPECT_EQ(QProcess::execute(pngcheck, { "-q", png }), 0) << png.toStdString();
    }
}

TEST(Scanner, ColourModesMapToSaneModes)
{
    using desktop::ScanMode;
    // The index is the colour mode: 0 is Lineart, 1 and 2 are Gray, 3 to 5 are Color.
    const ScanMode expected[]
        = { ScanMode::Lineart, ScanMode::Gray, ScanMode::Gray, ScanMode::Color, ScanMode::Color, ScanMode::Color };
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(desktop::scanModeOfColourMode(m), expected[m]) << m;
}

TEST(Scanner, UnknownDeviceIsAnError)
{
    SaneConfig config("test\n");
    desktop::ScanRequest request;
    // The test backend is switched on, so the error comes from the unknown device name and not
    // from a lack of backends.
    request.device = QStringLiteral("test:99");
    const desktop::ScanResult r = desktop::scanPage(request);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_FALSE(r.error.isEmpty());
}

} // namespace
