/*
 * Keeps the tax offices as text rows in a memory table and answers lookups by office number,
 * postcode and state prefix. The constructor builds the columns from kSpalten; Laden parses a
 * whole tab-separated text before it touches the table, so a bad line leaves the earlier rows in
 * place. The lookups scan from the top and return office numbers or row indexes, and Wert turns a
 * row index into a value. FinanzamtSuche hands out one shared table filled from the compiled-in
 * text.
 */
#include "velmaro/settings/uFinanzaemter.h"

#include <QFile>

#include <algorithm>

// the shipped table (data/finanzaemter.tsv), compiled in
extern const char* const kFinanzaemterDaten;

namespace {

struct TSpalte
{
    const char* name;
    int laenge;
};

// The order is that of the columns in the text. Positions 0 (BUFA_Nr) and 1 (Finanzamtsname) are
// also used as plain indexes by the sorting and the lookups, so they must stay in front.
const TSpalte kSpalten[] = { { "BUFA_Nr", 5 }, { "Finanzamtsname", 31 }, { "Ergaenzung_FAName", 31 }, { "Strasse", 31 },
    { "PLZ", 6 }, { "Ort", 25 }, { "Telefon", 21 }, { "FAX", 21 }, { "PLZ_Grosskunden", 6 }, { "PLZ_Postfach", 6 },
    { "Postfach_Nr", 11 }, { "BLZ_1", 9 }, { "Kontonummer_1", 16 }, { "Bankbezeichnung_1", 31 }, { "IBAN_1", 23 },
    { "BIC_1", 12 }, { "Kontoinhaber_1_BUFA_Nr", 5 }, { "BLZ_oertlich", 9 }, { "Kontonummer_oertlich", 16 },
    { "Bankbezeichnung_oertlich", 31 }, { "IBAN_oertlich", 23 }, { "BIC_oertlich", 12 },
    { "Kontoinhaber_oertlich_BUFA_Nr", 5 }, { "Oeffnungszeiten", 101 }, { "EMail_Adresse", 51 },
    { "EMail_Adresse_neuerDS", 71 }, { "URL", 61 }, { "URL_neuerDS", 71 }, { "Bemerkung", 181 },
    { "Hauptstelle_BUFA_Nr", 5 }, { "Hauptstelle_Aussenstellen", 61 } };

} // namespace

TFinanzaemter::TFinanzaemter()
{
    for (const TSpalte& s : kSpalten)
        tabelle_.addField(QString::fromLatin1(s.name), memtable::FieldType::String, s.laenge);
    tabelle_.open();
}

const QStringList& TFinanzaemter::Spalten()
{
    static const QStringList namen = [] {
        QStringList l;
        for (const TSpalte& s : kSpalten)
            l << QString::fromLatin1(s.name);
        return l;
    }();
    return namen;
}

bool TFinanzaemter::Laden(const QString& text, QString* fehler)
{
    const int spalten = int(std::size(kSpalten));
    std::vector<QStringList> zeilen;
    int nummer = 0;
    for (const QString& roh : text.split(QLatin1Char('\n'))) {
        // Counts skipped lines too, so the number in the error text matches the line in a text
        // editor.
        ++nummer;
        QString zeile = roh;
        if (zeile.endsWith(QLatin1Char('\r')))
            zeile.chop(1);
        if (zeile.trimmed().isEmpty() || zeile.startsWith(QLatin1String("BUFA_Nr\t")))
            continue;
        // Empty values are kept by split, so a line needs all 30 tabs to give the 31 columns, even
        // when the last ones are blank.
        QStringList werte = zeile.split(QLatin1Char('\t'));
        if (werte.size() != spalten) {
            if (fehler)
                *fehler = QStringLiteral("Zeile %1: %2 statt %3 Spalten").arg(nummer).arg(werte.size()).arg(spalten);
            return false;
        }
        zeilen.push_back(std::move(werte));
    }
    // the offices in name order, as the dialogs list them
    std::stable_sort(zeilen.begin(), zeilen.end(),
        [](const QStringList& a, const QStringList& b) { return QString::localeAwareCompare(a[1], b[1]) < 0; });
    // The table is writable only while it is refilled. The parsing errors have all returned by
    // now, so they cannot leave it half filled or unlocked.
    tabelle_.setReadOnly(false);
    tabelle_.emptyTable();
    for (const QStringList& werte : zeilen) {
        tabelle_.append();
        for (int i = 0; i < spalten; ++i)
            tabelle_.setValue(i, werte[i].trimmed());
        tabelle_.post();
    }
    tabelle_.setReadOnly(true);
    return true;
}

bool TFinanzaemter::DateiLaden(const QString& datei, QString* fehler)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        if (fehler)
            *fehler = f.errorString();
        return false;
    }
    return Laden(QString::fromUtf8(f.readAll()), fehler);
}

// A row outside the table or an unknown column gives an empty string, so the -1 of ZeileVon can be
// passed straight in.
QString TFinanzaemter::Wert(int zeile, const QString& spalte) const
{
    const int f = tabelle_.fieldIndex(spalte);
    if (zeile < 0 || zeile >= tabelle_.rowCount() || f < 0)
        return {};
    return tabelle_.value(zeile, f).toString();
}

// Compares as text, so "0123" and "123" are different numbers. The row found is valid only until
// the next successful Laden, which sorts and fills the table anew.
int TFinanzaemter::ZeileVon(const QString& bufaNr) const
{
    if (bufaNr.isEmpty())
        return -1;
    for (int i = 0; i < tabelle_.rowCount(); ++i)
        if (tabelle_.value(i, 0).toString() == bufaNr)
            return i;
    return -1;
}

// Looks in the PLZ column only; PLZ_Grosskunden and PLZ_Postfach are not searched.
QString TFinanzaemter::SucheNachPLZ(const QString& plz) const
{
    const int f = tabelle_.fieldIndex(QStringLiteral("PLZ"));
    if (plz.isEmpty())
        return {};
    for (int i = 0; i < tabelle_.rowCount(); ++i)
        if (tabelle_.value(i, f).toString() == plz)
            return tabelle_.value(i, 0).toString();
    return {};
}

// A plain prefix test on the number: code "91" takes "9101" but not "2891". The rows come back in
// table order.
std::vector<int> TFinanzaemter::ZeilenDesLandes(const QString& code) const
{
    std::vector<int> r;
    for (int i = 0; i < tabelle_.rowCount(); ++i)
        if (tabelle_.value(i, 0).toString().startsWith(code))
            r.push_back(i);
    return r;
}

const TFinanzaemter& FinanzamtSuche()
{
    static TFinanzaemter tabelle;
    // a faulty shipped table stays empty: no office is found for any postcode
    static const bool geladen = tabelle.Laden(QString::fromUtf8(kFinanzaemterDaten));
    (void)geladen;
    return tabelle;
}
