#pragma once
// The change to the next booking year: the chart of accounts of the current year is copied
// into the next one, which becomes the current booking year (option 14).
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include <memory>

namespace fb {
class Transaction;
}

class TFO_NeuesBuchungsjahrDM : public TFibuTransaktion
{
public:
    explicit TFO_NeuesBuchungsjahrDM(fb::Transaction* transaktion);
    ~TFO_NeuesBuchungsjahrDM();
    TFO_NeuesBuchungsjahrDM(const TFO_NeuesBuchungsjahrDM&) = delete;
    TFO_NeuesBuchungsjahrDM& operator=(const TFO_NeuesBuchungsjahrDM&) = delete;

    // copies the chart, advances the current booking year and says so; false after the
    // message of the failure (the year and the next year's chart then stay as they were)
    bool JahreswechselDurchfuehren();
    // the current year's chart into the next year under the progress window; false after
    // the copy message (nothing copied)
    bool KontenplanKopieren();
};

namespace uFO_NeuesBuchungsjahrDM {

// Shows the window; true when the year was changed and the window confirmed.
bool Anzeigen(fb::Transaction* transaktion);

} // namespace uFO_NeuesBuchungsjahrDM
