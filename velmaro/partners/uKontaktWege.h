#pragma once
// How the partner forms reach a person: an e-mail by the configured e-mail kind and a call,
// both handed to the desktop as "mailto:" and "tel:" addresses through one replaceable hook.
#include <QString>

#include <functional>

namespace fb {
class Query;
}
namespace ui {
class DataSource;
}

// hands an address to the desktop (default: QDesktopServices); a test reads it here
std::function<bool(const QString& url)>& KontaktAdresseOeffnenHook();

// "mailto:" with the address percent-encoded; empty for an empty address
QString MailtoAdresse(const QString& email);
// "tel:" with the number's visual separators kept and everything else a dial string does
// not hold left out; empty when no digit remains
QString TelAdresse(const QString& nummer);

// The e-mail link of the forms by the e-mail kind of the settings: kind 1 (and 6 without the
// mail interface) open a new message to the address, 2 to 5 and 7 explain in an error box
// that they cannot mail from here, others do nothing.
void EmailAnAdresseSenden(const QString& adresse);
// dials through the telephony service when there is one, else hands a "tel:" address over
void TelefonnummerWaehlen(const QString& nummer);

// The form's "In den MS-Outlook-Kontakten speichern...": the row (with what its edits still
// hold) goes to the contact exchange; a card id that comes back is kept in OUTLOOKENTRYID,
// the row put into edit for it. False when nothing was stored.
bool DesktopKontaktSpeichern(fb::Query& zeile, ui::DataSource& quelle);
