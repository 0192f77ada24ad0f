#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/core/uDiensteVerzeichnis.h"

TPartnerDienste& PartnerDienste()
{
    static TPartnerDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(PartnerDienste)
