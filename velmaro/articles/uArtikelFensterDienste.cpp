/*
 * Creates the shared service table on first call; every caller gets the same object.
 */
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

TArtikelFensterDienste& ArtikelFensterDienste()
{
    static TArtikelFensterDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(ArtikelFensterDienste)
