#pragma once
// The client database fixture of the core with a temporary folder as the documents folder
// of the settings.
#include "testing/TempDir.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include <QString>

#include <memory>

namespace partner_test {

class PartnerTest : public core_testing::ClientDatenbankTest
{
protected:
    void einstellungenAnpassen() override;

    // the documents folder of the settings
    QString dokumente() const;

    std::unique_ptr<testing_support::TempDir> dokumente_;
};

} // namespace partner_test
