/*
 * Recovers the bank's raw MT940 statement from the FinTS backend's log files and checks it for
 * completeness and arithmetic. `LogStandJetzt` records the file sizes before a bank call;
 * `HikazAusLogs`, given that record afterwards, reads just the bytes added since and joins the
 * HIKAZ payloads found there. `Mt940Pruefen` splits such text into statements and fields, then
 * tests that opening balance plus transactions equals the closing balance in each statement.
 * Amounts are whole cents throughout, so the comparison is exact. The first fault ends the check
 * with a German message in `fehler`.
 */
#include "platform/banking/internal/Kontoauszug.h"

#include "platform/rtl/Money.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace banking::intern {

namespace {

// the multi-purpose field :86: holds at most 6 lines of 65 characters
constexpr int kMaxFeld86 = 6 * 65;

// "1234,5" -> 123450; -1 when the text is no amount of the format
qint64 betragCent(const QString& t)
{
    // One or two decimals, or none after the comma, are accepted, but the comma itself is
    // required. Fifteen digits before it still fit into qint64 once multiplied by 100.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,15}),(\\d{0,2})$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return -1;
    // Padding on the right makes a single decimal count as tens: "1234,5" gives 123400 + 50, and
    // "7," gives 700 + 0.
    return m.captured(1).toLongLong() * 100 + m.captured(2).leftJustified(2, u'0').toLongLong();
}

QDate datum(const QString& yymmdd)
{
    // The format has two-digit years, which are placed in the 2000s: "021101" becomes 2002-11-01.
    // An impossible day such as "021301" gives an invalid date, which callers must test.
    return QDate::fromString(QStringLiteral("20") + yymmdd, QStringLiteral("yyyyMMdd"));
}

// :60F:/:62F: "C021101EUR2187,95"
bool saldo(const QString& wert, Mt940Saldo& s)
{
    static const QRegularExpression re(QStringLiteral("^([CD])(\\d{6})([A-Z]{3})(\\d{1,15},\\d{0,2})$"));
    const auto m = re.match(wert.trimmed());
    if (!m.hasMatch())
        return false;
    const qint64 c = betragCent(m.captured(4));
    s.datum = datum(m.captured(2));
    s.waehrung = m.captured(3);
    // C is a credit balance and D a debit one, so "D021101EUR12,5" is stored as -1250.
    s.cent = m.captured(1) == QLatin1String("D") ? -c : c;
    // The regular expression checks only the digits, so the date still needs its own test. `s` has
    // been written by then even if the answer is false.
    return c >= 0 && s.datum.isValid();
}

struct Feld
{
    QString tag, wert;
};

} // namespace

namespace {

QList<QFileInfo> logDateien(const QString& aqbankingOrdner)
{
    QList<QFileInfo> logs;
    QDirIterator it(aqbankingOrdner + QStringLiteral("/backends/aqhbci/data/banks"), { QStringLiteral("*.log") },
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        logs << QFileInfo(it.next());
    return logs;
}

} // namespace

LogStand LogStandJetzt(const QString& aqbankingOrdner)
{
    LogStand stand;
    // The paths are the keys, so HikazAusLogs must be given the folder in the same spelling or it
    // would treat old files as new.
    for (const QFileInfo& f : logDateien(aqbankingOrdner))
        stand.insert(f.filePath(), f.size());
    return stand;
}

QByteArray HikazAusLogs(const QString& aqbankingOrdner, const LogStand& vorher)
{
    QList<QFileInfo> logs;
    for (const QFileInfo& f : logDateien(aqbankingOrdner))
        if (f.size() > vorher.value(f.filePath(), 0))
            logs << f;
    // Oldest first, so that the parts of an answer spread over several files are joined in order;
    // the name decides between equal times.
    std::sort(logs.begin(), logs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() != b.lastModified() ? a.lastModified() < b.lastModified() : a.fileName() < b.fileName();
    });
    // each answer stands in the log as received and once more unwrapped: a part is taken once
    QList<QByteArray> teile;
    for (const QFileInfo& f : logs) {
        QFile datei(f.filePath());
        // Reading starts where the file ended before the call, which keeps statements from earlier
        // calls out.
        if (!datei.open(QIODevice::ReadOnly) || !datei.seek(vorher.value(f.filePath(), 0)))
            continue;
        const QByteArray log = datei.readAll();
        for (qsizetype pos = log.indexOf("HIKAZ:"); pos >= 0; pos = log.indexOf("HIKAZ:", pos + 6)) {
            // The payload is a FinTS binary element, "@length@" followed by that many bytes. In
            // "HIKAZ:4:6:3+@5@ABCDE" the plus is at 11, the second @ at 14, and the five bytes
            // from 15 on are taken. A mention of HIKAZ without this form is skipped.
            const qsizetype plus = log.indexOf('+', pos);
            if (plus < 0 || plus + 1 >= log.size() || log[plus + 1] != '@')
                continue;
            const qsizetype ende = log.indexOf('@', plus + 2);
            bool ok = false;
            const qsizetype laenge = ende < 0 ? 0 : log.mid(plus + 2, ende - plus - 2).toLongLong(&ok);
            // A length that is no number or reaches beyond the bytes read is passed over, so a
            // cut-off part is never taken in pieces.
            if (!ok || laenge < 0 || ende + 1 + laenge > log.size())
                continue;
            const QByteArray teil = log.mid(ende + 1, laenge);
            if (!teile.contains(teil))
                teile << teil;
        }
    }
    return teile.join();
}

Mt940Pruefung Mt940Pruefen(const QByteArray& text)
{
    Mt940Pruefung p;
    auto fehler = [&p](const QString& t) {
        p.fehler = QStringLiteral("Der Kontoauszug der Bank ist fehlerhaft (%1). Es wurden keine Umsätze übernommen.")
                       .arg(t);
        return p;
    };
    for (char c : text) {
        const uchar u = uchar(c);
        // Line ends are the only control characters accepted, so a tab fails too; bytes from 0x80
        // upwards pass.
        if ((u < 0x20 && c != '\r' && c != '\n') || u == 0x7F)
            return fehler(QStringLiteral("er enthält Binärdaten"));
    }
    // the fields of each statement; a line that begins no field continues the one before
    std::vector<std::vector<Feld>> auszuege;
    bool offen = false;
    static const QRegularExpression kopf(QStringLiteral("^:(\\d\\d[A-Z]?):(.*)$"));
    // Latin-1 maps each byte to one character, so no byte is lost and the length test on :86:
    // counts bytes as received.
    for (QString z : QString::fromLatin1(text).split(u'\n')) {
        if (z.endsWith(u'\r'))
            z.chop(1);
        if (z.trimmed().isEmpty())
            continue;
        // A lone dash closes the statement. The next field then opens a new one, whatever its tag,
        // while a line that is no field becomes an error.
        if (z.trimmed() == QLatin1String("-")) {
            offen = false;
            continue;
        }
        const auto m = kopf.match(z);
        if (m.hasMatch()) {
            // Field :20: begins a new statement even when the dash before it is missing.
            if (m.captured(1) == QLatin1String("20") || !offen) {
                auszuege.emplace_back();
                offen = true;
            }
            auszuege.back().push_back({ m.captured(1), m.captured(2) });
        } else if (offen && !auszuege.back().empty()) {
            // The line break is kept, so that later steps can pick out the first line or leave the
            // breaks out of a count.
            auszuege.back().back().wert += u'\n' + z;
        } else {
            return fehler(QStringLiteral("eine Zeile gehört zu keinem Feld"));
        }
    }
    // A text without any field is no fault: it returns with no message and before `leer` is
    // cleared.
    if (auszuege.empty())
        return p;
    p.leer = false;
    static const QRegularExpression umsatz(
        QStringLiteral("^(\\d{6})(\\d{4})?(RC|RD|C|D)([A-Z])?(\\d{1,15},\\d{0,2})([NFS][A-Z0-9]{3})"));
    for (size_t i = 0; i < auszuege.size(); ++i) {
        Mt940Saldo anfang, ende;
        bool mitAnfang = false, mitEnde = false;
        qint64 summe = 0;
        // the statement's identity: account, reference and statement number
        QString konto, referenz, nummer;
        // A pass of its own, because every transaction line needs the complete identity, wherever
        // these fields stand in the statement.
        for (const Feld& f : auszuege[i]) {
            if (f.tag == QLatin1String("25"))
                konto = f.wert.trimmed();
            else if (f.tag == QLatin1String("20"))
                referenz = f.wert.trimmed();
            else if (f.tag == QLatin1String("28C") || f.tag == QLatin1String("28"))
                nummer = f.wert.trimmed();
        }
        // An account alone does not identify a statement, so the identity stays empty unless a
        // reference or number is present.
        const QString identitaet
            = referenz.isEmpty() && nummer.isEmpty() ? QString() : konto + u'/' + referenz + u'/' + nummer;
        for (const Feld& f : auszuege[i]) {
            if (f.tag == QLatin1String("60F") || f.tag == QLatin1String("60M")) {
                if (!saldo(f.wert, anfang))
                    return fehler(QStringLiteral("Anfangssaldo \"%1\" ungültig").arg(f.wert.trimmed()));
                mitAnfang = true;
            } else if (f.tag == QLatin1String("61")) {
                const auto m = umsatz.match(f.wert);
                // Transactions count only between the two balances; one outside them could not be
                // reconciled.
                if (!mitAnfang || mitEnde)
                    return fehler(QStringLiteral("Umsatz außerhalb von Anfangs- und Endsaldo"));
                if (!m.hasMatch() || !datum(m.captured(1)).isValid())
                    return fehler(QStringLiteral("Umsatz \"%1\" ungültig").arg(f.wert.section(u'\n', 0, 0)));
                const qint64 c = betragCent(m.captured(5));
                const qint64 vorzeichen = m.captured(3).endsWith(u'D') ? -c : c;
                summe += vorzeichen;
                ++p.umsaetze;
                // The index i keeps two statements with the same identity apart.
                p.zeilen.push_back({ identitaet, int(i), vorzeichen });
            } else if (f.tag == QLatin1String("86")) {
                if (QString(f.wert).remove(u'\n').size() > kMaxFeld86)
                    return fehler(QStringLiteral("Verwendungszweck länger als %1 Zeichen").arg(kMaxFeld86));
            } else if (f.tag == QLatin1String("62F") || f.tag == QLatin1String("62M")) {
                if (!saldo(f.wert, ende))
                    return fehler(QStringLiteral("Endsaldo \"%1\" ungültig").arg(f.wert.trimmed()));
                mitEnde = true;
            }
        }
        if (!mitAnfang || !mitEnde)
            return fehler(mitAnfang ? QStringLiteral("unvollständig, der Endsaldo fehlt")
                                    : QStringLiteral("unvollständig, der Anfangssaldo fehlt"));
        // With an opening balance of 218795 and a single debit of 1250 the closing balance must be
        // 217545 cents; one missing line is enough to fail here.
        if (anfang.cent + summe != ende.cent) {
            const auto euro = [](qint64 c) { return rtl::Money::fromCents(c).toGerman(2, false); };
            return fehler(QStringLiteral("Anfangssaldo %1 und Umsätze %2 ergeben nicht den Endsaldo %3")
                              .arg(euro(anfang.cent), euro(summe), euro(ende.cent)));
        }
        // For several statements the result spans them all: the opening balance of the first and,
        // overwritten on each round, the closing balance of the last.
        if (i == 0)
            p.anfang = anfang;
        p.ende = ende;
    }
    return p;
}

} // namespace banking::intern
