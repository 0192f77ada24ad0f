/*
 * Calculates the customer, article and supplier lists and shows them in a report frame with one
 * page per list. A change in a page's filter or sort panel makes the frame collect that page's
 * criteria and hand them to the data module, which builds the SQL text, binds the filter values,
 * reads the rows into the list's in-memory table and adds the computed columns. The module then
 * calls back into the frame, which passes the filled table to the preview. The numbers 1, 2 and 3
 * stand for customers, articles and suppliers throughout, both as list number and as page number.
 */
#include "velmaro/reports/uFR_StammdatenListen01.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include <QPointer>

namespace {

using T = report::FieldType;

const QString kBerechnen = QStringLiteral("Daten werden berechnet...");

QList<report::FieldDef> kundenFelder()
{
    // CUSTOMER_COMPLETE and VAT_FREE_AND_ID are not in the customer select; Aktualisieren fills
    // them row by row. Where SortFelder offers a customer column, it uses the same caption as
    // here, so a renamed caption has to change in both places.
    QList<report::FieldDef> l { Feld("CUSTID", T::Integer), Feld("CUSTNO", T::Integer, 0, QStringLiteral("Kd.-Nr.")),
        Feld("CUSTOMER_COMPLETE", T::String, 255), Feld("NAME1", T::String, 50, QStringLiteral("Kunde")),
        Feld("NAME2", T::String, 50), Feld("NAME3", T::String, 50), Feld("STREET", T::String, 50),
        Feld("COUNTRY", T::String, 5, QStringLiteral("Land")), Feld("ZIPCODE", T::String, 10, QStringLiteral("PLZ")),
        Feld("CITY", T::String, 50, QStringLiteral("Ort")), Feld("PHONE1", T::String, 40, QStringLiteral("Telefon 1")),
        Feld("PHONE2", T::String, 40, QStringLiteral("Telefon 2")), Feld("FAX", T::String, 40, QStringLiteral("Fax")),
        Feld("MOBILE", T::String, 40, QStringLiteral("Mobilfunk")),
        Feld("EMAIL", T::String, 50, QStringLiteral("E-Mail")), Feld("WEBSITE", T::String, 50),
        Feld("DEBITORNO", T::String, 10), Feld("DISCOUNT", T::Float, 0, QStringLiteral("Rabatt")),
        Feld("PAYCONDITION_LABEL", T::String, 50, QStringLiteral("Zahlungsbedingung/-art")),
        Feld("DELCONDITION_LABEL", T::String, 50, QStringLiteral("Lieferbedingung")),
        Feld("VATFREE", T::Integer, 0, QStringLiteral("USt.-befreit")),
        Feld("VATID", T::String, 20, QStringLiteral("USt.-Identnummer")), Feld("VAT_FREE_AND_ID", T::String, 50),
        Feld("CUSTCATEGORY_LABEL", T::String, 50, QStringLiteral("Kundenkategorie")), Feld("NOTES", T::Memo) };
    for (const char* n : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
        l << Feld(n, T::String, 50);
    return l + KopfFelder();
}

QList<report::FieldDef> artikelFelder()
{
    // VAT_PERCENT is not read from the database but worked out from VATCODE for each row. PRICE,
    // added further down, is the select's alias for DEFAULTPRICE.
    QList<report::FieldDef> l { Feld("ID", T::Integer), Feld("ARTNO", T::String, 20, QStringLiteral("Artikel-Nr.")),
        Feld("DESCRIPTION", T::Memo, 0, QStringLiteral("Artikelbeschreibung")),
        Feld("VATCODE", T::Integer, 0, QStringLiteral("MwSt.-Satz")), Feld("VAT_PERCENT", T::Float),
        Feld("NOTES", T::Memo) };
    for (const char* n : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
        l << Feld(n, T::String, 50);
    l << Feld("ARTCATEGORY_LABEL", T::String, 50) << Feld("PRICE", T::Float) << Feld("PURCHASEPRICE", T::Float)
      << Feld("UNIT", T::String, 20);
    return l + KopfFelder();
}

QList<report::FieldDef> lieferantenFelder()
{
    // VATFREE stays the number from the database, while VATFREE_INVOICE holds its "ja" or "nein"
    // wording. That column and SUPPLIER_COMPLETE are filled after the row has been read.
    QList<report::FieldDef> l { Feld("SUPPLID", T::Integer),
        Feld("SUPPNO", T::Integer, 0, QStringLiteral("Lieferanten-Nr.")),
        Feld("NAME1", T::String, 50, QStringLiteral("Lieferant")), Feld("NAME2", T::String, 50),
        Feld("NAME3", T::String, 50), Feld("STREET", T::String, 50), Feld("COUNTRY", T::String, 5),
        Feld("ZIPCODE", T::String, 10), Feld("CITY", T::String, 50), Feld("PHONE1", T::String, 40),
        Feld("PHONE2", T::String, 40), Feld("FAX", T::String, 40), Feld("MOBILE", T::String, 40),
        Feld("EMAIL", T::String, 50), Feld("WEBSITE", T::String, 50), Feld("KREDITORNO", T::String, 10),
        Feld("DISCOUNT", T::Float), Feld("VATFREE", T::Integer), Feld("VATFREE_INVOICE", T::String, 5),
        Feld("NOTES", T::Memo) };
    for (const char* n : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
        l << Feld(n, T::String, 50);
    l << Feld("SUPPLIER_COMPLETE", T::String, 255);
    // the supplier templates take the currency with five characters
    QList<report::FieldDef> kopf = KopfFelder();
    // Only this local copy of the header fields is changed, so the customer and article lists keep
    // the width that KopfFelder gives them.
    for (report::FieldDef& d : kopf)
        if (d.name == QLatin1String("CURRENCY"))
            d.size = 5;
    return l + kopf;
}

QString text(const TListenDaten& d, int zeile, const char* feld)
{
    // A null column comes back as an empty string, so the address parts can be passed on without a
    // null check.
    return d.value(zeile, QLatin1String(feld)).toString();
}

QString janein(const QVariant& v)
{
    // Null counts as "nein", the same as 0; any other number, negative ones included, gives "ja".
    return !v.isNull() && v.toInt() != 0 ? QStringLiteral("ja") : QStringLiteral("nein");
}

} // namespace

// The three tables are created once with their columns and refilled in place by Aktualisieren.
// Whoever holds one of the shared pointers therefore sees the new rows without fetching the
// pointer again.
TFR_StammdatenListenDM::TFR_StammdatenListenDM(fb::Transaction* transaktion)
    : transaktion_(transaktion)
    , kunden_(std::make_shared<TListenDaten>(QStringLiteral("CUSTOMER_LIST"), kundenFelder()))
    , artikel_(std::make_shared<TListenDaten>(QStringLiteral("ARTICLE_LIST"), artikelFelder()))
    , lieferanten_(std::make_shared<TListenDaten>(QStringLiteral("DBPipelineSUPPPLIER_LIST"), lieferantenFelder()))
{
}

// Each entry pairs the caption shown to the user with the column it sorts by. The lists are
// function statics, so the returned reference stays valid for the rest of the program. liste has
// to be 1, 2 or 3.
const QList<TSortFeld>& TFR_StammdatenListenDM::SortFelder(int liste)
{
    static const QList<TSortFeld> kunden { { QStringLiteral("Kd.-Nr."), QStringLiteral("CUSTNO") },
        { QStringLiteral("Kunde"), QStringLiteral("NAME1") }, { QStringLiteral("Land"), QStringLiteral("COUNTRY") },
        { QStringLiteral("PLZ"), QStringLiteral("ZIPCODE") }, { QStringLiteral("Ort"), QStringLiteral("CITY") },
        { QStringLiteral("Telefon 1"), QStringLiteral("PHONE1") },
        { QStringLiteral("Telefon 2"), QStringLiteral("PHONE2") }, { QStringLiteral("Fax"), QStringLiteral("FAX") },
        { QStringLiteral("Mobilfunk"), QStringLiteral("MOBILE") },
        { QStringLiteral("E-Mail"), QStringLiteral("EMAIL") }, { QStringLiteral("Rabatt"), QStringLiteral("DISCOUNT") },
        { QStringLiteral("USt.-befreit"), QStringLiteral("VATFREE") },
        { QStringLiteral("USt.-Identnummer"), QStringLiteral("VATID") } };
    static const QList<TSortFeld> artikel { { QStringLiteral("Artikel-Nr."), QStringLiteral("ARTNO") },
        { QStringLiteral("MwSt.-Satz"), QStringLiteral("VATCODE") } };
    static const QList<TSortFeld> lieferanten { { QStringLiteral("Lieferanten-Nr."), QStringLiteral("SUPPNO") },
        { QStringLiteral("Lieferant"), QStringLiteral("NAME1") }, { QStringLiteral("Land"), QStringLiteral("COUNTRY") },
        { QStringLiteral("PLZ"), QStringLiteral("ZIPCODE") }, { QStringLiteral("Ort"), QStringLiteral("CITY") },
        { QStringLiteral("Telefon 1"), QStringLiteral("PHONE1") },
        { QStringLiteral("Telefon 2"), QStringLiteral("PHONE2") }, { QStringLiteral("Fax"), QStringLiteral("FAX") },
        { QStringLiteral("Mobilfunk"), QStringLiteral("MOBILE") },
        { QStringLiteral("E-Mail"), QStringLiteral("EMAIL") },
        { QStringLiteral("Rabatt"), QStringLiteral("DISCOUNT") } };
    return liste == 2 ? artikel : liste == 3 ? lieferanten : kunden;
}

// Hands out the table itself, not a copy: the next calculation of the same list empties and
// refills what the caller holds.
std::shared_ptr<TListenDaten> TFR_StammdatenListenDM::Daten(int liste) const
{
    return liste == 2 ? artikel_ : liste == 3 ? lieferanten_ : kunden_;
}

// Builds the statement from optional parts, runs it and fills the table of the chosen list. A
// filter appears twice, once as a condition in the text and once as a bound value, and both places
// must test the same condition, or a parameter would be left without a value or a value without
// its parameter.
void TFR_StammdatenListenDM::Aktualisieren(int liste, const QString& land, const QString& beschreibung,
    const QString& richtung, const QString& feld, int artikelkategorie, int kundenkategorie)
{
    const ui::WaitCursor warten;
    // the ordering is checked before anything runs
    const QString prefix = liste == 1 ? QStringLiteral("BAS_CUSTOMERS.")
        : liste == 2                  ? QStringLiteral("BAS_ARTICLES.")
                                      : QString();
    // The customer and article statements join further tables that share column names such as ID
    // and LABEL, so their sort column gets the table name in front; the supplier statement reads
    // one table and needs none. If the sort field is refused here, the previous rows,
    // FilterBeschreibung and LetzteAbfrage are still untouched.
    const QString ordnung = SortierKlausel(SortFelder(liste), prefix, feld, richtung);
    uFO_Statusanzeige01::Anzeigen(2, kBerechnen, false);
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    // Kept in the member because every row gets this text in its header columns further down.
    FilterBeschreibung = beschreibung;

    QStringList sql;
    // Left joins keep a customer whose category or terms are not set; the labels are then null.
    // The fixed condition on the ID leaves out records numbered 0 or below, and it also supplies
    // the "where" that the optional "and" lines attach to.
    if (liste == 1) {
        sql << QStringLiteral("select BAS_CUSTOMERS.ID as CUSTID, CUSTNO, NAME1, NAME2, NAME3, STREET, COUNTRY, "
                              "ZIPCODE, CITY, PHONE1, PHONE2, FAX, MOBILE, EMAIL, WEBSITE, DEBITORNO,")
            << QStringLiteral("DISCOUNT, SUP_PAYCONDITIONS.LABEL as PAYCONDITION_LABEL, SUP_DELCONDITIONS.LABEL as "
                              "DELCONDITION_LABEL,")
            << QStringLiteral("VATFREE, VATID, SUP_CUSTCATEGORIES.LABEL as CUSTCATEGORY_LABEL, NOTES, INDIVIDUAL1, "
                              "INDIVIDUAL2, INDIVIDUAL3,")
            << QStringLiteral("INDIVIDUAL4, INDIVIDUAL5")
            << QStringLiteral("from ((BAS_CUSTOMERS left join SUP_CUSTCATEGORIES on BAS_CUSTOMERS.CUSTCATEGORY = "
                              "SUP_CUSTCATEGORIES.ID)")
            << QStringLiteral("left join SUP_DELCONDITIONS on BAS_CUSTOMERS.DELCONDITIONS=SUP_DELCONDITIONS.ID)")
            << QStringLiteral("left join SUP_PAYCONDITIONS on BAS_CUSTOMERS.PAYCONDITIONS=SUP_PAYCONDITIONS.ID")
            << QStringLiteral("where (BAS_CUSTOMERS.ID > 0)");
        if (!land.isEmpty())
            sql << QStringLiteral("and (BAS_CUSTOMERS.COUNTRY = :COUNTRY)");
        // -100 means all categories. Any other number, 0 included, becomes a condition and has to
        // match exactly.
        if (kundenkategorie != -100)
            sql << QStringLiteral("and (BAS_CUSTOMERS.CUSTCATEGORY = :CUSTCATEGORY)");
    } else if (liste == 2) {
        // PRICE and UNIT are aliases, chosen to match the column names in artikelFelder. There is
        // no country condition here, so callers pass an empty land for list 2.
        sql << QStringLiteral("SELECT BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, BAS_ARTICLES.DESCRIPTION, "
                              "BAS_ARTICLES.VATCODE, BAS_ARTICLES.NOTES,")
            << QStringLiteral("BAS_ARTICLES.INDIVIDUAL1, BAS_ARTICLES.INDIVIDUAL2, BAS_ARTICLES.INDIVIDUAL3, "
                              "BAS_ARTICLES.INDIVIDUAL4, BAS_ARTICLES.INDIVIDUAL5,")
            << QStringLiteral("SUP_ARTCATEGORIES.LABEL as ARTCATEGORY_LABEL, BAS_ARTICLES.DEFAULTPRICE AS PRICE, "
                              "BAS_ARTICLES.PURCHASEPRICE, (SUP_ARTICLES_UNITS.LABEL) as UNIT")
            << QStringLiteral("FROM BAS_ARTICLES")
            << QStringLiteral("LEFT JOIN SUP_ARTCATEGORIES ON (BAS_ARTICLES.ARTCATEGORY = SUP_ARTCATEGORIES.ID)")
            << QStringLiteral("LEFT JOIN SUP_ARTICLES_UNITS ON (BAS_ARTICLES.UNITCODE= SUP_ARTICLES_UNITS.ID)")
            << QStringLiteral("WHERE (BAS_ARTICLES.ID > 0)");
        if (artikelkategorie != -100)
            sql << QStringLiteral("and (BAS_ARTICLES.ARTCATEGORY = :ARTCATEGORY)");
    } else {
        sql << QStringLiteral("select ID as SUPPLID, SUPPNO, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, "
                              "PHONE1, PHONE2, FAX, MOBILE, EMAIL, WEBSITE, KREDITORNO,")
            << QStringLiteral("DISCOUNT, VATFREE, NOTES, INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, "
                              "INDIVIDUAL5")
            << QStringLiteral("from BAS_SUPPLIER where (ID > 0)");
        if (!land.isEmpty())
            sql << QStringLiteral("and (COUNTRY = :COUNTRY)");
    }
    if (!ordnung.isEmpty())
        sql << ordnung;
    // Stored before the cursor opens, so the text can still be read when the statement fails.
    LetzteAbfrage = sql.join(QLatin1Char('\n'));

    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(LetzteAbfrage);
    // This test does not look at the list number, which is why land must be empty for the
    // articles: their statement has no COUNTRY parameter to bind.
    if (!land.isEmpty())
        c.paramByName(QStringLiteral("COUNTRY")).setString(land);
    if (liste == 1 && kundenkategorie != -100)
        c.paramByName(QStringLiteral("CUSTCATEGORY")).setInteger(kundenkategorie);
    if (liste == 2 && artikelkategorie != -100)
        c.paramByName(QStringLiteral("ARTCATEGORY")).setInteger(artikelkategorie);

    // The old rows go only after the statement has been set and its values bound. If opening fails
    // after this point, the list stays empty instead of showing rows of an earlier filter.
    TListenDaten& d = *Daten(liste);
    d.leeren();
    uFO_Statusanzeige01::Aktualisieren();
    // Declared before the loop so that the cursor is also closed when opening or reading throws.
    const fb::CloseAtEnd zu { &c };
    for (c.open(); !c.eof(); c.next()) {
        const int z = d.anhaengen();
        // The database columns must be in the row first, because the computed columns below read
        // them back from the table rather than from the cursor.
        d.uebernehmen(z, c);
        if (liste == 1) {
            d.setzen(z, QStringLiteral("CUSTOMER_COMPLETE"),
                AnschriftBlock(text(d, z, "NAME1"), text(d, z, "NAME2"), text(d, z, "NAME3"), text(d, z, "STREET"),
                    text(d, z, "COUNTRY"), text(d, z, "ZIPCODE"), text(d, z, "CITY")));
            // With VATFREE 1 and the VATID "DE123" the text becomes "ja (DE123)"; with a VATID
            // that is empty or only blanks it stays "ja".
            QString frei = janein(d.value(z, QStringLiteral("VATFREE")));
            const QString id = text(d, z, "VATID").trimmed();
            if (!id.isEmpty())
                frei += QStringLiteral(" (") + id + QLatin1Char(')');
            d.setzen(z, QStringLiteral("VAT_FREE_AND_ID"), frei);
        } else if (liste == 2) {
            // Code 0 gives 0 percent, and codes 1 and 2 take the two rates from the application
            // parameters. For any other code, or when the parameters are not loaded, satz stays an
            // empty value, so an unknown rate does not look like 0 percent.
            const QVariant code = d.value(z, QStringLiteral("VATCODE"));
            const auto* p = Global ? Global->Anwendungsparameter.get() : nullptr;
            QVariant satz;
            // The null test is needed because toInt() turns null into 0, and an article without a
            // code would otherwise count as code 0.
            if (!code.isNull() && code.toInt() == 0)
                satz = 0.0;
            else if (!code.isNull() && code.toInt() == 1 && p)
                satz = p->MehrwertSteuerSatz1;
            else if (!code.isNull() && code.toInt() == 2 && p)
                satz = p->MehrwertSteuerSatz2;
            d.setzen(z, QStringLiteral("VAT_PERCENT"), satz);
        } else {
            d.setzen(z, QStringLiteral("VATFREE_INVOICE"), janein(d.value(z, QStringLiteral("VATFREE"))));
            d.setzen(z, QStringLiteral("SUPPLIER_COMPLETE"),
                AnschriftBlock(text(d, z, "NAME1"), text(d, z, "NAME2"), text(d, z, "NAME3"), text(d, z, "STREET"),
                    text(d, z, "COUNTRY"), text(d, z, "ZIPCODE"), text(d, z, "CITY"), true));
        }
        // The header columns are part of each row, so the filter description is repeated in all of
        // them; a list without rows carries none.
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
    }
    uFO_Statusanzeige01::Aktualisieren();
    // The module can also run without its page, in which case there is no frame to refresh.
    if (auto* frame = uFR_StammdatenListenDM::Frame())
        frame->FrameAktualisieren();
}

// All panels get this frame as their parent, so Qt deletes them with it. The page number passed
// with each panel has to match the order of the three titles given to the base class.
TFR_StammdatenListen01::TFR_StammdatenListen01(TFR_StammdatenListenDM& dm, QWidget* parent)
    : TBerichtsFrame(QStringLiteral("Stammdaten"),
        { QStringLiteral("Kundenliste"), QStringLiteral("Artikelliste"), QStringLiteral("Lieferantenliste") }, parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FR_StammdatenListen01"));
    FR_FilterkriterienKundenkategorien01 = new TFR_FilterkriterienKundenkategorien01(this);
    FR_FilterkriterienLaender01Kunden = new TFR_FilterkriterienLaender01(this);
    FR_Sortierung01Kunden = new TFR_Sortierung01(this);
    filterHinzufuegen(1, FR_FilterkriterienKundenkategorien01);
    filterHinzufuegen(1, FR_FilterkriterienLaender01Kunden);
    sortierungHinzufuegen(1, FR_Sortierung01Kunden);
    FR_FilterkriterienArtikelkategorien01 = new TFR_FilterkriterienArtikelkategorien01(this);
    FR_Sortierung01Artikel = new TFR_Sortierung01(this);
    filterHinzufuegen(2, FR_FilterkriterienArtikelkategorien01);
    sortierungHinzufuegen(2, FR_Sortierung01Artikel);
    FR_FilterkriterienLaender01Lieferanten = new TFR_FilterkriterienLaender01(this);
    FR_Sortierung01Lieferanten = new TFR_Sortierung01(this);
    filterHinzufuegen(3, FR_FilterkriterienLaender01Lieferanten);
    sortierungHinzufuegen(3, FR_Sortierung01Lieferanten);

    // The sort captions are filled in before the change callbacks are set below, so filling them
    // cannot start a calculation through those callbacks.
    FR_Sortierung01Kunden->SortierungsfelderAktualisieren(TFR_StammdatenListenDM::SortFelder(1));
    FR_Sortierung01Artikel->SortierungsfelderAktualisieren(TFR_StammdatenListenDM::SortFelder(2));
    FR_Sortierung01Lieferanten->SortierungsfelderAktualisieren(TFR_StammdatenListenDM::SortFelder(3));
    for (TFR_Filterkriterium* f : std::initializer_list<TFR_Filterkriterium*> { FR_FilterkriterienKundenkategorien01,
             FR_FilterkriterienLaender01Kunden, FR_Sortierung01Kunden, FR_FilterkriterienArtikelkategorien01,
             FR_Sortierung01Artikel, FR_FilterkriterienLaender01Lieferanten, FR_Sortierung01Lieferanten })
        f->FilterGeaendert = [this] { AusloesenAktualisierung(); };
    // The base class has a callback member with the same name as this class's method. The
    // qualified name is needed because the plain one would mean the method, which hides it.
    TBerichtsFrame::AusloesenAktualisierung = [this] { AusloesenAktualisierung(); };
}

// Only criteria that are really restricted go into the description, so an unfiltered list has an
// empty one. Each page reads just its own panels, and the selections on the other pages have no
// effect.
void TFR_StammdatenListen01::AusloesenAktualisierung()
{
    QString beschreibung;
    if (Berichtsart == 1) {
        if (!FR_FilterkriterienKundenkategorien01->Alle())
            FilterTeilAnhaengen(
                beschreibung, QStringLiteral("Kundenkategorie = "), FR_FilterkriterienKundenkategorien01->Text());
        if (!FR_FilterkriterienLaender01Kunden->Alle())
            FilterTeilAnhaengen(beschreibung, QStringLiteral("Land = "), FR_FilterkriterienLaender01Kunden->Text());
        // Land, description, direction and field are four strings in a row, so a swapped pair
        // would still compile. The category that does not apply to this list is passed as -100.
        dm_.Aktualisieren(1, FR_FilterkriterienLaender01Kunden->Code(), beschreibung, FR_Sortierung01Kunden->Richtung(),
            FR_Sortierung01Kunden->Feld(), -100, FR_FilterkriterienKundenkategorien01->Schluessel().toInt());
    } else if (Berichtsart == 2) {
        if (!FR_FilterkriterienArtikelkategorien01->Alle())
            FilterTeilAnhaengen(
                beschreibung, QStringLiteral("Artikelkategorie = "), FR_FilterkriterienArtikelkategorien01->Text());
        // The empty first string is the country, for which the article page has no panel.
        dm_.Aktualisieren(2, {}, beschreibung, FR_Sortierung01Artikel->Richtung(), FR_Sortierung01Artikel->Feld(),
            FR_FilterkriterienArtikelkategorien01->Schluessel().toInt(), -100);
    } else {
        if (!FR_FilterkriterienLaender01Lieferanten->Alle())
            FilterTeilAnhaengen(
                beschreibung, QStringLiteral("Land = "), FR_FilterkriterienLaender01Lieferanten->Text());
        dm_.Aktualisieren(3, FR_FilterkriterienLaender01Lieferanten->Code(), beschreibung,
            FR_Sortierung01Lieferanten->Richtung(), FR_Sortierung01Lieferanten->Feld(), -100, -100);
    }
}

void TFR_StammdatenListen01::FrameAktualisieren()
{
    // Both arrays are indexed by page number minus one: page 2 gives "Artikelliste.01" and "26".
    // Berichtsart must therefore lie between 1 and 3, and a new page needs an entry in both.
    static const char* const vorlagen[] = { "Kundenliste.01", "Artikelliste.01", "Lieferantenliste.01" };
    static const char* const listen[] = { "25", "26", "44" };
    VorschauZeigen(
        dm_.Daten(Berichtsart), QLatin1String(vorlagen[Berichtsart - 1]), QLatin1String(listen[Berichtsart - 1]));
}
