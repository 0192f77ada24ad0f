/*
 * Holds the form tables of the VAT returns and turns database values into the text of their
 * fields. TElsterFeldZuordnungen expands the constant tables once, in its constructor, into column
 * lists and field templates for each year; a lookup goes from the column name to the form field
 * and its letter (Kennzeichen). TElsterFeldFormatierungen then uses that letter to choose how a
 * value is written. Both report by a bool: false means an unknown column, year or letter, or a
 * value that yields no text. The pre-return is known for 2005 and 2006, the annual return for
 * 2005.
 */
#include "velmaro/bookkeeping/elster/uElsterFeldTabellen.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace elster {

namespace {

// the VAT pre-return of 2006 in the order of its column table: column, Kennzahl, letter,
// section path (the table of 2005 lacks V_22)
struct ZeileVA
{
    // Name of the database column, compared exactly in the lookup.
    const char* Spalte;
    const char* Kennzahl;
    // Decides both the permitted lengths (vorlageZeile) and the way the value is written
    // (FormatiereWertUStVoranmeldung), so a changed letter changes both.
    char16_t Kennzeichen;
    const char* Abschnitt;
};
// The row order becomes the order of the column lists, while the templates are sorted afterwards.
// The constructor leaves V_22 out of the 2005 lists by its name, so renaming that row would bring
// it into 2005.
constexpr ZeileVA kUStVA2006[] = {
    { "V_10", "10", u'X', "" },
    { "V_22", "22", u'X', "" },
    { "V_41", "41", u'N', "001010010" },
    { "V_44", "44", u'N', "001010010" },
    { "V_49", "49", u'N', "001010010" },
    { "V_43", "43", u'N', "001010010" },
    { "V_48", "48", u'N', "001010020" },
    { "V_51", "51", u'N', "001010030" },
    { "V_86", "86", u'N', "001010030" },
    { "V_35", "35", u'N', "001010030" },
    { "V_36", "36", u'P', "001010030" },
    { "V_77", "77", u'N', "001010040" },
    { "V_76", "76", u'N', "001010040" },
    { "V_80", "80", u'P', "001010040" },
    { "V_91", "91", u'N', "001020010" },
    { "V_97", "97", u'N', "001020020" },
    { "V_93", "93", u'N', "001020020" },
    { "V_95", "95", u'N', "001020020" },
    { "V_94", "94", u'N', "001020020" },
    { "V_98", "98", u'P', "001020020" },
    { "V_96", "96", u'P', "001020020" },
    { "V_42", "42", u'N', "001025" },
    { "V_60", "60", u'N', "001025" },
    { "V_45", "45", u'N', "001025" },
    { "V_52", "52", u'N', "001025010" },
    { "V_53", "53", u'P', "001025010" },
    { "V_73", "73", u'N', "001025010" },
    { "V_74", "74", u'P', "001025010" },
    { "V_84", "84", u'N', "001025010" },
    { "V_85", "85", u'P', "001025010" },
    { "V_65", "65", u'P', "001025010" },
    { "V_66", "66", u'P', "001030" },
    { "V_61", "61", u'P', "001030" },
    { "V_62", "62", u'P', "001030" },
    { "V_67", "67", u'P', "001030" },
    { "V_63", "63", u'P', "001030" },
    { "V_64", "64", u'P', "001030" },
    { "V_59", "59", u'P', "001030" },
    { "V_69", "69", u'P', "001030" },
    { "V_39", "39", u'R', "001030" },
    { "V_83", "83", u'P', "001030" },
    { "V_29", "29", u'X', "003" },
    { "V_26", "26", u'X', "003" },
};

// the annual return of 2005 in the order of its column table: column, line, field, key, letter
// (pairs of columns share one form field)
struct ZeileEKL
{
    const char* Spalte;
    // Both numbers together identify a form field. Columns that agree in both share it, as
    // A_CO_ZIPCODE and A_CO_CITY do with 12/1.
    int Zeile, Feld;
    const char* Schluessel;
    char16_t Kennzeichen;
};
// For a shared field the first row supplies key and letter of the template, so the rows of a pair
// must agree in both. The lines do not rise throughout, and the annual templates keep this order
// unsorted.
constexpr ZeileEKL kUStEKL2005[] = {
    { "TO_NAME", 1, 1, "3000101", u'C' },
    { "TAXNO", 3, 1, "3000301", u'C' },
    { "V_110", 6, 1, "3000601", u'U' },
    { "A_CO_NAME1", 9, 1, "3000901", u'C' },
    { "A_CO_NAME2", 9, 2, "3000902", u'C' },
    { "A_CO_KIND", 10, 1, "3001001", u'C' },
    { "A_CO_STREET", 11, 1, "3001101", u'C' },
    { "A_CO_ZIPCODE", 12, 1, "3001201", u'C' },
    { "A_CO_CITY", 12, 1, "3001201", u'C' },
    { "A_CO_EMAIL", 13, 1, "3001301", u'C' },
    { "A_CO_PHONE", 13, 2, "3001202", u'C' },
    { "A_DATE_FROM1", 15, 1, "3001401", u'B' },
    { "A_DATE_TO1", 15, 1, "3001401", u'B' },
    { "A_DATE_FROM2", 16, 1, "3001501", u'B' },
    { "A_DATE_TO2", 16, 1, "3001501", u'B' },
    { "A_129", 18, 1, "3001701", u'U' },
    { "B_238", 24, 1, "3002301", u'N' },
    { "B_239", 25, 1, "3002401", u'N' },
    { "B_ATTACHMENT_YES", 27, 1, "3002601", u'X' },
    { "B_ATTACHMENT_NO", 28, 1, "3002701", u'X' },
    { "B_SIGNDATE", 29, 0, "3002901", u'D' },
    { "ADVISOR1", 26, 1, "3002501", u'C' },
    { "ADVISOR2", 26, 2, "3002502", u'C' },
    { "ADVISOR3", 26, 3, "3002503", u'C' },
    { "ADVISOR4", 26, 4, "3002504", u'C' },
    { "ADVISOR5", 26, 5, "3002505", u'C' },
    { "ADVISOR6", 26, 6, "3002508", u'C' },
    { "ADVISOR7", 26, 7, "3002506", u'C' },
    { "ADVISOR8", 26, 9, "3002509", u'C' },
    { "ADVISOR9", 26, 10, "3002507", u'C' },
    { "ADVISOR10", 26, 11, "3002510", u'C' },
    { "C_290_1", 33, 1, "3003301", u'N' },
    { "C_290_2", 33, 2, "3003302", u'P' },
    { "C_175_1", 34, 1, "3003403", u'N' },
    { "C_175_2", 34, 2, "3003404", u'P' },
    { "C_176_1", 35, 1, "3003503", u'N' },
    { "C_176_2", 35, 2, "3003504", u'P' },
    { "C_275_1", 36, 1, "3004401", u'N' },
    { "C_275_2", 36, 2, "3004402", u'P' },
    { "C_195_1", 37, 1, "3003703", u'N' },
    { "C_195_2", 37, 2, "3003704", u'P' },
    { "C_196_1", 38, 1, "3003803", u'N' },
    { "C_196_2", 38, 2, "3003804", u'P' },
    { "C_155", 42, 1, "3005001", u'N' },
    { "C_156", 42, 2, "3005002", u'P' },
    { "C_777", 47, 1, "3005201", u'N' },
    { "C_255", 48, 1, "3005301", u'N' },
    { "C_256", 48, 2, "3005302", u'P' },
    { "C_343_1", 50, 1, "3005501", u'N' },
    { "C_343_2", 50, 2, "3005502", u'P' },
    { "C_257", 51, 1, "3005701", u'N' },
    { "C_258", 51, 2, "3005702", u'P' },
    { "C_361", 52, 1, "3005801", u'N' },
    { "C_317", 56, 1, "3102901", u'P' },
    { "C_367", 57, 1, "3102801", u'G' },
    { "C_319", 58, 1, "3005901", u'%' },
    { "C_SUMME", 60, 1, "3006001", u'P' },
    { "D_320", 62, 1, "3006201", u'P' },
    { "D_761", 63, 1, "3006301", u'P' },
    { "D_762", 64, 1, "3006401", u'P' },
    { "D_466", 65, 1, "3006503", u'P' },
    { "D_467", 66, 1, "3006502", u'P' },
    { "D_333", 67, 1, "3006501", u'P' },
    { "D_334", 68, 1, "3006601", u'P' },
    { "D_759", 69, 1, "3006701", u'P' },
    { "D_760", 70, 1, "3006801", u'P' },
    { "D_SUMME", 71, 1, "3006901", u'P' },
    { "E_370", 74, 1, "3007301", u'U' },
    { "E_371", 76, 1, "3007601", u'U' },
    { "E_372", 77, 1, "3008501", u'U' },
    { "E_369", 78, 1, "3008601", u'U' },
    { "E_ROW80_1", 80, 1, "3007801", u'X' },
    { "E_ROW80_2", 80, 2, "3007802", u'X' },
    { "E_ROW80_3", 80, 3, "3007803", u'X' },
    { "E_ROW81", 81, 1, "3007901", u'X' },
    { "E_ROW82", 82, 1, "3008001", u'X' },
    { "E_ROW83", 83, 1, "3008202", u'X' },
    { "E_ROW84_1", 84, 1, "3008401", u'X' },
    { "E_ROW84_2", 84, 2, "3008402", u'C' },
    { "E_ROW86_1", 86, 1, "3008701", u'%' },
    { "E_ROW86_2", 86, 2, "3008702", u'%' },
    { "E_ROW87_1", 87, 1, "3008801", u'%' },
    { "E_ROW87_2", 87, 2, "3008802", u'%' },
    { "E_ROW88_1", 88, 1, "3008803", u'%' },
    { "E_ROW88_2", 88, 2, "3008804", u'%' },
    { "E_SUM_357", 89, 1, "3008901", u'%' },
    { "E_SUM_359", 89, 2, "3008902", u'%' },
    { "F_ROW93", 93, 1, "3009401", u'P' },
    { "F_ROW94", 94, 1, "3009501", u'P' },
    { "F_ROW95", 95, 1, "3009502", u'P' },
    { "F_ROW96", 96, 1, "3009602", u'P' },
    { "F_ROW98_SUM", 98, 1, "3009801", u'P' },
    { "F_ROW101_REST", 101, 1, "3010201", u'P' },
    { "F_318", 102, 1, "3010301", u'P' },
    { "F_331", 103, 1, "3010401", u'P' },
    { "F_391", 104, 1, "3010501", u'P' },
    { "F_ROW105", 105, 1, "3010601", u'P' },
    { "F_ROW106", 106, 1, "3010602", u'P' },
    { "F_816", 107, 1, "3011101", u'P' },
    { "F_ROW108", 108, 1, "3011301", u'P' },
    { "F_820", 109, 1, "3011401", u'P' },
    { "F_ROW92", 92, 1, "3009201", u'P' },
    { "F_ROW97", 97, 1, "3009701", u'%' },
    { "F_ROW99", 99, 1, "3009901", u'P' },
    { "F_ROW100", 100, 1, "3010001", u'%' },
};

// the fields of the 2005 form that no column fills
constexpr ZeileEKL kUStEKL2005OhneSpalte[] = {
    { nullptr, 0, 0, "3000013", u'X' },
    { nullptr, 3, 2, "3000302", u'C' },
    { nullptr, 75, 1, "3007401", u'C' },
    { nullptr, 75, 2, "3007402", u'D' },
    { nullptr, 75, 3, "3007403", u'C' },
    { nullptr, 75, 4, "3007404", u'%' },
    { nullptr, 75, 5, "3007405", u'N' },
    { nullptr, 75, 6, "3007406", u'N' },
};

// Builds the template of one row. The column name is left out; the lookup finds the template by
// its Kennzahl.
TElsterVordruckFeldUStVoranmeldung vorlageZeile(const ZeileVA& z)
{
    TElsterVordruckFeldUStVoranmeldung f;
    f.Kennzahl = QLatin1String(z.Kennzahl);
    // Not every amount with the letter P is in this list: 65 and 66, for instance, are written the
    // same way but are not marked as SteuerBetrag.
    static const QStringList steuerBetraege { QStringLiteral("36"), QStringLiteral("53"), QStringLiteral("74"),
        QStringLiteral("80"), QStringLiteral("85"), QStringLiteral("96"), QStringLiteral("98") };
    f.SteuerBetrag = steuerBetraege.contains(f.Kennzahl);
    f.Abschnitt = QLatin1String(z.Abschnitt);
    f.Kennzeichen = QChar(z.Kennzeichen);
    // Ticks and whole numbers may be one character long. Amounts in cents need three, which fits
    // the "000" that the formatting writes for zero.
    const bool kurz = z.Kennzeichen == u'X' || z.Kennzeichen == u'N';
    f.MinLaenge = kurz ? 1 : 3;
    f.MaxLaenge = z.Kennzeichen == u'X' ? 1 : 13;
    // 83 is the one field marked to be sent in any case.
    f.ImmerSenden = f.Kennzahl == QLatin1String("83");
    return f;
}

TElsterVordruckFeldUStErklaerung vorlageZeile(const ZeileEKL& z)
{
    TElsterVordruckFeldUStErklaerung f;
    f.Schluessel = QLatin1String(z.Schluessel);
    f.Zeile = z.Zeile;
    f.Feld = z.Feld;
    f.Kennzeichen = QChar(z.Kennzeichen);
    // These are form field numbers, not the numbers in the column names: fields 10 and 11 belong
    // to ADVISOR9 and ADVISOR10.
    if (z.Zeile == 26 && z.Feld == 7)
        f.Laenge = 20;
    else if (z.Zeile == 26 && (z.Feld == 10 || z.Feld == 11))
        f.Laenge = 60;
    f.Anzahl = z.Zeile == 75 ? 99 : 1;
    return f;
}

// The getters return references, so the answer for an unknown year has to be an object that
// outlives the call.
const std::vector<TElsterVordruckFeldUStVoranmeldung> kKeineVA;
const std::vector<TElsterVordruckFeldUStErklaerung> kKeineEKL;

} // namespace

// Fills all lists from the constant tables; the lookups below merely read them.
TElsterFeldZuordnungen::TElsterFeldZuordnungen()
{
    for (const ZeileVA& z : kUStVA2006) {
        // The 2005 lists are the 2006 rows without this column, so a change to any other row
        // applies to both years.
        const bool in2005 = QLatin1String(z.Spalte) != QLatin1String("V_22");
        spaltenVA2006_.push_back({ QLatin1String(z.Spalte), QLatin1String(z.Kennzahl) });
        vorlageVA2006_.push_back(vorlageZeile(z));
        if (in2005) {
            spaltenVA2005_.push_back({ QLatin1String(z.Spalte), QLatin1String(z.Kennzahl) });
            vorlageVA2005_.push_back(vorlageZeile(z));
        }
    }
    // the templates are kept in ascending Kennzahl order
    auto nachKennzahl = [](const auto& a, const auto& b) { return a.Kennzahl.toInt() < b.Kennzahl.toInt(); };
    // Sorted as numbers, and the templates alone: 26, 29, 35, 36 and 39 move ahead of 41, although
    // their rows stand further down in the table. The lookup searches by Kennzahl and does not
    // depend on this order.
    std::stable_sort(vorlageVA2005_.begin(), vorlageVA2005_.end(), nachKennzahl);
    std::stable_sort(vorlageVA2006_.begin(), vorlageVA2006_.end(), nachKennzahl);

    for (const ZeileEKL& z : kUStEKL2005) {
        spaltenEKL2005_.push_back({ QLatin1String(z.Spalte), z.Zeile, z.Feld });
        // Adds one template per form field, not per column. A_CO_CITY finds 12/1 already entered
        // by A_CO_ZIPCODE and adds just its column entry.
        const bool vorhanden = std::any_of(vorlageEKL2005_.begin(), vorlageEKL2005_.end(),
            [&z](const TElsterVordruckFeldUStErklaerung& f) { return f.Zeile == z.Zeile && f.Feld == z.Feld; });
        if (!vorhanden)
            vorlageEKL2005_.push_back(vorlageZeile(z));
    }
    // These fields appear in the template without a column entry, so they are met when walking the
    // template but not through the lookup by column.
    for (const ZeileEKL& z : kUStEKL2005OhneSpalte)
        vorlageEKL2005_.push_back(vorlageZeile(z));
}

// Any other year gives an empty template, not an error.
const std::vector<TElsterVordruckFeldUStVoranmeldung>& TElsterFeldZuordnungen::VorlageUStVoranmeldung(int jahr) const
{
    return jahr == 2005 ? vorlageVA2005_ : jahr == 2006 ? vorlageVA2006_ : kKeineVA;
}

const std::vector<TElsterVordruckFeldUStErklaerung>& TElsterFeldZuordnungen::VorlageUStErklaerung(int jahr) const
{
    return jahr == 2005 ? vorlageEKL2005_ : kKeineEKL;
}

// Counts columns, not form fields: 2005 has one fewer than 2006.
int TElsterFeldZuordnungen::SpaltenAnzahlUStVoranmeldung(int jahr) const
{
    return jahr == 2005 ? int(spaltenVA2005_.size()) : jahr == 2006 ? int(spaltenVA2006_.size()) : 0;
}

// Differs from the size of the annual template, since pairs of columns share a field there and
// some fields have no column.
int TElsterFeldZuordnungen::SpaltenAnzahlUStErklaerung(int jahr) const
{
    return jahr == 2005 ? int(spaltenEKL2005_.size()) : 0;
}

// Goes in two steps, from column to Kennzahl and from Kennzahl to template. V_36 leads to "36" and
// so to a template with letter P, minimum length 3 and SteuerBetrag set. `feld` is left untouched
// when the result is false.
bool TElsterFeldZuordnungen::HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(
    const QString& spalte, int jahr, TElsterVordruckFeldUStVoranmeldung& feld) const
{
    const std::vector<SpalteVA>* spalten = jahr == 2005 ? &spaltenVA2005_ : jahr == 2006 ? &spaltenVA2006_ : nullptr;
    if (!spalten)
        return false;
    // The comparison is case-sensitive, so the caller must pass the name as it stands in the
    // table.
    auto s = std::find_if(spalten->begin(), spalten->end(), [&](const SpalteVA& x) { return x.Name == spalte; });
    if (s == spalten->end())
        return false;
    const auto& vorlage = VorlageUStVoranmeldung(jahr);
    auto v = std::find_if(vorlage.begin(), vorlage.end(), [&](const auto& f) { return f.Kennzahl == s->Kennzahl; });
    if (v == vorlage.end())
        return false;
    feld = *v;
    return true;
}

// Same two steps, but with Zeile and Feld as the link. A_CO_ZIPCODE and A_CO_CITY both lead to
// 12/1 and so to the key 3001201; the result does not tell which half was asked for.
bool TElsterFeldZuordnungen::HoleVordruckFeldUStErklaerungZuDatenbankFeldname(
    const QString& spalte, int jahr, TElsterVordruckFeldUStErklaerung& feld) const
{
    if (jahr != 2005)
        return false;
    auto s = std::find_if(
        spaltenEKL2005_.begin(), spaltenEKL2005_.end(), [&](const SpalteEKL& x) { return x.Name == spalte; });
    if (s == spaltenEKL2005_.end())
        return false;
    auto v = std::find_if(vorlageEKL2005_.begin(), vorlageEKL2005_.end(),
        [&](const auto& f) { return f.Zeile == s->Zeile && f.Feld == s->Feld; });
    if (v == vorlageEKL2005_.end())
        return false;
    feld = *v;
    return true;
}

// --- values ----------------------------------------------------------------------------------

namespace {

bool istLeer(const QVariant& v)
{
    // In Qt 6 a variant that holds a null QString is not null itself, so empty text passes here
    // and has to be handled by the readers below.
    return !v.isValid() || v.isNull();
}

// The result tells whether the value could be read, `b` what it says. Callers must test both,
// since a readable "false" returns true.
bool alsBool(const QVariant& v, bool& b)
{
    if (istLeer(v))
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        b = v.toBool();
        return true;
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            b = true;
            return true;
        }
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            b = false;
            return true;
        }
        const auto d = rtl::StrToFloatPlainOrGerman(t);
        // Text that is neither word is read as a number: "0" gives false, any other number true,
        // and anything else counts as unreadable.
        b = d.value_or(0) != 0;
        return d.has_value();
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        b = d != 0;
        return ok;
    }
    }
}

// Reads numbers and numeric text, the latter in plain or German notation. Dates are refused
// explicitly, whatever conversion QVariant might offer.
bool alsZahl(const QVariant& v, double& d)
{
    if (istLeer(v) || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return false;
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        const auto zahl = rtl::StrToFloatPlainOrGerman(v.toString());
        ok = zahl.has_value();
        d = zahl.value_or(0.0);
    } else {
        d = v.toDouble(&ok);
    }
    // NaN and infinity are refused, because the rounding to integers that follows has no defined
    // result for them.
    return ok && std::isfinite(d);
}

bool alsGanzzahl(const QVariant& v, qint64& n)
{
    double d = 0;
    // The bound lies just below the largest qint64 (about 9.22e18), so llround cannot overflow.
    if (!alsZahl(v, d) || std::fabs(d) > 9.0e18)
        return false;
    // Rounds halves away from zero: 1499.5 becomes 1500 and -0.5 becomes -1.
    n = std::llround(d);
    return true;
}

// whole cents of an amount, cut toward zero; a binary fraction just below a whole cent
// (1234.56 * 100 = 123455.99999...) counts as that cent
qint64 cent(double betrag)
{
    const double c = betrag * 100.0;
    const double gerundet = std::round(c);
    // The tolerance is a millionth of a cent, enough for binary noise but far below a real
    // fraction. 80.25 gives 8025, while 24.759 is 2475.9 cents and is cut to 2475; -0.019 is cut
    // to -1, not rounded to -2.
    if (std::fabs(c - gerundet) < 1e-6)
        return qint64(gerundet);
    return qint64(std::trunc(c));
}

// Accepts dates, date-times (the time is dropped) and text; any other type is refused. `datum` may
// hold an invalid date when the result is false.
bool alsDatum(const QVariant& v, QDate& datum)
{
    if (istLeer(v))
        return false;
    if (v.typeId() == QMetaType::QDate)
        datum = v.toDate();
    else if (v.typeId() == QMetaType::QDateTime)
        datum = v.toDateTime().date();
    else if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        // The ISO form is the second attempt. Ten characters are enough for it, so a time part as
        // in "2005-12-31T00:00:00" does not disturb.
        datum = rtl::StrToDate(t);
        if (!datum.isValid())
            datum = QDate::fromString(t.left(10), Qt::ISODate);
    } else
        return false;
    return datum.isValid();
}

// "-1234,50"; an amount that rounds to zero without a sign
QString betragText(double d)
{
    return rtl::FormatFixed(d, 2);
}

} // namespace

// Fills one row per letter for each kind of return. The same letter can differ between them: P
// means cents without a separator in the pre-return and an amount with two decimals in the annual
// return.
TElsterFeldFormatierungen::TElsterFeldFormatierungen()
{
    auto va = [this](char16_t k, const char* format, int stellen, bool numerisch, bool vorzeichen) {
        va_.push_back({ QChar(k), 0, QLatin1String(format), stellen, numerisch, vorzeichen });
    };
    va(u'X', "%s", 0, false, false);
    va(u'N', "%d", 0, true, true);
    va(u'G', "%u", 0, false, false);
    va(u'P', "%d", 2, true, true);
    va(u'R', "%u", 2, true, false);

    auto ekl = [this](char16_t k, const char* f1, const char* f2) {
        const QChar c(k);
        // The flags follow from the letter itself, so a new letter must also be considered for
        // these three sets. Date letters are listed in the first; B and Z alone carry a second
        // pattern, as they write a period.
        ekl_.push_back({ c, QStringLiteral("BDKTZ").contains(c), QLatin1String(f1), QLatin1String(f2),
            !QStringLiteral("GMRS").contains(c), QStringLiteral("%FR").contains(c) });
    };
    ekl(u'%', "%2.2f", "");
    ekl(u'B', "DD.MM", "DD.MM");
    ekl(u'C', "%s", "");
    ekl(u'D', "DD.MM.YYYY", "");
    ekl(u'F', "%2.2f", "");
    ekl(u'G', "%u", "");
    ekl(u'K', "MM", "");
    ekl(u'M', "%d", "");
    ekl(u'N', "%d", "");
    ekl(u'O', "%u", "");
    ekl(u'P', "%2.2f", "");
    ekl(u'R', "%2.2f", "");
    ekl(u'S', "%2.2f", "");
    ekl(u'T', "DD.MM", "");
    ekl(u'U', "%u", "");
    ekl(u'V', "%2.2f", "");
    ekl(u'X', "%s", "");
    ekl(u'Z', "DD.MM.YYYY", "DD.MM.YYYY");
}

bool TElsterFeldFormatierungen::effFormatierungUStVoranmeldungZuKennzeichenHolen(
    QChar k, TElsterFeldFormatUStVoranmeldung& f) const
{
    auto i = std::find_if(va_.begin(), va_.end(), [k](const auto& r) { return r.Kennzeichen == k; });
    // A null letter is refused even before the result of the search counts, so a field without a
    // Kennzeichen gets no format. `f` stays unchanged then.
    if (k.isNull() || i == va_.end())
        return false;
    f = *i;
    return true;
}

bool TElsterFeldFormatierungen::effFormatierungUStErklaerungZuKennzeichenHolen(
    QChar k, TElsterFeldFormatUStErklaerung& f) const
{
    auto i = std::find_if(ekl_.begin(), ekl_.end(), [k](const auto& r) { return r.Kennzeichen == k; });
    if (k.isNull() || i == ekl_.end())
        return false;
    f = *i;
    return true;
}

// Writes one value of the pre-return. False means there is nothing to write for the field, whether
// the value is missing, unreadable or an unset tick; `text` is empty in each of these cases.
bool TElsterFeldFormatierungen::FormatiereWertUStVoranmeldung(const QVariant& wert, QChar k, QString& text) const
{
    text.clear();
    TElsterFeldFormatUStVoranmeldung format;
    if (!effFormatierungUStVoranmeldungZuKennzeichenHolen(k, format))
        return false;
    switch (k.unicode()) {
    case u'X': {
        bool b = false;
        // An unset tick is treated like a missing one: the field is left out rather than written
        // as 0.
        if (!alsBool(wert, b) || !b)
            return false;
        text = QStringLiteral("1");
        break;
    }
    case u'N': {
        qint64 n = 0;
        // Zero is a value here and gives "0"; just a missing or unreadable number leaves the field
        // out. 1500.0 becomes "1500".
        if (!alsGanzzahl(wert, n))
            return false;
        text = QString::number(n);
        break;
    }
    case u'G': {
        qint64 n = 0;
        // Unlike N, this letter treats unreadable and zero alike, and both leave the field out.
        if (!alsGanzzahl(wert, n))
            n = 0;
        if (n == 0)
            return false;
        // Keeps the low 32 bits, as "%u" prints an unsigned number.
        text = QString::number(quint64(n) & 0xFFFFFFFFu);
        break;
    }
    case u'P':
    case u'R': {
        double d = 0;
        if (!alsZahl(wert, d))
            return false;
        // Amounts are written in cents without a separator: 105.0 becomes "10500" and 80.25
        // becomes "8025".
        qint64 c = cent(d);
        // R drops the sign, so -12.34 becomes "1234"; with P it stays "-1234".
        if (k == u'R')
            c = c < 0 ? -c : c;
        // Amounts below one cent end here too, so -0.004 gives "000" without a sign.
        text = c == 0 ? QStringLiteral("000") : QString::number(c);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Writes one value of the annual return. `wert2` is read for the periods B and Z alone; the other
// letters ignore it. False has the same meaning as in the pre-return.
bool TElsterFeldFormatierungen::FormatiereWertUStErklaerung(
    const QVariant& wert, const QVariant& wert2, QChar k, QString& text) const
{
    text.clear();
    TElsterFeldFormatUStErklaerung format;
    if (!effFormatierungUStErklaerungZuKennzeichenHolen(k, format))
        return false;
    // the date patterns of the row in Qt's notation
    auto muster = [](QString m) {
        // Qt writes day and year in small letters, so "DD.MM.YYYY" becomes "dd.MM.yyyy". MM must
        // stay as it is, because "mm" stands for minutes in Qt.
        return m.replace(QLatin1String("DD"), QLatin1String("dd"))
            .replace(QLatin1String("YYYY"), QLatin1String("yyyy"));
    };
    switch (k.unicode()) {
    case u'%':
    case u'F':
    case u'P':
    case u'V': {
        double d = 0;
        if (!alsZahl(wert, d))
            return false;
        // Zero is written here, unlike with R and S below. The sign goes or stays by the row's
        // Absolut flag.
        text = betragText(format.Absolut ? std::fabs(d) : d);
        break;
    }
    case u'R':
    case u'S': {
        double d = 0;
        if (!alsZahl(wert, d))
            d = 0;
        // Tests the cut cents, not the number itself: 0.009 is 0.9 cents, counts as zero and
        // leaves the field out.
        if (cent(d) == 0)
            return false;
        text = betragText(format.Absolut ? std::fabs(d) : d);
        break;
    }
    case u'B':
    case u'Z': {
        QDate von, bis;
        // A period needs both ends; if one is missing the whole field is left out.
        if (!alsDatum(wert, von) || !alsDatum(wert2, bis))
            return false;
        // 1 January 2005 and 31 December 2005 with letter B give "01.01-31.12"; Z adds the years.
        text = von.toString(muster(format.Format1)) + QLatin1Char('-') + bis.toString(muster(format.Format2));
        break;
    }
    case u'C': {
        if (istLeer(wert) || !wert.canConvert<QString>())
            return false;
        text = wert.toString();
        // Catches empty and null strings, which istLeer lets through. Text of blanks alone is not
        // trimmed and still counts as a value.
        if (text.isEmpty())
            return false;
        break;
    }
    case u'D':
    case u'K':
    case u'T': {
        QDate d;
        if (!alsDatum(wert, d))
            return false;
        // The row's pattern makes the difference: for 31 May 2006 D gives "31.05.2006", T "31.05"
        // and K "05".
        text = d.toString(muster(format.Format1));
        break;
    }
    case u'G':
    case u'O':
    case u'M': {
        qint64 n = 0;
        // Unreadable and zero both leave the field out for these three letters.
        if (!alsGanzzahl(wert, n))
            n = 0;
        if (n == 0)
            return false;
        // M keeps the sign, while G and O are written as unsigned 32-bit numbers.
        text = k == u'M' ? QString::number(n) : QString::number(quint64(n) & 0xFFFFFFFFu);
        break;
    }
    case u'N':
    case u'U': {
        qint64 n = 0;
        // Here zero is written as "0", and just a missing or unreadable number leaves the field
        // out.
        if (!alsGanzzahl(wert, n))
            return false;
        text = k == u'N' ? QString::number(n) : QString::number(quint64(n) & 0xFFFFFFFFu);
        break;
    }
    case u'X': {
        bool b = false;
        if (!alsBool(wert, b) || !b)
            return false;
        // The annual return marks a tick with "X", where the pre-return uses "1".
        text = QStringLiteral("X");
        break;
    }
    // A letter added to the constructor's table also needs a case in this switch; without one it
    // ends here and its field stays empty.
    default:
        return false;
    }
    return true;
}

} // namespace elster
