// Orders along the chain: each order of 500 lines delivered completely into one delivery note
// and that note invoiced completely, through the engine's routines; and the same inserts and
// updates written as a plain SQL script for isql-fb.
//   bench_documents_chain create DB N L    a copy of the client database with a clerk, terms,
//                                          a customer and N orders of L lines each
//   bench_documents_chain script DB SQL    writes the delivery notes and invoices of those
//                                          orders as inserts and updates, a commit per order
//   bench_documents_chain convert DB       every order through the complete delivery and the
//                                          complete invoice; prints the seconds of that alone
#include "bench/BenchDokumente.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// the orders' keys and numbers, and those of the script's notes and invoices
constexpr int AuftragBasis = 7000000, LieferscheinBasis = 8000000, RechnungBasis = 9000000;

// Builds the data that script() and convert() work on. Their literals depend on the rows made
// here: clerk 7, terms 11, customer 501, the net price 10 and the purchase price 6. A change to
// one of these has to be made in script() as well.
int create(const char* path, int auftraege, int zeilen)
{
    bench::clientKopieFuellen(path,
        {
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (33, '1') matching (ID)",
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (36, '1') matching (ID)",
            "insert into BAS_EMPLOYEES (ID, ADDRESS, NAME1, NAME2) values (7, 'Frau', 'Muster', 'Erika')",
            "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, PAYED, REMINDDAYS1, REMINDDAYS2, "
            "REMINDDAYS3, REMINDDAYS4) values (11, 'Standard', 1, 14, 0, 7, 10, 14, 21)",
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, NAME1, STREET, COUNTRY, ZIPCODE, CITY, DELNAME1, "
            "DELSTREET, DELCOUNTRY, DELZIPCODE, DELCITY, INVNAME1, INVSTREET, INVCOUNTRY, INVZIPCODE, INVCITY, "
            "PAYCONDITIONS, VATFREE) values (501, 501, 1, 'Kunde GmbH', 'Ring 1', 'D', '10115', 'Berlin', 'Kunde "
            "GmbH', 'Ring 1', 'D', '10115', 'Berlin', 'Kunde GmbH', 'Ring 1', 'D', '10115', 'Berlin', 11, 0)",
        },
        QStringLiteral(
            "execute block as declare o integer = 0; declare p integer; begin while (o < %1) do begin insert into "
            "MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, CUSTKIND, NAME1, PAYCONDITION, DELCONDITION, "
            "ORDERCATEGORY, ORDERDELSTATE, PRICEKIND, LOCATION) values (%3 + :o, %3 + :o, 2, 'today', 501, 1, 'Kunde "
            "GmbH', 11, 0, 0, 0, 0, 1000); p = 1; while (p <= %2) do begin insert into MOV_ORDERS_POSITIONS (ID, "
            "ORDERID, ORDERNO, POSID, ARTNO, ARTDESCR, AMOUNT, INPUTAMOUNT, DELAMOUNT, DELINPUTAMOUNT, PRICENET, "
            "PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, PURCHASEPRICE, VATCODE) values (%3 + :o * 1000 + :p, %3 + :o, %3 "
            "+ :o, :p, 'A-' || :p, 'Artikel ' || :p, 1 + mod(:p, 3), 1 + mod(:p, 3), 0, 0, 10, 10, 11.9, 11.9, 6, 1); "
            "p = p + 1; end o = o + 1; end end")
            .arg(auftraege)
            .arg(zeilen)
            .arg(AuftragBasis));
    std::printf("created %d orders of %d lines\n", auftraege, zeilen);
    return 0;
}

// Reads the order lines and writes SQL text; the database itself is not changed here. Run on a
// copy from create(), the script makes for each order a delivery note, an invoice and their lines.
int script(const char* path, const char* ausgabe)
{
    fb::Connection c;
    bench::configure(c, path);
    c.connect();
    fb::Cursor q(c);
    // The sorting matters: the loop recognises a new order by the change of ORDERID, so lines of
    // one order that came apart would have their headers inserted twice.
    q.setSql(QStringLiteral("select ORDERID, ID, AMOUNT, INPUTAMOUNT from MOV_ORDERS_POSITIONS where ORDERID >= %1 "
                            "order by ORDERID, POSID")
                 .arg(AuftragBasis));
    std::ofstream out(ausgabe);
    // -1 stands for no order begun yet.
    int auftrag = -1, posid = 0;
    // Writes the end of the order held in auftrag: its states, the invoice total and the commit.
    // It captures by reference, so it has to run before auftrag moves on to the next order.
    auto abschliessen = [&] {
        if (auftrag < 0)
            return;
        // The order's position links the three number ranges: order 7000002 gives n = 2, delivery
        // note 8000002 and invoice 9000002.
        const int n = auftrag - AuftragBasis;
        // The total is summed from the invoice lines by the database, so this must follow their
        // inserts. The factor 10 is the net price create() gives the lines.
        out << "update MOV_ORDERS set ORDERDELSTATE = 2 where ID = " << auftrag << ";\n"
            << "update MOV_DELIVERIES set DELINVSTATE = 2 where ID = " << LieferscheinBasis + n << ";\n"
            << "update MOV_INVOICES set TOTALNET = (select sum(AMOUNT * 10) from MOV_INVOICES_POSITIONS where INVID = "
            << RechnungBasis + n << ") where ID = " << RechnungBasis + n << ";\n"
            << "commit;\n";
    };
    for (q.open(); !q.eof(); q.next()) {
        const int id = q.fields(0).asInteger();
        // First line of another order: close the previous one, then write the two headers before
        // the lines that refer to them.
        if (id != auftrag) {
            abschliessen();
            auftrag = id;
            posid = 0;
            const int n = auftrag - AuftragBasis;
            out << "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, DELINVSTATE, ORDERCATEGORY, EMPLID, CUSTKIND, "
                   "CUSTID, NAME1, STREET, COUNTRY, ZIPCODE, CITY, DELCONDITION, EDITUSER, EDITDATE, LOCATION) "
                   "values ("
                << LieferscheinBasis + n << ", " << LieferscheinBasis + n
                << ", 'today', 0, 0, 7, 1, 501, 'Kunde GmbH', 'Ring 1', 'D', '10115', 'Berlin', 0, 7, 'now', 1000);\n"
                << "insert into MOV_INVOICES (ID, INVNO, INVDATE, LOCKED, ORDERCATEGORY, CUSTKIND, CUSTID, EMPLID, "
                   "NAME1, STREET, COUNTRY, ZIPCODE, CITY, PAYDAYS, PAYCONDITION, VAT1PERC, VAT2PERC, REMIND, "
                   "PAYSTATE, TOTALNET, VAT1, VAT2, TOTALGROSS, BOOKKEEPING, PRICEKIND, EDITUSER, EDITDATE, LOCATION) "
                   "values ("
                << RechnungBasis + n << ", " << RechnungBasis + n
                << ", 'today', 0, 0, 1, 501, 7, 'Kunde GmbH', 'Ring 1', 'D', '10115', 'Berlin', 14, 11, 19, 7, 1, "
                   "10, 0, 0, 0, 0, 0, 0, 7, 'now', 1000);\n";
        }
        // Counted afresh from 1 in each order, for the delivery line and the invoice line alike.
        ++posid;
        const int zeile = q.fields(1).asInteger();
        const double menge = q.fields(2).asDouble();
        const int n = auftrag - AuftragBasis;
        // The order line's ID serves as the key of the delivery line and of the invoice line too,
        // which works because they are in separate tables; DELPOSID can therefore be written
        // without a lookup. The line total is the amount times 10 and the gross profit the amount
        // times 4, the price less the purchase price of 6: an amount of 3 gives 30 and 12.
        out << "insert into MOV_DELIVERIES_POSITIONS (ID, POSID, DELID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT, "
               "INVCOMPLETE, INVAMOUNT, INVINPUTAMOUNT, LOCATION, EDITUSER, EDITDATE, TMPSELECT, TMPAMOUNT) values ("
            << zeile << ", " << posid << ", " << LieferscheinBasis + n << ", " << zeile << ", " << auftrag << ", "
            << menge << ", " << menge << ", 1, " << menge << ", " << menge << ", 1000, 7, 'now', 0, 0);\n"
            << "update MOV_ORDERS_POSITIONS set DELCOMPLETE = 1, DELAMOUNT = AMOUNT, DELINPUTAMOUNT = INPUTAMOUNT, "
               "TMPAMOUNT = 0 where ID = "
            << zeile << ";\n"
            << "insert into MOV_INVOICES_POSITIONS (ID, POSID, INVID, ORDPOSID, ORDERNO, DELPOSID, DELNO, DELDATE, "
               "INPUTAMOUNT, AMOUNT, VATCODE, TOTAL, TOTALGROSSPROFIT, LOCATION, EDITUSER, EDITDATE, TMPSELECT) "
               "values ("
            << zeile << ", " << posid << ", " << RechnungBasis + n << ", " << zeile << ", " << auftrag << ", " << zeile
            << ", " << LieferscheinBasis + n << ", 'today', " << menge << ", " << menge << ", 1, " << menge * 10 << ", "
            << menge * 4 << ", 1000, 7, 'now', 0);\n";
    }
    // An order is otherwise closed when the next one begins, so the last one needs this call.
    // Without any lines auftrag is still -1 and the script stays empty.
    abschliessen();
    std::printf("script written\n");
    return 0;
}

// Takes the same orders through the engine's own routines, logged in as clerk 7 from create(). The
// orders are changed by this, so a repeated measurement needs a fresh copy.
int convert(const char* path)
{
    if (!bench::programmStarten(path, 7))
        return 1;
    // The keys are collected before the clock starts, which keeps this query out of the measured
    // time and closes its cursor before the orders are changed.
    std::vector<int> auftraege;
    {
        fb::Cursor q(DataModuleMain->IB_ConnectionMain);
        q.setSql(QStringLiteral("select ID from MOV_ORDERS where ID >= %1 order by ID").arg(AuftragBasis));
        for (q.open(); !q.eof(); q.next())
            auftraege.push_back(q.fields(0).asInteger());
    }
    int fehler = 0;
    double sekunden = 0;
    {
        // The inner block destroys the engine before programmBeenden() disconnects and frees the
        // connection it was built on.
        TDataModuleVorgaenge e(DataModuleMain->IB_ConnectionMain);
        // The two routines below get no engine object as an argument. The global pointer is set to
        // the local one for the run and cleared again before that goes out of scope.
        DataModuleVorgaenge = &e;
        QElapsedTimer uhr;
        uhr.start();
        for (int auftrag : auftraege) {
            // A result below 1 counts as a failure, otherwise it is the delivery note to invoice.
            // After a failed delivery the || skips the invoice, so an order adds at most one to
            // the failures, and the loop goes on with the next.
            const int lieferschein = AuftragKomplettlieferung(auftrag, false, false, nullptr, false);
            if (lieferschein < 1 || LieferscheinKomplettrechnung(lieferschein, false, nullptr, 1, 0) < 1)
                ++fehler;
        }
        // Taken before the clean-up, so releasing the engine's parts is not counted.
        sekunden = double(uhr.nsecsElapsed()) / 1e9;
        DataModuleVorgangsFunktionenFreigeben();
        DataModuleVorgaenge = nullptr;
    }
    bench::programmBeenden();
    std::printf("%zu orders, %d failed, in %.3f s\n", auftraege.size(), fehler, sekunden);
    // One failed order is enough for exit code 1, since its missing work would make the time look
    // too good.
    return fehler == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string was = argc > 1 ? argv[1] : "";
    // An argument count that does not fit falls through to the usage text and exit code 2. atoi
    // turns text that is no number into 0, which leaves the filling loops without a pass and
    // creates no orders.
    if (was == "create" && argc == 5)
        return create(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (was == "script" && argc == 4)
        return script(argv[2], argv[3]);
    if (was == "convert" && argc == 3)
        return convert(argv[2]);
    std::fprintf(stderr, "usage: bench_documents_chain create DB N L | script DB SQL | convert DB\n");
    return 2;
}
