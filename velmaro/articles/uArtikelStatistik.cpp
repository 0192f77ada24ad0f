/*
 * Sums an article's stock and sales figures in SQL and hands them back as plain structs. The sales
 * side has two base queries, one over orders of type 2 and one over invoice positions; both end in
 * a where clause that a year condition can be appended to. ArtikelStatistikHolen runs each of them
 * for last year, for this year and without a year. The stock side reads three stored procedures in
 * one statement within the caller's transaction.
 */
#include "velmaro/articles/uArtikelStatistik.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QDate>

namespace {

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

// the year of the program start, taken when the program image is loaded
const int startJahr = QDate::currentDate().year();

const QString VerkauftSql = QStringLiteral(
    "select sum(MOV_ORDERS_POSITIONS.AMOUNT) as ANZAHL from MOV_ORDERS inner join MOV_ORDERS_POSITIONS on "
    "MOV_ORDERS.ID = MOV_ORDERS_POSITIONS.ORDERID where (MOV_ORDERS_POSITIONS.ARTID=:ARTID) and "
    "(MOV_ORDERS.ORDERTYPE=2)");
// The inner join to the order positions leaves out invoice positions whose ORDPOSID matches none.
const QString UmsatzSql = QStringLiteral(
    "select sum(MOV_INVOICES_POSITIONS.TOTAL) as UMSATZ, sum(MOV_INVOICES_POSITIONS.TOTALGROSSPROFIT) as "
    "ROHERTRAG from (MOV_INVOICES_POSITIONS INNER JOIN MOV_ORDERS_POSITIONS ON MOV_INVOICES_POSITIONS.ORDPOSID = "
    "MOV_ORDERS_POSITIONS.ID) INNER JOIN MOV_INVOICES ON MOV_INVOICES_POSITIONS.INVID = MOV_INVOICES.ID where "
    "(MOV_INVOICES_POSITIONS.ARTID=:ARTID)");

// A sum over no rows still returns one row, holding null, so null is turned into 0 just like a
// missing row.
double zahl(fb::Statement& q, int spalte)
{
    return q.hasRow() && !q.fields(spalte).isNull() ? q.fields(spalte).asDouble() : 0;
}

// A null jahr means all years. Condition and parameter must be left out together, because JAHR
// exists only when the condition is in the text.
double verkauft(int artId, const int* jahr)
{
    fb::Statement q(verbindung());
    q.setSql(
        VerkauftSql + (jahr ? QStringLiteral(" and (extract (year from MOV_ORDERS.ORDERDATE)=:JAHR)") : QString()));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    if (jahr)
        q.paramByName(QStringLiteral("JAHR")).setInteger(*jahr);
    q.execute();
    return zahl(q, 0);
}

// The year is taken from the invoice date, while verkauft uses the order date: goods ordered in
// December and invoiced in January count as quantity in the old year and as turnover in the new
// one.
void umsatz(int artId, const int* jahr, double& summe, double& rohertrag)
{
    fb::Statement q(verbindung());
    q.setSql(UmsatzSql + (jahr ? QStringLiteral(" and (extract (year from INVDATE)=:JAHR)") : QString()));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    if (jahr)
        q.paramByName(QStringLiteral("JAHR")).setInteger(*jahr);
    q.execute();
    summe = zahl(q, 0);
    rohertrag = zahl(q, 1);
}

} // namespace

int ProgrammStartJahr()
{
    return startJahr;
}

TArtikelBestand ArtikelBestandHolen(fb::Transaction* transaktion, int artId)
{
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("select ID,"
                            " (SELECT WERT FROM GET_STOCK_REAL(BAS_ARTICLES.ID)) AS STOCK_REAL,"
                            " (SELECT WERT FROM GET_STOCK_RESERVED(BAS_ARTICLES.ID)) AS STOCK_RESERVED,"
                            " (SELECT WERT FROM GET_STOCK_PURCHASED(BAS_ARTICLES.ID)) AS STOCK_PURCHASED"
                            " from BAS_ARTICLES where (ID = :ID)"));
    q.paramByName(QStringLiteral("ID")).setInteger(artId);
    q.execute();
    TArtikelBestand b;
    // Column 0 is the ID, so the figures start at 1 in the order of the select list.
    b.Aktuell = zahl(q, 1);
    b.Reserviert = zahl(q, 2);
    b.Bestellt = zahl(q, 3);
    return b;
}

TArtikelStatistik ArtikelStatistikHolen(int artId, int jahr)
{
    TArtikelStatistik s;
    const int letztes = jahr - 1;
    s.VerkauftLetztesJahr = verkauft(artId, &letztes);
    s.VerkauftDiesesJahr = verkauft(artId, &jahr);
    s.VerkauftGesamt = verkauft(artId, nullptr);
    umsatz(artId, &letztes, s.UmsatzLetztesJahr, s.RohertragLetztesJahr);
    umsatz(artId, &jahr, s.UmsatzDiesesJahr, s.RohertragDiesesJahr);
    umsatz(artId, nullptr, s.UmsatzGesamt, s.RohertragGesamt);
    return s;
}
