/*
 * Keeps the fixed table of list numbers and default templates, and reads folders and file names of
 * templates. The table is searched by number text, while the language and the display name are cut
 * out of the file name itself: "Kundenliste.02.rtm" gives language 2 and the name "Kundenliste".
 */
#include "velmaro/reports/uUN_Reporting.h"

#include <QDir>
#include <QFileInfo>

const QList<TListe>& ListenNummern()
{
    // Built on the first call and kept until the program ends, so the returned reference may be
    // held.
    static const QList<TListe> liste = {
        { "00", "No Data Portrait.01" },
        { "01", "Rechnungsliste Steuerberater.01" },
        { "02", "Umsatz Monatsvergleich.01" },
        { "03", "Umsatz Jahresvergleich.01" },
        { "04", "Umsatz je Auftragsart.01" },
        { "05", "Umsatz je Artikel.01" },
        { "06", "Umsatz je Artikelkategorie.01" },
        { "07", "Umsatz je Kunde.01" },
        { "08", "Umsatz je Kundenkategorie.01" },
        { "09", "Umsatzvorschau.01" },
        { "10", "Übersicht Geschäftsentwicklung.01" },
        { "11", "Detaillierte Geschäftsentwicklung je Auftragsart.01" },
        { "12", "Detaillierte Geschäftsentwicklung je Artikelkategorie.01" },
        { "13", "Detaillierte Geschäftsentwicklung je Kundenkategorie.01" },
        { "14", "Detaillierte Geschäftsentwicklung je Land.01" },
        { "15", "Auftragseingang Monatsvergleich.01" },
        { "16", "Auftragseingang Jahresvergleich.01" },
        { "17", "Auftragseingang je Auftragsart.01" },
        { "18", "Auftragseingang je Artikel.01" },
        { "19", "Auftragseingang je Artikelkategorie.01" },
        { "20", "Auftragseingang je Kunde.01" },
        { "21", "Auftragseingang je Kundenkategorie.01" },
        { "22", "Offene Posten.01" },
        { "23", "Offene Kundenkonten.01" },
        { "24", "Offene Posten je Kunde.01" },
        { "25", "Kundenliste.01" },
        { "26", "Artikelliste.01" },
        { "27", "Zahlungseingangsliste.01" },
        { "28", "Kassenbuch.01" },
        { "29", "Kundenstammblatt.01" },
        { "30", "Artikelstammblatt.01" },
        { "31", "Lastschriften.01" },
        { "32", "Produktionsliste.01" },
        { "33", "Rohgewinn Monatsvergleich.01" },
        { "34", "Rohgewinn Jahresvergleich.01" },
        { "35", "Rohgewinn je Auftragsart.01" },
        { "36", "Rohgewinn je Artikel.01" },
        { "37", "Rohgewinn je Artikelkategorie.01" },
        { "38", "Rohgewinn je Kunde.01" },
        { "39", "Rohgewinn je Kundenkategorie.01" },
        { "40", "Rohgewinnvorschau.01" },
        { "41", "Lieferantenstammblatt.01" },
        { "42", "Inventurliste.01" },
        { "43", "Bewertungsliste Lagerbestand.01" },
        { "44", "Lieferantenliste.01" },
        { "45", "" },
        { "46", "" },
        { "47", "Ausgaben Monatsvergleich.01" },
        { "48", "Ausgaben Jahresvergleich.01" },
        { "49", "Ausgaben je Kategorie.01" },
        { "50", "Ausgabenhitliste.01" },
    };
    return liste;
}

QString StandardVorlageDerListe(const QString& listenNummer)
{
    // Numbers are compared as text, so "7" does not find "07". The template names go through
    // fromUtf8 because some of them contain umlauts.
    for (const TListe& l : ListenNummern())
        if (QLatin1String(l.nummer) == listenNummer)
            return QString::fromUtf8(l.standardVorlage);
    return QString();
}

void SucheAlleDateiNamenDerVorlagen(const QString& ordner, QStringList& liste)
{
    liste.clear();
    // A folder that does not exist gives an empty list, not an error.
    liste = QDir(ordner).entryList({ QStringLiteral("*.rtm") }, QDir::Files, QDir::Unsorted | QDir::IgnoreCase);
}

int HoleSpracheAusVorlagenName(const QString& dateiName)
{
    // completeBaseName drops the path and only the last extension, so the language part survives:
    // "Kundenliste.02.rtm" becomes "Kundenliste.02".
    const QString ohne = QFileInfo(dateiName).completeBaseName();
    // Without this check a one-character name such as "5.rtm" would be read as language 5.
    if (ohne.size() < 2)
        return 1;
    bool zahl = false;
    // "Kundenliste.12" gives 12. With "X.ab" the conversion fails, `zahl` becomes false and the
    // result is 1.
    const int n = ohne.right(2).toInt(&zahl);
    return zahl ? n : 1;
}

QString VorlagenAnzeigeName(const QString& name)
{
    // Cuts at the first dot, so language and extension go together; a text without a dot is
    // returned whole.
    const qsizetype punkt = name.indexOf(QLatin1Char('.'));
    return punkt >= 0 ? name.left(punkt) : name;
}
