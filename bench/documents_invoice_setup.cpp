// The database and the plain SQL script of the direct-invoice benchmark
// (bench_documents_invoice): a copy of the client database with a clerk, terms, a customer
// and an article, and the same rows the engine writes as inserts for isql-fb.
//   bench_documents_invoice_setup create DB          a copy of the client database with a
//                                                   clerk (7), terms, a customer (501) and an
//                                                   article (601); running numbers for orders,
//                                                   delivery notes, invoices
//   bench_documents_invoice_setup script DB SQL N    writes N chains as inserts, the issued
//                                                   mark and the two commits of each chain
#include "bench/BenchDokumente.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// the script's keys and numbers start far above the template's own rows
constexpr long SkriptBasis = 5000000;

int create(const char* path)
{
    bench::clientKopieFuellen(path,
        {
            // the default terms: option 6 the delivery term (21 below), option 7 the payment term (11)
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (6, '21') matching (ID)",
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (7, '11') matching (ID)",
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (30, '1') matching (ID)",
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (33, '1') matching (ID)",
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (36, '1') matching (ID)",
            "insert into BAS_EMPLOYEES (ID, ADDRESS, NAME1, NAME2) values (7, 'Frau', 'Muster', 'Erika')",
            "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, PAYED, REMINDDAYS1, REMINDDAYS2, "
            "REMINDDAYS3, REMINDDAYS4) values (11, 'Standard', 1, 14, 0, 7, 10, 14, 21)",
            "insert into SUP_DELCONDITIONS (ID, LABEL) values (21, 'Frei Haus')",
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, NAME1, STREET, COUNTRY, ZIPCODE, CITY, "
            "INVNAME1, INVSTREET, INVCOUNTRY, INVZIPCODE, INVCITY, DELNAME1, DELSTREET, DELCOUNTRY, DELZIPCODE, "
            "DELCITY, PAYCONDITIONS, DELCONDITIONS, VATFREE) values (501, 501, 1, 'Firma', 'Kunde GmbH', 'Ring 1', "
            "'D', '10115', 'Berlin', 'Kunde GmbH', 'Ring 1', 'D', '10115', 'Berlin', 'Kunde GmbH', 'Ring 1', 'D', "
            "'10115', 'Berlin', 11, 21, 0)",
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DEFAULTPRICE) values (601, 'A-601', 'Schraube', 10)",
        });
    std::printf("created\n");
    return 0;
}

int script(const char* path, const char* ausgabe, long anzahl)
{
    std::ofstream out(ausgabe);
    (void)path;
    for (long i = 0; i < anzahl; ++i) {
        const long id = SkriptBasis + i;
        out << "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERSTATE, ORDERDATE, DELDATE, CUSTORDDATE, "
               "ORDERCATEGORY, ORDERDELSTATE, EMPLID, CUSTID, CUSTKIND, ADDRESS, NAME1, STREET, COUNTRY, ZIPCODE, "
               "CITY, PAYCONDITION, DELCONDITION, TOTALNET, VAT1PERC, VAT1, VAT2PERC, VAT2, TOTALGROSS, EDITUSER, "
               "EDITDATE, LOCATION) values ("
            << id << ", " << id << ", 2, 1, 'today', 'today', 'today', 0, 2, 7, 501, 1, 'Firma', 'Kunde GmbH', "
            << "'Ring 1', 'D', '10115', 'Berlin', 11, 21, 10, 19, 1.9, 7, 0, 11.9, 7, 'now', 1000);\n"
            << "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, ARTNO, ARTDESCR, AMOUNT, "
               "DELAMOUNT, PRICENET, TOTALNET, VATCODE, DELDATE) values ("
            << id << ", " << id << ", " << id << ", 1, 601, 'A-601', 'Schraube', 1, 1, 10, 10, 1, 'today');\n"
            << "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, DELCONDITION, ORDERCATEGORY, DELINVSTATE, EMPLID, "
               "CUSTID, CUSTKIND, ADDRESS, NAME1, STREET, COUNTRY, ZIPCODE, CITY, EDITUSER, EDITDATE, LOCATION) "
               "values ("
            << id << ", " << id << ", 'today', 21, 0, 2, 7, 501, 1, 'Firma', 'Kunde GmbH', 'Ring 1', 'D', "
            << "'10115', 'Berlin', 7, 'now', 1000);\n"
            << "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values (" << id
            << ", " << id << ", 1, " << id << ", " << id << ", 1);\n"
            << "insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYSTATE, LOCKED, REMIND, ORDERCATEGORY, EMPLID, "
               "CUSTID, CUSTKIND, NAME1, STREET, COUNTRY, ZIPCODE, CITY, PAYCONDITION, REMINDDAYS1, REMINDDAYS2, "
               "REMINDDAYS3, REMINDDAYS4, TOTALNET, VAT1PERC, VAT1, "
               "VAT2PERC, VAT2, TOTALGROSS, BOOKKEEPING, EDITUSER, EDITDATE, LOCATION) values ("
            << id << ", " << id << ", 'today', 10, 0, 1, 0, 7, 501, 1, 'Kunde GmbH', 'Ring 1', 'D', '10115', "
            << "'Berlin', 11, 7, 10, 14, 21, 10, 19, 1.9, 7, 0, 11.9, 0, 7, 'now', 1000);\n"
            << "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT) "
               "values ("
            << id << ", " << id << ", 1, " << id << ", " << id << ", " << id << ", " << id << ", 1);\n"
            << "commit;\n"
            << "update MOV_INVOICES set LOCKED = 10 where ID = " << id << ";\n"
            << "commit;\n";
    }
    std::printf("%ld chains written\n", anzahl);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string was = argc > 1 ? argv[1] : "";
    if (was == "create" && argc == 3)
        return create(argv[2]);
    if (was == "script" && argc == 5)
        return script(argv[2], argv[3], std::atol(argv[4]));
    std::fprintf(stderr, "usage: bench_documents_invoice_setup create DB | script DB SQL N\n");
    return 2;
}
