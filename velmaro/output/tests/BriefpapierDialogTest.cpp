// The letter-paper dialog offscreen on a copy of the client database: enabling by layout,
// the print options, loading a JPEG logo, the zoom, the close question and a database
// without company row. Database states are read through a second attachment; grabs of
// the window are kept for a person to look at.
#include "velmaro/output/tests/BriefpapierHilfen.h"

#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/output/uFO_BriefpapierGestaltung01.h"
#include "velmaro/output/uFO_BriefpapierGestaltungDM.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

using namespace output;
using namespace briefpapier_test;

const QString kDialog = QStringLiteral("FO_BriefpapierGestaltung01");

// The cast is unchecked, so this may be used just in handlers registered under kDialog.
TFO_BriefpapierGestaltung01& form(QDialog& d)
{
    return static_cast<TFO_BriefpapierGestaltung01&>(d);
}

// Looks at the first page of the rendered preview and compares component names, so it tells what
// is drawn and not what the controls say. A preview without pages counts as not showing the
// component.
bool zeigt(const TFO_BriefpapierGestaltung01& f, const QString& komponente)
{
    const report::RenderedDocument& doc = f.Vorschau->document();
    if (doc.pageCount() == 0)
        return false;
    for (const report::DisplayItem& it : doc.pages[0].items)
        if (it.component == komponente)
            return true;
    return false;
}

class BriefpapierDialogTest : public BriefpapierDbTest
{
protected:
    // The statements are appended to the base class's, so they run after them. Deleting first
    // leaves exactly one company row with known values, from which the dialog pre-fills a new
    // letter paper.
    QString vorlagenDaten() const override
    {
        return BriefpapierDbTest::vorlagenDaten()
            + QStringLiteral("delete from BAS_COMPANY; insert into BAS_COMPANY (ID, NAME1, STREET, ZIPCODE, CITY, "
                             "TAXNUMBER, EMAIL) values (1, 'Muster Handels GmbH', 'Hauptstr. 1', '12345', 'Berlin', "
                             "'12/345/67890', 'info@muster.example');");
    }
};

// The handler runs while Anzeigen is blocked in the modal dialog, so it is registered beforehand
// and has to close the dialog itself; the stored row is checked after Anzeigen has returned.
TEST_F(BriefpapierDialogTest, GruppenNachLayoutUndAbsenderzeile)
{
    ui::test::ModalScript s;
    s.on(kDialog, [](QDialog& d) {
        auto& f = form(d);
        d.resize(1000, 700);
        EXPECT_EQ(f.windowTitle(), "Briefpapier gestalten...");
        EXPECT_TRUE(f.GruppeLayout->Offen());
        EXPECT_EQ(f.ComboLayout->currentIndex(), 2); // pre-filled
        EXPECT_TRUE(zeigt(f, QStringLiteral("Firmenname")));

        // One layout number with the groups that must be enabled for it, and whether the extended
        // editing is offered.
        struct Fall
        {
            int art;
            bool firma, anschrift, logo, erweitert;
        };
        // Layout 4 enables all three groups, 7 the logo alone and 1 none of them; layout 0 also
        // disables them but is the one that shows the extended editing.
        for (const Fall& fall : { Fall { 1, false, false, false, false }, Fall { 4, true, true, true, false },
                 Fall { 7, false, false, true, false }, Fall { 0, false, false, false, true } }) {
            SCOPED_TRACE(fall.art);
            f.ComboLayout->setCurrentIndex(fall.art);
            EXPECT_EQ(f.GruppeFirmenname->Kopf()->isEnabled(), fall.firma);
            EXPECT_EQ(f.GruppeAnschrift->Kopf()->isEnabled(), fall.anschrift);
            EXPECT_EQ(f.GruppeLogo->Kopf()->isEnabled(), fall.logo);
            EXPECT_EQ(f.ActionErweitert->isVisible(), fall.erweitert);
            // isVisibleTo asks whether the button would show if the form did, which leaves out the
            // state of the window itself.
            EXPECT_EQ(f.findChild<QWidget*>(QStringLiteral("ButtonErweitert"))->isVisibleTo(&f), fall.erweitert);
            EXPECT_TRUE(f.GruppeFirmenname->Kopf()->styleSheet().contains(
                fall.firma ? QStringLiteral("white") : QStringLiteral("silver")));
            if (fall.art == 1) {
                EXPECT_TRUE(f.grab().save(ausgabe(QStringLiteral("dialog-layout-1.png"))));
            }
        }
        f.ComboLayout->setCurrentIndex(4);
        // Opening a group outlines its area in the preview; here the list must hold the address
        // area alone.
        f.GruppeAnschrift->SetOffen(true);
        EXPECT_EQ(f.Umrandet(), QList<int> { kTagAnschriftBereich });
        EXPECT_TRUE(f.grab().save(ausgabe(QStringLiteral("dialog-layout-4.png"))));

        // the sender line switched off
        f.GruppeAbsender->SetOffen(true);
        EXPECT_TRUE(zeigt(f, QStringLiteral("Absenderzeile")));
        // Unticking has to do three things at once: fold the group, grey and disable its head, and
        // take the line out of the preview.
        f.CheckAbsenderzeile->setChecked(false);
        EXPECT_FALSE(f.GruppeAbsender->Offen());
        EXPECT_FALSE(f.GruppeAbsender->Kopf()->isEnabled());
        EXPECT_TRUE(f.GruppeAbsender->Kopf()->styleSheet().contains(QStringLiteral("silver")));
        EXPECT_FALSE(zeigt(f, QStringLiteral("Absenderzeile")));
        EXPECT_TRUE(f.grab().save(ausgabe(QStringLiteral("dialog-ohne-absender.png"))));
        f.ActionOK->trigger();
    });
    EXPECT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    const Zeile z = zeileLesen();
    EXPECT_EQ(z.text("LAYOUT_KIND"), "4");
    EXPECT_EQ(z.text("LAYOUT_USE_ADDRESSROW"), "0");
    // The report templates' index in memory must follow the saved layout without a reload.
    EXPECT_EQ(Global->Reportvorlagen->BriefpapierIndex, 4);
}

// Three sessions on the same row: load a JPEG, try a broken file, remove the logo. Each one starts
// from what the session before it left in the database.
TEST_F(BriefpapierDialogTest, JpegLogoWirdAlsBitmapGespeichert)
{
    QImage foto(400, 200, QImage::Format_RGB32);
    foto.fill(QColor(0x30, 0x80, 0x30));
    // The upper-case extension checks that loading does not depend on the spelling ".jpg".
    const QString datei = QString::fromStdString((home_->path() / "firmenlogo.JPG").string());
    ASSERT_TRUE(foto.save(datei, "JPEG"));
    ui::test::ModalScript s;
    ui::test::MessageScript m;
    s.on(kDialog, [&](QDialog& d) {
        auto& f = form(d);
        f.ComboLayout->setCurrentIndex(4);
        f.GruppeLogo->SetOffen(true);
        EXPECT_FALSE(f.ButtonLogoEntfernen->isEnabled());
        // The file dialog opens inside the click below and blocks it, so its handler must be
        // registered before the click.
        s.on(QString::fromLatin1(ui::kOpenFileDialogName), [&](QDialog& dd) {
            static_cast<QFileDialog&>(dd).selectFile(datei);
            dd.accept();
        });
        f.ButtonLogoLaden->click();
        EXPECT_TRUE(f.ButtonLogoEntfernen->isEnabled());
        EXPECT_FALSE(f.ImageLogo->pixmap().isNull());
        // "BM" are the first two bytes of a Windows bitmap, so this shows that the JPEG was
        // converted before it was kept.
        EXPECT_TRUE(Global->Briefpapier->Logo.startsWith("BM"));
        EXPECT_TRUE(zeigt(f, QStringLiteral("Logo")));
        EXPECT_TRUE(f.grab().save(ausgabe(QStringLiteral("dialog-logo.png"))));
        f.ActionOK->trigger();
    });
    EXPECT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    // The column holds the bitmap as Base64 text, which has to be decoded before the same two
    // bytes can be looked for.
    EXPECT_TRUE(QByteArray::fromBase64(zeileLesen().text("LAYOUT_LOGO").toLatin1()).startsWith("BM"));

    // a file that is no picture changes nothing
    const QString kaputt = QString::fromStdString((home_->path() / "kaputt.jpg").string());
    QFile k(kaputt);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    k.write("kein Bild");
    k.close();
    // The whole row is kept, so the comparison after the failed load also catches a change in a
    // column that has nothing to do with the logo.
    const Zeile vorher = zeileLesen();
    s.on(kDialog, [&](QDialog& d) {
        auto& f = form(d);
        f.GruppeLogo->SetOffen(true);
        s.on(QString::fromLatin1(ui::kOpenFileDialogName), [&](QDialog& dd) {
            static_cast<QFileDialog&>(dd).selectFile(kaputt);
            dd.accept();
        });
        // The message has to be expected before the click, because it appears while the click is
        // still being handled.
        m.expect(QStringLiteral("enthält kein lesbares Bild"), ui::Ok);
        f.ButtonLogoLaden->click();
        EXPECT_TRUE(Global->Briefpapier->Logo.startsWith("BM"));
        f.ActionAbbrechen->trigger(); // nothing changed: closes as confirmed
    });
    EXPECT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    EXPECT_EQ(zeileLesen().werte, vorher.werte);

    // removing it asks first
    s.on(kDialog, [&](QDialog& d) {
        auto& f = form(d);
        f.GruppeLogo->SetOffen(true);
        // First No, then Yes: the remove button stays enabled as long as there is a logo, so its
        // state tells whether the answer was obeyed.
        m.expect(QStringLiteral("Soll das Logo wirklich entfernt werden?"), ui::No);
        f.ButtonLogoEntfernen->click();
        EXPECT_TRUE(f.ButtonLogoEntfernen->isEnabled());
        m.expect(QStringLiteral("Soll das Logo wirklich entfernt werden?"), ui::Yes);
        f.ButtonLogoEntfernen->click();
        EXPECT_FALSE(f.ButtonLogoEntfernen->isEnabled());
        f.ActionOK->trigger();
    });
    EXPECT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    EXPECT_EQ(zeileLesen().text("LAYOUT_LOGO"), "");
    // the main window reloads the letter paper: the removed logo is gone from memory too
    Global->Briefpapier->HoleDaten();
    EXPECT_TRUE(Global->Briefpapier->Logo.isEmpty());
}

// Covers the font list, which is hidden until its button is clicked, and the free letterhead's
// window opened from within the dialog.
TEST_F(BriefpapierDialogTest, SchriftartUndErweiterteBearbeitung)
{
    ui::test::ModalScript s;
    s.on(kDialog, [&](QDialog& d) {
        auto& f = form(d);
        f.GruppeFirmenname->SetOffen(true);
        f.ButtonSchriftart->click();
        EXPECT_TRUE(f.ComboSchriftart->isVisible());
        // findText gives -1 where the font is not installed; the checks of the chosen font are
        // then left out instead of failing.
        const int index = f.ComboSchriftart->findText(QStringLiteral("Liberation Serif"));
        if (index >= 0) {
            f.ComboSchriftart->setCurrentIndex(index);
            // Qt emits activated for a choice by the user and not for setCurrentIndex, so the
            // signal is sent by hand to reach the dialog's handler.
            emit f.ComboSchriftart->activated(index);
            EXPECT_EQ(Global->Briefpapier->Firmenname_Schriftart, "Liberation Serif");
            EXPECT_EQ(f.EditFirmenname->font().family(), "Liberation Serif");
        }
        // Closing the popup must also hide the combo box itself.
        f.ComboSchriftart->hidePopup();
        EXPECT_FALSE(f.ComboSchriftart->isVisible());

        // layout 0: the free letterhead's window, then the preview refreshed
        f.ComboLayout->setCurrentIndex(0);
        // The inner window is cancelled at once; opened() below proves that the action really
        // brought it up.
        s.on(QStringLiteral("FO_BriefpapierEMF01"), [](QDialog& dd) { dd.reject(); });
        f.ActionErweitert->trigger();
        f.ActionOK->trigger();
    });
    EXPECT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    EXPECT_TRUE(s.opened().contains(QStringLiteral("FO_BriefpapierEMF01")));
    EXPECT_EQ(zeileLesen().text("LAYOUT_KIND"), "0");
}

// Checks the steps and both ends of the zoom: the actions move by 5 between 25 and 250 and switch
// themselves off at the limits, while the wheel has its own step and upper limit.
TEST_F(BriefpapierDialogTest, Zoom)
{
    ui::test::ModalScript s;
    s.on(kDialog, [](QDialog& d) {
        auto& f = form(d);
        f.Action100->trigger();
        // Five steps of 5 lead from 100 to 125, and the preview has to follow the form's value.
        for (int i = 0; i < 5; ++i)
            f.ActionVergroessern->trigger();
        EXPECT_EQ(f.Zoom(), 125);
        EXPECT_EQ(f.Vorschau->zoom(), 125);
        // Stops one step short of the upper limit, so the next lines can see the action enabled at
        // 245 and disabled at 250.
        while (f.Zoom() < 245)
            f.ActionVergroessern->trigger();
        EXPECT_TRUE(f.ActionVergroessern->isEnabled()); // 245
        f.ActionVergroessern->trigger();
        EXPECT_EQ(f.Zoom(), 250);
        EXPECT_FALSE(f.ActionVergroessern->isEnabled());
        f.SetZoom(30);
        EXPECT_TRUE(f.ActionVerkleinern->isEnabled());
        f.ActionVerkleinern->trigger();
        EXPECT_EQ(f.Zoom(), 25);
        EXPECT_FALSE(f.ActionVerkleinern->isEnabled());
        // Ctrl + wheel: 10 points up to 150 %, whole page at 50 %
        f.SetZoom(145);
        // 145 + 10 would be 155 and is held at 150; the second turn must not go beyond it either.
        f.ZoomRad(1);
        EXPECT_EQ(f.Zoom(), 150);
        f.ZoomRad(1);
        EXPECT_EQ(f.Zoom(), 150);
        f.SetZoom(60);
        // 60 - 10 gives 50, where the preview changes to the whole-page mode instead of a fixed
        // percentage.
        f.ZoomRad(-1);
        EXPECT_EQ(f.Vorschau->zoomMode(), report::PreviewWidget::ZoomMode::WholePage);
        f.ActionAbbrechen->trigger(); // unchanged: closes as confirmed
    });
    EXPECT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
}

// Checks what the answers to the close question do to three things: the stored row, the letter
// paper in memory and the result of Anzeigen.
TEST_F(BriefpapierDialogTest, AenderungenVerwerfenOderBehalten)
{
    // the pre-filled row first, confirmed
    ui::test::ModalScript s;
    s.on(kDialog, [](QDialog& d) { form(d).ActionOK->trigger(); });
    ASSERT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    const Zeile vorher = zeileLesen();
    // Reloads the letter paper from the row just saved, so the name kept here is the one a
    // discarded edit has to return to.
    Global->Briefpapier->HoleDaten();
    const QString firmenname = Global->Briefpapier->Firmenname;

    struct Fall
    {
        ui::Button antwort;
        bool ergebnis;
        const char* name;
    };
    ui::test::MessageScript m;
    // Yes must come last: it changes the row, while the two cases before it compare with the row
    // as it was at the start.
    for (const Fall& fall : { Fall { ui::Cancel, false, "Neu GmbH" }, Fall { ui::No, false, "Neu GmbH" },
             Fall { ui::Yes, true, "Neu GmbH" } }) {
        SCOPED_TRACE(int(fall.antwort));
        s.on(kDialog, [&](QDialog& d) {
            auto& f = form(d);
            f.EditFirmenname->setText(QString::fromLatin1(fall.name));
            // setText does not emit editingFinished, so the signal is sent by hand to make the
            // form take over the text.
            emit f.EditFirmenname->editingFinished();
            EXPECT_EQ(Global->Briefpapier->Firmenname, fall.name); // the preview's copy
            m.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), fall.antwort);
            f.ActionAbbrechen->trigger();
            // After Cancel the dialog is still open and Anzeigen would not return. A second
            // attempt answered with No ends it, which is why this case expects false and an
            // unchanged row too.
            if (fall.antwort == ui::Cancel) {
                EXPECT_TRUE(d.isVisible()); // stays open
                m.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
                f.ActionAbbrechen->trigger();
            }
        });
        EXPECT_EQ(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr), fall.ergebnis);
        if (!fall.ergebnis) {
            EXPECT_EQ(zeileLesen().werte, vorher.werte);
            // The edit had already reached the object in memory, so discarding has to restore that
            // as well as leave the row alone.
            EXPECT_EQ(Global->Briefpapier->Firmenname, firmenname);
        } else {
            EXPECT_EQ(zeileLesen().text("LAYOUT_COMPANYNAME"), fall.name);
        }
    }
}

// Without a company row there is nothing to pre-fill from; confirming must still create one row,
// with the default values checked below. The second half checks that the window's state is
// remembered.
TEST_F(BriefpapierDialogTest, OhneFirmenzeileUndFensterplatz)
{
    sql(QStringLiteral("delete from BAS_COMPANY;"));
    ui::test::ModalScript s;
    s.on(kDialog, [](QDialog& d) {
        EXPECT_GE(d.width(), 750);
        EXPECT_GE(d.height(), 500);
        // The state is written when the dialog closes, so it is maximised before OK is triggered.
        d.showMaximized();
        form(d).ActionOK->trigger();
    });
    ASSERT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    EXPECT_EQ(zeilen(), 1);
    const Zeile z = zeileLesen();
    EXPECT_EQ(z.text("LAYOUT_KIND"), "2");
    EXPECT_EQ(z.text("LAYOUT_COMPANYNAME_FONTSIZE"), "20");
    EXPECT_EQ(z.text("LAYOUT_EDITED"), "1");
    EXPECT_EQ(z.text("LAYOUT_USE_FOOTER"), "1");

    // a window closed maximised reopens maximised
    const QString ini = QDir(Global->Pfade->Settings).filePath(QStringLiteral("FO_BriefpapierGestaltung01.ini"));
    EXPECT_EQ(ReadINI(ini, QStringLiteral("Formular"), QStringLiteral("WindowState")), "Max");
    s.on(kDialog, [](QDialog& d) {
        EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
        form(d).ActionAbbrechen->trigger();
    });
    EXPECT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
}

// With a transaction passed in, the dialog writes into it but neither commits nor ends it.
TEST_F(BriefpapierDialogTest, InDerTransaktionDesAufrufers)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    ui::test::ModalScript s;
    s.on(kDialog, [](QDialog& d) {
        auto& f = form(d);
        f.ComboLayout->setCurrentIndex(6);
        f.ActionOK->trigger();
    });
    ASSERT_TRUE(uFO_BriefpapierGestaltungDM::Anzeigen(&t));
    EXPECT_TRUE(t.started()); // the caller's to commit
    // zeileLesen reads through another attachment and sees committed data only, so the old value
    // stays visible until t.commit().
    EXPECT_EQ(zeileLesen().text("LAYOUT_KIND"), "1"); // the column's default, as committed
    EXPECT_EQ(zeileLesen().text("LAYOUT_EDITED"), "");
    t.commit();
    EXPECT_EQ(zeileLesen().text("LAYOUT_KIND"), "6");
    EXPECT_EQ(zeileLesen().text("LAYOUT_EDITED"), "1");
}

// Without a passed transaction the dialog uses its own. An exception during the dialog must be
// reported, give false and leave no row behind, although confirming on an empty table creates one.
TEST_F(BriefpapierDialogTest, EigeneTransaktionWirdBeiFehlernZurueckgerollt)
{
    sql(QStringLiteral("delete from BAS_COMPANY;"));
    ui::test::ModalScript s;
    ui::test::MessageScript m;
    s.on(kDialog, [](QDialog&) { throw std::runtime_error("Fehler im Dialog"); });
    m.expect(QStringLiteral("Fehler im Dialog"), ui::Ok);
    EXPECT_FALSE(uFO_BriefpapierGestaltungDM::Anzeigen(nullptr));
    EXPECT_EQ(zeilen(), 0);
}

} // namespace
