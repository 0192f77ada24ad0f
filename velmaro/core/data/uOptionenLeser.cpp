/*
 * Routes option access and single values to the functions plugged in as the source. While a
 * TOptionenVorrat lives and the source can read the whole table, Option looks in a cached map
 * first; a depth counter lets stores nest, and the shared write count tells when the map is out of
 * date. Without a source the reads throw, except Anwendungsname, which returns an empty text.
 */
#include "velmaro/core/data/uOptionenLeser.h"

#include "velmaro/core/data/uOptionenStand.h"

#include <stdexcept>

const TOptionenLeser::Quelle& TOptionenLeser::quelle() const
{
    if (!hatQuelle())
        throw std::logic_error("options read before the main data module exists");
    return quelle_;
}

const std::map<int, QString>* TOptionenLeser::Vorrat() const
{
    const Quelle& q = quelle();
    if (vorratTiefe_ == 0 || !q.alleLesen)
        return nullptr;
    // The count is noted before the read, so a write counted during it makes the next call read
    // the table again.
    if (const unsigned stand = OptionenGeschrieben().load(); !vorrat_ || stand != vorratStand_) {
        vorratStand_ = stand;
        vorrat_ = q.alleLesen();
    }
    return &*vorrat_;
}

QString TOptionenLeser::Option(int id) const
{
    const Quelle& q = quelle();
    if (const std::map<int, QString>* zeilen = Vorrat()) {
        if (const auto zeile = zeilen->find(id); zeile != zeilen->end())
            return zeile->second;
        // No row and no default: the answer is empty without another statement.
        if (q.mitVorgabe && !q.mitVorgabe(id))
            return QString();
        if (q.lesenMitVorgabe) {
            // the rows inserted here are all that changed: the store takes them instead of
            // reading the table again
            std::map<int, QString> eingefuegt;
            const QString wert = q.lesenMitVorgabe(id, eingefuegt);
            // Has no effect when the source already reported a row for id; the map then keeps the
            // reported text.
            eingefuegt.emplace(id, wert);
            for (auto& [nummer, text] : eingefuegt)
                vorrat_->insert_or_assign(nummer, std::move(text));
            // Takes over the present count, so that inserts counted meanwhile do not cause another
            // read of the table.
            vorratStand_ = OptionenGeschrieben().load();
            return wert;
        }
    }
    return q.lesen(id);
}

TOptionenVorrat::TOptionenVorrat(TOptionenLeser& leser)
    : leser_(leser)
{
    ++leser_.vorratTiefe_;
}

TOptionenVorrat::TOptionenVorrat()
    : TOptionenVorrat(OptionenLeser())
{
}

TOptionenVorrat::~TOptionenVorrat()
{
    // With nested stores the depth falls from 2 to 1 and the rows stay; the last one to end drops
    // them.
    if (--leser_.vorratTiefe_ == 0)
        leser_.vorrat_.reset();
}

void TOptionenLeser::OptionSchreiben(int id, const QString& wert) const
{
    quelle().schreiben(id, wert);
}

int TOptionenLeser::Ganzzahl(const QString& ausdruck, const QString& tabelle, const QString& bedingung) const
{
    const QVariant v = quelle().einzelwert(ausdruck, tabelle, bedingung, {}, {});
    return v.isValid() ? v.toInt() : 0;
}

QString TOptionenLeser::Text(const QString& ausdruck, const QString& tabelle, const QString& bedingung,
    const QString& parameter, const QVariant& wert) const
{
    const QVariant v = quelle().einzelwert(ausdruck, tabelle, bedingung, parameter, wert);
    return v.isValid() ? v.toString() : QString();
}

fb::Connection& TOptionenLeser::Verbindung() const
{
    return quelle().verbindung();
}

fb::Transaction& TOptionenLeser::Transaktion() const
{
    return quelle().transaktion();
}

QString TOptionenLeser::Anwendungsname() const
{
    return hatQuelle() && quelle_.anwendungsname ? quelle_.anwendungsname() : QString();
}

TOptionenLeser& OptionenLeser()
{
    static TOptionenLeser leser;
    return leser;
}
