#pragma once
// The engine fixture with one document of each kind (quote 1101, order 1102, delivery note
// 7101, invoice 4101, letter 6101, all without an address), a customer 501 with three
// different addresses and a customer 504 whose addresses are equal. The customer writer of
// the data interchange fills its slot; the receivables and bank slots record their calls.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace fb {
class Query;
}
class QWidget;

namespace masken_test {

class MaskenTest : public vorgang_test::KopfTest
{
protected:
    QString vorlagenDaten() const override;
    void SetUp() override;
    void TearDown() override;

    // the document of the kind opened in the engine, its header in edit state
    fb::Query& dokument(TVorgangsart art);
    // a file below the test output of these screens
    static QString ausgabe(const QString& datei);
    // grabs a widget into the test output and checks that the picture is not empty
    static void aufnehmen(QWidget* w, const QString& datei);

    // the calls the faked receivables and bank routines saw
    QList<QVariantList> aufrufe;
};

} // namespace masken_test
