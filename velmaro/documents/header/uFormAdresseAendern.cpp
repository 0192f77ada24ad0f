/*
 * Lets the user edit the address of a document in a modal dialog and takes the changes back if
 * saving fails. VorgangsadresseBearbeiten sets a savepoint in the engine and calls
 * AdresseBearbeiten, which activates the address frame, runs the dialog and returns what the
 * frame's Deaktivieren reports. A result of -1 rolls back to the savepoint and shows a message.
 * With a mode other than 0 the dialog also refuses OK until a name is entered.
 */
#include "velmaro/documents/header/uFormAdresseAendern.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/FieldLink.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Setting, rolling back and releasing must all use this same name, or they would not refer to the
// same savepoint.
const QString kSicherungspunkt = QStringLiteral("FormAdresse");
}

TFormAdresseAendern::TFormAdresseAendern(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormAdresseAendern"));
    setWindowTitle(QStringLiteral("Adresse ändern"));
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(6, 6, 6, 6);
    FrameVorgangAdresseingabe1 = new TFrameVorgangAdresseingabe(clientArea());
    layout->addWidget(FrameVorgangAdresseingabe1);
    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setEnterAsTab(true);
    resize(520, 300);
}

// Closes the dialog only if no name is required or the header's NAME1 is filled. Otherwise it
// stays open and leads the user to the field.
void TFormAdresseAendern::ActionOKExecute()
{
    TFrameVorgangAdresseingabe* f = FrameVorgangAdresseingabe1;
    if (!NameErforderlich) {
        setModalResult(mrOk);
        return;
    }
    // the name typed last is written before it is checked
    for (QWidget* e : { static_cast<QWidget*>(f->wwDBEditNameFirma), static_cast<QWidget*>(f->wwDBEditNachnamePrivat) })
        if (auto* l = ui::FieldLink::of(e); l && l->pending())
            l->write();
    fb::Query* kopf = f->kopf();
    // A missing or closed header counts as "no name", so the dialog stays open instead of reading
    // a field that is not there.
    const bool mitName = kopf && kopf->active() && !kopf->fieldByName(QStringLiteral("NAME1")).asString().isEmpty();
    if (mitName) {
        setModalResult(mrOk);
        return;
    }
    // Company and private customer have separate panels, so the field is looked up on the one in
    // view. isVisibleTo(f) asks about the panel within the frame, whatever the state of the window
    // around it.
    QWidget* panel = f->PanelPrivatkunde->isVisibleTo(f) ? f->PanelPrivatkunde : f->PanelFirma;
    QWidget* w = SetzeFokusBeiDBFeld(panel, QStringLiteral("NAME1"));
    const QString hilfe = w ? ui::HelpBalloon::hintText(w->toolTip()) : QString();
    // The balloon needs a help text and the balloon object. If the field exists but one of these
    // is missing, it just gets the focus; the message is for the case that no field was found.
    if (!hilfe.isEmpty() && helpBalloon())
        helpBalloon()->balloon()->showFor(
            w, QStringLiteral("Dieses Feld ist nicht korrekt ausgefüllt!"), hilfe, ui::Icon::Error);
    else if (!w)
        uFormMain::MeldungDatensatzUnvollstaendig(QStringLiteral("NAME1"));
}

int AdresseBearbeiten(int modus, fb::Query* kopf)
{
    ui::WaitCursor sanduhr;
    int ergebnis = 0;
    try {
        TFormAdresseAendern form(ui::mainWindow());
        // Has to be set before the dialog runs, because ActionOKExecute reads it when OK is
        // pressed.
        form.NameErforderlich = modus != 0;
        form.FrameVorgangAdresseingabe1->Aktivieren(modus, kopf);
        int modal = 0;
        {
            // The hourglass set above covers loading only; while the user types, the normal cursor
            // is needed.
            ui::ScreenCursor::set(ui::ScreenCursor::Default);
            modal = ui::execModal(form);
        }
        // The frame is deactivated on both ways out. Only OK passes true, so closing the dialog in
        // any other manner counts as cancelling.
        ergebnis = modal == ui::DialogBase::mrOk ? form.FrameVorgangAdresseingabe1->Deaktivieren(true)
                                                 : form.FrameVorgangAdresseingabe1->Deaktivieren(false);
        QApplication::processEvents();
    } catch (...) {
        // Any exception becomes 255, which turns into -1 once the caller narrows it to signed
        // char.
        ergebnis = 255;
    }
    return ergebnis;
}

signed char VorgangsadresseBearbeiten()
{
    TDataModuleVorgaenge* engine = DataModuleVorgaenge;
    if (!engine)
        return 0;
    signed char ergebnis = 0;
    try {
        // Has its own try block: if no savepoint could be set, there is none to roll back or
        // release, and the function ends with -1 before the dialog opens.
        engine->SavepointSetzen(kSicherungspunkt);
    } catch (...) {
        return -1;
    }
    try {
        // The narrowing matters: 255 from a caught exception arrives as -1 and so takes the same
        // path as a -1 from the frame.
        ergebnis = static_cast<signed char>(AdresseBearbeiten(0));
        if (ergebnis == -1) {
            // Rolls back before the message appears, so half-saved changes are gone while the box
            // waits for the user.
            engine->SavepointZuruecksetzen(kSicherungspunkt);
            ui::showMessage({ ui::Icon::Error, QString(),
                QStringLiteral("Beim Speichern des Kunden ist ein Fehler aufgetreten.\n\r\n\rKunde wurde nicht "
                               "gespeichert."),
                ui::buttons(ui::Ok) });
        }
    } catch (...) {
        ergebnis = -1;
    }
    try {
        // Reached on every path once the savepoint was set, with or without an error. A failure
        // here leaves ergebnis as it is.
        engine->SavepointFreigeben(kSicherungspunkt);
    } catch (...) {
        // a savepoint rolled back with its transaction is gone already
    }
    return ergebnis;
}
