/*
 * Connects banking to the screens that use it by filling function slots on their service objects,
 * so that the document editor, the cash book and the direct-debit run reach banking through a
 * lambda. The macros around each block settle at compile time which slots are filled. The lambdas
 * run later, when a slot is called, and turn the slot's plain types into those the banking call
 * takes.
 */
#include "velmaro/banking/uBankingRegistrierung.h"

#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/banking/accounts/uFormEinstellungenBanking.h"
#ifdef VELMARO_BANKING_ONLINE
#include "velmaro/banking/online/uOnlineDienste.h"
#include "velmaro/banking/online/uPaydrel.h"
#include "velmaro/banking/online/uPaydrelTresor.h"
#endif
#ifdef VELMARO_BANKING_WORKBENCH
#include "velmaro/banking/workbench/uFO_KontoAuswaehlen01.h"
#include "velmaro/banking/workbench/uWorkbenchDienste.h"
#endif
#ifdef VELMARO_VORGANGSLISTEN
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#endif
#ifdef VELMARO_ZAHLUNGSEINGAENGE
#include "velmaro/receivables/uFormKassenbuch.h"
#endif
#ifdef VELMARO_LASTSCHRIFTEN
#include "velmaro/receivables/uFormLastschriftVerarbeitung.h"
#endif

void BankingRegistrieren()
{
    banking::BankingDiensteEinrichten();
#ifdef VELMARO_VORGANGSLISTEN
    // the customer's bank details from the direct-debit page of the document editor
    VorgangsMaskenDienste().BankverbindungenBearbeiten
        = [](int kundeID, const QString& name, int modus, fb::Transaction* transaktion, int& kontoID, int wert,
              bool blzErgaenzung) {
              // The slot passes plain ints: any non-zero wert counts as true, and modus keeps just
              // its low eight bits, so 257 would arrive as 1.
              return int(uFormBankverbindungen::BankverbindungenBearbeiten(
                  kundeID, name, static_cast<unsigned char>(modus), transaktion, kontoID, wert != 0, blzErgaenzung));
          };
#endif
#ifdef VELMARO_BANKING_ONLINE
    banking::BankingOnlineDiensteEinrichten();
#endif
#ifdef VELMARO_BANKING_WORKBENCH
    banking::BankingWorkbenchEinrichten();
#endif
#if defined(VELMARO_ZAHLUNGSEINGAENGE) && defined(VELMARO_BANKING_WORKBENCH)
    // the cash book's booking categories
    KassenbuchDienste().KategorieWaehlen = [](int kategorie, int ohne) {
        int konto = kategorie;
        QString text;
        // The text is handed on for result 1 only; otherwise the caller gets a null string. The
        // chosen number stays in the local copy.
        return banking::KontoAuswaehlenAnzeigen(konto, text, ohne, false, false) == 1 ? text : QString();
    };
#endif
#ifdef VELMARO_LASTSCHRIFTEN
    // the direct-debit run's banking settings and the banking engine
    LastschriftDienste().BankingEinstellungenZeigen
        = [] { return uFormEinstellungenBanking::BankingEinstellungenZeigen(); };
#ifdef VELMARO_BANKING_ONLINE
    LastschriftDienste().ZahlungenSenden
        = [](const banking::TBankverbindung& konto, const banking::TOnlineParams& parameter, const QString& zugangsArt,
              const banking::TZahlungen& zahlungen) {
              // OnlineMandant and TresorOrdner are asked on each call, not once at registration.
              return banking::uPaydrel::ZahlungenSenden(
                  banking::OnlineMandant(), banking::TresorOrdner(), konto, parameter, zugangsArt, zahlungen);
          };
#endif
#endif
}
