/*
 * Translates between the bytes of a chart-of-accounts file and lists of typed values. For reading,
 * KontenplanDateiZeilen decodes and splits the file and KontenplanZeileLesen turns one line into
 * values; KontenplanZeileSchreiben goes the other way. Both directions take the kind of each field
 * from KontenplanFeldArtVon, so they stay in step. The functions keep no state.
 */
#include "velmaro/dbadmin/uKontenplanDatei.h"

#include "platform/rtl/Cp1252.h"

#include <cmath>

namespace dbadmin {

KontenplanFeldArt KontenplanFeldArtVon(int feld)
{
    switch (feld) {
    case 1: // KIND
    case 2: // ACCOUNTTEXT
    case 5: // CATEGORY
        return KontenplanFeldArt::Text;
    case 8: // VATDEFAULT
    case 11: // NONREMOVABLEPERC
    case 13: // BEGINBALANCE
        return KontenplanFeldArt::Dezimal;
    // An index not listed above counts as an integer, even one outside the 25 columns.
    default:
        return KontenplanFeldArt::Ganzzahl;
    }
}

QStringList KontenplanDateiZeilen(const QByteArray& roh)
{
    // Bytes that are not valid UTF-8, such as a single 0xFC for "ü", show that the file is
    // Windows-1252. Plain ASCII reads the same either way.
    const QString text = rtl::isValidUtf8(roh) ? QString::fromUtf8(roh) : rtl::fromCp1252(roh);
    QStringList zeilen = text.split(u'\n');
    for (QString& z : zeilen)
        if (z.endsWith(u'\r'))
            z.chop(1);
    // A file ending in CR LF leaves an empty last entry after the split. Empty lines in the middle
    // stay, and KontenplanZeileLesen refuses them as having 1 field instead of 25.
    while (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast();
    return zeilen;
}

QStringList KontenplanZeileFelder(const QString& zeile)
{
    return zeile.split(u';');
}

bool KontenplanZeileLesen(const QString& zeile, QList<QVariant>& werte, QString& fehler)
{
    const QStringList felder = KontenplanZeileFelder(zeile);
    werte.clear();
    if (felder.size() != KontenplanDateiFelder) {
        fehler = QStringLiteral("Die Zeile hat %1 statt %2 Felder.").arg(felder.size()).arg(KontenplanDateiFelder);
        return false;
    }
    for (int i = 0; i < KontenplanDateiFelder; ++i) {
        const QString& f = felder.at(i);
        const KontenplanFeldArt art = KontenplanFeldArtVon(i);
        if (art == KontenplanFeldArt::Text) {
            werte << (f.isEmpty() ? QVariant() : QVariant(f));
            continue;
        }
        const QString zahl = f.trimmed();
        if (zahl.isEmpty()) {
            werte << QVariant();
            continue;
        }
        bool ok = false;
        if (art == KontenplanFeldArt::Ganzzahl) {
            const qlonglong n = zahl.toLongLong(&ok);
            if (ok)
                werte << QVariant(n);
        } else {
            // QString::toDouble reads "." whatever the locale; no thousands separators
            const double d = zahl.toDouble(&ok);
            ok = ok && std::isfinite(d) && !zahl.contains(u',');
            if (ok)
                werte << QVariant(d);
        }
        if (!ok) {
            fehler = QStringLiteral("Der Wert '%1' im Feld %2 (%3) ist keine gültige Zahl.")
                         .arg(f)
                         .arg(i + 1)
                         .arg(QString::fromLatin1(KontenplanDateiSpalten[size_t(i)]));
            // After a failure the caller gets an empty list, not the fields read so far.
            werte.clear();
            return false;
        }
    }
    return true;
}

QString KontenplanZahl(double wert)
{
    if (wert == 0)
        return QStringLiteral("0"); // no "-0"
    // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as "0.3".
    return QString::number(wert, 'g', 15);
}

bool KontenplanTextSchreibbar(const QString& text)
{
    // The format has no quoting, so a separator inside a text could not be told from a real one.
    return !text.contains(u';') && !text.contains(u'\r') && !text.contains(u'\n');
}

QByteArray KontenplanZeileSchreiben(const QList<QVariant>& werte)
{
    QStringList felder;
    for (int i = 0; i < KontenplanDateiFelder; ++i) {
        // A list that is too short is filled up with empty fields; values beyond the 25th are
        // ignored.
        const QVariant v = i < werte.size() ? werte.at(i) : QVariant();
        if (v.isNull() || !v.isValid()) {
            felder << QString();
            continue;
        }
        switch (KontenplanFeldArtVon(i)) {
        case KontenplanFeldArt::Text:
            felder << v.toString();
            break;
        case KontenplanFeldArt::Ganzzahl:
            felder << QString::number(v.toLongLong());
            break;
        case KontenplanFeldArt::Dezimal:
            felder << KontenplanZahl(v.toDouble());
            break;
        }
    }
    QByteArray zeile = rtl::toCp1252(felder.join(u';'));
    zeile += "\r\n";
    return zeile;
}

} // namespace dbadmin
