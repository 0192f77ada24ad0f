/*
 * Builds the ZR_REQUEST texts for account set-up, statements and payments, and reads the
 * ZR_RESPONSE texts back into records. The builders share one writer that opens the root and
 * header and closes whatever is still open at the end. The parsers load the document, check the
 * overall result in the header and only then look at the part they need; for statements and
 * payments that is the transaction carrying the same ID the builders wrote. Payments need the same
 * element name for building and parsing. Some parsers show an error dialog themselves, others only
 * hand the message back.
 */
#include "platform/banking/Protocol.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamWriter>
#include <cmath>

namespace banking {

// The order matters: ParseXmlAccountSetup1 walks this list, so its result follows this order and
// leaves out kinds that are not listed here.
const QStringList& ZugangsArten()
{
    static const QStringList arten { QStringLiteral("PIN-TAN_T-Online"), QStringLiteral("PIN-TAN_Internet"),
        QStringLiteral("PIN-TAN_Web"), QStringLiteral("PIN-TAN_OpenVosk"), QStringLiteral("PIN-TAN_OpenConsors"),
        QStringLiteral("HBCI"), QStringLiteral("HBCI_PLUS") };
    return arten;
}

// The "no date" value. It is the same day that ParseXmlUmsatz assumes when a date element is
// missing.
QDate DatumNull()
{
    return QDate(1899, 12, 30);
}

// ---- value formats

QString DateToXml(const QDate& date)
{
    // The format needs a four-digit year; any other date becomes an empty text, which
    // CreateXmlUmsatz then writes as an empty element.
    if (!date.isValid() || date.year() < 1000 || date.year() > 9999)
        return {};
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Accepts year-month-day with one or two digits for month and day, and tells the four shapes apart
// by length and the place of the second hyphen. "2024-3-15" has 9 characters and a hyphen at index
// 6, so it becomes "15.03.2024"; "2024-03-5" has it at index 7 and becomes "05.03.2024".
std::optional<QDate> XmlToDate(const QString& text)
{
    // The first hyphen at index 4 guarantees a four-character year; an empty text ends here too,
    // as indexOf gives -1.
    if (text.indexOf(QLatin1Char('-')) != 4)
        return std::nullopt;
    const auto hyphenAt = [&](int i) { return text.size() > i && text.at(i) == QLatin1Char('-'); };
    QString jahr = text.left(4), monat, tag;
    if (text.size() == 10 && hyphenAt(7)) {
        monat = text.mid(5, 2);
        tag = text.mid(8, 2);
    } else if (text.size() == 9 && hyphenAt(7)) {
        monat = text.mid(5, 2);
        tag = QLatin1Char('0') + text.mid(8, 1);
    } else if (text.size() == 9 && hyphenAt(6)) {
        monat = QLatin1Char('0') + text.mid(5, 1);
        tag = text.mid(7, 2);
    } else if (text.size() == 8 && hyphenAt(6)) {
        monat = QLatin1Char('0') + text.mid(5, 1);
        tag = QLatin1Char('0') + text.mid(7, 1);
    } else {
        return std::nullopt;
    }
    // The padded parts are put into German day.month.year order for StrToDate; an invalid result
    // is reported as no date.
    const QDate d = rtl::StrToDate(tag + QLatin1Char('.') + monat + QLatin1Char('.') + jahr);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString AmountToXml(double amount)
{
    // QString::number ignores the locale, so the decimal sign is a dot and there are two decimals:
    // 1234.5 gives "1234.50".
    return QString::number(amount, 'f', 2);
}

std::optional<double> XmlToAmount(const QString& text)
{
    const std::optional<double> v = rtl::StrToFloatStored(text);
    // Infinity and NaN are refused as well as unreadable text, so callers only get finite amounts.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

QString DotToComma(QString text)
{
    // Only the first dot is replaced: "12.50" gives "12,50", but "1.234.50" gives "1,234.50".
    const auto i = text.indexOf(QLatin1Char('.'));
    if (i >= 0)
        text[i] = QLatin1Char(',');
    return text;
}

QString CommaToDot(QString text)
{
    const auto i = text.indexOf(QLatin1Char(','));
    if (i >= 0)
        text[i] = QLatin1Char('.');
    return text;
}

QString NonSqlCharToSpace(QString text)
{
    // Replaces one character by one, so the length of the text stays the same.
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            c = QLatin1Char(' ');
    return text;
}

// ---- builders

namespace {

// One request document, written in element order. Every text is escaped by the writer.
class RequestWriter
{
public:
    RequestWriter()
        : w_(&text_)
    {
        // The root stays open here, so everything the builders write lands inside ZR_REQUEST,
        // after the header.
        w_.writeStartElement(QStringLiteral("ZR_REQUEST"));
        w_.writeStartElement(QStringLiteral("Header"));
        w_.writeTextElement(QStringLiteral("Client"), QString::fromLatin1(kClientKennung));
        w_.writeEndElement();
    }
    QXmlStreamWriter& operator*() { return w_; }
    QXmlStreamWriter* operator->() { return &w_; }
    void text(const char* name, const QString& value) { w_.writeTextElement(QString::fromLatin1(name), value); }
    void start(const char* name) { w_.writeStartElement(QString::fromLatin1(name)); }
    void end() { w_.writeEndElement(); }
    QString finish()
    {
        // writeEndDocument closes all elements still open. The builders rely on this and return
        // without matching end() calls; nothing may be written after it.
        w_.writeEndDocument();
        return text_;
    }

private:
    // Must stay declared before w_: members are constructed in this order, and the writer is given
    // the address of this string.
    QString text_;
    QXmlStreamWriter w_;
};

// "Ausgangskonto" of a business transaction
void writeAusgangskonto(RequestWriter& w, const QString& BLZ, const QString& KontoNummer, const QString& ZugangsArt,
    const QString& KontoTyp, const QString& Bankname, const QString& Inhabername)
{
    w.start("Ausgangskonto");
    w.text("BLZ", BLZ);
    // Bank name and owner are optional: an empty one leaves its element out instead of writing an
    // empty element.
    if (!Bankname.isEmpty())
        w.text("Bankname", Bankname);
    w.text("KontoNummer", KontoNummer);
    w.text("KontoTyp", KontoTyp);
    w.text("Waehrung", QString::fromLatin1(kWaehrungEUR));
    w.text("ZugangsArt", ZugangsArt);
    if (!Inhabername.isEmpty())
        w.text("Inhabername", Inhabername);
    w.end();
}

// Leaves the transaction open for the account and the order that follow. The ID written here is
// the one FindZrBusinessTransactionWithID looks for in the answer.
void startBusinessTransaction(RequestWriter& w)
{
    w.start("BusinessTransaction");
    w->writeAttribute(QStringLiteral("ID"), QString::fromLatin1(kTransactionID));
    w.text("SecurityModel", QString::fromLatin1(kSecurityModel));
}

} // namespace

QString CreateXmlAccountSetup1(const QString& BLZ, const QString& KontoTyp)
{
    RequestWriter w;
    w.start("AdminTransaction");
    w.start("AccountSetup");
    w.start("AccountSetup1");
    w.text("BLZ", BLZ);
    w.text("KontoTyp", KontoTyp);
    return w.finish();
}

QString CreateXmlAccountSetup2(const QString& BLZ, const QString& KontoNummer, const QString& KontoTyp,
    const QString& Waehrung, const QString& ZugangsArt, const QString& KontoName, const TOnlineParams& params)
{
    RequestWriter w;
    w.start("AdminTransaction");
    w.start("AccountSetup");
    w.start("AccountSetup2");
    w.text("BLZ", BLZ);
    w.text("KontoNummer", KontoNummer);
    w.text("KontoTyp", KontoTyp);
    w.text("Waehrung", Waehrung);
    w.text("ZugangsArt", ZugangsArt);
    // Slots without a name are unused and skipped. The value sent is DefaultValue, the same field
    // ParseAccountSetupParams fills from the bank's answer.
    for (const TOnlineParam& p : params) {
        if (p.ParamName.isEmpty())
            continue;
        w.start("Params");
        w->writeAttribute(QStringLiteral("Feldname"), p.ParamName);
        w->writeCharacters(p.DefaultValue);
        w.end();
    }
    w.text("KontoName", KontoName);
    w->writeEmptyElement(QStringLiteral("NoValidation"));
    return w.finish();
}

QString CreateXmlUmsatz(const QString& BLZ, const QString& KontoNummer, const QString& ZugangsArt,
    const QString& KontoTyp, const QString& Bankname, const QString& Inhabername, const QDate& Von, const QDate& Bis)
{
    RequestWriter w;
    startBusinessTransaction(w);
    writeAusgangskonto(w, BLZ, KontoNummer, ZugangsArt, KontoTyp, Bankname, Inhabername);
    w.start("UMSAETZE");
    w.text("Von", DateToXml(Von));
    w.text("Bis", DateToXml(Bis));
    return w.finish();
}

// The element that holds the whole order; ParseXmlZahlungen needs this name for the same payments
// to find their result. Art 1 means transfer, every other value debit. Two transfers give
// SAMMELUEBERWEISUNG, while one or none gives UEBERWEISUNG.
QString ZahlungenElementName(const TZahlungen& zahlungen)
{
    const bool ueberweisung = zahlungen.Art == 1;
    if (zahlungen.Zahlungen.size() > 1)
        return ueberweisung ? QStringLiteral("SAMMELUEBERWEISUNG") : QStringLiteral("SAMMELLASTSCHRIFT");
    return ueberweisung ? QStringLiteral("UEBERWEISUNG") : QStringLiteral("LASTSCHRIFT");
}

QString CreateXmlZahlungen(const QString& BLZ, const QString& KontoNummer, const QString& ZugangsArt,
    const QString& KontoTyp, const QString& Bankname, const QString& Inhabername, const TZahlungen& zahlungen)
{
    RequestWriter w;
    startBusinessTransaction(w);
    writeAusgangskonto(w, BLZ, KontoNummer, ZugangsArt, KontoTyp, Bankname, Inhabername);
    // With several payments one collective element wraps them all and is left open for finish() to
    // close; a single payment stands directly in the transaction.
    const bool sammel = zahlungen.Zahlungen.size() > 1;
    if (sammel)
        w->writeStartElement(ZahlungenElementName(zahlungen));
    // Inside a collective element each payment still carries the single name, so
    // ZahlungenElementName cannot be used here.
    const QString einzeln = zahlungen.Art == 1 ? QStringLiteral("UEBERWEISUNG") : QStringLiteral("LASTSCHRIFT");
    for (const TZahlung& z : zahlungen.Zahlungen) {
        w->writeStartElement(einzeln);
        w.start("Empfaenger");
        w.text("Name", z.Name);
        w.text("BLZ", z.BLZ);
        w.text("KontoNummer", z.KontoNummer);
        w.end();
        w.start("Betrag");
        w->writeAttribute(QStringLiteral("Waehrung"), QString::fromLatin1(kWaehrungEUR));
        w->writeCharacters(AmountToXml(z.Betrag));
        w.end();
        // Empty purpose lines are dropped, so later ones move up; longer ones are cut to
        // kZeilenLaenge characters.
        for (const QString& zeile : z.Zweck)
            if (!zeile.isEmpty())
                w.text("ZWECK", zeile.left(kZeilenLaenge));
        w.end();
    }
    return w.finish();
}

// ---- response helpers

bool TZrErgebnis::beantwortet() const
{
    // A warning or a partial error still counts as answered, and callers decide whether that is
    // enough. An empty result, as in a default record, does not count.
    return Ergebnis == QLatin1String(RC_OK) || Ergebnis == QLatin1String(RC_WARNING)
        || Ergebnis == QLatin1String(RC_PARTIALERROR);
}

namespace {

// the element at a path of child names below `from`; a null element when one is missing
QDomElement XmlFind(const QDomElement& from, const QString& path)
{
    // An empty path gives `from` itself.
    QDomElement e = from;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (e.isNull())
            break;
        e = e.firstChildElement(name);
    }
    return e;
}

QString XmlGetsValOrDefault(const QDomElement& from, const QString& path, const QString& def)
{
    const QDomElement e = XmlFind(from, path);
    // The default stands in only for a missing element; one that is present but empty gives an
    // empty text.
    return e.isNull() ? def : e.text();
}

int XmlGetnValOrDefault(const QDomElement& from, const QString& path, int def)
{
    const QDomElement e = XmlFind(from, path);
    bool ok = false;
    // ok stays false when the element is missing or its text is no whole number, so both cases end
    // in the default.
    const int v = e.isNull() ? def : e.text().trimmed().toInt(&ok);
    return ok ? v : def;
}

bool XmlExistsTag(const QDomElement& from, const QString& path)
{
    return !XmlFind(from, path).isNull();
}

// the root "ZR_RESPONSE" of a response; null when it does not load
QDomElement ladeAntwort(QDomDocument& doc, const QString& response)
{
    // The elements refer to the tree held by doc, so the caller must keep doc alive as long as it
    // uses the returned root.
    if (!doc.setContent(response))
        return {};
    const QDomElement root = doc.documentElement();
    return root.tagName() == QLatin1String("ZR_RESPONSE") ? root : QDomElement();
}

TZrErgebnis XmlParseZrGesamtErgebnis(const QDomElement& root)
{
    const QDomElement header = root.firstChildElement(QStringLiteral("Header"));
    // A missing header gives two empty texts, which beantwortet() takes as not answered.
    return { XmlGetsValOrDefault(header, QStringLiteral("Ergebnis"), {}),
        XmlGetsValOrDefault(header, QStringLiteral("Meldung"), {}) };
}

// the business transaction with the id of the request; its result replaces `ergebnis`' message
QDomElement FindZrBusinessTransactionWithID(const QDomElement& root, TZrErgebnis& transaktion, QString& meldung)
{
    // Takes the first transaction with a matching ID. Without a match, transaktion and meldung
    // stay untouched, so the overall message from the header survives; with one, even a missing
    // Meldung attribute replaces it by an empty text. Apostrophes are removed from the message.
    for (QDomElement t = root.firstChildElement(QStringLiteral("BusinessTransaction")); !t.isNull();
         t = t.nextSiblingElement(QStringLiteral("BusinessTransaction"))) {
        if (t.attribute(QStringLiteral("ID")) != QLatin1String(kTransactionID))
            continue;
        transaktion.Ergebnis = t.attribute(QStringLiteral("Ergebnis"));
        transaktion.Meldung = t.attribute(QStringLiteral("Meldung")).remove(QLatin1Char('\''));
        meldung = transaktion.Meldung;
        return t;
    }
    return {};
}

// Path below the root to the access kinds; callers append the name of a kind to reach its
// parameters or transactions.
const QString kAccountSetup1 = QStringLiteral("AdminTransaction/AccountSetup/AccountSetup1/ZugangsArten");

void zeigeFehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QString(), text });
}

} // namespace

// ---- parsers

std::optional<QStringList> ParseXmlAccountSetup1(const QString& response)
{
    QDomDocument doc;
    const QDomElement root = ladeAntwort(doc, response);
    const TZrErgebnis kopf = root.isNull() ? TZrErgebnis() : XmlParseZrGesamtErgebnis(root);
    // An unreadable answer and a refused one share this dialog; for an unreadable one the text
    // after the colon is empty.
    if (root.isNull() || !kopf.beantwortet()) {
        zeigeFehler(QStringLiteral("Server-Verbindungsfehler beim Abruf der Zugangsdaten:\r\n") + kopf.Meldung);
        return std::nullopt;
    }
    const QDomElement arten = XmlFind(root, kAccountSetup1);
    // An answer without the list gives nothing and shows no dialog. That differs from an empty
    // list, which means the element was there but held no known kind.
    if (arten.isNull())
        return std::nullopt;
    QStringList list;
    for (const QString& art : ZugangsArten())
        if (!arten.firstChildElement(art).isNull())
            list << art;
    return list;
}

// Fills params from the first set-up answer and returns how many parameters the bank named. The
// result can exceed the array: six named parameters give 6 with four stored, so callers must limit
// their index themselves. An unreadable answer or unknown kind gives 0 and a reset record.
int ParseAccountSetupParams(const QString& response, const QString& ZugangsArt, TOnlineParams& params)
{
    params = TOnlineParams();
    QDomDocument doc;
    const QDomElement root = ladeAntwort(doc, response);
    if (root.isNull())
        return 0;
    const QDomElement art = XmlFind(root, kAccountSetup1 + QLatin1Char('/') + ZugangsArt);
    // The list and its entries have the same element name: an outer Params holds one inner Params
    // per parameter.
    const QDomElement container = art.firstChildElement(QStringLiteral("Params"));
    int n = 0;
    for (QDomElement p = container.firstChildElement(QStringLiteral("Params")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("Params")), ++n) {
        if (n >= kOnlineParamAnzahl)
            continue; // the record holds four; further ones are counted, not kept
        // Missing details get defaults: type "an" and a length of 30. Optional and Crypted are set
        // by the mere presence of their element, whatever it contains.
        TOnlineParam& o = params[static_cast<std::size_t>(n)];
        o.ParamName = XmlGetsValOrDefault(p, QStringLiteral("ParamName"), {});
        o.ParamType = XmlGetsValOrDefault(p, QStringLiteral("ParamType"), QStringLiteral("an"));
        o.MaxLength = XmlGetnValOrDefault(p, QStringLiteral("MaxLength"), 30);
        o.Optional = XmlExistsTag(p, QStringLiteral("Optional"));
        o.Crypted = XmlExistsTag(p, QStringLiteral("Crypted"));
        o.DefaultValue = XmlGetsValOrDefault(p, QStringLiteral("DefaultValue"), {});
    }
    return n;
}

// An unreadable answer, an unknown access kind and a KAZ that is missing or no number all give
// kOnlineZeitraumStandard.
int ParseAccountSetup1ForOnlineZeitraum(const QString& response, const QString& ZugangsArt)
{
    QDomDocument doc;
    const QDomElement root = ladeAntwort(doc, response);
    if (root.isNull())
        return kOnlineZeitraumStandard;
    const QDomElement gvs = XmlFind(root, kAccountSetup1 + QLatin1Char('/') + ZugangsArt + QStringLiteral("/GVs"));
    return XmlGetnValOrDefault(gvs, QStringLiteral("KAZ"), kOnlineZeitraumStandard);
}

bool ParseXmlAccountSetup2(const QString& response)
{
    QDomDocument doc;
    const QDomElement root = ladeAntwort(doc, response);
    const TZrErgebnis kopf = root.isNull() ? TZrErgebnis() : XmlParseZrGesamtErgebnis(root);
    // Only RC_OK is a success here; a warning or partial error goes on to the messages below,
    // although beantwortet() accepts it.
    if (!root.isNull() && kopf.beantwortet() && kopf.Ergebnis == QLatin1String(RC_OK))
        return true;
    if (kopf.Ergebnis == QLatin1String(RC_ERRVALIDATIONAS2))
        zeigeFehler(QStringLiteral("Fehler bei der Prüfung der Kontodaten!"));
    else if (!kopf.Meldung.isEmpty())
        zeigeFehler(QStringLiteral("Das Konto konnte durch ein Problem mit der Onlineverbindung nicht angelegt "
                                   "werden!\r\nFehlertext:\r\n")
            + kopf.Meldung);
    return false;
}

namespace {

// The business transaction of an answer to a request, with its result: read after the answer
// and its overall result (meldung: the overall message); beantwortet false, and a null element,
// when the answer cannot be read or was not given.
QDomElement beantworteteTransaktion(
    QDomDocument& doc, const QString& response, TZrErgebnis& transaktion, QString& meldung, bool& beantwortet)
{
    // Keeps two failures apart: false means no usable answer, while true with a null element means
    // the bank answered but no transaction had the ID. meldung holds the header's message first
    // and the transaction's once that is found.
    beantwortet = false;
    const QDomElement root = ladeAntwort(doc, response);
    if (root.isNull())
        return {};
    const TZrErgebnis kopf = XmlParseZrGesamtErgebnis(root);
    meldung = kopf.Meldung;
    if (!kopf.beantwortet())
        return {};
    beantwortet = true;
    return FindZrBusinessTransactionWithID(root, transaktion, meldung);
}

} // namespace

// True only when the answer was given, the transaction contains elementName and its own result is
// RC_OK. elementName must come from ZahlungenElementName for the payments that were sent. No
// dialog is shown; the caller gets the text in meldung.
bool ParseXmlZahlungen(const QString& response, const QString& elementName, QString& meldung)
{
    meldung.clear();
    QDomDocument doc;
    TZrErgebnis transaktion;
    bool beantwortet = false;
    const QDomElement t = beantworteteTransaktion(doc, response, transaktion, meldung, beantwortet);
    if (!beantwortet)
        return false;
    if (t.isNull() || t.firstChildElement(elementName).isNull())
        return false;
    return transaktion.Ergebnis == QLatin1String(RC_OK);
}

// Resets all three outputs first, then reads balances and bookings. False does not mean that
// umsaetze is empty: bookings read before a parser error, or under a result other than RC_OK,
// remain in it.
bool ParseXmlUmsatz(const QString& response, TUmsaetze& umsaetze, QString& meldung, bool& abgebrochen)
{
    umsaetze = TUmsaetze();
    meldung.clear();
    abgebrochen = false;
    QDomDocument doc;
    TZrErgebnis transaktion;
    bool beantwortet = false;
    const QDomElement t = beantworteteTransaktion(doc, response, transaktion, meldung, beantwortet);
    if (!beantwortet)
        return false;
    // Set before the statement is looked for, so a cancelled call is recognised even when UMSAETZE
    // is missing.
    abgebrochen = transaktion.Ergebnis == QLatin1String(RC_USER_CANCELLED);
    const QDomElement u = t.firstChildElement(QStringLiteral("UMSAETZE"));
    if (u.isNull())
        return false;

    // Thrown by the two lambdas to leave the nested reading at once; it is caught below and does
    // not leave this function.
    struct Parserfehler
    {
    };
    // A missing element leaves amount and currency as they are, an unreadable amount ends the
    // parsing. The currency is taken from the first attribute, whatever its name.
    const auto betrag = [](const QDomElement& e, double& wert, QString& waehrung) {
        if (e.isNull())
            return;
        const auto v = XmlToAmount(e.text());
        if (!v)
            throw Parserfehler();
        wert = *v;
        const QDomNamedNodeMap attrs = e.attributes();
        if (attrs.count() > 0)
            waehrung = attrs.item(0).nodeValue();
    };
    // A missing date becomes 1899-12-30, the value of DatumNull(); an element that is present but
    // empty or malformed ends the parsing.
    const auto datum = [](const QDomElement& from, const QString& name) {
        const auto d = XmlToDate(XmlGetsValOrDefault(from, name, QStringLiteral("1899-12-30")));
        if (!d)
            throw Parserfehler();
        return *d;
    };
    try {
        betrag(u.firstChildElement(QStringLiteral("Anfangssaldo")), umsaetze.Anfangssaldo.Betrag,
            umsaetze.Anfangssaldo.Waehrung);
        umsaetze.Anfangssaldo.Datum = datum(u, QStringLiteral("DatumAnfangssaldo"));
        betrag(u.firstChildElement(QStringLiteral("Endsaldo")), umsaetze.Endsaldo.Betrag, umsaetze.Endsaldo.Waehrung);
        umsaetze.Endsaldo.Datum = datum(u, QStringLiteral("DatumEndsaldo"));
        for (QDomElement e = u.firstChildElement(QStringLiteral("Umsatz")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Umsatz"))) {
            // A new record for each booking, so missing elements cannot pick up values from the
            // booking before.
            TUmsatz z;
            z.Wertstellungsdatum = datum(e, QStringLiteral("Wertstellungsdatum"));
            z.Buchungsdatum = datum(e, QStringLiteral("Buchungsdatum"));
            betrag(e.firstChildElement(QStringLiteral("Betrag")), z.Betrag, z.Waehrung);
            z.GVCode = XmlGetsValOrDefault(e, QStringLiteral("GVCode"), {});
            z.Textschluessel = XmlGetnValOrDefault(e, QStringLiteral("Textschluessel"), 0);
            z.BLZ = XmlGetsValOrDefault(e, QStringLiteral("Auftraggeber-Empfaenger/Bankleitzahl"), {});
            z.Kontonummer = XmlGetsValOrDefault(e, QStringLiteral("Auftraggeber-Empfaenger/Kontonummer"), {});
            z.Name = XmlGetsValOrDefault(e, QStringLiteral("Auftraggeber-Empfaenger/Name"), {});
            // Keeps at most kUmsatzZeilen lines and ignores the rest; tabs and quotes become
            // spaces before each line is cut.
            int i = 0;
            for (QDomElement l = e.firstChildElement(QStringLiteral("Zeile")); !l.isNull() && i < kUmsatzZeilen;
                 l = l.nextSiblingElement(QStringLiteral("Zeile")), ++i)
                z.Zeilen[static_cast<std::size_t>(i)] = NonSqlCharToSpace(l.text()).left(kZeilenLaenge);
            if (const QDomElement a = e.firstChildElement(QStringLiteral("Auszug")); !a.isNull()) {
                z.Auszug = a.text();
                // A missing or non-numeric Nr gives 0.
                z.AuszugNr = a.attribute(QStringLiteral("Nr")).toInt();
            }
            umsaetze.Umsaetze << z;
            // Updated with each booking, so the count matches the list even if a later booking
            // ends the parsing.
            umsaetze.Anzahl = static_cast<std::int32_t>(umsaetze.Umsaetze.size());
        }
    } catch (const Parserfehler&) {
        zeigeFehler(QStringLiteral("Parserfehler: Umsatz!"));
        return false;
    }
    return transaktion.Ergebnis == QLatin1String(RC_OK);
}

} // namespace banking
