/*
 * Lays out an address as one text block, either from a database row or from values the caller
 * passes in. AnschriftFormatieren picks a select by source number, copies the row into a
 * TAnschriftFelder and hands it to AnschriftLayout, which chooses the company or the private
 * layout by Kundenart. The two AnschriftFormatierenNurFelder functions skip the database and the
 * choice and go straight to the company layout. Both layouts write their own name lines and then
 * share strasseUndOrt for the rest, so a change there affects each address built here.
 */
#include "velmaro/partners/uAnschriften.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Expects t to end with a line break. "Hauptstr. 1", "12345" and "Berlin" give the street, an
// empty line and "12345 Berlin", with no line break after the town.
void strasseUndOrt(const TAnschriftFelder& f, QString& t)
{
    // Without a street the single line break still leaves an empty line between the names and the
    // town.
    if (f.Strasse.isEmpty())
        t += CRLF;
    else
        t += f.Strasse + CRLF + CRLF; // an empty line follows the street
    if (!f.Plz.isEmpty()) {
        // The country is a prefix of the postcode: "D" and "12345" give "D-12345 ". Without a
        // postcode the country is not printed.
        if (f.Land.isEmpty())
            t += f.Plz + QLatin1Char(' ');
        else
            t += f.Land + QLatin1Char('-') + f.Plz + QLatin1Char(' ');
    }
    if (!f.Ort.isEmpty())
        t += f.Ort;
}

// Does not print Anrede; the contact's salutation and names take its place below the company name.
QString firma(const TAnschriftFelder& f)
{
    QString t;
    // Name2 stands before Name1 on the same line, and both branches end the line. "Meier" with
    // Name2 "Anna" gives "Anna Meier".
    t += f.Name2.isEmpty() ? f.Name1 + CRLF : f.Name2 + QLatin1Char(' ') + f.Name1 + CRLF;
    if (!f.Name3.isEmpty())
        t += f.Name3 + CRLF;
    if (!f.KontaktAnrede.isEmpty())
        t += f.KontaktAnrede + QLatin1Char(' '); // the contact's name follows on the same line
    if (!f.KontaktName1.isEmpty() && !f.KontaktName2.isEmpty())
        t += f.KontaktName2 + QLatin1Char(' ') + f.KontaktName1 + CRLF;
    else if (!f.KontaktName1.isEmpty())
        t += f.KontaktName1 + CRLF;
    else if (!f.KontaktName2.isEmpty())
        t += f.KontaktName2 + CRLF;
    strasseUndOrt(f, t);
    return t;
}

// Prints the salutation on a line of its own and leaves the contact fields out, even when they are
// filled.
QString privat(const TAnschriftFelder& f)
{
    QString t;
    if (!f.Anrede.isEmpty())
        t += f.Anrede + CRLF;
    if (!f.Name2.isEmpty())
        t += f.Name2 + QLatin1Char(' ');
    t += f.Name1 + CRLF;
    if (!f.Name3.isEmpty())
        t += f.Name3 + CRLF;
    strasseUndOrt(f, t);
    return t;
}

// Ten parameters of the same type: a swapped pair still compiles, so check the order, with the
// country before the postcode. Anrede and Kundenart keep their defaults, which has no effect
// because firma reads neither.
QString nurFelder(const QString& name1, const QString& name2, const QString& name3, const QString& strasse,
    const QString& land, const QString& plz, const QString& ort, const QString& kontaktAnrede,
    const QString& kontaktName1, const QString& kontaktName2)
{
    TAnschriftFelder f;
    f.Name1 = name1;
    f.Name2 = name2;
    f.Name3 = name3;
    f.Strasse = strasse;
    f.Land = land;
    f.Plz = plz;
    f.Ort = ort;
    f.KontaktAnrede = kontaktAnrede;
    f.KontaktName1 = kontaktName1;
    f.KontaktName2 = kontaktName2;
    return firma(f);
}

} // namespace

QString AnschriftLayout(const TAnschriftFelder& felder)
{
    switch (felder.Kundenart) {
    case 0:
        return firma(felder);
    case 1:
        return privat(felder);
    default:
        return QString();
    }
}

namespace uFormKunden {

void AnschriftFormatieren(
    int kundeId, int, const QString&, int quelle, int dokumentId, fb::Transaction* transaktion, QString& anschrift)
{
    // Cleared first, so the early returns below leave an empty text and not the caller's previous
    // one.
    anschrift.clear();
    // Ends with a comma: each source must append its four contact columns and the from clause.
    static const QString spalten
        = QStringLiteral("select ID, CUSTKIND, ADDRESS, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, ");
    QString sql;
    int id = dokumentId;
    switch (quelle) {
    case 0:
        // The customer select supplies the contact columns as constants under the names the
        // document selects use, so the reading code below needs no branch per source.
        sql = spalten
            + QStringLiteral("cast (0 as integer) as CONTACTID, cast ('' as varchar(1)) as CONTACTADDR, "
                             "cast ('' as varchar(1)) as CONTACTNAME1, cast ('' as varchar(1)) as CONTACTNAME2 "
                             "from BAS_CUSTOMERS where ID=:ID");
        // This is the one source looked up by kundeId; the others keep dokumentId.
        id = kundeId;
        break;
    case 1:
    case 2:
        sql = spalten
            + QStringLiteral("CONTACTID, CONTACTADDR, CONTACTNAME1, CONTACTNAME2 from MOV_ORDERS where ID=:ID");
        break;
    case 3:
        sql = spalten
            + QStringLiteral("CONTACTID, CONTACTADDR, CONTACTNAME1, CONTACTNAME2 from MOV_DELIVERIES where ID=:ID");
        break;
    case 4:
        sql = spalten
            + QStringLiteral("CONTACTID, CONTACTADDR, CONTACTNAME1, CONTACTNAME2 from MOV_INVOICES where ID=:ID");
        break;
    case 6:
        sql = spalten
            + QStringLiteral("CONTACTID, CONTACTADDR, CONTACTNAME1, CONTACTNAME2 from MOV_LETTERS where ID=:ID");
        break;
    default:
        return;
    }
    fb::Statement q(DataModuleMain->IB_ConnectionMain, transaktion);
    q.setSql(sql);
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.execute();
    if (!q.hasRow())
        return;
    // Holds q by reference and reads its current row, so it must not outlive q.
    auto text = [&q](const char* name) { return q.fieldByName(QLatin1String(name)).asString(); };
    TAnschriftFelder f;
    const fb::Field art = q.fieldByName(QStringLiteral("CUSTKIND"));
    // A null customer kind counts as 0 and gets the company layout, whereas an unknown number
    // gives an empty text.
    f.Kundenart = art.isNull() ? 0 : art.asInteger();
    f.Anrede = text("ADDRESS");
    f.Name1 = text("NAME1");
    f.Name2 = text("NAME2");
    f.Name3 = text("NAME3");
    f.Strasse = text("STREET");
    f.Land = text("COUNTRY");
    f.Plz = text("ZIPCODE");
    f.Ort = text("CITY");
    f.KontaktAnrede = text("CONTACTADDR");
    f.KontaktName1 = text("CONTACTNAME1");
    f.KontaktName2 = text("CONTACTNAME2");
    anschrift = AnschriftLayout(f);
}

void AnschriftFormatierenNurFelder(const QString& name1, const QString& name2, const QString& name3,
    const QString& strasse, const QString& land, const QString& plz, const QString& ort, const QString& kontaktAnrede,
    const QString& kontaktName1, const QString& kontaktName2, QString& anschrift)
{
    anschrift = nurFelder(name1, name2, name3, strasse, land, plz, ort, kontaktAnrede, kontaktName1, kontaktName2);
}

} // namespace uFormKunden

namespace uFormLieferanten {

void AnschriftFormatierenNurFelder(const QString& name1, const QString& name2, const QString& name3,
    const QString& strasse, const QString& land, const QString& plz, const QString& ort, const QString& kontaktAnrede,
    const QString& kontaktName1, const QString& kontaktName2, QString& anschrift)
{
    anschrift = nurFelder(name1, name2, name3, strasse, land, plz, ort, kontaktAnrede, kontaktName1, kontaktName2);
}

} // namespace uFormLieferanten
