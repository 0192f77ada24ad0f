#pragma once
// A copy of the client database of the program's version with the global settings object,
// the main data module connected to it (no login) and an engine on that connection.
#include "testing/TempDir.h"
#include "testing/TestDatabase.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace vorgang_test {

class VorgangTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // runs statements on a connection of its own and commits them
    void sql(const QString& text) const;
    // a second attachment to the same database (another workstation)
    std::unique_ptr<fb::Connection> zweiteVerbindung() const;
    // a single integer of the committed data
    int zahl(const QString& select) const;
    // customers with and without a price list and an article with scale prices
    void stammdatenAnlegen() const;
    // order 1001 (number 5001) with line 2001, delivery note 3001 (7001) and invoice 4001
    // (9001) that carry it, and order 1002 (5002) without lines
    void ketteAnlegen() const;

    TDataModuleVorgaenge& engine() { return *engine_; }

    std::unique_ptr<testing_support::ProgramFolder> home_;
    std::unique_ptr<testing_support::TestDatabase> db_;
    std::unique_ptr<TDataModuleVorgaenge> engine_;
};

} // namespace vorgang_test
