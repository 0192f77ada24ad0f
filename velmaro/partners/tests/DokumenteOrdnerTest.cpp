// Folder names of partners and articles, deleting a partner's folder and releasing the
// folder a browser showed, in temporary folders.
#include "testing/TempDir.h"
#include "velmaro/partners/uDokumenteOrdner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder functions take QString while the tests build std::filesystem paths. fromStdString
// reads the bytes as UTF-8.
QString q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// Parent folders come first, because std::ofstream creates a file but not a missing directory. The
// temporary stream closes at the end of its statement, so the content is on disk before the next
// step.
void datei(const fs::path& p, const std::string& inhalt = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << inhalt;
}

// every entry below root (links not followed), sorted
std::vector<std::string> liste(const fs::path& root)
{
    std::vector<std::string> r;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        r.push_back(fs::relative(it->path(), root).string());
    // Directory iteration has no fixed order, so only sorted lists of two moments can be compared
    // with ==.
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

// Forbidden characters are dropped, not replaced: "A/B: Lutz" loses the slash and the colon but
// keeps its space. A name made up only of such characters comes out empty.
TEST(StrToFolderNameTest, RemovesTheCharactersFolderNamesCannotHold)
{
    const struct
    {
        const char* ein;
        const char* aus;
    } faelle[] = {
        { "A/B: Lutz", "AB Lutz" },
        { "a\\b*c?d\"e<f>g|h", "abcdefgh" },
        { "Müller & Söhne (Nord)", "Müller & Söhne (Nord)" },
        { "/\\:*?\"<>|", "" },
        { "", "" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(StrToFolderName(QString::fromUtf8(f.ein)), QString::fromUtf8(f.aus)) << f.ein;
}

// The number is cleaned as well as the name: "S/12" becomes "S12", so its slash cannot open
// another folder level. The second argument is the folder level directly below the documents
// folder.
TEST(DokumenteOrdnerTest, FolderNamesOfCustomersSuppliersAndArticles)
{
    const QString d = QStringLiteral("/daten/Dokumente");
    EXPECT_EQ(KundenDokumenteOrdner(d, 0, QStringLiteral("10005"), QStringLiteral("Beispiel Bau")),
        QStringLiteral("/daten/Dokumente/0/Kunden/Kd.Nr. 10005 (Beispiel Bau)"));
    EXPECT_EQ(LieferantenDokumenteOrdner(d, 3, QStringLiteral("1018"), QStringLiteral("A/B: Lutz")),
        QStringLiteral("/daten/Dokumente/3/Lieferanten/Lf.Nr. 1018 (AB Lutz)"));
    EXPECT_EQ(ArtikelDokumenteOrdner(d, 0, QStringLiteral("S/12"), QStringLiteral("Schraube")),
        QStringLiteral("/daten/Dokumente/0/Artikel/Art.Nr S12 (Schraube)"));
}

// DokumenteLoeschen answers 0 when it refuses, 1 when the partner folder does not exist and 2 when
// it was removed. A path qualifies only as a partner folder below a known kind folder below a
// numbered client.
TEST(DokumenteLoeschenTest, DeletesPartnerFoldersAndNothingElse)
{
    testing_support::TempDir tmp("vdok");
    const fs::path dok = tmp / "Dokumente";
    const fs::path kunde = dok / "0" / "Kunden" / "Kd.Nr. 10005 (Beispiel Bau)";
    datei(kunde / "Brief.txt");
    datei(kunde / "Scans" / "Scan1.png");
    datei(dok / "0" / "Lieferanten" / "Lf.Nr. 1000 (Lutz)" / "Angebot.pdf");
    datei(dok / "1" / "Artikel" / "Art.Nr A1 (Schraube)" / "Zeichnung.dxf");
    // This folder and the one below "X" really exist, so their refusal comes from their place in
    // the tree and not from being absent.
    datei(dok / "0" / "Sonstiges" / "Ablage" / "a.txt");
    datei(dok / "X" / "Kunden" / "Kd.Nr. 1 (A)" / "a.txt");
    datei(tmp / "Fremd" / "wichtig.txt");

    const std::string D = dok.string();
    // refused: the documents folder, a client, a kind folder and anything not below one
    const std::string verweigert[] = {
        D,
        D + "/",
        D + "/0",
        D + "/0/Kunden",
        D + "/0/Kunden/",
        D + "/0/Kunden/.",
        D + "/0/Kunden/Kd.Nr. 10005 (Beispiel Bau)/..",
        D + "/0/Kunden/../../0",
        D + "/0/Kunden/../Lieferanten",
        D + "/0/Sonstiges/Ablage",
        D + "/X/Kunden/Kd.Nr. 1 (A)",
        D + "/0/Kunden/../../../Fremd",
        (tmp / "Fremd").string(),
        "",
        "Kunden/Kd.Nr. 10005 (Beispiel Bau)",
    };
    // The snapshot starts at the temporary root rather than at the documents folder, so damage to
    // "Fremd" beside it would show too.
    const auto vorher = liste(tmp.path());
    // The paths with ".." test where a path ends up, not how it begins: "/0/Kunden/../../../Fremd"
    // climbs from Kunden over 0 and Dokumente to the root and ends in the foreign folder.
    for (const auto& o : verweigert)
        EXPECT_EQ(DokumenteLoeschen(QString::fromStdString(o), q(dok)), 0) << o;
    EXPECT_EQ(DokumenteLoeschen(q(kunde), QString()), 0) << "no documents folder set";
    EXPECT_EQ(liste(tmp.path()), vorher);

    // a missing partner folder, and one with files and subfolders
    EXPECT_EQ(DokumenteLoeschen(q(dok / "0" / "Kunden" / "Kd.Nr. 1 (Neu)"), q(dok)), 1);
    EXPECT_EQ(DokumenteLoeschen(q(kunde), q(dok)), 2);
    EXPECT_FALSE(fs::exists(kunde));
    // The kind folder stays although its last partner folder has just gone.
    EXPECT_TRUE(fs::exists(dok / "0" / "Kunden"));
    // the documents folder as read may end with a separator
    EXPECT_EQ(DokumenteLoeschen(q(dok / "1" / "Artikel" / "Art.Nr A1 (Schraube)"), q(dok) + QLatin1Char('/')), 2);
    EXPECT_TRUE(fs::exists(tmp / "Fremd" / "wichtig.txt"));
}

TEST(DokumenteLoeschenTest, LinksAreRemovedButNotWhatTheyPointTo)
{
    testing_support::TempDir tmp("vdok");
    const fs::path dok = tmp / "Dokumente";
    const fs::path fremd = tmp / "Fremd";
    datei(fremd / "wichtig.txt", "bleibt");
    datei(fremd / "Unter" / "auch.txt", "bleibt");

    // a link inside the partner folder
    const fs::path kunde = dok / "0" / "Kunden" / "Kd.Nr. 7 (Link)";
    // An ordinary file beside the two links gives the deletion something of its own to remove.
    datei(kunde / "eigen.txt");
    fs::create_directory_symlink(fremd, kunde / "Verweis");
    fs::create_symlink(fremd / "wichtig.txt", kunde / "datei-verweis.txt");
    EXPECT_EQ(DokumenteLoeschen(q(kunde), q(dok)), 2);
    EXPECT_FALSE(fs::exists(fs::symlink_status(kunde)));

    // the partner folder itself is a link
    const fs::path lieferant = dok / "0" / "Lieferanten" / "Lf.Nr. 8 (Link)";
    fs::create_directories(lieferant.parent_path());
    fs::create_directory_symlink(fremd, lieferant);
    EXPECT_EQ(DokumenteLoeschen(q(lieferant), q(dok)), 2);
    // symlink_status looks at the entry itself. A plain exists would follow the link and would
    // report a dangling one as missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(lieferant)));

    // a kind folder that is a link leads elsewhere: refused
    fs::create_directories(dok / "1");
    fs::create_directory_symlink(tmp.path(), dok / "1" / "Kunden");
    // Through the link this path reaches the real folder Fremd/Unter outside the documents folder.
    // If it were accepted, auch.txt would be lost.
    EXPECT_EQ(DokumenteLoeschen(q(dok / "1" / "Kunden" / "Fremd" / "Unter"), q(dok)), 0);

    EXPECT_EQ(testing_support::TempDir::readFile(fremd / "wichtig.txt"), "bleibt");
    EXPECT_EQ(testing_support::TempDir::readFile(fremd / "Unter" / "auch.txt"), "bleibt");
}

// The path is passed by reference and comes back empty in all three cases: folder removed, folder
// kept because it holds a file, and folder missing. The caller therefore cannot go on using a
// released folder.
TEST(DokumenteOrdnerFreigebenTest, AnEmptyFolderIsRemovedAFilledOneStays)
{
    testing_support::TempDir tmp("vdok");
    const fs::path leer = tmp / "0" / "Kunden" / "Kd.Nr. 1 (Leer)";
    const fs::path voll = tmp / "0" / "Kunden" / "Kd.Nr. 2 (Voll)";
    fs::create_directories(leer);
    datei(voll / "Brief.txt");

    QString basis = q(leer);
    DokumenteOrdnerFreigeben(basis);
    EXPECT_FALSE(fs::exists(leer));
    EXPECT_TRUE(basis.isEmpty());

    basis = q(voll);
    DokumenteOrdnerFreigeben(basis);
    EXPECT_TRUE(fs::exists(voll / "Brief.txt"));
    EXPECT_TRUE(basis.isEmpty());

    basis = q(tmp / "fehlt");
    DokumenteOrdnerFreigeben(basis);
    EXPECT_TRUE(basis.isEmpty());
}
