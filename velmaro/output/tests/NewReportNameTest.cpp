// The new-template dialog offscreen: the name checks with their messages, the base list
// and its languages, and the copy it makes.
#include "velmaro/output/tests/AblageFixture.h"
#include "velmaro/output/uFormNewReportName.h"

#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using namespace output;
using ablage_test::lesen;

// The cast is unchecked, so this may be called only from a handler registered for
// "FormNewReportName"; with another dialog the behaviour is undefined.
TFormNewReportName& form(QDialog& d)
{
    return static_cast<TFormNewReportName&>(d);
}

// save() does not create folders, so the target is made first. Without VELMARO_TEST_OUTPUT the
// picture goes to the temp folder.
void grab(QWidget& w, const QString& name)
{
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(ordner);
    EXPECT_TRUE(w.grab().save(ordner + QLatin1Char('/') + name));
}

// Each seeded file name is a base name, a dot, a two-digit language number and the ending, so
// "Rechnung Export.02.RTM" is language 2. Several checks count on exactly these three files.
class NewReportNameTest : public ablage_test::AblageTest
{
protected:
    void SetUp() override
    {
        AblageTest::SetUp();
        datei(QStringLiteral("Reports/0/04/Rechnung Standard.01.rtm"), standard_);
        datei(QStringLiteral("Reports/0/04/Rechnung Export.02.RTM"), "export");
        datei(QStringLiteral("Reports/0/04/Faktura.08.rtm"), "schwedisch");
    }
    // The length is passed because there is a zero byte inside the content; built from the bare
    // literal, the array would end there and the copy test could not notice bytes lost after it.
    const QByteArray standard_ = QByteArray("<report name=\"Rechnung\">\r\n\0\xff</report>", 36);
};

TEST_F(NewReportNameTest, RefusedNamesKeepTheDialogOpen)
{
    // text has three uses: the offending character for "Ungültiger Name...", the whole message for
    // the other captions, and nullptr where only the caption is compared.
    struct Fall
    {
        const char* name;
        const char* caption;
        const char* text;
    };
    const QString zeichen = QStringLiteral("Der Name der Vorlage folgendes Zeichen nicht enthalten:\n\r\n\r%1\n\r\n\r"
                                           "Bitte geben Sie einen anderen Namen für die neue Vorlage ein.");
    // The order matters: the last case switches to English and nothing switches back, so the
    // "Rechnung Standard" case, which clashes with a German file, has to come before it. With two
    // forbidden characters, as in "a/b*", the message names the first.
    const Fall faelle[] = {
        { "", "Fehlender Name...", "Sie müssen einen Namen für die neue Vorlage angeben." },
        { "Rechnung: neu", "Ungültiger Name...", ":" },
        { "a/b*", "Ungültiger Name...", "/" },
        { "Rechnung.neu", "Ungültiger Name...", "." },
        { "Rechnung Standard", "Vorlage existiert bereits...",
            "Eine Vorlage mit diesem Namen ist für die ausgewählte Sprache bereits vorhanden.\n\r"
            "Bitte wählen Sie einen anderen Namen für die neue Vorlage." },
        // the same base name exists as ".RTM" in English
        { "Rechnung Export", "Vorlage existiert bereits...", nullptr },
    };
    ui::test::ModalScript s;
    ui::test::MessageScript m;
    s.on(QStringLiteral("FormNewReportName"), [&](QDialog& d) {
        auto& f = form(d);
        // The loop variable has to stay a reference: its address is used below to work out the
        // index of the case, and a copy would lie outside faelle. For "a/b*" the index is 2, so
        // three messages must have been shown by then.
        for (const Fall& fall : faelle) {
            f.EditName->setText(QString::fromUtf8(fall.name));
            if (QByteArray(fall.name) == "Rechnung Export")
                f.RadioSprache[1]->setChecked(true);
            // The answer is queued first, since the message comes up inside trigger().
            m.expect(QString::fromUtf8(fall.caption), ui::Ok);
            f.ActionOK->trigger();
            ASSERT_EQ(m.shown().size(), &fall - faelle + 1);
            const ui::MessageRequest& r = m.shown().back();
            EXPECT_EQ(r.caption, QString::fromUtf8(fall.caption)) << fall.name;
            if (QByteArray(fall.caption) == "Ungültiger Name...") {
                EXPECT_EQ(r.text, zeichen.arg(QString::fromUtf8(fall.text))) << fall.name;
                EXPECT_EQ(r.icon, ui::Icon::Warning);
            } else if (fall.text) {
                EXPECT_EQ(r.text, QString::fromUtf8(fall.text)) << fall.name;
                EXPECT_EQ(r.icon, ui::Icon::Error);
            }
            EXPECT_EQ(f.result(), 0) << fall.name;
            EXPECT_TRUE(f.Ergebnis().isEmpty()) << fall.name;
        }
        // A refused OK leaves the dialog open, so the handler has to close it for
        // GetNewReportName() to return.
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(GetNewReportName(TVorlagenKategorie::Rechnungen, QStringLiteral("Rechnung Standard.01")), QString());
    // Three is the number of seeded files, so no refused name has left a file behind.
    EXPECT_EQ(QDir(KategorieOrdner(TVorlagenKategorie::Rechnungen)).entryList(QDir::Files).size(), 3);
}

TEST_F(NewReportNameTest, TheEditTakesFortySevenCharacters)
{
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormNewReportName"), [](QDialog& d) {
        auto& f = form(d);
        // typed key by key, as a user would
        for (int i = 0; i < 48; ++i) {
            QKeyEvent k(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            // sendEvent() delivers at once and does not take ownership, so the event can live on
            // the stack.
            QCoreApplication::sendEvent(f.EditName, &k);
        }
        EXPECT_EQ(f.EditName->text(), QString(47, QLatin1Char('x')));
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(GetNewReportName(TVorlagenKategorie::Rechnungen, QString()), QString());
}

TEST_F(NewReportNameTest, BaseListAndItsLanguage)
{
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormNewReportName"), [](QDialog& d) {
        auto& f = form(d);
        ASSERT_EQ(f.ComboBasis->count(), 3);
        // F1 shows the focused control's hint as a balloon
        f.EditName->setFocus();
        ui::test::pressKey(f.EditName, Qt::Key_F1);
        ui::BalloonHint* b = f.helpBalloon()->balloon();
        EXPECT_TRUE(b->isShowing());
        EXPECT_EQ(b->header(), QStringLiteral("Eingabe-Hilfe"));
        EXPECT_EQ(b->text(), ui::HelpBalloon::hintText(f.EditName->toolTip()));
        ui::test::pressKey(f.EditName, Qt::Key_A);
        EXPECT_FALSE(b->isShowing());
        // Removes whatever the key press before it may have typed.
        f.EditName->clear();
        QStringList texte;
        for (int i = 0; i < f.ComboBasis->count(); ++i)
            texte << f.ComboBasis->itemText(i);
        // Sorted so that the comparison does not depend on the order of the combo box.
        texte.sort();
        EXPECT_EQ(texte,
            (QStringList { QStringLiteral("Faktura (schwedisch)"), QStringLiteral("Rechnung Export (englisch)"),
                QStringLiteral("Rechnung Standard (deutsch)") }));
        // the preselected English base chose English
        EXPECT_EQ(f.ComboBasis->currentData().toString(), QStringLiteral("Rechnung Export.02"));
        EXPECT_EQ(f.Sprache(), 2);
        // Swedish keeps the option chosen before; German chooses German
        f.RadioSprache[4]->setChecked(true);
        // The item data is the file name without its ending, language number included. Picking 08
        // leaves Sprache() at 5, the value of RadioSprache[4]: the options count from 0, the
        // languages from 1.
        f.ComboBasis->setCurrentIndex(f.ComboBasis->findData(QStringLiteral("Faktura.08")));
        EXPECT_EQ(f.Sprache(), 5);
        f.ComboBasis->setCurrentIndex(f.ComboBasis->findData(QStringLiteral("Rechnung Standard.01")));
        EXPECT_EQ(f.Sprache(), 1);
        grab(d, QStringLiteral("neue-vorlage.png"));
        f.ActionAbbrechen->trigger();
    });
    GetNewReportName(TVorlagenKategorie::Rechnungen, QStringLiteral("Rechnung Export.02"));
}

TEST_F(NewReportNameTest, OkCopiesTheBase)
{
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormNewReportName"), [](QDialog& d) {
        auto& f = form(d);
        f.EditName->setText(QStringLiteral("Rechnung Eigen"));
        // Option index 2 is language 3, hence ".03" in the returned name although the base is a
        // ".01" file.
        f.RadioSprache[2]->setChecked(true);
        grab(d, QStringLiteral("neue-vorlage-eingabe.png"));
        f.ActionOK->trigger();
        EXPECT_EQ(f.result(), ui::DialogBase::mrOk);
    });
    EXPECT_EQ(GetNewReportName(TVorlagenKategorie::Rechnungen, QStringLiteral("Rechnung Standard.01")),
        QStringLiteral("Rechnung Eigen.03"));
    const QString neu = KategorieOrdner(TVorlagenKategorie::Rechnungen) + QStringLiteral("Rechnung Eigen.03.rtm");
    EXPECT_EQ(lesen(neu), standard_);
    // cmp looks at the two files themselves, without lesen() or standard_. execute() returns a
    // negative value when it cannot start the program, so a missing cmp fails the test too.
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("cmp"),
            { KategorieOrdner(TVorlagenKategorie::Rechnungen) + QStringLiteral("Rechnung Standard.01.rtm"), neu }),
        0);
}

TEST_F(NewReportNameTest, AVanishedBaseClosesWithAnEmptyName)
{
    ui::test::ModalScript s;
    ui::test::MessageScript m;
    m.expect(QStringLiteral("konnte nicht erstellt werden, da die ausgewählte Quellvorlage nicht existiert."), ui::Ok);
    s.on(QStringLiteral("FormNewReportName"), [](QDialog& d) {
        auto& f = form(d);
        // The file goes while the dialog is open and the base is already selected, so it is the OK
        // step that meets the missing source.
        QFile::remove(programm() + QStringLiteral("Reports/0/04/Rechnung Standard.01.rtm"));
        f.EditName->setText(QStringLiteral("Neu"));
        f.ActionOK->trigger();
        EXPECT_EQ(f.result(), ui::DialogBase::mrCancel);
    });
    EXPECT_EQ(GetNewReportName(TVorlagenKategorie::Rechnungen, QStringLiteral("Rechnung Standard.01")), QString());
    // value(0) gives a default entry for an empty list, so a missing message fails the comparison
    // instead of indexing out of range.
    EXPECT_EQ(m.shown().value(0).caption, QStringLiteral("Fehler..."));
    EXPECT_FALSE(QFile::exists(KategorieOrdner(TVorlagenKategorie::Rechnungen) + QStringLiteral("Neu.01.rtm")));
}

} // namespace
