/*
 * Connects the document engine to the program's boxes and cursor through three lambdas. Answers
 * cross between the two as plain numbers, which is why the assertion below ties their values
 * together. A standard question goes to a ready-made box of its kind; for others the box is put
 * together from the question's own answers, default and escape button.
 */
#include "velmaro/documents/lists/uVorgangsBoxen.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <memory>

// the answers the engine knows are the program's dialog results
static_assert(unsigned(TVorgangsFrage::OK) == ui::Ok && unsigned(TVorgangsFrage::Abbrechen) == ui::Cancel
    && unsigned(TVorgangsFrage::Ja) == ui::Yes && unsigned(TVorgangsFrage::Nein) == ui::No);

namespace {

// the program's standard box of the question's kind
TVorgangsFrage::Antwort standardBox(const TVorgangsFrage& f)
{
    switch (f.art) {
    case TVorgangsFrage::Art::Hinweis:
        return TVorgangsFrage::Antwort(HinweisAnzeigen(f.text));
    case TVorgangsFrage::Art::Frage:
        return TVorgangsFrage::Antwort(FrageAnzeigen_JaNein(f.text));
    default:
        return TVorgangsFrage::Antwort(MeldungAnzeigen(f.text));
    }
}

} // namespace

void VorgangsBoxenEinsetzen()
{
    TVorgaengeDienste& d = VorgaengeDienste();
    d.MeldungZeigen = [](const TVorgangsMeldung& m) {
        if (m.normalerCursor)
            ui::ScreenCursor::set(ui::ScreenCursor::Default);
        if (m.art == TVorgangsMeldung::Art::Standard)
            MeldungAnzeigen(m.text);
        else
            ui::showMessage({ ui::Icon::Error, m.titel, m.text, ui::buttons(ui::Ok) });
    };
    d.Fragen = [](const TVorgangsFrage& f) {
        // Indexed by the question's kind, so the order must follow TVorgangsFrage::Art.
        static constexpr ui::Icon symbole[]
            = { ui::Icon::None, ui::Icon::Information, ui::Icon::Warning, ui::Icon::Error, ui::Icon::Question };
        ui::MessageRequest box { symbole[int(f.art)], f.titel, f.text, 0 };
        // Each answer adds its bit to the buttons, which start at none.
        for (auto a : f.antworten)
            box.buttons |= ui::buttonBit(ui::Button(a));
        box.defaultButton = ui::Button(f.vorgabe);
        box.escapeButton = ui::Button(f.escape);
        // Reset before the branch, so that neither kind of box opens under an hourglass.
        if (f.normalerCursor)
            ui::ScreenCursor::set(ui::ScreenCursor::Default);
        if (f.standard)
            return standardBox(f);
        return TVorgangsFrage::Antwort(ui::showMessage(box));
    };
    // The cursor object lives until the caller releases the last copy of the pointer.
    d.Warten = [] { return std::make_shared<ui::WaitCursor>(); };
}
