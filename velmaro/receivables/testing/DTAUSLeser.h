#pragma once
// A reader of DTAUS direct-debit files for tests, written from the record layout alone (not
// from the program's writer): the A record, the C records with their extension parts and the
// E record, each checked for its length, type and the control sums of the E record.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace dtaus_leser {

struct CSatz
{
    QString blzErstbeteiligt, blzZahler, kontoZahler, textschluessel, blzAuftraggeber, kontoAuftraggeber;
    std::int64_t euroCent = 0;
    QString nameZahler, nameAuftraggeber, zweck1, zweck2;
};

struct Datei
{
    // the A record
    QString kennzeichen, blz, absender, datum, konto;
    QList<CSatz> zahlungen;
    // the E record
    std::int64_t anzahl = 0, kontoSumme = 0, blzSumme = 0, euroSumme = 0;
    // what does not fit the format; empty for a valid file
    QStringList fehler;
    bool gueltig() const { return fehler.isEmpty(); }
};

// reads the bytes of one file; a wrong length, record type, number field or sum lands in fehler
Datei Lesen(const QByteArray& inhalt);
// the file at the path (empty file and a fehler line when it cannot be read)
Datei LesenDatei(const QString& pfad);

} // namespace dtaus_leser
