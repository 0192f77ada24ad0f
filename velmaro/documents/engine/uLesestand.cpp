// Fingerprints of the engine's kept reads, from the record versions of their rows.
//
// Why a check cannot miss a change that another workstation committed:
// - A read's fingerprint is taken from the very rows the read returned (its select carries the
//   hash columns), so it describes exactly the row versions its values came from, even when
//   a commit falls in the middle of the read.
// - Every committed change to the rows a read selects changes the set of pairs (key, record
//   version) that the same select finds: an insert (or an update that brings a row under the
//   condition) adds a pair, a delete (or an update that takes it out) removes one, and an update
//   replaces the row's version by that of its writer, a transaction other than the one that
//   wrote the version read (that one had committed before the read), so by another number.
//   The number of a version never comes back for the same row later.
// - The highest version alone would miss a transaction that started before the read but
//   commits after it (its number is lower than one already seen); the number of rows with a
//   plain sum of versions would miss two updates whose differences cancel out. Here each pair
//   goes through a hash first, x = (key * m + version + s) mod p and h = x^2 mod p, with the
//   prime p = 2^31 - 1, in two lanes whose m and s are drawn at random once per process; the
//   row count and the sums of h of both lanes must agree. With a and b the values key * m +
//   version of the pairs that went and came (as many of each, else the count differs), a lane's
//   sum stays only if sum((a + s)^2) = sum((b + s)^2) mod p, that is 2s(sum a - sum b) +
//   (sum a^2 - sum b^2) = 0 mod p: for sum a != sum b one value of s in p does it. With sum a
//   = sum b the squares must agree too: for one or two pairs changed, sum and sum of squares
//   fix the values, and two different pairs share a value for one m in p only (an update keeps
//   the key and changes the version); for more pairs the values must meet two equations mod p
//   at once through the random m. Each lane misses a given change with a chance of about 1 in
//   2^31, both lanes together about 1 in 2^62.
// - The check compares what is committed when it runs, as a new read at that moment would
//   see it: a read kept behind it is as fresh as one read again there.
#include "velmaro/documents/engine/uLesestand.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <map>

namespace {

constexpr qint64 Modul = 2147483647; // 2^31 - 1, a prime

// the multiplier and the salt of a lane, drawn once per process
struct Spur
{
    qint64 faktor, salz;
};
const Spur& spur(int i)
{
    static const Spur spuren[2] = {
        { 1 + QRandomGenerator::global()->bounded(Modul - 1), QRandomGenerator::global()->bounded(Modul) },
        { 1 + QRandomGenerator::global()->bounded(Modul - 1), QRandomGenerator::global()->bounded(Modul) },
    };
    return spuren[i];
}

// the hash of key and record version of a row in a lane, in [0, p): x = (key * m + version + s)
// mod p, h = x^2 mod p; every product stays below 2^62 (the server raises on an overflow of its
// 64-bit arithmetic)
QString hash(const QString& schluessel, int i)
{
    const QString x = QStringLiteral("mod(%1 * %2 + RDB$RECORD_VERSION + %3, %4)")
                          .arg(schluessel)
                          .arg(spur(i).faktor)
                          .arg(spur(i).salz)
                          .arg(Modul);
    return QStringLiteral("mod(%1 * %1, %2)").arg(x).arg(Modul);
}

} // namespace

TLesestand::TLesestand(fb::Connection& verbindung)
    : pruefung_(verbindung)
{
}

QString TLesestand::spalten(const QString& schluessel)
{
    return QStringLiteral("%1 as LESESTAND_1, %2 as LESESTAND_2").arg(hash(schluessel, 0), hash(schluessel, 1));
}

void TLesestand::zaehlen(Abdruck& abdruck, fb::RowSet& zeile)
{
    ++abdruck.zeilen;
    abdruck.summe1 += zeile.fieldByName(QStringLiteral("LESESTAND_1")).asInt64();
    abdruck.summe2 += zeile.fieldByName(QStringLiteral("LESESTAND_2")).asInt64();
}

void TLesestand::merken(
    int gruppe, const QString& tabelle, const QString& schluessel, const QString& bedingung, const Abdruck& gelesen)
{
    // the read's select in the check: a row (with the select's number) only when the rows now differ
    const QString abweichung
        = QStringLiteral(" from %1 where %2 having count(*) <> %3 or coalesce(sum(%4), 0) <> %5 or "
                         "coalesce(sum(%6), 0) <> %7")
              .arg(tabelle, bedingung, QString::number(gelesen.zeilen), hash(schluessel, 0),
                  QString::number(gelesen.summe1), hash(schluessel, 1), QString::number(gelesen.summe2));
    lesungen_.push_back(Lesung { gruppe, abweichung });
}

void TLesestand::vergessen(int gruppe)
{
    std::erase_if(lesungen_, [&](const Lesung& l) { return l.gruppe == gruppe; });
}

std::set<int> TLesestand::pruefen()
{
    std::set<int> geaendert;
    if (lesungen_.empty())
        return geaendert;
    // one select for the reads of the same rows as found (the dunning days and the lookup of one
    // term); the check returns the numbers of the selects whose rows differ, none while all stay
    QStringList teile;
    std::map<QString, size_t> teilDerAbweichung;
    std::vector<size_t> teilDerLesung(lesungen_.size());
    for (size_t i = 0; i < lesungen_.size(); ++i) {
        const auto [teil, neu] = teilDerAbweichung.try_emplace(lesungen_[i].abweichung, size_t(teile.size()));
        if (neu)
            teile << QStringLiteral("select ") + QString::number(teil->second) + lesungen_[i].abweichung;
        teilDerLesung[i] = teil->second;
    }
    std::vector<bool> gleich(size_t(teile.size()), true);
    try {
        pruefung_.setSql(teile.join(QStringLiteral(" union all ")));
        fb::CloseAtEnd schliessen(pruefung_);
        for (pruefung_.open(); !pruefung_.eof(); pruefung_.next()) {
            const qint64 teil = pruefung_.fields(0).asInt64();
            if (teil >= 0 && teil < qint64(gleich.size()))
                gleich[size_t(teil)] = false;
        }
    } catch (const std::exception&) {
        // the check could not run: nothing kept is trusted
        std::fill(gleich.begin(), gleich.end(), false);
    }
    for (size_t i = 0; i < lesungen_.size(); ++i)
        if (!gleich[teilDerLesung[i]])
            geaendert.insert(lesungen_[i].gruppe);
    for (int g : geaendert)
        vergessen(g);
    return geaendert;
}
