/*
 * Holds the one shared service object, created on first use.
 */
#include "velmaro/documents/screens/uVorgangsMaskenDienste.h"

TVorgangsMaskenDienste& VorgangsMaskenDienste()
{
    static TVorgangsMaskenDienste dienste;
    return dienste;
}
