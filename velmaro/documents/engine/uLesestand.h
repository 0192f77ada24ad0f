#pragma once
// The engine keeps a few small reads (its options, the default text modules) from one document
// transaction to the next and reads them again only when the rows they came from changed. The
// schema has no change counter of its own; what tells a change is the record version the server
// keeps with every row (RDB$RECORD_VERSION: the transaction that wrote the row's version), folded
// into a fingerprint of each read: the number of its rows and two sums of a hash of key and
// version per row. One statement compares the fingerprints of all reads with the rows now
// committed.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"

#include <QString>

#include <set>
#include <vector>

class TLesestand
{
public:
    // the fingerprint of the rows of one read
    struct Abdruck
    {
        qint64 zeilen = 0;
        qint64 summe1 = 0, summe2 = 0;
        bool operator==(const Abdruck&) const = default;
    };

    // the check runs on verbindung (in its read transaction), which outlives this object
    explicit TLesestand(fb::Connection& verbindung);

    // the columns LESESTAND_1 and LESESTAND_2 to add to the select of a read whose rows are keyed
    // by the (integer) column schluessel; zaehlen folds them into the read's fingerprint
    static QString spalten(const QString& schluessel);
    static void zaehlen(Abdruck& abdruck, fb::RowSet& zeile);

    // Notes a read of the group (the engine's options, its texts): the rows of tabelle under
    // bedingung (SQL of the program's own, no outside input), keyed by schluessel, and what the
    // read found. They count from now on at each check.
    void merken(int gruppe, const QString& tabelle, const QString& schluessel, const QString& bedingung,
        const Abdruck& gelesen);
    // the reads of the group no longer count (the engine dropped what they read)
    void vergessen(int gruppe);
    // One statement over every read noted: the groups of which a read now finds other rows or
    // other versions of them (every group when the check fails). Their reads are forgotten.
    // While nothing changed, the statement returns no row.
    std::set<int> pruefen();

private:
    struct Lesung
    {
        int gruppe;
        // the read's select in the check after its select list: its rows, grouped into one, under the
        // condition that their count or one of the two sums differs from what the read found
        QString abweichung;
    };
    std::vector<Lesung> lesungen_;
    // the check, kept prepared while the reads noted stay the same
    fb::Cursor pruefung_;
};
