#pragma once
// Contact cards of the desktop's address books: vCard 4.0 (RFC 6350) written and read with
// the escaping, folding and structured values the format asks for.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace output {

// a card that cannot be read
class TVisitenkartenFehler : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// one property line as read: group, name (upper case), parameters and the value as it
// stands in the file (still escaped)
struct TKartenEigenschaft
{
    QString gruppe, name;
    std::vector<std::pair<QString, QString>> parameter;
    QString wert;
};

// the fields of a card this program exchanges
struct TVisitenkarte
{
    QString UID; // the card's id ("urn:uuid:...")
    QString Anzeigename; // FN
    QString Nachname, Vorname, Anrede; // N: family, given, prefix
    QString Firma; // ORG
    QString Email;
    QString TelefonGeschaeft, TelefonPrivat, Mobil, FaxGeschaeft;
    QString Webseite; // URL
    QString Strasse, Ort, PLZ, Land; // ADR of work
    QString Konto; // the partner's number (X-ACCOUNT)
    QStringList Kategorien;
    QString Notiz; // NOTE
    // properties of the card that this program does not exchange, kept when it is rewritten
    std::vector<TKartenEigenschaft> Weitere;
};

// the card as vCard 4.0, lines ended by CR LF and folded at 75 octets
QByteArray VCardSchreiben(const TVisitenkarte& karte);
// every card of the text (vCard 3.0 or 4.0; UTF-8, or the Windows code page where the text is
// no UTF-8; the address of the lowest PREF as e-mail); throws TVisitenkartenFehler for text that is
// not a card
std::vector<TVisitenkarte> VCardsLesen(const QByteArray& text);

} // namespace output
