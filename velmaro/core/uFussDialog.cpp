/*
 * Styles a dialog's footer from the edition layout when shown, and passes activation and
 * deactivation on to ContainerAktionBeiFocuswechsel.
 */
#include "velmaro/core/uFussDialog.h"

#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uFussBereich.h"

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
    ContainerAktionBeiFocuswechsel(this, false);
}
