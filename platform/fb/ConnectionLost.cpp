/*
 * Recognizes a lost connection by its error codes, supplies the German texts for it and attaches a
 * connection anew. reconnect() tries the server with a separate connection first and touches the
 * caller's only when that worked.
 */
#include "platform/fb/ConnectionLost.h"

#include "platform/fb/Connection.h"

#include <algorithm>
#include <iterator>

namespace fb {

bool connectionLost(const std::vector<long>& codes)
{
    static const long lost[] = { isc::network_error, isc::net_connect_err, isc::net_read_err, isc::net_write_err,
        isc::conn_lost, isc::lost_db_connection, isc::att_shutdown };
    // One match at any position is enough, as the telling code may follow a more general one.
    return std::any_of(codes.begin(), codes.end(),
        [](long c) { return std::find(std::begin(lost), std::end(lost), c) != std::end(lost); });
}

QString connectionLostText()
{
    // no promise of a later try here: whether the program takes the connection up again is its own matter
    return QStringLiteral("Die Verbindung zum Datenbankserver ist unterbrochen.");
}

bool writesLost(const std::vector<long>& codes)
{
    return std::find(codes.begin(), codes.end(), writes_lost) != codes.end();
}

QString writesLostText()
{
    return QStringLiteral("Die Verbindung zum Datenbankserver war unterbrochen. Die noch nicht gespeicherten "
                          "Eingaben konnten nicht erhalten werden und müssen neu erfasst werden.");
}

void reconnect(Connection& c)
{
    {
        // The probe has no handlers, so the program notices nothing of the trial. If it throws, c
        // has not been changed.
        Connection probe;
        probe.setProtocol(c.protocol());
        probe.setServer(c.server());
        probe.setDatabaseName(c.databaseName());
        probe.setUserName(c.userName());
        probe.setPassword(c.password());
        probe.setRoleName(c.roleName());
        probe.setCharSet(c.charSet());
        probe.setSqlDialect(c.sqlDialect());
        probe.connect();
        probe.disconnect();
    }
    // Must come before connect(), which returns at once while the old handle is set.
    c.disconnectLost();
    c.connect();
}

} // namespace fb
