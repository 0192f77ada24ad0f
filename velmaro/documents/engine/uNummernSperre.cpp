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

void TNummernSperre::sperren(std::vector<int> optionen)
{
    std::sort(optionen.begin(), optionen.end());
    optionen.erase(std::unique(optionen.begin(), optionen.end()), optionen.end());
    try {
        fb::Connection& v = verbindung();
        for (int option : optionen) {
            fb::Statement s(v, transaktion_.get());
            s.setSql(QStringLiteral("select ID from SYS_OPTIONS where ID = :ID with lock"));
            s.paramByName(QStringLiteral("ID")).setInteger(option);
            s.execute();
            if (s.hasRow())
                continue;
            // an option never set has no row to lock: it gets one (another workstation may
            // add it at the same moment, then its row is there)
            {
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
            s.execute();
            if (!s.hasRow())
                throw fb::Error(QStringLiteral("SYS_OPTIONS %1 konnte nicht gesperrt werden").arg(option));
        }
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
