/*
 * Produces the data sheet of one customer or supplier and shows it as a print preview.
 * StammblattDatenLesen copies the partner row, the contacts and the bank accounts into three
 * pipelines; StammblattAnzeigen passes them to a registered preview service or renders them with
 * the template from StammblattVorlage. Data and layout meet only through text names: a pipeline or
 * field renamed in the reading part must be renamed in the built-in template and in template files
 * as well. Throughout, art 0 means customer and another value supplier.
 */
#include "velmaro/partners/uFO_Stammblatt.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/partners/uPartnerFormHilfen.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

using report::FieldDef;
using report::FieldType;

namespace {

QString text(fb::Query& q, const char* feld)
{
    return q.fieldByName(QString::fromLatin1(feld)).asString();
}

// the pipeline of a query's rows, its columns and the calculated fields after them
std::shared_ptr<report::RowSetPipeline> pipelineAus(
    const QString& name, fb::Query& q, const QList<FieldDef>& zusatz, const std::function<QVariantList()>& rechnen)
{
    // The order of the fields is a contract: first the query's columns, then zusatz. rechnen has
    // to return its values in the order and number of zusatz, because a row is a plain list
    // without names.
    QList<FieldDef> felder;
    for (int i = 0; i < q.fieldCount(); ++i) {
        const fb::Field f = q.fields(i);
        FieldDef d;
        d.name = f.fieldName();
        d.type = FieldType::String;
        felder.append(d);
    }
    felder.append(zusatz);
    auto p = std::make_shared<report::RowSetPipeline>(name, felder);
    // rechnen runs while q stands on the row being copied, so it can read that row's columns.
    // Without rows it is not called, and the pipeline has its fields but no data.
    for (q.first(); !q.eof(); q.next()) {
        QVariantList werte;
        // A database null becomes an invalid QVariant, so the report can tell it from 0 or an
        // empty text.
        for (int i = 0; i < q.fieldCount(); ++i)
            werte.append(q.fields(i).isNull() ? QVariant() : q.fields(i).value());
        werte.append(rechnen());
        p->addRow(werte);
    }
    return p;
}

FieldDef feld(const char* name, FieldType typ)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = typ;
    return d;
}

// The left joins keep the customer's row when a category, delivery or payment condition is not
// set. The three joined tables each bring a LABEL, hence the aliases.
const char* const kKundenZeile
    = "select BAS_CUSTOMERS.ID as CUSTID, CUSTNO, NAME1, NAME2, NAME3, COUNTRY, ZIPCODE, CITY, PHONE1, PHONE2, FAX, "
      "MOBILE, EMAIL, WEBSITE, DEBITORNO, DISCOUNT, SUP_PAYCONDITIONS.LABEL as PAYCONDITION_LABEL, "
      "SUP_DELCONDITIONS.LABEL as DELCONDITION_LABEL, VATFREE, VATID, SUP_CUSTCATEGORIES.LABEL as CUSTCATEGORY_LABEL, "
      "NOTES, INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5 from ((BAS_CUSTOMERS left join "
      "SUP_CUSTCATEGORIES on BAS_CUSTOMERS.CUSTCATEGORY = SUP_CUSTCATEGORIES.ID) left join SUP_DELCONDITIONS on "
      "BAS_CUSTOMERS.DELCONDITIONS=SUP_DELCONDITIONS.ID) left join SUP_PAYCONDITIONS on "
      "BAS_CUSTOMERS.PAYCONDITIONS=SUP_PAYCONDITIONS.ID where BAS_CUSTOMERS.ID = :ID";
// Has no VATID column, which is why the code that reads this row asks for it for customers only.
const char* const kLieferantenZeile
    = "select ID, SUPPNO, NAME1, NAME2, NAME3, COUNTRY, ZIPCODE, CITY, PHONE1, PHONE2, FAX, MOBILE, EMAIL, WEBSITE, "
      "KREDITORNO, DISCOUNT, VATFREE, NOTES, INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5 "
      "from BAS_SUPPLIER where ID = :ID";

// the partner's address block by the firm's address template
QString anschrift(bool kunde, int id)
{
    // A query of its own, because the partner selects above do not read salutation, title and
    // street.
    fb::Query a(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    a.setSql(kunde ? QStringLiteral("select ID, CUSTKIND, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, "
                                    "ZIPCODE, CITY from BAS_CUSTOMERS where ID=:ID")
                   : QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY "
                                    "from BAS_SUPPLIER where ID=:ID"));
    a.paramByName(QStringLiteral("ID")).setInteger(id);
    a.open();
    if (a.isEmpty())
        return QString();
    // CUSTKIND is a column of the customer select alone, so it must not be asked for with a
    // supplier, who gets kind 0.
    const int art = kunde ? a.fieldByName(QStringLiteral("CUSTKIND")).asInteger() : 0;
    return AnschriftFormatierenNachVorlage(art, text(a, "ADDRESS"), text(a, "TITLE"), text(a, "NAME1"),
        text(a, "NAME2"), text(a, "NAME3"), text(a, "STREET"), text(a, "COUNTRY"), text(a, "ZIPCODE"), text(a, "CITY"),
        QString(), QString(), QString(), QString());
}

// Translates a stored number into its display text. Null and numbers without an entry both give an
// empty text, so an unexpected value prints as blank.
QString auswahl(const QVariant& wert, std::initializer_list<std::pair<int, const char*>> texte)
{
    if (wert.isNull())
        return QString();
    for (const auto& [w, t] : texte)
        if (wert.toInt() == w)
            return QString::fromUtf8(t);
    return QString();
}

} // namespace

// A customer free of VAT with the ID "DE1" gives "ja (DE1)", a supplier just "ja". The ID is added
// after "nein" too, since it does not depend on vatFree.
QString StammblattUstText(bool kunde, bool vatFree, const QString& ustId)
{
    QString t = vatFree ? QStringLiteral("ja") : QStringLiteral("nein");
    if (kunde && !ustId.isEmpty())
        t += QStringLiteral(" (") + ustId + QLatin1Char(')');
    return t;
}

// Joins the parts with single spaces and skips empty ones: "Frau", "" and "Meier" give "Frau
// Meier".
QString StammblattKontaktName(const QString& anrede, const QString& vorname, const QString& nachname)
{
    QString t;
    if (!anrede.isEmpty())
        t += anrede + QLatin1Char(' ');
    if (!vorname.isEmpty())
        t += vorname + QLatin1Char(' ');
    if (!nachname.isEmpty())
        t += nachname;
    return t;
}

// Runs its queries one after the other in the main transaction. The rows are copied into the
// pipelines, so the result stays usable after the local queries are gone. The pipelines have the
// same names for both kinds of partner, which lets one template structure serve both.
TStammblattDaten StammblattDatenLesen(int art, int id)
{
    const bool kunde = art == 0;
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    fb::Transaction* t = &DataModuleMain->IB_TransactionMain();
    TStammblattDaten d;

    // the partner row with its calculated fields
    fb::Query zeile(c, t);
    zeile.setSql(QString::fromLatin1(kunde ? kKundenZeile : kLieferantenZeile));
    zeile.paramByName(QStringLiteral("ID")).setInteger(id);
    zeile.open();
    // This list and the lambda passed to pipelineAus below belong together: 15 fields for a
    // customer and 18 for a supplier, in the same order. A field added in one place but not in the
    // other shifts the values after it into the wrong fields.
    QList<FieldDef> zusatz = { feld(kunde ? "CUSTOMER_COMPLETE" : "SUPPLIER_COMPLETE", FieldType::Memo),
        feld("VAT_FREE_AND_ID", FieldType::String) };
    // i = 3 gives "INDIVIDUAL3_LABEL". The temporary byte array lives until the end of the
    // statement, and feld has copied the name by then.
    for (int i = 1; i <= 5; ++i)
        zusatz.append(feld(QStringLiteral("INDIVIDUAL%1_LABEL").arg(i).toLatin1().constData(), FieldType::String));
    // The names of the counts differ between customer and supplier, while the revenue fields below
    // are called the same for both.
    const char* const zahlen[] = { kunde ? "ORDERS_LY" : "PURCHASE_LY", kunde ? "ORDERS_CY" : "PURCHASE_CY",
        kunde ? "ORDERS_TOTAL" : "PURCHASE_TOTAL" };
    for (const char* z : zahlen)
        zusatz.append(feld(z, FieldType::Integer));
    for (const char* z : { "REVENUE_LY", "REVENUE_CY", "REVENUE_TOTAL" })
        zusatz.append(feld(z, FieldType::Float));
    // Only suppliers have delivery figures; the matching values are appended under the same
    // condition further down.
    if (!kunde)
        for (const char* z : { "DELIVERED_OnTIME", "DELIVERED_EARLY", "DELIVERED_DELAYED" })
            zusatz.append(feld(z, FieldType::Integer));
    zusatz.append(feld("REGISTRATION_NAME", FieldType::String));
    zusatz.append(feld("MANDATOR", FieldType::String));
    // The lambda captures by reference, which works because pipelineAus calls it before returning
    // and does not store it.
    d.Daten = pipelineAus(QStringLiteral("CUSTOMER_DATA"), zeile, zusatz, [&] {
        QVariantList w;
        w.append(anschrift(kunde, id));
        w.append(StammblattUstText(kunde, zeile.fieldByName(QStringLiteral("VATFREE")).asInteger() != 0,
            kunde ? text(zeile, "VATID") : QString()));
        // The labels of customers have the numbers 1 to 5, those of suppliers 41 to 45. A label
        // not in use is appended as an empty text, so that the five positions stay filled.
        for (int i = 1; i <= 5; ++i) {
            QString name;
            bool verwendet = false;
            DataModuleMain->HoleIndividuellesFeld(kunde ? i : 40 + i, name, verwendet);
            w.append(verwendet ? name + QLatin1Char(':') : QString());
        }
        // last year, this year, in total
        const int jahr = QDate::currentDate().year();
        const QString param = kunde ? QStringLiteral("CUSTID") : QStringLiteral("SUPPLIERID");
        // For customers just the rows with ORDERTYPE 2 count, for suppliers all their purchases.
        const QString anzahl = kunde
            ? QStringLiteral("select count(ID) as ANZAHL from MOV_ORDERS where (CUSTID=:CUSTID) and (ORDERTYPE=2)")
            : QStringLiteral("select count(ID) as ANZAHL from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID)");
        // The year condition is appended with "and", so the base select must end in its where
        // clause. An order by or group by there would break the yearly form.
        const QString anzahlJahr = anzahl
            + (kunde ? QStringLiteral(" and (extract (year from ORDERDATE)=:JAHR)")
                     : QStringLiteral(" and (extract (year from PURCHASEDATE)=:JAHR)"));
        // A customer's revenue comes from the invoices, not from the orders counted above; a
        // supplier's value comes from the same purchases as the count.
        const QString wert = kunde
            ? QStringLiteral("select sum(TOTALNET) as UMSATZ from MOV_INVOICES where (CUSTID=:CUSTID)")
            : QStringLiteral("select sum(TOTALNET) as NETTOWERT from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID)");
        const QString wertJahr = wert
            + (kunde ? QStringLiteral(" and (extract (year from INVDATE)=:JAHR)")
                     : QStringLiteral(" and (extract (year from PURCHASEDATE)=:JAHR)"));
        // Order: last year, this year, total, first the counts and then the sums. In 2024 the
        // first call asks for 2023. The calls without a year belong to the selects without :JAHR.
        w.append(int(PartnerStatistikWert(anzahlJahr, param, id, jahr - 1)));
        w.append(int(PartnerStatistikWert(anzahlJahr, param, id, jahr)));
        w.append(int(PartnerStatistikWert(anzahl, param, id)));
        w.append(PartnerStatistikWert(wertJahr, param, id, jahr - 1));
        w.append(PartnerStatistikWert(wertJahr, param, id, jahr));
        w.append(PartnerStatistikWert(wert, param, id));
        // The comparisons follow the order on time, early, delayed: real date 8 May against
        // planned date 10 May matches "<" and counts as early. A purchase with one of the dates
        // null matches none of them, as SQL comparisons with null are not true.
        if (!kunde) {
            // only completely delivered purchase orders count
            for (const char* vergleich : { "=", "<", ">" })
                w.append(int(PartnerStatistikWert(
                    QStringLiteral("select count(ID) as ANZAHL from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID) and "
                                   "(DELDATE_REAL %1 DELDATE_PLANNED) and (PURCHASESTATE = 30)")
                        .arg(QLatin1String(vergleich)),
                    param, id)));
        }
        w.append(Global && Global->FirmenDaten ? Global->FirmenDaten->Name : QString());
        QString mandant;
        DataModuleMain->MandantennamenFuerListenHolen(mandant);
        w.append(mandant);
        return w;
    });

    // the contacts
    fb::Query kontakte(c, t);
    // Both selects return the same columns, so the calculated name and the template's contact list
    // need no distinction by partner.
    kontakte.setSql(kunde ? QStringLiteral("select CONTADDR, CONTNAME1, CONTNAME2, CONTPOS, PHONE1, PHONE2, MOBILE, "
                                           "FAX, EMAIL from BAS_CUSTOMERS_CONTACTS where BAS_CUSTOMERS_CONTACTS.CUSTID "
                                           "= :ID order by CONTNAME1, CONTNAME2")
                          : QStringLiteral("select CONTADDR, CONTNAME1, CONTNAME2, CONTPOS, PHONE1, PHONE2, MOBILE, "
                                           "FAX, EMAIL from BAS_SUPPLIER_CONTACTS where "
                                           "BAS_SUPPLIER_CONTACTS.SUPPLIERID = :ID order by CONTNAME1, CONTNAME2"));
    kontakte.paramByName(QStringLiteral("ID")).setInteger(id);
    kontakte.open();
    d.Kontakte = pipelineAus(
        QStringLiteral("CUSTOMER_CONTACTS"), kontakte, { feld("CONTACT_COMPLETE", FieldType::String) }, [&] {
            // CONTNAME2 is passed as first name and CONTNAME1 as last name, so the sheet shows the
            // first name in front although the rows are sorted by CONTNAME1.
            return QVariantList { StammblattKontaktName(
                text(kontakte, "CONTADDR"), text(kontakte, "CONTNAME2"), text(kontakte, "CONTNAME1")) };
        });

    // the bank accounts (the supplier sheet reads them by the supplier's ID as well)
    fb::Query konten(c, t);
    konten.setSql(QStringLiteral("select OPERATIONKIND, STATE, CUSTID, LABEL, CUSTNAME, CUSTACCNO, BANKNAME, BANKCODE, "
                                 "DEBITKIND, DEBITONCE, DEBITDATE from BAS_CUSTOMERS_BANKACCOUNTS where "
                                 "BAS_CUSTOMERS_BANKACCOUNTS.CUSTID = :ID order by LABEL"));
    konten.paramByName(QStringLiteral("ID")).setInteger(id);
    konten.open();
    d.Konten = pipelineAus(QStringLiteral("CUSTOMER_BANKINGACCOUNTS"), konten,
        { feld("STATE_LABEL", FieldType::String), feld("DEBITKIND_LABEL", FieldType::String),
            feld("DEBITONCE_LABEL", FieldType::String), feld("OPERATIONKIND_LABEL", FieldType::String) },
        [&] {
            // Keeps null apart from 0: asInteger alone could turn a STATE that is not set into a
            // number, and auswahl would then print a text for it.
            auto v = [&](const char* f) {
                const fb::Field x = konten.fieldByName(QString::fromLatin1(f));
                return x.isNull() ? QVariant() : QVariant(x.asInteger());
            };
            // Same order as the four label fields above. OPERATIONKIND counts from 1, so 1 is
            // "nein" and 2 is "ja", while STATE and DEBITONCE use 0 and 1.
            return QVariantList { auswahl(v("STATE"), { { 0, "nein" }, { 1, "ja" } }),
                auswahl(v("DEBITKIND"), { { 0, "Lastschrift" }, { 1, "Abbuchung" } }),
                auswahl(v("DEBITONCE"), { { 0, "nein" }, { 1, "ja" } }),
                auswahl(v("OPERATIONKIND"), { { 1, "nein" }, { 2, "ja" } }) };
        });
    return d;
}

report::Template StammblattVorlage(int art)
{
    using namespace report;
    const bool kunde = art == 0;
    // A template file in the settings' folder takes precedence over the built-in layout. It is
    // looked for at each call, so a file put there later is used the next time the sheet is
    // opened.
    if (Global && Global->Pfade && !Global->Pfade->Templates.isEmpty()) {
        const QString datei = QDir(Global->Pfade->Templates)
                                  .filePath(kunde ? QStringLiteral("29/Kundenstammblatt.01.rtm")
                                                  : QStringLiteral("41/Lieferantenstammblatt.01.rtm"));
        if (QFileInfo::exists(datei))
            return Template::load(datei);
    }
    Template t;
    t.root().setAttr(
        QStringLiteral("name"), kunde ? QStringLiteral("Kundenstammblatt") : QStringLiteral("Lieferantenstammblatt"));
    // Has to equal the name given to the partner pipeline in StammblattDatenLesen.
    t.root().setAttr(QStringLiteral("pipeline"), QStringLiteral("CUSTOMER_DATA"));
    // Hides the text function of the namespace above within this function. Returning the component
    // lets callers add attributes such as the alignment in the same statement.
    auto text = [](Band& b, const char* name, const char* f, QRectF r) -> Component& {
        Component& c = Template::addComponent(b, ComponentKind::Text, QString::fromLatin1(name), r);
        c.setAttr(QStringLiteral("field"), QString::fromLatin1(f));
        return c;
    };
    auto label = [](Band& b, const char* name, const QString& s, QRectF r) -> Component& {
        Component& c = Template::addComponent(b, ComponentKind::Label, QString::fromLatin1(name), r);
        c.setText(s);
        return c;
    };
    Band& kopf = t.addBand(BandKind::Title, 20);
    label(kopf, "Titel", kunde ? QStringLiteral("Kundenstammblatt") : QStringLiteral("Lieferantenstammblatt"),
        { 0, 0, 120, 8 });
    text(kopf, "Mandant", "MANDATOR", { 0, 10, 120, 5 });

    // The height is provisional; it is set again once the position of the contacts is known.
    Band& d = t.addBand(BandKind::Detail, 120);
    Component& adresse = Template::addComponent(d, ComponentKind::Memo, QStringLiteral("Anschrift"), { 0, 0, 80, 30 });
    adresse.setAttr(
        QStringLiteral("field"), kunde ? QStringLiteral("CUSTOMER_COMPLETE") : QStringLiteral("SUPPLIER_COMPLETE"));
    label(
        d, "NummerText", kunde ? QStringLiteral("Kunden-Nr.:") : QStringLiteral("Lieferanten-Nr.:"), { 90, 0, 35, 5 });
    text(d, "Nummer", kunde ? "CUSTNO" : "SUPPNO", { 126, 0, 50, 5 });
    label(d, "NameText", QStringLiteral("Name:"), { 90, 6, 35, 5 });
    text(d, "Name", "NAME1", { 126, 6, 60, 5 });
    struct Z
    {
        const char* titel;
        const char* feld;
    };
    const Z zeilen[] = { { "Telefon 1:", "PHONE1" }, { "Telefon 2:", "PHONE2" }, { "Mobil:", "MOBILE" },
        { "Fax:", "FAX" }, { "E-Mail:", "EMAIL" }, { "Internet:", "WEBSITE" },
        { "Umsatzsteuerfrei:", "VAT_FREE_AND_ID" }, { "Rabatt in %:", "DISCOUNT" } };
    // From here y runs down the band: eight rows of 6 take it from 34 to 82, the heading of the
    // figures stands at 86, the counts at 92, the revenues at 98 and the notes at 108. A row added
    // to zeilen moves everything below it.
    qreal y = 34;
    for (const Z& z : zeilen) {
        // The label takes the field name plus "Text", for example "PHONE1Text", so it does not
        // share a name with the field component.
        label(d, (QByteArray(z.feld) + "Text").constData(), QString::fromUtf8(z.titel), { 0, y, 40, 5 });
        text(d, z.feld, z.feld, { 42, y, 90, 5 });
        y += 6;
    }
    y += 4;
    label(d, "Kennzahlen",
        kunde ? QStringLiteral("Aufträge / Umsatz: Vorjahr, lfd. Jahr, gesamt")
              : QStringLiteral("Bestellungen / Netto-Wert: Vorjahr, lfd. Jahr, gesamt"),
        { 0, y, 120, 5 });
    y += 6;
    const char* const anzahl[] = { kunde ? "ORDERS_LY" : "PURCHASE_LY", kunde ? "ORDERS_CY" : "PURCHASE_CY",
        kunde ? "ORDERS_TOTAL" : "PURCHASE_TOTAL" };
    const char* const umsatz[] = { "REVENUE_LY", "REVENUE_CY", "REVENUE_TOTAL" };
    // Three columns start at 42, 82 and 122, each 38 wide, with the revenue 6 below its count.
    // Both arrays must keep the order last year, this year, total.
    for (int i = 0; i < 3; ++i) {
        text(d, anzahl[i], anzahl[i], { 42.0 + i * 40, y, 38, 5 })
            .setAttr(QStringLiteral("align"), QStringLiteral("right"));
        Component& u = text(d, umsatz[i], umsatz[i], { 42.0 + i * 40, y + 6, 38, 5 });
        u.setAttr(QStringLiteral("align"), QStringLiteral("right"));
        u.setAttr(QStringLiteral("format"), QStringLiteral("#,##0.00"));
    }
    y += 16;
    Component& notizen = Template::addComponent(d, ComponentKind::Memo, QStringLiteral("Notizen"), { 0, y, 180, 5 });
    notizen.setAttr(QStringLiteral("field"), QStringLiteral("NOTES"));
    // The notes grow with their text, so what stands below them has to move along.
    notizen.setAttr(QStringLiteral("stretch"), QStringLiteral("true"));

    // the contacts end the partner's band, the bank accounts follow in the summary (a band
    // runs one sub-report, at its end)
    auto unter
        = [](Band& b, const char* name, const char* pipeline, qreal yy, std::initializer_list<const char*> felder) {
              // Adds a sub-report whose own detail band prints one line per row of the given
              // pipeline. The sub-report starts with height 0, and its band is 5 high.
              Component& s
                  = Template::addComponent(b, ComponentKind::SubReport, QString::fromLatin1(name), { 0, yy, 180, 0 });
              s.setAttr(QStringLiteral("pipeline"), QString::fromLatin1(pipeline));
              auto zeile = std::make_unique<Band>();
              zeile->setAttr(QStringLiteral("kind"), QStringLiteral("detail"));
              zeile->setAttr(QStringLiteral("height"), QStringLiteral("5"));
              zeile->setAttr(QStringLiteral("pipeline"), QString::fromLatin1(pipeline));
              qreal x = 0;
              for (const char* f : felder) {
                  // The sub-report's name is put in front of the field name, so "KontaktePHONE1"
                  // does not clash with the partner's own "PHONE1".
                  Template::addComponent(*zeile, ComponentKind::Text,
                      QString::fromLatin1(name) + QString::fromLatin1(f), QRectF(x, 0, 45, 5))
                      .setAttr(QStringLiteral("field"), QString::fromLatin1(f));
                  // Fields are 45 wide with a gap of 1, so four of them start at 0, 46, 92 and
                  // 138.
                  x += 46;
              }
              // The sub-report takes ownership; zeile is empty after this and must not be used
              // again.
              s.children.push_back(std::move(zeile));
          };
    // shiftWith refers to the notes memo by its component name, so the two names have to be
    // changed together.
    label(d, "KontakteText", QStringLiteral("Ansprechpartner"), { 0, y + 8, 80, 5 })
        .setAttr(QStringLiteral("shiftWith"), QStringLiteral("Notizen"));
    unter(d, "Kontakte", "CUSTOMER_CONTACTS", y + 14, { "CONTACT_COMPLETE", "CONTPOS", "PHONE1", "EMAIL" });
    // With y at 108 the band becomes 122 high and ends exactly where the contacts sub-report
    // begins.
    d.setAttr(QStringLiteral("height"), QString::number(y + 14));
    Band& summe = t.addBand(BandKind::Summary, 10);
    label(summe, "KontenText", QStringLiteral("Bankverbindungen"), { 0, 4, 80, 5 });
    unter(summe, "Konten", "CUSTOMER_BANKINGACCOUNTS", 10, { "LABEL", "BANKNAME", "BANKCODE", "CUSTACCNO" });
    return t;
}

// One shared instance, created at the first call. Whoever sets a service in it changes the preview
// for all later calls.
TStammblattDienste& StammblattDienste()
{
    static TStammblattDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(StammblattDienste,
    { QStringLiteral("SeitenvorschauAnzeigen"), QStringLiteral("empty: the preview window of the unit") })

void StammblattAnzeigen(const QString& liste, const QString& name, const std::function<report::Template()>& vorlage,
    const report::PipelineSet& pipelines)
{
    // With a service registered, vorlage is not called and no template is loaded here. The service
    // gets the list number and the name instead and has to find its layout by them.
    if (const auto& vorschau = StammblattDienste().SeitenvorschauAnzeigen) {
        vorschau(liste, name, pipelines);
        return;
    }
    // the preview window of our own
    auto sanduhr = std::make_unique<ui::WaitCursor>();
    // Declared before the window, so the report is destroyed after it and exists as long as the
    // preview is open.
    report::Report bericht(vorlage(), pipelines);
    ui::DialogBase fenster;
    fenster.setObjectName(QStringLiteral("FormStammblattVorschau"));
    fenster.setWindowTitle(QStringLiteral("Druckvorschau"));
    auto* layout = new QVBoxLayout(fenster.clientArea());
    // The client area is the parent and deletes the widget together with the window.
    auto* vorschauWidget = new report::PreviewWidget(fenster.clientArea());
    vorschauWidget->setObjectName(QStringLiteral("PreviewStammblatt"));
    vorschauWidget->setDocument(bericht.render());
    layout->addWidget(vorschauWidget);
    fenster.resize(800, 900);
    // The wait cursor covers loading and rendering. It has to go before execModal, which returns
    // only when the window is closed.
    sanduhr.reset();
    ui::execModal(fenster);
}

namespace {

void zeigen(int art, int id)
{
    TStammblattDaten d;
    {
        // The inner block ends the wait cursor before the preview opens; StammblattAnzeigen sets
        // its own if it renders the sheet itself.
        ui::WaitCursor sanduhr;
        d = StammblattDatenLesen(art, id);
    }
    const bool kunde = art == 0;
    // "29" and "41" are also the subfolders in which StammblattVorlage looks for its file, and the
    // name plus ".rtm" is the file name there. Change them together.
    StammblattAnzeigen(kunde ? QStringLiteral("29") : QStringLiteral("41"),
        kunde ? QStringLiteral("Kundenstammblatt.01") : QStringLiteral("Lieferantenstammblatt.01"),
        [art] { return StammblattVorlage(art); }, { d.Daten, d.Kontakte, d.Konten });
}

} // namespace

void KundenstammblattSeitenansicht(int id)
{
    zeigen(0, id);
}

void LieferantenstammblattSeitenansicht(int id)
{
    zeigen(1, id);
}
