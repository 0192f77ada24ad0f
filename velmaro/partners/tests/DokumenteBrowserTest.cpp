// The documents-folder browser: the folder made on showing and removed again when left
// empty, "Aufwärts" only below the base folder, no way out through a link, import with undo,
// delete below the base folder, new folders and files, the view styles and a scan through
// SANE's test scanner.
#include "platform/ui/testing/MessageScript.h"
#include "testing/SaneTest.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/uFrameDokumente.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

class DokumenteBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        basis_ = QString::fromStdString(dir_.str()) + QStringLiteral("/0/Kunden/Kd.Nr. 10001 (Maier)");
        quelle_ = QString::fromStdString(quellen_.str());
        for (const char* n : { "brief.txt", "angebot.pdf" }) {
            QFile f(quelle_ + QLatin1Char('/') + QLatin1String(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("inhalt");
        }
    }
    void TearDown() override { FrameDokumenteDeactivate(); }
    TFrameDokumente* zeigen()
    {
        FrameDokumenteActivate(&seite_, basis_);
        return FrameDokumente();
    }
    testing_support::TempDir dir_ { "dokumente" };
    testing_support::TempDir quellen_ { "quellen" };
    QString basis_, quelle_;
    QWidget seite_;
};

TEST_F(DokumenteBrowserTest, OrdnerEntstehtUndVergehtLeer)
{
    TFrameDokumente* b = zeigen();
    ASSERT_TRUE(b);
    EXPECT_TRUE(QFileInfo(basis_).isDir());
    EXPECT_TRUE(b->StatusBar1->text().startsWith(QStringLiteral("Speicherort: ")));
    EXPECT_FALSE(b->ActionAufwaerts->isEnabled());
    FrameDokumenteDeactivate();
    EXPECT_FALSE(QFileInfo::exists(basis_));

    // a folder with a file stays
    b = zeigen();
    ASSERT_FALSE(b->NeueDatei(QStringLiteral("Textdokument"), QStringLiteral(".txt")).isEmpty());
    FrameDokumenteDeactivate();
    EXPECT_TRUE(QFileInfo::exists(basis_ + QStringLiteral("/Neues Textdokument.txt")));
}

TEST_F(DokumenteBrowserTest, ImportUndRueckgaengigUndLoeschen)
{
    TFrameDokumente* b = zeigen();
    EXPECT_EQ(b->Importieren({ quelle_ + "/brief.txt", quelle_ + "/angebot.pdf" }), 2);
    EXPECT_EQ(b->Eintraege(), (QStringList { "angebot.pdf", "brief.txt" }));
    // a second import of the same file takes a free name
    EXPECT_EQ(b->Importieren({ quelle_ + "/brief.txt" }), 1);
    EXPECT_TRUE(QFileInfo::exists(basis_ + "/brief (2).txt"));
    b->ImportRueckgaengig();
    EXPECT_EQ(b->Eintraege(), (QStringList { "angebot.pdf", "brief.txt" }));
    EXPECT_FALSE(b->ActionImportRueckgaengig->isEnabled());
    // the source files stay where they were
    EXPECT_TRUE(QFileInfo::exists(quelle_ + "/brief.txt"));

    b->Auswaehlen({ "angebot.pdf" });
    EXPECT_TRUE(b->ActionOeffnen->isEnabled());
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("wirklich gelöscht"), ui::No);
        EXPECT_EQ(b->Loeschen(true), 0);
    }
    EXPECT_EQ(b->Loeschen(false), 1);
    EXPECT_EQ(b->Eintraege(), QStringList { "brief.txt" });
    seite_.resize(640, 360);
    if (const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT"); !ordner.isEmpty()) {
        QDir().mkpath(ordner);
        b->resize(640, 360);
        b->grab().save(ordner + QStringLiteral("/dokumente.png"));
        b->AnsichtSetzen(3);
        b->grab().save(ordner + QStringLiteral("/dokumente-details.png"));
    }
}

TEST_F(DokumenteBrowserTest, NieAusDemOrdnerHeraus)
{
    TFrameDokumente* b = zeigen();
    const QString unter = b->NeuerOrdner();
    ASSERT_EQ(QFileInfo(unter).fileName(), QStringLiteral("Neuer Ordner"));
    EXPECT_EQ(QFileInfo(b->NeuerOrdner()).fileName(), QStringLiteral("Neuer Ordner (2)"));
    ASSERT_TRUE(b->Wechseln(unter));
    EXPECT_TRUE(b->ActionAufwaerts->isEnabled());
    b->Aufwaerts();
    EXPECT_EQ(b->AktuellerOrdner(), QDir::cleanPath(basis_));
    EXPECT_FALSE(b->ActionAufwaerts->isEnabled());
    b->Aufwaerts(); // at the top nothing happens
    EXPECT_EQ(b->AktuellerOrdner(), QDir::cleanPath(basis_));

    // the parent and a link pointing out are no ways out
    EXPECT_FALSE(b->Wechseln(QFileInfo(basis_).absolutePath()));
    ASSERT_TRUE(QFile::link(quelle_, basis_ + "/hinaus"));
    EXPECT_FALSE(b->Wechseln(basis_ + "/hinaus"));
    EXPECT_EQ(b->AktuellerOrdner(), QDir::cleanPath(basis_));
    // deleting the link removes the link, not the folder it points to
    b->Auswaehlen({ "hinaus" });
    EXPECT_EQ(b->Loeschen(false), 1);
    EXPECT_TRUE(QFileInfo::exists(quelle_ + "/brief.txt"));
}

TEST_F(DokumenteBrowserTest, ScanIstEinPng)
{
    static const testing_support::SaneConfig sane("test\n");
    GlobalErzeugen();
    TScannerStandardEinstellungen& e = *Global->ScannerStandardEinstellungen;
    e.SetBildtyp(TImageFormat(0));
    e.SetDPI_X(50);
    e.SetDPI_Y(50);
    e.SetZeigeScanDialog(false);
    TFrameDokumente* b = zeigen();
    ui::test::MessageScript meldungen; // a failure is shown, never waited for
    const bool erster = b->Scannen(false);
    if (!erster) {
        GlobalFreigeben();
        GTEST_SKIP() << "no SANE test scanner here";
    }
    EXPECT_TRUE(b->Scannen(false));
    GlobalFreigeben();
    const QStringList dateien = b->Eintraege();
    ASSERT_EQ(dateien.size(), 2);
    // the second scan gets a numbered name, which sorts first
    EXPECT_EQ(dateien.back(), QStringLiteral("Neue Scannerdatei.png"));
    EXPECT_TRUE(dateien.front().startsWith(QStringLiteral("Neue Scannerdatei ("))) << dateien.front().toStdString();
    const QString file = QStandardPaths::findExecutable(QStringLiteral("file"));
    if (!file.isEmpty()) {
        QProcess p;
        p.start(file, { basis_ + "/" + dateien.front() });
        p.waitForFinished(10000);
        EXPECT_TRUE(p.readAllStandardOutput().contains("PNG image data"));
    }
}

} // namespace
