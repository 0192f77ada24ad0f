// The data sources of the sales-document engine: lookup tables follow the key of the source's
// current row and are read again only when that key or the rows they hold changed.
#include "velmaro/documents/engine/uDatenquelle.h"

#include <algorithm>

namespace {

// the table's rows and the lookup's fingerprints of the last keys: as many as it keeps and holds
constexpr size_t MeisteLesungen = 5;

// The condition under which the check finds the rows of a lookup's key, as its select does
// (the parameter as a literal): a whole number, or a text in quotes, each quote doubled. A
// key of another kind is not noted (its rows are read again).
QString bedingung(const QString& indexFeld, const QVariant& schluessel)
{
    switch (schluessel.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return indexFeld + QStringLiteral(" = ") + QString::number(schluessel.toLongLong());
    case QMetaType::QString:
        return indexFeld + QStringLiteral(" = '")
            + schluessel.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    default:
        return {};
    }
}

} // namespace

TDatenquelle::TDatenquelle(fb::Query* dataSet)
{
    SetDataSet(dataSet);
}

TDatenquelle::~TDatenquelle()
{
    if (dataSet_)
        dataSet_->removeObserver(this);
}

void TDatenquelle::SetDataSet(fb::Query* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->removeObserver(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addObserver(this);
    for (const auto& l : lookups_) {
        if (!l->tabelle)
            continue;
        const bool offen = l->tabelle->active();
        l->tabelle->setMasterSource(dataSet_, l->masterFeld, l->indexFeld);
        if (offen)
            l->tabelle->open();
    }
}

void TDatenquelle::LookupBinden(fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld)
{
    lookups_.push_back(std::make_unique<Lookup>(*this, tabelle, masterFeld, indexFeld));
    tabelle.setMasterSource(dataSet_, masterFeld, indexFeld);
}

void TDatenquelle::LookupBinden(fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld,
    const QString& hashSchluessel, fb::Transaction& runden)
{
    tabelle.setExtraColumns(TLesestand::spalten(hashSchluessel));
    tabelle.setKeepsLastRows(true, &runden);
    LookupBinden(tabelle, masterFeld, indexFeld);
    lookups_.back()->hashSchluessel = hashSchluessel;
}

void TDatenquelle::LookupsVeraltet()
{
    ++stand_;
    for (const auto& l : lookups_)
        if (l->tabelle)
            l->tabelle->dropKeptRows();
}

// Why a lookup's rows kept behind the check are what a read at the check would give
// (uLesestand.cpp tells why the check misses no committed change of the rows it covers):
// - The fingerprint of a key is taken from the very rows the lookup holds for it (its select
//   carries the columns), also when it found no row (a count of 0), and the check covers the
//   rows under the lookup's own condition, its parameter as a literal. So an update or delete
//   of a row kept and an insert of a row under the key, also one that found nothing, show.
// - The fingerprint's key is the table's integer ID, not the lookup's key (a country's code is
//   a text): the argument needs no more than a number per row, as every change brings a record
//   version not among those read or takes one away.
// - Until the check confirmed them, the rows kept and held count for no round of the document
//   transaction (fb::Query::suspendKeptRows), and a key read again after the end of the
//   transaction is confirmed only with the rows it was noted with.
void TDatenquelle::LookupsZurPruefung(TLesestand& stand, int ersteGruppe)
{
    ++stand_;
    for (size_t i = 0; i < lookups_.size(); ++i) {
        Lookup& l = *lookups_[i];
        const int gruppe = ersteGruppe + int(i);
        if (!l.tabelle || l.hashSchluessel.isEmpty()) {
            stand.vergessen(gruppe);
            l.gemeldet.clear();
            if (l.tabelle)
                l.tabelle->dropKeptRows();
            continue;
        }
        l.tabelle->suspendKeptRows();
        std::vector<Lookup::Lesung> neu;
        for (const Lookup::Lesung& g : l.gelesene)
            if (!bedingung(l.indexFeld, g.schluessel).isEmpty())
                neu.push_back(g);
        // the reads noted last time, still in the check (it found them unchanged): as they are
        if (neu == l.gemeldet)
            continue;
        stand.vergessen(gruppe);
        for (const Lookup::Lesung& g : neu)
            stand.merken(
                gruppe, l.tabelle->tableName(), l.hashSchluessel, bedingung(l.indexFeld, g.schluessel), g.abdruck);
        l.gemeldet = std::move(neu);
    }
}

void TDatenquelle::LookupsGeprueft(const std::set<int>& geaendert, int ersteGruppe)
{
    for (size_t i = 0; i < lookups_.size(); ++i) {
        Lookup& l = *lookups_[i];
        if (!l.tabelle || l.hashSchluessel.isEmpty())
            continue;
        // (the check forgot the reads it found changed)
        if (geaendert.contains(ersteGruppe + int(i))) {
            l.gemeldet.clear();
            l.tabelle->dropKeptRows();
            continue;
        }
        l.tabelle->confirmKeptRows([&](const QVariant& k) { return l.bestaetigt(k); });
        // the row it holds is current again
        if (l.tabelle->active() && l.hatGelesen && l.gelesenVon == dataSet_ && l.bestaetigt(l.gelesenFuer))
            l.gelesenImStand = stand_;
    }
}

bool TDatenquelle::Folgt(const fb::Table& tabelle) const
{
    return std::any_of(lookups_.begin(), lookups_.end(), [&](const auto& l) { return l->tabelle == &tabelle; });
}

void TDatenquelle::LookupLesen(fb::Table& tabelle)
{
    for (const auto& l : lookups_) {
        if (l->tabelle == &tabelle) {
            if (!l->aktuell())
                tabelle.open();
            return;
        }
    }
    // not bound to this source: nothing tells whether its row is current
    tabelle.open();
}

bool TDatenquelle::LookupHatSchluessel(const fb::Table& tabelle) const
{
    if (!dataSet_ || !dataSet_->active())
        return false;
    for (const auto& l : lookups_)
        if (l->tabelle == &tabelle)
            return dataSet_->fieldIndex(l->masterFeld) >= 0;
    return false;
}

bool TDatenquelle::LookupHaelt(fb::Table& tabelle, const QVariant& schluessel) const
{
    for (const auto& l : lookups_)
        if (l->tabelle == &tabelle)
            return l->aktuell() && !schluessel.isNull() && schluessel == l->gelesenFuer;
    return false;
}

// A lookup that follows the source reads its row again by itself when the key changed; one
// whose row went out of date under the same key is read again here.
void TDatenquelle::dataSetOpened(fb::Query&)
{
    for (const auto& l : lookups_)
        if (l->tabelle && l->tabelle->active() && !l->aktuell())
            l->tabelle->open();
    geaendert();
}

TDatenquelle::Lookup::Lookup(
    TDatenquelle& quelle, fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld)
    : quelle(quelle)
    , tabelle(&tabelle)
    , masterFeld(masterFeld)
    , indexFeld(indexFeld)
{
    tabelle.addObserver(this);
}

TDatenquelle::Lookup::~Lookup()
{
    if (tabelle)
        tabelle->removeObserver(this);
}

// the key field of the source's current row (null without one)
QVariant TDatenquelle::Lookup::schluessel() const
{
    fb::Query* kopf = quelle.dataSet_;
    if (!kopf || !kopf->active() || !kopf->currentRow())
        return QVariant();
    const int i = kopf->fieldIndex(masterFeld);
    return i >= 0 ? kopf->fields(i).value() : QVariant();
}

void TDatenquelle::Lookup::gelesen()
{
    hatGelesen = true;
    gelesenVon = quelle.dataSet_;
    gelesenFuer = schluessel();
    gelesenImStand = quelle.stand_;
    if (hashSchluessel.isEmpty() || !tabelle)
        return;
    // the fingerprint of the rows now held, all of them (a key has a row or a few)
    std::erase_if(gelesene, [&](const Lesung& g) { return g.schluessel == gelesenFuer; });
    if (gelesenFuer.isNull())
        return;
    const int spalte1 = tabelle->fieldIndex(QStringLiteral("LESESTAND_1"));
    const int spalte2 = tabelle->fieldIndex(QStringLiteral("LESESTAND_2"));
    if (spalte1 < 0 || spalte2 < 0)
        return;
    try {
        tabelle->fetchAll();
    } catch (const std::exception&) {
        // not read whole: the rows are read again after the next end of the transaction
        return;
    }
    Lesung lesung { gelesenFuer, {} };
    for (int r = 0; r < tabelle->rowCount(); ++r) {
        ++lesung.abdruck.zeilen;
        lesung.abdruck.summe1 += tabelle->value(r, spalte1).toLongLong();
        lesung.abdruck.summe2 += tabelle->value(r, spalte2).toLongLong();
    }
    gelesene.push_back(lesung);
    if (gelesene.size() > MeisteLesungen)
        gelesene.erase(gelesene.begin());
}

void TDatenquelle::Lookup::geschrieben()
{
    std::erase_if(gelesene, [&](const Lesung& g) { return g.schluessel == gelesenFuer; });
}

bool TDatenquelle::Lookup::bestaetigt(const QVariant& key) const
{
    if (key.isNull())
        return false;
    const auto gemeldeteLesung
        = std::find_if(gemeldet.begin(), gemeldet.end(), [&](const Lesung& g) { return g.schluessel == key; });
    const auto letzteLesung
        = std::find_if(gelesene.begin(), gelesene.end(), [&](const Lesung& g) { return g.schluessel == key; });
    return gemeldeteLesung != gemeldet.end() && letzteLesung != gelesene.end()
        && gemeldeteLesung->abdruck == letzteLesung->abdruck;
}

bool TDatenquelle::Lookup::aktuell() const
{
    if (!tabelle || !tabelle->active() || !hatGelesen || gelesenVon != quelle.dataSet_
        || gelesenImStand != quelle.stand_)
        return false;
    const QVariant jetzt = schluessel();
    return jetzt.isNull() == gelesenFuer.isNull() && jetzt == gelesenFuer;
}

void TDatenquelle::geaendert()
{
    if (OnDataChange)
        OnDataChange();
}
