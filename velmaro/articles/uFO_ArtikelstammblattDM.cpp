/*
 * Copies one article with its prices, stock, suppliers and properties into in-memory pipelines and
 * hands them, with a layout, to the preview. ArtikelstammblattDatenLesen runs one query per
 * pipeline, and pipelineAus copies the rows, so the result outlives the queries. The article's row
 * also gets calculated columns, whose sums, unit and names are looked up while the query stands on
 * that row. The layout comes from a template file or is built in code and finds its data only by
 * pipeline and column names, so these have to agree on both sides. Database access goes through
 * DataModuleMain, which has to exist first.
 */
#include "velmaro/articles/uFO_ArtikelstammblattDM.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/report/data/QueryPipeline.h"
#include "platform/report/model/Template.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/uFO_Stammblatt.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

using report::FieldDef;
using report::FieldType;

namespace {

// List number and template name together give the template file's path and are also passed to the
// preview, so a change here affects both.
const QString kListe = QStringLiteral("30");
const QString kVorlage = QStringLiteral("Artikelstammblatt.01");

FieldDef feld(const QString& name, FieldType typ)
{
    FieldDef d;
    d.name = name;
    d.type = typ;
    return d;
}

// the pipeline of a query's rows with its columns and the calculated fields after them
std::shared_ptr<report::RowSetPipeline> pipelineAus(const QString& name, fb::Query& q,
    const QList<FieldDef>& zusatz = {}, const std::function<QVariantList()>& rechnen = {})
{
    // The query's columns come first and the calculated ones after them. The rows below are built
    // in the same order, because a value belongs to its column by position alone.
    QList<FieldDef> felder;
    for (int i = 0; i < q.fieldCount(); ++i)
        felder.append(feld(q.fields(i).fieldName(), report::fieldTypeOf(q.fields(i).column())));
    felder.append(zusatz);
    auto p = std::make_shared<report::RowSetPipeline>(name, felder);
    // A query without rows still gives a pipeline with all its columns, only without data.
    for (q.first(); !q.eof(); q.next()) {
        QVariantList werte;
        // NULL becomes an empty QVariant, so the sheet can tell it from 0 or from an empty text.
        for (int i = 0; i < q.fieldCount(); ++i)
            werte.append(q.fields(i).isNull() ? QVariant() : q.fields(i).value());
        // rechnen runs while q stands on the row being copied, so it may read that row's fields
        // from q. It has to return exactly one value for each entry of zusatz, in the same order.
        if (rechnen)
            werte.append(rechnen());
        p->addRow(werte);
    }
    return p;
}

// Runs one of the sum queries below for article id. A jahr other than 0 is bound as JAHR; for 0
// the year condition is cut out of the text, so the sum covers all years. The statement runs in
// the main transaction.
double summe(const QString& sql, int id, int jahr)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    // The conditions are removed by literal match. Their wording, blanks and brackets included,
    // has to stay the same as in kMenge and kRechnung; otherwise the text for jahr 0 would keep a
    // parameter JAHR that nobody sets.
    s.setSql(jahr ? sql
                  : QString(sql)
                        .remove(QStringLiteral(" and (extract (year from MOV_ORDERS.ORDERDATE)=:JAHR)"))
                        .remove(QStringLiteral(" and (extract (year from INVDATE)=:JAHR)")));
    s.paramByName(QStringLiteral("ARTID")).setInteger(id);
    // The parameter is in the text only while the year condition is, hence the same test as above.
    if (jahr)
        s.paramByName(QStringLiteral("JAHR")).setInteger(jahr);
    s.execute();
    // a sum over no rows is 0
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
}

// Only positions of orders with ORDERTYPE 2 count, and the year is that of the order date.
const QString kMenge = QStringLiteral(
    "select sum(AMOUNT) as ANZAHL from MOV_ORDERS inner join MOV_ORDERS_POSITIONS on MOV_ORDERS.ID = "
    "MOV_ORDERS_POSITIONS.ORDERID where (ARTID=:ARTID) and (MOV_ORDERS.ORDERTYPE=2) and (extract (year from "
    "MOV_ORDERS.ORDERDATE)=:JAHR)");
// %1 takes the column to sum, as a column name cannot be bound like a value. The inner join
// through ORDPOSID leaves out invoice positions without an order position; the year is that of the
// invoice date.
const QString kRechnung = QStringLiteral(
    "select sum(MOV_INVOICES_POSITIONS.%1) from (MOV_INVOICES_POSITIONS INNER JOIN MOV_ORDERS_POSITIONS ON "
    "MOV_INVOICES_POSITIONS.ORDPOSID = MOV_ORDERS_POSITIONS.ID) INNER JOIN MOV_INVOICES ON "
    "MOV_INVOICES_POSITIONS.INVID = MOV_INVOICES.ID where (MOV_INVOICES_POSITIONS.ARTID=:ARTID) and (extract (year "
    "from INVDATE)=:JAHR)");

} // namespace

double AnzahlArtikel(int id, int jahr)
{
    return summe(kMenge, id, jahr);
}

double UmsatzArtikel(int id, int jahr)
{
    return summe(kRechnung.arg(QStringLiteral("TOTAL")), id, jahr);
}

double RohertragArtikel(int id, int jahr)
{
    return summe(kRechnung.arg(QStringLiteral("TOTALGROSSPROFIT")), id, jahr);
}

// text is set in both cases, so a caller may ignore the result, as the article sheet does, and
// then shows an empty unit for an unknown id.
bool EinheitHolen(int einheitId, QString& text)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    s.setSql(QStringLiteral("select ID, LABEL as EINHEIT from SUP_ARTICLES_UNITS where (ID=:ID)"));
    s.paramByName(QStringLiteral("ID")).setInteger(einheitId);
    s.execute();
    text = s.hasRow() ? s.fieldByName(QStringLiteral("EINHEIT")).asString() : QString();
    return s.hasRow();
}

TArtikelstammblattDaten ArtikelstammblattDatenLesen(fb::Transaction* transaktion, int id, int jahr)
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    fb::Transaction* t = transaktion ? transaktion : &DataModuleMain->IB_TransactionMain();
    // The text is set before the parameter, because the parameter comes from the text. Its name is
    // passed in since the queries below call the article's key ID in some cases and ARTID in
    // others.
    auto oeffnen = [&](fb::Query& q, const QString& sql, const char* param) {
        q.setSql(sql);
        q.paramByName(QLatin1String(param)).setInteger(id);
        q.open();
    };
    TArtikelstammblattDaten d;

    fb::Query artikel(c, t);
    oeffnen(artikel,
        QStringLiteral("select BAS_ARTICLES.ID, ARTNO, DESCRIPTION, VATCODE, UNITCODE, NOTES, INDIVIDUAL1, "
                       "INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5, PURCHASEPRICE, PHOTO, WEIGHT, VOLUME, "
                       "SUP_ARTCATEGORIES.LABEL as ARTCATEGORY_LABEL from BAS_ARTICLES left join SUP_ARTCATEGORIES on "
                       "SUP_ARTCATEGORIES.ID = BAS_ARTICLES.ARTCATEGORY where (BAS_ARTICLES.ID =:ID)"),
        "ID");
    // The order of these columns is a contract with the lambda below: five labels, nine figures,
    // the VAT rate, then unit, company name, currency and mandator, 19 in all. Whoever adds one
    // here has to add its value there at the same place.
    QList<FieldDef> zusatz;
    for (int i = 1; i <= 5; ++i)
        zusatz.append(feld(QStringLiteral("INDIVIDUAL%1_LABEL").arg(i), FieldType::String));
    // ordered quantities stay decimal: 2.5 m ordered are 2.5, not 2
    for (const char* z : { "ORDERS_LY", "ORDERS_CY", "ORDERS_TOTAL", "REVENUE_LY", "REVENUE_CY", "REVENUE_TOTAL",
             "GROSSPROFIT_LY", "GROSSPROFIT_CY", "GROSSPROFIT_TOTAL", "VAT_PERCENT" })
        zusatz.append(feld(QLatin1String(z), FieldType::Float));
    for (const char* z : { "UNIT", "REGISTRATION_NAME", "CURRENCY", "MANDATOR" })
        zusatz.append(feld(QLatin1String(z), FieldType::String));
    // The lambda refers to locals of this function, which is fine because pipelineAus calls it
    // only while copying and does not keep it.
    d.Artikel = pipelineAus(QStringLiteral("ARTICLES_DATA"), artikel, zusatz, [&] {
        QVariantList w;
        // The labels belong to the fields numbered 6 to 10, so INDIVIDUAL1_LABEL comes from field
        // 6 and INDIVIDUAL5_LABEL from field 10. Each pass appends exactly one value, also for an
        // unused field or a failed lookup; otherwise the values after it would slip into the wrong
        // columns.
        for (int k = 6; k <= 10; ++k) {
            QString name;
            bool verwendet = false;
            try {
                DataModuleMain->HoleIndividuellesFeld(k, name, verwendet);
                w.append(verwendet ? name + QLatin1Char(':') : QString());
            } catch (const std::exception&) {
                // a failed lookup leaves the label unset
                w.append(QVariant());
            }
        }
        // The order is that of the columns _LY, _CY and _TOTAL. With jahr 2024 the calls ask for
        // 2023, 2024 and 0, where 0 means all years.
        w << AnzahlArtikel(id, jahr - 1) << AnzahlArtikel(id, jahr) << AnzahlArtikel(id, 0);
        w << UmsatzArtikel(id, jahr - 1) << UmsatzArtikel(id, jahr) << UmsatzArtikel(id, 0);
        w << RohertragArtikel(id, jahr - 1) << RohertragArtikel(id, jahr) << RohertragArtikel(id, 0);
        const fb::Field code = artikel.fieldByName(QStringLiteral("VATCODE"));
        // NULL becomes -1 and so gives an empty rate, like any code outside 0 to 2. Code 0 is
        // different: it gives a real rate of 0.
        const int vat = code.isNull() ? -1 : code.asInteger();
        w << (vat == 0     ? QVariant(0.0)
                : vat == 1 ? QVariant(MehrwertSteuerSatz1)
                : vat == 2 ? QVariant(MehrwertSteuerSatz2)
                           : QVariant());
        QString einheit;
        EinheitHolen(artikel.fieldByName(QStringLiteral("UNITCODE")).asInteger(), einheit);
        w << einheit;
        // Global and its parts may be missing; then the company name stays empty and the currency
        // falls back to Waehrung.
        w << (Global && Global->FirmenDaten ? Global->FirmenDaten->Name : QString());
        w << (Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Waehrung : Waehrung);
        QString mandant;
        DataModuleMain->MandantennamenFuerListenHolen(mandant);
        w << mandant;
        return w;
    });

    fb::Query preise(c, t);
    // Both joins are inner joins, so a price shows only if its customer and its price list exist.
    oeffnen(preise,
        QStringLiteral("SELECT BAS_CUSTOMERS.NAME1, BAS_ARTICLES_PRICES.CUSTARTNO, BAS_ARTICLES_PRICES.AMOUNT, "
                       "BAS_ARTICLES_PRICES.PRICE, SUP_RATELISTS.RATELIST FROM BAS_ARTICLES_PRICES INNER JOIN "
                       "BAS_CUSTOMERS ON (BAS_ARTICLES_PRICES.CUSTID=BAS_CUSTOMERS.ID) INNER JOIN SUP_RATELISTS ON "
                       "(BAS_ARTICLES_PRICES.RATELISTID=SUP_RATELISTS.ID) WHERE (BAS_ARTICLES_PRICES.ARTID = :ID) "
                       "ORDER BY SUP_RATELISTS.RATELIST, BAS_CUSTOMERS.NAME1, BAS_ARTICLES_PRICES.AMOUNT"),
        "ID");
    d.Preise = pipelineAus(QStringLiteral("ARTICLE_PRICES"), preise);

    fb::Query lager(c, t);
    // Because of the inner join an article without a matching supplier gives an empty STOCK_DATA
    // pipeline, not a row with a blank supplier.
    oeffnen(lager,
        QStringLiteral(
            "select BAS_ARTICLES.ID as ARTIKELID, BAS_ARTICLES.STOCKKIND, BAS_ARTICLES.STOCK_MINIMUM, "
            "BAS_ARTICLES.STOCK_CRITICAL, cast((SELECT WERT FROM GET_STOCK_REAL(:ARTID)) as numeric(18,2)) AS "
            "STOCK_REAL, cast((SELECT WERT FROM GET_STOCK_RESERVED(:ARTID)) as numeric(18,2)) AS STOCK_RESERVED, "
            "cast((SELECT WERT FROM GET_STOCK_PURCHASED(:ARTID)) as numeric(18,2)) AS STOCK_PURCHASED, "
            "BAS_ARTICLES.STOCK_PILE, BAS_ARTICLES.REPLACEMENT_DURATION, BAS_ARTICLES.SUPPLIERID as LIEFERANTENID, "
            "BAS_SUPPLIER.NAME1 as DEFAULT_SUPPLIER from BAS_ARTICLES inner join BAS_SUPPLIER on "
            "(BAS_ARTICLES.SUPPLIERID = BAS_SUPPLIER.ID) where (BAS_ARTICLES.ID = :ARTID)"),
        "ARTID");
    d.Lager = pipelineAus(
        QStringLiteral("STOCK_DATA"), lager, { feld(QStringLiteral("STOCKKIND_LABEL"), FieldType::String) }, [&] {
            // the explosion by bill of materials has no caption on the sheet
            const int art = lager.fieldByName(QStringLiteral("STOCKKIND")).asInteger();
            return QVariantList { art >= 0 && art <= 2 ? DispositionsArtBezeichnung(art) : QString() };
        });

    fb::Query lieferanten(c, t);
    // There is one row per supplier and purchase price: a supplier with three quantity scales
    // gives three rows, one without a purchase price gives none.
    oeffnen(lieferanten,
        QStringLiteral("SELECT BAS_ARTICLES.ID as ARTIKELID, BAS_SUPPLIER.ID as LIEFERANTENID, BAS_SUPPLIER.NAME1, "
                       "BAS_ARTICLES_SUPPLIERS.SUPPLIERARTNO, BAS_ARTICLES_SUPPLIERS.SUPPLIERARTDESC, "
                       "BAS_ARTICLES_SUPPLIERS.REPLACEMENT_AMOUNT, cast(BAS_ARTICLES_PURCHASEPRICES.AMOUNT as "
                       "numeric(18,2)) as AMOUNT, BAS_ARTICLES_PURCHASEPRICES.PRICE FROM BAS_ARTICLES"
                       " INNER JOIN BAS_ARTICLES_SUPPLIERS ON (BAS_ARTICLES.ID=BAS_ARTICLES_SUPPLIERS.ARTID)"
                       " INNER JOIN BAS_ARTICLES_PURCHASEPRICES ON "
                       "(BAS_ARTICLES_SUPPLIERS.ID=BAS_ARTICLES_PURCHASEPRICES.ARTSUPPID)"
                       " INNER JOIN BAS_SUPPLIER ON (BAS_ARTICLES_SUPPLIERS.SUPPLIERID=BAS_SUPPLIER.ID)"
                       " WHERE BAS_ARTICLES.ID=:ARTID"),
        "ARTID");
    d.Lieferanten = pipelineAus(QStringLiteral("SUPPLIER_PRICE_DATA"), lieferanten);

    fb::Query merkmale(c, t);
    // The columns are whatever the table has; the sheet built below relies on LABEL and PROPVALUE
    // among them.
    oeffnen(merkmale, QStringLiteral("select * from BAS_ARTICLES_PROPERTIES where ARTID=:ID order by LABEL"), "ID");
    d.Merkmale = pipelineAus(QStringLiteral("ARTICLES_PROPERTIES"), merkmale);
    return d;
}

// An existing template file replaces the built-in sheet completely. The built-in one places the
// article, its prices and its properties, but not STOCK_DATA and SUPPLIER_PRICE_DATA.
report::Template ArtikelstammblattVorlage()
{
    using namespace report;
    if (Global && Global->Pfade && !Global->Pfade->Templates.isEmpty()) {
        const QString datei
            = QDir(Global->Pfade->Templates).filePath(kListe + u'/' + kVorlage + QStringLiteral(".rtm"));
        if (QFileInfo::exists(datei))
            return Template::load(datei);
    }
    Template t;
    t.root().setAttr(QStringLiteral("name"), QStringLiteral("Artikelstammblatt"));
    t.root().setAttr(QStringLiteral("pipeline"), QStringLiteral("ARTICLES_DATA"));
    auto text = [](Band& b, const QString& name, const QString& f, QRectF r) -> Component& {
        Component& c = Template::addComponent(b, ComponentKind::Text, name, r);
        c.setAttr(QStringLiteral("field"), f);
        return c;
    };
    auto label = [](Band& b, const QString& name, const QString& s, QRectF r) -> Component& {
        Component& c = Template::addComponent(b, ComponentKind::Label, name, r);
        c.setText(s);
        return c;
    };
    Band& kopf = t.addBand(BandKind::Title, 20);
    label(kopf, QStringLiteral("Titel"), QStringLiteral("Artikelstammblatt"), { 0, 0, 120, 8 });
    text(kopf, QStringLiteral("Mandant"), QStringLiteral("MANDATOR"), { 0, 10, 120, 5 });
    Band& d = t.addBand(BandKind::Detail, 120);
    // y is the running top edge inside the detail band. Seven lines of 6 take it from 0 to 42, the
    // description to 50, the heading of the figures to 56 and the three rows of figures to 74.
    qreal y = 0;
    const std::pair<const char*, const char*> zeilen[] = { { "Artikelnummer:", "ARTNO" },
        { "Kategorie:", "ARTCATEGORY_LABEL" }, { "Einheit:", "UNIT" }, { "MwSt. %:", "VAT_PERCENT" },
        { "EK-Preis:", "PURCHASEPRICE" }, { "Gewicht (kg):", "WEIGHT" }, { "Volumen (m³):", "VOLUME" } };
    for (const auto& [titel, f] : zeilen) {
        // The titles are read as UTF-8 because one of them contains a character outside ASCII; the
        // column names are plain ASCII.
        label(d, QStringLiteral("L") + QLatin1String(f), QString::fromUtf8(titel), { 0, y, 40, 5 });
        text(d, QLatin1String(f), QLatin1String(f), { 42, y, 120, 5 });
        y += 6;
    }
    Component& beschreibung
        = Template::addComponent(d, ComponentKind::Memo, QStringLiteral("Beschreibung"), { 0, y, 180, 5 });
    beschreibung.setAttr(QStringLiteral("field"), QStringLiteral("DESCRIPTION"));
    y += 8;
    label(d, QStringLiteral("Kennzahlen"), QStringLiteral("Menge / Umsatz / Rohertrag: Vorjahr, lfd. Jahr, gesamt"),
        { 0, y, 150, 5 });
    y += 6;
    const char* const reihen[3][3] = { { "ORDERS_LY", "ORDERS_CY", "ORDERS_TOTAL" },
        { "REVENUE_LY", "REVENUE_CY", "REVENUE_TOTAL" }, { "GROSSPROFIT_LY", "GROSSPROFIT_CY", "GROSSPROFIT_TOTAL" } };
    for (const auto& reihe : reihen) {
        for (int i = 0; i < 3; ++i) {
            // The three columns start at 42, 82 and 122 and are 38 wide, which leaves a gap of 2
            // between them.
            Component& c = text(d, QLatin1String(reihe[i]), QLatin1String(reihe[i]), { 42.0 + i * 40, y, 38, 5 });
            c.setAttr(QStringLiteral("align"), QStringLiteral("right"));
            c.setAttr(QStringLiteral("format"), QStringLiteral("#,##0.00"));
        }
        y += 6;
    }
    // Replaces the provisional height of 120. With y at 74 the band becomes 88 high and holds the
    // price heading at 76 and the price table at 82.
    d.setAttr(QStringLiteral("height"), QString::number(y + 14));
    // Adds a subreport with one detail band bound to the given pipeline. The columns lie 46 apart
    // and are 45 wide, and the subreport's name goes before each field name, as in PreiseAMOUNT,
    // which keeps the component names apart.
    auto unter
        = [&](Band& b, const QString& name, const char* pipeline, qreal yy, std::initializer_list<const char*> felder) {
              Component& s = Template::addComponent(b, ComponentKind::SubReport, name, { 0, yy, 180, 0 });
              s.setAttr(QStringLiteral("pipeline"), QLatin1String(pipeline));
              auto zeile = std::make_unique<Band>();
              zeile->setAttr(QStringLiteral("kind"), QStringLiteral("detail"));
              zeile->setAttr(QStringLiteral("height"), QStringLiteral("5"));
              zeile->setAttr(QStringLiteral("pipeline"), QLatin1String(pipeline));
              qreal x = 0;
              for (const char* f : felder) {
                  Template::addComponent(*zeile, ComponentKind::Text, name + QLatin1String(f), QRectF(x, 0, 45, 5))
                      .setAttr(QStringLiteral("field"), QLatin1String(f));
                  x += 46;
              }
              s.children.push_back(std::move(zeile));
          };
    label(d, QStringLiteral("PreiseText"), QStringLiteral("Verkaufspreise"), { 0, y + 2, 80, 5 });
    unter(d, QStringLiteral("Preise"), "ARTICLE_PRICES", y + 8, { "RATELIST", "NAME1", "AMOUNT", "PRICE" });
    Band& summe = t.addBand(BandKind::Summary, 10);
    label(summe, QStringLiteral("MerkmaleText"), QStringLiteral("Merkmale"), { 0, 4, 80, 5 });
    unter(summe, QStringLiteral("Merkmale"), "ARTICLES_PROPERTIES", 10, { "LABEL", "PROPVALUE" });
    return t;
}

void ArtikelstammblattSeitenansicht(fb::Transaction* transaktion, int id)
{
    TArtikelstammblattDaten d;
    {
        // The wait cursor lives only in this block, so it is gone before the modal preview opens.
        ui::WaitCursor sanduhr;
        d = ArtikelstammblattDatenLesen(transaktion, id, QDate::currentDate().year());
    }
    StammblattAnzeigen(
        kListe, kVorlage, [] { return ArtikelstammblattVorlage(); }, d.alle());
}
