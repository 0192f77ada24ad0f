#pragma once
// The unit of work of a routine that may be handed the caller's transaction. In the caller's
// transaction a failure undoes only the routine's own rows (back to a savepoint) and the
// caller commits; without one the routine works in a transaction of its own, which fails at
// once on a row another workstation holds (like the document transaction), and commits it.
#include "platform/fb/Transaction.h"

#include <QString>

class TArbeitseinheit
{
public:
    TArbeitseinheit(fb::Connection& verbindung, fb::Transaction* aufrufer, QString sicherungspunkt)
        : eigene_(verbindung)
        , aufrufer_(aufrufer)
        , punkt_(std::move(sicherungspunkt))
    {
        eigene_.setIsolation(fb::Isolation::Concurrency);
        eigene_.setLockWait(false);
    }
    TArbeitseinheit(const TArbeitseinheit&) = delete;
    TArbeitseinheit& operator=(const TArbeitseinheit&) = delete;

    fb::Transaction& transaktion() { return aufrufer_ ? *aufrufer_ : eigene_; }
    bool eigene() const { return !aufrufer_; }
    // what follows is undone by zuruecknehmen (in the caller's transaction: from here on)
    void sichern()
    {
        if (aufrufer_) {
            aufrufer_->savepoint(punkt_);
            gesichert_ = true;
        }
    }
    // undoes the routine's rows: the own transaction entirely, the caller's back to the savepoint
    void zuruecknehmen()
    {
        if (!aufrufer_) {
            if (eigene_.started())
                eigene_.rollback();
        } else if (gesichert_) {
            gesichert_ = false;
            aufrufer_->rollbackTo(punkt_);
            aufrufer_->releaseSavepoint(punkt_);
        }
    }
    // the routine's work is done: the own transaction is committed, the caller's kept for the caller
    void abschliessen()
    {
        if (!aufrufer_) {
            eigene_.commit();
        } else if (gesichert_) {
            gesichert_ = false;
            aufrufer_->releaseSavepoint(punkt_);
        }
    }
    // zuruecknehmen where an error is passing already: a second one is dropped (nothing of the
    // routine was committed either way)
    void zuruecknehmenStill() noexcept
    {
        try {
            zuruecknehmen();
        } catch (const std::exception&) {
            // the connection is gone with the transaction
        }
    }

private:
    fb::Transaction eigene_;
    fb::Transaction* aufrufer_;
    QString punkt_;
    bool gesichert_ = false;
};
