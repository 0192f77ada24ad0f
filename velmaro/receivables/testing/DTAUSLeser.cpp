/*
 * Parses the fixed-position records of a DTAUS byte array into a Datei and checks them along the
 * way. Lesen walks the blocks in order: the A record, then pairs of blocks as C records, then the
 * E record whose count and sums must match what was added up. The Leser helper shares the result's
 * fehler list, so a bad field adds a line there and parsing goes on. Only a wrong total length or
 * a missing E record ends the parse early, with the fields read so far.
 */
#include "velmaro/receivables/testing/DTAUSLeser.h"

#include <QFile>

namespace dtaus_leser {

namespace {

constexpr int kBlock = 128;

// Holds references to the caller's bytes and error list, so it must not outlive either of them.
// Its methods can be const and still add errors, because the list is reached through a reference.
struct Leser
{
    const QByteArray& b;
    QStringList& fehler;

    // a text field as the file holds it (Windows ANSI), trailing blanks cut
    QString text(qsizetype von, int laenge) const { return QString::fromLatin1(b.mid(von, laenge)).trimmed(); }
    // a number field: digits only, whatever its width
    std::int64_t zahl(qsizetype von, int laenge, const char* feld) const
    {
        // Near the end of the data mid() returns fewer bytes than asked for. The size comparison
        // below turns such a short field into an error.
        const QByteArray z = b.mid(von, laenge);
        bool ok = z.size() == laenge;
        for (char c : z)
            ok = ok && c >= '0' && c <= '9';
        if (!ok) {
            fehler << QStringLiteral("%1 an Stelle %2 ist keine Zahl: \"%3\"")
                          .arg(QLatin1String(feld))
                          .arg(von)
                          .arg(QString::fromLatin1(z));
            return 0;
        }
        return z.toLongLong();
    }
    // Calls zahl only for its check and drops the number. The text is returned instead, so leading
    // zeros stay: "0000012345" is not shortened to 12345.
    QString ziffern(qsizetype von, int laenge, const char* feld) const
    {
        zahl(von, laenge, feld);
        return QString::fromLatin1(b.mid(von, laenge));
    }
};

} // namespace

Datei Lesen(const QByteArray& b)
{
    Datei d;
    const Leser l { b, d.fehler };
    // An A and an E record alone need 256 bytes. The direct b.at() access to the A record below
    // relies on this check.
    if (b.size() < 2 * kBlock || b.size() % kBlock != 0) {
        d.fehler << QStringLiteral("Die Länge %1 ist kein Vielfaches von 128 Bytes mit A- und E-Satz").arg(b.size());
        return d;
    }
    // A record
    if (l.zahl(0, 4, "Satzlänge A") != kBlock || b.at(4) != 'A')
        d.fehler << QStringLiteral("Der A-Satz beginnt nicht mit 0128A");
    d.kennzeichen = l.text(5, 2);
    d.blz = l.ziffern(7, 8, "BLZ des Auftraggebers");
    d.absender = l.text(23, 27);
    d.datum = l.ziffern(50, 6, "Erstellungsdatum");
    d.konto = l.ziffern(60, 10, "Konto des Auftraggebers");
    // C records up to the E record
    qsizetype p = kBlock;
    std::int64_t kontoSumme = 0, blzSumme = 0, euroSumme = 0;
    // The bounds test must come first, since b.at() requires an index inside the array.
    while (p + kBlock <= b.size() && b.at(p + 4) == 'C') {
        const std::int64_t laenge = l.zahl(p, 4, "Satzlänge C");
        const int erweiterungen = int(l.zahl(p + 185, 2, "Anzahl Erweiterungsteile"));
        if (laenge != 187 + 29 * erweiterungen)
            d.fehler << QStringLiteral("C-Satz an Stelle %1: Satzlänge %2 bei %3 Erweiterungsteilen")
                            .arg(p)
                            .arg(laenge)
                            .arg(erweiterungen);
        if (p + 2 * kBlock > b.size()) {
            d.fehler << QStringLiteral("C-Satz an Stelle %1 ist abgeschnitten").arg(p);
            // Leaving the loop here leads to the E check, which finds the 'C' and adds a second
            // error line.
            break;
        }
        CSatz c;
        c.blzErstbeteiligt = l.ziffern(p + 5, 8, "BLZ erstbeteiligt");
        c.blzZahler = l.ziffern(p + 13, 8, "BLZ des Zahlers");
        c.kontoZahler = l.ziffern(p + 21, 10, "Konto des Zahlers");
        c.textschluessel = l.ziffern(p + 44, 5, "Textschlüssel");
        c.blzAuftraggeber = l.ziffern(p + 61, 8, "BLZ des Auftraggebers (C)");
        c.kontoAuftraggeber = l.ziffern(p + 69, 10, "Konto des Auftraggebers (C)");
        c.euroCent = l.zahl(p + 79, 11, "Betrag in Euro");
        c.nameZahler = l.text(p + 93, 27);
        c.nameAuftraggeber = l.text(p + 128, 27);
        c.zweck1 = l.text(p + 155, 27);
        if (erweiterungen > 0) {
            if (b.mid(p + 187, 2) != "02")
                d.fehler << QStringLiteral("C-Satz an Stelle %1: Erweiterungsteil ohne Kennzeichen 02").arg(p);
            c.zweck2 = l.text(p + 189, 27);
        }
        if (c.blzAuftraggeber != d.blz || c.kontoAuftraggeber != d.konto)
            d.fehler << QStringLiteral("C-Satz an Stelle %1: Auftraggeber weicht vom A-Satz ab").arg(p);
        kontoSumme += c.kontoZahler.toLongLong();
        blzSumme += c.blzZahler.toLongLong();
        euroSumme += c.euroCent;
        d.zahlungen.append(c);
        p += 2 * kBlock;
    }
    // E record, the end of the file
    if (p + kBlock != b.size() || l.zahl(p, 4, "Satzlänge E") != kBlock || b.at(p + 4) != 'E') {
        // With one C record p is 384 here, and the E block must end exactly at byte 512.
        d.fehler << QStringLiteral("Kein E-Satz am Ende der Datei (Stelle %1)").arg(p);
        return d;
    }
    d.anzahl = l.zahl(p + 10, 7, "Anzahl C-Sätze");
    d.kontoSumme = l.zahl(p + 30, 17, "Summe der Kontonummern");
    d.blzSumme = l.zahl(p + 47, 17, "Summe der Bankleitzahlen");
    d.euroSumme = l.zahl(p + 64, 13, "Summe der Euro-Beträge");
    if (d.anzahl != d.zahlungen.size() || d.kontoSumme != kontoSumme || d.blzSumme != blzSumme
        || d.euroSumme != euroSumme)
        d.fehler << QStringLiteral("Der E-Satz passt nicht zu den C-Sätzen");
    return d;
}

Datei LesenDatei(const QString& pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly)) {
        Datei d;
        d.fehler << QStringLiteral("Die Datei %1 kann nicht gelesen werden").arg(pfad);
        return d;
    }
    return Lesen(f.readAll());
}

} // namespace dtaus_leser
