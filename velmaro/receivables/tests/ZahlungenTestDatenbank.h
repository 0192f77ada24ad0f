#pragma once
// The client database fixture of the core with the receivables' master data: two customers,
// an own account "Hausbank" (9001), and readers of the committed data through a second
// attachment.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <map>

namespace zahlungen_test {

// keeps a picture of a window in the test output (the folder VELMARO_TEST_OUTPUT names)
void bildSichern(QWidget& fenster, const QString& name);

constexpr int KundeA = 501, KundeB = 502;
constexpr int Hausbank = 9001, Sparkasse = 9002;

class ZahlungenTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // an issued invoice of the customer
    void rechnung(int id, int kunde, double brutto, int status = 10) const;
    // a payment row: id, group, invoice, customer, amount, kind (-1 empty), account
    void zahlung(int id, int gruppe, int rechnungID, int kunde, double betrag, int art = -1, int konto = Hausbank,
        const QString& datum = QStringLiteral("2026-03-02")) const;
};

} // namespace zahlungen_test
