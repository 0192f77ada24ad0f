#pragma once
// A connection whose server has gone away (network down, server stopped): the codes by which
// the client library says so, the German words its errors carry instead of the library's text
// (the program shows them to the user as they are), and taking such a connection up again.
#include "platform/fb/Error.h"

#include <QString>

namespace fb {

class Connection;

namespace isc {
constexpr long net_connect_err = 335544722; // failed to establish a connection
constexpr long net_read_err = 335544726; // error reading data from the connection
constexpr long net_write_err = 335544727; // error writing data to the connection
constexpr long conn_lost = 335544648; // connection lost to pipe server
constexpr long lost_db_connection = 335544741; // connection lost to database
constexpr long att_shutdown = 335544856; // connection shutdown (the server ended the attachment)
} // namespace isc

// whether one of the codes says that the server can no longer be reached
bool connectionLost(const std::vector<long>& codes);
inline bool connectionLost(const Error& e)
{
    return connectionLost(e.codes());
}

// the text of an error of a lost connection ("Die Verbindung zum Datenbankserver ist unterbrochen. ...")
QString connectionLostText();

// The code of this layer's error for a transaction whose writes by plain statements went with
// a lost connection (Transaction::writesLost): no server code is negative.
constexpr long writes_lost = -1;
// whether the error says that a transaction's writes went with a lost connection; its what()
// is writesLostText()
bool writesLost(const std::vector<long>& codes);
inline bool writesLost(const Error& e)
{
    return writesLost(e.codes());
}
// "Die Verbindung zum Datenbankserver war unterbrochen. Die noch nicht gespeicherten Eingaben ..."
QString writesLostText();

// Takes a connection up again whose server was gone: a trial attachment with the same settings
// first, so that while the server is still away it throws and the old attachment stays as it
// was; then the old one is let go as disconnect() lets it go (its transactions end, its
// statements are prepared anew, the handlers run) and the connection attaches anew. A data set
// that had posted rows in a transaction of the old attachment takes them up again (Query): a
// row it inserted is being inserted again, a row it changed is being edited again, with the
// values it holds, so that the next post writes them on the new attachment. A transaction that
// had written by plain statements cannot be taken up so: its writes are lost for good, and it
// says so until it is rolled back (Transaction::writesLost).
void reconnect(Connection& c);

} // namespace fb
