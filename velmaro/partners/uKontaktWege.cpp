/*
 * Turns an e-mail address or a phone number into a "mailto:" or "tel:" URL and gives it to one
 * replaceable opener, unless the configured mail kind or a dialling service takes the job. The URL
 * builders return an empty string when nothing usable is left, and the opener is then not called.
 * Separately, a partner row goes to a contact service, and the id it gives back is written into
 * the row's edit buffer.
 */
#include "velmaro/partners/uKontaktWege.h"

#include "platform/fb/Query.h"
#include "platform/ui/data/DataSource.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/uPartnerDienste.h"

#include <QDesktopServices>
#include <QUrl>

std::function<bool(const QString& url)>& KontaktAdresseOeffnenHook()
{
    // Built on the first call and returned by reference, so assigning to the result replaces the
    // opener for later calls.
    static std::function<bool(const QString&)> hook
        = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    return hook;
}

namespace {

bool uebergeben(const QString& url)
{
    // Calling an empty std::function would throw, so a cleared hook counts as not handed over.
    const auto& hook = KontaktAdresseOeffnenHook();
    return !url.isEmpty() && hook && hook(url);
}

} // namespace

QString MailtoAdresse(const QString& email)
{
    const QString a = email.trimmed();
    if (a.isEmpty())
        return QString();
    // the address is one path of the URL: "@" stays, everything outside the safe set is encoded
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(a, "@!$'*+-.=_~"));
}

QString TelAdresse(const QString& nummer)
{
    QString n;
    // Separators alone must not make an address: "()" gives an empty result, while "+49 (0)171/23"
    // becomes "tel:+49(0)17123".
    bool ziffer = false;
    for (const QChar c : nummer.trimmed()) {
        if (c.isDigit() && c.unicode() < 128) {
            n += c;
            ziffer = true;
        } else if (c == QLatin1Char('+') && n.isEmpty()) {
            n += c;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('(') || c == QLatin1Char(')')) {
            n += c;
        }
    }
    return ziffer ? QStringLiteral("tel:") + n : QString();
}

void EmailAnAdresseSenden(const QString& adresse)
{
    // Without loaded settings kind 1 applies, the plain "mailto:" way.
    const short art = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->EMailArt() : 1;
    const bool mapi = bool(AnwendungsFunktionenDienste().SendEMailByMAPI);
    if (art == 1 || (art == 6 && !mapi))
        uebergeben(MailtoAdresse(adresse));
    else if (art >= 2 && art <= 7)
        // the mail interface and the error boxes of the kinds that cannot mail from here
        AnwendungsFunktionen().EmailSenden(adresse, QString(), QString(), {});
}

void TelefonnummerWaehlen(const QString& nummer)
{
    if (const auto& waehlen = AnwendungsFunktionenDienste().TelefonNummmerWaehlen)
        waehlen(nummer);
    else
        uebergeben(TelAdresse(nummer));
}

bool DesktopKontaktSpeichern(fb::Query& zeile, ui::DataSource& quelle)
{
    const auto& dienst = PartnerDienste().DesktopKontaktAnlegen;
    if (!dienst)
        return false;
    QString id = zeile.fieldByName(QStringLiteral("OUTLOOKENTRYID")).asString();
    if (dienst(zeile, id) != 1 || id.trimmed().isEmpty())
        return false;
    // An unchanged id needs no write, so the row is not put into edit.
    if (id == zeile.fieldByName(QStringLiteral("OUTLOOKENTRYID")).asString())
        return true;
    if (!quelle.ensureEditing())
        return false;
    zeile.fieldByName(QStringLiteral("OUTLOOKENTRYID")).setString(id);
    return true;
}
