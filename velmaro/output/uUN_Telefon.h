#pragma once
// Reaching a partner by telephone and short message: the cleaning of a number as entered,
// dialling through the workstation's dial command or the desktop's telephone handler, and
// the request a short message goes to its gateway with.
#include <QString>
#include <QUrl>

class TSMSVersand;

namespace output {

// the keys of the telephone settings (in the settings file's kSystemKonfiguration)
inline const QString kTapiFuehrendeNull = QStringLiteral("TAPILeadingZero");
// a program (and its arguments) that dials the number given as one more argument; empty:
// the desktop's "tel:" handler
inline const QString kWaehlBefehl = QStringLiteral("TAPIDialCommand");

// the longest number handed to dialling
constexpr int kMaxWaehlNummer = 255;

// whether an outside-line "0" goes in front of numbers without "+" ("TAPILeadingZero")
bool TapiFuehrendeNullGesetzt();
QString WaehlBefehl();

// The number reduced to what can be dialled: "/" and "-" removed; without "+" the digits
// only (after the outside-line "0" when `fuehrendeNull`); with "+" "(0" becomes "(" and
// digits, blanks, "(", ")" and "+" stay; blanks around it trimmed.
QString TelefonNummerSaeubern(const QString& nummer, bool fuehrendeNull);
// the same with the setting of this workstation
QString TelefonNummerSaeubern(const QString& nummer);

// Dials the cleaned number (at most 255 characters): false when no dial command or handler
// could be started.
bool TelefonNummmerWaehlen(const QString& nummer);

// The gateway request of one short message from the provider's template (an "https" URL;
// "http" only to this machine): user, password, sender, the cleaned target and the trimmed
// text each percent-encoded (RFC 3986) into their parameters, which are joined with "&".
// Invalid when the target, the template or the cleaned target is empty.
QUrl SMSAnfrage(const TSMSVersand& versand, const QString& ziel, const QString& text);

} // namespace output
