#pragma once
// The index statistics of a client database: the selectivity the planner reads for each
// index is figured when the index is made and otherwise only when it is renewed here, so a
// database that was made empty and has grown since needs it (after an update, a restore, a
// reorganisation).
namespace fb {
class Connection;
}

// Renews the statistics of every active index of the database's own tables (SET
// STATISTICS) in a transaction of its own and commits it; returns the number of indexes.
// Errors of the database layer pass to the caller.
int IndexStatistikenErneuern(fb::Connection& c);
