#pragma once
// The chart-of-accounts windows of the bookkeeping as the rest of the program reaches them:
// the article form, the cash book and the bank-details editor open the chart as an account
// picker, the main window its chart menu entries, without linking the bookkeeping. The
// bookkeeping fills the slots when it is linked in.
#include <functional>

namespace fb {
class Transaction;
}

struct TKontenplanDienste
{
    // the chart window (modus 1) or the account picker (modus 0) on the caller's transaction
    // (or none): 1 chosen with the account in `konto`, 0 cancelled, -1 no chart. Empty: -1.
    std::function<int(fb::Transaction* transaktion, unsigned char modus, int& konto)> KontenplanAnzeigen;
    // the chart replaced by a chart file of the program folder: true when taken over. Empty: false.
    std::function<bool(fb::Transaction* transaktion)> KontenplanUebernehmen;
    // the change to the next booking year: true when done. Empty: false.
    std::function<bool(fb::Transaction* transaktion)> BuchungsjahrWechseln;
};

// the slots, filled by the bookkeeping
TKontenplanDienste& KontenplanDienste();

// the picker through the slot: the chosen account, or -1 when nothing was chosen
inline int KontoAuswaehlen(int vorgabe)
{
    int konto = vorgabe;
    if (!KontenplanDienste().KontenplanAnzeigen || KontenplanDienste().KontenplanAnzeigen(nullptr, 0, konto) < 1)
        return -1;
    return konto;
}
