#pragma once
// The lines of the DIAMANT booking file (extension "ER2"): one "F" line of 19 fields per
// booking record, one "S" line of 43 fields per debtor record, fields separated by ",",
// text fields in double quotes (a quote inside a text is doubled, so that the field count
// holds); the document kind of a booking and the translation of the tax keys.
#include <QDate>
#include <QString>
#include <QVariant>

namespace fb {
class Cursor;
}

// the two bookkeeping systems of the tax-key translation
enum TFibuSystemSchluessel { kSchluesselDatev = 0, kSchluesselDiamant = 1 };

// the settings the booking lines take from the active bookkeeping system and the parameters
struct TDiamantEinstellungen
{
    QString MandantenNummer;
    QString BelegnummernKreisRechnungen, BelegnummernKreisKassenbuch, BelegnummernKreisZahlungsEingaenge;
    int KontoKasse = 0; // the standard cash account
};

// one booking record as the file takes it (null columns: 0, empty, or an invalid QVariant)
struct TDiamantBuchung
{
    QDate Datum;
    int Konto = 0, Gegenkonto = 0;
    QString Text, Referenznummer;
    QVariant Bruttobetrag; // double; null: empty field
    QVariant Schluessel; // DATEV tax key; null: none
    int INVID = 0, PAYMENTID = 0;
};

// one debtor record as the file takes it
struct TDiamantDebitor
{
    int Konto = 0;
    QString NAME1, NAME2, Strasse, PLZ, Stadt, UStIdentnummer, Blz, Bankkonto;
};

// The tax key `schluessel` of system `von` in system `nach` (DATEV 1, 2, 3, 8, 9 = DIAMANT
// 80, 87, 86, 37, 36); -1 for any other key or direction.
int UebersetzeSteuerSchluessel(int schluessel, int von, int nach);

// The document kind of field 6: the invoice range for invoice bookings, the cash-book range
// for payments on the cash account, the payment range for other payments, else empty.
QString HoleBelegArt_Diamant(
    int konto, int gegenkonto, int rechnungId, int zahlungId, const TDiamantEinstellungen& einstellungen);

// The amount of field 15: the shortest general form with up to 15 significant digits and a
// point ("119", "83.3", "1234.5").
QString DiamantBetrag(double betrag);

// "F" and "S" lines without line end
QString DiamantBuchungsZeile(const TDiamantBuchung& b, const TDiamantEinstellungen& einstellungen);
QString DiamantDebitorZeile(const TDiamantDebitor& d);

// The line of the current row of a booking query (art 0: columns Datum, Konto, Gegenkonto,
// Text, Referenznummer, Bruttobetrag, Schluessel, INVID, PAYMENTID) or of a debtor query
// (art 1: Konto, NAME1, NAME2, Strasse, PLZ, Stadt, UStIdentnummer, Blz, Bankkonto). False
// with an empty line when `flag` is not 1, the kind is unknown or the row cannot be read.
// The separator is always ",".
bool FormatiereExportZeile_DataSet(fb::Cursor& daten, int flag, int art, QString& zeile,
    const TDiamantEinstellungen& einstellungen, const QString& trenner = QStringLiteral(","));
