/*
 * One setup call runs two registrations and fills one function slot with a lambda, which adapts
 * the menu's arguments to the direct assignment function.
 */
#include "velmaro/banking/workbench/uWorkbenchDienste.h"

#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"
#include "velmaro/banking/workbench/uFO_KontoUmsatzBearbeiten01.h"
#include "velmaro/banking/workbench/uFrameKontenbewegungen.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"

namespace banking {

void BankingWorkbenchEinrichten()
{
    KontoUmsatzDialogEinrichten();
    KontenbewegungenFrameRegistrieren();
    AnwendungsFunktionenDienste().DirekteZuordnungDurchfuehren
        = [](fb::Transaction* transaktion, const TBankingRecordIDs& zeilen, const QString& kontoText, int kontoId) {
              // The record IDs become a QList, and the account ID goes before its text.
              return DirekteZuordnungDurchfuehren(
                  transaktion, QList<int>(zeilen.begin(), zeilen.end()), kontoId, kontoText);
          };
}

} // namespace banking
