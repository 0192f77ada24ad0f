#pragma once
// The bank-code file of the Deutsche Bundesbank and the directory the program reads.
//
// The published file ("BLZ" file) is text in ISO-8859-1, one bank or branch per line (CR LF
// or LF), 168 characters in fixed columns:
//
//   column  width  field
//        1      8  bank code (BLZ), digits
//        9      1  feature: 1 the bank's own record, 2 a branch
//       10     58  name of the bank
//       68      5  postcode
//       73     35  city
//      108     27  short name
//      135      5  institute number for the card payment system (PAN)
//      140     11  BIC (may be blank)
//      151      2  check-digit method
//      153      6  record number
//      159      1  change mark: A added, D deleted, U unchanged, M modified
//      160      1  deletion mark: 1 the code is announced for deletion
//      161      8  successor code of a code announced for deletion (00000000: none)
//
// The directory is a read-only SQLite file with one table BANKCODES: BANKCODE (integer),
// FEATURE, BANKNAME and CITY (both upper case), ZIPCODE, SHORTNAME, PAN, BIC, CHECKMETHOD,
// RECORDNO, CHANGEMARK, DELETIONMARK, SUCCESSOR (integer, 0 for none) and "GROUP", the
// institute group (the fourth digit of the bank code). Every record is kept: one marked for
// deletion stays valid until the next edition of the file and names its successor.
#include <QString>

#include <optional>
#include <vector>

namespace bankcodes {

struct TBundesbankSatz
{
    int Bankleitzahl = 0;
    int Merkmal = 0;
    QString Bankname;
    QString Postleitzahl;
    QString Ort;
    QString Kurzbezeichnung;
    QString Pan;
    QString Bic;
    QString Pruefzifferverfahren;
    int Datensatznummer = 0;
    QString Aenderungskennzeichen;
    bool Loeschung = false;
    int Nachfolger = 0;

    // the institute group: the fourth digit of the bank code
    int Gruppe() const { return (Bankleitzahl / 10000) % 10; }
};

// Reads a file in the Bundesbank layout. Empty lines are skipped; any other line that does
// not fit the layout makes the whole file unusable: nullopt with the line named in `fehler`.
std::optional<std::vector<TBundesbankSatz>> BundesbankDateiLesen(const QString& datei, QString& fehler);

// Writes the directory file `ziel` from the records (names and cities upper case). The file is built beside the target
// and replaces it only when complete.
bool VerzeichnisSchreiben(const std::vector<TBundesbankSatz>& saetze, const QString& ziel, QString& fehler);

// The two steps in one, as the import command runs them: the number of rows written, or -1
// with the reason in `fehler`.
int BankleitzahlenImportieren(const QString& quelle, const QString& ziel, QString& fehler);

} // namespace bankcodes
