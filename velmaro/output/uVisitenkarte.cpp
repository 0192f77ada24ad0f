#include "velmaro/output/uVisitenkarte.h"

#include "platform/rtl/Cp1252.h"

#include <QDateTime>
#include <QStringDecoder>

namespace output {

namespace {

// the longest line of the file in octets, without its line break
constexpr int kMaxZeile = 75;

const char* const kProdId = "-//Velmaro//Kontakte 1.0//DE";

// the properties this program writes and reads itself
const QStringList kEigene = { "BEGIN", "END", "VERSION", "PRODID", "UID", "FN", "N", "ORG", "EMAIL", "TEL", "URL",
    "ADR", "X-ACCOUNT", "CATEGORIES", "NOTE", "REV" };

// folds one line: no piece longer than 75 octets, multi-byte characters kept whole
QByteArray falten(const QByteArray& zeile)
{
    QByteArray r;
    int start = 0;
    int platz = kMaxZeile;
    while (zeile.size() - start > platz) {
        int ende = start + platz;
        // a UTF-8 continuation byte may not begin the next piece
        while (ende > start && (static_cast<unsigned char>(zeile[ende]) & 0xC0) == 0x80)
            --ende;
        r += zeile.mid(start, ende - start);
        r += "\r\n ";
        start = ende;
        platz = kMaxZeile - 1;
    }
    r += zeile.mid(start);
    r += "\r\n";
    return r;
}

void zeile(QByteArray& out, const QString& name, const QString& wert)
{
    out += falten((name + QLatin1Char(':') + wert).toUtf8());
}

void textZeile(QByteArray& out, const QString& name, const QString& wert)
{
    if (!wert.isEmpty())
        zeile(out, name, VCardText(wert));
}

QString strukturiert(const QStringList& teile)
{
    QStringList e;
    for (const QString& t : teile)
        e << VCardText(t);
    return e.join(QLatin1Char(';'));
}

// splits at `trenner` outside escapes (and outside double quotes when `quotes`)
QStringList teilen(const QString& s, QChar trenner, bool quotes)
{
    QStringList r;
    QString cur;
    bool inQuotes = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 1 < s.size() && !quotes) {
            cur += c;
            cur += s[++i];
        } else if (quotes && c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            cur += c;
        } else if (c == trenner && !inQuotes) {
            r << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    r << cur;
    return r;
}

// the TYPE values of a property, lower case ("work", "cell"), with vCard 3.0's bare ones
QStringList typen(const TKartenEigenschaft& e)
{
    QStringList r;
    for (const auto& [name, wert] : e.parameter) {
        if (name == QLatin1String("TYPE")) {
            for (QString t : wert.split(QLatin1Char(',')))
                r << t.remove(QLatin1Char('"')).trimmed().toLower();
        } else if (wert.isNull()) {
            r << name.toLower();
        }
    }
    return r;
}

TKartenEigenschaft eigenschaft(const QString& text)
{
    // the value begins after the first colon outside double quotes
    int doppelpunkt = -1;
    bool inQuotes = false;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (text[i] == QLatin1Char(':') && !inQuotes) {
            doppelpunkt = i;
            break;
        }
    }
    if (doppelpunkt <= 0)
        throw TVisitenkartenFehler("Zeile ohne Wert: " + text.left(40).toStdString());
    TKartenEigenschaft e;
    e.wert = text.mid(doppelpunkt + 1);
    const QStringList kopf = teilen(text.left(doppelpunkt), QLatin1Char(';'), true);
    QString name = kopf.front();
    const qsizetype punkt = name.indexOf(QLatin1Char('.'));
    if (punkt >= 0) {
        e.gruppe = name.left(punkt);
        name = name.mid(punkt + 1);
    }
    e.name = name.trimmed().toUpper();
    if (e.name.isEmpty())
        throw TVisitenkartenFehler("Zeile ohne Namen");
    for (int i = 1; i < kopf.size(); ++i) {
        const qsizetype gleich = kopf[i].indexOf(QLatin1Char('='));
        if (gleich < 0)
            e.parameter.emplace_back(kopf[i].trimmed().toUpper(), QString());
        else
            e.parameter.emplace_back(kopf[i].left(gleich).trimmed().toUpper(), kopf[i].mid(gleich + 1));
    }
    return e;
}

QStringList strukturLesen(const QString& wert)
{
    QStringList r;
    for (const QString& t : teilen(wert, QLatin1Char(';'), false))
        r << VCardTextLesen(t);
    return r;
}

// how much a property is preferred: vCard 4.0's PREF=1 (most) to 100, vCard 3.0's TYPE=pref
// as 1; without either it comes after every preferred one
int vorzug(const TKartenEigenschaft& e, const QStringList& typen)
{
    constexpr int kOhneVorzug = 101;
    for (const auto& [name, wert] : e.parameter) {
        bool ok = false;
        const int n = name == QLatin1String("PREF") ? QString(wert).remove(QLatin1Char('"')).trimmed().toInt(&ok) : 0;
        if (ok && n >= 1 && n <= 100)
            return n;
    }
    return typen.contains(QLatin1String("pref")) ? 1 : kOhneVorzug;
}

// the fields of one card from its properties
TVisitenkarte karteAus(const std::vector<TKartenEigenschaft>& liste)
{
    TVisitenkarte k;
    bool adresseGeschaeft = false;
    int emailVorzug = 0; // of the address taken, 0 none yet
    for (const TKartenEigenschaft& e : liste) {
        const QStringList t = typen(e);
        const QString text = VCardTextLesen(e.wert);
        if (e.name == QLatin1String("UID"))
            k.UID = text;
        else if (e.name == QLatin1String("FN"))
            k.Anzeigename = text;
        else if (e.name == QLatin1String("N")) {
            const QStringList n = strukturLesen(e.wert);
            k.Nachname = n.value(0);
            k.Vorname = n.value(1);
            k.Anrede = n.value(3);
        } else if (e.name == QLatin1String("ORG"))
            k.Firma = strukturLesen(e.wert).value(0);
        else if (e.name == QLatin1String("EMAIL")) {
            // the most preferred address; among equals the first
            const int v = vorzug(e, t);
            if (emailVorzug == 0 || v < emailVorzug) {
                k.Email = text;
                emailVorzug = v;
            }
        } else if (e.name == QLatin1String("TEL")) {
            QString nummer = text;
            if (nummer.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                nummer = nummer.mid(4);
            QString* ziel = nullptr;
            if (t.contains(QLatin1String("fax")))
                ziel = &k.FaxGeschaeft;
            else if (t.contains(QLatin1String("cell")))
                ziel = &k.Mobil;
            else if (t.contains(QLatin1String("home")))
                ziel = &k.TelefonPrivat;
            else
                ziel = &k.TelefonGeschaeft;
            if (ziel->isEmpty())
                *ziel = nummer;
        } else if (e.name == QLatin1String("URL")) {
            if (k.Webseite.isEmpty())
                k.Webseite = text;
        } else if (e.name == QLatin1String("ADR")) {
            const bool geschaeft = t.contains(QLatin1String("work"));
            if ((k.Strasse.isEmpty() && k.Ort.isEmpty() && k.PLZ.isEmpty()) || (geschaeft && !adresseGeschaeft)) {
                const QStringList a = strukturLesen(e.wert);
                k.Strasse = a.value(2);
                k.Ort = a.value(3);
                k.PLZ = a.value(5);
                k.Land = a.value(6);
                adresseGeschaeft = geschaeft;
            }
        } else if (e.name == QLatin1String("X-ACCOUNT"))
            k.Konto = text;
        else if (e.name == QLatin1String("CATEGORIES")) {
            for (const QString& c : teilen(e.wert, QLatin1Char(','), false))
                k.Kategorien << VCardTextLesen(c);
        } else if (e.name == QLatin1String("NOTE"))
            k.Notiz = text;
        if (!kEigene.contains(e.name))
            k.Weitere.push_back(e);
    }
    return k;
}

} // namespace

QString VCardText(const QString& wert)
{
    QString r;
    r.reserve(wert.size());
    for (int i = 0; i < wert.size(); ++i) {
        const QChar c = wert[i];
        if (c == QLatin1Char('\\'))
            r += QStringLiteral("\\\\");
        else if (c == QLatin1Char(','))
            r += QStringLiteral("\\,");
        else if (c == QLatin1Char(';'))
            r += QStringLiteral("\\;");
        else if (c == QLatin1Char('\r')) {
            r += QStringLiteral("\\n");
            if (i + 1 < wert.size() && wert[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n'))
            r += QStringLiteral("\\n");
        else
            r += c;
    }
    return r;
}

QString VCardTextLesen(const QString& wert)
{
    QString r;
    r.reserve(wert.size());
    for (int i = 0; i < wert.size(); ++i) {
        if (wert[i] == QLatin1Char('\\') && i + 1 < wert.size()) {
            const QChar n = wert[++i];
            r += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(u'\n') : n;
        } else {
            r += wert[i];
        }
    }
    return r;
}

QByteArray VCardSchreiben(const TVisitenkarte& k)
{
    QByteArray out;
    zeile(out, QStringLiteral("BEGIN"), QStringLiteral("VCARD"));
    zeile(out, QStringLiteral("VERSION"), QStringLiteral("4.0"));
    zeile(out, QStringLiteral("PRODID"), QString::fromLatin1(kProdId));
    textZeile(out, QStringLiteral("UID"), k.UID);
    QString fn = k.Anzeigename;
    if (fn.isEmpty())
        fn = QStringList({ k.Vorname, k.Nachname }).join(QLatin1Char(' ')).trimmed();
    if (fn.isEmpty())
        fn = k.Firma;
    zeile(out, QStringLiteral("FN"), VCardText(fn));
    zeile(out, QStringLiteral("N"), strukturiert({ k.Nachname, k.Vorname, QString(), k.Anrede, QString() }));
    if (!k.Firma.isEmpty())
        zeile(out, QStringLiteral("ORG"), VCardText(k.Firma));
    textZeile(out, QStringLiteral("EMAIL;TYPE=work"), k.Email);
    textZeile(out, QStringLiteral("TEL;TYPE=work,voice"), k.TelefonGeschaeft);
    textZeile(out, QStringLiteral("TEL;TYPE=home,voice"), k.TelefonPrivat);
    textZeile(out, QStringLiteral("TEL;TYPE=cell"), k.Mobil);
    textZeile(out, QStringLiteral("TEL;TYPE=work,fax"), k.FaxGeschaeft);
    textZeile(out, QStringLiteral("URL"), k.Webseite);
    if (!(k.Strasse.isEmpty() && k.Ort.isEmpty() && k.PLZ.isEmpty() && k.Land.isEmpty()))
        zeile(out, QStringLiteral("ADR;TYPE=work"),
            strukturiert({ QString(), QString(), k.Strasse, k.Ort, QString(), k.PLZ, k.Land }));
    textZeile(out, QStringLiteral("X-ACCOUNT"), k.Konto);
    if (!k.Kategorien.isEmpty()) {
        QStringList c;
        for (const QString& t : k.Kategorien)
            c << VCardText(t);
        zeile(out, QStringLiteral("CATEGORIES"), c.join(QLatin1Char(',')));
    }
    textZeile(out, QStringLiteral("NOTE"), k.Notiz);
    for (const TKartenEigenschaft& e : k.Weitere) {
        QString kopf = e.gruppe.isEmpty() ? e.name : e.gruppe + QLatin1Char('.') + e.name;
        for (const auto& [name, wert] : e.parameter)
            kopf += QLatin1Char(';') + (wert.isNull() ? name : name + QLatin1Char('=') + wert);
        zeile(out, kopf, e.wert);
    }
    zeile(out, QStringLiteral("REV"), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    zeile(out, QStringLiteral("END"), QStringLiteral("VCARD"));
    return out;
}

std::vector<TVisitenkarte> VCardsLesen(const QByteArray& roh)
{
    // UTF-8 as vCard 4.0 and the address books of today write it; a card of an older
    // program in its Windows code page (Latin-1 and more) is read as such, not turned into
    // replacement characters
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(roh);
    if (utf8.hasError())
        text = rtl::fromCp1252(roh);
    // unfold: a line break followed by a blank or a tab continues the line
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral("\n "), QString());
    text.replace(QStringLiteral("\n\t"), QString());

    std::vector<TVisitenkarte> karten;
    std::vector<TKartenEigenschaft> aktuell;
    bool offen = false;
    for (const QString& z : text.split(QLatin1Char('\n'))) {
        if (z.trimmed().isEmpty())
            continue;
        TKartenEigenschaft e = eigenschaft(z);
        if (e.name == QLatin1String("BEGIN")) {
            if (offen || e.wert.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) != 0)
                throw TVisitenkartenFehler("BEGIN:" + e.wert.toStdString() + " an unerwarteter Stelle");
            offen = true;
            aktuell.clear();
        } else if (e.name == QLatin1String("END")) {
            if (!offen)
                throw TVisitenkartenFehler("END ohne BEGIN");
            karten.push_back(karteAus(aktuell));
            offen = false;
        } else if (!offen) {
            throw TVisitenkartenFehler("Eigenschaft " + e.name.toStdString() + " außerhalb einer Visitenkarte");
        } else {
            aktuell.push_back(std::move(e));
        }
    }
    if (offen)
        throw TVisitenkartenFehler("Visitenkarte ohne END");
    return karten;
}

} // namespace output
