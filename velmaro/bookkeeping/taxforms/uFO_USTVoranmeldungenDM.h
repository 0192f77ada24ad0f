#pragma once
// The list of VAT pre-returns: one row of MOV_TAX_USTVA per period, created per month or
// quarter of the current booking year, opened in the form viewer (filled from the booking
// records or as stored) and deleted. The periods are coded 1 to 12 for the months and 13 to
// 16 for the quarters.
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"

#include <QDate>
#include <QString>

#include <memory>

namespace fb {
class Query;
class Transaction;
} // namespace fb

// the period of a code in a year; the dates are invalid for a code without a period
struct TVoranmeldungszeitraum
{
    QDate Von, Bis; // both days inclusive
    int Monat = 0, Jahr = 0, Quartal = 0;
};

class TFO_USTVoranmeldungenDM
{
public:
    explicit TFO_USTVoranmeldungenDM(fb::Transaction* transaktion);
    ~TFO_USTVoranmeldungenDM();
    TFO_USTVoranmeldungenDM(const TFO_USTVoranmeldungenDM&) = delete;
    TFO_USTVoranmeldungenDM& operator=(const TFO_USTVoranmeldungenDM&) = delete;

    fb::Transaction& IB_TransactionUSTVoranmeldungen() const { return transaktion_.Transaktion(); }
    fb::Query& IBOQueryUSTVoranmeldungen() const { return *liste_; }
    bool EigeneTransaktion() const { return transaktion_.EigeneTransaktion(); }

    // the current booking year (the year of every new period)
    static int Buchungsjahr();
    // period of a code in `jahr`: 1-12 months, 13-16 quarters; 0 or less nothing, above 16
    // only the year
    static TVoranmeldungszeitraum ZeitraumErmitteln(int code, int jahr);
    // "März 2007", "2. Quartal 2007"; empty for a code of 0 or less
    static QString ZeitraumUeberschriftErmitteln(int code, int jahr);

    // opens the list ordered by DATE_FROM
    void Oeffnen();
    // appends and saves the row of the period in the current booking year; false (with the
    // message) when that year has no forms
    bool NeueVoranmeldungHinzufuegen(int code);
    // deletes the current row after the question; true when deleted
    bool VoranmeldungLoeschen();
    // commits the list's transaction and reads the list again, keeping the row `id`
    void Aktualisieren(int id);
    // runs the current row through the data-origin question and the viewer: the viewer's
    // result (2 after an online update from the ELSTER wizard), 0 when nothing was shown
    int Ausfuehren();

    // settles the own transaction on closing (the caller's stays with the caller)
    void Bestaetigen();
    void Verwerfen();

private:
    TFibuTransaktion transaktion_;
    std::unique_ptr<fb::Query> liste_;
};

namespace uFO_USTVoranmeldungenDM {

// Shows the list: 1 closed normally, 2 closed after an online update of the program from the
// ELSTER wizard, 0 otherwise.
int Anzeigen(fb::Transaction* transaktion);

} // namespace uFO_USTVoranmeldungenDM
