// The global settings object: folders, layout, application parameters, feature switches
// and the database-dependent members.
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace core_test;

namespace {

// Reads the file directly, so a test can tell what was stored from what the objects hold in
// memory.
QString sysConf(const char* key)
{
    return ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), QString::fromLatin1(key));
}

// Stands for a change made outside the program. The path object takes it over only with the next
// HoleDaten.
void sysConfSetzen(const char* key, const QString& wert)
{
    WriteINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), QString::fromLatin1(key), wert);
}

// Requires the result 1 from the write. The ASSERT leaves only this helper, so after a failed
// write the calling test still runs on.
void option(int id, const QString& wert)
{
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(id, wert), 1);
}

// Opens the main connection directly instead of going through anmelden, so each test decides for
// itself which parts of Global are loaded.
class GlobalTest : public CoreTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, because umgebung and DataModuleMain are used right after it.
        CoreTest::SetUp();
        fb::Connection& c = DataModuleMain->IB_ConnectionMain;
        // The connection data must be set before connect() uses them.
        umgebung->db().configure(c);
        c.connect();
    }
};

} // namespace

// With nothing configured, HoleDaten derives the folders from the program path, sets members and
// global variables, and writes the defaults back to the settings file.
TEST_F(GlobalTest, FreshSettingsFileGainsTheFolders)
{
    const QString p = TPfade::GetFrontendPath();
    TPfade& pfade = *Global->Pfade;
    pfade.HoleDaten();
    EXPECT_EQ(pfade.INIDatei, TPfade::EinstellungsDatei());
    EXPECT_EQ(pfade.Templates, p + QStringLiteral("Templates/"));
    EXPECT_EQ(pfade.Settings, p + QStringLiteral("Settings/"));
    // The member ends with a separator, while the global ReportPfad below does not. Code that
    // builds file names must know which of the two it uses.
    EXPECT_EQ(pfade.Reports, p + QStringLiteral("Reports/"));
    EXPECT_EQ(ReportPfad, p + QStringLiteral("Reports"));
    EXPECT_EQ(pfade.Zeichnungen, p + QStringLiteral("Zeichnungen/"));
    // Rechnungsarchiv and Dokumente have no separator at the end, unlike the folders above, so a
    // file name cannot simply be appended.
    EXPECT_EQ(pfade.Rechnungsarchiv, p + QStringLiteral("Archiv"));
    EXPECT_EQ(pfade.Dokumente, p + QStringLiteral("Dokumente"));
    EXPECT_EQ(ProgrammPfad, p);
    EXPECT_EQ(VorlagenPfad, p + QStringLiteral("Templates"));
    EXPECT_EQ(SettingsPfad, p + QStringLiteral("Settings"));
    // The file stores the folder without the trailing separator that the member pfade.Reports has.
    EXPECT_EQ(sysConf("PathReports"), p + QStringLiteral("Reports"));
    EXPECT_EQ(sysConf("PathImages"), p + QStringLiteral("Zeichnungen"));
    EXPECT_EQ(sysConf("PathArchive"), p + QStringLiteral("Archiv"));
    EXPECT_EQ(sysConf("Archive"), QStringLiteral("False"));
    EXPECT_EQ(sysConf("PathDocuments"), p + QStringLiteral("Dokumente"));
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("Reports"))); // no folder is created

    // a later load does not touch "Archive"; a folder without separator gets one in Reports only
    sysConfSetzen("Archive", QStringLiteral("True"));
    sysConfSetzen("PathReports", QStringLiteral("/daten/berichte"));
    sysConfSetzen("PathImages", QStringLiteral("/daten/bilder/"));
    pfade.HoleDaten();
    EXPECT_EQ(sysConf("Archive"), QStringLiteral("True"));
    // "/daten/berichte" gains its separator in the member only; ReportPfad repeats the stored text
    // unchanged.
    EXPECT_EQ(pfade.Reports, QStringLiteral("/daten/berichte/"));
    EXPECT_EQ(ReportPfad, QStringLiteral("/daten/berichte"));
    EXPECT_EQ(pfade.Zeichnungen, QStringLiteral("/daten/bilder/"));
    // The stored text is taken over as it is, so this global ends with a separator here because
    // the setting does.
    EXPECT_EQ(ZeichnungenPfad, QStringLiteral("/daten/bilder/"));
}

// Follows the layout from the built-in values through loading and saving to a second load. The
// steps build on each other, since they all use the same object and the same file.
TEST_F(GlobalTest, LayoutFile)
{
    TAnwendungslayout& l = *Global->Anwendungslayout;
    // no layout file: the basic branding
    EXPECT_EQ(l.AnwendungsnameLang, QStringLiteral("Velmaro Business Software"));
    EXPECT_EQ(l.AnwendungsnameKurz, QStringLiteral("Velmaro"));
    EXPECT_TRUE(l.ZeigeParvelinLogo);
    EXPECT_EQ(l.Farbe_FormBorderStyleNone_RahmenFarbe, 8080437);
    EXPECT_EQ(l.Farbe_BackgroundFrameHeaderEnd, 15454411);
    EXPECT_EQ(l.GradientDirection, gdDiagonalUp);

    const QString datei = TAnwendungslayout::LayoutDatei();
    auto setze = [&](const char* key, const char* wert) {
        WriteINI(datei, QStringLiteral("LAYOUT"), QString::fromLatin1(key), QString::fromLatin1(wert));
    };
    setze("APPNAME_LONG", "Partner Office");
    setze("APPNAME_SHORT", "Partner");
    setze("COLOR_GRIDROWS", "255");
    // A text that is no number does not stop the load. Farbe_Panels is expected as 15133934, while
    // the valid "255" for the grid rows is taken over.
    setze("COLOR_PANELS", "blau");
    setze("GRADIENTDIRECTION", "gdVerticalBox");
    setze("SHOW_IMAGE_TOP", "true");
    l.Laden();
    EXPECT_EQ(l.AnwendungsnameLang, QStringLiteral("Partner Office"));
    // No key written above names this logo. It goes off as a result of loading a layout file with
    // the partner's own entries.
    EXPECT_FALSE(l.ZeigeParvelinLogo);
    EXPECT_EQ(l.Farbe_Gridzeilen_Gerade, 255);
    EXPECT_EQ(l.Farbe_Panels, 15133934);
    EXPECT_EQ(l.GradientDirection, gdVerticalBox);
    // SHOW_IMAGE_TOP alone is not enough: the file name stays empty as long as the picture itself
    // is missing.
    EXPECT_TRUE(l.FileTopImage.isEmpty()); // no Headline.jpg
    // a name in other case keeps the previous direction
    setze("GRADIENTDIRECTION", "gdsquarebox");
    l.Laden();
    EXPECT_EQ(l.GradientDirection, gdVerticalBox);

    // saving writes the user's choices only; the footer picture still comes from Footer.jpg
    l.Farbe_BackgroundFrameHeaderStart = 123;
    l.GradientDirection = gdSquareBox;
    l.ShowFooterImage = true;
    l.FileFooterImage = QStringLiteral("/bilder/mein.jpg");
    // This change lives in memory only. Speichern does not write the name, so the file still says
    // "Partner Office" afterwards.
    l.AnwendungsnameLang = QStringLiteral("geändert");
    l.Speichern();
    EXPECT_EQ(
        ReadINI(datei, QStringLiteral("LAYOUT"), QStringLiteral("GRADIENTDIRECTION")), QStringLiteral("gdSquareBox"));
    EXPECT_EQ(
        ReadINI(datei, QStringLiteral("LAYOUT"), QStringLiteral("IMAGE_FOOTER")), QStringLiteral("/bilder/mein.jpg"));
    EXPECT_EQ(
        ReadINI(datei, QStringLiteral("LAYOUT"), QStringLiteral("APPNAME_LONG")), QStringLiteral("Partner Office"));
    QFile bild(TPfade::GetFrontendPath() + QStringLiteral("Footer.jpg"));
    ASSERT_TRUE(bild.open(QIODevice::WriteOnly));
    // An empty file will do, since the load only passes its path on to the hook.
    bild.close();
    QString geladen;
    // The hook is static and outlives this test, while the lambda refers to the local variable
    // geladen. It is therefore reset right after the load.
    TAnwendungslayout::HauptfensterFussbildLaden() = [&](const QString& f) { geladen = f; };
    l.Laden();
    TAnwendungslayout::HauptfensterFussbildLaden() = nullptr;
    EXPECT_EQ(l.Farbe_BackgroundFrameHeaderStart, 123);
    // The path saved under IMAGE_FOOTER is not used on loading: Footer.jpg in the program folder
    // replaces "/bilder/mein.jpg".
    EXPECT_EQ(l.FileFooterImage, bild.fileName());
    EXPECT_EQ(geladen, bild.fileName());
}

// Stores options as text, loads them in one go and checks type, fallback and the matching global
// variables. Most values that cannot be used are replaced quietly; option 50 at the end is the
// exception.
TEST_F(GlobalTest, OptionValuesComeBackTyped)
{
    TAnwendungsparameter& a = *Global->Anwendungsparameter;
    // An empty text is a stored value too. The second rate then falls back to 7.0 and does not
    // become 0.
    option(56, QString());
    option(57, QStringLiteral("vat2"));
    option(62, QStringLiteral("3"));
    option(2, QStringLiteral("70000"));
    option(1, QStringLiteral("5000"));
    option(60, QStringLiteral("True"));
    option(53, QStringLiteral("1"));
    // The "#" stands for the decimal separator, so "2#5" is read as 2.5.
    option(18, QStringLiteral("2#5"));
    option(27, QStringLiteral("x"));
    // Neither "x" nor "zwanzig" is a number, yet the load runs through to the end.
    option(14, QStringLiteral("zwanzig"));
    option(565, QStringLiteral("0"));
    option(566, QStringLiteral("1"));
    option(569, QStringLiteral("0"));
    option(551, QStringLiteral("10000"));
    a.HoleDaten();
    EXPECT_DOUBLE_EQ(a.MehrwertSteuerSatz1, 19.0); // "19#00"
    // The load sets the global variable together with the member, so a change to one must keep the
    // other in step.
    EXPECT_DOUBLE_EQ(MehrwertSteuerSatz1, 19.0);
    EXPECT_DOUBLE_EQ(a.MehrwertSteuerSatz2, 7.0); // empty: fallback
    EXPECT_EQ(a.StandardMwStSatz, 1); // "vat2" is not "VAT2"
    EXPECT_EQ(a.AnzahlNachkommastellen, 3);
    // The price format is built from the number of decimals: 3 gives three zeros after the point.
    EXPECT_EQ(a.Einzelpreisformat, QStringLiteral("#,##0.000"));
    EXPECT_EQ(Einzelpreisformat, QStringLiteral("#,##0.000"));
    EXPECT_EQ(a.NummernKreisLieferantenStartwert, 70000);
    EXPECT_EQ(a.NummernKreisKundenStartwert, 5000);
    EXPECT_TRUE(a.SchweizerRundungVerwenden);
    EXPECT_EQ(a.Preisart, 1);
    EXPECT_DOUBLE_EQ(a.KostenMahnstufe1, 2.5);
    EXPECT_DOUBLE_EQ(a.KostenMahnstufe2, 10.0);
    EXPECT_EQ(a.NummernKreisAngebote, 3);
    EXPECT_EQ(a.Waehrung, QStringLiteral("EUR"));
    EXPECT_EQ(a.AktuellesBuchungsjahr, QDate::currentDate().year());
    EXPECT_FALSE(a.FibuDebitorNummerGleichKundenNummer);
    EXPECT_TRUE(a.FibuKreditorNummerGleichLieferantenNummer);
    EXPECT_EQ(a.FibuVersteuerungsArt, 1);
    EXPECT_EQ(a.FibuKontoStandardDebitor, 10000);

    struct Fall
    {
        const char* wert;
        int stellen;
        const char* format;
    };
    // With 0 decimals the point disappears from the format as well. "300" is not accepted as a
    // number of decimals and, like the empty text, gives 2.
    const Fall faelle[] = { { "0", 0, "#,##0" }, { "300", 2, "#,##0.00" }, { "", 2, "#,##0.00" } };
    for (const Fall& f : faelle) {
        option(62, QString::fromLatin1(f.wert));
        a.HoleDaten();
        EXPECT_EQ(a.AnzahlNachkommastellen, f.stellen) << f.wert;
        EXPECT_EQ(a.Einzelpreisformat, QString::fromLatin1(f.format)) << f.wert;
    }

    // option 50 outside 16 bits stops the load
    option(50, QStringLiteral("40000"));
    EXPECT_THROW(a.HoleDaten(), std::out_of_range);
}

TEST_F(GlobalTest, RateTextsForComboBoxes)
{
    // German whatever the machine's locale
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A rate of 0 gives an empty text, not "0,0 %", whatever the second argument is.
    EXPECT_TRUE(TAnwendungsparameter::HoleMehrwertSteuerSatzComboBox(0, 3).isEmpty());
    // The second argument follows the visible text after a tab, so the combo box entry carries its
    // number with it.
    EXPECT_EQ(TAnwendungsparameter::HoleMehrwertSteuerSatzComboBox(16, 1), QStringLiteral("16,0 %\t1"));
    EXPECT_EQ(TAnwendungsparameter::HoleMehrwertSteuerSatzComboBox(7.5, 2), QStringLiteral("7,5 %\t2"));
    // The default locale applies to the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(QLocale::system());
}

TEST_F(GlobalTest, StoredRatesReadTheSameOnEveryMachine)
{
    // the options are shared by all workstations: an English machine must
    // read the rate a German one stored, and the other way round
    struct Fall
    {
        const char* text;
        bool gueltig;
        double satz;
    };
    // Comma, point and "#" all count as decimal separators and none as a thousands separator, so
    // "1,900" is 1.9 and not 1900. Spaces at the ends are ignored. Unreadable and empty texts give
    // 0.0 with ok false, which sets them apart from a real rate of 0.
    const Fall faelle[]
        = { { "19,00", true, 19.0 }, { "19.00", true, 19.0 }, { "19#00", true, 19.0 }, { " 7,5 ", true, 7.5 },
              { "16", true, 16.0 }, { "1,900", true, 1.9 }, { "abc", false, 0.0 }, { "", false, 0.0 } };
    // Each of the eight texts is read under three default locales, 24 readings in all, and the
    // result must not depend on the locale.
    for (const QLocale& maschine :
        { QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German), QLocale::c() }) {
        QLocale::setDefault(maschine);
        for (const Fall& f : faelle) {
            bool ok = false;
            const double v = TAnwendungsparameter::SatzAusOption(QString::fromLatin1(f.text), &ok);
            EXPECT_EQ(ok, f.gueltig) << f.text << " " << maschine.name().toStdString();
            EXPECT_DOUBLE_EQ(v, f.satz) << f.text << " " << maschine.name().toStdString();
        }
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The same rule checked over the whole way, from the stored option through HoleDaten to the
    // member.
    option(55, QStringLiteral("19,00"));
    Global->Anwendungsparameter->HoleDaten();
    EXPECT_DOUBLE_EQ(Global->Anwendungsparameter->MehrwertSteuerSatz1, 19.0);
    QLocale::setDefault(QLocale::system());
}

// Each switch has its own default for the time before the file exists. Later reads and writes go
// to the file itself, so there is no loaded state to refresh.
TEST_F(GlobalTest, FeatureSwitchFile)
{
    TAnwendungsparameter& a = *Global->Anwendungsparameter;
    const QString datei = TAnwendungsparameter::FeatureSwitchDatei();
    // without the file
    EXPECT_TRUE(a.Lastschriften());
    EXPECT_TRUE(a.Spaltenwaehlen());
    EXPECT_TRUE(a.Tapi());
    EXPECT_TRUE(a.DatenExport_IBO());
    EXPECT_FALSE(a.Fibukonten());
    EXPECT_FALSE(a.LinuxDBServer());
    EXPECT_EQ(a.EMailArt(), 1);
    // The getters so far have only read; none of them created the file.
    EXPECT_FALSE(QFileInfo::exists(datei));
    // This getter differs from those above: it writes its default to the file and thereby creates
    // it.
    EXPECT_TRUE(a.SicherungVorUpdate());
    EXPECT_EQ(
        ReadINI(datei, QStringLiteral("FUNKTIONSBEREICHE"), QStringLiteral("FUNKTIONSBEREICH_SICHERUNG_VOR_UPDATE")),
        QStringLiteral("1"));

    a.SetLastschriften(false);
    a.SetFibukonten(true);
    EXPECT_FALSE(a.Lastschriften());
    EXPECT_TRUE(a.Fibukonten());
    a.SetEMailArt(6);
    EXPECT_EQ(a.EMailArt(), 6);
    // 9 is not accepted. The setter reports nothing and the former value 6 stays, so a caller has
    // to read the value back to notice.
    a.SetEMailArt(9);
    EXPECT_EQ(a.EMailArt(), 6);
    a.SetSMS(false);
    // The result stays true after SetSMS(false), unlike Lastschriften, which follows its setter.
    EXPECT_TRUE(a.SMS());

    // read on every access
    WriteINI(datei, QStringLiteral("FUNKTIONSBEREICHE"), QStringLiteral("FUNKTIONSBEREICH_LINUXDBSERVER"),
        QStringLiteral("1"));
    // The file was changed past the object, and the getter sees it without any load in between.
    EXPECT_TRUE(a.LinuxDBServer());
    EXPECT_FALSE(a.ArtikelStringStattMemoMoeglich());

    // PDF settings: defaults written back
    EXPECT_EQ(a.PDF_DPI_Mail(), 96);
    EXPECT_EQ(a.PDF_Format_Archiv(), 1);
    EXPECT_EQ(sysConf("PDF_Format_Archiv"), QStringLiteral("1"));
    a.SetPDF_DPI_Export(300);
    EXPECT_EQ(a.PDF_DPI_Export(), 300);
}

// Loads all parts together, then changes the tables step by step and loads again. It shows which
// parts keep old values, which are cleared and what a load that breaks off leaves behind.
TEST_F(GlobalTest, LoadingAllDatabaseParts)
{
    umgebung->sql(QStringLiteral(
        "insert into BAS_COMPANY (ID, NAME1, CITY, OPT_AUTOINCDOCNO, OPT_AMOUNTALWAYSGROSS, LAYOUT_KIND, "
        "LAYOUT_COMPANYNAME, LAYOUT_USE_FOOTER, LAYOUT_LOGO) values (1, 'Muster GmbH', 'Köln', 1, 0, 3, 'Muster', 1, "
        "x'FFD8FF');"));
    // The false comes from the web shop part alone. The other parts are loaded all the same, as
    // the checks below show.
    EXPECT_FALSE(TGlobal::EinstellungenLaden()); // no web-shop rows
    const TGlobal& g = *Global;
    EXPECT_EQ(g.FirmenDaten->Name, QStringLiteral("Muster GmbH"));
    EXPECT_EQ(g.FirmenDaten->Ort, QStringLiteral("Köln"));
    EXPECT_TRUE(g.FirmenDaten->BelegNummerAutomatischErhoehen);
    EXPECT_FALSE(g.FirmenDaten->BetragImmerBrutto);
    EXPECT_EQ(g.Reportvorlagen->StandardVorlageAuftraege, QStringLiteral("Auftragsbestätigung Standard.01"));
    EXPECT_EQ(StandardVorlageBestellungen, QStringLiteral("Bestellung Standard.01"));
    // Taken from LAYOUT_KIND, which is 3 in the row inserted above.
    EXPECT_EQ(g.Reportvorlagen->BriefpapierIndex, 3);
    // a letterhead the program chose stands until the settings are loaded again
    g.Reportvorlagen->BriefpapierIndex = 5;
    umgebung->sql(QStringLiteral("update BAS_COMPANY set LAYOUT_KIND = 2 where ID = 1;"));
    // Reading the member does not go back to the table: the 5 set by the program stands although
    // the row now says 2.
    EXPECT_EQ(g.Reportvorlagen->BriefpapierIndex, 5);
    g.Reportvorlagen->HoleDaten();
    EXPECT_EQ(g.Reportvorlagen->BriefpapierIndex, 2);
    // Puts the 3 back. Otherwise the next full load would set Briefpapier->Art to 2 and the
    // "unchanged" check further down would fail.
    umgebung->sql(QStringLiteral("update BAS_COMPANY set LAYOUT_KIND = 3 where ID = 1;"));
    EXPECT_EQ(g.Kalender->FarbeBestellungen, 32768);
    EXPECT_EQ(KalenderFarbeBriefe, 7012351);
    EXPECT_EQ(g.Kalender->EintragBeschriftung[1], QStringLiteral("Geschäftlich"));
    EXPECT_EQ(g.Briefpapier->Art, 3);
    EXPECT_TRUE(g.Briefpapier->Fusszeile_Drucken);
    EXPECT_EQ(g.Briefpapier->Logo, QByteArray::fromHex("FFD8FF"));
    EXPECT_EQ(g.Kunde->Country, QStringLiteral("D"));
    EXPECT_EQ(g.FIBUExport->ExportDatumBis, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));

    // a null logo keeps the picture loaded before; an empty company table clears the company data
    umgebung->sql(QStringLiteral("update BAS_COMPANY set LAYOUT_LOGO = null;"));
    // The result is not checked, since the web shop rows are still missing and it would be false
    // again.
    TGlobal::EinstellungenLaden();
    EXPECT_EQ(g.Briefpapier->Logo, QByteArray::fromHex("FFD8FF"));
    umgebung->sql(QStringLiteral("delete from BAS_COMPANY;"));
    TGlobal::EinstellungenLaden();
    // The two parts treat the missing row differently: the company data are reset to empty and
    // false, while the letterhead keeps its last values.
    EXPECT_TRUE(g.FirmenDaten->Name.isEmpty());
    EXPECT_FALSE(g.FirmenDaten->BelegNummerAutomatischErhoehen);
    EXPECT_EQ(g.Briefpapier->Art, 3); // unchanged

    // a missing colour option stops the load after the report templates
    umgebung->sql(
        QStringLiteral("delete from SYS_OPTIONS where ID = 95; update SYS_OPTIONS set OPTIONVALUE = "
                       "'Angebot Neu.01' where ID = 70; update SYS_OPTIONS set OPTIONVALUE = 'X' where ID = 109;"));
    // The load has no way back. What was read before the exception stays in Global, so after a
    // failure old and new values stand side by side.
    EXPECT_THROW(TGlobal::EinstellungenLaden(), std::invalid_argument);
    // The templates come before the colours in the load, so the new name has already arrived.
    EXPECT_EQ(g.Reportvorlagen->StandardVorlageAngebote, QStringLiteral("Angebot Neu.01"));
    // Option 109 now holds 'X', but the load broke off before the calendar texts were replaced.
    EXPECT_EQ(g.Kalender->EintragBeschriftung[9], QStringLiteral("Präsentation"));
}

// Checks that a long address is split over several options and put together again, and that a
// second object reads back what the first one wrote.
TEST_F(GlobalTest, WebShopFieldGroups)
{
    TWebshop& w = *Global->Webshop;
    // Without its option rows the load reports false; it does not create them.
    EXPECT_FALSE(w.HoleFeldGruppen());
    QString script;
    // Adds the 25 rows from 806 to 830, because the options must exist before they can be written.
    for (int id = 806; id <= 830; ++id)
        script += QStringLiteral("insert into SYS_OPTIONS (ID, OPTIONVALUE) values (%1, '0');").arg(id);
    umgebung->sql(script);

    QString url;
    // 250 characters from a repeating alphabet. As 100 is no multiple of 26, the second piece
    // starts with "w" and not "a", so pieces joined in the wrong order would not match.
    for (int i = 0; i < 250; ++i)
        url += QChar(QLatin1Char('a' + i % 26));
    w.WebshopOrdnerURL = url;
    w.FeldGruppe_Rabatt = true;
    w.WebshopName = QStringLiteral("Laden");
    AktuelleBenutzerID = 4;
    EXPECT_TRUE(w.SchreibeFeldGruppen());
    // Each option takes up to 100 characters. The 250 are split into 100, 100 and 50 in options
    // 822 to 824, and 825 is left empty.
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(822).size(), 100);
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(824).size(), 50);
    EXPECT_TRUE(DataModuleMain->HoleOptionsWert(825).isEmpty());
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(818), QStringLiteral("1"));

    // A fresh object has none of the values set on w, so whatever matches below must come from the
    // database.
    TWebshop neu;
    EXPECT_TRUE(neu.HoleFeldGruppen());
    EXPECT_EQ(neu.WebshopOrdnerURL, url);
    EXPECT_TRUE(neu.FeldGruppe_Rabatt);
    EXPECT_FALSE(neu.FeldGruppe_Kunde);
    EXPECT_EQ(neu.WebshopName, QStringLiteral("Laden"));

    w.SetFrachtArtikelID(77);
    EXPECT_EQ(w.GetFrachtArtikelID(), 77);
    w.SetStandardLieferart(QStringLiteral("Post"));
    // neu sees the value set through w without loading again, so the setter stores it at once and
    // the getter does not rely on a copy in the object.
    EXPECT_EQ(neu.GetStandardLieferart(), QStringLiteral("Post"));
}

// Three parts that keep their state in options: the active bookkeeping system, the payment slip
// settings and the text message provider.
TEST_F(GlobalTest, BookkeepingSystemPaymentSlipsAndSms)
{
    TFIBUExport& f = *Global->FIBUExport;
    // False means that the system was not made active, whether it has no client or is unknown.
    // Option 500 then holds "0", and only the successful switch below sets it to "1".
    EXPECT_FALSE(f.SetzeAktivesFibusystem(QStringLiteral("Ohne Mandant")));
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(500), QStringLiteral("0"));
    EXPECT_FALSE(f.SetzeAktivesFibusystem(QStringLiteral("Unbekannt")));
    EXPECT_TRUE(f.SetzeAktivesFibusystem(QStringLiteral("DATEV")));
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(500), QStringLiteral("1"));
    EXPECT_EQ(f.AktuellesFIBUSystem.MandantenName, QStringLiteral("Muster GmbH"));
    f.SetExportDatumBis(QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)));
    // Loading again replaces the member with the stored value, so the match shows that the setter
    // wrote the date to the database, including the seconds.
    f.HoleDaten();
    EXPECT_EQ(f.ExportDatumBis, QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)));

    TESREinstellungen& e = *Global->ESREinstellungen;
    // Three spellings count as true. Saving uses only "-1", as the check after Speichern shows.
    for (const char* wahr : { "-1", "True", "1" }) {
        option(117, QString::fromLatin1(wahr));
        e.Laden();
        EXPECT_TRUE(e.Aktiv) << wahr;
    }
    option(117, QStringLiteral("vielleicht"));
    option(116, QStringLiteral("x"));
    e.Laden();
    EXPECT_FALSE(e.Aktiv);
    // The "x" in option 116 is no number. -1 stands for no account, so it must not be used as an
    // ID.
    EXPECT_EQ(e.BankAccountID, -1);
    EXPECT_EQ(e.Importpfad, TPfade::GetFrontendPath());
    e.Aktiv = true;
    e.KontoNameZ1 = QStringLiteral("A");
    e.KontoNameZ4 = QStringLiteral("D");
    e.Speichern();
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(117), QStringLiteral("-1"));
    // All four lines are joined, empty ones included. With only the first and last filled, three
    // line breaks remain between "A" and "D", so each line keeps its position.
    EXPECT_EQ(e.KontoName(), QStringLiteral("A\r\n\r\n\r\nD"));

    TSMSVersand& s = *Global->SMSVersand;
    s.Anbieter = QString::fromLatin1(TSMSVersand::AnbieterBName);
    s.Benutzer = QStringLiteral("kunde");
    s.Passwort = QStringLiteral("gEheim");
    s.Absender = QStringLiteral("Firma");
    s.Speichern();
    const QString gespeichert = DataModuleMain->HoleOptionsWert(702);
    EXPECT_FALSE(gespeichert.isEmpty());
    // The option must not contain the password in plain text. Laden turns the stored form back, as
    // the second object shows.
    EXPECT_FALSE(gespeichert.contains(QLatin1String("gEheim")));
    TSMSVersand neu;
    neu.Laden();
    // Aktiv was never set here. It follows from the stored provider name, which Laden recognises.
    EXPECT_TRUE(neu.Aktiv);
    EXPECT_EQ(neu.Passwort, QStringLiteral("gEheim"));
    // The number is reduced to its digits, so "0171 / 123-45" becomes "017112345". The text is
    // trimmed and its inner space is written as %20.
    EXPECT_EQ(neu.HTTPStringFuellen(QStringLiteral("0171 / 123-45"), QStringLiteral("  Hallo Welt ")),
        QString::fromLatin1(TSMSVersand::AnbieterBHost)
            + QStringLiteral(
                "/gateway/?u=kunde&&p=gEheim&&to=017112345&&text=Hallo%20Welt&&type=standard&&from=Firma"));
    // "--" leaves no digits, and an empty result means there is nothing to call. Callers have to
    // check for it before they send.
    EXPECT_TRUE(neu.HTTPStringFuellen(QStringLiteral("--"), QStringLiteral("x")).isEmpty());

    // Only the provider changes; user, password and sender come from the options saved before.
    option(700, QString::fromLatin1(TSMSVersand::AnbieterAName));
    neu.Laden();
    // This provider has its own rules: the leading "+" of the number is kept, and a space in the
    // text becomes "+" instead of %20.
    EXPECT_EQ(neu.HTTPStringFuellen(QStringLiteral("+49 171 1"), QStringLiteral("a b")),
        QString::fromLatin1(TSMSVersand::AnbieterAHost)
            + QStringLiteral(
                "/cgi-perl/prepaid/private/smsversand.cgi?von=kunde&&passwort=gEheim&&absender=Firma&&ziel="
                "+491711&&text=a+b"));
    option(700, QStringLiteral("Andere"));
    neu.Laden();
    // A name that matches neither provider switches sending off, although the login data are still
    // stored.
    EXPECT_FALSE(neu.Aktiv);
}
