#pragma once
// The engine fixture with articles for the line-item editor: screws with scale prices, a
// formula article, numbers 1000 and 1001 for the type-ahead, a stock article, and an order,
// a quote and a 1:1 invoice whose lines the editor opens in the document transaction.
#include "velmaro/documents/engine/testing/KopfTest.h"
#include "velmaro/documents/lines/testing/PositionenTestHilfen.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"

#include <QString>
#include <QVariantList>

#include <memory>

namespace positionen_test {

inline constexpr int Auftrag = 1101; // order 6101 of customer 501 (5 % discount)
inline constexpr int Angebot = 1102; // quote 6102 of customer 501
inline constexpr int RechnungsAuftrag = 1103; // the order behind invoice 1401
inline constexpr int Lieferschein = 1301;
inline constexpr int Rechnung = 1401;

class PositionenTest : public vorgang_test::KopfTest
{
protected:
    QString vorlagenDaten() const override;
    void SetUp() override;
    void TearDown() override;

    // the engine opened on the order or quote id (kind art) for a customer, the header's
    // price kind set; the header stays in edit as the document editor keeps it
    void oeffnen(TVorgangsart art, int id, int kunde, int preisart = 0);
    // the engine opened on the 1:1 invoice with its order and delivery note
    void rechnungOeffnen();
    // lines of the order (the given columns, in POSID order) read in the document transaction
    std::vector<QVariantList> zeilen(int auftragID, const QStringList& spalten);
    // inserts lines (article number, text, quantity, delivered) into an order, committed
    void zeilenAnlegen(int auftragID, int anzahl);
    // the frame, activated on the open document
    TFrameVorgangsPositionenBearbeiten& aktivieren();
    // the current line of the frame's grid query put in edit with a field set
    void setzen(const char* feld, const QVariant& wert);

public:
    // the frame's grid query positioned on the line with this POSID (the cases' tables use it)
    void gehezu(int posid);

protected:
    // a grab of a widget kept under test-output
    void ablegen(QWidget& w, const char* datei);

    std::unique_ptr<TFrameVorgangsPositionenBearbeiten> frame_;
};

} // namespace positionen_test
