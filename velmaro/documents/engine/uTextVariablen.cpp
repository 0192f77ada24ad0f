/*
 * Fills "<NAME>" placeholders in document texts, article texts and postal addresses, and builds
 * the German letter salutation. Document texts and addresses take the same path: a table of token
 * and value pairs is built, BloeckeAufloesen decides the "<!if ... then ... else ...!>" blocks by
 * asking that table through a Variablenleser, and the tokens left over are then replaced as plain
 * text. Article texts know no blocks; there each token may carry its own number or date format,
 * and the period tokens of recurring invoices follow in a second stage. Failures don't leave as
 * exceptions from the document and address functions: they come back as an error text or through
 * the message parameter.
 */
#include "velmaro/documents/engine/uTextVariablen.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace textvariablen {

namespace {

const QString crlf = QStringLiteral("\r\n");

// Comes back in place of the address, so a caller can recognise a failure only by this text.
const QString fehlerAnschrift = QStringLiteral("FEHLER in Funktion AnschriftFormatierenNachVorlage");
const QString fehlerText = QStringLiteral("FEHLER in Funktion TextVariablenSetzen");
// Shared by both users of BloeckeAufloesen: the address function appends it to its error text, the
// document function puts it into the message for the user.
const QString funktionOffen
    = QStringLiteral("Eine eingeleitete Funktion im Einleitungs- oder Schlusstext wurde nicht korrekt abgeschlossen.");

// a number as the workstation reads it (German: "," decimal point, no grouping)
std::optional<double> alsZahl(const QString& text)
{
    // Without a value the condition falls back to comparing text, so a non-numeric operand is no
    // error here. "100,5" gives 100.5.
    return rtl::StrToFloatGerman(trimmen(text));
}

// a value of a block (right operand, then or else): quotes removed or a variable resolved
QString wertAufloesen(const QString& roh, const Variablenleser& variable, bool& war)
{
    // war tells the condition that the operand is text by its form, which rules out a numeric
    // comparison; the then and else values ignore it.
    war = false;
    if (roh.startsWith(QLatin1Char('"'))) {
        QString w = roh.mid(1);
        // A missing closing quote is tolerated. An operand of two quotes gives the empty string,
        // which is how a condition tests whether a variable is empty.
        if (w.endsWith(QLatin1Char('"')))
            w.chop(1);
        war = true;
        return w;
    }
    if (roh.startsWith(QLatin1Char('<'))) {
        war = true;
        // The whole operand has to be one known token. An unknown one stays as written, which lets
        // "<LEER>" pass through a then or else part and reach the later line handling of the
        // address.
        return variable(roh).value_or(roh);
    }
    return roh;
}

// ergebnis follows the usual compare convention: negative when the left operand is smaller, zero
// when equal, positive when greater.
bool vergleichen(const QString& zeichen, int ergebnis)
{
    if (zeichen == QLatin1String("="))
        return ergebnis == 0;
    if (zeichen == QLatin1String("<>"))
        return ergebnis != 0;
    if (zeichen == QLatin1String("<"))
        return ergebnis < 0;
    if (zeichen == QLatin1String(">"))
        return ergebnis > 0;
    if (zeichen == QLatin1String("<="))
        return ergebnis <= 0;
    if (zeichen == QLatin1String(">="))
        return ergebnis >= 0;
    return false; // no relation sign of the language: the condition does not hold
}

// Splits a condition into left variable, relation sign and right operand. Traced for "<M_ID> = 5"
// with M_ID "5": the token is cut out and links becomes "5", the remainder "= 5" gives the sign
// "=" and the operand "5", both read as numbers, and the condition holds.
bool bedingungErfuellt(QString bedingung, const Variablenleser& variable)
{
    QString links;
    // The first "<" and the first ">" enclose the left variable, so the variable has to stand
    // before the relation sign; in "<M_ID> <> 5" the sign's own brackets come later and are not
    // touched.
    const int auf = bedingung.indexOf(QLatin1Char('<'));
    const int zu = bedingung.indexOf(QLatin1Char('>'));
    if (auf >= 0 && zu > auf) {
        const QString token = bedingung.mid(auf, zu - auf + 1);
        links = variable(token).value_or(token);
        bedingung.remove(auf, zu - auf + 1);
        bedingung = trimmen(bedingung);
    }
    // The token is gone by now, so the text starts with the sign. A second character ">" or "="
    // makes it a two-character sign ("<>", "<=", ">="). With nothing left the sign is empty and
    // vergleichen answers false.
    QString zeichen = bedingung.left(1);
    if (bedingung.size() > 1 && (bedingung[1] == QLatin1Char('>') || bedingung[1] == QLatin1Char('=')))
        zeichen = bedingung.left(2);
    const QString rest = trimmen(bedingung.mid(zeichen.size()));

    bool alsText = false;
    const QString rechts = wertAufloesen(rest, variable, alsText);
    // Only an unquoted literal on the right is compared as a number, and only if the left side is
    // one too. Against 9 the value 10 is greater; against a quoted "9" it is smaller, because text
    // is compared character by character and with case.
    if (!alsText) {
        const auto l = alsZahl(links);
        const auto r = alsZahl(rechts);
        if (l && r)
            return vergleichen(zeichen, *l < *r ? -1 : (*l > *r ? 1 : 0));
    }
    return vergleichen(zeichen, QString::compare(links, rechts, Qt::CaseSensitive));
}

// Narrow literals holding umlauts, so they must be read with fromUtf8; the index is the month
// minus 1.
const char* const monatsnamen[] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
    "Oktober", "November", "Dezember" };
const char* const monatsnamenKurz[]
    = { "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez" };

QString zweistellig(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Turns a field value into the text that conditions compare and that is printed. Null becomes
// empty, and floating-point numbers and dates go through the rtl functions so that they don't take
// QVariant's own notation.
QString alsText(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return rtl::FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return rtl::DateToStr(v.toDate());
    case QMetaType::QDateTime:
        return rtl::DateTimeToStr(v.toDateTime());
    default:
        return v.toString();
    }
}

// characters that RTF reserves, and those outside Latin-1, written as RTF
QString rtfMaskieren(const QString& wert)
{
    QString aus;
    for (const QChar c : wert) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            aus += QLatin1Char('\\');
            aus += c;
        } else if (c.unicode() > 0xFF) {
            aus += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
        } else {
            aus += c;
        }
    }
    return aus;
}

bool istRtfText(const QString& text)
{
    return trimmen(text).startsWith(QLatin1String("{\\rtf"));
}

} // namespace

QString trimmen(const QString& text)
{
    // Cuts control characters and blanks up to code 32. Unlike QString::trimmed it keeps a
    // no-break space. For a text of blanks only, the first loop runs up to the end and the result
    // is empty.
    qsizetype a = 0;
    qsizetype e = text.size();
    while (a < e && text[a].unicode() <= 32)
        ++a;
    while (e > a && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(a, e - a);
}

// Replaces the blocks from front to back in text itself and returns false at the first one it
// cannot read. Blocks before that one are already replaced by then, so a caller that needs the
// original must pass a copy, as both callers here do.
bool BloeckeAufloesen(QString& text, const Variablenleser& variable)
{
    for (;;) {
        const qsizetype p = text.indexOf(QLatin1String("<!"));
        if (p < 0)
            return true;
        const qsizetype q = text.indexOf(QLatin1String("!>"));
        // Also catches a "!>" that stands before the first "<!". Because the first "!>" closes the
        // block, blocks cannot be nested.
        if (q <= p)
            return false;
        const QString block = text.mid(p, q + 2 - p);
        // The lower-case copy serves only to find the keywords in any spelling; condition and
        // values are cut from block, so their case is kept.
        const QString klein = block.toLower();
        // a block that is no "if" can neither be evaluated nor skipped: it counts as unclosed
        if (klein.mid(2, 2) != QLatin1String("if"))
            return false;
        const qsizetype dann = klein.indexOf(QLatin1String("then"));
        const qsizetype sonst = klein.indexOf(QLatin1String("else"));
        // An else part is required and must come after then; a missing one gives -1 and fails the
        // same test.
        if (dann < 0 || sonst < dann + 4)
            return false;
        const QString bedingung = trimmen(block.mid(4, dann - 4));
        bool egal = false;
        const QString dannWert = wertAufloesen(trimmen(block.mid(dann + 4, sonst - dann - 4)), variable, egal);
        const QString sonstWert
            = wertAufloesen(trimmen(block.mid(sonst + 4, block.size() - 2 - sonst - 4)), variable, egal);
        // Identical copies of the block further on are replaced in the same step. The next round
        // searches from the start of the text again, since its length has changed.
        text.replace(block, bedingungErfuellt(bedingung, variable) ? dannWert : sonstWert);
    }
}

// Formats by runs of d, m and y in either case; other characters are copied. For 7 March 2024,
// "d.m.yy" gives "7.3.24" and "dd. mmmm yyyy" gives "07. März 2024". An invalid date gives an
// empty string, which also keeps the month index in range.
QString DatumFormatieren(const QString& format, const QDate& datum)
{
    if (!datum.isValid())
        return {};
    QString aus;
    qsizetype i = 0;
    auto lauf = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < format.size() && format[i + n].toLower() == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const QChar c = format[i].toLower();
        if (c == QLatin1Char('d')) {
            const qsizetype n = lauf(c);
            aus += n >= 2 ? zweistellig(datum.day()) : QString::number(datum.day());
            i += n;
        } else if (c == QLatin1Char('m')) {
            const qsizetype n = lauf(c);
            if (n >= 4)
                aus += QString::fromUtf8(monatsnamen[datum.month() - 1]);
            else if (n == 3)
                aus += QString::fromUtf8(monatsnamenKurz[datum.month() - 1]);
            else
                aus += n == 2 ? zweistellig(datum.month()) : QString::number(datum.month());
            i += n;
        } else if (c == QLatin1Char('y')) {
            const qsizetype n = lauf(c);
            aus += n <= 2 ? zweistellig(datum.year() % 100)
                          : QStringLiteral("%1").arg(datum.year(), 4, 10, QLatin1Char('0'));
            i += n;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Text in single or double quotes is copied as it stands, so its letters d, m and y
            // are not read as date parts. Without a closing quote the rest of the format counts as
            // quoted.
            const qsizetype ende = format.indexOf(format[i], i + 1);
            aus += format.mid(i + 1, ende < 0 ? -1 : ende - i - 1);
            i = ende < 0 ? format.size() : ende + 1;
        } else {
            aus += format[i];
            ++i;
        }
    }
    return aus;
}

// The index handed to wert is the position in felder, so both must keep the same order. wert is
// asked only for fields whose token occurs in the text.
QString ArtikelTextVariablenAufloesen(const QString& eingabe, const QDate& datum, const std::vector<Feld>& felder,
    const std::function<QVariant(int index)>& wert)
{
    QString text = eingabe;
    for (int i = 0; i < int(felder.size()); ++i) {
        const Feld& f = felder[size_t(i)];
        if (f.art == Feldart::Andere)
            continue;
        // the name must be followed by ";" or ">" (or end the text), so that "<P_PRICENET>" is not
        // taken for "<P_PRICE>"
        const QString anfang = QLatin1Char('<') + f.name;
        // Goes on searching after a longer name: in "<P_PRICENET> <P_PRICE>" the match at 0 is
        // followed by "N" and skipped, the one at 13 is followed by ">" and taken.
        qsizetype pos = -1;
        for (qsizetype von = 0; (von = text.indexOf(anfang, von)) >= 0; ++von) {
            const qsizetype nach = von + anfang.size();
            if (nach == text.size() || text[nach] == QLatin1Char(';') || text[nach] == QLatin1Char('>')) {
                pos = von;
                break;
            }
        }
        if (pos < 0)
            continue;
        qsizetype ende = text.indexOf(QLatin1Char('>'), pos);
        // A token left open up to the end of the text is closed here, so that cutting and
        // replacing it below work as for a complete one.
        if (ende < 0) {
            text += QLatin1Char('>');
            ende = text.size() - 1;
        }
        const QString token = text.mid(pos, ende - pos + 1);
        QString format;
        const qsizetype semikolon = token.indexOf(QLatin1Char(';'));
        if (semikolon >= 0)
            format = token.mid(semikolon + 1).remove(QLatin1Char('>'));
        // A null value leaves ersatz empty, so the token disappears from the text instead of
        // printing a zero or a default date.
        const QVariant v = wert(i);
        QString ersatz;
        if (!v.isNull()) {
            switch (f.art) {
            case Feldart::Text:
                ersatz = v.toString();
                break;
            case Feldart::Ganzzahl:
            case Feldart::Kommazahl:
                ersatz = rtl::FormatFloat(format.isEmpty() ? QStringLiteral("#,##0.00") : format, v.toDouble());
                break;
            case Feldart::Datum:
            case Feldart::DatumZeit:
                // Of a date with time only the date part is printed.
                ersatz = DatumFormatieren(format.isEmpty() ? QStringLiteral("dd.mm.yyyy") : format,
                    v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate());
                break;
            case Feldart::Andere:
                break;
            }
        }
        text.replace(token, ersatz, Qt::CaseInsensitive);
    }

    // the period variables of recurring invoices
    struct Periode
    {
        const char* praefix;
        int laenge;
    };
    // laenge is the length of the whole token, with two digits for nn and the closing bracket. The
    // first form is longer because a separator and a two-digit mm follow nn: 16 + 2 + 1 + 2 + 1 =
    // 22. The order matters, as the code below selects by index.
    static const Periode perioden[] = { { "<SERIE_VB_MONAT_", 22 }, { "<SERIE_MONATLANG_", 20 },
        { "<SERIE_MONATKURZ_", 20 }, { "<SERIE_JAHRLANG_", 19 }, { "<SERIE_JAHRKURZ_", 19 } };
    // Counting from the first of the month keeps addMonths from shortening a day such as the 31st,
    // and lets a period end on the last day of a month. Without a valid date the period tokens
    // stay in the text.
    const QDate monatsanfang = datum.isValid() ? QDate(datum.year(), datum.month(), 1) : QDate();
    bool geaendert = true;
    // Each pass handles one token per prefix, so tokens with different numbers need further
    // passes. A pass that changes nothing ends the loop, which is why malformed tokens left in the
    // text cannot keep it running.
    while (geaendert && text.contains(QLatin1String("<SERIE")) && monatsanfang.isValid()) {
        geaendert = false;
        for (int k = 0; k < 5; ++k) {
            const QString praefix = QString::fromLatin1(perioden[k].praefix);
            const qsizetype pos = text.indexOf(praefix);
            if (pos < 0)
                continue;
            const QString token = text.mid(pos, perioden[k].laenge);
            bool ok = false;
            const int nn = token.mid(praefix.size(), 2).toInt(&ok);
            if (!ok || token.mid(praefix.size(), 2).size() != 2)
                continue;
            int mm = 0;
            if (k == 0) {
                const QString zwei = token.mid(praefix.size() + 3, 2);
                mm = zwei.toInt(&ok);
                if (!ok || zwei.size() != 2)
                    continue;
            }
            // nn counts years for the two year tokens from index 3 on, otherwise months; 00 stands
            // for the month of datum itself.
            const int schritt = (k >= 3) ? nn * 12 : nn;
            const QDate b = nn > 0 ? monatsanfang.addMonths(schritt) : monatsanfang;
            QString ersatz;
            switch (k) {
            case 0:
                // From 15.05.2024, nn 01 and mm 03 give the start 01.06.2024; three months on is
                // 01.09.2024, less one day 31.08.2024, printed as "01.06.2024 - 31.08.2024".
                ersatz = DatumFormatieren(QStringLiteral("dd.mm.yyyy"), b) + QStringLiteral(" - ")
                    + DatumFormatieren(QStringLiteral("dd.mm.yyyy"), b.addMonths(mm).addDays(-1));
                break;
            case 1:
                ersatz = DatumFormatieren(QStringLiteral("mmmm"), b);
                break;
            case 2:
                ersatz = DatumFormatieren(QStringLiteral("mm"), b);
                break;
            case 3:
                ersatz = DatumFormatieren(QStringLiteral("yyyy"), b);
                break;
            default:
                ersatz = DatumFormatieren(QStringLiteral("yy"), b);
                break;
            }
            const QString vorher = text;
            text.replace(token, ersatz, Qt::CaseInsensitive);
            geaendert = geaendert || text != vorher;
        }
    }
    return text;
}

// fehler is written only when a block cannot be read, and the input is then returned unchanged. On
// success it keeps what the caller passed in, and after an exception only the returned error text
// shows the failure.
QString DokumentTextAufloesen(const QString& eingabe, int kundenart,
    const std::function<QVariant(const QString&)>& feld, const QString& waehrungsformat, const QDate& heute,
    TVorgangsMeldung& fehler)
{
    try {
        const bool rtf = istRtfText(eingabe);
        auto t = [&](const QString& name) { return alsText(feld(name)); };

        // the addressee: the partner for a private person, else the contact when named
        QString anrede, titel, vorname, nachname;
        // The four values go into the "<M_CONTACT_...>" tokens in both cases, so one text serves
        // private persons and firms. For a firm without a contact surname they stay empty.
        if (kundenart == 1) {
            anrede = t(QStringLiteral("M_ADDRESS"));
            titel = t(QStringLiteral("M_TITLE"));
            vorname = t(QStringLiteral("M_NAME2"));
            nachname = t(QStringLiteral("M_NAME1"));
        } else if (!t(QStringLiteral("M_CONTACT_NAME1")).isEmpty()) {
            anrede = t(QStringLiteral("M_CONTACT_ADDRESS"));
            titel = t(QStringLiteral("M_CONTACT_TITLE"));
            vorname = t(QStringLiteral("M_CONTACT_NAME2"));
            nachname = t(QStringLiteral("M_CONTACT_NAME1"));
        }
        // An amount that is null prints as nothing, not as a formatted zero.
        auto betrag = [&](const QString& name) {
            const QVariant v = feld(name);
            return v.isNull() ? QString() : rtl::FormatFloat(waehrungsformat, v.toDouble());
        };
        auto datum = [&](const QString& name) {
            const QVariant v = feld(name);
            return v.isNull() ? QString() : rtl::DateToStr(v.toDate());
        };

        std::vector<std::pair<QString, QString>> variablen {
            { QStringLiteral("<M_ID>"), t(QStringLiteral("M_ID")) },
            { QStringLiteral("<M_LETTERADDRESS>"), t(QStringLiteral("M_LETTERADDRESS")) },
            { QStringLiteral("<M_CONTACT_ADDRESS>"), anrede },
            { QStringLiteral("<M_CONTACT_TITLE>"), titel },
            { QStringLiteral("<M_CONTACT_NAME2>"), vorname },
            { QStringLiteral("<M_CONTACT_NAME1>"), nachname },
            { QStringLiteral("<M_TOTALGROSS>"), betrag(QStringLiteral("M_TOTALGROSS")) },
            { QStringLiteral("<M_TOTALNET>"), betrag(QStringLiteral("M_TOTALNET")) },
            { QStringLiteral("<M_DATE>"), datum(QStringLiteral("M_DATE")) },
            { QStringLiteral("<TODAY>"), rtl::DateToStr(heute) },
        };
        for (const char* name : { "M_COUNTRYC", "M_VATID", "M_EMPLOYEE_ADDRESS", "M_EMPLOYEE_TITLE", "M_EMPLOYEE_NAME2",
                 "M_EMPLOYEE_NAME1", "M_DEBITORNO", "M_CUSTNO", "M_PHONE1", "M_FAX", "M_EMAIL" })
            variablen.emplace_back(QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>'), t(QLatin1String(name)));
        // no fill writes the contact's own numbers
        for (const char* name :
            { "M_CONTACT_PHONE1", "M_CONTACT_PHONE2", "M_CONTACT_FAX", "M_CONTACT_MOBIL", "M_CONTACT_EMAIL" })
            variablen.emplace_back(QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>'), QString());
        for (const char* name : { "M_CUSTACCNAME", "M_CUSTACCNO", "M_BANKCODE", "M_BANKNAME" })
            variablen.emplace_back(QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>'), t(QLatin1String(name)));
        // Masking has to come before the blocks are evaluated, because a then or else part can put
        // a variable's value straight into the RTF text.
        if (rtf) {
            for (auto& v : variablen)
                v.second = rtfMaskieren(v.second);
        }

        const Variablenleser leser = [&](const QString& token) -> std::optional<QString> {
            for (const auto& v : variablen) {
                if (v.first == token)
                    return v.second;
            }
            return std::nullopt;
        };
        QString text = eingabe;
        // Blocks must be resolved before the plain replacement. Otherwise "<M_ID> = 5" would
        // already read "5 = 5", no left variable would be found, and the condition would fail.
        if (!BloeckeAufloesen(text, leser)) {
            fehler = { TVorgangsMeldung::Art::Fehler, QStringLiteral("Fehlerhafte Daten..."),
                funktionOffen + QStringLiteral("\n\r\n\r") + QStringLiteral("Überprüfen Sie die Textdefinition.") };
            return eingabe;
        }
        for (const auto& v : variablen)
            text.replace(v.first, v.second);
        return text;
    } catch (...) {
        return fehlerText;
    }
}

} // namespace textvariablen

using textvariablen::trimmen;

// Fills the address template and returns the non-empty lines, each ended by a line break, the last
// one included. For a private person name1 is the surname and name2 the first name; for a firm
// they fill "<FIRMENNAME>" and "<FIRMENANREDE>".
QString AnschriftFormatieren(int kundenart, const QString& vorlage, const QString& anrede, const QString& titel,
    const QString& name1, const QString& name2, const QString& name3, const QString& strasse, const QString& land,
    const QString& plz, const QString& ort, const QString& apAnrede, const QString& apTitel, const QString& apNachname,
    const QString& apVorname)
{
    try {
        const bool privat = kundenart == 1;
        QString pAnrede, pTitel, pVorname, pNachname;
        if (privat) {
            pAnrede = anrede;
            pTitel = titel;
            pVorname = name2;
            pNachname = name1;
        } else if (!apNachname.isEmpty()) {
            // a contact without surname is not addressed
            pAnrede = apAnrede;
            pTitel = apTitel;
            pVorname = apVorname;
            pNachname = apNachname;
        }
        // Applies only when the surname is the sole thing known about the person; with no surname
        // either, the tokens stay empty.
        if (pAnrede.isEmpty() && pTitel.isEmpty() && pVorname.isEmpty() && !pNachname.isEmpty())
            pAnrede = QStringLiteral("Frau oder Herr");
        QString landLang;
        // The country name is looked up only if the template prints it.
        if (vorlage.contains(QLatin1String("<LAND_LANG>")) && DataModuleMain) {
            DataModuleMain->HoleLaenderBezeichnung(land, landLang);
            landLang = landLang.toUpper();
        }
        // With an empty land both "<LAND>" and "<LAND_MANDANT>" are empty, so a block comparing
        // the two finds them equal, just as for an address that carries the firm's own code.
        const std::pair<QString, QString> variablen[] = {
            { QStringLiteral("<AP_ANREDE>"), pAnrede },
            { QStringLiteral("<AP_TITEL>"), pTitel },
            { QStringLiteral("<AP_VORNAME>"), pVorname },
            { QStringLiteral("<AP_NACHNAME>"), pNachname },
            { QStringLiteral("<FIRMENANREDE>"), privat ? QString() : name2 },
            { QStringLiteral("<FIRMENNAME>"), privat ? QString() : name1 },
            { QStringLiteral("<NAMENSZUSATZ>"), privat ? QString() : name3 },
            { QStringLiteral("<STRASSE>"), strasse },
            { QStringLiteral("<LAND>"), land },
            { QStringLiteral("<LAND_LANG>"), landLang },
            // an address without a country code lies in the firm's own country
            { QStringLiteral("<LAND_MANDANT>"), land.isEmpty() ? QString() : MandantLaenderKennung },
            { QStringLiteral("<PLZ>"), plz },
            { QStringLiteral("<ORT>"), ort },
            { QStringLiteral("<ORTG>"), ort.toUpper() },
        };
        const textvariablen::Variablenleser leser = [&](const QString& token) -> std::optional<QString> {
            for (const auto& v : variablen) {
                if (v.first == token)
                    return v.second;
            }
            return std::nullopt;
        };
        QString text = vorlage;
        if (!textvariablen::BloeckeAufloesen(text, leser))
            return textvariablen::fehlerAnschrift + QStringLiteral("\r\n") + textvariablen::funktionOffen;
        for (const auto& v : variablen)
            text.replace(v.first, v.second);
        text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));

        QString ergebnis;
        // The pair comes first in the pattern so that "\r\n" counts as one line break and not as
        // two.
        static const QRegularExpression zeilenende(QStringLiteral("\r\n|\r|\n"));
        for (const QString& roh : text.split(zeilenende)) {
            QString zeile = trimmen(roh);
            // Lines whose variables were all empty drop out here, so the address closes up without
            // gaps.
            if (zeile.isEmpty())
                continue;
            // Has to follow the trimming and the empty test: a line holding only "<LEER>" survives
            // as an intended blank line, whereas a plain space would have been removed.
            zeile.replace(QStringLiteral("<LEER>"), QStringLiteral(" "));
            ergebnis += zeile + QStringLiteral("\r\n");
        }
        return ergebnis;
    } catch (...) {
        return textvariablen::fehlerAnschrift;
    }
}

// Same result as AnschriftFormatieren, with the template read from the data module on each call.
// An exception while reading it becomes the same error text that the formatting itself returns.
QString AnschriftFormatierenNachVorlage(int kundenart, const QString& anrede, const QString& titel,
    const QString& name1, const QString& name2, const QString& name3, const QString& strasse, const QString& land,
    const QString& plz, const QString& ort, const QString& apAnrede, const QString& apTitel, const QString& apNachname,
    const QString& apVorname)
{
    QString vorlage;
    try {
        DataModuleMain->HoleAnschriftVorlage(vorlage);
    } catch (...) {
        return textvariablen::fehlerAnschrift;
    }
    return AnschriftFormatieren(kundenart, vorlage, anrede, titel, name1, name2, name3, strasse, land, plz, ort,
        apAnrede, apTitel, apNachname, apVorname);
}

// A named contact takes precedence over the partner with salutation, title and name together; the
// two are not mixed. Languages other than "D" give an empty string.
QString deFormatLetterAddress(const QString& anrede, const QString& titel, const QString& name, const QString& apAnrede,
    const QString& apTitel, const QString& apName, const QString& sprache)
{
    if (sprache != QLatin1String("D"))
        return {};
    const bool kontakt = !apName.isEmpty();
    const QString& wort = kontakt ? apAnrede : anrede;
    const QString& t = kontakt ? apTitel : titel;
    const QString& n = kontakt ? apName : name;
    QString ergebnis;
    // Only these two exact words lead to a personal salutation, such as "Sehr geehrte Frau Dr.
    // Müller,". With another word or none the general form below is used, even if a name is known.
    if (wort == QLatin1String("Herr") || wort == QLatin1String("Frau")) {
        ergebnis = wort == QLatin1String("Herr") ? QStringLiteral("Sehr geehrter Herr ")
                                                 : QStringLiteral("Sehr geehrte ") + wort + QLatin1Char(' ');
        if (!t.isEmpty())
            ergebnis += t + QLatin1Char(' ');
        ergebnis += n + QLatin1Char(',');
    }
    if (ergebnis.isEmpty())
        ergebnis = QStringLiteral("Sehr geehrte Damen und Herren,");
    return ergebnis;
}
