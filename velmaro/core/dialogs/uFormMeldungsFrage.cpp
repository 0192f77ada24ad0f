/*
 * Asks a yes/no question in a dialog and can store the answer in an INI file, so that the same key
 * is answered without a dialog next time. MeldungsFrageAnzeigen controls the flow: it looks for a
 * stored answer, otherwise shows TFormMeldungsFrage, turns the modal result into 1 or 0 and stores
 * it through merke if wanted. The form itself only ends with a result and knows nothing of the
 * file.
 */
#include "velmaro/core/dialogs/uFormMeldungsFrage.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStyle>
#include <memory>

TFormMeldungsFrage::TFormMeldungsFrage(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormMeldungsFrage"));
    setWindowTitle(QStringLiteral("Achtung..."));

    QWidget* client = clientArea();
    // The client area is 118 high, leaving 44 of the dialog's 162 for the footer. The controls are
    // placed by hand and end at 114, so a longer text does not make the dialog grow.
    client->setFixedSize(321, 162 - 44);
    LabelBeschreibung = ui::make<QLabel>(client, QStringLiteral("LabelBeschreibung"));
    LabelBeschreibung->setWordWrap(true);
    LabelBeschreibung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelBeschreibung->setGeometry(12, 10, 297, 44);
    LabelFrage = ui::make<QLabel>(client, QStringLiteral("LabelFrage"));
    LabelFrage->setWordWrap(true);
    LabelFrage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = LabelFrage->font();
    bold.setBold(true);
    LabelFrage->setFont(bold);
    LabelFrage->setGeometry(12, 56, 297, 34);
    cxCheckBoxKeineAnzeige = ui::make<QCheckBox>(
        client, QStringLiteral("cxCheckBoxKeineAnzeige"), QStringLiteral("Meldung zukünftig nicht mehr anzeigen"));
    cxCheckBoxKeineAnzeige->setGeometry(12, 94, 297, 20);

    // The buttons are built from these actions, so MeldungsFrageAnzeigen can change the captions
    // later through the actions alone.
    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionOK->setToolTip(
        QStringLiteral("Klicken Sie hier, um die Änderungen\nzu speichern und die Eingabemaske\nzu schließen."));
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { ActionAbbrechenExecute(); });
    ActionAbbrechen->setToolTip(
        QStringLiteral("Klicken Sie hier, um eventuelle Änderungen\nzu verwerfen und die Eingabemaske\nzu schließen."));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    ui::GradientPanel* footerPanel = footer();
    const TStatusanzeigeLayout layout = StatusanzeigeLayout();
    footerPanel->setGradient(
        ui::toQColor(layout.FrameHeaderStart), ui::toQColor(layout.FrameHeaderEnd), ui::GradientDirection::VerticalEnd);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setEnterAsTab(true);

    setFixedSize(321, 162);
}

void TFormMeldungsFrage::ActionOKExecute()
{
    setModalResult(mrOk);
}

// The caller compares only with mrOk, so mrAbort and closing the window both count as a no.
void TFormMeldungsFrage::ActionAbbrechenExecute()
{
    setModalResult(mrAbort);
}

QString MeldungenIniDatei()
{
    return rtl::programFile(QStringLiteral("Settings/Meldungen.ini"));
}

namespace {

// Section and key must match those read in MeldungsFrageAnzeigen, otherwise a stored answer would
// never be found.
void merke(const QString& schluessel, const QString& wert)
{
    const QString datei = MeldungenIniDatei();
    // the settings folder of a fresh program folder does not exist yet
    QDir().mkpath(QFileInfo(datei).absolutePath());
    WriteINI(datei, QStringLiteral("Meldungen"), schluessel, wert);
}

} // namespace

int MeldungsFrageAnzeigen(
    const QString& schluessel, const QString& frage, const QString& beschreibung, int art, bool merkeNein)
{
    const QString datei = MeldungenIniDatei();
    QString gemerkt;
    if (QFileInfo::exists(datei))
        gemerkt = ReadINI(datei, QStringLiteral("Meldungen"), schluessel);
    // An empty value counts as no answer and leads to the dialog. Anything else ends the call
    // here, and every text but "true" means no.
    if (!gemerkt.isEmpty())
        return gemerkt == QLatin1String("true") ? 1 : 0;

    int ergebnis = 0;
    try {
        // Declared outside the inner block, so the form outlives the wait cursor and its check box
        // can still be read after the modal call.
        std::unique_ptr<TFormMeldungsFrage> form;
        {
            ui::WaitCursor warten;
            form = std::make_unique<TFormMeldungsFrage>(ui::mainWindow());
            form->LabelFrage->setText(frage);
            form->LabelBeschreibung->setText(beschreibung);
            // Any other kind keeps the captions from the constructor, which are the same as for
            // kind 1.
            if (art == 4) {
                form->ActionOK->setText(QStringLiteral("Ja"));
                form->ActionAbbrechen->setText(QStringLiteral("Nein"));
            } else if (art == 1) {
                form->ActionOK->setText(QStringLiteral("OK"));
                form->ActionAbbrechen->setText(QStringLiteral("Abbrechen"));
            }
        }
        // the question is answered with the normal cursor
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        const int modal = ui::execModal(*form);
        const bool keineAnzeige = form->cxCheckBoxKeineAnzeige->isChecked();
        if (modal == ui::DialogBase::mrOk) {
            if (keineAnzeige)
                merke(schluessel, QStringLiteral("true"));
            ergebnis = 1;
        } else {
            // A yes is stored whenever the box is ticked, a no only if the caller allows it. With
            // the box ticked and merkeNein false the question comes back next time.
            if (keineAnzeige && merkeNein)
                merke(schluessel, QStringLiteral("false"));
            ergebnis = 0;
        }
    } catch (...) {
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Fehler in der Funktion: uFormMeldungsFrage.MeldungsFrageAnzeigen"), ui::buttons(ui::Ok) });
        // 255 is not zero, so callers have to compare with 1 instead of testing for truth, or an
        // error would pass as a yes.
        ergebnis = 255;
    }
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    return ergebnis;
}
