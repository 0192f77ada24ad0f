#include "velmaro/documents/engine/uNummernSperre.h"

#include "platform/fb/Statement.h"

#include <algorithm>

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

namespace {

// Locks the option rows in ascending order, one row at a time through one statement for
// every option; the options without a row come back, in that order.
std::vector<int> zeilenSperren(fb::Connection& v, fb::Transaction& t, const std::vector<int>& optionen)
{
    fb::Cursor c(v, &t);
    c.setSql(QStringLiteral("select ID from SYS_OPTIONS where ID = :ID with lock"));
    std::vector<int> fehlend;
    for (int option : optionen) {
        c.paramByName(QStringLiteral("ID")).setInteger(option);
        c.open(); // the lock is taken as the row is fetched
        if (c.eof())
            fehlend.push_back(option);
        c.close();
    }
    return fehlend;
}

} // namespace

void TNummernSperre::sperren(std::vector<int> optionen)
{
    std::sort(optionen.begin(), optionen.end());
    optionen.erase(std::unique(optionen.begin(), optionen.end()), optionen.end());
    try {
        fb::Transaction& t = transaktion();
        const std::vector<int> fehlend = zeilenSperren(verbindung_, t, optionen);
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
        if (const std::vector<int> weiter = zeilenSperren(verbindung_, t, optionen); !weiter.empty())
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
        transaktion_.reset();
    }
}
