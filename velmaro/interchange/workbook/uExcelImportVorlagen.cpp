/*
 * Builds an empty import workbook for customers or articles and saves it to the given path. Two
 * helpers return a mode's column headings in sheet order, so an entry's place in the list fixes
 * its column. The writer takes the identity text and the result and message columns from the
 * mode's TImportBlatt, fills the data sheet and then adds a second sheet with the rules for
 * filling it in. The lists, the group headings and the columns read by the customer row step have
 * to agree, because none is derived from another.
 */
#include "velmaro/interchange/workbook/uExcelImportVorlagen.h"

#include <QStringList>

namespace excelimport {

namespace {

// Gives 81 headings: 19 for the main data, 24 for two addresses, 24 for three contacts, 9 for
// contact roles, bank, tax and notes, and 5 free fields. An entry added or removed in the middle
// shifts all later headings away from the columns the import reads.
QStringList kundenUeberschriften()
{
    QStringList s
        = { QStringLiteral("Kundennummer (leer: neue Nummer)"), QStringLiteral("Kundenart (0 Firma, 1 Privat)"),
              QStringLiteral("Anrede"), QStringLiteral("Titel"), QStringLiteral("Name 1 / Firma (Pflichtfeld)"),
              QStringLiteral("Name 2 / Vorname"), QStringLiteral("Name 3 / Zusatz"), QStringLiteral("Straße"),
              QStringLiteral("Land"), QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Telefon 1"),
              QStringLiteral("Telefon 2"), QStringLiteral("Fax"), QStringLiteral("Mobil"), QStringLiteral("E-Mail"),
              QStringLiteral("Internet"), QStringLiteral("Debitorennummer"), QStringLiteral("Rabatt in %") };
    const QStringList anschrift
        = { QStringLiteral("Anrede"), QStringLiteral("Titel"), QStringLiteral("Name 1"), QStringLiteral("Name 2"),
              QStringLiteral("Name 3"), QStringLiteral("Straße"), QStringLiteral("Land"), QStringLiteral("PLZ"),
              QStringLiteral("Ort"), QStringLiteral("Telefon"), QStringLiteral("Fax"), QStringLiteral("E-Mail") };
    // Delivery fills columns 20 to 31 and invoice 32 to 43, so "Rechnung: Name 1" is column 34,
    // where the customer import reads INVNAME1.
    for (const QString& vorsilbe : { QStringLiteral("Lieferung"), QStringLiteral("Rechnung") })
        for (const QString& a : anschrift)
            s << vorsilbe + QStringLiteral(": ") + a;
    const QStringList kontakt
        = { QStringLiteral("Anrede"), QStringLiteral("Titel"), QStringLiteral("Vorname"), QStringLiteral("Name"),
              QStringLiteral("Telefon"), QStringLiteral("Fax"), QStringLiteral("Mobil"), QStringLiteral("E-Mail") };
    // Contact n starts at column 44 + (n - 1) * 8: contact 3 takes columns 60 to 67.
    for (int n = 1; n <= 3; ++n)
        for (const QString& k : kontakt)
            s << QStringLiteral("Ansprechpartner %1: ").arg(n) + k;
    s << QStringLiteral("Nr. Hauptansprechpartner (0-3)") << QStringLiteral("Nr. Kontaktperson Lieferungen (0-3)")
      << QStringLiteral("Nr. Kontaktperson Rechnungen (0-3)") << QStringLiteral("Kontonummer / IBAN")
      << QStringLiteral("Bankname") << QStringLiteral("Bankleitzahl / BIC")
      << QStringLiteral("MwSt-frei (0 nein, 1 ja)") << QStringLiteral("USt-IdNr.") << QStringLiteral("Notizen");
    for (int n = 1; n <= 5; ++n)
        s << QStringLiteral("Individuelles Feld %1").arg(n);
    return s;
}

// Gives 11 fixed headings and 5 free fields, 16 columns in all; the fifth and the tenth stand
// below the group headings of row 1.
QStringList artikelUeberschriften()
{
    QStringList s = { QStringLiteral("Artikelnummer (max. 20 Zeichen)"), QStringLiteral("Artikelbeschreibung"),
        QStringLiteral("Mehrwertsteuerart (0 keine, 1 voll, 2 ermäßigt)"), QStringLiteral("Einkaufspreis je Stück"),
        QStringLiteral("VK-Preis ab 1 Stück"), QStringLiteral("VK-Preis 2"),
        QStringLiteral("Mindeststückzahl für VK-Preis 2"), QStringLiteral("VK-Preis 3"),
        QStringLiteral("Mindeststückzahl für VK-Preis 3"), QStringLiteral("Kategorie"),
        QStringLiteral("Interne Anmerkungen") };
    for (int n = 1; n <= 5; ++n)
        s << QStringLiteral("Individuelles Feld %1").arg(n);
    return s;
}

} // namespace

bool ImportVorlageSchreiben(TImportModus modus, const QString& datei)
{
    const TImportBlatt& rahmen = ImportBlatt(modus);
    desktop::CellWorkbook mappe;
    desktop::CellSheet& blatt = mappe.addSheet(QString::fromLatin1(kBlattName));
    const QStringList ueberschriften = modus == ImportArtikel ? artikelUeberschriften() : kundenUeberschriften();
    // A1 has to hold this text exactly, since a chosen workbook is recognised by it together with
    // the start of D2, which here is the fourth column heading.
    blatt.setValue(1, 1, rahmen.kennungA1);
    if (modus == ImportKunden) {
        // Each number is the first column of its group in the list of headings; 68, for instance,
        // is 19 + 24 + 24 + 1. A change to the list means counting these again.
        const std::pair<int, const char*> gruppen[] = { { 20, "Lieferanschrift (nur wenn Name 1 angegeben)" },
            { 32, "Rechnungsanschrift (nur wenn Name 1 angegeben)" }, { 44, "Ansprechpartner" },
            { 68, "Kontaktpersonen" }, { 71, "Bankverbindung" }, { 74, "Sonstiges" } };
        for (const auto& [spalte, text] : gruppen) {
            blatt.setValue(1, spalte, QString::fromUtf8(text));
            blatt.setBold(1, spalte);
        }
    } else {
        blatt.setValue(1, 5, QStringLiteral("Verkaufspreise für alle Kunden"));
        blatt.setBold(1, 5);
        blatt.setValue(1, 10, QStringLiteral("Sonstiges"));
        blatt.setBold(1, 10);
    }
    blatt.setBold(1, 1);
    for (int i = 0; i < ueberschriften.size(); ++i) {
        blatt.setValue(2, i + 1, ueberschriften[i]);
        blatt.setBold(2, i + 1);
        blatt.columnWidths().insert(i + 1, 18);
    }
    // These two columns come from the frame and are written after the headings, so they must lie
    // to the right of the last one or they would replace it.
    blatt.setValue(2, rahmen.ergebnisSpalte, ErgebnisUeberschrift(false));
    blatt.setValue(2, rahmen.meldungsSpalte, MeldungsUeberschrift(false));
    for (int s : { rahmen.ergebnisSpalte, rahmen.meldungsSpalte }) {
        blatt.setBold(2, s);
        blatt.columnWidths().insert(s, 30);
    }

    desktop::CellSheet& hinweise = mappe.addSheet(QStringLiteral("Hinweise"));
    // The rules describe behaviour coded elsewhere, such as the discount below 1 that the customer
    // row step multiplies by 100, and have to change with it. Entry 0 is the title, which lands in
    // row 1 and is set bold.
    const QStringList regeln = modus == ImportArtikel
        ? QStringList { QStringLiteral("Artikelimport"),
              QStringLiteral("Tragen Sie ab Zeile 3 je Artikel eine Zeile ein; die erste Zeile ohne Artikelnummer "
                             "beendet die Daten."),
              QStringLiteral("Ein Artikel, dessen Nummer es schon gibt, wird aktualisiert; seine Preise für alle "
                             "Kunden werden durch die der Zeile ersetzt."),
              QStringLiteral("Zu VK-Preis 2 und 3 gehört jeweils eine Mindeststückzahl."),
              QStringLiteral("Ohne Mehrwertsteuerart gilt die Standardeinstellung der Firma."),
              QStringLiteral("Die Zeilen 1 und 2 und die Spaltenfolge dürfen nicht verändert werden.") }
        : QStringList { QStringLiteral("Kundenimport"),
              QStringLiteral("Tragen Sie ab Zeile 3 je Kunde eine Zeile ein; die erste Zeile ohne Name 1 beendet die "
                             "Daten."),
              QStringLiteral("Ohne Kundennummer erhält der Kunde die nächste freie Nummer; ein Kunde, dessen Nummer "
                             "es schon gibt, wird aktualisiert und erhält die Ansprechpartner der Zeile."),
              QStringLiteral("Ein Rabatt unter 1 wird als Anteil gelesen (0,1 = 10 %)."),
              QStringLiteral("Liefer- und Rechnungsanschrift gelten nur, wenn ihr Name 1 angegeben ist."),
              QStringLiteral("Die Zeilen 1 und 2 und die Spaltenfolge dürfen nicht verändert werden.") };
    for (int i = 0; i < regeln.size(); ++i)
        hinweise.setValue(i + 1, 1, regeln[i]);
    hinweise.setBold(1, 1);
    hinweise.columnWidths().insert(1, 110);
    return mappe.save(datei);
}

} // namespace excelimport
