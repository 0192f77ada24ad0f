#include "platform/desktop/Scanner.h"

#include "testing/TempDir.h"

#include <QColor>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

// SANE unloads its backends at sane_exit. The test backend keeps a buffer it never frees, and
// once the backend is gone the leak checker can no longer name the library it came from
// (cmake/lsan.supp lists it). Loading it first with RTLD_NODELETE keeps it mapped.
void* KeepTestBackendLoaded()
{
    for (const char* arch : { "x86_64-linux-gnu", "aarch64-linux-gnu", "i386-linux-gnu" }) {
        const std::string path = std::string("/usr/lib/") + arch + "/sane/libsane-test.so.1";
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE))
            return h;
    }
    return nullptr;
}
[[maybe_unused]] void* const kTestBackend = KeepTestBackendLoaded();

// SANE reads its configuration from a folder of the test: a dll.conf with the given backends.
class SaneConfig
{
public:
    explicit SaneConfig(const std::string& backends)
    {
        dir_.writeFile("dll.conf", backends);
        const char* old = std::getenv("SANE_CONFIG_DIR");
        if (old)
            old_ = old;
        setenv("SANE_CONFIG_DIR", dir_.str().c_str(), 1);
    }
    ~SaneConfig()
    {
        if (old_)
            setenv("SANE_CONFIG_DIR", old_->c_str(), 1);
        else
            unsetenv("SANE_CONFIG_DIR");
    }
    const testing_support::TempDir& dir() const { return dir_; }

private:
    testing_support::TempDir dir_ { "sane" };
    std::optional<std::string> old_;
};

// The width and height scanimage reports for the test device (from its PNM header).
QSize scanimageSize(const QString& mode, int depth, int resolution)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool,
        { "-d", "test", "--mode", mode, "--depth", QString::number(depth), "--resolution", QString::number(resolution),
            "--format=pnm" });
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // "P4" or "P5" or "P6", comment lines, then "width height"
    QList<QByteArray> header;
    for (const QByteArray& line : p.readAllStandardOutput().left(256).split('\n'))
        if (!line.startsWith('#'))
            header << line;
    if (header.size() < 2)
        return {};
    const QList<QByteArray> wh = header[1].split(' ');
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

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
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
        const QSize expected = scanimageSize(QString::fromLatin1(c.saneMode), c.depth, 50);
        ASSERT_TRUE(expected.isValid()) << "scanimage (sane-utils) failed for " << c.saneMode;
        EXPECT_EQ(r.image.size(), expected) << c.saneMode;
        // the test device's default page is solid black (a set bit of lineart is black)
        EXPECT_EQ(r.image.pixelColor(r.image.width() / 2, r.image.height() / 2), QColor(Qt::black)) << c.saneMode;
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
    const ScanMode expected[]
        = { ScanMode::Lineart, ScanMode::Gray, ScanMode::Gray, ScanMode::Color, ScanMode::Color, ScanMode::Color };
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(desktop::scanModeOfColourMode(m), expected[m]) << m;
}

TEST(Scanner, UnknownDeviceIsAnError)
{
    SaneConfig config("test\n");
    desktop::ScanRequest request;
    request.device = QStringLiteral("test:99");
    const desktop::ScanResult r = desktop::scanPage(request);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_FALSE(r.error.isEmpty());
}

} // namespace
