/*
 * Checks how ScanZielDatei turns a wanted name and a folder into the target file of a scan, and
 * when it asks for the name to be confirmed. The files are created first, because the result
 * depends on what the folder already holds.
 */
#include "velmaro/core/MyScanRoutines.h"

#include "testing/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(ScanZielDatei, NamesAndNumbers)
{
    testing_support::TempDir dir("scan");
    const QString ordner = QString::fromStdString(dir.str());
    // The plain name and number 2 are taken, so the first free proposal is number 3; the plain
    // name counts as the first.
    dir.writeFile("Neue Scannerdatei.png", "x");
    dir.writeFile("Neue Scannerdatei (2).png", "x");
    dir.writeFile("vorhanden.png", "x");
    auto in = [&](const QString& name) { return QDir(ordner).filePath(name); };

    // The rows share one folder and run in any order, since none of them creates a file. ".png" is
    // appended to other extensions, not put in their place, and "X.PNG" shows that case does not
    // matter.
    const struct
    {
        QString name;
        QString datei;
        bool fragen;
    } cases[] = {
        // an existing file is never overwritten, the caller's own name included
        { in("Neue Scannerdatei.png"), in("Neue Scannerdatei (3).png"), false },
        { in("vorhanden.png"), in("Neue Scannerdatei (3).png"), false },
        { in("x.bmp"), in("x.bmp.png"), false },
        { in("X.PNG"), in("X.PNG"), false },
        { in("x.jpg"), in("x.jpg.png"), false },
        { in("ohne"), in("ohne.png"), false },
        { in("neu.png"), in("neu.png"), false },
        // no name: the first free proposal, confirmed in the save dialog
        { QString(), in("Neue Scannerdatei (3).png"), true },
    };
    for (const auto& c : cases) {
        const TScanZiel z = ScanZielDatei(c.name, ordner);
        EXPECT_EQ(z.Datei, c.datei) << c.name.toStdString();
        EXPECT_EQ(z.NachNameFragen, c.fragen) << c.name.toStdString();
    }

    // In an empty folder the proposal carries no number, but is still to be confirmed.
    testing_support::TempDir leer("scan");
    const QString leerOrdner = QString::fromStdString(leer.str());
    const TScanZiel z = ScanZielDatei(QString(), leerOrdner);
    EXPECT_EQ(z.Datei, QDir(leerOrdner).filePath("Neue Scannerdatei.png"));
    EXPECT_TRUE(z.NachNameFragen);
}
