#include "velmaro/dbadmin/uUpdateKontenplan.h"
