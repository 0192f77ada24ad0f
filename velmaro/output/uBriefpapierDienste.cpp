/*
 * Puts the letter-paper dialog into the main window's table of dialogs, where a confirmed dialog
 * gives 1, otherwise 0.
 */
#include "velmaro/output/uBriefpapierDienste.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/output/uFO_BriefpapierGestaltungDM.h"

namespace output {

void BriefpapierDiensteEinrichten()
{
    MenueDienste().Dialoge[QStringLiteral("ActionBriefpapierGestalten")]
        = [] { return uFO_BriefpapierGestaltungDM::Anzeigen(nullptr) ? 1 : 0; };
}

} // namespace output
