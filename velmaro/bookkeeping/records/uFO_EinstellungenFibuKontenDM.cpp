/*
 * Runs the accounts dialog inside one transaction and brings its result to an end. Anzeigen
 * creates the data object, starts the transaction if needed, shows the window, and then either
 * confirms or discards. While the window is open, it writes through OptionenSchreiben, which
 * leaves the commit to Anzeigen. The menu entries registered at the end reach the dialogs without
 * a transaction of their own to pass.
 */
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKontenDM.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKonten01.h"
#include "velmaro/bookkeeping/records/uFO_FibuSystemKonfiguration.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <exception>

TFO_EinstellungenFibuKontenDM::TFO_EinstellungenFibuKontenDM(fb::Transaction* transaktion)
    : TFibuTransaktion(transaktion)
{
}

bool TFO_EinstellungenFibuKontenDM::OptionenSchreiben(const QList<QPair<int, QString>>& optionen)
{
    fb::Transaction& t = Transaktion();
    bool ok = true;
    try {
        if (!t.started())
            t.start();
        // The savepoint marks the state before the first option, so earlier work in the
        // transaction, such as edited bank accounts, survives a rollback to it.
        t.savepoint(QStringLiteral("FIBU_KONTEN"));
        for (const auto& [id, wert] : optionen) {
            // Any result but 1 ends the loop: if the third option fails, the first two are rolled
            // back and the fourth is not tried.
            if (DataModuleMain->SchreibeOptionsWert(&t, id, wert) != 1) {
                ok = false;
                break;
            }
        }
        if (!ok)
            t.rollbackTo(QStringLiteral("FIBU_KONTEN"));
        else
            t.releaseSavepoint(QStringLiteral("FIBU_KONTEN"));
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        // the bank-account changes of the dialog go with the options
        if (EigeneTransaktion())
            Verwerfen();
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Speichern der FiBu-Konten-Einstellungen aufgetreten!"));
    }
    return ok;
}

namespace uFO_EinstellungenFibuKontenDM {

bool Anzeigen(fb::Transaction* transaktion)
{
    // The window keeps a reference to the data object, so it is declared second and destroyed
    // first, even on an exception.
    std::unique_ptr<TFO_EinstellungenFibuKontenDM> dm;
    std::unique_ptr<TFO_EinstellungenFibuKonten01> fenster;
    {
        // The wait cursor must be gone before the modal loop starts, hence the inner block.
        ui::WaitCursor sanduhr;
        dm = std::make_unique<TFO_EinstellungenFibuKontenDM>(transaktion);
        if (!dm->Transaktion().started())
            dm->Transaktion().start();
        fenster = std::make_unique<TFO_EinstellungenFibuKonten01>(*dm);
    }
    const bool ok = ui::execModal(*fenster) == ui::DialogBase::mrOk;
    fenster.reset();
    if (!ok) {
        dm->Verwerfen();
        return false;
    }
    dm->Bestaetigen();
    // the export format takes effect with the confirmed settings
    if (!dm->Exportformat.isEmpty() && Global && Global->FIBUExport
        && dm->Exportformat != Global->FIBUExport->AktuellesFIBUSystem.Name)
        Global->FIBUExport->SetzeAktivesFibusystem(dm->Exportformat);
    return true;
}

} // namespace uFO_EinstellungenFibuKontenDM

namespace bookkeeping {

void FibuEinstellungenDiensteEinrichten()
{
    MenueDienste().Dialoge[QStringLiteral("ActionFibukonten")]
        = [] { return uFO_EinstellungenFibuKontenDM::Anzeigen(nullptr) ? 1 : 0; };
    MenueDienste().Dialoge[QStringLiteral("ActionDatevEinstellungen")]
        = [] { return uFO_DATEVKonfigurationDM::Anzeigen(nullptr) ? 1 : 0; };
}

} // namespace bookkeeping
