#pragma once
// The client database fixture of the core with the purchasing engine on the main connection,
// and readers of the committed data through a second attachment.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include <QString>

#include <map>

namespace einkauf_test {

class EinkaufLagerTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    double wert(const QString& select) const { return einzelZahl(select); }
    QString text(const QString& select) const { return einzelText(select); }
    // the committed stock movements of a filter as article id -> amount (summed per article)
    std::map<int, double> bewegungen(const QString& where) const;
    // the number of committed rows of a filter
    int zeilen(const QString& tabelle, const QString& where) const;
};

} // namespace einkauf_test
