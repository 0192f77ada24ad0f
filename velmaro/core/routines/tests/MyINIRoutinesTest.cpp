#include "velmaro/core/routines/MyINIRoutines.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>

using testing_support::ProgramFolder;

// The settings file of the program: written by one routine, read by the other.
TEST(MyINIRoutines, WriteThenRead)
{
    ProgramFolder pf;
    const QString ini = QString::fromStdString((pf / "velmaro.ini").string());
    EXPECT_EQ(ReadINI(ini, "Autologin", "DB"), QString());
    ASSERT_TRUE(WriteINI(ini, "Autologin", "DB", " 3 "));
    ASSERT_TRUE(WriteINI(ini, "Login Settings", "ShowLogin", "'false'"));
    EXPECT_EQ(ReadINI(ini, "AUTOLOGIN", "db"), QString("3"));
    QString v = "old";
    ReadINI(ini, "login settings", "SHOWLOGIN", v);
    EXPECT_EQ(v, QString("false"));
    ReadINI(ini, "login settings", "missing", v);
    EXPECT_EQ(v, QString());
}

// The start-up uses a write as the test whether the program folder can be written.
TEST(MyINIRoutines, UnwritableFolderGivesFalse)
{
    ProgramFolder pf;
    const auto file = pf.writeFile("regular", "x");
    EXPECT_FALSE(WriteINI(QString::fromStdString((file / "velmaro.ini").string()), "S", "K", "v"));
    EXPECT_EQ(ReadINI(QString::fromStdString((file / "velmaro.ini").string()), "S", "K"), QString());
}

// A window's placement: maximised only the frame's left edge, never left of the screen;
// otherwise the client area.
TEST(MyINIRoutines, WindowPlacement)
{
    struct Fall
    {
        bool maximiert;
        int rahmenLinks;
        const char *zustand, *links, *oben, *breite;
    } faelle[] = {
        { true, 0, "Max", "0", "", "" },
        { true, 7, "Max", "7", "", "" },
        { true, -4, "Max", "0", "", "" },
        { false, -4, "Normal", "12", "34", "640" },
    };
    for (const Fall& f : faelle) {
        ProgramFolder pf;
        const QString ini = QString::fromStdString((pf / "fenster.ini").string());
        FensterPlatzSchreiben(ini, "Fenster", f.maximiert, f.rahmenLinks, QRect(12, 34, 640, 480));
        EXPECT_EQ(ReadINI(ini, "Fenster", "WindowState"), QString(f.zustand));
        EXPECT_EQ(ReadINI(ini, "Fenster", "Left"), QString(f.links)) << f.rahmenLinks;
        EXPECT_EQ(ReadINI(ini, "Fenster", "Top"), QString(f.oben));
        EXPECT_EQ(ReadINI(ini, "Fenster", "width"), QString(f.breite));
    }
}
