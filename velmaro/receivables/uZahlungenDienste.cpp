#include "velmaro/receivables/uZahlungenDienste.h"

#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingangsHerkunft.h"

void ZahlungenDiensteEinrichten()
{
    TVorgaengeDienste& d = VorgaengeDienste();
    // the engine books cash as well as payments on an account
    d.ZahlungsherkunftAuswaehlen = [](int vorgabe) { return uFormZahlungseingangsHerkunft::Auswaehlen(vorgabe, true); };
    d.BankingPaymentZuMainPaymentIDErstellen = [](fb::Transaction& t, int gruppe1, int gruppe2) {
        // a group that cannot be linked (a cash payment) is booked all the same
        int zeile = 0;
        BankingPaymentZuMainPaymentIDErstellen(&t, gruppe1, gruppe2, zeile);
    };
    d.BankingPaymentsAktualisieren
        = [](fb::Transaction& t, const QList<int>& zeilen) { return int(BankingPaymentsAktualisieren(&t, zeilen)); };
}
