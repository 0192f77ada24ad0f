#pragma once
// Handing a new e-mail to the user's mail program through xdg-email (started with an
// argument list, never through a shell; xdg-email honours MAILER) and dialling a number
// through a dial command of the workstation or the desktop's "tel:" handler.
#include <QString>
#include <QStringList>

#include <chrono>

namespace desktop {

// a new message as the mail program shall show it to the user
struct MailEntwurf
{
    QString betreff;
    QString text;
    QStringList an, kopie, blindkopie; // addresses
    QStringList anhaenge; // full paths of existing files
};

enum class MailStatus {
    Uebergeben, // the mail program took the message
    KeinProgramm, // xdg-email is missing or finds no mail program
    Fehlgeschlagen, // xdg-email refused the message or the mail program failed
};

struct MailErgebnis
{
    MailStatus status = MailStatus::Fehlgeschlagen;
    QString fehler; // what xdg-email said when the hand-over failed
};

// how long the hand-over may take before the mail program counts as open in the foreground
inline constexpr std::chrono::milliseconds MailUebergabeFrist { 20000 };

// The arguments xdg-email gets for the message (empty subject and text are left out, every
// address goes behind its own option so that none is read as an option or a mailto URL).
QStringList mailArgumente(const MailEntwurf& entwurf);

// Hands the message to the mail program and waits at most `frist` for xdg-email; a mail
// program still running then keeps running and counts as handed over.
MailErgebnis mailUebergeben(const MailEntwurf& entwurf, std::chrono::milliseconds frist = MailUebergabeFrist);

// "tel:" with the number's digits, a leading "+" and the visual separators "-", ".", "(",
// ")"; empty when no digit remains
QString telAdresse(const QString& nummer);

// Dials `nummer`: with a dial command (a program and its arguments, split at blanks, double
// quotes group) the command runs with the number as one more argument; without one the
// "tel:" address goes to the desktop's opener. False when nothing could be started.
bool nummerWaehlen(const QString& nummer, const QString& waehlBefehl);

} // namespace desktop
