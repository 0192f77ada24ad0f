#include "velmaro/core/MyINIRoutines.h"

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
