/*
 * Computes a document's totals through the routine for its kind and carries them into the header's
 * fields; the combined call at the end writes only after a result of 1, and posting stays with the
 * caller.
 */
#include "velmaro/documents/engine/uVorgangsSummen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"

int VorgangsSummenBerechnen(TSummenBeleg beleg, fb::Transaction& transaktion, int id, bool mwstFrei, TVorgangsSummen& s)
{
    // The routines fill this copy, so a failed run cannot leave s half changed; the rates the
    // caller set in s come back untouched.
    TVorgangsSummen r = s;
    int ergebnis = 255;
    switch (beleg) {
    case TSummenBeleg::AngebotAuftrag:
        ergebnis = SummenBerechnen_AngebotAuftrag(
            transaktion, id, mwstFrei, r.mwst1, r.mwst2, r.netto, r.brutto, r.rohgewinn);
        break;
    case TSummenBeleg::Rechnung:
        ergebnis
            = SummenBerechnen_Rechnung(transaktion, id, mwstFrei, r.mwst1, r.mwst2, r.netto, r.brutto, r.rohgewinn);
        break;
    case TSummenBeleg::Bestellung:
        // Rates are inputs here, and no gross profit is passed, so rohgewinn keeps its incoming
        // value.
        ergebnis = SummenBerechnen_Bestellung(
            transaktion, id, mwstFrei, r.satz1.value_or(0), r.satz2.value_or(0), r.mwst1, r.mwst2, r.netto, r.brutto);
        break;
    }
    if (ergebnis == 1)
        s = r;
    return ergebnis;
}

void SummenInKopfSchreiben(fb::Query& kopf, const TVorgangsSummen& s, bool mitNetto)
{
    // A header already being edited or inserted skips this and keeps its pending changes.
    if (kopf.state() == fb::DataSetState::Browse)
        kopf.edit();
    const auto setzen
        = [&kopf](const char* feld, double wert) { kopf.fieldByName(QString::fromLatin1(feld)).setDouble(wert); };
    if (mitNetto)
        setzen("TOTALNET", s.netto);
    // An unset rate leaves the column alone, whereas a rate set to 0 is written as 0.
    if (s.satz1)
        setzen("VAT1PERC", *s.satz1);
    setzen("VAT1", s.mwst1);
    if (s.satz2)
        setzen("VAT2PERC", *s.satz2);
    setzen("VAT2", s.mwst2);
    setzen("TOTALGROSS", s.brutto);
    if (kopf.findField(QStringLiteral("GROSSPROFIT")).isValid())
        setzen("GROSSPROFIT", s.rohgewinn);
}

int SummenInKopfBerechnen(fb::Query& kopf, TSummenBeleg beleg, fb::Transaction& transaktion, int id, bool mwstFrei,
    TVorgangsSummen& s, bool mitNetto)
{
    const int ergebnis = VorgangsSummenBerechnen(beleg, transaktion, id, mwstFrei, s);
    // On 255 the header is not even put into edit mode.
    if (ergebnis == 1)
        SummenInKopfSchreiben(kopf, s, mitNetto);
    return ergebnis;
}
