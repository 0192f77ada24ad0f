/*
 * Turns one booking row or one debtor row of a query into a comma-separated text line with a fixed
 * number of fields. FormatiereExportZeile_DataSet reads the current cursor row into a plain
 * record, and the builder for that kind of row fills a field list by position and joins it. The
 * builders know nothing of the database and can be called with records made by hand. Nothing is
 * kept between calls: the settings come in as an argument, and a row that fails to read yields
 * false and an empty line.
 */
#include "velmaro/bookkeeping/export/uUN_Finanzbuchhaltung.h"

#include "platform/fb/Statement.h"

#include <QStringList>

#include <exception>

namespace {

constexpr int kFelderBuchung = 19;
constexpr int kFelderDebitor = 43;

// DATEV key -> DIAMANT key
constexpr std::pair<int, int> kSteuerSchluessel[] = { { 1, 80 }, { 2, 87 }, { 3, 86 }, { 8, 37 }, { 9, 36 } };

// a text field: in double quotes, a quote inside doubled
QString zitiert(const QString& text)
{
    // Works on a copy because replace changes the string in place. The inner quotes are doubled
    // before the outer pair is added, so 3" Rohr becomes "3"" Rohr"; the other order would double
    // the outer pair too.
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// a text field that stays empty when the text is
QString zitiertOderLeer(const QString& text)
{
    // An empty text leaves nothing between the two commas, where zitiert would write a pair of
    // quotes.
    return text.isEmpty() ? QString() : zitiert(text);
}

QString zusammen(QStringList felder, int anzahl)
{
    // Pads short lists up to the count; a list that is already longer is joined as it stands and
    // not cut.
    while (felder.size() < anzahl)
        felder << QString();
    return felder.join(QLatin1Char(','));
}

} // namespace

int UebersetzeSteuerSchluessel(int schluessel, int von, int nach)
{
    // One table serves both directions: DATEV 3 gives 86, and DIAMANT 86 gives 3. With `von` and
    // `nach` equal neither test can hold, so the result is -1.
    for (const auto& [datev, diamant] : kSteuerSchluessel) {
        if (von == kSchluesselDatev && nach == kSchluesselDiamant && schluessel == datev)
            return diamant;
        if (von == kSchluesselDiamant && nach == kSchluesselDatev && schluessel == diamant)
            return datev;
    }
    return -1;
}

QString HoleBelegArt_Diamant(
    int konto, int gegenkonto, int rechnungId, int zahlungId, const TDiamantEinstellungen& einstellungen)
{
    if (rechnungId > 0 && zahlungId == 0)
        return einstellungen.BelegnummernKreisRechnungen;
    // A payment that settles an invoice carries both IDs and lands here, since the first test asks
    // for a payment ID of 0. The cash account may stand on either side of the booking, depending
    // on the direction of the money.
    if (zahlungId > 0 && rechnungId >= 0) {
        if (konto == einstellungen.KontoKasse || gegenkonto == einstellungen.KontoKasse)
            return einstellungen.BelegnummernKreisKassenbuch;
        return einstellungen.BelegnummernKreisZahlungsEingaenge;
    }
    return {};
}

QString DiamantBetrag(double betrag)
{
    // Fifteen digits drop the binary noise of a double: 0.1 + 0.2 gives "0.3". Trailing zeros
    // vanish, and from 1e15 upwards the format changes to an exponent.
    return QString::asprintf("%.15g", betrag); // Qt formats with a point whatever the locale
}

QString DiamantBuchungsZeile(const TDiamantBuchung& b, const TDiamantEinstellungen& einstellungen)
{
    // All fields start out empty and the index is the field number less one, so f[14] is field 15.
    // Positions not set below stay as empty fields and keep the later ones in place.
    QStringList f(kFelderBuchung);
    f[0] = QStringLiteral("F");
    f[1] = QStringLiteral("0");
    f[2] = einstellungen.MandantenNummer;
    f[5] = HoleBelegArt_Diamant(b.Konto, b.Gegenkonto, b.INVID, b.PAYMENTID, einstellungen);
    f[6] = b.Datum.toString(QStringLiteral("ddMMyyyy"));
    f[9] = zitiert(b.Referenznummer);
    f[10] = QString::number(b.Konto);
    f[11] = QString::number(b.Gegenkonto);
    // -1 stands both for a booking without key and for a key the table lacks; either way field 13
    // stays empty. DATEV key 9 is written as 36.
    const int schluessel = b.Schluessel.isNull() || !b.Schluessel.isValid()
        ? -1
        : UebersetzeSteuerSchluessel(b.Schluessel.toInt(), kSchluesselDatev, kSchluesselDiamant);
    if (schluessel >= 0)
        f[12] = QString::number(schluessel);
    // A null amount leaves the field empty, while an amount of zero is written as "0".
    if (b.Bruttobetrag.isValid() && !b.Bruttobetrag.isNull())
        f[14] = DiamantBetrag(b.Bruttobetrag.toDouble());
    f[15] = zitiert(b.Text);
    f[18] = QStringLiteral("EUR");
    return zusammen(f, kFelderBuchung);
}

QString DiamantDebitorZeile(const TDiamantDebitor& d)
{
    QStringList f(kFelderDebitor);
    f[0] = QStringLiteral("S");
    f[1] = QStringLiteral("0");
    f[2] = QStringLiteral("D");
    f[3] = QString::number(d.Konto);
    // Trimming removes the joining blank when one name is missing: "Erika" and "Kunde Eins" give
    // "Erika Kunde Eins", an empty NAME2 gives just "Kunde Zwei".
    f[5] = zitiert((d.NAME2 + QLatin1Char(' ') + d.NAME1).trimmed());
    f[7] = d.UStIdentnummer;
    f[10] = d.Blz;
    f[11] = d.Bankkonto;
    f[25] = zitiertOderLeer(d.NAME2);
    f[26] = zitiertOderLeer(d.NAME1);
    f[29] = zitiertOderLeer(d.Strasse);
    f[30] = zitiertOderLeer(d.PLZ);
    f[31] = zitiertOderLeer(d.Stadt);
    f[41] = zitiertOderLeer(d.NAME2);
    f[42] = zitiertOderLeer(d.NAME1);
    return zusammen(f, kFelderDebitor);
}

bool FormatiereExportZeile_DataSet(fb::Cursor& daten, int flag, int art, QString& zeile,
    const TDiamantEinstellungen& einstellungen, const QString& /*trenner*/)
{
    // Cleared first, so that each way out with false leaves an empty line.
    zeile.clear();
    if (flag != 1)
        return false;
    try {
        auto feld = [&](const char* name) -> fb::Field { return daten.fieldByName(QString::fromLatin1(name)); };
        // Null columns become 0 here and an empty text below, the values the record types use for
        // "not set".
        auto zahl = [&](const char* name) { return feld(name).isNull() ? 0 : feld(name).asInteger(); };
        auto text = [&](const char* name) { return feld(name).isNull() ? QString() : feld(name).asString(); };
        if (art == 0) {
            TDiamantBuchung b;
            b.Datum = feld("Datum").asDate();
            b.Konto = zahl("Konto");
            b.Gegenkonto = zahl("Gegenkonto");
            b.Text = text("Text");
            b.Referenznummer = text("Referenznummer");
            // Amount and key are set when the column has a value; otherwise the QVariant stays
            // invalid, which lets the line builder tell null from 0.
            if (!feld("Bruttobetrag").isNull())
                b.Bruttobetrag = feld("Bruttobetrag").asDouble();
            if (!feld("Schluessel").isNull())
                b.Schluessel = feld("Schluessel").asInteger();
            b.INVID = zahl("INVID");
            b.PAYMENTID = zahl("PAYMENTID");
            zeile = DiamantBuchungsZeile(b, einstellungen);
            return true;
        }
        if (art == 1) {
            TDiamantDebitor d;
            d.Konto = zahl("Konto");
            d.NAME1 = text("NAME1");
            d.NAME2 = text("NAME2");
            d.Strasse = text("Strasse");
            d.PLZ = text("PLZ");
            d.Stadt = text("Stadt");
            d.UStIdentnummer = text("UStIdentnummer");
            d.Blz = text("Blz");
            d.Bankkonto = text("Bankkonto");
            zeile = DiamantDebitorZeile(d);
            return true;
        }
    } catch (const std::exception&) {
        // A std::exception while reading costs this one row: the caller gets false and can go on
        // with the next.
        zeile.clear(); // the row is left out of the file
    }
    return false;
}
