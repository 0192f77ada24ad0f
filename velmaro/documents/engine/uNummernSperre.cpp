#include "velmaro/documents/engine/uNummernSperre.h"

#include "platform/fb/Statement.h"

#include <algorithm>
#include <set>

TNummernSperre::TNummernSperre(fb::Connection& verbindung)
    : verbindung_(verbindung)
{
}

TNummernSperre::~TNummernSperre()
{
    trennen();
}

void TNummernSperre::trennen() noexcept
{
    freigeben();
    abfragen_.clear();
    transaktion_.reset();
}

fb::Transaction& TNummernSperre::transaktion()
{
    if (!transaktion_) {
        transaktion_ = std::make_unique<fb::Transaction>(verbindung_);
        transaktion_->setIsolation(fb::Isolation::ReadCommitted);
        transaktion_->setRecVersion(true);
        transaktion_->setLockWait(true);
    }
    transaktion_->setLockTimeout(wartezeit);
    return *transaktion_;
}

// Locks the option rows with one select (a row is locked as it is fetched, in the table's
// storage order, the same for every workstation); the options without a row come back, in
// ascending order.
std::vector<int> TNummernSperre::zeilenSperren(fb::Transaction& t, const std::vector<int>& optionen)
{
    std::unique_ptr<fb::Cursor>& c = abfragen_[optionen.size()];
    if (!c) {
        QString sql = QStringLiteral("select ID from SYS_OPTIONS where ID in (");
        for (std::size_t i = 0; i < optionen.size(); ++i)
            sql += (i ? QStringLiteral(", :O%1") : QStringLiteral(":O%1")).arg(i);
        c = std::make_unique<fb::Cursor>(verbindung_);
        c->setSql(sql + QStringLiteral(") with lock"));
    }
    c->setTransaction(&t);
    for (std::size_t i = 0; i < optionen.size(); ++i)
        c->paramByName(QStringLiteral("O%1").arg(i)).setInteger(optionen[i]);
    std::set<int> gesperrt;
    const fb::CloseAtEnd schliessen(*c);
    for (c->open(); !c->eof(); c->next())
        gesperrt.insert(c->fields(0).asInteger());
    std::vector<int> fehlend;
    for (int option : optionen)
        if (!gesperrt.count(option))
            fehlend.push_back(option);
    return fehlend;
}

void TNummernSperre::sperren(std::vector<int> optionen)
{
    std::sort(optionen.begin(), optionen.end());
    optionen.erase(std::unique(optionen.begin(), optionen.end()), optionen.end());
    try {
        fb::Transaction& t = transaktion();
        const std::vector<int> fehlend = zeilenSperren(t, optionen);
        if (fehlend.empty())
            return;
        // an option never set has no row to lock: it gets one (another workstation may add it
        // at the same moment, then its row is there)
        for (int option : fehlend) {
            fb::Transaction neu(verbindung_);
            fb::Statement einfuegen(verbindung_, &neu);
            einfuegen.setSql(QStringLiteral("insert into SYS_OPTIONS (ID) values (:ID)"));
            einfuegen.paramByName(QStringLiteral("ID")).setInteger(option);
            try {
                einfuegen.execute();
                neu.commit();
            } catch (const fb::Error&) {
                neu.rollback();
            }
        }
        // all of them again, so that the rows are locked in ascending order
        freigeben();
        if (const std::vector<int> weiter = zeilenSperren(t, optionen); !weiter.empty())
            throw fb::Error(QStringLiteral("SYS_OPTIONS %1 konnte nicht gesperrt werden").arg(weiter.front()));
    } catch (...) {
        freigeben();
        throw;
    }
}

void TNummernSperre::freigeben() noexcept
{
    if (!transaktion_ || !transaktion_->started())
        return;
    try {
        transaktion_->rollback();
    } catch (const std::exception&) {
        // a lost attachment holds nothing any more; the next lock starts a new transaction
        abfragen_.clear();
        transaktion_.reset();
    }
}
