/*
 * Converts between the codec's paragraphs and runs and Qt's blocks and fragments. The document's
 * own font and size are the baseline in both directions: a run that leaves them blank gets them on
 * the way in, and a run that matches them is left blank on the way out. rtfLesen() and
 * rtfSchreiben() only put the codec in front of or behind these conversions.
 */
#include "platform/report/richtext/RtfConverter.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace report {

namespace {

Qt::Alignment ausrichtung(rtl::RtfAusrichtung a)
{
    switch (a) {
    case rtl::RtfAusrichtung::Mitte:
        return Qt::AlignHCenter;
    case rtl::RtfAusrichtung::Rechts:
        return Qt::AlignRight;
    case rtl::RtfAusrichtung::Blocksatz:
        return Qt::AlignJustify;
    case rtl::RtfAusrichtung::Links:
        break;
    }
    return Qt::AlignLeft;
}

rtl::RtfAusrichtung ausrichtung(Qt::Alignment a)
{
    // Qt's alignment is a set of flags that may also hold vertical bits, so single bits are tested
    // instead of comparing the whole value. Without a matching bit the paragraph counts as
    // left-aligned.
    if (a & Qt::AlignHCenter)
        return rtl::RtfAusrichtung::Mitte;
    if (a & Qt::AlignJustify)
        return rtl::RtfAusrichtung::Blocksatz;
    if (a & Qt::AlignRight)
        return rtl::RtfAusrichtung::Rechts;
    return rtl::RtfAusrichtung::Links;
}

QTextCharFormat zeichenformat(const rtl::RtfZeichenformat& f, const rtl::RtfDokument& d)
{
    QTextCharFormat c;
    c.setFontFamilies({ f.schrift.isEmpty() ? d.schrift : f.schrift });
    // Sizes count in half points, 23 being 11.5 pt; 0 means the document's size.
    c.setFontPointSize(f.halbePunkte > 0 ? f.halbePunkte / 2.0 : double(d.groesse));
    c.setFontWeight(f.fett ? QFont::Bold : QFont::Normal);
    c.setFontItalic(f.kursiv);
    c.setFontUnderline(f.unterstrichen);
    // Without its own colour a run gets no foreground at all, which keeps it distinct from
    // explicit black when it is read back.
    if (f.farbig)
        c.setForeground(QColor(QRgb(f.farbe)));
    return c;
}

rtl::RtfZeichenformat zeichenformat(const QTextCharFormat& c, const rtl::RtfDokument& d)
{
    rtl::RtfZeichenformat f;
    f.fett = c.fontWeight() >= QFont::Bold;
    f.kursiv = c.fontItalic();
    f.unterstrichen = c.fontUnderline();
    if (c.hasProperty(QTextFormat::ForegroundBrush) && c.foreground().style() != Qt::NoBrush) {
        f.farbig = true;
        // Drops the alpha byte; the way back through QColor(QRgb) makes the colour opaque again.
        f.farbe = c.foreground().color().rgb() & 0xFFFFFF;
    }
    const QStringList familien = c.fontFamilies().toStringList();
    const QString schrift = familien.isEmpty() ? QString() : familien.front();
    // An empty name stands for the document's font, both for a matching family and for a format
    // that names none.
    if (schrift != d.schrift)
        f.schrift = schrift;
    if (c.hasProperty(QTextFormat::FontPointSize)) {
        // Rounded to whole half points: 11.5 pt gives 23. In a 10 pt document a run of 20 stays
        // unset.
        const int halbe = int(std::lround(c.fontPointSize() * 2));
        if (halbe != d.groesse * 2)
            f.halbePunkte = halbe;
    }
    return f;
}

} // namespace

void RtfConverter::inDokument(const rtl::RtfDokument& rtf, QTextDocument& ziel)
{
    ziel.clear();
    ziel.setDefaultFont(QFont(rtf.schrift, rtf.groesse));
    QList<rtl::RtfAbsatz> absaetze = rtf.formatiert;
    // Without formatted paragraphs the plain ones are used, each as a single unformatted run; an
    // empty one gets no run but still makes a paragraph.
    if (absaetze.isEmpty())
        for (const QString& t : rtf.absaetze) {
            rtl::RtfAbsatz a;
            if (!t.isEmpty())
                a.laeufe = { { t, {} } };
            absaetze << a;
        }
    QTextCursor cursor(&ziel);
    QTextList* liste = nullptr;
    rtl::RtfListe listenArt = rtl::RtfListe::Keine;
    for (qsizetype i = 0; i < absaetze.size(); ++i) {
        const rtl::RtfAbsatz& a = absaetze.at(i);
        QTextBlockFormat b;
        b.setAlignment(ausrichtung(a.ausrichtung));
        // 20 twips make one point, so 567 twips become 28.35; ausDokument() multiplies by 20 and
        // rounds to get 567 back.
        b.setLeftMargin(a.einzugTwips / 20.0);
        // A cleared document already holds one empty block. The first paragraph takes it over,
        // otherwise the text would begin with a blank line.
        if (i == 0)
            cursor.setBlockFormat(b);
        else
            cursor.insertBlock(b);
        // Gives a paragraph without runs the document's font too.
        cursor.setBlockCharFormat(zeichenformat(rtl::RtfZeichenformat(), rtf));
        if (a.liste == rtl::RtfListe::Keine) {
            // Ends the list, so that numbering after an ordinary paragraph starts anew.
            // Neighbouring paragraphs of the same kind join one list; a change of kind also starts
            // a new one.
            liste = nullptr;
        } else if (liste && listenArt == a.liste) {
            liste->add(cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(a.liste == rtl::RtfListe::Punkte ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
            liste = cursor.createList(lf);
        }
        listenArt = a.liste;
        for (const rtl::RtfLauf& l : a.laeufe)
            cursor.insertText(l.text, zeichenformat(l.format, rtf));
    }
}

rtl::RtfDokument RtfConverter::ausDokument(const QTextDocument& quelle)
{
    rtl::RtfDokument d;
    const QFont standard = quelle.defaultFont();
    d.schrift = standard.family();
    // pointSize() is -1 for a font set in pixels; 10 then serves as the size.
    d.groesse = standard.pointSize() > 0 ? standard.pointSize() : 10;
    for (QTextBlock b = quelle.begin(); b.isValid(); b = b.next()) {
        rtl::RtfAbsatz a;
        const QTextBlockFormat bf = b.blockFormat();
        a.ausrichtung = ausrichtung(bf.alignment());
        a.einzugTwips = int(std::lround(bf.leftMargin() * 20));
        if (const QTextList* l = b.textList()) {
            const auto stil = l->format().style();
            // The three bullet shapes all become Punkte and come back as discs; the other styles,
            // letters and Roman numerals included, become Nummern.
            a.liste = stil == QTextListFormat::ListDisc || stil == QTextListFormat::ListCircle
                    || stil == QTextListFormat::ListSquare
                ? rtl::RtfListe::Punkte
                : rtl::RtfListe::Nummern;
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            const rtl::RtfZeichenformat format = zeichenformat(f.charFormat(), d);
            // fragments of one format make one run, so that a placeholder stays whole
            if (!a.laeufe.isEmpty() && a.laeufe.back().format == format)
                a.laeufe.back().text += f.text();
            else
                a.laeufe.append({ f.text(), format });
        }
        // Both lists grow together, so index i names the same paragraph in each.
        d.absaetze << b.text();
        d.formatiert << a;
    }
    return d;
}

void RtfConverter::rtfLesen(const QByteArray& daten, QTextDocument& ziel)
{
    inDokument(rtl::rtfLesenMitFormat(daten), ziel);
}

QByteArray RtfConverter::rtfSchreiben(const QTextDocument& quelle)
{
    return rtl::rtfSchreiben(ausDokument(quelle));
}

} // namespace report
