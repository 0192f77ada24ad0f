/*
 * Fills the main menu's callback table under fixed names with this subsystem's routines, so that
 * each one runs when its entry is called, and registers the web-shop orders frame in the same
 * call.
 */
#include "velmaro/interchange/uImportDienste.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#include "velmaro/interchange/uFormEinstellungenWebshop.h"
#include "velmaro/interchange/webshop/uFrameWebShopBestellungen.h"
#include "velmaro/interchange/webshop/uWebshopPlugin.h"

namespace interchange {

namespace {
constexpr int kUmnummerierenUnter = 10000; // customers numbered below this get new numbers
}

void ImportDiensteEinrichten()
{
    MenueDienste().Dialoge[QStringLiteral("KundennummernSetzen1")]
        = [] { return KundenNummerNeuSetzen(kUmnummerierenUnter); };
    // The dialog's yes or no becomes 1 or 0, a number like the menu's other results.
    MenueDienste().Dialoge[QStringLiteral("ActionEinstellungenWebshop")]
        = [] { return WebShopEinstellungenZeigen() ? 1 : 0; };
    MenueDienste().Dialoge[QStringLiteral("ActionWebShopDatenAbgleich")]
        = [] { return WebShopBestellungenImportierenKomplettMySQL(nullptr, false); };
    WebshopFrameRegistrieren();
}

} // namespace interchange
