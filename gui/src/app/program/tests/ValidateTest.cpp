// "Image überprüfen" on images written by the test image builder, through the engine.
#include "gui/src/app/dialogs/ValidateDialog.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageEngineLib.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

using namespace gui;

namespace {

// The hand-written image of the format tests (hex pairs, a"..." and u"..." texts, "#"
// comments, "@file" includes): a small complete one-segment image.
std::vector<uint8_t> ReadHexImage(const std::string& name)
{
    // Includes come back through this same function, so every name, nested or not, is resolved
    // against this one folder and not against the file that includes it.
    const std::string folder = std::getenv("HALVARD_TEST_IMAGE_GOLDEN") ? std::getenv("HALVARD_TEST_IMAGE_GOLDEN") : "";
    std::ifstream in(folder + "/" + name);
    EXPECT_TRUE(in.good()) << folder << "/" << name;
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#') {
            // This stops on the line break, which the next round skips as white space. A comment
            // that ends the text without one gives npos, and that ends the loop.
            i = s.find('\n', i);
        } else if (c == '@') {
            size_t e = i + 1;
            while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e])))
                ++e;
            const auto inner = ReadHexImage(s.substr(i + 1, e - i - 1));
            out.insert(out.end(), inner.begin(), inner.end());
            i = e;
        } else if ((c == 'a' || c == 'u') && i + 1 < s.size() && s[i + 1] == '"') {
            // The quote after the letter decides, because a hex pair may also begin with "a".
            // Characters are taken as they stand, with no escapes, and "u" puts a zero byte after
            // each: u"AB" gives 41 00 42 00. That is UTF-16 little endian as long as the text is
            // ASCII.
            const size_t close = s.find('"', i + 2);
            for (size_t k = i + 2; k < close; ++k) {
                out.push_back(static_cast<uint8_t>(s[k]));
                if (c == 'u')
                    out.push_back(0);
            }
            i = close + 1;
        } else {
            // Exactly two characters make one byte, so "1F" gives 31. White space may stand
            // between pairs but not inside one.
            out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

} // namespace

TEST(ValidateImage, TheOutcomeIsToldWithThePathAndTheDialogClosesByItself)
{
    halvard_test::AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    image::RegisterLocalEngine();
    image::CImageEngine* engine = image::CImageEngine::GetInstance(basement::InterfaceTypeLocal);
    ASSERT_NE(engine, nullptr);

    const std::string folder = env.dir().path().string() + "/images";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string file = folder + "/woche.kzi";
    {
        const auto bytes = ReadHexImage("one-segment.hex");
        // ReadHexImage only records a failure when the file cannot be opened and then returns an
        // empty vector, so the test has to stop here itself.
        ASSERT_GT(bytes.size(), 100u);
        // The stream lives only in this block: its end flushes and closes the file before the
        // check opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const QString path = QString::fromStdString(file);

    // Both scripts have to be in place before RunValidateImage, which returns only after the
    // dialog and the box are done. They last for one run, so each call states its own expected
    // text.
    auto run = [&](const QString& expected) {
        ui::test::ModalScript modals;
        modals.on("CDlgValidateImage", [](QDialog& d) {
            auto& v = static_cast<CDlgValidateImage&>(d);
            EXPECT_FALSE(v.startButton()->isVisible());
            for (int i = 0; i < 2000 && d.isVisible(); ++i)
                ui::test::processEvents(5);
            EXPECT_FALSE(d.isVisible()) << "the dialog closes by itself";
        });
        ui::test::MessageScript boxes;
        boxes.expect(expected + ": " + path, ui::Ok);
        return RunValidateImage(engine, path, nullptr, nullptr);
    };
    // the image was written without block digests: its data cannot be checked
    EXPECT_EQ(run("Die Daten des Images konnten nicht geprüft werden, weil es keine Prüfsummen enthält"), 0);

    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // Reading moves the position past the last byte, so it is set again before the write,
        // which a file stream also requires between reading and writing. XOR with 0xFF flips every
        // bit, so the new byte differs whatever the old one was.
        f.seekg(-1, std::ios::end);
        char last = 0;
        f.get(last);
        f.seekp(-1, std::ios::end);
        f.put(static_cast<char>(last ^ 0xFF));
    }
    EXPECT_NE(run("Das Image ist fehlerhaft"), 0);
    // Engine instance and error information are shared by the whole process, so both are put back
    // for the tests that follow.
    image::CImageEngine::ReleaseInstance();
    basement::CErrorInformation::GetInstance().Reset();
}

namespace {

// A check that runs until the user cancels it, then ends as the engine does (code 6).
class CancelledCheck : public image::CImageEngineLib
{
public:
    // The loop sleeps without handling events while the test drives the dialog, so it has to run
    // on another thread than the dialog. It polls because the dialog may not be registered yet:
    // the cast then gives null and the next round tries again. After 4000 rounds of 5 ms, about 20
    // seconds, it gives up with 0 and "cancelled" stays false, which the test reports.
    native::NTSTATUS ValidateImage(uint16_t, basement::CUString, int32_t, std::vector<uint32_t>) override
    {
        for (int i = 0; i < 4000; ++i) {
            auto* d = dynamic_cast<CDlgProcess*>(g_pCurrentEngineDialog.load());
            if (d && d->cancelRequested()) {
                cancelled = true;
                return native::STATUS_UNSUCCESSFUL;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    // Error and code depend on the flag, so code 6 can be seen only once the cancel request has
    // arrived.
    bool HasError() override { return cancelled; }
    int32_t GetErrorCode() override { return cancelled ? 6 : 0; }

    // Atomic because the checking thread sets it and the test reads it from its own.
    std::atomic<bool> cancelled { false };
};

} // namespace

TEST(ValidateImage, ACancelledCheckIsToldInTheLogAndNoBoxComes)
{
    halvard_test::AppEnvironment env;
    ASSERT_TRUE(env.UseStrings());
    CGuiDoc doc;
    doc.OnNewDocument();
    // The frame holds a pointer to the document, which is declared first and so outlives it.
    CMainFrame frame(&doc);
    frame.resize(900, 600);
    frame.show();
    ui::test::processEvents();
    CancelledCheck engine;
    // CancelledCheck never opens this path; it serves the messages compared below.
    const QString path = QStringLiteral("/srv/img/woche.kzi");
    ui::test::ModalScript modals;
    modals.on("CDlgValidateImage", [](QDialog& d) {
        // Gives the check time to start, so that the cancel meets a running one.
        ui::test::processEvents(50);
        d.reject(); // Cancel while the check runs: the question is answered Yes below
        // The dialog may stay open after the request until the engine has noticed it and returned,
        // hence the waiting.
        for (int i = 0; i < 2000 && d.isVisible(); ++i)
            ui::test::processEvents(5);
        EXPECT_FALSE(d.isVisible());
    });
    ui::test::MessageScript boxes;
    boxes.expect(QString(), ui::Yes);
    EXPECT_EQ(RunValidateImage(&engine, path, &doc, nullptr), kStatusCancelled);
    EXPECT_TRUE(engine.cancelled);
    ASSERT_EQ(boxes.shown().size(), 1) << "the cancel question only";
    EXPECT_TRUE(doc.LogText().contains(MakeResString(kStrValidateCancelled) + ": " + path))
        << doc.LogText().toStdString();
    EXPECT_EQ(frame.statusBar()->currentMessage(), MakeResString(kStrValidateCancelled) + ": " + path);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(&frame, halvard_test::OutputFolder() + "/validate-cancelled.png"));
}
