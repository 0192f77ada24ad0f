#pragma once
// The import of Swiss ESR payment files: the credit records of 100 or 128 characters are read,
// matched with their invoices, shown in the dialog "ESR-Zahlungsdateidaten", and the chosen
// payments are booked on their invoices.
#include "platform/ui/core/DialogBase.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class QLabel;
class QTableWidget;
namespace fb {
class Transaction;
}

// "Neuer Status" of a row
enum TESRDifferenzAktion { esrVollstaendigBezahlt = 0, esrTeilzahlung = 1 };

// one read record: the invoice found for it and what is to be done, or its error
struct TESRZeile
{
    int ID = 0; // running number
    bool Importieren = false;
    QDate Zahlungsdatum;
    int KundeID = 0, RechnungID = 0, RechnungsNr = 0;
    QDate Rechnungsdatum;
    QString Name1, Name3, Ort;
    double Rechnungsbetrag = 0, OffenerBetrag = 0, Zahlungsbetrag = 0;
    bool Reject = false;
    int DifferenzAktion = esrVollstaendigBezahlt;
    QString Fehlermeldung;
};

struct TESRDatei
{
    QList<TESRZeile> Zeilen;
    int Datensaetze = 0; // the counted records
    int Fehler = 0; // rows with an error text
    QString Lesefehler; // set when the reading stopped
    // set when the file is refused as a whole (cut short: a record incomplete, the total
    // record missing or not matching the records); nothing of it may be booked
    QString Unvollstaendig;
};

// Reads the records of a file's content; belegArt "01" wants CHF, "21" EUR (128-character
// layout only). The invoices are looked up in transaktion. A reversal record is shown with
// its error text and is never a payment.
TESRDatei ESRDateiLesen(const QByteArray& inhalt, const QString& belegArt, fb::Transaction& transaktion);

// The register of imported files in the log folder: when the file with this content was
// imported before (empty: never), and the entry written after an import was committed.
QString ESRFrueherImportiert(const QString& ordner, const QByteArray& inhalt);
void ESRImportVermerken(const QString& ordner, const QByteArray& inhalt, const QDateTime& wann);

// Keeps an exact copy of the file under ordner ("<yyyymmdd> <nnn>.LOG", the first free
// number from 001); the copy's path, empty when it could not be written.
QString ESRLogSichern(const QString& ordner, const QByteArray& inhalt, const QDate& heute);

// Books the rows marked for import on the origin kontoID, in transaktion: false when a row
// could not be booked (the caller rolls back).
bool ESRZahlungenBuchen(const QList<TESRZeile>& zeilen, int kontoID, fb::Transaction& transaktion);

class TFormESRImport : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormESRImport(const QString& datei, const TESRDatei& daten, QWidget* parent = nullptr);

    // the rows with the choices made in the grid
    QList<TESRZeile> Zeilen() const;

    QLabel *LabelDatei = nullptr, *LabelAnzahl = nullptr;
    QTableWidget* GridZahlungen = nullptr;
    QAction *ActionImportieren = nullptr, *ActionAbbrechen = nullptr;

private:
    QList<TESRZeile> zeilen_;
};

// The import of one file (the frame passes the path): 1 imported and committed, 0 closed
// without import, the booking failed (rolled back), the file was refused as incomplete or
// the user chose not to import a file imported before, 254 the file is locked by another
// process, 255 an error (shown). A path that names no file is ignored (0).
int ESRDateiImportieren(const QString& datei);
