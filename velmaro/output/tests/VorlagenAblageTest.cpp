// The template store on a temporary program folder: the path rules per client, the file
// lookup without regard to case, the captions of the lists, the template of a document
// and the restore from the master copy.
#include "velmaro/output/tests/AblageFixture.h"

#include "platform/fb/Statement.h"
#include "platform/report/model/Template.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace output;
using ablage_test::AblageTest;
using ablage_test::lesen;

// A path is made of the root, the client number and the two-digit category, here client 0 and "04"
// for invoices. The master copies have the same layout below "Templates".
TEST_F(AblageTest, PathsFollowTheClientAndTheRoots)
{
    // an empty "PathReports" is the program folder's "Reports", written back
    EXPECT_EQ(ReportsWurzel(), programm() + QStringLiteral("Reports/"));
    EXPECT_EQ(ReadINI(Global->Pfade->INIDatei, QStringLiteral("System Configuration"), QStringLiteral("PathReports")),
        programm() + QStringLiteral("Reports"));

    const QString name = QStringLiteral("Rechnung Standard.01");
    // The name already ends in its language number ".01", which is not a file extension; ".rtm" is
    // added behind it.
    EXPECT_EQ(VorlagenDatei(TVorlagenKategorie::Rechnungen, name),
        programm() + QStringLiteral("Reports/0/04/Rechnung Standard.01.rtm"));
    EXPECT_EQ(MasterDatei(TVorlagenKategorie::Rechnungen, name),
        programm() + QStringLiteral("Templates/0/04/Rechnung Standard.01.rtm"));
    // stored as ".RTM" it is the same file
    datei(QStringLiteral("Reports/0/04/Rechnung Standard.01.RTM"), "x");
    // The path comes back in the spelling found on disk. On a file system that tells case apart, a
    // fixed ".rtm" would not open this file.
    EXPECT_EQ(VorlagenDatei(TVorlagenKategorie::Rechnungen, name),
        programm() + QStringLiteral("Reports/0/04/Rechnung Standard.01.RTM"));

    struct Fall
    {
        QString pfad, erwartet;
    };
    // Has to be set before the table, because the paths are worked out while the table is filled.
    // Client 3 has no files here, so the first case gets the default ".rtm" although client 0 has
    // a ".RTM".
    AktuelleDatenbankNummer = 3;
    // List numbers are filled up to two digits, 5 becoming "05", while the layout number stays as
    // it is in "Layout2.RTM".
    const Fall faelle[] = {
        { VorlagenDatei(TVorlagenKategorie::Rechnungen, name),
            QStringLiteral("Reports/3/04/Rechnung Standard.01.rtm") },
        { KategorieOrdner(TVorlagenKategorie::Angebote), QStringLiteral("Reports/3/01/") },
        { KategorieOrdner(TVorlagenKategorie::Bestellungen), QStringLiteral("Reports/3/07/") },
        { MasterDatei(TVorlagenKategorie::Briefe, QStringLiteral("Brief Standard.01")),
            QStringLiteral("Templates/3/06/Brief Standard.01.rtm") },
        { ListenOrdner(5), QStringLiteral("Reports/3/Lists/05/") },
        { LayoutDatei(2), QStringLiteral("Reports/3/Layout/Layout2.RTM") },
        { BriefkopfBildDatei(), QStringLiteral("Reports/3/Layout/LayoutEMF.svg") },
        { BriefkopfDefinitionDatei(), QStringLiteral("Reports/3/Layout/LayoutEMF.def") },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(f.pfad, programm() + f.erwartet);
}

// HoleDaten() has to follow the write, since the root is taken from Global->Pfade and not from the
// file at each call. The given path has no slash at its end; the folder path adds it.
TEST_F(AblageTest, AGivenReportsRootIsKept)
{
    const QString anders = programm() + QStringLiteral("Vorlagen woanders");
    WriteINI(Global->Pfade->INIDatei, QStringLiteral("System Configuration"), QStringLiteral("PathReports"), anders);
    Global->Pfade->HoleDaten();
    EXPECT_EQ(KategorieOrdner(TVorlagenKategorie::Lieferscheine), anders + QStringLiteral("/0/03/"));
}

TEST(VorlagenNamen, NamesAndTheirCharacters)
{
    EXPECT_EQ(Basisname(QStringLiteral("Rechnung Standard.01")), QStringLiteral("Rechnung Standard"));
    EXPECT_EQ(SprachNummer(QStringLiteral("Rechnung Standard.01")), QStringLiteral("01"));
    // The language number is all that follows the first dot, so "a.b.08" gives "b.08" and not
    // "08". A dot inside a base name would therefore spoil the split.
    EXPECT_EQ(SprachNummer(QStringLiteral("a.b.08")), QStringLiteral("b.08"));
    // The number is filled up to two digits: 3 becomes ".03".
    EXPECT_EQ(VorlagenName(QStringLiteral("Neu"), 3), QStringLiteral("Neu.03"));

    struct Fall
    {
        const char* name;
        const char* gefunden;
    };
    // The result is one forbidden character, or empty for a valid name. It is not always the
    // leftmost one: "x*?\" reports the backslash, so the characters are tried in an order of their
    // own. The dot is refused because it divides base name and language number.
    const Fall faelle[] = {
        { "Rechnung Eigen", "" },
        { "Rechnung: Eigen", ":" },
        { "a/b*", "/" },
        { "x*?\\", "\\" },
        { "mit \"Zitat\" <1>", "\"" },
        { "a|b.c", "|" },
        { "..", "." },
        { "Zeile\nzwei", "\n" },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(CheckReportName(QString::fromUtf8(f.name)), QString::fromUtf8(f.gefunden)) << f.name;
}

TEST(VorlagenNamen, CaptionsPerInterfaceLanguage)
{
    struct Fall
    {
        int sprache, oberflaeche;
        const char* text;
    };
    // The first number is the language of the template, the second that of the interface. A
    // language without a caption, such as 8 or 10, and an interface without captions, such as 6,
    // both give an empty text, so callers can append the result without a check.
    const Fall faelle[] = {
        { 1, 1, " (deutsch)" },
        { 5, 1, " (spanisch)" },
        { 2, 2, " (english)" },
        { 7, 2, " (dutch)" },
        { 3, 3, " (francais)" },
        { 1, 4, " (Alemão)" },
        { 6, 5, " (Dinamarqués)" },
        { 8, 1, "" },
        { 10, 2, "" },
        { 1, 6, "" },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(SprachBeschriftung(f.sprache, f.oberflaeche), QString::fromUtf8(f.text))
            << f.sprache << " in " << f.oberflaeche;
    // The dialogs have captions of their own, always German here: 5 and 9 are told apart as two
    // kinds of Spanish, and 8 has a text although the lists show none for it.
    EXPECT_EQ(DialogSprachBeschriftung(5), QStringLiteral(" (spanisch Europa)"));
    EXPECT_EQ(DialogSprachBeschriftung(8), QStringLiteral(" (schwedisch)"));
    EXPECT_EQ(DialogSprachBeschriftung(9), QString::fromUtf8(" (spanisch Südamerika)"));
}

TEST_F(AblageTest, ListsCaptionTheLanguageOfTheInterface)
{
    datei(QStringLiteral("Reports/0/04/Rechnung Standard.01.rtm"), "r");
    datei(QStringLiteral("Reports/0/04/Rechnung Export.02.RTM"), "e");
    datei(QStringLiteral("Reports/0/04/Faktura.08.rtm"), "s");
    // Not a template: with this file there are four in the folder, and the lists below must still
    // have three entries.
    datei(QStringLiteral("Reports/0/04/Notiz.txt"), "n");
    const QString ordner = KategorieOrdner(TVorlagenKategorie::Rechnungen);

    // the list is not sorted: compare by value
    auto texte = [](const std::vector<VorlagenEintrag>& l) {
        // Keyed by the value, which is the file name without ".rtm". Two entries with the same
        // value would fall together and show up in the size check.
        QMap<QString, QString> m;
        for (const auto& e : l)
            m.insert(e.wert, e.text);
        return m;
    };
    struct Fall
    {
        const char* gui;
        const char* standard;
        // The underscore is needed because "export" is a keyword of C++.
        const char* export_;
    };
    // An empty language setting counts as German, like "01". With "07" there are no captions, and
    // the bare base names remain.
    const Fall faelle[] = {
        { "", "Rechnung Standard (deutsch)", "Rechnung Export (englisch)" },
        { "01", "Rechnung Standard (deutsch)", "Rechnung Export (englisch)" },
        { "02", "Rechnung Standard (german)", "Rechnung Export (english)" },
        { "03", "Rechnung Standard (allemand)", "Rechnung Export (anglais)" },
        { "07", "Rechnung Standard", "Rechnung Export" },
    };
    for (const Fall& f : faelle) {
        // Only the file is changed and nothing is reloaded, so VorlagenListe() has to read the
        // interface language at each call.
        WriteINI(Global->Pfade->INIDatei, QStringLiteral("System Configuration"), QStringLiteral("GUILanguage"),
            QString::fromLatin1(f.gui));
        const auto m = texte(VorlagenListe(ordner));
        ASSERT_EQ(m.size(), 3) << f.gui;
        EXPECT_EQ(m.value(QStringLiteral("Rechnung Standard.01")), QString::fromUtf8(f.standard)) << f.gui;
        EXPECT_EQ(m.value(QStringLiteral("Rechnung Export.02")), QString::fromUtf8(f.export_)) << f.gui;
        // Swedish has no caption in any interface language
        EXPECT_EQ(m.value(QStringLiteral("Faktura.08")), QStringLiteral("Faktura")) << f.gui;
    }
    // The setting is still "07" from the last round, yet this list has a German caption even for
    // Swedish. It uses the captions of the dialogs and does not depend on the interface language.
    const auto basis = texte(BasisVorlagenListe(ordner));
    EXPECT_EQ(basis.value(QStringLiteral("Faktura.08")), QStringLiteral("Faktura (schwedisch)"));
    const auto liste = VorlagenListe(ordner);
    // The list has no fixed order, so only a valid index is asked for, not a certain one. The
    // comparison takes in the language number: "Rechnung Export.01" is not found although ".02"
    // exists.
    EXPECT_GE(EintragIndex(liste, QStringLiteral("Rechnung Export.02")), 0);
    EXPECT_EQ(EintragIndex(liste, QStringLiteral("Rechnung Export.01")), -1);
    // No letter template was put down, and the result is an empty list rather than an error.
    EXPECT_TRUE(VorlagenListe(KategorieOrdner(TVorlagenKategorie::Briefe)).empty());
}

TEST_F(AblageTest, RestoreCopiesTheMasterOverTheTemplate)
{
    // The length is given because the data holds a NUL byte, at which the constructor without a
    // length would stop. Together with the "\r\n" this shows that the copy is made byte by byte
    // and not as text.
    const QByteArray master("<report name=\"Rechnung\">\r\n<band tag=\"0\"/>\0</report>", 46);
    datei(QStringLiteral("Templates/0/04/Rechnung Standard.01.rtm"), master);
    datei(QStringLiteral("Reports/0/04/Rechnung Standard.01.rtm"), "verändert");
    ASSERT_TRUE(VorlageWiederherstellen(TVorlagenKategorie::Rechnungen, QStringLiteral("Rechnung Standard.01")));
    EXPECT_EQ(lesen(programm() + QStringLiteral("Reports/0/04/Rechnung Standard.01.rtm")), master);
    // Compares the two files on disk without going through the reading helper of the test. cmp
    // returns 0 only for equal content; if it can't be started, execute() returns a negative value
    // and the check fails as well.
    EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"),
                  { programm() + QStringLiteral("Templates/0/04/Rechnung Standard.01.rtm"),
                      programm() + QStringLiteral("Reports/0/04/Rechnung Standard.01.rtm") }),
        0);

    // without the master copy the template stays as it is
    datei(QStringLiteral("Reports/0/04/Eigene.01.rtm"), "eigen");
    // Set up only after the successful restore above, so the single message counted below belongs
    // to the failed one.
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Die Original-Vorlage fehlt oder ist beschädigt."), ui::Ok);
    EXPECT_FALSE(VorlageWiederherstellen(TVorlagenKategorie::Rechnungen, QStringLiteral("Eigene.01")));
    ASSERT_EQ(m.shown().size(), 1);
    EXPECT_EQ(m.shown()[0].caption, QStringLiteral("Fehler..."));
    EXPECT_EQ(m.shown()[0].icon, ui::Icon::Error);
    // The master has to be looked for before the template is touched; otherwise the user's own
    // file would be lost with nothing to replace it.
    EXPECT_EQ(lesen(programm() + QStringLiteral("Reports/0/04/Eigene.01.rtm")), QByteArray("eigen"));
}

TEST_F(AblageTest, RestoreNeverBuildsTheTree)
{
    // the client's category folder is missing: the copy fails and creates nothing
    datei(QStringLiteral("Templates/0/04/Rechnung Standard.01.rtm"), "master");
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Die ausgewählte Vorlage konnte nicht wieder hergestellt werden."), ui::Ok);
    EXPECT_FALSE(VorlageWiederherstellen(TVorlagenKategorie::Rechnungen, QStringLiteral("Rechnung Standard.01")));
    // value(0) gives an empty request if nothing was shown, so a missing message fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(m.shown().value(0).caption, QStringLiteral("Fehler..."));
    // Not even the folder of the client may appear, let alone the category below it.
    EXPECT_FALSE(QFileInfo::exists(programm() + QStringLiteral("Reports/0")));
}

TEST_F(AblageTest, CopyRenameAndDelete)
{
    datei(QStringLiteral("Reports/0/06/Brief Standard.01.RTM"), "brief");
    datei(QStringLiteral("Reports/0/06/Brief Zwei.02.rtm"), "zwei");
    const QString ordner = KategorieOrdner(TVorlagenKategorie::Briefe);
    // The source is asked for as ".rtm" but stored as ".RTM", so the copy has to look it up
    // without regard to case.
    EXPECT_TRUE(VorlageKopieren(
        ordner + QStringLiteral("Brief Standard.01.rtm"), ordner + QStringLiteral("Brief Eigen.02.rtm")));
    EXPECT_EQ(lesen(ordner + QStringLiteral("Brief Eigen.02.rtm")), QByteArray("brief"));
    // never over an existing file, never from a missing one
    EXPECT_FALSE(VorlageKopieren(ordner + QStringLiteral("Fehlt.01.rtm"), ordner + QStringLiteral("Neu.01.rtm")));
    EXPECT_FALSE(QFile::exists(ordner + QStringLiteral("Neu.01.rtm")));
    // The target differs from the existing "Brief Eigen.02.rtm" only in the case of its extension
    // and still counts as taken.
    EXPECT_FALSE(VorlageKopieren(
        ordner + QStringLiteral("Brief Standard.01.rtm"), ordner + QStringLiteral("Brief Eigen.02.RTM")));

    struct Fall
    {
        const char* neu;
        TUmbenennen ergebnis;
    };
    // The order matters: the last case really renames the file, so the refused ones have to come
    // first and leave it in place. The language number is kept, so "brief zwei" becomes "brief
    // zwei.02" and meets "Brief Zwei.02.rtm" when case is ignored. Refusing "/" also keeps the new
    // name inside the category folder.
    const Fall faelle[] = {
        { "", TUmbenennen::NameLeer },
        { "../../../weg", TUmbenennen::UngueltigesZeichen },
        { "Unter/Ordner", TUmbenennen::UngueltigesZeichen },
        { "brief zwei", TUmbenennen::Vorhanden },
        { "Brief Anders", TUmbenennen::Ok },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(
            VorlageUmbenennen(TVorlagenKategorie::Briefe, QStringLiteral("Brief Eigen.02"), QString::fromUtf8(f.neu)),
            f.ergebnis)
            << f.neu;
    EXPECT_TRUE(QFile::exists(ordner + QStringLiteral("Brief Anders.02.rtm")));
    // The old name is gone after the rename above, so a second attempt reports the missing source.
    EXPECT_EQ(VorlageUmbenennen(TVorlagenKategorie::Briefe, QStringLiteral("Brief Eigen.02"), QStringLiteral("X")),
        TUmbenennen::Fehlt);
    EXPECT_TRUE(VorlageLoeschen(TVorlagenKategorie::Briefe, QStringLiteral("Brief Anders.02")));
    // Deleting a file that is no longer there is reported as a failure.
    EXPECT_FALSE(VorlageLoeschen(TVorlagenKategorie::Briefe, QStringLiteral("Brief Anders.02")));
    // Exactly the two files from the start remain, the first still with its ".RTM": neither
    // copying nor the refused renames left anything behind.
    EXPECT_EQ(QDir(ordner).entryList(QDir::Files),
        (QStringList { QStringLiteral("Brief Standard.01.RTM"), QStringLiteral("Brief Zwei.02.rtm") }));
}

TEST(VorlagenKonventionen, SortFieldTagAndFaultyPrograms)
{
    report::Template t;
    // A template without the parameter is sorted by "P_POSID"; a value set in the template takes
    // its place.
    EXPECT_EQ(Sortierfeld(t), QStringLiteral("P_POSID"));
    t.setParameter(QString::fromLatin1(kParameterSortierfeld), QStringLiteral("P_ARTNO"));
    EXPECT_EQ(Sortierfeld(t), QStringLiteral("P_ARTNO"));
    t.addBand(report::BandKind::Detail, 10);
    EXPECT_FALSE(IstEigeneVorlage(t));
    AlsEigeneVorlageMarkieren(t);
    // The mark is checked after a round trip through XML, because it has to survive saving and
    // loading and not just live in the object.
    EXPECT_TRUE(IstEigeneVorlage(report::Template::fromXml(t.toXml())));
}

// the template of a document, read from the client database
class DokumentVorlageTest : public core_testing::ClientDatenbankTest
{
protected:
    // Reads the path settings into Global->Pfade, from which the test gets the root of its
    // template folder.
    void einstellungenAnpassen() override { Global->Pfade->HoleDaten(); }
};

TEST_F(DokumentVorlageTest, StoredNameOrTheDefault)
{
    // Loads the default template of each category; the expected "... Standard.01" names come from
    // here.
    Global->Reportvorlagen->HoleDaten();
    const QString ordner = KategorieOrdner(TVorlagenKategorie::Rechnungen);
    // The store doesn't create folders by itself, so the test has to. The file may stay empty, as
    // only its existence decides whether a stored name is used.
    QDir().mkpath(ordner);
    QFile f(ordner + QStringLiteral("Rechnung Eigen.01.rtm"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Four cases: 801 is a negative total without a stored name, 802 names a template that has no
    // file, 803 names the existing one, and 804 has a negative total and the existing one.
    sql(QStringLiteral(
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, TOTALGROSS, LASTPRINTTEMPLATE) values (801, 9001, '2026-12-01', "
        "-1, null);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, TOTALGROSS, LASTPRINTTEMPLATE) values (802, 9002, '2026-12-01', "
        "100, 'Rechnung Gelöscht.01');"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, TOTALGROSS, LASTPRINTTEMPLATE) values (803, 9003, '2026-12-01', "
        "100, 'Rechnung Eigen.01');"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, TOTALGROSS, LASTPRINTTEMPLATE) values (804, 9004, '2026-12-01', "
        "-5, 'Rechnung Eigen.01');"));
    struct Fall
    {
        int id;
        TDruckArt art;
        const char* vorlage;
    };
    // A stored name with a file wins, even for the negative total of 804. Without one the sign
    // decides: 801 gets the credit note default, 802 that of the invoice. The other print kinds
    // ignore the name stored for the invoice, so 803 gives the default delivery note or reminder.
    const Fall faelle[] = {
        { 801, TDruckArt::Rechnung, "Gutschrift Standard.01" },
        { 802, TDruckArt::Rechnung, "Rechnung Standard.01" },
        { 803, TDruckArt::Rechnung, "Rechnung Eigen.01" },
        { 804, TDruckArt::Rechnung, "Rechnung Eigen.01" },
        { 803, TDruckArt::LieferscheinAusRechnung, "Lieferschein Standard.01" },
        { 803, TDruckArt::MahnungEinzeln, "Mahnung einzeln Standard.01" },
        { 803, TDruckArt::MahnungKundenkonten, "Mahnung Kundenkonten Standard.01" },
    };
    auto c = zweiteVerbindung();
    for (const Fall& fall : faelle) {
        fb::Cursor q(*c);
        q.setSql(QStringLiteral("select TOTALGROSS, LASTPRINTTEMPLATE from MOV_INVOICES where ID = %1").arg(fall.id));
        q.open();
        // Without a row there would be no fields to read, so the test stops here.
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(VorlageEinesDokuments(fall.art, q.fieldByName(QStringLiteral("LASTPRINTTEMPLATE")).asString(),
                      q.fieldByName(QStringLiteral("TOTALGROSS")).asDouble()),
            QString::fromUtf8(fall.vorlage))
            << fall.id;
        q.close();
    }
    // Ends the reading transaction once the last cursor is closed.
    c->defaultTransaction().commit();
    // an empty option leaves the category without a default
    Global->Reportvorlagen->StandardVorlageGutschriften.clear();
    // The total of -1 still picks the credit note category. Its empty default is handed back as it
    // is, with no fallback to the invoice template, so callers have to expect an empty name.
    EXPECT_EQ(VorlageEinesDokuments(TDruckArt::Rechnung, QString(), -1), QString());
}

} // namespace
