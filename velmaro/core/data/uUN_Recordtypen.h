#pragma once
// Records through which data from outside the client database (web-shop buyers, contacts
// of the mail client, typed addresses, spreadsheet rows) reaches the writers of customers,
// suppliers and contacts; the document engine keeps its own (uAuftragsRecord.h). A field
// holding its type's marker is not given: the writer leaves its column untouched (a new row
// keeps the column's default).
#include <QString>

#include <vector>

namespace fb {
class RowSet;
}

// the markers of a field that is not given
inline const QString kNichtAngegebenText = QStringLiteral("<|>");
constexpr int kNichtAngegebenZahl = -32768;
constexpr double kNichtAngegebenFloat = -32768.0;

// one contact person (BAS_CUSTOMERS_CONTACTS or BAS_SUPPLIER_CONTACTS)
struct TAnsprechpartnerRecord
{
    int ID = 0; // 0 or below: new contact; -32768: no contact given
    int OWNERID = 0; // CUSTID or SUPPLIERID, set by the owner's writer
    QString CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2, CONTPOS;
    QString PHONE1, PHONE2, FAX, MOBILE, EMAIL;
};

// a customer with its addresses, contacts, bank details and terms (BAS_CUSTOMERS)
struct TKundenRecord
{
    int ID = 0; // above 0 update, 0 or below new, -32768 find by CUSTNO
    int CUSTNO = 0; // 0: the next free number
    short CUSTKIND = 0;
    QString ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, PHONE1, PHONE2, MOBILE, FAX, EMAIL,
        WEBSITE;
    short CUSTCATEGORY = 0; // 0: by CUSTCATEGORYNAME
    QString CUSTCATEGORYNAME;
    QString DEBITORNO;
    short PAYCONDITIONS = 0; // 0: by PAYCONDITIONSNAME
    QString PAYCONDITIONSNAME;
    short DELCONDITIONS = 0; // 0: by DELCONDITIONSNAME
    QString DELCONDITIONSNAME;
    double DISCOUNT = 0;
    short VATFREE = 0;
    QString VATID;
    QString BANK_OWNER, BANK_ACCNO, BANKCODE, BANKNAME;
    QString DELADDRESS, DELTITLE, DELNAME1, DELNAME2, DELNAME3, DELSTREET, DELCOUNTRY, DELZIPCODE, DELCITY, DELPHONE,
        DELFAX, DELEMAIL;
    QString INVADDRESS, INVTITLE, INVNAME1, INVNAME2, INVNAME3, INVSTREET, INVCOUNTRY, INVZIPCODE, INVCITY, INVPHONE,
        INVFAX, INVEMAIL;
    QString INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5;
    TAnsprechpartnerRecord ORDERCONTACT; // CONTACTIDORD
    TAnsprechpartnerRecord DELCONTACT; // CONTACTIDDEL
    TAnsprechpartnerRecord INVCONTACT; // CONTACTIDINV
    std::vector<TAnsprechpartnerRecord> MORECONTACTS;
    QString NOTES;
    QString OUTLOOKENTRYID; // not given when empty
    int WS_CUSTNO = 0; // the customer's number in the web shop
};

// a supplier (BAS_SUPPLIER); it has no second name line, salutation or title
struct TLieferantenRecord
{
    int ID = 0; // above 0 update, 0 or below new, -32768 find by SUPPNO
    int SUPPNO = 0;
    QString NAME1, NAME3, STREET, COUNTRY, ZIPCODE, CITY, PHONE1, PHONE2, MOBILE, FAX, EMAIL, WEBSITE;
    QString KREDITORNO;
    double DISCOUNT = 0;
    short VATFREE = 0;
    TAnsprechpartnerRecord MAINCONTACT; // CONTACTIDMAIN
    std::vector<TAnsprechpartnerRecord> MORECONTACTS;
    QString NOTES;
    QString OUTLOOKENTRYID;
};

// mark every field as not given (the ids, the contacts' owners, further contacts and the
// mail client's id keep their values)
void KundenRecordBearbeitungInitialisieren(TKundenRecord& r);
void LieferantenRecordBearbeitungInitialisieren(TLieferantenRecord& r);

// fills the fields of the customer record that are still not given from the current row of
// an open statement on a customer-like table (BAS_CUSTOMERS, EXT_CUSTOMERS); nothing for a
// null statement; a missing mandatory column ends the filling silently
void FuelleKundenRecordAusDataSet(TKundenRecord& r, fb::RowSet* daten);
