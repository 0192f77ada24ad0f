/*
 * Checks the tools' disk queries, their prompts for a missing medium, and the saving and display
 * of the error log. MessageScript and ModalScript answer the message boxes and dialogs in place of
 * a user, so the answers have to be registered before the call that opens the window. Folders come
 * from temporary directories, and /dev/shm serves as a file system in memory with no block device
 * behind it.
 */
#include "tools/common/Disktools.h"
#include "tools/common/TMCSDiskUtil.h"
#include "tools/common/uFO_FehlerProtokoll.h"

#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TempDir.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

using namespace tools;
namespace fs = std::filesystem;

TEST(Disktools, FactsOfAFolderAndOfNothing)
{
    testing_support::TempDir d;
    TDiskDaten f;
    Disktools::GetLWInfo(QString::fromStdString(d.str()), f);
    EXPECT_GT(f.size, 0);
    EXPECT_GT(f.free, 0);
    EXPECT_LE(f.free, f.size);
    EXPECT_TRUE(f.root.endsWith('/'));
    EXPECT_TRUE(QString::fromStdString(d.str()).startsWith(f.root) || f.root == "/");
    // The kind of drive below the temporary folder depends on the machine, so only a lower bound
    // is checked.
    EXPECT_GE(f.driveType, 2);
    EXPECT_FALSE(f.flag);

    // f still holds the values of the first query, so this also shows that size and free space are
    // reset when the folder does not exist.
    Disktools::GetLWInfo(QString::fromStdString((d / "missing").string()), f);
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.free, 0);
    EXPECT_EQ(f.serialNumber, 0u);
    EXPECT_TRUE(f.volumeLabel.isEmpty());
    EXPECT_EQ(f.driveType, DriveNoRootDir);

    // /dev/shm is a memory file system
    if (fs::is_directory("/dev/shm")) {
        Disktools::GetLWInfo("/dev/shm", f);
        EXPECT_EQ(f.driveType, DriveRamDisk);
    }
}

TEST(Disktools, WriteProbeLeavesNothingAndPromptsCanBeCancelled)
{
    testing_support::TempDir d;
    const QString folder = QString::fromStdString(d.str());
    EXPECT_FALSE(Disktools::IsDriveReadOnly(folder));
    EXPECT_TRUE(fs::is_empty(d.path()));
    // A folder that cannot be written to because it is missing counts as read-only.
    EXPECT_TRUE(Disktools::IsDriveReadOnly(folder + "/missing"));

    {
        ui::test::MessageScript script;
        EXPECT_TRUE(Disktools::IsDriveReady(folder)); // no prompt
    }
    ui::test::MessageScript script;
    // Ok to the first message makes the tool look again; the folder is still missing, so the
    // second message follows, and its Cancel ends the loop with false.
    script.expect("Bitte legen Sie jetzt einen Datenträger ein.", ui::Ok)
        .expect("Es befindet sich kein Datenträger in Laufwerk", ui::Cancel);
    EXPECT_FALSE(Disktools::IsDriveReady(folder + "/missing"));
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[0].caption, "Fehlender Datenträger...");
    EXPECT_EQ(script.shown()[0].icon, ui::Icon::Error);
}

TEST(TMCSDiskUtil, MediaTypesAndNoDevice)
{
    struct Case
    {
        int type;
        const char* text;
    };
    // 1 and 10 share one text, 11 and 12 have their own, and 0 and 13 lie just outside on either
    // side.
    const Case cases[] = { { 1, "Diskette" }, { 10, "Diskette" }, { 11, "Wechselmedium" }, { 12, "Festplatte" },
        { 13, "Unbekanntes Format" }, { 0, "Unbekanntes Format" } };
    for (const auto& c : cases)
        EXPECT_EQ(TMCSDiskUtil::MediaTypeToStr(c.type), QString::fromUtf8(c.text)) << c.type;

    // The functions are called without an object, so an open device would carry over from earlier
    // calls. Closing first makes sure that GetDriveGeometry is asked with none open.
    TMCSDiskUtil::CloseDevice();
    TDiskGeometry g;
    EXPECT_FALSE(TMCSDiskUtil::GetDriveGeometry(g));
    EXPECT_FALSE(TMCSDiskUtil::OpenDevice("/no/such/folder"));
    EXPECT_FALSE(TMCSDiskUtil::OpenDevice("/dev/shm")); // no block device behind it
    ui::test::MessageScript script;
    script.expect("Es befindet sich kein Datenträger in Laufwerk /media/usb:.", ui::Cancel);
    EXPECT_FALSE(TMCSDiskUtil::WaitForDisk("/media/usb"));
}

TEST(FehlerProtokoll, FileNameSaveAndWindow)
{
    // Month, day and time are padded to two digits, so the names sort by time.
    EXPECT_EQ(
        TFormFehlerProtokoll::HoleDateiName(QDateTime(QDate(2031, 3, 5), QTime(9, 30, 7))), "qvb20310305-093007.log");

    testing_support::ProgramFolder p;
    const QStringList lines { "Velmaro Backup", "Fehlerprotokoll vom 05.03.2031 09:30:07:", "Größe" };
    // This call passes the folder with a closing slash and before the test itself creates it, the
    // next one without a slash. Their times differ by one second, which keeps the two files apart.
    ASSERT_TRUE(uFO_FehlerProtokoll::Speichern(
        lines, QString::fromStdString((p / "Logs").string()) + "/", QDateTime(QDate(2031, 3, 5), QTime(9, 30, 7))));
    fs::create_directories(p / "Logs");
    ASSERT_TRUE(uFO_FehlerProtokoll::Speichern(
        lines, QString::fromStdString((p / "Logs").string()), QDateTime(QDate(2031, 3, 5), QTime(9, 30, 8))));
    // Each line ends with a line feed, the last one too, and the text is UTF-8. The literal is
    // split before the "e" because the compiler would otherwise read it as part of the hex escape.
    EXPECT_EQ(testing_support::TempDir::readFile(p / "Logs/qvb20310305-093008.log"),
        "Velmaro Backup\nFehlerprotokoll vom 05.03.2031 09:30:07:\nGr\xc3\xb6\xc3\x9f"
        "e\n");

    // the window shows the lines; "Speichern..." writes them into the program's Logs folder
    ui::test::ModalScript modal;
    // Both handlers must be in place before Anzeigen is called below: the click on RzButton2 in
    // this one leads to the file dialog that the other one answers.
    modal.on("FormFehlerProtokoll", [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Fehlerprotokoll");
        auto* memo = d.findChild<QPlainTextEdit*>("RzMemo1");
        ASSERT_TRUE(memo);
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_EQ(memo->toPlainText(), lines.join('\n'));
        EXPECT_EQ(d.findChild<QPushButton*>("RzButton1")->text(), QString::fromUtf8("Schließen"));
        d.resize(560, 420);
        d.grab().save("fehlerprotokoll.png");
        d.findChild<QPushButton*>("RzButton2")->click();
    });
    QString proposed;
    modal.on("SaveFileDialog", [&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        // Read before another file is selected, since the proposed name is checked at the end.
        proposed = fd.selectedFiles().value(0);
        fd.selectFile(QString::fromStdString((p / "Logs/mein.log").string()));
        // done() is protected in QFileDialog but public in QDialog, hence the cast; being virtual,
        // the call still reaches the file dialog's own version.
        static_cast<QDialog&>(fd).done(QDialog::Accepted);
    });
    uFO_FehlerProtokoll::Anzeigen(lines);
    EXPECT_TRUE(proposed.startsWith(QString::fromStdString((p / "Logs/qvb").string()))) << proposed.toStdString();
    // "Velmaro Backup" and its line feed make 15 characters.
    EXPECT_EQ(testing_support::TempDir::readFile(p / "Logs/mein.log").substr(0, 15), "Velmaro Backup\n");
}
