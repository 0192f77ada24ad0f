#pragma once
// The client database fixture of the core with temporary folders as the documents and
// drawings folders of the settings and "€" as currency, and readers of single values that
// tell null from a missing row.
#include "testing/TempDir.h"
#include "velmaro/core/testsupport/ClientDatenbankTest.h"

#include <QString>

#include <filesystem>
#include <memory>

namespace artikel_test {

class ArtikelTest : public core_testsupport::ClientDatenbankTest
{
protected:
    void einstellungenAnpassen() override;

    // a single number of the committed data, read through a second attachment (-1 without
    // a row, -2 for null)
    double wert(const QString& select) const;
    // a single text of the committed data ("<null>" for null, "<none>" without a row)
    QString text(const QString& select) const;

    std::filesystem::path dokumente() const { return dokumente_->path(); }
    std::filesystem::path zeichnungen() const { return zeichnungen_->path(); }

    std::unique_ptr<testing_support::TempDir> dokumente_;
    std::unique_ptr<testing_support::TempDir> zeichnungen_;
};

} // namespace artikel_test
