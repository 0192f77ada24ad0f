#include "velmaro/interchange/uDatenaustauschRegistrierung.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#include "velmaro/interchange/uImportDienste.h"
#ifdef VELMARO_VORGANGSLISTEN
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#endif
#ifdef VELMARO_BESTELLFENSTER
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#endif
#ifdef VELMARO_ARBEITSMAPPENIMPORT
#include "velmaro/interchange/workbook/uFormExcelImport.h"
#endif
#ifdef VELMARO_DATENEXPORT
#include "velmaro/interchange/export/uDataModuleWinDataSchnittstelle.h"
#include "velmaro/interchange/export/uExportDienste.h"
#ifdef VELMARO_ZAHLUNGSEINGAENGE
#include "velmaro/receivables/uFrameZahlungseingang.h"
#endif
#endif

void DatenaustauschRegistrieren()
{
    interchange::ImportDiensteEinrichten();
#ifdef VELMARO_VORGANGSLISTEN
    // a typed document address becomes a customer (and its contact) when the user asks for it
    VorgangsMaskenDienste().KundenAnlegen = [](fb::Transaction* t, TKundenRecord& k) { return KundenAnlegen(t, k); };
    VorgangsMaskenDienste().AnsprechpartnerAnlegen
        = [](fb::Transaction* t, const TAnsprechpartnerRecord& k) { return AnsprechpartnerAnlegen(t, k); };
#endif
#ifdef VELMARO_BESTELLFENSTER
    // likewise a typed purchase-order address becomes a supplier
    BestellMaskenDienste().LieferantenAnlegen = LieferantenAnlegen;
#endif
#ifdef VELMARO_ARBEITSMAPPENIMPORT
    // "Datenimport": the wizard for customers (0) and articles (1); the active list is refreshed after it
    MenueDienste().Dialoge[QStringLiteral("Kundenimport")] = [] {
        ImportAssistentenZeigen(0);
        return 1;
    };
    MenueDienste().Dialoge[QStringLiteral("Artikelimport")] = [] {
        ImportAssistentenZeigen(1);
        return 1;
    };
#endif
#ifdef VELMARO_DATENEXPORT
    ExportDiensteEinrichten();
#ifdef VELMARO_ZAHLUNGSEINGAENGE
    // the payments list's exchange with the outside banking program
    ZahlungseingangDienste().OPOSAusfuehren = [](int) { return WinDataOPOSAusfuehren(); };
#endif
#endif
}
