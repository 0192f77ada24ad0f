/*
 * Converts contacts between TVisitenkarte and vCard text: it writes one card as vCard 4.0 and
 * reads any number of cards from a byte block. Reading collects the properties between BEGIN and
 * END and turns them into fields at END, so choices between several e-mail addresses, numbers or
 * postal addresses are made per card. Properties the program has no use for travel along in
 * Weitere and are written out again. Escaping happens per value, before parts are joined and after
 * they are split. Malformed input ends the whole read with TVisitenkartenFehler.
 */
#include "velmaro/output/uVisitenkarte.h"

#include "platform/rtl/ContentLine.h"

#include <QDateTime>

namespace output {

namespace {

const char* const kProdId = "-//Velmaro//Kontakte 1.0//DE";

// the properties this program writes and reads itself
const QStringList kEigene = { "BEGIN", "END", "VERSION", "PRODID", "UID", "FN", "N", "ORG", "EMAIL", "TEL", "URL",
    "ADR", "X-ACCOUNT", "CATEGORIES", "NOTE", "REV" };

// Writes `wert` as it stands, so the caller must already have encoded it; `name` may carry
// parameters, as in "TEL;TYPE=cell".
void zeile(QByteArray& out, const QString& name, const QString& wert)
{
    rtl::appendContentLine(out, name + QLatin1Char(':') + wert);
}

void textZeile(QByteArray& out, const QString& name, const QString& wert)
{
    if (!wert.isEmpty())
        zeile(out, name, rtl::contentLineText(wert));
}

// Each part is encoded before joining, so a semicolon inside a street name can't be taken for a
// separator. Empty parts keep their place, since readers find the parts by position.
QString strukturiert(const QStringList& teile)
{
    QStringList e;
    for (const QString& t : teile)
        e << rtl::contentLineText(t);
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
            // The backslash stays with the character it protects, because contentLineTextRead
            // decodes the part later. Split at ";", the text "a\;b;c" gives "a\;b" and "c".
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
    // The last part is added even when empty, so the result has at least one entry and "a;" gives
    // "a" and "".
    r << cur;
    return r;
}

// the TYPE values of a property, lower case ("work", "cell"), with vCard 3.0's bare ones
QStringList typen(const TKartenEigenschaft& e)
{
    QStringList r;
    for (const auto& [name, wert] : e.parameter) {
        if (name == QLatin1String("TYPE")) {
            // Splitting comes before the quotes are removed: "work,voice" in quotes falls into two
            // pieces with one quote each, and both are stripped here.
            for (QString t : wert.split(QLatin1Char(',')))
                r << t.remove(QLatin1Char('"')).trimmed().toLower();
        } else if (wert.isNull()) {
            // A null value, unlike an empty one, marks a parameter without "=": "TEL;HOME:..."
            // yields "home".
            r << name.toLower();
        }
    }
    return r;
}

TKartenEigenschaft eigenschaft(const QString& text)
{
    std::optional<rtl::ContentLine> teile = rtl::contentLineParts(text);
    // The message carries at most the first 40 characters of the line, enough to find it without
    // repeating a long value.
    if (!teile)
        throw TVisitenkartenFehler("Zeile ohne Wert oder Namen: " + text.left(40).toStdString());
    return { teile->group, teile->name, std::move(teile->params), teile->value };
}

QStringList strukturLesen(const QString& wert)
{
    QStringList r;
    for (const QString& t : teilen(wert, QLatin1Char(';'), false))
        r << rtl::contentLineTextRead(t);
    return r;
}

// how much a property is preferred: vCard 4.0's PREF=1 (most) to 100, vCard 3.0's TYPE=pref
// as 1; without either it comes after every preferred one
int vorzug(const TKartenEigenschaft& e, const QStringList& typen)
{
    constexpr int kOhneVorzug = 101;
    for (const auto& [name, wert] : e.parameter) {
        bool ok = false;
        // PREF values that aren't numbers or lie outside 1 to 100 are passed over, and the TYPE
        // check below decides instead.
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
    // For UID, FN, N, ORG, X-ACCOUNT and NOTE a repeated property overwrites the earlier one; the
    // other fields have their own rules below.
    for (const TKartenEigenschaft& e : liste) {
        const QStringList t = typen(e);
        const QString text = rtl::contentLineTextRead(e.wert);
        if (e.name == QLatin1String("UID"))
            k.UID = text;
        else if (e.name == QLatin1String("FN"))
            k.Anzeigename = text;
        else if (e.name == QLatin1String("N")) {
            // The parts of N are family name, given name, additional names, prefix and suffix;
            // value() gives an empty string where a short N has no such part.
            const QStringList n = strukturLesen(e.wert);
            k.Nachname = n.value(0);
            k.Vorname = n.value(1);
            k.Anrede = n.value(3);
        } else if (e.name == QLatin1String("ORG"))
            k.Firma = strukturLesen(e.wert).value(0);
        else if (e.name == QLatin1String("EMAIL")) {
            // the most preferred address; among equals the first
            const int v = vorzug(e, t);
            // A strictly smaller number is needed to replace the address. Addresses without
            // preference, with PREF=2 and with TYPE=pref rank 101, 2 and 1, so each replaces the
            // one before it.
            if (emailVorzug == 0 || v < emailVorzug) {
                k.Email = text;
                emailVorzug = v;
            }
        } else if (e.name == QLatin1String("TEL")) {
            QString nummer = text;
            if (nummer.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                nummer = nummer.mid(4);
            QString* ziel = nullptr;
            // The order of the tests decides for numbers with several types: fax comes first, so
            // "work,fax" isn't taken for the office telephone, and "home,fax" lands in
            // FaxGeschaeft too. A number with none of the three types counts as the office
            // telephone.
            if (t.contains(QLatin1String("fax")))
                ziel = &k.FaxGeschaeft;
            else if (t.contains(QLatin1String("cell")))
                ziel = &k.Mobil;
            else if (t.contains(QLatin1String("home")))
                ziel = &k.TelefonPrivat;
            else
                ziel = &k.TelefonGeschaeft;
            // The first number of each kind stays; later ones don't overwrite it.
            if (ziel->isEmpty())
                *ziel = nummer;
        } else if (e.name == QLatin1String("URL")) {
            if (k.Webseite.isEmpty())
                k.Webseite = text;
        } else if (e.name == QLatin1String("ADR")) {
            const bool geschaeft = t.contains(QLatin1String("work"));
            // The first address is taken whatever its type. A work address then replaces a home
            // address, but not an earlier work address, which adresseGeschaeft remembers.
            if ((k.Strasse.isEmpty() && k.Ort.isEmpty() && k.PLZ.isEmpty()) || (geschaeft && !adresseGeschaeft)) {
                // The seven parts of ADR are post-office box, extension, street, town, region,
                // postal code and country, so positions 0, 1 and 4 are not read.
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
            // Splitting must precede decoding, or an escaped comma within a category would divide
            // it. Several CATEGORIES lines add up.
            for (const QString& c : teilen(e.wert, QLatin1Char(','), false))
                k.Kategorien << rtl::contentLineTextRead(c);
        } else if (e.name == QLatin1String("NOTE"))
            k.Notiz = text;
        // Kept whole with group, parameters and undecoded value for VCardSchreiben. Names in
        // kEigene stay out, otherwise VERSION or PRODID would appear twice when the card is
        // written again.
        if (!kEigene.contains(e.name))
            k.Weitere.push_back(e);
    }
    return k;
}

} // namespace

QByteArray VCardSchreiben(const TVisitenkarte& k)
{
    QByteArray out;
    zeile(out, QStringLiteral("BEGIN"), QStringLiteral("VCARD"));
    zeile(out, QStringLiteral("VERSION"), QStringLiteral("4.0"));
    zeile(out, QStringLiteral("PRODID"), QString::fromLatin1(kProdId));
    textZeile(out, QStringLiteral("UID"), k.UID);
    QString fn = k.Anzeigename;
    // Trimming removes the blank that joining leaves when only one of the two names is filled.
    if (fn.isEmpty())
        fn = QStringList({ k.Vorname, k.Nachname }).join(QLatin1Char(' ')).trimmed();
    if (fn.isEmpty())
        fn = k.Firma;
    // vCard requires FN, so the line is written even when no name and no company is known.
    zeile(out, QStringLiteral("FN"), rtl::contentLineText(fn));
    // N and ADR are written with the same positions that karteAus reads; a change to one side
    // needs the other.
    zeile(out, QStringLiteral("N"), strukturiert({ k.Nachname, k.Vorname, QString(), k.Anrede, QString() }));
    if (!k.Firma.isEmpty())
        zeile(out, QStringLiteral("ORG"), rtl::contentLineText(k.Firma));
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
            c << rtl::contentLineText(t);
        // The joining comma stays bare as separator, while each category was encoded on its own
        // above.
        zeile(out, QStringLiteral("CATEGORIES"), c.join(QLatin1Char(',')));
    }
    textZeile(out, QStringLiteral("NOTE"), k.Notiz);
    for (const TKartenEigenschaft& e : k.Weitere) {
        // The value goes out undecoded as it was read; encoding it again would double its escapes.
        // Parameters with a null value return to their bare form without "=".
        QString kopf = e.gruppe.isEmpty() ? e.name : e.gruppe + QLatin1Char('.') + e.name;
        for (const auto& [name, wert] : e.parameter)
            kopf += QLatin1Char(';') + (wert.isNull() ? name : name + QLatin1Char('=') + wert);
        zeile(out, kopf, e.wert);
    }
    // The time of writing in UTC, so the same card written twice can differ in this line.
    zeile(out, QStringLiteral("REV"), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    zeile(out, QStringLiteral("END"), QStringLiteral("VCARD"));
    return out;
}

std::vector<TVisitenkarte> VCardsLesen(const QByteArray& roh)
{
    // UTF-8 as vCard 4.0 and the address books of today write it; a card of an older
    // program in its Windows code page is read as such, not turned into replacement characters
    std::vector<TVisitenkarte> karten;
    std::vector<TKartenEigenschaft> aktuell;
    bool offen = false;
    // Input without lines gives an empty list. An exception discards the cards already read, so
    // the caller gets all of them or none.
    for (const QString& z : rtl::contentLinesRead(roh)) {
        TKartenEigenschaft e = eigenschaft(z);
        if (e.name == QLatin1String("BEGIN")) {
            // A BEGIN inside an open card is refused, so nested cards aren't supported; the value
            // may be in any case.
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
    // Input that breaks off within a card is reported rather than returned without its last
    // contact.
    if (offen)
        throw TVisitenkartenFehler("Visitenkarte ohne END");
    return karten;
}

} // namespace output
