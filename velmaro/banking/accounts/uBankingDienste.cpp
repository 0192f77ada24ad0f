/*
 * Hooks the two banking dialogs into the core's service tables, so that core code opens them
 * through slots and a name, without including their headers; the slots work only after this
 * function has run.
 */
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/banking/accounts/uFormEinstellungenBanking.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"

namespace banking {

void BankingDiensteEinrichten()
{
    // the core's slot answers with the chosen account's id, 0 when closed otherwise
    AnwendungsFunktionenDienste().BankverbindungenBearbeiten
        = [](fb::Transaction* transaktion, int kundenId, const QString& inhaber, int modus, int kontoId, bool banking,
              bool inland) {
              // The dialog takes the id by reference and overwrites it, so it needs a local
              // variable.
              int konto = kontoId;
              if (uFormBankverbindungen::BankverbindungenBearbeiten(
                      kundenId, inhaber, static_cast<unsigned char>(modus), transaktion, konto, banking, inland)
                  <= 0)
                  return 0;
              return konto;
          };
    MenueDienste().Dialoge[QStringLiteral("ActionBankingEinstellungen")]
        = [] { return uFormEinstellungenBanking::BankingEinstellungenZeigen() ? 1 : 0; };
}

} // namespace banking
