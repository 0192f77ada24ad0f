#include "velmaro/documents/engine/uNummernSperre.h"

#include "platform/fb/Statement.h"

#include <algorithm>

TNummernSperre::TNummernSperre(fb::Connection& vorlage)
    : vorlage_(vorlage)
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
    try {
        if (verbindung_ && verbindung_->connected())
            verbindung_->disconnect();
    } catch (const std::exception&) {
        // the server is gone: the attachment ends with it
    }
    verbindung_.reset();
}

fb::Connection& TNummernSperre::verbindung()
{
    // a connection that was reconnected to another database needs a new attachment too
    if (verbindung_
        && (!verbindung_->connected() || verbindung_->connectString() != vorlage_.connectString()
            || verbindung_->userName() != vorlage_.userName())) {
        transaktion_.reset();
        try {
            if (verbindung_->connected())
                verbindung_->disconnect();
        } catch (const std::exception&) {
            // a broken attachment is replaced below
        }
        verbindung_.reset();
    }
    if (!verbindung_) {
        auto v = std::make_unique<fb::Connection>();
        v->setProtocol(vorlage_.protocol());
        v->setServer(vorlage_.server());
        v->setDatabaseName(vorlage_.databaseName());
        v->setUserName(vorlage_.userName());
        v->setPassword(vorlage_.password());
        v->setRoleName(vorlage_.roleName());
        v->setCharSet(vorlage_.charSet());
        v->setSqlDialect(vorlage_.sqlDialect());
        v->connect();
        verbindung_ = std::move(v);
    }
    if (!transaktion_) {
        transaktion_ = std::make_unique<fb::Transaction>(*verbindung_);
        transaktion_->setIsolation(fb::Isolation::ReadCommitted);
        transaktion_->setRecVersion(true);
        transaktion_->setLockWait(true);
    }
    transaktion_->setLockTimeout(wartezeit);
    return *verbindung_;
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
        fb::Connection& v = verbindung();
        const std::vector<int> fehlend = zeilenSperren(v, *transaktion_, optionen);
        if (fehlend.empty())
            return;
        // an option never set has no row to lock: it gets one (another workstation may add it
        // at the same moment, then its row is there)
        for (int option : fehlend) {
            fb::Transaction neu(v);
            fb::Statement einfuegen(v, &neu);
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
        if (const std::vector<int> weiter = zeilenSperren(v, *transaktion_, optionen); !weiter.empty())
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
        // a lost attachment holds nothing any more; it is replaced on the next save
        try {
            if (verbindung_)
                verbindung_->disconnect();
        } catch (const std::exception&) {
        }
    }
}
