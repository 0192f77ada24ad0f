/*
 * Holds the one slot table that the bookkeeping and its callers share, created on first use.
 */
#include "velmaro/core/routines/uKontenplanDienste.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

TKontenplanDienste& KontenplanDienste()
{
    static TKontenplanDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(KontenplanDienste)
