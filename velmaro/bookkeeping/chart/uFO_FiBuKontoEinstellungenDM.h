#pragma once
// The booking-account editor: one account of one booking year with its number, text,
// category, list level, tax kind and rates, the DATEV automatic flag, the non-deductible
// share, the opening balance and its positions on the VAT forms and the profit statement.
#include "platform/fb/Query.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"

#include <QStringList>

#include <memory>

namespace fb {
class Transaction;
}

class TFO_FiBuKontoEinstellungenDM : public TFibuTransaktion
{
public:
    explicit TFO_FiBuKontoEinstellungenDM(fb::Transaction* transaktion);
    ~TFO_FiBuKontoEinstellungenDM();
    TFO_FiBuKontoEinstellungenDM(const TFO_FiBuKontoEinstellungenDM&) = delete;
    TFO_FiBuKontoEinstellungenDM& operator=(const TFO_FiBuKontoEinstellungenDM&) = delete;

    // SELECT * FROM BAS_FINACC_PLAN WHERE (ID=:ID) and (BOOKINGYEAR = :BOOKINGYEAR) (live)
    fb::Query IBOQueryKonto;
    int Buchungsjahr = 0;

    // opens the account of the year; -1000 appends a new one with its defaults
    void KontoOeffnen(int konto, int jahr);
    // true when the line occurs (any case) in the name of a value column of MOV_TAX_EUER
    bool PruefeVordruckPositionEUER(const QString& position);
    // fills the creation and edit columns; the label of the offending field or empty
    void Datensatzpruefung(QString& feld);
    // posts the row; a number that the year already has is answered with the duplicate
    // message and the row's previous values (a new row only loses the number). False when
    // the row was not written.
    bool Speichern();
    bool Bearbeitet() const;

private:
    QStringList euerSpalten_;
    bool euerGelesen_ = false;
};

namespace uFO_FiBuKontoEinstellungenDM {

// Opens the editor for account `konto` of year `jahr` (-1000: a new account). True when
// confirmed: the row was written and `konto` holds its (possibly new) number.
bool Anzeigen(fb::Transaction* transaktion, int& konto, int jahr);

} // namespace uFO_FiBuKontoEinstellungenDM
