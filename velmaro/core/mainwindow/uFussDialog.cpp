/*
 * Lays out the footer on show and passes focus changes on to the container actions.
 */
#include "velmaro/core/mainwindow/uFussDialog.h"

#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/mainwindow/uFormMain.h"

void TFussDialog::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

void TFussDialog::FormActivate()
{
    ContainerAktionBeiFocuswechsel(this, true);
}

void TFussDialog::FormDeactivate()
{
    // Counterpart of the true sent on activation.
    ContainerAktionBeiFocuswechsel(this, false);
}
