// Workstation facts and settings: online update, scanner defaults, banking-engine logging,
// the outside banking program, system facts and folder deletion.
#include "platform/registry/Registry.h"
#include "platform/rtl/ProgramFolder.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uGlobal.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace registry;

namespace {

QString ini(const char* abschnitt, const char* key)
{
    return ReadINI(TPfade::EinstellungsDatei(), QString::fromLatin1(abschnitt), QString::fromLatin1(key));
}

void iniSetzen(const char* abschnitt, const char* key, const QString& wert)
{
    WriteINI(TPfade::EinstellungsDatei(), QString::fromLatin1(abschnitt), QString::fromLatin1(key), wert);
}

// Creates an empty file along with its folders. ASSERT_TRUE needs a function returning void, and a
// failure leaves this helper but not the calling test.
void datei(const QString& pfad)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Creates or opens a key and, if a value name is given, stores one text under it. Without a name
// just the key is made, which is enough where a check looks for the key alone.
void schluesselAnlegen(HKEY root, const char16_t* pfad, const char16_t* wertName = nullptr, const QString& text = {})
{
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, pfad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    if (wertName) {
        const std::u16string t = text.toStdU16String();
        // The size is in bytes and includes the closing zero: for "abc" it is (3 + 1) * 2 = 8.
        RegSetValueExW(k, wertName, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()), DWORD((t.size() + 1) * 2));
    }
    RegCloseKey(k);
}

// Looks below HKEY_CURRENT_USER. The result is 0 for a missing value as well as for a stored 0, so
// callers tell the two apart by gefunden.
DWORD dwordWert(const char16_t* pfad, const char16_t* name, bool* gefunden)
{
    HKEY k = nullptr;
    *gefunden = false;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, pfad, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return 0;
    DWORD typ = 0, wert = 0, groesse = sizeof wert;
    *gefunden = RegQueryValueExW(k, name, nullptr, &typ, reinterpret_cast<BYTE*>(&wert), &groesse) == ERROR_SUCCESS;
    RegCloseKey(k);
    return wert;
}

class ArbeitsplatzTest : public ::testing::Test
{
protected:
    // The environment and the locale are set before the settings object is created, because it
    // loads its values while it is being built.
    void SetUp() override
    {
        // Points Wine's folder into the test's own folder, so an installation on the machine has
        // no influence.
        qputenv("WINEPREFIX", QByteArray::fromStdString((home_ / "wine").string()));
        // the program's own files read the same whatever the machine's locale
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        GlobalErzeugen();
    }
    void TearDown() override
    {
        // The settings object goes first, while the environment it was created in still stands.
        // The program folder is a member and outlives this method.
        GlobalFreigeben();
        QLocale::setDefault(QLocale::system());
        qunsetenv("WINEPREFIX");
    }
    testing_support::ProgramFolder home_;
};

} // namespace

// GlobalErzeugen() in SetUp() has already done the first load in an empty program folder, so the
// test just looks at what that load set and wrote.
TEST_F(ArbeitsplatzTest, OnlineUpdateFirstStart)
{
    const TOnlineUpdate& u = *Global->OnlineUpdate;
    EXPECT_TRUE(u.ErsterStart);
    const QFileInfo exe(rtl::executableFolder() + rtl::executableName());
    // With no stored check the date is derived from the program file: one changed on 10 March
    // counts as last checked on 3 March. With the default interval of 7 days, that is one full
    // interval back.
    EXPECT_EQ(u.LetztePruefung, exe.lastModified().date().addDays(-7));
    EXPECT_EQ(ini("ONLINE_UPDATE", "LASTCHECK"), u.LetztePruefung.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(ini("ONLINE_UPDATE", "STARTUP"), QStringLiteral("2"));
    EXPECT_EQ(ini("ONLINE_UPDATE", "DAYINTERVALL"), QStringLiteral("7"));
    EXPECT_EQ(u.Url, QString::fromLatin1(TOnlineUpdate::StandardInfUrl) + QStringLiteral("6/Update.INF"));
    EXPECT_EQ(ReadINI(TOnlineUpdate::OnlUpdDatei(), QStringLiteral("CONNECTION"), QStringLiteral("COUNTERFILE")),
        QString::fromLatin1(TOnlineUpdate::StandardCounterUrl));

    // a second load: the date stays, no first start
    TOnlineUpdate zweite;
    zweite.Laden();
    EXPECT_FALSE(zweite.ErsterStart);
    EXPECT_EQ(zweite.LetztePruefung, u.LetztePruefung);
}

TEST_F(ArbeitsplatzTest, ProxyPasswordIsStoredSealed)
{
    // an older file holds it in plain text
    iniSetzen("ONLINE_UPDATE", "PROXY_PWD", QStringLiteral("alt&geheim"));
    iniSetzen("ONLINE_UPDATE", "DAYINTERVALL", QStringLiteral("14"));
    WriteINI(TOnlineUpdate::OnlUpdDatei(), QStringLiteral("CONNECTION"), QStringLiteral("INFURL"),
        QStringLiteral("https://intern.example/upd/"));
    // A new object, because the one from SetUp() was loaded before these settings were written.
    TOnlineUpdate u;
    u.Laden();
    EXPECT_EQ(u.ProxyPassword, QStringLiteral("alt&geheim"));
    EXPECT_EQ(u.Tagesintervall, 14);
    EXPECT_EQ(u.Url, QStringLiteral("https://intern.example/upd/6/Update.INF"));
    // Loading alone already replaces the plain text in the file. No call of Speichern() has
    // happened yet.
    EXPECT_FALSE(ini("ONLINE_UPDATE", "PROXY_PWD").contains(QLatin1String("geheim")));

    u.ProxyPassword = QStringLiteral("neu");
    u.Speichern();
    EXPECT_FALSE(ini("ONLINE_UPDATE", "PROXY_PWD").contains(QLatin1String("neu")));
    // Reads with another new object, so the password has to come from the file and be unsealed
    // again.
    TOnlineUpdate wieder;
    wieder.Laden();
    EXPECT_EQ(wieder.ProxyPassword, QStringLiteral("neu"));

    // Stores the date at once. There is no Speichern() before the next object loads it.
    wieder.SetLetztePruefung(QDate(2026, 1, 31));
    TOnlineUpdate dritte;
    dritte.Laden();
    EXPECT_EQ(dritte.LetztePruefung, QDate(2026, 1, 31));
}

TEST_F(ArbeitsplatzTest, ScannerDefaults)
{
    TScannerStandardEinstellungen& s = *Global->ScannerStandardEinstellungen;
    EXPECT_FALSE(s.MehrereSeiten);
    // A single resolution for both directions. No key of its own is set for either one.
    iniSetzen("System Configuration", "ScanDPI", QStringLiteral("300"));
    // Reading the horizontal value has a side effect: it stores the 300 under ScanDPI_X. The
    // vertical one returns 300 as well but leaves its key empty.
    EXPECT_EQ(s.DPI_X(), 300);
    EXPECT_EQ(ini("System Configuration", "ScanDPI_X"), QStringLiteral("300"));
    EXPECT_EQ(s.DPI_Y(), 300);
    EXPECT_TRUE(ini("System Configuration", "ScanDPI_Y").isEmpty());
    EXPECT_TRUE(s.ZeigeScanDialog());
    EXPECT_TRUE(s.BildInvertieren());
    s.SetZeigeScanDialog(false);
    EXPECT_FALSE(s.ZeigeScanDialog());

    // The stored name before the call, the format it must give, and the name that must stand in
    // the file after it.
    struct Fall
    {
        const char* gespeichert;
        TImageFormat format;
        const char* danach;
    };
    // Reading the type also tidies the file: "Color" becomes "TrueColor", and an empty entry
    // becomes "BlackWhite". The unknown "Sepia" yields black and white as well, but stays in the
    // file unchanged.
    const Fall faelle[] = {
        { "", ifBlackWhite, "BlackWhite" },
        { "Color", ifTrueColor, "TrueColor" },
        { "Black/White", ifBlackWhite, "BlackWhite" },
        { "Gray256", ifGray256, "Gray256" },
        { "Sepia", ifBlackWhite, "Sepia" },
    };
    for (const Fall& f : faelle) {
        iniSetzen("System Configuration", "ScanColorMode", QString::fromLatin1(f.gespeichert));
        EXPECT_EQ(s.Bildtyp(), f.format) << f.gespeichert;
        EXPECT_EQ(ini("System Configuration", "ScanColorMode"), QString::fromLatin1(f.danach));
    }
    // an unknown name leaves the position at its previous value
    EXPECT_EQ(s.BildTypIndex(), 2);
    s.SetBildTypIndex(4);
    EXPECT_EQ(s.Bildtyp(), ifColor256);
}

TEST_F(ArbeitsplatzTest, BankingEngineLogging)
{
    const TPaydrelParameter& p = *Global->PaydrelParameter;
    EXPECT_FALSE(p.LoggingAktiv());
    bool gefunden = false;
    // Checking the number alone would not do, as a missing value reads as 0 too. The flag proves
    // that a 0 is really stored.
    EXPECT_EQ(dwordWert(u"Software\\Tern\\Paydrel\\Router", u"Log", &gefunden), 0u);
    EXPECT_TRUE(gefunden);
    p.SetLoggingAktiv(true);
    EXPECT_TRUE(p.LoggingAktiv());
    // The one switch also reaches the ScreenParser key, not just the Router key read above.
    EXPECT_EQ(dwordWert(u"Software\\Tern\\Paydrel\\ScreenParser", u"SaveEnabled", &gefunden), 1u);
    EXPECT_TRUE(gefunden);
    // the current user's hive lives in the program folder
    EXPECT_TRUE(QFileInfo::exists(rtl::programFolder() + QStringLiteral("Registry/users/%1.reg").arg(geteuid())));
}

TEST_F(ArbeitsplatzTest, OutsideBankingProgram)
{
    TBankingEinstellungen& b = *Global->BankingEinstellungen;
    // Defaults for a file without a BANKING section. The last check of this group shows that the
    // 180 days are used but not written back.
    EXPECT_EQ(b.DebitsPreviewDays, 180);
    EXPECT_EQ(b.BankingSoftwareName, QStringLiteral("Banking-Software"));
    EXPECT_EQ(b.DTAUSExportPfad, rtl::programFolder());
    EXPECT_TRUE(ini("BANKING", "DEBITSPREVIEWDAYS").isEmpty());

    // The sign is dropped on loading, so -30 gives 30 days.
    iniSetzen("BANKING", "DEBITSPREVIEWDAYS", QStringLiteral("-30"));
    iniSetzen("BANKING", "BANKINGSOFTWARE", QStringLiteral("2"));
    b.Laden();
    EXPECT_EQ(b.DebitsPreviewDays, 30);
    EXPECT_EQ(b.BankingSoftware, 2);
    // The setting 2 alone is not enough: as long as the program is not found on the machine,
    // WinData() is false and the paths stay empty.
    EXPECT_FALSE(b.WinData());
    EXPECT_TRUE(b.OPOS_EXE.isEmpty());
    EXPECT_TRUE(b.DateiLastschriften.isEmpty());

    // installed: win.ini names the folder, both executables exist
    const QString app = rtl::programFolder() + QStringLiteral("wd");
    datei(app + QStringLiteral("/OPOS/wdOPOSPro.exe"));
    datei(app + QStringLiteral("/win-data Pro.exe"));
    // The Windows folder does not exist in the fresh test folder, so it is created before win.ini
    // is written into it.
    QDir().mkpath(TWindowsSystem::GetWindowsPath());
    WriteINI(TBankingEinstellungen::WinIniDatei(), QStringLiteral("win-data 7"), QStringLiteral("App.Path"), app);
    // The installation is looked for while loading, so the files and the win.ini entry have to be
    // in place before this call.
    b.Laden();
    EXPECT_TRUE(b.WinData());
    EXPECT_EQ(b.BankingSoftware, 2);
    EXPECT_EQ(ini("BANKING", "SOFTWARENAME"), QStringLiteral("windata professional"));
    // <MANDANT> stays in the path as a literal placeholder at this stage.
    EXPECT_EQ(b.OPOS_EXE, app + QStringLiteral("/OPOS/wdOPOSPro.exe /qv<MANDANT>"));
    EXPECT_EQ(b.DateiAbbuchungen, app + QStringLiteral("/QVZahlungen/<MANDANT>Abbuchungen.txt"));

    // Switching off takes effect in the object and in the file at once, although the program is
    // still installed.
    b.SetWinData(false);
    EXPECT_FALSE(b.WinData());
    EXPECT_EQ(b.BankingSoftware, 0);
    EXPECT_EQ(ini("BANKING", "BANKINGSOFTWARE"), QStringLiteral("0"));
}

TEST_F(ArbeitsplatzTest, SystemFacts)
{
    const TWindowsSystem& w = *Global->WindowsSystem;
    // Compared with the real user id, so the test holds for root and for an ordinary user.
    EXPECT_EQ(w.IsAdmin(), geteuid() == 0);
    EXPECT_FALSE(w.CurrentUser().isEmpty());
    EXPECT_FALSE(w.WindowsVersion().isEmpty());
    EXPECT_TRUE(w.TempPath().endsWith(QLatin1Char('/')));
    EXPECT_EQ(TWindowsSystem::ColorSetNameFuer(16), QStringLiteral("64k Farben (16-Bit Farbtiefe)"));
    EXPECT_EQ(TWindowsSystem::ColorSetNameFuer(32), QStringLiteral("True Color (32-Bit Farbtiefe)"));
    // A depth without a name of its own gives an empty text, not the nearest name.
    EXPECT_TRUE(TWindowsSystem::ColorSetNameFuer(15).isEmpty());
    // the depth of the test application's screen, read without linking the window system
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(qApp->property("primaryScreen").value<QObject*>(), QGuiApplication::primaryScreen());
    EXPECT_EQ(TWindowsSystem::GetColorSetBitsPerPixel(), QGuiApplication::primaryScreen()->depth());

    // A missing key counts like "0". Of the values tried here, "1" is the one that turns the
    // answer to false.
    EXPECT_TRUE(w.IsWinNT());
    iniSetzen("System Configuration", "OS", QStringLiteral("1"));
    EXPECT_FALSE(w.IsWinNT());
    iniSetzen("System Configuration", "OS", QStringLiteral("0"));
    EXPECT_TRUE(w.IsWinNT());

    TDiskDaten d;
    EXPECT_EQ(TWindowsSystem::GetLWInfo(QStringLiteral("/"), d), 1);
    EXPECT_EQ(d.Root, QStringLiteral("/"));
    EXPECT_GT(d.Size, 0);
    // The program folder has just been created and written to, so it must count as writable. /proc
    // is the opposite case and ties the test to Linux.
    EXPECT_FALSE(TWindowsSystem::IsDriveReadOnly(rtl::programFolder()));
    EXPECT_TRUE(TWindowsSystem::IsDriveReadOnly(QStringLiteral("/proc")));
    EXPECT_TRUE(Laufwerke().contains(QStringLiteral("/")));
    // Compared with LocalIP() instead of a fixed answer, so the test passes with and without a
    // network.
    EXPECT_EQ(TWindowsSystem::InternetConnected(), LocalIP() != QLatin1String("127.0.0.1"));
}

TEST_F(ArbeitsplatzTest, InstalledProgramsFromTheRegistry)
{
    EXPECT_FALSE(IstSoftwareInstalliert(QStringLiteral("StarMoney Professional")));
    // The DisplayName carries a version at its end, so the next check shows that part of the name
    // is enough for a match. The match respects case, and an empty name finds nothing.
    schluesselAnlegen(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SM7",
        u"DisplayName", QStringLiteral("StarMoney Professional 7.0"));
    EXPECT_TRUE(IstSoftwareInstalliert(QStringLiteral("StarMoney Professional")));
    EXPECT_FALSE(IstSoftwareInstalliert(QStringLiteral("starmoney professional")));
    EXPECT_FALSE(IstSoftwareInstalliert(QString()));
    // With this switch on, a name that no registry key holds counts as installed. It therefore has
    // to come after the checks that expect false.
    WriteINI(TAnwendungsparameter::FeatureSwitchDatei(), QStringLiteral("FUNKTIONSBEREICHE"),
        QStringLiteral("FUNKTIONSBEREICH_WINDATAPRUEFUNG_UMGEHEN"), QStringLiteral("1"));
    EXPECT_TRUE(IstSoftwareInstalliert(QStringLiteral("irgendwas")));

    const bool vorher = TWindowsSystem::GetMSExcelInstalliert();
    // No value name is passed: the key alone is enough for Excel to count as installed.
    schluesselAnlegen(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Office\\11.0\\Excel");
    EXPECT_TRUE(TWindowsSystem::GetMSExcelInstalliert());
    (void)vorher;
}

TEST_F(ArbeitsplatzTest, FolderDeletionKeepsDotFiles)
{
    testing_support::TempDir t;
    // Folder "a" can go completely, including its subfolder. Folder "e" holds one dot file that
    // blocks its removal.
    t.writeFile("a/b/c.txt", "x");
    t.writeFile("a/d.txt", "y");
    t.writeFile("e/.versteckt", "z");
    t.writeFile("e/f.txt", "z");
    const QString ordner = QString::fromStdString(t.str());
    // What cannot go does not stop the rest: "a" and "e/f.txt" are deleted all the same, and the
    // result false reports that something was left.
    EXPECT_FALSE(TWindowsSystem::LoeschenVerzeichnis(ordner, true)); // "e" keeps its dot file
    EXPECT_FALSE(QFileInfo::exists(ordner + QStringLiteral("/a")));
    EXPECT_TRUE(QFileInfo::exists(ordner + QStringLiteral("/e/.versteckt")));
    EXPECT_FALSE(QFileInfo::exists(ordner + QStringLiteral("/e/f.txt")));
    QFile::remove(ordner + QStringLiteral("/e/.versteckt"));
    // With false as the second argument the folder is emptied but stays itself, and that counts as
    // full success.
    EXPECT_TRUE(TWindowsSystem::LoeschenVerzeichnis(ordner, false));
    EXPECT_TRUE(QFileInfo::exists(ordner));
    EXPECT_TRUE(QDir(ordner).isEmpty());
}

// Runs without the fixture, because the keys and hooks must be in place before GlobalErzeugen(),
// which the fixture would already have called in SetUp().
TEST(GlobalErzeugenTest, ExceptionLogEditionAndReportFunctions)
{
    testing_support::ProgramFolder home;
    iniSetzen("System Configuration", "LOG_EXCEPTIONS", QStringLiteral("True"));
    iniSetzen("System Configuration", "Edition", QStringLiteral("3"));
    int registriert = 0, abgemeldet = 0;
    GlobalDienste().SonderaktionenRegistrieren = [&] { ++registriert; };
    GlobalDienste().SonderaktionenDeregistrieren = [&] { ++abgemeldet; };
    GlobalErzeugen();
    // The second call must not register again, so the counter below stays at 1 and a single
    // GlobalFreigeben() is enough.
    GlobalErzeugen(); // one instance only
    EXPECT_TRUE(ExceptionLogAktiv());
    EXPECT_EQ(Global->Frontend->Edition, 3);
    EXPECT_EQ(Global->User->KassenbuchID, -100);
    EXPECT_TRUE(Global->User->StammdatenAendern);
    EXPECT_EQ(registriert, 1);
    GlobalFreigeben();
    EXPECT_EQ(abgemeldet, 1);
    // The exception log is switched off along with the settings object.
    EXPECT_FALSE(ExceptionLogAktiv());
    // The hooks refer to the two counters of this test, so they are removed before the counters go
    // out of scope.
    GlobalDienste() = TGlobalDienste();

    // without the keys: no log, branding 2
    iniSetzen("System Configuration", "LOG_EXCEPTIONS", QStringLiteral("ja"));
    iniSetzen("System Configuration", "Edition", QStringLiteral("7"));
    GlobalErzeugen();
    EXPECT_FALSE(ExceptionLogAktiv());
    EXPECT_EQ(Global->Frontend->Edition, 2);
    GlobalFreigeben();
}
