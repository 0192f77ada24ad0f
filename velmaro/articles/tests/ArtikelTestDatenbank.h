#pragma once
// The client database fixture of the core with temporary folders as the documents and
// drawings folders of the settings and "€" as currency.
#include "testing/TempDir.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include <QString>

#include <filesystem>
#include <memory>

namespace artikel_test {

class ArtikelTest : public core_testing::ClientDatenbankTest
{
protected:
    void einstellungenAnpassen() override;

    double wert(const QString& select) const { return einzelZahl(select); }
    QString text(const QString& select) const { return einzelText(select); }
    std::filesystem::path dokumente() const { return dokumente_->path(); }
    std::filesystem::path zeichnungen() const { return zeichnungen_->path(); }

    std::unique_ptr<testing_support::TempDir> dokumente_;
    std::unique_ptr<testing_support::TempDir> zeichnungen_;
};

} // namespace artikel_test
