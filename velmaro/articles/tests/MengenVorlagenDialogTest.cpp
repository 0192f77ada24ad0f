// The quantity template dialog: the default file written even when cancelled, a template
// taken over, a new template and a cancelled change that leaves the file as it was, and a
// damaged file that is reported and kept.
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"
#include "velmaro/articles/tests/ArtikelGrab.h"
#include "velmaro/articles/uFormArtikelMengenVorlagen.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

using artikel_test::grab;

namespace {

// Drives the modal template dialog through ArtikelMengenVorlagenHolen. A ModalScript handler
// registered under this name acts while the dialog is open, and the test then looks at the return
// value, the TTreeData passed in and the bytes on disk. The expected results are 1 for a template
// taken over, 0 for cancel and 255 for a damaged file. The handler has to be registered before the
// call, because it runs inside it.
const QString kDialog = QStringLiteral("FormArtikelMengenVorlagen");

// A file that cannot be opened gives an empty array, just like an empty file, so a comparison of
// bytes alone does not prove that the file exists.
QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cast to a reference throws std::bad_cast if the script hands over a dialog of another class;
// there is no null result to check.
TFormArtikelMengenVorlagen& form(QDialog& d)
{
    return dynamic_cast<TFormArtikelMengenVorlagen&>(d);
}

// focuses the node with this caption anywhere in the tree
bool fokussieren(TFormArtikelMengenVorlagen& f, const QString& name)
{
    // The search starts at the first top-level node and descends into the children, so nested
    // templates are found too. It stops after one hit: of two nodes with the same caption, the
    // first is taken.
    const QModelIndexList treffer
        = f.Modell->match(f.Modell->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (treffer.isEmpty())
        return false;
    // The form's buttons and detail fields follow the current index, and the tests read them right
    // after this call.
    f.VirtualStringTreeArtikelMengenVorlagen->setCurrentIndex(treffer.first());
    return true;
}

class MengenVorlagenDialogTest : public ::testing::Test
{
protected:
    testing_support::TempDir home_ { "vorlagen" };
    QString pfad() const { return QString::fromStdString((home_ / "ArtikelMengenVorlagen.tvw").string()); }
};

TEST_F(MengenVorlagenDialogTest, DefaultFileWrittenAndATemplateTakenOver)
{
    ui::test::ModalScript dialoge;
    dialoge.on(kDialog, [](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionAbbrechen")); });
    TTreeData vorlage;
    vorlage.Name = QStringLiteral("bleibt");
    EXPECT_EQ(ArtikelMengenVorlagenHolen(vorlage, pfad()), 0);
    ASSERT_TRUE(QFile::exists(pfad()));
    // Compared byte by byte with a fresh encoding, so encoding the same tree twice has to give
    // identical bytes.
    EXPECT_EQ(lesen(pfad()), VorlagenBaumKodieren(StandardVorlagenBaum()));

    dialoge.on(kDialog, [](QDialog& d) {
        TFormArtikelMengenVorlagen& f = form(d);
        // a folder offers nothing to take over
        ASSERT_TRUE(fokussieren(f, QStringLiteral("Preis je m²")));
        EXPECT_FALSE(f.ActionUebernehmen->isEnabled());
        EXPECT_FALSE(f.PanelDetails->isVisibleTo(&d));
        ASSERT_TRUE(fokussieren(f, QStringLiteral("Eingabe Länge u. Breite in cm")));
        EXPECT_TRUE(f.ActionUebernehmen->isEnabled());
        EXPECT_TRUE(f.PanelDetails->isVisibleTo(&d));
        EXPECT_EQ(f.EditBezeichnung[0]->text(), QStringLiteral("Länge in cm"));
        grab(d, QStringLiteral("mengenvorlagen.png"));
        ui::test::trigger(d, QStringLiteral("ActionUebernehmen"));
    });
    EXPECT_EQ(ArtikelMengenVorlagenHolen(vorlage, pfad()), 1);
    // Taking over fills captions, input flags and formula, but leaves the Name the caller had set.
    EXPECT_EQ(vorlage.Name, QStringLiteral("bleibt"));
    EXPECT_EQ(vorlage.BezA, QStringLiteral("Länge in cm"));
    EXPECT_EQ(vorlage.BezB, QStringLiteral("Breite in cm"));
    EXPECT_TRUE(vorlage.EingabeA);
    EXPECT_TRUE(vorlage.EingabeB);
    EXPECT_TRUE(vorlage.BezC.isEmpty());
    EXPECT_EQ(vorlage.Formel, QStringLiteral("(A/100)*(B/100)"));
}

TEST_F(MengenVorlagenDialogTest, NewTemplateKeptOnlyWhenTakenOver)
{
    TTreeData vorlage;
    for (const bool uebernehmen : { false, true }) {
        SCOPED_TRACE(uebernehmen ? "Übernehmen" : "Abbrechen");
        {
            TVorlagenBaum baum;
            QString fehler;
            // Loading first makes sure that a file exists, so the bytes read below are a real
            // state to compare with and not the empty array of a missing file.
            ASSERT_EQ(ArtikelMengenVorlagenLaden(pfad(), baum, fehler), 1); // writes the default file once
        }
        const QByteArray vorher = lesen(pfad());
        ui::test::ModalScript dialoge;
        dialoge.on(kDialog, [&](QDialog& d) {
            TFormArtikelMengenVorlagen& f = form(d);
            ASSERT_TRUE(fokussieren(f, QStringLiteral("Preis je lfd. Meter")));
            // The new node becomes the current one at once, which is why the fields already show
            // its starting values.
            f.Neu(true);
            EXPECT_EQ(f.Modell->itemFromIndex(f.VirtualStringTreeArtikelMengenVorlagen->currentIndex())->text(),
                QStringLiteral("Neue Vorlage"));
            EXPECT_EQ(f.EditBezeichnung[0]->text(), QStringLiteral("Wert 1"));
            EXPECT_EQ(f.EditFormel->text(), QStringLiteral("A"));
            // The focus leaves the new template before it is taken over, so the typed formula has
            // to survive the move to another node and back.
            f.EditFormel->setText(QStringLiteral("A*2"));
            // the first node cannot be deleted
            ASSERT_TRUE(fokussieren(f, QStringLiteral("Formel-Vorlagen")));
            EXPECT_FALSE(f.ButtonLoeschen->isEnabled());
            ASSERT_TRUE(fokussieren(f, QStringLiteral("Neue Vorlage")));
            ui::test::trigger(d, uebernehmen ? QStringLiteral("ActionUebernehmen") : QStringLiteral("ActionAbbrechen"));
        });
        ui::test::MessageScript m;
        EXPECT_EQ(ArtikelMengenVorlagenHolen(vorlage, pfad()), uebernehmen ? 1 : 0);
        if (!uebernehmen) {
            // The new node and its formula existed only in the dialog's model; cancelling must not
            // write any of it.
            EXPECT_EQ(lesen(pfad()), vorher);
            continue;
        }
        EXPECT_EQ(vorlage.Formel, QStringLiteral("A*2"));
        EXPECT_NE(lesen(pfad()), vorher);
        const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        if (!ordner.isEmpty()) {
            // QFile::copy does not overwrite an existing file, so the copy of an earlier run has
            // to go first.
            QFile::remove(ordner + QStringLiteral("/ArtikelMengenVorlagen.tvw"));
            QFile::copy(pfad(), ordner + QStringLiteral("/ArtikelMengenVorlagen.tvw"));
        }
        TVorlagenBaum baum;
        QString fehler;
        // Read back from disk, as the returned template alone would not show that the tree was
        // saved.
        ASSERT_EQ(ArtikelMengenVorlagenLaden(pfad(), baum, fehler), 1);
        // From the root over its second child to that one's first child; the new template was
        // appended there as the last of four.
        const TVorlagenKnoten& laenge = baum[0].Kinder[1].Kinder[0];
        ASSERT_EQ(laenge.Kinder.size(), 4u);
        EXPECT_EQ(laenge.Kinder[3].Daten.Name, QStringLiteral("Neue Vorlage"));
        EXPECT_EQ(laenge.Kinder[3].Daten.Formel, QStringLiteral("A*2"));
    }
}

TEST_F(MengenVorlagenDialogTest, DamagedFileIsReportedAndKept)
{
    QByteArray bytes = VorlagenBaumKodieren(StandardVorlagenBaum());
    // Without its last byte the file still begins like a valid one, so the damage shows only when
    // the reader reaches the end.
    bytes.chop(1);
    {
        // The inner scope closes the file, which flushes the bytes before the same path is opened
        // again below.
        QFile f(pfad());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ui::test::ModalScript dialoge; // no dialog opens
    ui::test::MessageScript m;
    m.expect(QString(), ui::Ok);
    TTreeData vorlage;
    EXPECT_EQ(ArtikelMengenVorlagenHolen(vorlage, pfad()), 255);
    ASSERT_EQ(m.shown().size(), 1);
    EXPECT_EQ(m.shown().first().caption, QStringLiteral("Fehler..."));
    // A missing file is replaced by the default tree, a damaged one is not: overwriting it would
    // lose the templates stored in it.
    EXPECT_EQ(lesen(pfad()), bytes);
}

} // namespace
