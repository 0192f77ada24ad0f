/*
 * Wraps each online banking action in a vault of its own: a vault object is made, TresorPruefen
 * opens or creates the vault file, the action runs, and leaving the routine destroys the object
 * and so closes the vault. Fetching and sending share one template that also looks up the
 * account's entry and shows the bank's error text. The last part plugs these routines into the
 * service slots of the main window and the bank-details editor, copying the account's fields from
 * one record to the other and back.
 */
#include "velmaro/banking/online/uPaydrel.h"

#include "platform/ui/core/Message.h"
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/banking/online/uFO_KontenUmsaetzeAbrufenDM.h"
#include "velmaro/banking/online/uFO_KontoEinrichtung03.h"
#include "velmaro/banking/online/uFO_PaydrelStatusAnzeige01.h"
#include "velmaro/banking/online/uOnlineDienste.h"
#include "velmaro/banking/online/uPaydrelTresor.h"
#include "velmaro/core/commands/uFormMainBefehle.h"

#include <memory>

namespace banking {

namespace {

// the vault of one facade call: created for it, closed and released on every path
std::unique_ptr<TPaydrelTresor> tresorErzeugen()
{
    // The object starts with its own default password dialog and engine factory; the steps below
    // only replace them.
    auto tresor = std::make_unique<TPaydrelTresor>();
    // With an installed factory the vault's account set-up must use the same engine as the
    // transfers. The vault's name is dropped and no entry is passed, because the account has none
    // yet when the vault asks for this engine.
    if (OnlineDienste().EngineFabrik)
        tresor->setEngineFabrik([](const QString&) { return EngineErzeugen(); });
    // Runs last, so whatever it sets on the vault overrides the factory set above.
    if (OnlineDienste().TresorEinrichten)
        OnlineDienste().TresorEinrichten(*tresor);
    return tresor;
}

// Turns an exception into a message and the result 255, so callers can return it directly from
// their catch block.
std::uint8_t fehlgeschlagen(const std::exception& e)
{
    ui::showMessage({ ui::Icon::Error, QString(),
        QStringLiteral("Aktion fehlgeschlagen!\r\n\r\nFehlermeldung: ") + QString::fromUtf8(e.what()) });
    return 255;
}

// Speaks only for 0 and 255 with a text. A cancelled run that gives 0 and leaves the text empty
// stays silent, and a text that comes with result 1 is not shown.
void paydrelFehler(std::uint8_t ergebnis, const QString& fehler)
{
    if ((ergebnis == 0 || ergebnis == 255) && !fehler.isEmpty())
        ui::showMessage(
            { ui::Icon::Error, QString(), QStringLiteral("Paydrel-Fehler!\r\n\r\nFehlermeldung: \r\n") + fehler });
}

// One transfer of an account in the checked vault: lauf gets the account's vault entry (or
// none) and fills the error text; a bank's error is shown, an exception is the action's failure.
template<class Lauf>
std::uint8_t mitKontoImTresor(const QString& Mandant, const QString& Ordner, const TBankverbindung& konto,
    const TOnlineParams& params, const QString& zugangsArt, Lauf lauf)
{
    // The vault is created inside the try, so an exception closes it during unwinding, before the
    // message box appears.
    try {
        auto tresor = tresorErzeugen();
        // Passing the account makes the check also set it up in the engine and the vault when its
        // entry is missing. A false answer ends the call with 0 before any transfer starts.
        if (!tresor->TresorPruefen(Mandant, Ordner, &konto, zugangsArt, params, true, true))
            return 0;
        // The entry is a copy held here until the transfer returns; lauf gets a pointer into it
        // and must not keep that pointer beyond the call.
        const auto eintrag = tresor->Eintrag(konto.Bezeichnung);
        QString fehler;
        const std::uint8_t ergebnis = lauf(eintrag ? &*eintrag : nullptr, fehler);
        paydrelFehler(ergebnis, fehler);
        return ergebnis;
    } catch (const std::exception& e) {
        return fehlgeschlagen(e);
    }
}

} // namespace

namespace uPaydrel {

// The vault is opened before the wizard appears, so a refused password ends with 0 and the account
// untouched. Only result 1 together with an online account writes an entry, and that entry
// replaces one of the same name.
std::uint8_t KontoEinrichten(bool bearbeiten, const QString& Mandant, const QString& Ordner, TBankverbindung& konto,
    QString& zugangsArt, TOnlineParams& params, int& onlineZeitraum)
{
    try {
        auto tresor = tresorErzeugen();
        if (!tresor->TresorPruefen(Mandant, Ordner, true, true))
            return 0;
        const std::uint8_t ergebnis
            = uFO_KontoEinrichtung03::KontoEinrichtungAnzeigen(bearbeiten, konto, zugangsArt, params, onlineZeitraum);
        // the entry's answer leaves the set-up's result as it is
        if (ergebnis == 1 && konto.Online)
            tresor->KontoInTresorEinfuegen(konto, zugangsArt == QLatin1String(kZugangsArtHbciPlus), zugangsArt, params);
        return ergebnis;
    } catch (const std::exception& e) {
        return fehlgeschlagen(e);
    }
}

std::uint8_t KontoUmsaetzeHolen(const QString& Mandant, const QString& Ordner, const TBankverbindung& konto,
    const TOnlineParams& params, const QString& zugangsArt, const QDate& startDatum, int maxTageZurueck,
    TUmsaetze& umsaetze)
{
    // The lambda captures by reference, which is sound because mitKontoImTresor calls it before
    // returning. The statement lines go straight into the caller's umsaetze.
    return mitKontoImTresor(
        Mandant, Ordner, konto, params, zugangsArt, [&](const TTresorEintrag* eintrag, QString& fehler) {
            return uFO_PaydrelStatusAnzeige01::UmsaetzeHolen(
                konto.BLZ, konto.Kontonummer, zugangsArt, startDatum, maxTageZurueck, umsaetze, fehler, eintrag);
        });
}

std::uint8_t ZahlungenSenden(const QString& Mandant, const QString& Ordner, const TBankverbindung& konto,
    const TOnlineParams& params, const QString& zugangsArt, const TZahlungen& zahlungen)
{
    return mitKontoImTresor(
        Mandant, Ordner, konto, params, zugangsArt, [&](const TTresorEintrag* eintrag, QString& fehler) {
            return uFO_PaydrelStatusAnzeige01::StatusAnzeigeZahlungenSenden(
                konto.BLZ, konto.Kontonummer, zugangsArt, fehler, zahlungen, eintrag);
        });
}

// Opens the vault without an account, so no account set-up takes place. Closing the dialog by
// cancelling, or a failed write of the changes, gives 0.
std::uint8_t KontenTresorAdministrieren(const QString& Mandant, const QString& Ordner)
{
    // the partner firm's internet library checks its connection first; its answer does not count
    if (MenueDienste().VoskInternetVerbindung)
        MenueDienste().VoskInternetVerbindung();
    auto tresor = tresorErzeugen();
    if (!tresor->TresorPruefen(Mandant, Ordner, true, true)) {
        ui::showMessage({ ui::Icon::Error, QString(), QStringLiteral("Fehler beim Prüfen des Tresors!") });
        return 0;
    }
    return tresor->TresorAdmin() ? 1 : 0;
}

} // namespace uPaydrel

namespace {

// hands each field that the editor's online account and the set-up's account share to
// f(editor's field, set-up's field)
template<class F> void gemeinsameFelder(TOnlineKonto& k, TBankverbindung& konto, TOnlineParams& params, F f)
{
    // One list serves both directions: the caller's f decides which side is written. A field
    // shared by both records has to be added here once, and is then copied in and out.
    f(k.Aktiv, konto.Aktiv);
    f(k.Bezeichnung, konto.Bezeichnung);
    f(k.Inhaber, konto.Inhaber);
    f(k.Kontonummer, konto.Kontonummer);
    f(k.Bankleitzahl, konto.BLZ);
    f(k.Bankname, konto.Bankname);
    f(k.FibuKonto, konto.FibuKonto);
    f(k.Online, konto.Online);
    // Name and value of each parameter travel together at the same index, so the order of the
    // parameters is kept.
    for (int i = 0; i < kOnlineParamAnzahl; ++i) {
        f(k.ParamNamen[size_t(i)], params[size_t(i)].ParamName);
        f(k.ParamWerte[size_t(i)], params[size_t(i)].DefaultValue);
    }
}

} // namespace

void BankingOnlineDiensteEinrichten()
{
    // the main window's statement import and the vault's administration; the vault asks
    // its password itself
    MenueDienste().Dialoge[QStringLiteral("Umsatzimport1")]
        = [] { return int(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr)); };
    MenueDienste().KontenTresorAdministrieren = [](const QString& mandant, const QString& ordner, const QString&) {
        uPaydrel::KontenTresorAdministrieren(mandant, ordner);
    };
    // The wizard works on local copies. They go back into k only for result 1, so a cancelled or
    // failed set-up leaves the editor's account as it was.
    BankverbindungenDienste().KontoEinrichten = [](TOnlineKonto& k) -> int {
        TBankverbindung konto;
        // ID and BLZSuche are only handed in; they are not among the fields copied back.
        konto.ID = k.ID;
        konto.BLZSuche = k.Ergaenzen;
        TOnlineParams params {};
        gemeinsameFelder(k, konto, params, [](const auto& editor, auto& einrichtung) { einrichtung = editor; });
        QString zugangsArt = k.Zugangsart;
        int tage = k.Tage;
        // An ID above 0 means an account already stored, so ID 12 is edited while ID 0 is set up
        // as new.
        const int ergebnis
            = uPaydrel::KontoEinrichten(k.ID > 0, OnlineMandant(), TresorOrdner(), konto, zugangsArt, params, tage);
        // The editor only distinguishes done from not done, so 0 and 255 both become 0.
        if (ergebnis != 1)
            return 0;
        gemeinsameFelder(k, konto, params, [](auto& editor, const auto& einrichtung) { editor = einrichtung; });
        k.Zugangsart = zugangsArt;
        k.Tage = tage;
        return 1;
    };
}

} // namespace banking
