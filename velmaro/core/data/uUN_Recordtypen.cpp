/*
 * Marks customer and supplier records as not given and fills a customer record from the current
 * row of a query. The initialising functions write each type's marker into the fields;
 * FuelleKundenRecordAusDataSet then hands field after field to a Fueller, which writes only where
 * the marker still stands. Values a caller sets between the two steps therefore win over the row.
 * A field left at a default such as 0 counts as given, so the initialising has to come first.
 */
#include "velmaro/core/data/uUN_Recordtypen.h"

#include "platform/fb/Field.h"

#include <initializer_list>

namespace {

// Takes pointers because an initializer_list holds copies: with plain QString elements the marker
// would land in the copies and not in the record. None of the pointers may be null.
void texteNichtAngegeben(std::initializer_list<QString*> felder)
{
    for (QString* f : felder)
        *f = kNichtAngegebenText;
}

// With ID at the marker the contact counts as absent until kontakt finds a name for it. OWNERID is
// left alone.
void ansprechpartnerInitialisieren(TAnsprechpartnerRecord& a)
{
    a.ID = kNichtAngegebenZahl;
    texteNichtAngegeben({ &a.CONTADDR, &a.CONTTITLE, &a.CONTNAME1, &a.CONTNAME2, &a.CONTPOS, &a.PHONE1, &a.PHONE2,
        &a.FAX, &a.MOBILE, &a.EMAIL });
}

// Fills the fields of one record from the current row while they are not given.
class Fueller
{
public:
    explicit Fueller(fb::RowSet& daten)
        : d_(daten)
    {
    }
    bool hat(const QString& spalte) { return d_.findField(spalte).isValid(); }

    // a mandatory text column: fills only with a non-empty text
    void text(QString& feld, const QString& spalte) { textAus(feld, d_.fieldByName(spalte)); }
    // an optional text column
    void textOptional(QString& feld, const QString& spalte)
    {
        if (const fb::Field f = d_.findField(spalte); f.isValid())
            textAus(feld, f);
    }
    // A mandatory number column, taken as it is, 0 and negative values included. The column is
    // looked up only while the field holds the marker, so a missing column does no harm to a field
    // already given.
    template<typename T> void zahl(T& feld, const QString& spalte)
    {
        if (feld == kNichtAngegebenZahl)
            feld = static_cast<T>(d_.fieldByName(spalte).asInteger());
    }
    // an optional number column taken only when above 0
    template<typename T> void zahlUeberNull(T& feld, const QString& spalte)
    {
        const fb::Field f = d_.findField(spalte);
        if (!f.isValid() || feld != kNichtAngegebenZahl)
            return;
        // A value of 0 or below leaves the marker standing, so the writer doesn't touch the
        // column: 3 is taken, 0 is not.
        if (const int wert = f.asInteger(); wert > 0)
            feld = static_cast<T>(wert);
    }
    // The prefix picks the column group: DEL reads DELCONTNAME1, DELCONTADDR and so on. CONTNAME1
    // decides for the whole contact: if it is missing or empty, nothing is touched. Once it has a
    // text, the other three columns are mandatory and a missing one ends the filling of the
    // record.
    void kontakt(TAnsprechpartnerRecord& k, const QString& vorsilbe)
    {
        const fb::Field name1 = d_.findField(vorsilbe + QStringLiteral("CONTNAME1"));
        if (!name1.isValid() || name1.asString().isEmpty())
            return;
        // A name was found, so a contact marked as absent becomes a new one; an ID the caller has
        // set stays.
        if (k.ID == kNichtAngegebenZahl)
            k.ID = 0;
        text(k.CONTADDR, vorsilbe + QStringLiteral("CONTADDR"));
        text(k.CONTTITLE, vorsilbe + QStringLiteral("CONTTITLE"));
        text(k.CONTNAME1, vorsilbe + QStringLiteral("CONTNAME1"));
        text(k.CONTNAME2, vorsilbe + QStringLiteral("CONTNAME2"));
    }
    // Borrowed from the caller, so it has to outlive this object. No method here moves it to
    // another row.
    fb::RowSet& d_;

private:
    static void textAus(QString& feld, const fb::Field& f)
    {
        if (feld != kNichtAngegebenText)
            return;
        if (const QString wert = f.asString(); !wert.isEmpty())
            feld = wert;
    }
};

} // namespace

void KundenRecordBearbeitungInitialisieren(TKundenRecord& r)
{
    // The chain runs from right to left through short fields into the int CUSTNO. This works
    // because -32768 is the smallest value of a 16-bit short and comes through unchanged; a lower
    // marker would be altered and later comparisons would miss it.
    r.CUSTNO = r.CUSTKIND = r.CUSTCATEGORY = r.PAYCONDITIONS = r.DELCONDITIONS = r.VATFREE = kNichtAngegebenZahl;
    r.WS_CUSTNO = kNichtAngegebenZahl;
    r.DISCOUNT = kNichtAngegebenFloat;
    texteNichtAngegeben({ &r.ADDRESS, &r.TITLE, &r.NAME1, &r.NAME2, &r.NAME3, &r.STREET, &r.COUNTRY, &r.ZIPCODE,
        &r.CITY, &r.PHONE1, &r.PHONE2, &r.MOBILE, &r.FAX, &r.EMAIL, &r.WEBSITE, &r.CUSTCATEGORYNAME, &r.DEBITORNO,
        &r.PAYCONDITIONSNAME, &r.DELCONDITIONSNAME, &r.VATID, &r.BANK_OWNER, &r.BANK_ACCNO, &r.BANKCODE, &r.BANKNAME,
        &r.DELADDRESS, &r.DELTITLE, &r.DELNAME1, &r.DELNAME2, &r.DELNAME3, &r.DELSTREET, &r.DELCOUNTRY, &r.DELZIPCODE,
        &r.DELCITY, &r.DELPHONE, &r.DELFAX, &r.DELEMAIL, &r.INVADDRESS, &r.INVTITLE, &r.INVNAME1, &r.INVNAME2,
        &r.INVNAME3, &r.INVSTREET, &r.INVCOUNTRY, &r.INVZIPCODE, &r.INVCITY, &r.INVPHONE, &r.INVFAX, &r.INVEMAIL,
        &r.INDIVIDUAL1, &r.INDIVIDUAL2, &r.INDIVIDUAL3, &r.INDIVIDUAL4, &r.INDIVIDUAL5, &r.NOTES });
    ansprechpartnerInitialisieren(r.ORDERCONTACT);
    ansprechpartnerInitialisieren(r.DELCONTACT);
    ansprechpartnerInitialisieren(r.INVCONTACT);
}

void LieferantenRecordBearbeitungInitialisieren(TLieferantenRecord& r)
{
    r.SUPPNO = kNichtAngegebenZahl;
    r.VATFREE = kNichtAngegebenZahl;
    r.DISCOUNT = kNichtAngegebenFloat;
    texteNichtAngegeben({ &r.NAME1, &r.NAME3, &r.STREET, &r.COUNTRY, &r.ZIPCODE, &r.CITY, &r.PHONE1, &r.PHONE2,
        &r.MOBILE, &r.FAX, &r.EMAIL, &r.WEBSITE, &r.KREDITORNO, &r.NOTES });
    ansprechpartnerInitialisieren(r.MAINCONTACT);
}

// The order of the steps matters, because a missing mandatory column drops what follows it.
// Without VATID, for example, the address, terms and discount read before it stay, while bank
// account, delivery and invoice address, notes and contacts are no longer read.
void FuelleKundenRecordAusDataSet(TKundenRecord& r, fb::RowSet* daten)
{
    if (!daten)
        return;
    try {
        Fueller f(*daten);
        f.zahl(r.ID, QStringLiteral("ID"));
        f.zahl(r.CUSTNO, QStringLiteral("CUSTNO"));
        f.zahl(r.CUSTKIND, QStringLiteral("CUSTKIND"));

        // main address
        const std::pair<QString*, const char*> adresse[]
            = { { &r.ADDRESS, "ADDRESS" }, { &r.TITLE, "TITLE" }, { &r.NAME1, "NAME1" }, { &r.NAME2, "NAME2" },
                  { &r.NAME3, "NAME3" }, { &r.STREET, "STREET" }, { &r.COUNTRY, "COUNTRY" }, { &r.ZIPCODE, "ZIPCODE" },
                  { &r.CITY, "CITY" }, { &r.PHONE1, "PHONE1" }, { &r.PHONE2, "PHONE2" }, { &r.MOBILE, "MOBILE" },
                  { &r.FAX, "FAX" }, { &r.EMAIL, "EMAIL" }, { &r.WEBSITE, "WEBSITE" } };
        // text looks the column up before it tests the field, so each of these columns has to
        // exist even when the caller has given the value.
        for (const auto& [feld, spalte] : adresse)
            f.text(*feld, QLatin1String(spalte));
        // Applies to a country the caller has given as well as to one just read: DE and de both
        // become D. The marker doesn't match and stays.
        if (r.COUNTRY.compare(QLatin1String("DE"), Qt::CaseInsensitive) == 0)
            r.COUNTRY = QStringLiteral("D");

        // category, terms and discount
        f.zahlUeberNull(r.CUSTCATEGORY, QStringLiteral("CUSTCATEGORY"));
        f.textOptional(r.DEBITORNO, QStringLiteral("DEBITORNO"));
        f.zahlUeberNull(r.PAYCONDITIONS, QStringLiteral("PAYCONDITIONS"));
        f.zahlUeberNull(r.DELCONDITIONS, QStringLiteral("DELCONDITIONS"));
        if (const fb::Field rabatt = daten->findField(QStringLiteral("DISCOUNT"));
            rabatt.isValid() && r.DISCOUNT == kNichtAngegebenFloat && rabatt.asDouble() > 0)
            r.DISCOUNT = rabatt.asDouble();

        // VAT
        if (const fb::Field frei = daten->fieldByName(QStringLiteral("VATFREE")); r.VATFREE == kNichtAngegebenZahl)
            r.VATFREE = frei.asBoolean() ? 1 : 0;
        f.text(r.VATID, QStringLiteral("VATID"));

        // bank account
        f.textOptional(r.BANK_OWNER, QStringLiteral("BANK_OWNER"));
        // The column's existence decides, not its content: an empty BANK_ACCNO doesn't lead to
        // CUSTACCNO. If neither exists, textOptional skips the field.
        f.textOptional(r.BANK_ACCNO,
            f.hat(QStringLiteral("BANK_ACCNO")) ? QStringLiteral("BANK_ACCNO") : QStringLiteral("CUSTACCNO"));
        f.textOptional(r.BANKCODE, QStringLiteral("BANKCODE"));
        f.textOptional(r.BANKNAME, QStringLiteral("BANKNAME"));

        // delivery and invoice address
        const std::pair<QString*, const char*> lieferUndRechnung[]
            = { { &r.DELADDRESS, "DELADDRESS" }, { &r.DELTITLE, "DELTITLE" }, { &r.DELNAME1, "DELNAME1" },
                  { &r.DELNAME2, "DELNAME2" }, { &r.DELNAME3, "DELNAME3" }, { &r.DELSTREET, "DELSTREET" },
                  { &r.DELCOUNTRY, "DELCOUNTRY" }, { &r.DELZIPCODE, "DELZIPCODE" }, { &r.DELCITY, "DELCITY" },
                  { &r.DELPHONE, "DELPHONE" }, { &r.DELFAX, "DELFAX" }, { &r.DELEMAIL, "DELEMAIL" },
                  { &r.INVADDRESS, "INVADDRESS" }, { &r.INVTITLE, "INVTITLE" }, { &r.INVNAME1, "INVNAME1" },
                  { &r.INVNAME2, "INVNAME2" }, { &r.INVNAME3, "INVNAME3" }, { &r.INVSTREET, "INVSTREET" },
                  { &r.INVCOUNTRY, "INVCOUNTRY" }, { &r.INVZIPCODE, "INVZIPCODE" }, { &r.INVCITY, "INVCITY" },
                  { &r.INVPHONE, "INVPHONE" }, { &r.INVFAX, "INVFAX" }, { &r.INVEMAIL, "INVEMAIL" } };
        for (const auto& [feld, spalte] : lieferUndRechnung)
            f.text(*feld, QLatin1String(spalte));

        // notes, the mail client's id, user fields, web-shop number
        f.textOptional(r.NOTES, QStringLiteral("NOTES"));
        f.textOptional(r.OUTLOOKENTRYID, QStringLiteral("OUTLOOKENTRYID"));
        for (auto [feld, spalte] : { std::pair { &r.INDIVIDUAL1, "INDIVIDUAL1" }, { &r.INDIVIDUAL2, "INDIVIDUAL2" },
                 { &r.INDIVIDUAL3, "INDIVIDUAL3" }, { &r.INDIVIDUAL4, "INDIVIDUAL4" },
                 { &r.INDIVIDUAL5, "INDIVIDUAL5" } })
            f.textOptional(*feld, QLatin1String(spalte));
        f.zahlUeberNull(r.WS_CUSTNO, QStringLiteral("WS_CUSTNO"));

        // contacts for orders, deliveries and invoices
        f.kontakt(r.ORDERCONTACT, QString());
        f.kontakt(r.DELCONTACT, QStringLiteral("DEL"));
        f.kontakt(r.INVCONTACT, QStringLiteral("INV"));
    } catch (...) {
        // a missing column ends the filling; what was filled stays, the rest stays not given
    }
}
