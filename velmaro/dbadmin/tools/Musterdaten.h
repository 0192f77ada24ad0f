#pragma once
// The sample data of a new client database: a default user with all rights, a few
// customers, articles and documents.
#include <QString>

namespace fb {
class Connection;
}

namespace dbadmin {

// login and default first password of the sample database's default user (the password
// can be given on the tool's command line; it is stored only as a salted hash)
inline constexpr const char* MusterLogin = "admin";
inline constexpr const char* MusterKennwort = "admin";

// fills a database of the program's schema version; commits
void MusterdatenAnlegen(fb::Connection& c, const QString& kennwort = QString::fromLatin1(MusterKennwort));

} // namespace dbadmin
