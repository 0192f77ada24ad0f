#pragma once
// The sample data of a new client database: a default user with all rights, a few
// customers, articles and documents.
#include <QString>

namespace fb {
class Connection;
}

namespace dbadmin {

// login and first password of the sample database's default user
inline constexpr const char* MusterLogin = "admin";
inline constexpr const char* MusterKennwort = "admin";

// fills a database of the program's schema version; commits
void MusterdatenAnlegen(fb::Connection& c);

} // namespace dbadmin
