#pragma once
// A copy of the client database of the program's version with the global settings object
// and the main data module connected to it (no login); the documents folder of the
// settings is a temporary folder and client database 0 is open.
#include "testing/TempDir.h"
#include "testing/TestDatabase.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace partner_test {

class PartnerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // runs statements on a connection of its own and commits them
    void sql(const QString& text) const;
    // a second attachment to the same database (another workstation)
    std::unique_ptr<fb::Connection> zweiteVerbindung() const;
    // a single integer of the committed data (-1 without a row or for null)
    int zahl(const QString& select) const;
    // the documents folder of the settings
    QString dokumente() const;

    std::unique_ptr<testing_support::ProgramFolder> home_;
    std::unique_ptr<testing_support::TempDir> dokumente_;
    std::unique_ptr<testing_support::TestDatabase> db_;
};

} // namespace partner_test
