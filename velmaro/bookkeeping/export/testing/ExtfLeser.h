#pragma once
// A reader of booking batches in the DATEV-Format ("EXTF_….csv") for tests that check what the
// export wrote: the header's period and one entry per booking line, the fields by their column
// names. The file is split into lines and fields by Python's csv module; nothing of the
// program's writer is used.
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace export_testing {

struct ExtfBuchung
{
    qint64 cent = 0; // the amount, negative for "H"
    QString konto, gegenkonto, schluessel, belegdatum, beleg, text;
};

struct ExtfStapel
{
    QString fehler; // empty when the file was read
    QDate von, bis; // the header's period
    QList<ExtfBuchung> buchungen;
};

// the lines of the file as Python's csv module reads them (Windows-1252, ";" between the
// fields, CRLF at the ends), so that the file is read by a reader the program does not share;
// an error text when python3 cannot read it
inline QList<QStringList> extfZeilen(const QString& datei, QString& fehler)
{
    static const char* const kSkript = R"(
import csv, io, json, sys
with open(sys.argv[1], encoding='cp1252', newline='') as f:
    data = f.read()
if '\n' in data.replace('\r\n', ''):
    sys.exit('a line not ended by CRLF')
rows = [r for r in csv.reader(io.StringIO(data, newline=''), delimiter=';') if r]
json.dump(rows, sys.stdout)
)";
    QProcess py;
    py.start(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromUtf8(kSkript), datei });
    if (!py.waitForFinished(60000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        fehler = QStringLiteral("python3 csv: ") + QString::fromUtf8(py.readAllStandardError()).trimmed();
        return {};
    }
    QList<QStringList> zeilen;
    for (const QJsonValue& zeile : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList felder;
        for (const QJsonValue& feld : zeile.toArray())
            felder << feld.toString();
        if (!felder.isEmpty())
            zeilen << felder;
    }
    return zeilen;
}

inline ExtfStapel extfLesen(const QString& datei)
{
    ExtfStapel s;
    if (!QFile::exists(datei)) {
        s.fehler = QStringLiteral("nicht lesbar: ") + datei;
        return s;
    }
    const QList<QStringList> zeilen = extfZeilen(datei, s.fehler);
    if (!s.fehler.isEmpty())
        return s;
    if (zeilen.size() < 2) {
        s.fehler = QStringLiteral("ohne Kopf- und Spaltenzeile");
        return s;
    }
    const QStringList& kopf = zeilen.at(0);
    if (kopf.size() < 16 || kopf.at(0) != QLatin1String("EXTF") || kopf.at(3) != QLatin1String("Buchungsstapel")) {
        s.fehler = QStringLiteral("kein Buchungsstapel: ") + kopf.join(u';');
        return s;
    }
    s.von = QDate::fromString(kopf.at(14), QStringLiteral("yyyyMMdd"));
    s.bis = QDate::fromString(kopf.at(15), QStringLiteral("yyyyMMdd"));
    QMap<QString, int> spalte;
    const QStringList& namen = zeilen.at(1);
    for (int i = 0; i < namen.size(); ++i)
        spalte.insert(namen.at(i), i);
    for (const char* n : { "Umsatz (ohne Soll/Haben-Kz)", "Soll/Haben-Kennzeichen", "Konto",
             "Gegenkonto (ohne BU-Schlüssel)", "BU-Schlüssel", "Belegdatum", "Belegfeld 1", "Buchungstext" })
        if (!spalte.contains(QString::fromUtf8(n))) {
            s.fehler = QStringLiteral("Spalte fehlt: ") + QString::fromUtf8(n);
            return s;
        }
    for (int i = 2; i < zeilen.size(); ++i) {
        const QStringList& z = zeilen.at(i);
        const auto wert = [&](const char* n) { return z.value(spalte.value(QString::fromUtf8(n))); };
        ExtfBuchung b;
        // the amount without sign, with a decimal comma and two decimals, no thousands dots
        QString betrag = wert("Umsatz (ohne Soll/Haben-Kz)");
        const bool form = QRegularExpression(QStringLiteral("^[0-9]+,[0-9]{2}$")).match(betrag).hasMatch();
        bool ok = false;
        b.cent = betrag.remove(u',').toLongLong(&ok);
        if (!form || !ok || b.cent <= 0) {
            s.fehler = QStringLiteral("Umsatz in Zeile %1: ").arg(i + 1) + wert("Umsatz (ohne Soll/Haben-Kz)");
            return s;
        }
        if (wert("Soll/Haben-Kennzeichen") == QLatin1String("H"))
            b.cent = -b.cent;
        b.konto = wert("Konto");
        b.gegenkonto = wert("Gegenkonto (ohne BU-Schlüssel)");
        b.schluessel = wert("BU-Schlüssel");
        b.belegdatum = wert("Belegdatum");
        b.beleg = wert("Belegfeld 1");
        b.text = wert("Buchungstext");
        s.buchungen << b;
    }
    return s;
}

} // namespace export_testing
