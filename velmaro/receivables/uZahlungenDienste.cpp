/*
 * Plugs the payment functions of the receivables into the function slots of the document engine,
 * so that the engine can call them through its service objects. The lambdas capture nothing and
 * adapt only argument order, pointers and result types. A slot holds its function only after this
 * setup has run, so it must come before the first use. The slots of the document masks are filled
 * only in builds with VELMARO_VORGANGSMASKEN.
 */
#include "velmaro/receivables/uZahlungenDienste.h"

#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormMahnhistory.h"
#include "velmaro/receivables/uFormZahlungseingang.h"
#include "velmaro/receivables/uFormZahlungseingangsHerkunft.h"
#include "velmaro/receivables/uZahlungenLoeschen.h"

#ifdef VELMARO_VORGANGSMASKEN
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/documents/lists/uFrameRechnungen.h"
#endif

void ZahlungenDiensteEinrichten()
{
    TVorgaengeDienste& d = VorgaengeDienste();
    // the engine books cash as well as payments on an account
    d.ZahlungsherkunftAuswaehlen = [](int vorgabe) { return uFormZahlungseingangsHerkunft::Auswaehlen(vorgabe, true); };
    d.BankingPaymentZuMainPaymentIDErstellen = [](fb::Transaction& t, int gruppe1, int gruppe2) {
        // a group that cannot be linked (a cash payment) is booked all the same
        int zeile = 0;
        // The result and the row number are both dropped; only an exception would reach the
        // engine.
        BankingPaymentZuMainPaymentIDErstellen(&t, gruppe1, gruppe2, zeile);
    };
    d.BankingPaymentsAktualisieren
        = [](fb::Transaction& t, const QList<int>& zeilen) { return int(BankingPaymentsAktualisieren(&t, zeilen)); };

#ifdef VELMARO_VORGANGSMASKEN
    TVorgangsMaskenDienste& m = VorgangsMaskenDienste();
    // The slot gets the status before the gross amount and the name, the function takes it last.
    m.Neu_NachZahlungsstatusaenderungInDerRechnung = [](int rechnungID, int rechnungsNr, int kundeID, int status,
                                                         double brutto, const QString& name, fb::Transaction& t) {
        return Neu_NachZahlungsstatusaenderungInDerRechnung(rechnungID, rechnungsNr, kundeID, brutto, name, status, t);
    };
    // The caller's status variable is passed through by reference and keeps its old value when the
    // deletion is refused.
    m.LoeschenKomplett = [](int gruppe, int& status, bool fragen, fb::Transaction& t) {
        return LoeschenKomplett(gruppe, status, fragen, t);
    };
    m.BankingPaymentInhaltPruefen
        = [](fb::Transaction& t, int zeile) { return int(BankingPaymentInhaltPruefen(&t, zeile)); };
    // the dunning history from the invoice header (posts only) and from the invoice list
    m.Anzeigen_FormMahnhistory_Aus_Rechnung
        = [](fb::Query& kopf) { return Anzeigen_FormMahnhistory_Aus_Rechnung(kopf); };
    RechnungenDienste().Anzeigen_FormMahnhistory
        = [](int rechnungID) { return Anzeigen_FormMahnhistory(rechnungID) == 1; };
#endif
}
