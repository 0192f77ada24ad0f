/*
 * Builds the footer of the banking dialogs and shows their error box, so that the dialogs share
 * one look and one way to report failures.
 */
#include "velmaro/banking/accounts/uBankingDialoge.h"

#include "platform/ui/core/DialogBase.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QLabel>

namespace banking {

void FussGestalten(ui::DialogBase& form)
{
    ui::GradientPanel* hintergrund = nullptr;
    QLabel* bild = nullptr;
    // Runs outside the try: only a failure while styling is swallowed.
    FussBereichAnlegen(form, hintergrund, bild);
    try {
        FussBereichGestalten(hintergrund, bild);
    } catch (const std::exception&) {
        // a footer picture that cannot be read leaves the gradient
    }
}

void FehlerZeigen(const QString& caption, const QString& text)
{
    ui::showMessage({ ui::Icon::Error, caption, text, ui::buttons(ui::Ok) });
}

} // namespace banking
