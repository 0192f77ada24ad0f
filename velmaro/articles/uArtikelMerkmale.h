#pragma once
// The property values of an article as the form edits them: one row per property name,
// and writing the edited values back (a property without value has no row).
#include <QString>

#include <vector>

namespace fb {
class Transaction;
}

struct TArtikelMerkmal
{
    int Id = 0; // the stored row, or the property name's id for a name without value
    QString Merkmal;
    QString Wert;
};

// every property name not yet set for article artId with an empty value (by name), then
// the article's stored properties with their values
std::vector<TArtikelMerkmal> MerkmaleLesen(fb::Transaction* transaktion, int artId);

// Writes the values: a name without row and with a value is inserted, a stored row whose
// value was emptied is deleted, a stored row with a value is updated.
void MerkmaleSchreiben(fb::Transaction* transaktion, int artId, const std::vector<TArtikelMerkmal>& merkmale);
