#pragma once
// Rolls back what a document or purchase-order operation began in its transaction, on the
// way out of a failure: a rollback that fails itself leaves nothing behind to undo.
#include "platform/fb/Transaction.h"

#include <exception>

inline void zuruecknehmen(fb::Transaction& t) noexcept
{
    try {
        if (t.started())
            t.rollback();
    } catch (const std::exception&) {
        // the connection is gone with the transaction
    }
}
