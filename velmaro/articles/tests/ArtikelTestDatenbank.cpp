/*
 * Points the settings at two temporary folders, which the fixture owns through its members, and
 * sets the currency.
 */
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"

#include "velmaro/core/data/uGlobalTeile.h"

namespace artikel_test {

void ArtikelTest::einstellungenAnpassen()
{
    dokumente_ = std::make_unique<testing_support::TempDir>("vdok");
    zeichnungen_ = std::make_unique<testing_support::TempDir>("vzei");
    Global->Pfade->Dokumente = QString::fromStdString(dokumente_->str());
    // The drawings path ends in a slash, the documents path does not.
    Global->Pfade->Zeichnungen = QString::fromStdString(zeichnungen_->str()) + QLatin1Char('/');
    Global->Anwendungsparameter->Waehrung = QStringLiteral("€");
}

} // namespace artikel_test
