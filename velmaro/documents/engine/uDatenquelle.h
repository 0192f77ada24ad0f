#pragma once
// The data sources of the sales-document engine: the data set that lookup tables and change
// events follow, pointed at whichever document is open.
#include "platform/fb/Query.h"
#include "velmaro/documents/engine/uLesestand.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <set>
#include <vector>

// A data source: the data set that lookups and change events follow. The engine points
// one of them at the header query of whichever document is open.
class TDatenquelle : private fb::DataSetObserver
{
public:
    explicit TDatenquelle(fb::Query* dataSet = nullptr);
    ~TDatenquelle() override;
    TDatenquelle(const TDatenquelle&) = delete;
    TDatenquelle& operator=(const TDatenquelle&) = delete;

    fb::Query* DataSet() const { return dataSet_; }
    // points the source (and every lookup that follows it) at another data set
    void SetDataSet(fb::Query* dataSet);
    // a lookup table that follows masterFeld of the source's data set by its indexFeld
    void LookupBinden(fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld);
    // A lookup as above whose rows may stay from one document transaction to the next: its
    // select carries the fingerprint of each row (TLesestand::spalten, the integer column
    // hashSchluessel as the key), and it keeps its rows by the rounds of the document
    // transaction runden (fb::Query::setKeepsLastRows), which its own reads belong to.
    void LookupBinden(fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld,
        const QString& hashSchluessel, fb::Transaction& runden);
    // tabelle is bound as a lookup of this source
    bool Folgt(const fb::Table& tabelle) const;
    // Brings the lookup tabelle to the row of the current key. It is read again only when it
    // is closed, its key changed since it was read or the rows read before may have changed
    // (LookupsVeraltet); otherwise the row it holds is the current one.
    void LookupLesen(fb::Table& tabelle);
    // the lookup tabelle can have a row: the source's data set is open and has the field the
    // lookup follows (otherwise its key is null and a read finds nothing)
    bool LookupHatSchluessel(const fb::Table& tabelle) const;
    // the lookup tabelle holds the current row of this key (read for it and not out of date)
    bool LookupHaelt(fb::Table& tabelle, const QVariant& schluessel) const;
    // the rows the lookups hold may be out of date: each is read again when it is next needed
    void LookupsVeraltet();
    // The same at the end of the document transaction, but the rows of the lookups with a
    // fingerprint (their last keys) are noted in stand, the lookup with index i as the group
    // ersteGruppe + i, and wait for its check: until LookupsGeprueft they count for nothing.
    void LookupsZurPruefung(TLesestand& stand, int ersteGruppe);
    // The check of stand found the groups geaendert changed: the rows of their lookups are
    // dropped; those of the others, as noted, count again as the current rows.
    void LookupsGeprueft(const std::set<int>& geaendert, int ersteGruppe);
    // the data set opened, moved to another row or a field changed
    std::function<void()> OnDataChange;

private:
    void geaendert();
    void dataSetOpened(fb::Query&) override;
    void dataSetScrolled(fb::Query&) override { geaendert(); }
    void dataSetRefreshed(fb::Query&) override { geaendert(); }
    void dataSetFieldChanged(fb::Query&, int) override { geaendert(); }
    void dataSetDestroyed(fb::Query&) override { dataSet_ = nullptr; }

    // the key a lookup table was last read for, noted whenever it opens (also when it follows
    // a changed key by itself)
    struct Lookup : fb::DataSetObserver
    {
        Lookup(TDatenquelle& quelle, fb::Table& tabelle, const QString& masterFeld, const QString& indexFeld);
        ~Lookup() override;
        Lookup(const Lookup&) = delete;
        Lookup& operator=(const Lookup&) = delete;
        QVariant schluessel() const;
        bool aktuell() const;
        void gelesen();
        // the rows of the current key no longer are those the fingerprint was taken of
        void geschrieben();
        // the rows of key: noted for the check, unchanged since and found unchanged by it
        bool bestaetigt(const QVariant& key) const;
        void dataSetOpened(fb::Query&) override { gelesen(); }
        void dataSetRefreshed(fb::Query&) override { gelesen(); }
        void dataSetRowInserted(fb::Query&, int) override { geschrieben(); }
        void dataSetRowRemoved(fb::Query&, int) override { geschrieben(); }
        void dataSetRowChanged(fb::Query&, int) override { geschrieben(); }
        void dataSetDestroyed(fb::Query&) override { tabelle = nullptr; }

        TDatenquelle& quelle;
        fb::Table* tabelle;
        QString masterFeld, indexFeld;
        bool hatGelesen = false;
        const fb::Query* gelesenVon = nullptr;
        QVariant gelesenFuer;
        unsigned gelesenImStand = 0;
        // the fingerprint's key column; empty for a lookup without one
        QString hashSchluessel;
        // the last keys read with the fingerprints of their rows (as many as the table keeps
        // and holds), and those noted in the check (kept there while it finds them unchanged)
        struct Lesung
        {
            QVariant schluessel;
            TLesestand::Abdruck abdruck;
            bool operator==(const Lesung&) const = default;
        };
        std::vector<Lesung> gelesene, gemeldet;
    };
    fb::Query* dataSet_ = nullptr;
    std::vector<std::unique_ptr<Lookup>> lookups_;
    unsigned stand_ = 0;
};
