/*
 * Holds the one set of chart-of-accounts services, created on first use, and lists it in the
 * service directory.
 */
#include "velmaro/core/uKontenplanDienste.h"
#include "velmaro/core/uDiensteVerzeichnis.h"

TKontenplanDienste& KontenplanDienste()
{
    static TKontenplanDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(KontenplanDienste)
