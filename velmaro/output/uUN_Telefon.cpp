/*
 * Reduces telephone numbers to the characters that can be dialled and uses the result in two ways:
 * passed to the desktop for dialling, or encoded into the query of a short-message gateway
 * request. Both ways clean the number with the one-argument TelefonNummerSaeubern, which asks the
 * settings file whether an outside-line zero goes in front. SMSAnfrage sends nothing itself; it
 * builds the URL and reports a refusal as an invalid QUrl.
 */
#include "velmaro/output/uUN_Telefon.h"

#include "platform/desktop/MailHandOver.h"
#include "platform/net/HttpGet.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QStringList>

namespace output {

namespace {

bool erlaubteZiffer(QChar c)
{
    // The comparison admits ASCII digits only; QChar::isDigit would also let digits of other
    // scripts through to the dialler.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool TapiFuehrendeNullGesetzt()
{
    // "true" or " True " switch the zero on; another value, such as "1", leaves it off.
    return ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, kTapiFuehrendeNull).trimmed().toUpper()
        == QLatin1String("TRUE");
}

QString WaehlBefehl()
{
    return ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, kWaehlBefehl).trimmed();
}

QString TelefonNummerSaeubern(const QString& nummer, bool fuehrendeNull)
{
    QString n = nummer;
    n.remove(QLatin1Char('/'));
    n.remove(QLatin1Char('-'));
    QString r;
    if (!n.contains(QLatin1Char('+'))) {
        // With the zero, "030/123-45" becomes "003012345"; without it "03012345".
        if (fuehrendeNull)
            n.prepend(QLatin1Char('0'));
        for (const QChar c : n)
            if (erlaubteZiffer(c))
                r += c;
    } else {
        // "+49 (030) 123-45" ends as "+49 (30) 12345".
        n.replace(QStringLiteral("(0"), QStringLiteral("("));
        for (const QChar c : n)
            if (erlaubteZiffer(c) || c == QLatin1Char(' ') || c == QLatin1Char('(') || c == QLatin1Char(')')
                || c == QLatin1Char('+'))
                r += c;
    }
    return r.trimmed();
}

QString TelefonNummerSaeubern(const QString& nummer)
{
    return TelefonNummerSaeubern(nummer, TapiFuehrendeNullGesetzt());
}

bool TelefonNummmerWaehlen(const QString& nummer)
{
    const QString n = TelefonNummerSaeubern(nummer).left(kMaxWaehlNummer);
    if (n.isEmpty())
        return false;
    return desktop::nummerWaehlen(n, WaehlBefehl());
}

QUrl SMSAnfrage(const TSMSVersand& versand, const QString& ziel, const QString& text)
{
    if (ziel.isEmpty() || versand.HTTPString.isEmpty())
        return QUrl();
    const QString nummer = TelefonNummerSaeubern(ziel);
    if (nummer.isEmpty())
        return QUrl();
    const qsizetype frage = versand.HTTPString.indexOf(QLatin1Char('?'));
    QUrl url(versand.HTTPString.left(frage < 0 ? versand.HTTPString.size() : frage), QUrl::StrictMode);
    // The part before "?" is checked alone, because the placeholders' angle brackets would fail
    // strict parsing.
    if (!url.isValid() || url.host().isEmpty() || !net::isSecureEndpoint(url))
        return QUrl();
    const QString vorlage = frage < 0 ? QString() : versand.HTTPString.mid(frage + 1);

    const std::pair<QString, QString> werte[] = {
        { QStringLiteral("<BENUTZER>"), versand.Benutzer },
        { QStringLiteral("<PASSWORT>"), versand.Passwort },
        { QStringLiteral("<ABSENDER>"), versand.Absender },
        { QStringLiteral("<ZIEL>"), nummer },
        { QStringLiteral("<TEXT>"), text.trimmed() },
    };
    // each parameter of the template with its placeholders replaced by encoded values; the
    // template's empty parts between two "&" are left out
    QStringList teile;
    for (const QString& teil : vorlage.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        QString t = teil;
        // Encoding turns "<" into "%3C" and "&" into "%26", so an inserted value can neither pass
        // for a later placeholder nor start a new parameter.
        for (const auto& [platzhalter, wert] : werte)
            t.replace(platzhalter, QString::fromLatin1(QUrl::toPercentEncoding(wert)), Qt::CaseInsensitive);
        teile << t;
    }
    if (!teile.isEmpty())
        url.setQuery(teile.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

} // namespace output
