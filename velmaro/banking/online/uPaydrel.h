#pragma once
// The online banking as the rest of the program calls it: set an own account up, fetch its
// statement, send a batch of payments, administer the credential vault. Each routine opens
// the user's vault of the client first and closes it again on every path.
//
// Results: 1 done, 0 nothing done or cancelled, 255 failed.
#include "platform/banking/Protocol.h"

#include <QDate>
#include <QString>
#include <cstdint>

namespace banking {

namespace uPaydrel {

// Runs the set-up wizard on the account (`bearbeiten`: an existing one); an online account
// set up gets its vault entry.
std::uint8_t KontoEinrichten(bool bearbeiten, const QString& Mandant, const QString& Ordner, TBankverbindung& konto,
    QString& zugangsArt, TOnlineParams& params, int& onlineZeitraum);
// The account's statement from the later of the start date and today minus the days back.
std::uint8_t KontoUmsaetzeHolen(const QString& Mandant, const QString& Ordner, const TBankverbindung& konto,
    const TOnlineParams& params, const QString& zugangsArt, const QDate& startDatum, int maxTageZurueck,
    TUmsaetze& umsaetze);
std::uint8_t ZahlungenSenden(const QString& Mandant, const QString& Ordner, const TBankverbindung& konto,
    const TOnlineParams& params, const QString& zugangsArt, const TZahlungen& zahlungen);
// the vault's administration dialog: 1 when it was closed with "Schließen"
std::uint8_t KontenTresorAdministrieren(const QString& Mandant, const QString& Ordner);

} // namespace uPaydrel

// Fills the "Online" slot of the bank-details editor with the set-up wizard, and the main
// window's statement import and vault administration.
void BankingOnlineDiensteEinrichten();

} // namespace banking
