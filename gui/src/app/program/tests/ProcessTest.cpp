// The engine callback bridge, the progress dialog with its worker, and the password and
// file-name dialogs. A fake engine thread sends notifications and requests through the
// relay as the engine's pipeline threads do.
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/dialogs/EngineDialog.h"
#include "gui/src/app/foundation/ErrorText.h"
#include "gui/src/app/foundation/SingleInstance.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/DiskIdentity.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

// The engine, the relay and the error information are single instances shared by the whole
// process. Both SetUp and TearDown reset them, or a cancel or an error from one test would leak
// into the next.
class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test's body from running, so the tests can use the
        // engine without checking the pointer again.
        ASSERT_TRUE(env.UseStrings());
        image::RegisterLocalEngine(); // a repeat changes nothing
        engine = image::CImageEngine::GetInstance(basement::InterfaceTypeLocal);
        ASSERT_NE(engine, nullptr);
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
    }
    void TearDown() override
    {
        // This ends the instance that the engine pointer refers to, so nothing may use the pointer
        // afterwards.
        image::CImageEngine::ReleaseInstance();
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
    }

    AppEnvironment env;
    image::CImageEngine* engine = nullptr;
};

// runs events until the condition holds or the time is over; true when it holds
template<class F> bool WaitFor(F condition, int ms = 5000)
{
    // The steady clock isn't affected when the system time is set, so the limit holds even then.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is checked before the time. One that already holds returns at once, and one
    // that turns true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The waiting thread is the user-interface thread. Unless it handles events here, dialog
        // calls and timers from other threads would never be served.
        ui::test::processEvents(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RunEvents(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is simply that the time is over. The longer limit only keeps WaitFor from
    // giving up before that.
    WaitFor([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

std::u16string Wide(const QString& s)
{
    return s.toStdU16String();
}

// one request through the relay on another thread, as the engine asks it
struct Answered
{
    // The tests expect 0 or 1 as an answer, so -1 stands for a request that never came back.
    int32_t answer = -1;
    uint32_t size = 0;
    QString text;
};

Answered RequestOnThread(int32_t type, const QString& text, uint32_t capacity)
{
    Answered a;
    std::atomic<bool> done { false };
    // The request has to come from another thread, because it blocks until the user-interface
    // thread has shown the dialog. Asked from this thread, nobody would be left to run the events.
    std::thread t([&] {
        std::u16string engineText = Wide(text);
        // The buffer is filled with "x" and has one place more than the relay is told about, so
        // that text that wasn't written can be told from an answer.
        std::vector<char16_t> buffer(capacity + 1, u'x');
        // The size goes both ways: the capacity in characters on the way in, the length of the
        // answer on the way out.
        uint32_t size = capacity;
        a.answer = basement::CCommuncation::GetInstance().Request(type, engineText.c_str(), buffer.data(), &size);
        a.size = size;
        a.text = QString::fromUtf16(buffer.data(), size);
        // The flag is set last, so all results are stored before the waiting thread sees it.
        done = true;
    });
    // the user-interface thread serves the queued dialog calls meanwhile
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 10000));
    // The thread writes to locals of this function by reference, so it has to be joined before
    // they are returned.
    t.join();
    return a;
}

void Type(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
}

} // namespace

TEST_F(ProcessTest, RequestsAreAnsweredByTheTable)
{
    // The dialog is what answers the relay. It is initialised and shown first, since a request
    // made before it is visible waits, as the next test shows.
    CDlgEngineCom dialog(0, engine);
    dialog.OnInitDialog();
    dialog.show();
    ui::test::processEvents();

    struct Case
    {
        const char* name;
        int32_t type;
        QString engineText;
        QString typed; // what the user leaves in the file dialog
        uint32_t capacity;
        int32_t answer;
        uint32_t size;
        QStringList said; // what the sentence above the path tells
    };
    // An answer of 1 with size 0 means that the engine's own name stays; the first case gets there
    // because blanks are trimmed on both sides. "/img/b.kzi" has 10 characters: it fits into 64,
    // but not into 10, where the terminator has no room. It is then refused with 0, not cut off.
    const Case cases[] = {
        { "the same name with blanks keeps it", 1, "  /img/a.kzi ", "/img/a.kzi  ", 64, 1, 0,
            { "Die Image-Datei ist bereits vorhanden" } },
        { "a new name", 1, "/img/a.kzi", "/img/b.kzi", 64, 1, 10, { "anderen Namen" } },
        { "a name as long as the buffer", 1, "/img/a.kzi", "/img/b.kzi", 10, 0, 0, {} },
        { "a split file found elsewhere", 2, "/img/a_02.kzi", "/other/a_02.kzi", 64, 1, 15,
            { "Die Datei /img/a_02.kzi des Images wurde nicht gefunden", "Weiter:", "Abbrechen:" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::ModalScript modals;
        // The script finds the dialog by class name and number. Request type 1 opens it as 870,
        // type 2 as 871.
        modals.on("CDlgFileOpen" + QString::number(c.type == 1 ? 870 : 871), [&](QDialog& d) {
            auto& f = static_cast<CDlgFileOpen&>(d);
            for (const QString& part : c.said)
                EXPECT_TRUE(f.findChild<QLabel*>("Prompt1024")->text().contains(part)) << part.toStdString();
            Type(f.edit(), c.typed);
            f.button(7)->click(); // both modes accept with button 7
        });
        const Answered a = RequestOnThread(c.type, c.engineText, c.capacity);
        EXPECT_EQ(a.answer, c.answer);
        EXPECT_EQ(a.size, c.size);
        // With size 0 there is no text to compare, because the caller keeps its own name.
        if (c.size) {
            EXPECT_EQ(a.text, c.typed.trimmed());
        }
    }

    // a chain file the restore asks for: Yes, No (go on without it) and Cancel, each told
    dialog.SetPasswordRequestFlag(true);
    dialog.SetFileRequestFlag(true);
    {
        ui::test::ModalScript modals;
        modals.on("CDlgFileOpen871", [](QDialog& d) {
            auto& f = static_cast<CDlgFileOpen&>(d);
            const QString said = f.prompt();
            EXPECT_TRUE(said.contains("Die Datei /img/inc1.kzi des Images wurde nicht gefunden")) << said.toStdString();
            EXPECT_TRUE(said.contains("Nein: ohne diese Datei fortfahren")) << said.toStdString();
            EXPECT_TRUE(f.button(6)->isVisible());
            EXPECT_TRUE(ui::test::grabTo(&f, halvard_test::OutputFolder() + "/request-part-missing.png"));
            f.button(7)->click();
        });
        const Answered a = RequestOnThread(2, "/img/inc1.kzi", 64);
        // Going on without the file is answered with 1 and no text. Only the size tells it from a
        // new path.
        EXPECT_EQ(a.answer, 1);
        EXPECT_EQ(a.size, 0u);
    }
    // The flags stay with the dialog until they are cleared. The next request needs the plain
    // form, in which not naming the file stops the engine.
    dialog.SetPasswordRequestFlag(false);
    dialog.SetFileRequestFlag(false);
    // a split file the user does not give: the engine stops
    {
        ui::test::ModalScript modals;
        modals.on("CDlgFileOpen871", [](QDialog& d) { static_cast<CDlgFileOpen&>(d).button(2)->click(); });
        const Answered a = RequestOnThread(2, "/img/a_02.kzi", 64);
        EXPECT_EQ(a.answer, 0);
        EXPECT_EQ(a.size, 0u);
    }
    // notices without a handler: nothing shown, answer 0
    {
        ui::test::MessageScript boxes;
        ui::test::ModalScript modals;
        // Both scripts stay empty on purpose: they record what was opened, so any box or dialog
        // for these types would show up in the checks below.
        for (int32_t type : { 8, 9, 10, 13, 0 })
            EXPECT_EQ(RequestOnThread(type, "x", 16).answer, 0) << type;
        EXPECT_TRUE(boxes.shown().isEmpty());
        EXPECT_TRUE(modals.opened().isEmpty());
    }
    // questions: Yes goes on, No stops; the engine's text is inserted
    {
        ui::test::MessageScript boxes;
        // The boxes are answered in the order in which they are expected, one for each of the
        // three requests below.
        boxes.expect("weniger als 1 MB", ui::Ok).expect("Möchten Sie fortfahren", ui::No);
        boxes.expect("Laufwerk C:", ui::Yes);
        // The first box has nothing but OK, and confirming it lets the engine go on. Questions
        // need no answer text, so the capacity is 0.
        EXPECT_EQ(RequestOnThread(3, "", 0).answer, 1);
        EXPECT_EQ(RequestOnThread(5, "", 0).answer, 0);
        EXPECT_EQ(RequestOnThread(11, "Laufwerk C:", 0).answer, 1);
    }
    // a drive to be cleared without a name: the restore's targets name it
    {
        ui::test::MessageScript boxes;
        // The request comes without a text of its own, so the detail set on the dialog fills the
        // sentence.
        dialog.SetConfirmationDetail(QStringLiteral("Festplatte 0 nach Festplatte 1 (MBR)"));
        boxes.expect("Festplatte 0 nach Festplatte 1 (MBR)", ui::No);
        EXPECT_EQ(RequestOnThread(12, "", 0).answer, 0);
        // Once the detail is empty too, the general text 438 has to stand in for it.
        dialog.SetConfirmationDetail(QString());
        boxes.expect(MakeResString(438), ui::Yes);
        EXPECT_EQ(RequestOnThread(12, "", 0).answer, 1);
    }
}

TEST_F(ProcessTest, ARequestBeforeTheDialogIsShownWaitsAtMostOneAndAHalfSeconds)
{
    CDlgEngineCom dialog(0, engine);
    // The dialog is initialised but left hidden, so the request arrives before there is a visible
    // window to put the box on.
    dialog.OnInitDialog();
    ui::test::MessageScript boxes;
    boxes.expect("Möchten Sie fortfahren", ui::Yes);
    const auto start = std::chrono::steady_clock::now();
    // The request isn't dropped when the wait is over: the box still appears and its answer
    // counts.
    EXPECT_EQ(RequestOnThread(6, "", 0).answer, 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower limit is 100 ms under the expected wait to allow for timer tolerance, the upper
    // one leaves room for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
}

TEST_F(ProcessTest, PasswordRequestsFollowTheModeAndRefuseAFullBuffer)
{
    CDlgEngineCom dialog(0, engine);
    dialog.OnInitDialog();
    dialog.show();
    ui::test::processEvents();
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPassword", [](QDialog& d) {
            auto& p = static_cast<CDlgPassword&>(d);
            // Without the request flag a password is required, so there is no third button to go
            // on without one.
            EXPECT_FALSE(p.button(6)->isVisible());
            Type(p.edit(), "Geheim");
            p.button(7)->click();
        });
        const Answered a = RequestOnThread(7, "/img/a.kzi", 64);
        EXPECT_EQ(a.answer, 1);
        EXPECT_EQ(a.text, "Geheim");
    }
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPassword", [](QDialog& d) {
            auto& p = static_cast<CDlgPassword&>(d);
            // Six characters need seven places with the terminator, but the buffer has six. The
            // request fails with 0 and size 0 rather than handing out a shortened password.
            Type(p.edit(), "123456");
            p.button(7)->click();
        });
        const Answered a = RequestOnThread(7, "/img/a.kzi", 6);
        EXPECT_EQ(a.answer, 0);
        EXPECT_EQ(a.size, 0u);
    }
    // From here button 7 skips the password instead of accepting it. The answer is 1 with size 0,
    // while the full buffer above gave 0.
    dialog.SetPasswordRequestFlag(true);
    {
        ui::test::ModalScript modals;
        modals.on("CDlgPassword", [](QDialog& d) { static_cast<CDlgPassword&>(d).button(7)->click(); });
        const Answered a = RequestOnThread(7, "/img/a.kzi", 64);
        EXPECT_EQ(a.answer, 1);
        EXPECT_EQ(a.size, 0u);
    }
}

TEST_F(ProcessTest, ErrorCodesMapToTheirMessages)
{
    struct Case
    {
        int64_t code;
        QString errorString;
        uint32_t message;
    };
    // For some codes the error string decides. STATUS_UNSUCCESSFUL and 2 both give 585 when the
    // string starts with C0000034, the status of a file not found, and the general text 700
    // without one. An unknown code such as 77777 also ends at 700.
    const Case cases[] = {
        { 3, {}, 702 },
        { 115, {}, 704 },
        { 136, {}, 701 },
        { 150, {}, 723 }, // an incremental image of a disk that is not its base's source
        { native::STATUS_ACCESS_DENIED, {}, 584 },
        { native::STATUS_UNSUCCESSFUL, "C0000034000000020000000300000004000000005", 585 },
        { native::STATUS_UNSUCCESSFUL, {}, 700 },
        // a failed system call by the status it failed with: a file not found
        { 2, "C0000034000000040000000300000004000000002", 585 },
        { 2, {}, 700 },
        { 0x40000000, {}, 587 },
        { 77777, {}, 700 },
    };
    // The message is compared by its id, so the table doesn't depend on the wording of the texts.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorMessageId(c.code, c.errorString), c.message) << c.code;
    EXPECT_EQ(MakeResString(704), "Das Kennwort ist falsch.");
}

namespace {

// a progress dialog that runs the given work on its worker when started
class TestProcess : public CDlgProcess
{
public:
    TestProcess(image::CImageEngine* engine, std::function<int32_t()> work)
        : CDlgProcess("Test", engine, nullptr)
        , work_(std::move(work))
    {
        // This caption is what the title and the status line are built from, as in "55% - Image
        // überprüfen".
        SetBaseCaption("Image überprüfen");
        SetHeading("Die Image-Datei wird geprüft.");
        SetVisibleWait(10);
    }
    bool StartOperation() override
    {
        // The base class may refuse the start, for example when the exclusive lock is taken
        // elsewhere. The work must not run then.
        if (!CDlgProcess::StartOperation())
            return false;
        // The work runs on the dialog's worker thread. Anything a test captures by reference has
        // to outlive the run, and values shared with it have to be atomic.
        StartWorker(work_);
        return true;
    }

private:
    std::function<int32_t()> work_;
};

int32_t Notify(int32_t id, int32_t percent, int32_t sub = -1, int32_t subPercent = -1)
{
    // -1 stands for a value that isn't given and leaves the bar as it is. After sub-progress 70, a
    // call with just a main percentage keeps the lower bar at 70.
    return basement::CCommuncation::GetInstance().Notify(id, percent, sub, subPercent, nullptr);
}

// waits on the user-interface thread until the dialog's worker has ended and the report shows
void WaitForEnd(CDlgProcess& d)
{
    // Both conditions are needed: the thread can have ended before the user-interface thread has
    // taken over its result.
    EXPECT_TRUE(WaitFor([&] { return !d.workerRunning() && d.result() != -1; }, 10000));
    // Texts and bars are refreshed by the dialog's timer, so two more periods let it show the
    // final state.
    RunEvents(2 * kProcessTimerMs);
}

} // namespace

TEST_F(ProcessTest, CancelBeforeTheStartClosesAsCancelled)
{
    TestProcess d(engine, [] { return 0; });
    d.OnInitDialog();
    d.show();
    // Nothing runs yet, so Cancel closes the dialog without a question. The status is the same
    // 1223 that a cancelled run ends with.
    d.cancelButton()->click();
    EXPECT_EQ(d.guiStatus(), 1223);
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.resultText(), MakeResString(506));
}

TEST_F(ProcessTest, ARunShowsLinesBarsAndEventsAndEndsWithTheReport)
{
    // The worker is held until the running state has been checked. Otherwise it could end first
    // and the report would replace what is looked at.
    std::atomic<bool> release { false };
    TestProcess d(engine, [&] {
        SetOperationStepIds(33008, 0, 0);
        // Main progress goes to 40 and sub-progress to 70. A later call raises the main bar to 55
        // without giving a sub-value.
        Notify(12, 40, 8, 70);
        Notify(505, -1); // an event line each time
        Notify(505, 55);
        Notify(507, -1); // nothing
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    });
    d.OnInitDialog();
    d.show();
    d.startButton()->click();
    // 55 is the last percentage sent, so once it shows, the earlier notifications have been
    // handled too.
    EXPECT_TRUE(WaitFor([&] { return d.mainBar()->value() == 55; }));
    // The title and the status line follow with the timer, so one period has to pass before they
    // are compared.
    RunEvents(kProcessTimerMs + 50);
    EXPECT_EQ(d.subBar()->value(), 70);
    EXPECT_TRUE(d.windowTitle().startsWith("55% - Image überprüfen"));
    EXPECT_EQ(d.statusText(), "Image überprüfen...");
    // The two calls with 505 add a line each, even though the id is the same. 12 and 507 add none.
    EXPECT_EQ(d.eventCount(), 2);
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/progress-running.png"));
    // This has to come before the wait for the end, or the worker would keep looping until that
    // wait runs out.
    release = true;
    WaitForEnd(d);
    EXPECT_EQ(d.guiStatus(), 0);
    EXPECT_EQ(d.result(), 0);
    // The same button turns from Cancel into the one that closes the dialog, so clicking it below
    // asks nothing and keeps status 0.
    EXPECT_EQ(d.cancelButton()->text(), MakeResString(252));
    EXPECT_EQ(d.statusText(), "Image überprüfen... (2 " + MakeResString(439) + ")");
    // The report numbers the events from 1 in the order they came, so two equal texts can still be
    // told apart.
    EXPECT_TRUE(d.reportText().contains("\r\n1) " + MakeResString(834)));
    EXPECT_TRUE(d.reportText().contains("\r\n2) " + MakeResString(834)));
    d.cancelButton()->click();
    EXPECT_EQ(d.guiStatus(), 0);
}

// A restored disk that got a new identity because its source is attached: the engine's
// sentence, and what it means for the names a system finds its volumes by.
TEST_F(ProcessTest, ANewDiskIdentitySaysWhatStaysAndWhatPointsAtTheOldDisk)
{
    const std::u16string sentence = u"Der Datenträger d1.img hat eine neue Kennung erhalten.";
    TestProcess d(engine, [&] {
        // The notification carries no percentage, only the engine's sentence. The worker gets a
        // bare pointer to it, so the string has to live until the run is over.
        basement::CCommuncation::GetInstance().Notify(image::kMessageNewDiskIdentity, -1, -1, -1, sentence.c_str());
        return 0;
    });
    d.OnInitDialog();
    d.show();
    d.startButton()->click();
    WaitForEnd(d);
    EXPECT_EQ(d.eventCount(), 1);
    const QString report = d.reportText();
    EXPECT_TRUE(report.contains(QString::fromStdU16String(sentence))) << report.toStdString();
    // The engine sends just its one sentence. What follows about UUIDs and /etc/fstab is added on
    // the dialog's side for this message id.
    for (const char* said : { "neue PARTUUIDs", "behalten ihre UUIDs und Bezeichnungen", "/etc/fstab",
             "verweisen weiter auf den ursprünglichen Datenträger" })
        EXPECT_TRUE(report.contains(QString::fromUtf8(said))) << said << "\n" << report.toStdString();
}

TEST_F(ProcessTest, CancelYesStopsTheRunAtTheNextNotification)
{
    // The steps keep both threads in line: the worker sets 1 when it runs, the test sets 2 once
    // the cancel is confirmed, and the worker sets 3 after its next notification.
    std::atomic<int> step { 0 };
    TestProcess d(engine, [&] {
        Notify(505, -1);
        step = 1;
        while (step == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Cancelling doesn't interrupt the worker. It learns of it from a notification that
        // returns something other than 0, and then has to stop by itself.
        if (Notify(12, 50) != 0)
            basement::CErrorInformation::GetInstance().Set(native::STATUS_CANCELLED, 2, 1, 10, 6);
        step = 3;
        return basement::CCommuncation::GetInstance().IsCancelled() ? int32_t(native::STATUS_CANCELLED) : 0;
    });
    d.OnInitDialog();
    d.show();
    d.startButton()->click();
    ASSERT_TRUE(WaitFor([&] { return step == 1; }));
    {
        ui::test::MessageScript boxes;
        boxes.expect("wirklich abbrechen", ui::No).expect("wirklich abbrechen", ui::Yes);
        d.cancelButton()->click();
        // "No" lets the run go on as if nothing had been clicked, and the button can be used again
        // for the second try.
        EXPECT_FALSE(d.cancelRequested());
        d.cancelButton()->click();
        EXPECT_TRUE(d.cancelRequested());
        // Once the cancel is confirmed, the button is locked until the worker has stopped, so it
        // can't be requested twice.
        EXPECT_FALSE(d.cancelButton()->isEnabled());
    }
    step = 2;
    ASSERT_TRUE(WaitFor([&] { return step == 3; }));
    // The worker has noticed the cancel but is still on its way out, so the text for stopping
    // shows here. The final one follows after the end.
    EXPECT_EQ(d.statusText(), MakeResString(331));
    WaitForEnd(d);
    EXPECT_EQ(d.statusText(), MakeResString(279));
    // Notification 505 came before the cancel, yet the report of a cancelled run has no heading
    // for events.
    EXPECT_FALSE(d.reportText().contains(MakeResString(439) + ":"));
    d.cancelButton()->click();
    EXPECT_EQ(d.guiStatus(), 1223);
}

// A chain file asked for, "No" (go on without it), then the read fails where the engine
// opens the file: the report says the file is not found and names it, not an unknown error.
TEST_F(ProcessTest, ARunWithoutADeclinedPartFileNamesTheFile)
{
    LoadErrorTextLibrary();
    TestProcess d(engine, [] {
        basement::WCHAR answer[261] {};
        uint32_t size = 261;
        // The answer isn't looked at: the work goes on as if the file were there and fails where
        // it would open it.
        basement::CCommuncation::GetInstance().Request(2, u"/img/inc1.kzi", answer, &size);
        // The same status is stored as error information and returned as the result, so the report
        // and the end of the run agree.
        basement::CErrorInformation::GetInstance().Set(native::STATUS_OBJECT_NAME_NOT_FOUND, 4, 3, 77, 2);
        return int32_t(native::STATUS_OBJECT_NAME_NOT_FOUND);
    });
    // The flag gives the file dialog its "No" button, which the script presses as button 7.
    d.SetFileRequestFlag(true);
    d.OnInitDialog();
    d.resize(520, 420);
    d.show();
    ui::test::ModalScript modals;
    modals.on("CDlgFileOpen871", [](QDialog& f) { static_cast<CDlgFileOpen&>(f).button(7)->click(); });
    d.startButton()->click();
    WaitForEnd(d);
    EXPECT_EQ(modals.opened(), QStringList { "CDlgFileOpen871" });
    // The error information consists of numbers only, so the path in the message has to come from
    // the request that was declined earlier.
    EXPECT_EQ(d.resultText(), MakeResString(585) + "\r\n/img/inc1.kzi");
    // The report opens with the result text, then an empty line, then the code in hex.
    EXPECT_TRUE(d.reportText().startsWith(MakeResString(585) + "\r\n/img/inc1.kzi\r\n\r\nFehlercode: 0xC0000034"))
        << d.reportText().toStdString();
    EXPECT_FALSE(d.reportText().contains(MakeResString(700)));
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/progress-part-declined.png"));
    d.cancelButton()->click();
}

TEST_F(ProcessTest, AFailedRunReportsTheErrorWithItsExtendedDescription)
{
    LoadErrorTextLibrary();
    TestProcess d(engine, [] {
        // The last value, 115, is the more exact reason. It decides the message: the status alone
        // would give text 584, but 115 leads to the one about the wrong password.
        basement::CErrorInformation::GetInstance().Set(native::STATUS_ACCESS_DENIED, 2, 5, 321, 115);
        return int32_t(native::STATUS_ACCESS_DENIED);
    });
    d.OnInitDialog();
    d.resize(520, 420);
    d.show();
    d.startButton()->click();
    WaitForEnd(d);
    EXPECT_EQ(d.statusText(), MakeResString(280));
    // The extended code is added in brackets after the message, while the line with the error code
    // still names the returned status.
    EXPECT_EQ(d.resultText(), "Das Kennwort ist falsch. (Code 115)");
    const QString report = d.reportText();
    EXPECT_TRUE(report.startsWith("Das Kennwort ist falsch. (Code 115)\r\n\r\nFehlercode: 0xC0000022"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("Erweiterte Fehlerbeschreibung:"));
    EXPECT_TRUE(report.contains("\r\nGUI-Status: 0xC0000022"));
    // The 321 handed to Set comes out as the line number of the extended description.
    EXPECT_TRUE(report.contains("\r\nZeile: 321"));
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/progress-error-report.png"));
    FreeErrorTextLibrary();
}

TEST_F(ProcessTest, AnExclusiveRunWhoseLockIsTakenElsewhereDoesNotStart)
{
    // Two objects on the same folder play two running programs that compete for one lock.
    CSingleInstance other(env.runtimeFolder());
    CSingleInstance mine(env.runtimeFolder());
    ASSERT_TRUE(other.OpenExclusiveLock());
    ASSERT_TRUE(mine.OpenExclusiveLock());
    // The other one takes the lock first, so the dialog's own attempt has to fail.
    ASSERT_TRUE(other.LockExclusive(true));
    std::atomic<bool> ran { false };
    TestProcess d(engine, [&] {
        ran = true;
        return 0;
    });
    // The lock only matters in this mode. The dialog tries to take it when the start button is
    // pressed.
    d.SetModes(kModeExclusive);
    d.SetExclusiveLock(&mine);
    d.OnInitDialog();
    d.show();
    {
        ui::test::MessageScript boxes;
        boxes.expect("exklusiven Vorgang", ui::Ok);
        // The box is answered within this call, so the checks below can follow without waiting.
        d.startButton()->click();
    }
    EXPECT_FALSE(d.workerRunning());
    EXPECT_FALSE(ran);
    // A refused start ends with the same status as a cancel, and the work was never entered.
    EXPECT_EQ(d.guiStatus(), 1223);
    other.LockExclusive(false);
}

TEST_F(ProcessTest, ABoxFromAPipelineThreadWhileTheTimerRunsDoesNotDeadlock)
{
    std::atomic<int32_t> answer { -1 };
    TestProcess d(engine, [&] {
        // The question comes from a second thread while the worker itself is blocked in join. It
        // can only be answered if the user-interface thread neither waits for the worker nor holds
        // a lock that the request needs.
        std::thread pipeline([&] {
            Notify(12, 10);
            // A question needs neither text nor answer buffer, so null is passed for all three.
            answer = basement::CCommuncation::GetInstance().Request(5, nullptr, nullptr, nullptr);
            Notify(12, 90);
        });
        pipeline.join();
        return 0;
    });
    d.OnInitDialog();
    d.show();
    // The script has to be in place before the start and stay until the end, because the box
    // appears at some point during the run.
    ui::test::MessageScript boxes;
    boxes.expect("Möchten Sie fortfahren", ui::Yes);
    d.startButton()->click();
    WaitForEnd(d);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(d.eventCount(), 1); // 705 for the confirmation
}

TEST_F(ProcessTest, PasswordDialogsFollowTheirModes)
{
    {
        CDlgPassword p(268, QString(), kPasswordSingleButton);
        p.show();
        // This mode offers no way without a password, so the button stays disabled until there is
        // at least one character.
        EXPECT_FALSE(p.button(7)->isEnabled());
        EXPECT_EQ(p.edit()->echoMode(), QLineEdit::Password);
        Type(p.edit(), "G");
        EXPECT_TRUE(p.button(7)->isEnabled());
        Type(p.edit(), "Geheim");
        EXPECT_TRUE(ui::test::grabTo(&p, halvard_test::OutputFolder() + "/password-16.png"));
        p.button(7)->click();
        EXPECT_EQ(p.result(), 1);
        EXPECT_EQ(p.password(), "Geheim");
        // The password is handed out through password(), while each input field is emptied on
        // accepting, so it doesn't stay behind in a widget.
        for (QLineEdit* e : p.findChildren<QLineEdit*>())
            EXPECT_TRUE(e->text().isEmpty());
    }
    {
        CDlgPassword p(0, "Das Image /a.kzi ist verschlüsselt.", kPasswordMaySkip);
        p.show();
        // In this mode the buttons have separate roles: 6 accepts and needs a text, 7 goes on
        // without a password and is there from the start. Its number becomes the result.
        EXPECT_FALSE(p.button(6)->isEnabled());
        EXPECT_TRUE(p.button(7)->isEnabled());
        EXPECT_TRUE(ui::test::grabTo(&p, halvard_test::OutputFolder() + "/password-32.png"));
        p.button(7)->click();
        EXPECT_EQ(p.result(), 7);
    }
    {
        CDlgPasswordSet s(341);
        s.show();
        EXPECT_FALSE(s.okButton()->isEnabled());
        Type(s.edit(), "Geheim");
        // The two entries differ only in the case of one letter. OK is enabled all the same, since
        // they are compared on the click and not while typing.
        Type(s.confirmation(), "geheim");
        EXPECT_TRUE(s.okButton()->isEnabled());
        {
            ui::test::MessageScript boxes;
            boxes.expect("Das Kennwort und die Bestätigung stimmen nicht überein.", ui::Ok);
            s.okButton()->click();
        }
        // After a mismatch the dialog stays open, so the confirmation can be corrected without
        // starting over.
        EXPECT_TRUE(s.isVisible());
        EXPECT_TRUE(ui::test::grabTo(&s, halvard_test::OutputFolder() + "/password-set.png"));
        Type(s.confirmation(), "Geheim");
        s.okButton()->click();
        EXPECT_EQ(s.result(), 1);
        EXPECT_EQ(s.password(), "Geheim");
        EXPECT_TRUE(s.edit()->text().isEmpty());
        EXPECT_TRUE(s.confirmation()->text().isEmpty());
    }
}

TEST_F(ProcessTest, FileNameDialogButtonsFollowTheFlags)
{
    struct Case
    {
        // In this table "yes" is button 6 and "no" is button 7, each with an empty field and with
        // a path entered.
        uint32_t flags;
        bool yesVisible, yesEmpty, yesWithPath, noEmpty, noWithPath;
    };
    // With 0x010 button 6 is hidden and 7 is the accepting one, so it needs a path. With 0x020 and
    // 0x040 button 6 needs the path and 7 is open at once. With 0x000 button 6 stays disabled even
    // with a path.
    const Case cases[] = {
        { 0x010, false, false, false, false, true },
        { 0x020, true, false, true, true, true },
        { 0x040, true, false, true, true, true },
        { 0x000, true, false, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The flags are fixed when the dialog is built, so each case needs a dialog of its own.
        CDlgFileOpen f(0, QString(), c.flags);
        f.show();
        EXPECT_EQ(f.button(6)->isVisible(), c.yesVisible);
        EXPECT_EQ(f.button(6)->isEnabled(), c.yesEmpty);
        EXPECT_EQ(f.button(7)->isEnabled(), c.noEmpty);
        Type(f.edit(), "/img/a.kzi");
        EXPECT_EQ(f.button(6)->isEnabled(), c.yesWithPath);
        EXPECT_EQ(f.button(7)->isEnabled(), c.noWithPath);
    }
}

TEST_F(ProcessTest, TheMaskEditorKeepsEachMaskOnceAndCountsOnlyNewOnes)
{
    const QString root = QString::fromStdString(env.dir().path().string()) + "/tree";
    // The folder tree holds exactly one folder, so the child count and the mask picked below are
    // known in advance.
    QDir().mkpath(root + "/Fotos");
    QStringList masks { "*.tmp", "pagefile.sys" };
    // The dialog gets a pointer to the masks and writes its list back when it is accepted.
    CDlgFilter f(0, &masks, 0, 33002, nullptr, root);
    f.show();
    EXPECT_FALSE(f.button(1023)->isEnabled());

    Type(f.maskEdit(), "*.tmp");
    f.AddMask();
    EXPECT_EQ(f.list()->count(), 2) << "a listed mask is not added twice";
    EXPECT_EQ(f.addedCount(), 0);

    // a starting mask removed and added again is no change
    f.list()->setCurrentRow(0);
    // Button 1028 removes the chosen mask, which is "*.tmp" in row 0.
    f.button(1028)->click();
    Type(f.maskEdit(), "*.tmp");
    f.AddMask();
    // The count is taken against the masks the dialog started with. Removing one of them and
    // adding it again leaves it at 0.
    EXPECT_EQ(f.addedCount(), 0);

    // a folder picked in the tree becomes its mask
    QTreeWidgetItem* volume = f.tree()->topLevelItem(0)->child(0);
    // The folders of a volume are looked at after it has been expanded, so this has to come before
    // the child count.
    volume->setExpanded(true);
    ASSERT_EQ(volume->childCount(), 1);
    f.tree()->setCurrentItem(volume->child(0));
    // Choosing a folder only fills the edit field. The mask joins the list with AddMask, like a
    // typed one.
    EXPECT_EQ(f.maskEdit()->text(), root + "/Fotos/*.*");
    f.AddMask();
    EXPECT_EQ(f.addedCount(), 1);
    EXPECT_TRUE(f.button(1023)->isEnabled());
    EXPECT_TRUE(ui::test::grabTo(&f, halvard_test::OutputFolder() + "/mask-editor.png"));
    f.accept();
    // "*.tmp" now comes second because it was removed and added again at the end. The folder's
    // mask follows it.
    EXPECT_EQ(masks, QStringList({ "pagefile.sys", "*.tmp", root + "/Fotos/*.*" }));
}

TEST_F(ProcessTest, SmallDialogTextRules)
{
    // 35 characters are the most that is shown whole. With 36 the text is cut to 35 and gets three
    // dots.
    EXPECT_EQ(CDlgBrowseFolder::StatusText(QString(35, 'a')), QString(35, 'a'));
    EXPECT_EQ(CDlgBrowseFolder::StatusText(QString(36, 'a')), QString(35, 'a') + "...");

    CDlgFileOpen f(0, "\\??\\C:\\Sicherung\\a.kzi", 0x010);
    EXPECT_EQ(f.edit()->text(), "C:\\Sicherung\\a.kzi");

    CDlgComment c("Wochensicherung");
    c.findChild<QPushButton*>("button1028")->click();
    c.edit()->setPlainText("Monatssicherung");
    // The comment is read after accepting, so it has to be the text entered last and not the one
    // the dialog was opened with.
    c.accept();
    EXPECT_EQ(c.comment(), "Monatssicherung");
}

TEST_F(ProcessTest, TheDetailsWindowShowsOnePageAtATime)
{
    // A page is given as a title and a function that builds its window under a given parent. The
    // text is captured by value, so the function can be called later.
    auto label = [](const char* text) { return [text](QWidget* parent) { return new QLabel(text, parent); }; };
    CDlgDetails d({ { "Allgemein", label("Seite 1") }, { "Laufwerke", label("Seite 2") } }, "Image-Details", 33036);
    ASSERT_TRUE(d.OnInitDialog());
    d.show();
    ASSERT_EQ(d.tabs()->count(), 2);
    EXPECT_TRUE(d.pages()[0].window->isVisible());
    EXPECT_FALSE(d.pages()[1].window->isVisible());
    // Switching the tab hides one window and shows the other. Both were built at the start and are
    // kept.
    d.tabs()->setCurrentIndex(1);
    EXPECT_FALSE(d.pages()[0].window->isVisible());
    EXPECT_TRUE(d.pages()[1].window->isVisible());
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/details.png"));

    // The second page has an empty function and can't be built. The initialisation then fails as a
    // whole instead of leaving the page out.
    CDlgDetails broken({ { "Allgemein", label("Seite 1") }, { "Fehlt", {} } }, QString(), 33036);
    EXPECT_FALSE(broken.OnInitDialog());
}

namespace {

// a synthetic drive with one lettered volume
struct LetteredDisk
{
    // The region and the volume point at each other, and the drive holds the region. An object of
    // this type therefore has to stay where it was built and must not be copied.
    storage::CDrive drive;
    storage::CVolume volume;

    LetteredDisk(const char16_t* name, uint32_t number, uint16_t letter, storage::DriveKind kind)
    {
        drive.size = 64 << 20;
        drive.kind = kind;
        drive.diskNumber = number;
        drive.GetDisplayName().Assign(name);
        volume.size = 32 << 20;
        volume.clusterSize = 4096;
        // 2048 clusters of 4096 bytes are 8 MiB. Of the 32 MiB volume, 24 MiB are thus in use,
        // which the chooser's values show below.
        volume.freeClusters = 2048; // 8 MiB free
        volume.fileSystem = storage::FileSystemNtfs;
        volume.driveLetter = letter;
        // The region starts at 1 MiB and is as long as the volume. Both fit into the drive's 64
        // MiB.
        auto* r = new storage::CRegion(1 << 20, 32 << 20, storage::RegionPartition, number);
        r->SetVolume(&volume);
        drive.AddRegion(r);
        volume.GetRegionList().push_back(r);
    }
};

} // namespace

TEST_F(ProcessTest, TheVolumeChooserOffersLetteredVolumesWithoutCdDvd)
{
    // Only the first disk fulfils every condition. The other three each miss one: no drive letter,
    // the flag 0x100, or a CD/DVD drive.
    LetteredDisk a(u"a", 0, u'E', storage::DriveKindMbr);
    LetteredDisk unlettered(u"b", 1, 0, storage::DriveKindMbr);
    LetteredDisk hidden(u"c", 2, u'G', storage::DriveKindMbr);
    hidden.volume.flags = 0x100;
    LetteredDisk cd(u"cd", 3, u'H', storage::DriveKindCdDvd);
    CDeviceList list;
    ASSERT_EQ(list.Build({ &a.drive, &unlettered.drive, &hidden.drive, &cd.drive }), 0);

    CDlgBrowseDevices d(&list);
    d.show();
    ASSERT_EQ(d.tree()->topLevelItemCount(), 1);
    // No entry is chosen at first, so OK stays disabled until the user picks one.
    EXPECT_FALSE(d.okButton()->isEnabled());
    d.tree()->setCurrentItem(d.tree()->topLevelItem(0));
    EXPECT_TRUE(d.okButton()->isEnabled());
    ASSERT_NE(d.GetSelectedDevice(), nullptr);
    EXPECT_EQ(d.GetSelectedDevice()->volume, &a.volume);
    const QStringList values = d.paneValues();
    // The first value is left out of the comparison. The others are the file system, the size and
    // the used space in MB: 32 and 32 - 8 = 24.
    EXPECT_EQ(values.mid(1), QStringList({ "NTFS", "32", "24" }));
    EXPECT_TRUE(ui::test::grabTo(&d, halvard_test::OutputFolder() + "/volume-chooser.png"));
}

TEST_F(ProcessTest, LogModeAppendsTheToolTextAndAFolderAnswerShowsInThePath)
{
    std::atomic<bool> release { false };
    TestProcess d(engine, [&] {
        basement::CCommuncation::GetInstance().Notify(8, 30, -1, -1, u"Phase 1: Dateien prüfen\r\n");
        // as much room as the image writer gives the answer: the folder lies in the test's
        // temporary folder, which is deeper than 64 characters in many checkouts
        std::vector<char16_t> buffer(260);
        uint32_t size = 260;
        // Type 4 asks for a folder, not a file. The file name comes from the engine's path, so
        // "/alt/woche_02.kzi" with the answer ".../neu" becomes ".../neu/woche_02.kzi".
        basement::CCommuncation::GetInstance().Request(4, u"/alt/woche_02.kzi", buffer.data(), &size);
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    });
    const QString folder = QString::fromStdString(env.dir().path().string()) + "/neu";
    // The folder has to exist before the run starts, because it is given as the answer to the
    // request.
    QDir().mkpath(folder);
    // The mode has to be set before OnInitDialog, as the dialog is set up for it there.
    d.SetModes(kModeOemText);
    d.OnInitDialog();
    d.show();
    ui::test::ModalScript modals;
    modals.on("CDlgFileOpen873", [&](QDialog& f) {
        auto& open = static_cast<CDlgFileOpen&>(f);
        Type(open.edit(), folder);
        open.button(7)->click();
    });
    d.startButton()->click();
    EXPECT_TRUE(WaitFor([&] { return d.path() == folder + "/woche_02.kzi"; }));
    EXPECT_TRUE(d.reportText().contains("Phase 1: Dateien prüfen"));
    // The log window takes the text over later than the report does, so this check waits for it.
    EXPECT_TRUE(WaitFor([&] { return d.findChild<QPlainTextEdit*>("log")->toPlainText().contains("Phase 1"); }));
    RunEvents(kProcessTimerMs + 50);
    // The notification gave 30 as its main percentage. In this mode it shows on the lower bar.
    EXPECT_EQ(d.subBar()->value(), 30);
    // The worker was held so that the path and the log could be checked during the run. It has to
    // be let go before the wait for its end.
    release = true;
    WaitForEnd(d);
}
