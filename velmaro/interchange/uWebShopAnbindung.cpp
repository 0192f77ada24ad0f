// The web shop's own connection: the shop's XML answer fetched over HTTP (https, plain http
// only to this machine or after the user agreed) and kept owner-only, read into import rows
// through the mapping file (which element is an order, which a line, which element fills
// which import field), and each imported order acknowledged to the shop.
#include "velmaro/interchange/uDataModuleWebShop.h"

#include "platform/net/HttpGet.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

bool lokaleAdresse(const QUrl& url)
{
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

// https always; http only to this machine or after the user agreed to it
bool adresseErlaubt(const QUrl& url)
{
    const QString schema = url.scheme().toLower();
    if (schema == QLatin1String("https"))
        return true;
    // Other schemes, ftp or file for example, are refused without asking.
    if (schema != QLatin1String("http"))
        return false;
    if (lokaleAdresse(url))
        return true;
    // The address is shown without user name and password. The answer is not kept, so each fetch
    // over plain http to another machine asks again.
    return ui::showMessage({ ui::Icon::Question, QStringLiteral("Import"),
               QStringLiteral("Die Adresse des Webshops \"") + url.toDisplayString(QUrl::RemoveUserInfo)
                   + QStringLiteral("\" ist nicht verschlüsselt (http).\r\n"
                                    "Sollen die Bestellungen trotzdem über diese Verbindung geholt werden?"),
               ui::buttons(ui::Yes, ui::No), ui::No })
        == ui::Yes;
}

// Trailing slashes go first because the script text brings its own: a folder ending in "shop//"
// becomes "shop" followed by "/velmaro_osc.php".
QUrl skriptAdresse(const QString& ordner, const QString& skript)
{
    QString a = ordner.trimmed();
    while (a.endsWith(u'/'))
        a.chop(1);
    return QUrl(a + skript);
}

} // namespace

// Returns 1 once the answer is in the file and -1 on a failure. A failed write is reported here; a
// refused address or a failed fetch returns -1 without a message from this method.
int TDataModuleWebShop::SpeichereDatenVonURLinDatei(const QString& adresse, const QString& datei)
{
    const QUrl url = skriptAdresse(adresse, QStringLiteral("/velmaro_osc.php"));
    // Checked before the request, so nothing is sent to an address that is unusable or was
    // declined. The host is tested too because a text without a scheme can still parse as a valid
    // relative URL. The question to the user comes last, after the cheap checks.
    if (!url.isValid() || url.host().isEmpty() || !adresseErlaubt(url))
        return -1;
    const net::HttpAntwort antwort = net::httpGet(url);
    if (!antwort.ok)
        return -1;
    QFile f(datei);
    // A short write counts as a failure like a failed open, and the flush brings out errors that
    // buffering would otherwise hide until the file is closed.
    if (!QDir().mkpath(QFileInfo(datei).absolutePath())
        || !f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(antwort.body) != antwort.body.size() || !f.flush()) {
        ui::showMessage({ ui::Icon::Error, StandardmeldungenAnwendungsname(),
            QStringLiteral("Die Datei \"") + datei + QStringLiteral("\" konnte nicht geschrieben werden: ")
                + f.errorString() });
        return -1;
    }
    // an answer file that existed before keeps its mode on open: owner only in any case
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return 1;
}

namespace {

// The mapping file: which element of the shop's answer is one order, which element inside it
// is one line, and which element (path below the order or line) fills which import field.
struct Zuordnung
{
    // The name of the order element; zuordnungLesen refuses a file that leaves this or position
    // empty.
    QString kopf;
    QString position;
    QHash<QString, QString> kopfFelder; // path below the order element → import field
    QHash<QString, QString> positionFelder; // path below the line element → import field
};

// Reads lines of the form "left = right", where # starts a comment anywhere in the line.
// "bestellung = order" names the order element, and "bestellung/customer/city = FELD" maps a path
// below it to a field. Throws at the first bad line.
Zuordnung zuordnungLesen(const QString& datei)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(
            QStringLiteral("Die Zuordnungsdatei \"%1\" kann nicht gelesen werden.").arg(datei).toStdString());
    Zuordnung z;
    QTextStream in(&f);
    int zeile = 0;
    while (!in.atEnd()) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the one a text editor shows.
        ++zeile;
        QString l = in.readLine();
        const int kommentar = l.indexOf(u'#');
        if (kommentar >= 0)
            l.truncate(kommentar);
        l = l.trimmed();
        if (l.isEmpty())
            continue;
        const int gleich = l.indexOf(u'=');
        const QString links = l.left(gleich).trimmed();
        const QString rechts = l.mid(gleich + 1).trimmed();
        auto falsch = [&](const QString& warum) {
            return std::runtime_error(
                QStringLiteral("Zuordnungsdatei, Zeile %1: %2").arg(zeile).arg(warum).toStdString());
        };
        // Without an equals sign gleich is -1 and both sides hold the whole line, so that case has
        // to be tested by itself.
        if (gleich < 0 || links.isEmpty() || rechts.isEmpty())
            throw falsch(QStringLiteral("erwartet wird \"Element = Feld\""));
        if (links == QLatin1String("bestellung")) {
            z.kopf = rechts;
        } else if (links == QLatin1String("position")) {
            z.position = rechts;
        } else if (links.startsWith(QLatin1String("bestellung/")) || links.startsWith(QLatin1String("position/"))) {
            // wertSetzen relies on this check: it dereferences the result of ImportFeld for the
            // names stored here.
            if (!ImportFeld(rechts) || rechts == QLatin1String("ID"))
                throw falsch(QStringLiteral("das Feld \"%1\" gibt es in der Importtabelle nicht").arg(rechts));
            const bool kopf = links.startsWith(QLatin1String("bestellung/"));
            // Cut after the first slash only: "position/artikel/nummer" is stored under
            // "artikel/nummer", the form in which antwortLesen joins its path. A path given twice
            // keeps the later field.
            const QString pfad = links.mid(links.indexOf(u'/') + 1);
            (kopf ? z.kopfFelder : z.positionFelder).insert(pfad, rechts);
        } else {
            throw falsch(QStringLiteral("unbekannter Eintrag \"%1\"").arg(links));
        }
    }
    // Without both names the reader would find no order or no line and end with no rows instead of
    // an error.
    if (z.kopf.isEmpty() || z.position.isEmpty())
        throw std::runtime_error("Die Zuordnungsdatei nennt das Element der Bestellung oder der Position nicht.");
    return z;
}

// One order as read from the answer, its own fields apart from those of its lines until
// XMLTabellenInMemTableSchreiben joins them.
struct Bestellung
{
    TImportZeile kopf;
    std::vector<TImportZeile> positionen;
};

// A text that gives no valid value leaves the field as it was, unset or with an earlier value.
void wertSetzen(TImportZeile& ziel, const QString& feldName, const QString& text)
{
    const TImportFeld* feld = ImportFeld(feldName);
    const QVariant v = ImportWertAusText(*feld, text);
    if (v.isValid())
        ziel[feldName] = v;
}

// Walks through the XML in three states: outside an order, in its head, in one of its lines. pfad
// holds the elements open below the order or line, and a value is stored when its element ends:
// the end of city inside customer looks up "customer/city".
std::vector<Bestellung> antwortLesen(const QString& datei, const Zuordnung& z)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(f.errorString().toStdString());
    QXmlStreamReader xml(&f);
    std::vector<Bestellung> bestellungen;
    QStringList pfad; // element names below the current order or line
    enum { Draussen, ImKopf, InPosition } ort = Draussen;
    QString textPuffer;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            textPuffer.clear();
            if (ort == Draussen && name == z.kopf) {
                bestellungen.emplace_back();
                ort = ImKopf;
                pfad.clear();
            } else if (ort == ImKopf && name == z.position) {
                bestellungen.back().positionen.emplace_back();
                ort = InPosition;
                // Elements open around the line are forgotten here. Their end tags later meet an
                // empty path and are passed over, so lines inside a wrapper element are read like
                // direct ones.
                pfad.clear();
            } else if (ort != Draussen) {
                pfad << name;
            }
        } else if (xml.isCharacters()) {
            // The reader may deliver one text in several pieces, so they are added up until the
            // element ends.
            textPuffer += xml.text();
        } else if (xml.isEndElement()) {
            const QString name = xml.name().toString();
            // The empty path tells the line's own end from that of an inner element with the same
            // name, which would still be on the path.
            if (ort == InPosition && pfad.isEmpty() && name == z.position) {
                ort = ImKopf;
                pfad.clear();
            } else if (ort == ImKopf && pfad.isEmpty() && name == z.kopf) {
                ort = Draussen;
            } else if (ort != Draussen && !pfad.isEmpty()) {
                const QString schluessel = pfad.join(u'/');
                const auto& felder = ort == ImKopf ? z.kopfFelder : z.positionFelder;
                const auto it = felder.find(schluessel);
                if (it != felder.end()) {
                    TImportZeile& ziel
                        = ort == ImKopf ? bestellungen.back().kopf : bestellungen.back().positionen.back();
                    wertSetzen(ziel, it.value(), textPuffer);
                }
                pfad.removeLast();
            }
            // Keeps the text of a closed child out of its parent's value.
            textPuffer.clear();
        }
    }
    // The loop also ends on an error, so it is checked afterwards; the orders read up to there are
    // dropped with the exception.
    if (xml.hasError())
        throw std::runtime_error(QStringLiteral("Die Antwort des Webshops ist kein gültiges XML (Zeile %1): %2")
                                     .arg(xml.lineNumber())
                                     .arg(xml.errorString())
                                     .toStdString());
    return bestellungen;
}

} // namespace

// Returns 1 on success and -1 after showing the error. The answer is read to its end before the
// first row is appended, so a bad mapping file or broken XML adds no rows.
int TDataModuleWebShop::XMLTabellenInMemTableSchreiben(const QString& datei)
{
    std::vector<Bestellung> bestellungen;
    try {
        bestellungen = antwortLesen(datei, zuordnungLesen(Zuordnungsdatei));
    } catch (const std::exception& e) {
        MeldungAnzeigen(
            QStringLiteral("In der Funktion uDataModuleWebShop.Felderzuordnen ist ein Fehler aufgetreten!\r\nMeldung: ")
            + QString::fromUtf8(e.what()));
        return -1;
    }
    // one row per line: the order's fields, then the line's
    for (const Bestellung& b : bestellungen) {
        for (const TImportZeile& p : b.positionen) {
            // The line's fields are laid over a copy of the order's, so the line wins where both
            // fill the same field. An order with two lines gives two rows; one without lines gives
            // none.
            TImportZeile zeile = b.kopf;
            for (auto it = p.begin(); it != p.end(); ++it)
                zeile[it.key()] = it.value();
            SQLMemTableImportKomplett.anhaengen(std::move(zeile));
        }
    }
    return 1;
}

// A failed request throws, while an answer without the word "Erfolgreich", written exactly so,
// returns false.
bool TDataModuleWebShop::XMLBestellstatusSetzen(int bestellnummer)
{
    const QUrl url
        = skriptAdresse(ShopAdresse, QStringLiteral("/velmaro_osc_del.php?id=") + QString::number(bestellnummer));
    const net::HttpAntwort antwort = net::httpGet(url);
    if (!antwort.ok)
        throw std::runtime_error(antwort.error.toStdString());
    return QString::fromUtf8(antwort.body).contains(QLatin1String("Erfolgreich"));
}

// With Quittieren off the shop is not contacted and the result is false. With it on, an exception
// of the request passes through to the caller.
bool TDataModuleWebShop::BestellungImportiert(int bestellnummer)
{
    return Quittieren && XMLBestellstatusSetzen(bestellnummer);
}
