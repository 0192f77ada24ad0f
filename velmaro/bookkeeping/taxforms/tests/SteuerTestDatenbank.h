#pragma once
// The fixture of the tax-form tests: the client database of the program's version with the
// firm's row (tax office 2801), a stand-in tax-office table, booking year 2006 and a chart
// of 2006 whose accounts point to form boxes. Booking records and form rows are added per
// test.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include <QDate>
#include <QString>
#include <QVariant>

class SteuerTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // an account of the chart of `jahr` pointing to pre-return box `ustva` (0: none)
    void konto(int id, int jahr, int ustva);
    // an account of the chart with its profit-statement positions
    void euerKonto(
        int id, int jahr, int sh, int block, int pos, int blockS = 0, int posS = 0, int blockH = 0, int posH = 0);
    // a booking record: AMOUNTNET booked from `konto` against `gegenkonto`
    void buchung(const QDate& datum, int konto, int gegenkonto, double netto);
    // a pre-return row of the period (committed); returns its ID
    int voranmeldung(const QDate& von, const QDate& bis, int jahr);
    // a committed value of a row (null stays invalid)
    QVariant wert(const QString& tabelle, int id, const QString& feld) const;
    int anzahl(const QString& tabelle) const;

private:
    int naechsteBuchung_ = 1;
};
