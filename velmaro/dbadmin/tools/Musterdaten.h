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

// the default user alone (login MusterLogin, all rights), for a firm's own new database;
// the password is stored only as a salted hash; commits
void ErstenBenutzerAnlegen(fb::Connection& c, const QString& kennwort = QString::fromLatin1(MusterKennwort));

// fills a database of the program's schema version (the default user first); commits
void MusterdatenAnlegen(fb::Connection& c, const QString& kennwort = QString::fromLatin1(MusterKennwort));

} // namespace dbadmin
