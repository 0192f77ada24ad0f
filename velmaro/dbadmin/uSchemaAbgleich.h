#pragma once
// The schema as it is decides what a schema statement of an update still has to do: a
// step that was cut off and runs again, or a database to which someone added a step's
// column by hand, finds the objects it creates already there and goes on.
#include <QString>

namespace fb {
class Connection;
class Transaction;
} // namespace fb

namespace dbadmin {

// The statement to run in place of sql, read against the catalogue as the transaction sees
// it: empty when everything it creates is there already (a table, column, index,
// generator, domain, exception or named constraint; a primary key where the table has
// one) or everything it removes is gone (a dropped object or column, a column renamed
// before); a view, trigger, procedure or function that exists is replaced by the
// statement's form ("CREATE OR ALTER"). Any other statement comes back unchanged.
QString AnweisungNachSchema(fb::Connection& c, fb::Transaction& t, const QString& sql);

} // namespace dbadmin
