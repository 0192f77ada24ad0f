/*
 * Connects the settings dialogs to the rest of the program by filling function slots that other
 * modules own. Each assignment stores a function or a small lambda in a service object, and the
 * owning module calls it later, so nothing opens a window at this point. Which slots are filled
 * depends on the VELMARO_ build switches, and most of them are nested inside VELMARO_FIRMENDATEN.
 * The lambdas mainly adapt signatures, fixing arguments or turning a bool into the int the slot
 * expects.
 */
#include "velmaro/settings/uEinstellungenRegistrierung.h"

#include "velmaro/settings/uOnlineUpdateDienste.h"
#include "velmaro/settings/uUN_VoskDataServiceInternetFunktionen.h"
#ifdef VELMARO_FIRMENDATEN
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uFinanzaemter.h"
#include "velmaro/settings/uFormEinstellungen.h"
#include "velmaro/settings/uFormEinstellungenMandant.h"
#include "velmaro/settings/uKonfigurationDienste.h"
#ifdef VELMARO_PARTNERLISTEN
#include "velmaro/partners/uFormKundenSuche.h"
#endif
#ifdef VELMARO_BANKING
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/banking/accounts/uFormEinstellungenBanking.h"
#endif
#ifdef VELMARO_VORGANGSLISTEN
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#endif
#ifdef VELMARO_ARTIKELLISTE
#include "velmaro/articles/uArtikelFensterDienste.h"
#endif
#ifdef VELMARO_BESTELLFENSTER
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#endif
#ifdef VELMARO_STEUERVORDRUCKE
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#endif
#endif
#ifdef VELMARO_ELSTER
#include "velmaro/bookkeeping/elster/uFO_ELSTERSchnittstelle01.h"
#include "velmaro/bookkeeping/elster/uUN_ElsterSteuernummernPruefung.h"
#endif

void EinstellungenRegistrieren()
{
    OnlineUpdateDiensteEinrichten();
#ifdef VELMARO_ELSTER
    {
        // the ELSTER wizard's internet functions: the partner firm's library
        auto& e = elster::ElsterAssistentDienste();
        // This block depends on VELMARO_ELSTER alone, so the wizard gets its connection functions
        // even in a build without the company data dialogs.
        e.InternetVerbindung = Vosk_InternetVerbindung;
        e.InternetZugangKonfiguriert = Vosk_InternetZugangKonfiguriert;
        e.InternetVerbindungAufbauen = Vosk_InternetVerbindungAufbauen;
        e.InternetVerbindungAbbauen = Vosk_InternetVerbindungAbbauen;
        e.InternetZugangKonfigurieren = Vosk_InternetZugangKonfigurieren;
    }
#endif
#ifdef VELMARO_FIRMENDATEN
    KonfigurationDiensteEinrichten();
    // The constructor of the configuration dialog calls this slot, so it has to be set before the
    // first dialog is created; otherwise the groups "Einstellungen" and "Nummernkreise" stay
    // without steps.
    KonfigurationFirmendatenDienste().SchritteEinsetzen = EinstellungsSchritteEinsetzen;
    MenueDienste().Dialoge[QStringLiteral("ActionEinstellungenMandant")]
        = [] { return MandantenEinstellungenBearbeiten() ? 1 : 0; };
    MenueDienste().Dialoge[QStringLiteral("ActionEinstellungen")] = [] { return EinstellungenBearbeiten() ? 1 : 0; };
#ifdef VELMARO_PARTNERLISTEN
    EinstellungenKundenSuche() = [] { return uFormKundenSuche::KundenLieferantenSuche(QString(), 0, 0); };
#endif
#ifdef VELMARO_BANKING
    KonfigurationFirmendatenDienste().BankingEinstellungenZeigen
        = [] { return uFormEinstellungenBanking::BankingEinstellungenZeigen(); };
    // konto is passed on by reference, so the account chosen in the editor travels back to the
    // caller along with the int result.
    EinstellungenBankverbindungen() = [](int& konto) {
        return int(uFormBankverbindungen::BankverbindungenBearbeiten(-100, QString(), 2, nullptr, konto, false, false));
    };
#endif
    // "Individuelle Felder definieren..." of the document editor (the kind's field group), the
    // article form and the purchase-order window
#ifdef VELMARO_VORGANGSLISTEN
    ::IndividuelleFelderDefinieren()
        = [](int gruppe) { return ::Anzeigen(nullptr, 1, static_cast<signed char>(gruppe)); };
#endif
#ifdef VELMARO_ARTIKELLISTE
    ArtikelFensterDienste().IndividuelleFelderDefinieren = [] { return ::Anzeigen(nullptr, 1, fgArtikel); };
#endif
#ifdef VELMARO_BESTELLFENSTER
    uFormBestellungen::IndividuelleFelderDefinieren() = [] { return ::Anzeigen(nullptr, 1, fgBestellungen); };
#endif
#ifdef VELMARO_STEUERVORDRUCKE
    // Looks the office up by its number. A negative row means the number is unknown: the function
    // returns false and leaves amt as the caller passed it.
    SteuerVordruckeDienste().FinanzamtLesen = [](const QString& bufaNr, TFinanzamtDaten& amt) {
        const TFinanzaemter& t = FinanzamtSuche();
        const int zeile = t.ZeileVon(bufaNr);
        if (zeile < 0)
            return false;
        // The braces fill the members of TFinanzamtDaten by position, so name, street, postcode
        // and town must stay in the order of its declaration.
        amt = { t.Wert(zeile, QStringLiteral("Finanzamtsname")), t.Wert(zeile, QStringLiteral("Strasse")),
            t.Wert(zeile, QStringLiteral("PLZ")), t.Wert(zeile, QStringLiteral("Ort")) };
        return true;
    };
#endif
#ifdef VELMARO_ELSTER
    KonfigurationFirmendatenDienste().IstSteuernummerKorrekt
        = [](const QString& nummer, int finanzamt, QString& formatiert) {
              // The check wants a place for its message, but the slot has no parameter for it; the
              // caller gets the bool and the formatted number.
              QString meldung;
              return elster::IstSteuernummerKorrekt(nummer, finanzamt, meldung, formatiert,
                  [](int amt) { return FinanzamtSuche().ZeileVon(QString::number(amt)) >= 0; });
          };
#endif
#endif
}
