#pragma once
// Small pieces shared by the default routines and the field events of document headers:
// writing a header field, copying one from a lookup row, the text modules and dates.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uLesestand.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <map>
#include <utility>

namespace kopffelder {

// writes a field of a header in edit or insert state (its change event runs)
inline void setzen(fb::Query& kopf, const char* feld, const QVariant& wert)
{
    kopf.fieldByName(QString::fromLatin1(feld)).setValue(wert);
}

// the header field takes the value of a column of the lookup's current row (empty without one)
template<class Datenmenge>
void uebernehmen(fb::Query& kopf, const char* feld, Datenmenge& quelle, const char* quellFeld)
{
    setzen(kopf, feld, feldwerte::wert(quelle, quellFeld));
}

// a day as the date columns of the headers hold it (midnight)
inline QDateTime Tag(const QDate& datum)
{
    return QDateTime(datum, QTime(0, 0));
}

// the dunning days of the levels 1 to 4 (payment terms and invoices)
inline const char* const Mahntage[4] = { "REMINDDAYS1", "REMINDDAYS2", "REMINDDAYS3", "REMINDDAYS4" };

// one text module of SYS_TEXTMODULES; every value empty when there is none
struct Textbaustein
{
    QVariant id, bezeichnung;
    QString anfang, ende;
    bool gefunden = false;
};
// the module with this ID
Textbaustein TextbausteinLesen(fb::Connection& verbindung, int id);
// the default module of a kind (SYS_TEXTMODULES.KIND)
Textbaustein StandardTextbausteinLesen(fb::Connection& verbindung, int art);
// the default modules of every kind at once, by kind (the first of a kind as the query above
// finds it); abdruck (when given) takes the fingerprint of the rows read
std::map<int, Textbaustein> StandardTextbausteineLesen(
    fb::Connection& verbindung, TLesestand::Abdruck* abdruck = nullptr);
// the rows of SYS_TEXTMODULES that StandardTextbausteineLesen reads
inline const QString StandardTextbausteineBedingung = QStringLiteral("(DEFAULTTXT = 1)");
// the intro and the end text of the module with this ID as stored (null where empty), read in a
// read-only transaction of its own
std::pair<QVariant, QVariant> TextbausteinTexteLesen(fb::Connection& verbindung, int id);

// the address and contact columns every document header carries
inline const char* const AnschriftFelder[9]
    = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
inline const char* const KontaktFelder[4] = { "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" };

// the customer id a document keeps after its customer was deleted: it keeps its own address
inline constexpr int GeloeschterKunde = -1000;

// the address and contact a new header copies; the caller sets what stays when no contact is found
struct Kopfanschrift
{
    QVariant anschrift[9];
    QVariant kontaktID = 0;
    QVariant kontakt[4];
};
// the address and contact a document keeps of its own (tabelle: the document's header table)
void EigeneAnschriftLesen(fb::Connection& v, fb::Transaction& t, const QString& tabelle, int id, Kopfanschrift& ziel);
// a customer's address of one kind (praefix "DEL" or "INV" before the address columns of the
// customer row) and the customer contact with the id kontaktZeile; without such a contact the
// contact of ziel stays as it was
void KundenanschriftLesen(fb::Connection& v, fb::Transaction& t, feldwerte::Zeile& kunde, const char* praefix,
    const QVariant& kontaktZeile, Kopfanschrift& ziel);
// opens kopf on no row of the header table and appends a new header whose ID the generator
// gives (both names are the program's own); that ID
int KopfAnlegen(fb::Query& kopf, const char* tabelle, const char* generator);

// the address a new header copies from the document before it (tabelle and id of its header):
// the document's own when its customer was deleted, else the customer's address of one kind
// (praefix "DEL" or "INV") with the customer contact that the customer column kontaktSpalte
// names; the contact stays empty without one
Kopfanschrift VorgaengerAnschriftLesen(fb::Connection& v, fb::Transaction& t, const QString& tabelle, int id,
    int kundeID, const char* praefix, const char* kontaktSpalte);

// writes address, contact id and contact to a header in edit or insert state
void AnschriftSetzen(fb::Query& kopf, const Kopfanschrift& anschrift);

// writes the employee with this ID as the one who made the header (EMPLID, EMPLADDR, EMPLTITLE,
// EMPLNAME1, EMPLNAME2)
void BearbeiterSetzen(fb::Connection& v, fb::Transaction& t, fb::Query& kopf, int mitarbeiterID);

// the user fields of a document header and whether they are switched on in the options
inline const char* const IndividuelleFelder[5]
    = { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" };
bool IndividuelleFelderAktiv();

// a new header takes the user fields of the document before it, when they are switched on
void IndividuelleFelderUebernehmen(fb::Query& kopf, feldwerte::Zeile& vorgaenger);

} // namespace kopffelder
