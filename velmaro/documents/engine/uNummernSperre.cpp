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

// Locks the option rows in ascending order in one statement; the options without a row come
// back, in that order.
std::vector<int> zeilenSperren(fb::Connection& v, fb::Transaction& t, const std::vector<int>& optionen)
{
    QString block
        = QStringLiteral("execute block returns (FEHLT integer) as\ndeclare variable GEFUNDEN integer;\nbegin\n");
    for (int option : optionen)
        block += QStringLiteral("  GEFUNDEN = null;\n"
                                "  select ID from SYS_OPTIONS where ID = %1 with lock into :GEFUNDEN;\n"
                                "  if (GEFUNDEN is null) then begin FEHLT = %1; suspend; end\n")
                     .arg(option);
    block += QStringLiteral("end");
    fb::Cursor c(v, &t);
    c.setSql(block);
    std::vector<int> fehlend;
    for (c.open(); !c.eof(); c.next())
        fehlend.push_back(c.fields(0).asInteger());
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
