/*
 * Converts memo text between RTF, Windows-1252 bytes and a document of paragraphs. Reading goes
 * through the bytes once: groups push and pop a state, control words change that state or the
 * current paragraph, and characters go both to the plain paragraph text and to runs of equal
 * format. Writing first gathers the fonts and colours of the runs, since their tables stand ahead
 * of the text and the runs refer to them by number. The writer takes the formatted paragraphs when
 * there are any and the plain ones otherwise, so after reading with formats a change to the plain
 * paragraphs alone does not reach the output.
 */
#include "platform/rtl/Rtf.h"

#include "platform/rtl/Cp1252.h"

#include <vector>

namespace rtl {

QString RtfAbsatz::text() const
{
    QString t;
    for (const RtfLauf& l : laeufe)
        t += l.text;
    return t;
}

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
    // The pair is replaced first; the other way round each \r\n would turn into two breaks with an
    // empty paragraph between them. An empty text still gives one empty paragraph.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace('\r', '\n');
    d.absaetze = t.split('\n');
    return d;
}

bool istRtf(const QByteArray& daten)
{
    return daten.trimmed().startsWith("{\\rtf");
}

QByteArray memoBytes(const QVariant& wert)
{
    // Bytes pass unchanged and other values are encoded as Windows-1252 text, so that RTF held in
    // a string goes through the same byte reader.
    return wert.typeId() == QMetaType::QByteArray ? wert.toByteArray() : toCp1252(wert.toString());
}

QString memoText(const QVariant& wert)
{
    const QByteArray daten = memoBytes(wert);
    if (istRtf(daten))
        return rtfLesen(daten).text();
    // A string that is not RTF is returned as it came and not from daten, so that its characters
    // do not take the way through the code page.
    return wert.typeId() == QMetaType::QByteArray ? fromCp1252(daten) : wert.toString();
}

namespace {

// the destinations whose text is not part of the document's text
bool versteckteGruppe(const QByteArray& wort)
{
    static const char* const namen[] = {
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
    // Whole words are compared, case included. pntext and listtext hold the bullet or number
    // written out as text; skipping them keeps it out of the paragraph.
    for (const char* n : namen)
        if (wort == n)
            return true;
    return false;
}

// What belongs to one brace group. A copy is pushed at "{" and dropped at "}", so inner groups
// inherit the settings, and a format or a hidden mark set inside a group ends with it.
struct Zustand
{
    bool versteckt = false; // text of this group is skipped
    bool schriftTabelle = false;
    bool farbTabelle = false;
    RtfZeichenformat format;
    int ueberspringen = 1; // \ucN: characters after \u to skip
};

class Leser
{
public:
    explicit Leser(const QByteArray& d)
        : d_(d)
    {
    }

    // The paragraph in progress is kept twice, as absatz and as the runs of aktuell. zeichen fills
    // both and absatzEnde closes both, so absaetze and formatiert stay in step. Input that breaks
    // off early raises no error: what was read up to there is returned.
    RtfDokument lesen()
    {
        // One state stands outside all groups and "}" never removes the last one, so stapel.back()
        // is valid even after surplus closing braces.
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
        // Tells an empty document, which gets one empty paragraph at the end, from one that ended
        // with \par, which gets no further one.
        bool textGesehen = false;
        struct Schrift
        {
            int nummer;
            QString name;
        };
        std::vector<Schrift> schriften;
        struct Farbe
        {
            bool gesetzt = false;
            int r = 0, g = 0, b = 0;
        };
        std::vector<Farbe> farben;
        Farbe farbe;
        RtfAbsatz aktuell;
        auto schriftNachNummer = [&](int nummer) {
            for (const Schrift& s : schriften)
                if (s.nummer == nummer)
                    return s.name;
            return QString();
        };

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
            if (z.versteckt || z.farbTabelle)
                return;
            absatz += c;
            if (aktuell.laeufe.isEmpty() || aktuell.laeufe.back().format != z.format)
                aktuell.laeufe.append({ QString(), z.format });
            aktuell.laeufe.back().text += c;
            textGesehen = true;
        };
        auto absatzEnde = [&] {
            if (stapel.back().versteckt || stapel.back().schriftTabelle)
                return;
            doc.absaetze << absatz;
            absatz.clear();
            doc.formatiert << aktuell;
            // Only the runs are cleared; alignment, indent and list kind carry over to the next
            // paragraph until \pard resets them.
            aktuell.laeufe.clear();
            textGesehen = true;
        };

        QByteArray bytes; // \'xx bytes collected until the next other token
        // Has to run before a token changes the group or the format, otherwise the collected
        // characters would take on the state that follows them.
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
            // Line ends only break up the RTF source and are no text; a paragraph ends through a
            // control word or a backslash before the line end.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                bytesAusgeben();
                if (stapel.back().farbTabelle) {
                    // The position in farben is the number that \cf uses. In "\colortbl
                    // ;\red255\green0\blue0;" the first ";" stores an unset entry 0 and the second
                    // stores red as entry 1.
                    if (c == ';') {
                        farben.push_back(farbe);
                        farbe = Farbe();
                    }
                    ++i;
                    continue;
                }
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
                    // Hides the group whatever its word is. fonttbl, colortbl and the pn list
                    // words still take effect, because they are tested before the hidden check.
                    stapel.back().versteckt = true;
                    break;
                // Of a backslash followed by CR LF the CR ends the paragraph here, and the LF is
                // then skipped as a plain line end.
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
            // The order of the tests matters. Words inside the font and colour tables are caught
            // first, so that an \f there opens an entry and does not change the font of the text.
            // The list words come before the hidden check, because they stand in {\*\pn ...}
            // groups.
            if (wort == "fonttbl") {
                zst.schriftTabelle = true;
            } else if (zst.schriftTabelle) {
                if (wort == "f" && hatZahl) {
                    fontTabelleNummer = zahl;
                    fontTabelleName.clear();
                }
                // family, charset and pitch words carry no text
            } else if (wort == "colortbl") {
                zst.farbTabelle = true;
            } else if (zst.farbTabelle) {
                if (wort == "red" && hatZahl)
                    farbe.r = zahl, farbe.gesetzt = true;
                else if (wort == "green" && hatZahl)
                    farbe.g = zahl, farbe.gesetzt = true;
                else if (wort == "blue" && hatZahl)
                    farbe.b = zahl, farbe.gesetzt = true;
            } else if (wort == "pnlvlblt") {
                aktuell.liste = RtfListe::Punkte;
            } else if (wort == "pnlvlbody" || wort == "pndec") {
                if (aktuell.liste != RtfListe::Punkte)
                    aktuell.liste = RtfListe::Nummern;
            } else if (versteckteGruppe(wort)) {
                zst.versteckt = true;
            } else if (wort == "deff" && hatZahl) {
                standardSchrift = zahl;
            } else if (zst.versteckt) {
                // nothing of hidden groups
            } else if (wort == "par" || wort == "line" || wort == "sect" || wort == "page") {
                absatzEnde();
            } else if (wort == "pard") {
                // \pard resets the settings of the paragraph but not its text: without keeping the
                // runs, formatiert would lose characters that absatz still has.
                const QList<RtfLauf> laeufe = aktuell.laeufe;
                aktuell = RtfAbsatz();
                aktuell.laeufe = laeufe;
            } else if (wort == "ql") {
                aktuell.ausrichtung = RtfAusrichtung::Links;
            } else if (wort == "qc") {
                aktuell.ausrichtung = RtfAusrichtung::Mitte;
            } else if (wort == "qr") {
                aktuell.ausrichtung = RtfAusrichtung::Rechts;
            } else if (wort == "qj") {
                aktuell.ausrichtung = RtfAusrichtung::Blocksatz;
            } else if (wort == "li" && hatZahl) {
                aktuell.einzugTwips = zahl;
            } else if (wort == "ls" && hatZahl) {
                // The list table that \ls refers to is skipped as hidden, so the kind of list is
                // not known here; bullets are assumed unless pn words have already set a kind.
                if (aktuell.liste == RtfListe::Keine)
                    aktuell.liste = RtfListe::Punkte;
            } else if (wort == "plain") {
                zst.format = RtfZeichenformat();
            } else if (wort == "b") {
                zst.format.fett = !hatZahl || zahl != 0;
            } else if (wort == "i") {
                zst.format.kursiv = !hatZahl || zahl != 0;
            } else if (wort == "ul") {
                zst.format.unterstrichen = !hatZahl || zahl != 0;
            } else if (wort == "ulnone") {
                zst.format.unterstrichen = false;
            } else if (wort == "cf" && hatZahl) {
                // Entry 0, numbers beyond the table and unset entries mean no colour of the run's
                // own. Other colours are packed as 0xRRGGBB: 255, 128, 0 gives 0xFF8000.
                const bool da = zahl > 0 && zahl < int(farben.size()) && farben[size_t(zahl)].gesetzt;
                zst.format.farbig = da;
                zst.format.farbe = da
                    ? quint32(farben[size_t(zahl)].r << 16 | farben[size_t(zahl)].g << 8 | farben[size_t(zahl)].b)
                    : 0;
            } else if (wort == "tab") {
                zeichen('\t');
            } else if (wort == "u" && hatZahl) {
                // RTF writes the code unit as a signed 16-bit number: -4051 stands for 61485
                // (0xF02D). The skip count is set after this call, as zeichen would otherwise
                // count off this very character.
                zeichen(QChar(char16_t(zahl < 0 ? zahl + 65536 : zahl)));
                nochUeberspringen = zst.ueberspringen;
            } else if (wort == "uc" && hatZahl) {
                zst.ueberspringen = zahl;
            } else if (wort == "fs" && hatZahl) {
                zst.format.halbePunkte = zahl;
                // The first \fs of the visible text gives the document's size in whole points:
                // \fs24 gives 12, \fs21 gives 10 while the run keeps its 21 half points.
                if (!groesseGesetzt) {
                    doc.groesse = zahl / 2;
                    groesseGesetzt = true;
                }
            } else if (wort == "f" && hatZahl) {
                zst.format.schrift = schriftNachNummer(zahl);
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
        if (!absatz.isEmpty() || !textGesehen) {
            doc.absaetze << absatz;
            doc.formatiert << aktuell;
        }

        // The document's font is the first \f met in the text, else the one of \deff. When that
        // number has no named entry, the first font of the table is taken.
        const int gesucht = schriftNummer >= 0 ? schriftNummer : standardSchrift;
        for (const Schrift& s : schriften)
            if (s.nummer == gesucht)
                schriftName = s.name;
        if (schriftName.isEmpty() && !schriften.empty())
            schriftName = schriften.front().name;
        if (!schriftName.isEmpty())
            doc.schrift = schriftName;
        // the document's font and size stand for themselves in the runs
        for (RtfAbsatz& a : doc.formatiert)
            for (RtfLauf& l : a.laeufe) {
                // A cleared font or size means "as the document", and rtfSchreiben reads it so; a
                // later change of the document's schrift or groesse therefore reaches these runs.
                if (l.format.schrift == doc.schrift)
                    l.format.schrift.clear();
                if (l.format.halbePunkte == doc.groesse * 2)
                    l.format.halbePunkte = 0;
            }
        return doc;
    }

private:
    // A reference, not a copy: the bytes have to outlive the reader.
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
            // The space ends the control word; without it letters that follow in the text would be
            // read as part of the word.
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
    RtfDokument d = l.lesen();
    // Without the runs rtfSchreiben writes absaetze, so text that a caller changes there is what
    // gets stored.
    d.formatiert.clear();
    return d;
}

RtfDokument rtfLesenMitFormat(const QByteArray& daten)
{
    if (!istRtf(daten))
        return RtfDokument::ausText(fromCp1252(daten));
    Leser l(daten);
    return l.lesen();
}

QByteArray rtfSchreiben(const RtfDokument& dokument)
{
    // The index in this list is the \f number written. The document's font comes first and so is
    // 0, the number used by \deff0 and by runs with an empty schrift.
    QStringList schriften { dokument.schrift };
    QList<quint32> farben;
    for (const RtfAbsatz& a : dokument.formatiert)
        for (const RtfLauf& l : a.laeufe) {
            if (!l.format.schrift.isEmpty() && !schriften.contains(l.format.schrift))
                schriften << l.format.schrift;
            if (l.format.farbig && !farben.contains(l.format.farbe))
                farben << l.format.farbe;
        }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (qsizetype i = 0; i < schriften.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        textSchreiben(out, schriften.at(i));
        out += ";}";
    }
    out += "}\r\n";
    if (!farben.isEmpty()) {
        // The leading ";" makes an empty entry 0, so the gathered colours count from 1; hence the
        // + 1 where \cf is written.
        out += "{\\colortbl ;";
        for (quint32 f : farben)
            out += "\\red" + QByteArray::number(f >> 16 & 0xFF) + "\\green" + QByteArray::number(f >> 8 & 0xFF)
                + "\\blue" + QByteArray::number(f & 0xFF) + ';';
        out += "}\r\n";
    }
    if (!dokument.formatiert.isEmpty()) {
        // Leser takes this first \f0 and \fs for the document's font and size, so both survive a
        // round trip even when the first run has its own.
        out += "\\viewkind4\\uc1\\pard\\plain\\f0\\fs" + QByteArray::number(dokument.groesse * 2) + ' ';
        int nummer = 0;
        for (qsizetype i = 0; i < dokument.formatiert.size(); ++i) {
            const RtfAbsatz& a = dokument.formatiert.at(i);
            out += "\\pard";
            // Indexed by the numeric value of RtfAusrichtung, so the order here has to match the
            // enum: left, centre, right, justified.
            static const char* const ausrichtung[] = { "\\ql", "\\qc", "\\qr", "\\qj" };
            out += ausrichtung[int(a.ausrichtung)];
            if (a.einzugTwips != 0)
                out += "\\li" + QByteArray::number(a.einzugTwips);
            // Counts through neighbouring numbered paragraphs; a paragraph of another kind sets it
            // back to 0, so the next list starts at 1 again.
            nummer = a.liste == RtfListe::Nummern ? nummer + 1 : 0;
            // The mark is written as plain text in pntext and described in the pn group. Leser
            // skips the first and takes the kind of list from the second.
            if (a.liste == RtfListe::Punkte)
                out += "{\\pntext\\f0 \\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}";
            else if (a.liste == RtfListe::Nummern)
                out += "{\\pntext\\f0 " + QByteArray::number(nummer)
                    + ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent360\\pnstart1\\pndec{\\pntxta.}}";
            for (const RtfLauf& l : a.laeufe) {
                const RtfZeichenformat& f = l.format;
                // Each run is a group of its own that starts with \plain and states its whole
                // format, so nothing carries over from the run before. The indexOf calls find
                // their entry because the loop at the top gathered fonts and colours from the same
                // runs.
                out += "{\\plain\\f" + QByteArray::number(f.schrift.isEmpty() ? 0 : schriften.indexOf(f.schrift))
                    + "\\fs" + QByteArray::number(f.halbePunkte > 0 ? f.halbePunkte : dokument.groesse * 2);
                if (f.fett)
                    out += "\\b";
                if (f.kursiv)
                    out += "\\i";
                if (f.unterstrichen)
                    out += "\\ul";
                if (f.farbig)
                    out += "\\cf" + QByteArray::number(farben.indexOf(f.farbe) + 1);
                // Ends the last control word; without it a space at the start of the text would be
                // taken for the delimiter and lost.
                out += ' ';
                textSchreiben(out, l.text);
                out += '}';
            }
            // every paragraph ends with its mark, so that an empty last one is kept
            out += "\\par\r\n";
        }
        out += '}';
        return out;
    }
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
