#pragma once
// The rows the document-output tests print from besides their quotes, orders and invoices:
// customer 801 (Hans Müller) as the documents' address, supplier 851, a letter and a
// purchase order.
#include <QString>

namespace beleg_test {

// the address columns of a document header and the customer's values for them
inline const QString KopfSpalten
    = QStringLiteral("CUSTKIND, CUSTID, ADDRESS, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY");
inline const QString Anschrift
    = QStringLiteral("1, 801, 'Herrn', 'Müller', 'Hans', 'Bahnhofstr. 5', 'D', '80331', 'München'");

// customer 801 and supplier 851
inline QString Stammdaten()
{
    return QStringLiteral(
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, NAME2) values (801, 4711, 'Müller', 'Hans');"
        "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, KREDITORNO) values (851, 77, 'Teile Schulz KG', '70001');");
}

// letter 5001 to the customer under `betreff`, and purchase order 6001 (8001) of supplier 851
// with one line of three screws
inline QString BriefUndBestellung(const QString& betreff)
{
    return QStringLiteral("insert into MOV_LETTERS (ID, LETTERDATE, EDITDATE, LOCATION, %1, TEXT1, TEXT2) values "
                          "(5001, '2026-03-04', '2026-03-04 10:00', 1, %2, '%3', "
                          "'Sehr geehrter Herr Müller, anbei unser Angebot.');")
               .arg(KopfSpalten, Anschrift, betreff)
        + QStringLiteral(
            "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, EDITDATE, LOCATION, SUPPLIERID, ADDRESS, NAME1, "
            "STREET, COUNTRY, ZIPCODE, CITY, TOTALNET, VAT1PERC, VAT1, TOTALGROSS) values (6001, 8001, '2026-03-05', "
            "'2026-03-05 10:00', 1, 851, 'Firma', 'Teile Schulz KG', 'Industriestr. 9', 'D', '50667', 'Köln', 30, "
            "19, 5.7, 35.7);"
            "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, "
            "PRICE_AD, TOTAL, TOTAL_AD, VATCODE) values (60011, 6001, 8001, 1, 3, 'B-1', 'Schraube M6 verzinkt', 10, "
            "10, 30, 30, 1);");
}

} // namespace beleg_test
