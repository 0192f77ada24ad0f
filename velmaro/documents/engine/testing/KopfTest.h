#pragma once
// The engine fixture with the master data that document headers draw on: a clerk, payment
// and delivery terms (options 6 and 7), customers with contacts and an invoice address, a
// supplier with a contact and default text modules of every kind. A German workstation, the
// clerk logged in and the engine's day fixed.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include <QDate>
#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace vorgang_test {

inline const QDate Heute(2026, 3, 2);
inline constexpr int Mitarbeiter = 7;
inline constexpr int Standort = 1000;

// what a column must hold: a day, a number, a text or empty
struct Soll
{
    const char* spalte;
    QVariant wert;
};
// compares the columns named in soll with a row
void pruefen(const QVariantMap& zeile, const std::vector<Soll>& soll);

class KopfTest : public VorgangTest
{
protected:
    QString vorlagenDaten() const override;
    void SetUp() override;
    void TearDown() override;

    // an attachment of its own for reading committed rows: made at the first call and kept to
    // the end of the test; each read commits its own transaction
    fb::Connection& leser() const;
    // one row of the committed data, read through leser() (empty without one)
    QVariantMap zeile(const QString& select) const;
    // the engine made ready for a document of the kind on its header query, as the operations do
    void oeffnen(TVorgangsart art, fb::Query& kopf);
    // the engine opened on an existing header row, in edit state
    void bearbeiten(TVorgangsart art, fb::Query& kopf, int id);

private:
    mutable std::unique_ptr<fb::Connection> leser_;
};

} // namespace vorgang_test
