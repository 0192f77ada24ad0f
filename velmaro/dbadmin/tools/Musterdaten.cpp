#include "velmaro/dbadmin/tools/Musterdaten.h"

#include "platform/fb/Connection.h"

namespace dbadmin {

void MusterdatenAnlegen(fb::Connection&)
{
}

} // namespace dbadmin
