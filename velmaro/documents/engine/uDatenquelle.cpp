// The data sources of the sales-document engine: lookup tables follow the key of the source's
// current row and are read again only when that key or the rows they hold changed.
#include "velmaro/documents/engine/uDatenquelle.h"

#include <algorithm>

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

void TDatenquelle::LookupsVeraltet()
{
    ++stand_;
    for (const auto& l : lookups_)
        if (l->tabelle)
            l->tabelle->dropKeptRows();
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
