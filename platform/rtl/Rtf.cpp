#include "platform/rtl/Rtf.h"

#include "platform/rtl/Cp1252.h"

#include <vector>

namespace rtl {

QString RtfDokument::text() const
{
    return absaetze.join(QStringLiteral("\r\n"));
}

RtfDokument RtfDokument::ausText(const QString& text, const QString& schrift, int groesse)
{
    RtfDokument d;
    d.schrift = schrift;
    d.groesse = groesse;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace('\r', '\n');
    d.absaetze = t.split('\n');
    return d;
}

bool istRtf(const QByteArray& daten)
{
    return daten.trimmed().startsWith("{\\rtf");
}

namespace {

// the destinations whose text is not part of the document's text
bool versteckteGruppe(const QByteArray& wort)
{
    static const char* const namen[] = {
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "header",
        "footer",
        "headerl",
        "headerr",
        "headerf",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "field",
        "fldinst",
        "xmlnstbl",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "filetbl",
        "revtbl",
        "nonshppict",
        "shppict",
        "bkmkstart",
        "bkmkend",
        "pntext",
        "pntxta",
        "pntxtb",
        "listtext",
    };
    for (const char* n : namen)
        if (wort == n)
            return true;
    return false;
}

struct Zustand
{
    bool versteckt = false; // text of this group is skipped
    bool schriftTabelle = false;
    int ueberspringen = 1; // \ucN: characters after \u to skip
};

class Leser
{
public:
    explicit Leser(const QByteArray& d)
        : d_(d)
    {
    }

    RtfDokument lesen()
    {
        std::vector<Zustand> stapel(1);
        bool ersteSchriftGelesen = false;
        QString schriftName;
        int schriftNummer = -1;
        int standardSchrift = 0;
        QString fontTabelleName; // name of the entry being read
        int fontTabelleNummer = -1;
        bool groesseGesetzt = false;
        int nochUeberspringen = 0;
        RtfDokument doc;
        doc.absaetze.clear();
        QString absatz;
        bool textGesehen = false;
        struct Schrift
        {
            int nummer;
            QString name;
        };
        std::vector<Schrift> schriften;

        auto zeichen = [&](QChar c) {
            Zustand& z = stapel.back();
            if (nochUeberspringen > 0) {
                --nochUeberspringen;
                return;
            }
            if (z.schriftTabelle) {
                fontTabelleName += c;
                return;
            }
            if (z.versteckt)
                return;
            absatz += c;
            textGesehen = true;
        };
        auto absatzEnde = [&] {
            if (stapel.back().versteckt || stapel.back().schriftTabelle)
                return;
            doc.absaetze << absatz;
            absatz.clear();
            textGesehen = true;
        };

        QByteArray bytes; // \'xx bytes collected until the next other token
        auto bytesAusgeben = [&] {
            if (bytes.isEmpty())
                return;
            const QString s = fromCp1252(bytes);
            bytes.clear();
            for (QChar c : s)
                zeichen(c);
        };

        const qsizetype n = d_.size();
        qsizetype i = 0;
        while (i < n) {
            const char c = d_[i];
            if (c == '{') {
                bytesAusgeben();
                Zustand neu = stapel.back();
                stapel.push_back(neu);
                ++i;
                continue;
            }
            if (c == '}') {
                bytesAusgeben();
                if (stapel.back().schriftTabelle && fontTabelleNummer >= 0) {
                    QString name = fontTabelleName.trimmed();
                    if (name.endsWith(';'))
                        name.chop(1);
                    if (!name.isEmpty())
                        schriften.push_back({ fontTabelleNummer, name.trimmed() });
                    fontTabelleNummer = -1;
                    fontTabelleName.clear();
                }
                if (stapel.size() > 1)
                    stapel.pop_back();
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                bytesAusgeben();
                if (stapel.back().schriftTabelle && c == ';' && fontTabelleNummer >= 0) {
                    QString name = fontTabelleName.trimmed();
                    if (!name.isEmpty())
                        schriften.push_back({ fontTabelleNummer, name });
                    fontTabelleNummer = -1;
                    fontTabelleName.clear();
                    ++i;
                    continue;
                }
                zeichen(fromCp1252(QByteArray(1, c)).at(0));
                ++i;
                continue;
            }
            // a control word or symbol
            ++i;
            if (i >= n)
                break;
            const char s = d_[i];
            if (s == '\'') {
                if (i + 2 < n) {
                    bool ok = false;
                    const int b = d_.mid(i + 1, 2).toInt(&ok, 16);
                    if (ok) {
                        if (nochUeberspringen > 0)
                            --nochUeberspringen;
                        else
                            bytes.append(char(b));
                    }
                }
                i += 3;
                continue;
            }
            bytesAusgeben();
            if (!((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z'))) {
                ++i;
                switch (s) {
                case '\\':
                case '{':
                case '}':
                    zeichen(QChar(s));
                    break;
                case '~':
                    zeichen(QChar(0xA0));
                    break;
                case '_':
                    zeichen(QChar('-'));
                    break;
                case '*':
                    stapel.back().versteckt = true;
                    break;
                case '\r':
                case '\n':
                    absatzEnde();
                    break;
                default:
                    break; // \- optional hyphen and others: nothing to show
                }
                continue;
            }
            qsizetype a = i;
            while (i < n && ((d_[i] >= 'a' && d_[i] <= 'z') || (d_[i] >= 'A' && d_[i] <= 'Z')))
                ++i;
            const QByteArray wort = d_.mid(a, i - a);
            bool hatZahl = false;
            int zahl = 0;
            if (i < n && (d_[i] == '-' || (d_[i] >= '0' && d_[i] <= '9'))) {
                qsizetype z = i;
                ++i;
                while (i < n && d_[i] >= '0' && d_[i] <= '9')
                    ++i;
                zahl = d_.mid(z, i - z).toInt(&hatZahl);
            }
            if (i < n && d_[i] == ' ')
                ++i; // the delimiter belongs to the control word

            Zustand& zst = stapel.back();
            if (wort == "fonttbl") {
                zst.schriftTabelle = true;
            } else if (zst.schriftTabelle) {
                if (wort == "f" && hatZahl) {
                    fontTabelleNummer = zahl;
                    fontTabelleName.clear();
                }
                // family, charset and pitch words carry no text
            } else if (versteckteGruppe(wort)) {
                zst.versteckt = true;
            } else if (wort == "deff" && hatZahl) {
                standardSchrift = zahl;
            } else if (zst.versteckt) {
                // nothing of hidden groups
            } else if (wort == "par" || wort == "line" || wort == "sect" || wort == "page") {
                absatzEnde();
            } else if (wort == "tab") {
                zeichen('\t');
            } else if (wort == "u" && hatZahl) {
                zeichen(QChar(char16_t(zahl < 0 ? zahl + 65536 : zahl)));
                nochUeberspringen = zst.ueberspringen;
            } else if (wort == "uc" && hatZahl) {
                zst.ueberspringen = zahl;
            } else if (wort == "fs" && hatZahl) {
                if (!groesseGesetzt) {
                    doc.groesse = zahl / 2;
                    groesseGesetzt = true;
                }
            } else if (wort == "f" && hatZahl) {
                if (!ersteSchriftGelesen) {
                    schriftNummer = zahl;
                    ersteSchriftGelesen = true;
                }
            } else if (wort == "emdash") {
                zeichen(QChar(0x2014));
            } else if (wort == "endash") {
                zeichen(QChar(0x2013));
            } else if (wort == "lquote") {
                zeichen(QChar(0x2018));
            } else if (wort == "rquote") {
                zeichen(QChar(0x2019));
            } else if (wort == "ldblquote") {
                zeichen(QChar(0x201C));
            } else if (wort == "rdblquote") {
                zeichen(QChar(0x201D));
            } else if (wort == "bullet") {
                zeichen(QChar(0x2022));
            }
        }
        bytesAusgeben();
        // the last paragraph, unless the text ended with its paragraph mark
        if (!absatz.isEmpty() || !textGesehen)
            doc.absaetze << absatz;

        const int gesucht = schriftNummer >= 0 ? schriftNummer : standardSchrift;
        for (const Schrift& s : schriften)
            if (s.nummer == gesucht)
                schriftName = s.name;
        if (schriftName.isEmpty() && !schriften.empty())
            schriftName = schriften.front().name;
        if (!schriftName.isEmpty())
            doc.schrift = schriftName;
        return doc;
    }

private:
    const QByteArray& d_;
};

void textSchreiben(QByteArray& out, const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            // other control characters carry nothing
        } else {
            // \u for every reader that knows Unicode, the code page byte (or "?") for the others
            const int wert = u > 32767 ? int(u) - 65536 : int(u);
            out += "\\u" + QByteArray::number(wert);
            if (fitsCp1252(QString(c)))
                out += "\\'" + QByteArray::number(uchar(toCp1252(QString(c)).at(0)), 16).rightJustified(2, '0');
            else
                out += '?';
        }
    }
}

} // namespace

RtfDokument rtfLesen(const QByteArray& daten)
{
    if (!istRtf(daten))
        return RtfDokument::ausText(fromCp1252(daten));
    Leser l(daten);
    return l.lesen();
}

QByteArray rtfSchreiben(const RtfDokument& dokument)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 ";
    textSchreiben(out, dokument.schrift);
    out += ";}}\r\n";
    out += "\\viewkind4\\uc1\\pard\\plain\\f0\\fs" + QByteArray::number(dokument.groesse * 2) + ' ';
    for (qsizetype i = 0; i < dokument.absaetze.size(); ++i) {
        if (i > 0)
            out += "\\par\r\n";
        textSchreiben(out, dokument.absaetze.at(i));
    }
    out += "\r\n}";
    return out;
}

} // namespace rtl
