#include "velmaro/partners/uPartnerDienste.h"

TPartnerDienste& PartnerDienste()
{
    static TPartnerDienste dienste;
    return dienste;
}
