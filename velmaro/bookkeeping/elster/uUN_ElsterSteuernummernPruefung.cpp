/*
 * Turns a tax number as typed into the 13-digit federal number, writes that number back in the
 * notation of its state and checks it against an office. The check builds the number first, then
 * asks whether the state has a known check-digit method, and only then verifies the digit and
 * fills the display form. A built number is the four-digit office, a zero and the last eight
 * digits typed; the other functions pick their digits by position, so they depend on this layout.
 * The functions keep no state between calls.
 */
#include "velmaro/bookkeeping/elster/uUN_ElsterSteuernummernPruefung.h"

namespace elster {

// For office 9181 and "181/815/08155" the digits are 18181508155: the last eight are 81508155, the
// 181 in front matches the end of 9181, and the result is 9181081508155.
qint64 ErzeugeElsterSteuerNr(const QString& eingabe, int finanzamt)
{
    QString ziffern;
    for (QChar c : eingabe)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ziffern += c;
    if (ziffern.size() < 8)
        return 0;
    const int land = finanzamt / 100;
    if (land <= 0 || land > 99)
        return 0;
    bool ok = false;
    const qint64 bezirk = ziffern.right(8).toLongLong(&ok);
    if (!ok)
        return 0;
    const QString praefix = ziffern.left(ziffern.size() - 8);
    // eight digits alone carry no office part to compare
    if (!praefix.isEmpty()) {
        // A prefix of up to four digits is compared with as many digits from the end of the office
        // number; a longer one keeps its length and can never match.
        QString vergleich = QStringLiteral("%1").arg(finanzamt, 4);
        if (praefix.size() < vergleich.size())
            vergleich = vergleich.right(praefix.size());
        // Office 2613 gives 613 for a three-digit prefix, and this turns it into 013. A typed 613
        // is still accepted, as the change needs a leading zero in the input.
        if (land == 26 && praefix.size() == 3 && praefix.startsWith(QLatin1Char('0')))
            vergleich[0] = QLatin1Char('0');
        if (praefix != vergleich)
            return 0;
    }
    return qint64(finanzamt) * 1000000000LL + bezirk;
}

// The pieces leave out position 5, the zero between office and district: 9181081508155 becomes
// 181/815/08155.
QString ErzeugeAnzeigeSteuerNr(qint64 nummer)
{
    const QString z = QStringLiteral("%1").arg(nummer, 13, 10, QLatin1Char('0'));
    // pieces as (start, length) counted from 1
    auto t = [&z](int start, int laenge) { return z.mid(start - 1, laenge); };
    const QString slash = QStringLiteral("/"), leer = QStringLiteral(" ");
    switch (z.left(2).toInt()) {
    case 10:
    case 30:
    case 31:
    case 32:
    case 40:
    case 41:
    case 91:
    case 92:
        return t(2, 3) + slash + t(6, 3) + slash + t(9, 5);
    case 11:
    case 22:
    case 23:
        return t(3, 2) + slash + t(6, 3) + slash + t(9, 5);
    case 21:
    case 24:
        return t(3, 2) + leer + t(6, 3) + leer + t(9, 5);
    case 26:
        return QStringLiteral("0") + t(3, 2) + leer + t(6, 3) + leer + t(9, 5);
    case 27:
        return t(3, 2) + slash + t(6, 3) + slash + t(9, 4) + slash + t(13, 1);
    case 28:
        return t(3, 2) + t(6, 3) + slash + t(9, 5);
    case 51:
    case 52:
    case 53:
        return t(2, 3) + slash + t(6, 4) + slash + t(10, 5);
    default:
        return z;
    }
}

QString LandesNummer(qint64 nummer)
{
    if (nummer <= 0)
        return {};
    const QString text = QString::number(nummer);
    return text.size() == 13 ? text.left(2) : QString();
}

// The eleven method of the federal number: the digits of the office's last three places and
// of district and serial number, weighted 5 4 3 (office) and 2 7 6 5 4 3 2; the check digit
// is 11 minus the sum modulo 11 (11 counts as 0, 10 is not a valid number).
bool PruefzifferVerfahrenBekannt(int land)
{
    switch (land) {
    case 10: // Saarland
    case 30: // Brandenburg
    case 31: // Saxony-Anhalt
    case 32: // Saxony
    case 40: // Mecklenburg-Western Pomerania
    case 41: // Thuringia
    case 91: // Bavaria
    case 92:
        return true;
    default:
        return false;
    }
}

bool PruefzifferStimmt(qint64 nummer)
{
    const QString z = QString::number(nummer);
    if (z.size() != 13)
        return false;
    // The first state digit and the fixed zero at position 5 have weight 0. For 9181081508155 the
    // sum is 138, 138 % 11 is 6, and 11 - 6 gives the last digit 5.
    static constexpr int gewichte[12] = { 0, 5, 4, 3, 0, 2, 7, 6, 5, 4, 3, 2 };
    int summe = 0;
    for (int i = 0; i < 12; ++i)
        summe += (z[i].unicode() - '0') * gewichte[i];
    int pruefziffer = 11 - summe % 11;
    if (pruefziffer == 10)
        return false;
    if (pruefziffer == 11)
        pruefziffer = 0;
    return z[12].unicode() - '0' == pruefziffer;
}

int IstSteuernummerKorrekt(
    const QString& eingabe, int finanzamt, QString& meldung, QString& anzeige, const FinanzamtBekannt& amtBekannt)
{
    meldung.clear();
    anzeige.clear();
    const QString nichtGefunden = QStringLiteral("Das gewählte Finanzamt wurde nicht gefunden!");
    // The lower limit also ensures that the number built below has 13 digits, which the check
    // digit and the display form rely on.
    if (finanzamt <= 999 || finanzamt > 9999 || (amtBekannt && !amtBekannt(finanzamt))) {
        meldung = nichtGefunden;
        return 0;
    }
    if (eingabe.trimmed().isEmpty()) {
        meldung = QStringLiteral("Die Steuernummer fehlt!");
        return 0;
    }
    const qint64 nummer = ErzeugeElsterSteuerNr(eingabe, finanzamt);
    if (nummer <= 0) {
        meldung = QStringLiteral("Die Steuernummer ist fehlerhaft!");
        return 0;
    }
    // Stands after the build, so a malformed number is answered with 0 in these states too.
    if (!PruefzifferVerfahrenBekannt(finanzamt / 100))
        return -1;
    if (!PruefzifferStimmt(nummer)) {
        meldung = QStringLiteral("Die Steuernummer ist fehlerhaft!");
        return 0;
    }
    anzeige = ErzeugeAnzeigeSteuerNr(nummer);
    return 1;
}

} // namespace elster
