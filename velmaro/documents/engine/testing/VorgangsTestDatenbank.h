#pragma once
// The client database fixture of the core with a document engine on the main connection.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

#include <memory>

namespace vorgang_test {

class VorgangTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // customers with and without a price list and an article with scale prices
    void stammdatenAnlegen() const;
    // order 1001 (number 5001) with line 2001, delivery note 3001 (7001) and invoice 4001
    // (9001) that carry it, and order 1002 (5002) without lines
    void ketteAnlegen() const;

    TDataModuleVorgaenge& engine() { return *engine_; }

    std::unique_ptr<TDataModuleVorgaenge> engine_;
};

// the rows of tabelle the attachment of c has read so far
qint64 zeilenGelesen(fb::Connection& c, const char* tabelle);

} // namespace vorgang_test
