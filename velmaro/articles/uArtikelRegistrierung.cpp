/*
 * Fills the function slots that the document engine, the partner lists and the article windows
 * call, so that it has to run before the first of those calls. Which slots are filled depends on
 * the macros the program is built with.
 */
#include "velmaro/articles/uArtikelRegistrierung.h"

#include "velmaro/articles/MyCalcInterpreterFunctions.h"
#include "velmaro/articles/uArtikelEinkaufspreise.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/partners/uPartnerDienste.h"
#ifdef VELMARO_ARTIKELLISTE
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFrameArtikel.h"
#endif
#ifdef VELMARO_ARTIKELZEICHNUNGEN
#include "velmaro/articles/uFormArtikelZeichnungen.h"
#endif

void ArtikelRegistrieren()
{
    // Passes text, meldung and wert on by reference, so what Rechnen stores there reaches the
    // engine.
    VorgaengeDienste().Rechnen
        = [](const QStringList& namen, const QList<double>& werte, const QString& formel, QString& text,
              QString& meldung, double& wert) { return Rechnen(namen, werte, formel, text, meldung, wert); };
    VorgaengeDienste().ArtikelpreisErmitteln = ArtikelpreisErmitteln;
#ifdef VELMARO_ARTIKELLISTE
    // The drawings slot sits inside this block, so VELMARO_ARTIKELZEICHNUNGEN has no effect
    // without VELMARO_ARTIKELLISTE.
    ArtikelListeRegistrieren();
    // the supplier list's assigned articles open in the article form
    PartnerDienste().ArtikelBearbeiten = [](int id) { return uFormArtikel::Bearbeiten(nullptr, id); };
#ifdef VELMARO_ARTIKELZEICHNUNGEN
    // the drawings of an article, from the article list and the article form
    ArtikelFensterDienste().ZeichnungenBearbeiten
        = [](fb::Transaction* t, int id) { uFormArtikelZeichnungen::Bearbeiten(id, t); };
#endif
#endif
}
