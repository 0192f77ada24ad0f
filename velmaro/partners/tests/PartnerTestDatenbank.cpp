/*
 * Points the global documents path at a temporary folder that the fixture owns.
 */
#include "velmaro/partners/tests/PartnerTestDatenbank.h"

#include "velmaro/core/data/uGlobalTeile.h"

namespace partner_test {

void PartnerTest::einstellungenAnpassen()
{
    dokumente_ = std::make_unique<testing_support::TempDir>("vdok");
    Global->Pfade->Dokumente = dokumente();
}

QString PartnerTest::dokumente() const
{
    // dokumente_ is null until einstellungenAnpassen() has run, so call this only afterwards.
    return QString::fromStdString(dokumente_->str());
}

} // namespace partner_test
