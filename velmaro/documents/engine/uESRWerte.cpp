/*
 * Turns the slip settings, an invoice number and an amount into the grouped reference and the
 * coding line. Bild lays numbers out as digits of a given width and Modulo10 closes a digit string
 * with its check digit. WerteErmitteln joins the two, the reference first, because the coding line
 * repeats it without spaces; what is thrown on the way ends there as 255.
 */
#include "velmaro/documents/engine/uESRWerte.h"

#include "platform/rtl/Money.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"

#include <stdexcept>

namespace esr {

// The remainder carried from digit to digit picks the next table entry, so the order of the digits
// counts. For "12": 0 + 1 picks entry 1, which is 9; 9 + 2 = 11 picks entry 1 again, 9; the result
// is 10 - 9 = 1. An empty string gives 0.
int Modulo10(const QString& ziffern)
{
    static const int uebertrag[10] = { 0, 9, 4, 6, 8, 2, 7, 1, 3, 5 };
    int rest = 0;
    for (const QChar c : ziffern) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw std::invalid_argument("no decimal digit in the check-digit input");
        rest = uebertrag[(rest + (c.unicode() - '0')) % 10];
    }
    return (10 - rest) % 10;
}

QString Bild(qint64 zahl, const QString& bild)
{
    const bool negativ = zahl < 0;
    QString ziffern = QString::number(negativ ? -zahl : zahl);
    const qsizetype stellen = bild.count(QLatin1Char('0'));
    QString aus;
    if (ziffern.size() < stellen)
        ziffern = QString(stellen - ziffern.size(), QLatin1Char('0')) + ziffern;
    // Never negative after the padding above: 1234567 in "00 0000" has 7 digits for 6 positions,
    // so "1" goes in front and the result is "123 4567".
    qsizetype naechste = ziffern.size() - stellen; // the extra digits go in front
    aus = ziffern.left(naechste);
    for (const QChar c : bild) {
        if (c == QLatin1Char('0'))
            aus += ziffern[naechste++];
        else
            aus += c;
    }
    return negativ ? QLatin1Char('-') + aus : aus;
}

unsigned char WerteErmitteln(const TESREinstellungen& e, int rechnungsNr, QString& konto, double betrag,
    QString& referenz, QString& codierzeile, QString& kontoName, QString& bankName1, QString& bankName2)
{
    konto = e.Konto;
    const QString crlf = QStringLiteral("\r\n");
    kontoName = e.KontoNameZ1 + crlf + e.KontoNameZ2 + crlf + e.KontoNameZ3 + crlf + e.KontoNameZ4;
    bankName1 = e.BESRName1;
    bankName2 = e.BESRName2;
    try {
        const int pruef = Modulo10(
            Bild(e.BESRIndex, QStringLiteral("000000")) + Bild(rechnungsNr, QStringLiteral("00000000000000000000")));
        // The two pictures meet inside a group of five: index 123456 and invoice 789 give "12
        // 34560 00000 00000 00000 0789", and the check digit fills the last group.
        referenz = Bild(e.BESRIndex, QStringLiteral("00 0000"))
            + Bild(rechnungsNr, QStringLiteral("0 00000 00000 00000 0000")) + QString::number(pruef);

        // participant number "01-12345-6" -> "010123456"
        const QString& k = e.Konto;
        const qsizetype strich = k.indexOf(QLatin1Char('-'));
        const QString erster = strich < 0 ? k : k.left(strich);
        const QString rest = strich < 0 ? QString() : k.mid(strich + 1);
        if (rest.isEmpty())
            return 255;
        const qsizetype strich2 = rest.indexOf(QLatin1Char('-'));
        const QString zweiter = strich2 < 0 ? rest : rest.left(strich2);
        bool ok1 = false;
        bool ok2 = false;
        const int n1 = erster.toInt(&ok1);
        const int n2 = zweiter.toInt(&ok2);
        if (!ok1 || !ok2)
            return 255;
        const QString teilnehmer = Bild(n1, QStringLiteral("00")) + Bild(n2, QStringLiteral("000000")) + rest.right(1);

        // an amount the slip cannot carry (ten digits of cents) gets no coding line
        const qint64 rappen = rtl::Money::fromAmount(betrag).toCents();
        if (rappen >= 10'000'000'000)
            return 255;
        // A negative amount gets a minus sign from Bild, which Modulo10 refuses, so it ends in 255
        // too. 12.50 with a BelegArt of "01" gives "010000001250" and the check digit 5.
        const QString kopf = e.BelegArt + Bild(rappen, QStringLiteral("0000000000"));
        codierzeile = kopf + QString::number(Modulo10(kopf)) + QLatin1Char('>')
            + QString(referenz).remove(QLatin1Char(' ')) + QStringLiteral("+ ") + teilnehmer + QLatin1Char('>');
        return 1;
    } catch (const std::exception&) {
        return 255;
    }
}

} // namespace esr
