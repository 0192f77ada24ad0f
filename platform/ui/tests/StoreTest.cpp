/*
 * Takes a form's widget properties through an INI file and back. One form is filled and stored,
 * the raw entries are checked, and a second form with the same object names is restored from the
 * file. Both use the same list of properties, so names and keys agree. A third form shows that
 * restoring from a missing file leaves its values alone.
 */
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/PropertyStore.h"
#include "testing/TempDir.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ui;

namespace {

struct Form
{
    QWidget root;
    QCheckBox* check;
    QLineEdit* edit;
    QWidget* panel;
    QDoubleSpinBox* faktor;
    Form()
    {
        root.setObjectName("FormTest");
        check = make<QCheckBox>(&root, "CheckBoxDrucken");
        edit = make<QLineEdit>(&root, "EditPfad");
        panel = make<QWidget>(&root, "PanelDetails");
        faktor = make<QDoubleSpinBox>(&root, "EditFaktor");
        // A QDoubleSpinBox rounds its value to its decimals, two by default, so finer factors need
        // this before setValue or restore.
        faktor->setDecimals(6);
    }
};

// An empty name means the root itself, here for its window title. "Fehlt" names no widget of the
// form: storing still has to succeed and restoring has to pass over it.
PropertyStore storeOf(Form& f, const QString& file)
{
    PropertyStore s(&f.root, file);
    s.add("CheckBoxDrucken", "checked").add("EditPfad", "text").add("PanelDetails", "tag");
    s.add("PanelDetails", "maximumHeight").add("EditFaktor", "value").add("", "windowTitle").add("Fehlt", "text");
    return s;
}

} // namespace

TEST(PropertyStore, RoundTripsTagsAndProperties)
{
    testing_support::TempDir dir;
    const QString file = QString::fromStdString((dir / "FrameTest.INI").string());
    {
        Form f;
        f.check->setChecked(true);
        // Backslash, semicolon and equals sign have a meaning in INI files and must come back
        // unchanged.
        f.edit->setText("C:\\Daten;mit=Zeichen");
        setTag(f.panel, 1234);
        f.panel->setMaximumHeight(240);
        f.faktor->setValue(0.1);
        f.root.setWindowTitle("Titel");
        EXPECT_TRUE(storeOf(f, file).store());
    }
    EXPECT_EQ(rtl::IniFile::read(file, "FormTest", "PanelDetails.tag").toStdString(), "1234");
    EXPECT_EQ(rtl::IniFile::read(file, "FormTest", "CheckBoxDrucken.checked").toStdString(), "1");
    Form g; // a fresh form: the tag is not set yet
    storeOf(g, file).restore();
    EXPECT_TRUE(g.check->isChecked());
    EXPECT_EQ(g.edit->text().toStdString(), "C:\\Daten;mit=Zeichen");
    EXPECT_EQ(tag(g.panel), 1234);
    EXPECT_EQ(g.panel->maximumHeight(), 240);
    EXPECT_DOUBLE_EQ(g.faktor->value(), 0.1);
    EXPECT_EQ(g.root.windowTitle().toStdString(), "Titel");

    // a missing file changes nothing
    Form h;
    h.edit->setText("bleibt");
    storeOf(h, QString::fromStdString((dir / "fehlt.ini").string())).restore();
    EXPECT_EQ(h.edit->text().toStdString(), "bleibt");
}
