#include "velmaro/receivables/uZahlungenDienste.h"

#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"

void ZahlungenDiensteEinrichten()
{
    TVorgaengeDienste& d = VorgaengeDienste();
    d.BankingPaymentZuMainPaymentIDErstellen = [](fb::Transaction& t, int gruppe1, int gruppe2) {
        // a group that cannot be linked (a cash payment) is booked all the same
        int zeile = 0;
        BankingPaymentZuMainPaymentIDErstellen(&t, gruppe1, gruppe2, zeile);
    };
    d.BankingPaymentsAktualisieren
        = [](fb::Transaction& t, const QList<int>& zeilen) { return int(BankingPaymentsAktualisieren(&t, zeilen)); };
}
