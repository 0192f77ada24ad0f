#pragma once
// A reader of booking batches in the DATEV-Format ("EXTF_….csv") of its own, for tests that
// check what the export wrote: the header's period and one entry per booking line, the
// fields by their column names. It knows nothing of the program's writer.
#include <QDate>
#include <QFile>
#include <QList>
#include <QMap>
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

// the fields of one line: ";" separates, a field in double quotes may hold ";" and "" for "
inline QStringList extfFelder(const QString& zeile)
{
    QStringList felder;
    QString feld;
    bool inAnfuehrung = false;
    for (int i = 0; i < zeile.size(); ++i) {
        const QChar z = zeile.at(i);
        if (inAnfuehrung) {
            if (z == u'"' && i + 1 < zeile.size() && zeile.at(i + 1) == u'"') {
                feld += u'"';
                ++i;
            } else if (z == u'"') {
                inAnfuehrung = false;
            } else {
                feld += z;
            }
        } else if (z == u'"') {
            inAnfuehrung = true;
        } else if (z == u';') {
            felder << feld;
            feld.clear();
        } else {
            feld += z;
        }
    }
    felder << feld;
    return felder;
}

inline ExtfStapel extfLesen(const QString& datei)
{
    ExtfStapel s;
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        s.fehler = QStringLiteral("nicht lesbar: ") + datei;
        return s;
    }
    // Windows-1252; the fields checked here are plain ASCII
    const QStringList zeilen = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (zeilen.size() < 2) {
        s.fehler = QStringLiteral("ohne Kopf- und Spaltenzeile");
        return s;
    }
    const QStringList kopf = extfFelder(zeilen.at(0));
    if (kopf.size() < 16 || kopf.at(0) != QLatin1String("EXTF") || kopf.at(3) != QLatin1String("Buchungsstapel")) {
        s.fehler = QStringLiteral("kein Buchungsstapel: ") + zeilen.at(0);
        return s;
    }
    s.von = QDate::fromString(kopf.at(14), QStringLiteral("yyyyMMdd"));
    s.bis = QDate::fromString(kopf.at(15), QStringLiteral("yyyyMMdd"));
    QMap<QString, int> spalte;
    const QStringList namen = extfFelder(zeilen.at(1));
    for (int i = 0; i < namen.size(); ++i)
        spalte.insert(namen.at(i), i);
    for (const char* n : { "Umsatz (ohne Soll/Haben-Kz)", "Soll/Haben-Kennzeichen", "Konto",
             "Gegenkonto (ohne BU-Schlüssel)", "BU-Schlüssel", "Belegdatum", "Belegfeld 1", "Buchungstext" })
        if (!spalte.contains(QString::fromUtf8(n))) {
            s.fehler = QStringLiteral("Spalte fehlt: ") + QString::fromUtf8(n);
            return s;
        }
    for (int i = 2; i < zeilen.size(); ++i) {
        const QStringList z = extfFelder(zeilen.at(i));
        const auto wert = [&](const char* n) { return z.value(spalte.value(QString::fromUtf8(n))); };
        ExtfBuchung b;
        QString betrag = wert("Umsatz (ohne Soll/Haben-Kz)");
        bool ok = false;
        b.cent = betrag.remove(u'.').remove(u',').toLongLong(&ok);
        if (!ok || b.cent <= 0) {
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
