#include "velmaro/articles/uArtikelFensterDienste.h"

TArtikelFensterDienste& ArtikelFensterDienste()
{
    static TArtikelFensterDienste d;
    return d;
}
