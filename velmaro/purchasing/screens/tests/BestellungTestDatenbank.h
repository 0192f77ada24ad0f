#pragma once
// The engine fixture of the purchase-order screens: supplier 701 (4 % discount) with price
// scales, supplier article numbers and an order unit, a VAT-free supplier 702 with another
// discount, and purchase order 1501 of supplier 701 whose lines the screens open in the
// document transaction.
#include "velmaro/documents/engine/testing/KopfTest.h"
#include "velmaro/documents/lines/testing/PositionenTestHilfen.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class QWidget;

namespace bestellung_test {

// a test text from its UTF-8 source
inline QString S(const char* t)
{
    return QString::fromUtf8(t);
}

inline constexpr int Bestellung = 1501; // number 8501, supplier 701
inline constexpr int BestellNr = 8501;

class BestellungTest : public vorgang_test::KopfTest
{
protected:
    QString vorlagenDaten() const override;
    void SetUp() override;
    void TearDown() override;

    // the engine opened on purchase order 1501 as BestellungBearbeiten leaves it, the header
    // in edit
    void oeffnen(int id = Bestellung);
    // committed lines (number, quantity, delivered) of order 1501
    void zeilenAnlegen(int anzahl, double geliefert = 0);
    // lines of the order in the document transaction, in POSID order
    std::vector<QVariantList> zeilen(const QStringList& spalten, int id = Bestellung);
    // a grab of a widget under test-output/purchasing/order
    void ablegen(QWidget& w, const char* datei);
};

} // namespace bestellung_test
