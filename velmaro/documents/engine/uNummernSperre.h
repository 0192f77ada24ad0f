#pragma once
// Document numbers are read from the committed rows, so two workstations that save a new
// document of one kind at the same instant would both find its number free. The save
// therefore holds a row lock from its number check until its document transaction has ended:
// the row of the kind's numbering option, locked by a read-committed transaction of its own
// that waits, on the workstation's attachment (the document transaction is a snapshot that
// never waits, and the option row must not look changed to it; row locks belong to the
// transaction, so no further attachment is needed). A second workstation waits at the lock and
// then finds the number the first one committed.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <map>
#include <memory>
#include <vector>

class TNummernSperre
{
public:
    // the lock's transaction runs on verbindung, which outlives this object
    explicit TNummernSperre(fb::Connection& verbindung);
    ~TNummernSperre();
    TNummernSperre(const TNummernSperre&) = delete;
    TNummernSperre& operator=(const TNummernSperre&) = delete;

    // Locks the rows of the given numbering options (in ascending order, so that two saves
    // never wait for each other crosswise), waiting for another workstation's save to end.
    // A missing option row is added first (with no value, which reads as not set). Raises
    // after wartezeit seconds or when the attachment fails; nothing is then held.
    void sperren(std::vector<int> optionen);
    // lets go of every row held (also when nothing is held)
    void freigeben() noexcept;
    // lets go of every row held and ends the lock's transaction; the next lock starts a new one
    void trennen() noexcept;
    bool gesperrt() const { return transaktion_ && transaktion_->started(); }

    // seconds a save waits for another workstation's save before it gives up
    int wartezeit = 30;

private:
    // the lock's transaction, made on first use; waits at most wartezeit seconds
    fb::Transaction& transaktion();
    // locks the rows of the options (sorted, without repeats); the options without a row
    std::vector<int> zeilenSperren(fb::Transaction& t, const std::vector<int>& optionen);

    fb::Connection& verbindung_;
    std::unique_ptr<fb::Transaction> transaktion_;
    // the locking select by the number of options, kept prepared (ends before the transaction)
    std::map<std::size_t, std::unique_ptr<fb::Cursor>> abfragen_;
};

// holds the lock for the scope of a save and lets it go when the scope ends
class TNummernGesperrt
{
public:
    TNummernGesperrt(TNummernSperre& sperre, std::vector<int> optionen)
        : sperre_(sperre)
    {
        sperre_.sperren(std::move(optionen));
    }
    ~TNummernGesperrt() { sperre_.freigeben(); }
    TNummernGesperrt(const TNummernGesperrt&) = delete;
    TNummernGesperrt& operator=(const TNummernGesperrt&) = delete;

private:
    TNummernSperre& sperre_;
};
