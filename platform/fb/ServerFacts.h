#pragma once
// Facts of the program's database server that code outside the database layer names: the
// port it listens on, its administrator and the server text with that port ("host/5143").
#include <QString>
#include <QtGlobal>

namespace fb {

// the port of the program's own database server (not the 3050 of a Firebird of the machine)
inline constexpr quint16 kServerPort = 5143;
// the administrator of the database server
inline constexpr const char* kAdministrator = "SYSDBA";

// the server text with the server port: "host" gives "host/5143"; a text that ends in
// "/5143" stays as it is, any other gets it appended ("host/3050" gives "host/3050/5143")
inline QString WithServerPort(const QString& server)
{
    const QString suffix = QStringLiteral("/%1").arg(kServerPort);
    return server.endsWith(suffix) ? server : server + suffix;
}

} // namespace fb
