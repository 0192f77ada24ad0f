/*
 * Keeps the program's one set of service slots, created empty on first use.
 */
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

TVorgangsMaskenDienste& VorgangsMaskenDienste()
{
    static TVorgangsMaskenDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(VorgangsMaskenDienste)
