#include "velmaro/dbadmin/uUpdateSchritte_5.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"
namespace dbadmin {
void schritte5Eintragen(UpdateKette&) {}
}
