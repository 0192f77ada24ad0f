/*
 * Changes to the next booking year by copying the current chart and raising the stored year in one
 * transaction. JahreswechselDurchfuehren does both steps behind a savepoint and then raises the
 * year in memory, while Anzeigen shows the window and confirms or discards the transaction. The
 * year in memory does not follow a rollback, so Anzeigen remembers it at the start and puts it
 * back.
 */
#include "velmaro/bookkeeping/chart/uFO_NeuesBuchungsjahrDM.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/bookkeeping/chart/uFO_NeuesBuchungsjahr01.h"
#include "velmaro/bookkeeping/chart/uKontenplanDaten.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <stdexcept>

TFO_NeuesBuchungsjahrDM::TFO_NeuesBuchungsjahrDM(fb::Transaction* transaktion)
    : TFibuTransaktion(transaktion)
{
}

TFO_NeuesBuchungsjahrDM::~TFO_NeuesBuchungsjahrDM() = default;

bool TFO_NeuesBuchungsjahrDM::KontenplanKopieren()
{
    ui::WaitCursor warten;
    // Read without a check: Global and its parameters must exist, which JahreswechselDurchfuehren
    // tests before it calls.
    const int jahr = Global->Anwendungsparameter->AktuellesBuchungsjahr;
    bool ok = true;
    try {
        bookkeeping::KontenplanKopieren(
            Transaktion(), jahr, FibuBenutzer(),
            [](int anzahl) {
                uFO_Statusanzeige01::Anzeigen(anzahl, QStringLiteral("Kontenplan wird kopiert..."), true);
            },
            [] { uFO_Statusanzeige01::Aktualisieren(); });
    } catch (const fb::Error& e) {
        // The status window is closed before the error message. Database errors end here and reach
        // the caller as false, not as an exception.
        uFO_Statusanzeige01::Schliessen();
        MeldungException(QStringLiteral("Beim Kopieren des Kontenplans ist ein Fehler aufgetreten!"), e.message());
        ok = false;
    }
    uFO_Statusanzeige01::Schliessen();
    return ok;
}

bool TFO_NeuesBuchungsjahrDM::JahreswechselDurchfuehren()
{
    if (!Global || !Global->Anwendungsparameter)
        return false;
    ui::WaitCursor warten;
    const int jahr = Global->Anwendungsparameter->AktuellesBuchungsjahr;
    // the option is written in the same transaction as the copied rows
    fb::Transaction& t = Transaktion();
    // The transaction may come from the caller and hold earlier work. If the option cannot be
    // written, returning to this point removes the copied rows and leaves that work in place.
    t.savepoint(QStringLiteral("BUCHUNGSJAHR"));
    try {
        if (!KontenplanKopieren()) {
            t.releaseSavepoint(QStringLiteral("BUCHUNGSJAHR"));
            return false;
        }
        // Any result other than 1 is turned into an exception, so it takes the same way back as a
        // database error.
        if (DataModuleMain->SchreibeOptionsWert(&t, 14, QString::number(jahr + 1)) != 1)
            throw std::runtime_error("Die Option 14 (Aktuelles Buchungsjahr) konnte nicht geschrieben werden.");
        t.releaseSavepoint(QStringLiteral("BUCHUNGSJAHR"));
    } catch (const std::exception& e) {
        // A try of its own, so that a failing rollback does not replace the first error, which is
        // the one reported below.
        try {
            t.rollbackTo(QStringLiteral("BUCHUNGSJAHR"));
            t.releaseSavepoint(QStringLiteral("BUCHUNGSJAHR"));
        } catch (const fb::Error&) { // the transaction is gone: its rollback took the copy back
        }
        MeldungException(
            QStringLiteral("Beim Wechsel des Buchungsjahres ist ein Fehler aufgetreten!"), QString::fromUtf8(e.what()));
        return false;
    }
    // Raised after the database steps, for instance from 2024 to 2025, so the error exits above
    // leave it untouched.
    Global->Anwendungsparameter->AktuellesBuchungsjahr = short(jahr + 1);
    HinweisAnzeigen(QStringLiteral("Der Wechsel des Buchungsjahres wurde erfolgreich durchgeführt!"));
    return true;
}

namespace uFO_NeuesBuchungsjahrDM {

bool Anzeigen(fb::Transaction* transaktion)
{
    if (!DataModuleMain || !Global || !Global->Anwendungsparameter)
        return false;
    // Taken before the window runs, because a successful change has already raised the year when
    // confirming the transaction fails.
    const short jahr = Global->Anwendungsparameter->AktuellesBuchungsjahr;
    TFO_NeuesBuchungsjahrDM dm(transaktion);
    TFO_NeuesBuchungsjahr01 form(dm, ui::mainWindow());
    const int ergebnis = ui::execModal(form);
    if (ergebnis == ui::DialogBase::mrOk) {
        // Confirming can still fail although the window ended with mrOk; after the message the
        // flow goes on to the discard below and returns false.
        try {
            dm.Bestaetigen();
            return true;
        } catch (const fb::Error& e) {
            MeldungException(
                QStringLiteral("Beim Wechsel des Buchungsjahres ist ein Fehler aufgetreten!"), e.message());
        }
    }
    dm.Verwerfen();
    // with the copy taken back the year is the one before
    if (dm.EigeneTransaktion())
        Global->Anwendungsparameter->AktuellesBuchungsjahr = jahr;
    return false;
}

} // namespace uFO_NeuesBuchungsjahrDM
