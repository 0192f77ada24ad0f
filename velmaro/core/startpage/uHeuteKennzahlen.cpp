// The start page's figures, each read afresh from the client database: appointments, due
// subscriptions, documents not yet printed, open quotes, invoices and purchase orders, sales,
// incoming orders, gross profit, payments, cash and bank balances, open items and reminders,
// the best customers and articles of the year, the revenue per month and the appointments.
#include "velmaro/core/startpage/uFrameHeute02.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// the revenue line's colour
constexpr ui::TColor kLinienfarbe = 8404992;

} // namespace

// Counts by start time in a half-open range: a start exactly at von counts, one exactly at bis
// does not, and an appointment that began before von is left out even if it still runs. Entries
// with EMPLID -1000 count for every user in addition to the user's own. Needs a loaded
// Global->User.
int TFrameHeute02::AnzahlTermine(const QDateTime& von, const QDateTime& bis)
{
    return DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("Count(ID)"),
        QStringLiteral("MOV_CALENDARITEMS"),
        QStringLiteral("((EMPLID=:EMPLID) OR (EMPLID=-1000)) AND ((ITEMBEGIN>=:START) AND (ITEMBEGIN<:ENDE) AND "
                       "(ITEMKIND=0))"),
        { { QStringLiteral("EMPLID"), Global->User->ID }, { QStringLiteral("START"), von },
            { QStringLiteral("ENDE"), bis } });
}

// The time comes from the frame's clock: Uhr() returns a callable and the second pair of
// parentheses asks it for the current time. A series without a NEXTEXEC is not counted, since a
// comparison with null is not true in SQL.
int TFrameHeute02::AnzahlFaelligeAbos()
{
    return DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("Count(ID)"),
        QStringLiteral("MOV_INVOICES_SERIES"), QStringLiteral("NEXTEXEC<=:JETZT"),
        { { QStringLiteral("JETZT"), Uhr()() } });
}

// A null in LOCKED does not satisfy LOCKED<1, so such an invoice is left out here and in the
// LOCKED>0 counts as well.
int TFrameHeute02::AnzahlUngedruckteRechnungen()
{
    return DataModuleMain->ErmittleWert_Integer(
        nullptr, QStringLiteral("Count(ID)"), QStringLiteral("MOV_INVOICES"), QStringLiteral("LOCKED<1"));
}

int TFrameHeute02::AnzahlUngedruckteBestellungen()
{
    return DataModuleMain->ErmittleWert_Integer(
        nullptr, QStringLiteral("Count(ID)"), QStringLiteral("MOV_PURCHASE"), QStringLiteral("LOCKED<1"));
}

// ORDERTYPE 1 selects the quotes; AuftragsEingang reads the same table with ORDERTYPE 2.
int TFrameHeute02::AnzahlOffeneAngebote()
{
    return DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("Count(ID)"), QStringLiteral("MOV_ORDERS"),
        QStringLiteral("ORDERTYPE=1 AND ORDERDELSTATE<1"));
}

// State 40 counts here along with the states below 30, whereas OffenePosten sums only those below
// 30. The number of invoices and the open amount can therefore cover different sets.
int TFrameHeute02::AnzahlOffeneRechnungen()
{
    return DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("Count(ID)"), QStringLiteral("MOV_INVOICES"),
        QStringLiteral("(PAYSTATE=40 OR PAYSTATE<30) AND (LOCKED>0)"));
}

namespace {
// The condition text has to use exactly the parameter names DATE_FROM and DATE_TO, because these
// two are bound here. The callers compare with >= and <, so adjoining periods share a boundary
// without counting a row twice: January runs from 1 January 0:00 to 1 February 0:00.
double summeImZeitraum(const QString& ausdruck, const QString& tabelle, const QString& bedingung, const QDateTime& von,
    const QDateTime& bis)
{
    return DataModuleMain->ErmittleWert_Float(nullptr, ausdruck, tabelle, bedingung,
        { { QStringLiteral("DATE_FROM"), von }, { QStringLiteral("DATE_TO"), bis } });
}
} // namespace

// The date is the sole filter, so invoices with LOCKED below 1 are part of the sum too.
// UmsatzentwicklungErmitteln builds its monthly values from this method, so a change here moves
// the chart as well.
double TFrameHeute02::Umsatz(const QDateTime& von, const QDateTime& bis)
{
    return summeImZeitraum(QStringLiteral("sum(MOV_INVOICES.TOTALNET)"), QStringLiteral("MOV_INVOICES"),
        QStringLiteral("(MOV_INVOICES.INVDATE >= :DATE_FROM) and (MOV_INVOICES.INVDATE < :DATE_TO)"), von, bis);
}

double TFrameHeute02::AuftragsEingang(const QDateTime& von, const QDateTime& bis)
{
    return summeImZeitraum(QStringLiteral("sum(MOV_ORDERS.TOTALNET)"), QStringLiteral("MOV_ORDERS"),
        QStringLiteral(
            "(MOV_ORDERS.ORDERTYPE = 2) and (MOV_ORDERS.ORDERDATE >= :DATE_FROM) and (MOV_ORDERS.ORDERDATE < "
            ":DATE_TO)"),
        von, bis);
}

double TFrameHeute02::Rohgewinn(const QDateTime& von, const QDateTime& bis)
{
    return summeImZeitraum(QStringLiteral("sum(MOV_INVOICES.GROSSPROFIT)"), QStringLiteral("MOV_INVOICES"),
        QStringLiteral("(MOV_INVOICES.INVDATE >= :DATE_FROM) and (MOV_INVOICES.INVDATE < :DATE_TO)"), von, bis);
}

double TFrameHeute02::Zahlungseingang(const QDateTime& von, const QDateTime& bis)
{
    return summeImZeitraum(QStringLiteral("sum(AMOUNT)"), QStringLiteral("MOV_PAYMENTS"),
        QStringLiteral("(PAYDATE >= :DATE_FROM) and (PAYDATE < :DATE_TO)"), von, bis);
}

// Takes incoming and outgoing amounts separately and subtracts their absolute values: 500 received
// and -120 paid out give 500 - 120 = 380. Payments with CASHBOOKID 0 or null belong to no cash
// book and stay out.
double TFrameHeute02::KassenSaldo()
{
    const double einnahmen = DataModuleMain->ErmittleWert_Float(nullptr, QStringLiteral("sum(AMOUNT)"),
        QStringLiteral("MOV_PAYMENTS"), QStringLiteral("(CASHBOOKID <> 0) and (AMOUNT > 0)"));
    const double ausgaben = DataModuleMain->ErmittleWert_Float(nullptr, QStringLiteral("sum(AMOUNT)"),
        QStringLiteral("MOV_PAYMENTS"), QStringLiteral("(CASHBOOKID <> 0) and (AMOUNT < 0)"));
    return std::abs(einnahmen) - std::abs(ausgaben);
}

// Returns false with betrag 0 when no matching account is found or a query throws, so a true
// balance of 0 can be told apart only by the return value. Exceptions do not leave this method.
bool TFrameHeute02::BankSaldo(double& betrag)
{
    betrag = 0;
    try {
        const int konto = DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("ID"),
            QStringLiteral("BAS_CUSTOMERS_BANKACCOUNTS"), QStringLiteral("KIND=2 AND STATE=1 AND ID>0"));
        if (konto <= 0)
            return false;
        fb::Cursor anfang(DataModuleMain->IB_ConnectionMain);
        anfang.setSql(
            QStringLiteral("select ID, BALANCEDATE, AMOUNT from MOV_BANKINGBALANCES WHERE (BEGINBALANCE=1) AND "
                           "(BANKACCOUNT=:BANK)  order by BALANCEDATE"));
        anfang.paramByName(QStringLiteral("BANK")).setInteger(konto);
        anfang.open();
        // The rows are sorted by date and just the first is read, so the oldest opening balance is
        // used. Without one the balance starts from 0.
        const double eroeffnung = anfang.eof() ? 0.0 : anfang.fieldByName(QStringLiteral("AMOUNT")).asDouble();
        anfang.close();
        const double bewegungen = DataModuleMain->ErmittleWert_Float(nullptr, QStringLiteral("SUM(AMOUNT)"),
            QStringLiteral("MOV_BANKINGPAYMENTS"), QStringLiteral("(BANKACCOUNT=:BANK)"),
            { { QStringLiteral("BANK"), konto } });
        // All movements of the account are added, whatever their date: an opening balance of 1000
        // and movements of -250 in total give 750.
        betrag = eroeffnung + bewegungen;
        return true;
    } catch (...) {
        // no readable own account: the page says so instead of a balance
        betrag = 0;
        return false;
    }
}

// Adds up what is left of each invoice, its gross total less the payments booked for it: 119 gross
// with 50 paid adds 69. An overpaid invoice gives a negative rest and lowers the sum. A payment
// has to match both the customer and the invoice to be deducted.
double TFrameHeute02::OffenePosten()
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain);
    q.setSql(QStringLiteral("select MOV_INVOICES.ID, MOV_INVOICES.TOTALGROSS,\n"
                            "(select sum(AMOUNT) from MOV_PAYMENTS where MOV_PAYMENTS.CUSTID=MOV_INVOICES.CUSTID and "
                            "MOV_PAYMENTS.INVID = MOV_INVOICES.ID) as PAYED\n"
                            "from MOV_INVOICES\n"
                            "where (MOV_INVOICES.PAYSTATE < 30) AND (MOV_INVOICES.LOCKED>0)"));
    double summe = 0;
    for (q.open(); !q.eof(); q.next())
        summe += q.fieldByName(QStringLiteral("TOTALGROSS")).asDouble()
            - q.fieldByName(QStringLiteral("PAYED")).asDouble();
    return summe;
}

// ATTEMPTSFAIL selects which reminder date must still be empty: with 2, the invoice counts as long
// as REMINDDATE2 is null and drops out once it is filled. A null in ATTEMPTSFAIL counts without
// looking at the dates, while a value above 4 matches no branch. An invoice without NEXTREMINDDATE
// is not counted.
int TFrameHeute02::AnzahlFaelligeMahnungen()
{
    return DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("COUNT(ID)"), QStringLiteral("MOV_INVOICES"),
        QStringLiteral(
            "(LOCKED>0) AND (REMIND=1) AND ((PAYSTATE=10) OR (PAYSTATE=20))\n"
            "AND (NEXTREMINDDATE <= :JETZT) and\n"
            "((ATTEMPTSFAIL is null) or ((ATTEMPTSFAIL=1) and (REMINDDATE1 is null)) or\n"
            "((ATTEMPTSFAIL=2) and (REMINDDATE2 is null)) or ((ATTEMPTSFAIL=3) and (REMINDDATE3 is null)) or "
            "((ATTEMPTSFAIL=4) and (REMINDDATE4 is null)))"),
        { { QStringLiteral("JETZT"), Uhr()() } });
}

// A suggestion counts until it is linked to a purchase order position.
int TFrameHeute02::AnzahlBestellvorschlaege()
{
    return DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("COUNT(ID)"),
        QStringLiteral("MOV_PURCHASE_ADVICES"), QStringLiteral("MOV_PURCHASE_ADVICES.PURCHASEPOSID is null"));
}

// Independent of LOCKED, so an order can be counted here and in AnzahlUngedruckteBestellungen at
// once.
int TFrameHeute02::AnzahlOffeneBestellungen()
{
    return DataModuleMain->ErmittleWert_Integer(
        nullptr, QStringLiteral("COUNT(ID)"), QStringLiteral("MOV_PURCHASE"), QStringLiteral("PURCHASESTATE < 30"));
}

namespace {

constexpr int kToplistenZeilen = 10;

// empties a list table and appends ten rows: the rows the statement delivers, then empty ones
void zehnZeilen(memtable::Table& t, fb::Cursor& q, const std::function<void(memtable::Table&, fb::Cursor&)>& zeile)
{
    if (!t.active())
        t.open();
    t.emptyTable();
    q.open();
    for (int i = 0; i < kToplistenZeilen; ++i) {
        // zeile has to run between append and post, since it sets the values of the row just
        // appended, and before q.next(), since it reads the cursor's current row.
        t.append();
        if (!q.eof()) {
            zeile(t, q);
            q.next();
        }
        t.post();
    }
    q.close();
    // Appending leaves the table on its last row; this goes back to the top of the ranking.
    t.first();
}

} // namespace

// Groups by number and name together, so a customer whose invoices carry two different names
// appears as two rows with separate revenue. The date condition also removes positions without an
// invoice, which the left join alone would keep.
void TFrameHeute02::TopkundenErmitteln()
{
    const int jahr = Uhr()().date().year();
    fb::Cursor q(DataModuleMain->IB_ConnectionMain);
    q.setSql(QStringLiteral(
        "select MOV_INVOICES.CUSTID, MOV_INVOICES.NAME1, sum(MOV_INVOICES_POSITIONS.TOTAL) as REVENUE\n"
        "from  MOV_INVOICES_POSITIONS LEFT JOIN MOV_INVOICES ON (MOV_INVOICES_POSITIONS.INVID = MOV_INVOICES.ID)\n"
        "where (MOV_INVOICES.INVDATE >= :DATE_FROM) and (MOV_INVOICES.INVDATE <= :DATE_TO)\n"
        "group by MOV_INVOICES.CUSTID, MOV_INVOICES.NAME1\n"
        "order by sum(MOV_INVOICES_POSITIONS.TOTAL) desc"));
    q.paramByName(QStringLiteral("DATE_FROM")).setDateTime(QDate(jahr, 1, 1).startOfDay());
    // The statement compares with <=, so the limit is the last moment of 31 December and not 1
    // January as in the half-open sums above.
    q.paramByName(QStringLiteral("DATE_TO")).setDateTime(QDate(jahr, 12, 31).endOfDay());
    zehnZeilen(TOP_CUSTOMERS, q, [](memtable::Table& t, fb::Cursor& c) {
        t.setValue(0, c.fieldByName(QStringLiteral("NAME1")).asString());
        t.setValue(1, c.fieldByName(QStringLiteral("REVENUE")).asDouble());
    });
}

// The ID > 0 test is part of the join, not of the where clause, so positions without a matching
// article are kept. They get a null ID and are grouped into a single row.
void TFrameHeute02::TopartikelErmitteln()
{
    const int jahr = Uhr()().date().year();
    fb::Cursor q(DataModuleMain->IB_ConnectionMain);
    q.setSql(QStringLiteral("select BAS_ARTICLES.ID, sum(MOV_INVOICES_POSITIONS.TOTAL) as REVENUE\n"
                            "from  MOV_INVOICES_POSITIONS\n"
                            "LEFT JOIN MOV_INVOICES ON (MOV_INVOICES_POSITIONS.INVID = MOV_INVOICES.ID)\n"
                            "LEFT JOIN BAS_ARTICLES ON (MOV_INVOICES_POSITIONS.ARTID = BAS_ARTICLES.ID) AND "
                            "(BAS_ARTICLES.ID > 0)\n"
                            "where (MOV_INVOICES.INVDATE >= :DATE_FROM) and (MOV_INVOICES.INVDATE <= :DATE_TO)\n"
                            "group by BAS_ARTICLES.ID\n"
                            "order by sum(MOV_INVOICES_POSITIONS.TOTAL) desc"));
    q.paramByName(QStringLiteral("DATE_FROM")).setDateTime(QDate(jahr, 1, 1).startOfDay());
    q.paramByName(QStringLiteral("DATE_TO")).setDateTime(QDate(jahr, 12, 31).endOfDay());
    zehnZeilen(TOP_ARTICLES, q, [](memtable::Table& t, fb::Cursor& c) {
        const fb::Field id = c.fieldByName(QStringLiteral("ID"));
        QString name;
        // The name needs a query of its own for each listed article, at most ten. The collected
        // row of positions without an article gets a fixed text instead.
        if (!id.isNull() && id.asInteger() > 0)
            DataModuleMain->ErmittleWert_String(nullptr, QStringLiteral("DESCRIPTION"), QStringLiteral("BAS_ARTICLES"),
                QStringLiteral("ID = :ID"), name, { { QStringLiteral("ID"), id.asInteger() } });
        else
            name = QStringLiteral("(Nicht in Stammdaten)");
        t.setValue(0, name);
        t.setValue(1, c.fieldByName(QStringLiteral("REVENUE")).asDouble());
    });
}

// Fills the month table and the chart from the same values in one pass. Each of the twelve months
// costs two queries, one for its short name and one for its revenue.
void TFrameHeute02::UmsatzentwicklungErmitteln()
{
    const int jahr = Uhr()().date().year();
    if (!REVENUE_PER_MONTH.active())
        REVENUE_PER_MONTH.open();
    REVENUE_PER_MONTH.emptyTable();
    auto* linie = new QLineSeries;
    for (int m = 1; m <= 12; ++m) {
        QString name;
        DataModuleMain->ErmittleWert_String(nullptr, QStringLiteral("MONTHDESCR_SHORT01"), QStringLiteral("SYS_MONTHS"),
            QStringLiteral("ID = :ID"), name, { { QStringLiteral("ID"), m } });
        const QDate erster(jahr, m, 1);
        // The end is the first day of the following month, so month lengths need no care; for
        // December addMonths gives 1 January of the next year.
        const double umsatz = Umsatz(erster.startOfDay(), erster.addMonths(1).startOfDay());
        REVENUE_PER_MONTH.append();
        REVENUE_PER_MONTH.setValue(0, m);
        REVENUE_PER_MONTH.setValue(1, name);
        REVENUE_PER_MONTH.setValue(2, umsatz);
        REVENUE_PER_MONTH.post();
        linie->append(m, umsatz);
    }
    REVENUE_PER_MONTH.first();

    // one line of the revenue over the month numbers
    QPen stift(ui::toQColor(kLinienfarbe));
    stift.setWidth(2);
    linie->setPen(stift);
    QChart* chart = ChartUmsatz->chart();
    // Deletes the series of the previous call, which the chart owns. Axes are not removed with it
    // and would pile up with every refresh, so the loop below takes them out.
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a); // the chart gives the axis back
        delete a;
    }
    // The chart takes ownership of the line here. Series and axes must both belong to the chart
    // before attachAxis can connect them.
    chart->addSeries(linie);
    auto* monate = new QValueAxis;
    monate->setRange(1, 12);
    // Twelve ticks from 1 to 12 lie exactly 1 apart, so each label is a whole month number.
    monate->setTickCount(12);
    monate->setLabelFormat(QStringLiteral("%d"));
    QFont klein = monate->labelsFont();
    klein.setPointSize(6);
    monate->setLabelsFont(klein);
    auto* werte = new QValueAxis;
    double hoechster = 0;
    for (const QPointF& p : linie->points())
        hoechster = std::max(hoechster, p.y());
    // Leaves a tenth of space above the highest month: 20000 gives a range up to 22000. A year
    // without positive revenue gets 0 to 1, so the range never collapses to zero height.
    werte->setRange(0, hoechster > 0 ? hoechster * 1.1 : 1);
    werte->setVisible(false);
    chart->addAxis(monate, Qt::AlignBottom);
    chart->addAxis(werte, Qt::AlignLeft);
    linie->attachAxis(monate);
    linie->attachAxis(werte);
}

void TFrameHeute02::FuellenListboxMitKalenderitems()
{
    const QDate heute = Uhr()().date();
    // Three counts: today, tomorrow, and the second to seventh day after today. If today is the
    // 10th, they cover the 10th, the 11th, and the 12th to 17th.
    const std::array<int, 3> anzahl { AnzahlTermine(heute.startOfDay(), heute.endOfDay()),
        AnzahlTermine(heute.addDays(1).startOfDay(), heute.addDays(1).endOfDay()),
        AnzahlTermine(heute.addDays(2).startOfDay(), heute.addDays(7).endOfDay()) };
    fb::Cursor q(DataModuleMain->IB_ConnectionMain);
    // Repeats the employee and ITEMKIND conditions of AnzahlTermine; change both together, or the
    // counts will not fit the entries listed. One query covers today and the next seven days,
    // sorted by start.
    q.setSql(QStringLiteral("select ID, LABEL, ITEMBEGIN\n"
                            "from MOV_CALENDARITEMS\n"
                            "where ((EMPLID=:EMPLID) or (EMPLID=-1000)) and ((ITEMBEGIN>=:DATE_FROM) and "
                            "(ITEMBEGIN<=:DATE_TO) and (ITEMKIND=0))\n"
                            "order by ITEMBEGIN"));
    q.paramByName(QStringLiteral("EMPLID")).setInteger(Global->User->ID);
    q.paramByName(QStringLiteral("DATE_FROM")).setDateTime(heute.startOfDay());
    q.paramByName(QStringLiteral("DATE_TO")).setDateTime(heute.addDays(7).endOfDay());
    QList<TKalenderEintrag> termine;
    for (q.open(); !q.eof(); q.next())
        termine.append({ q.fieldByName(QStringLiteral("ITEMBEGIN")).asDateTime(),
            q.fieldByName(QStringLiteral("LABEL")).asString() });
    // addItems appends, so without clearing first a refresh would list the appointments twice.
    RzListBoxKalenderitems->clear();
    RzListBoxKalenderitems->addItems(KalenderZeilen(termine, anzahl, heute));
}
