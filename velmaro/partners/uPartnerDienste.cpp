/*
 * Holds the one table of service slots, built on the first call.
 */
#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

TPartnerDienste& PartnerDienste()
{
    static TPartnerDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(PartnerDienste)
