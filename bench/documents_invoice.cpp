// Direct invoices through the document engine: order, delivery note and invoice with one line
// each from the engine's default routines, saved (the 1:1 chain, the numbers checked under the
// number lock), issued and committed; and the same rows written as a plain SQL script for
// isql-fb.
//   bench_documents_invoice create DB          a copy of the client database with a clerk,
//                                             terms, a customer and an article; running
//                                             numbers for orders, delivery notes, invoices
//   bench_documents_invoice script DB SQL N    writes N chains as inserts, the issued mark
//                                             and the two commits of each chain
//   bench_documents_invoice save DB N          N chains through the engine; prints the
//                                             processor and wall seconds of the chains alone
//   bench_documents_invoice reads DB N         N chains as save does; prints the rows each
//                                             chain reads per table (the monitoring tables)
#include "bench/BenchDokumente.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>

namespace {

constexpr int Kunde = 501, Artikel = 601, Mitarbeiter = 7;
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

// one direct invoice: the three headers from the default routines, one line each, saved,
// issued and committed; false after a failure (shown on stderr). The lines of delivery note
// and invoice come in through a statement each, as the editors' line queries keep theirs.
bool kette(TDataModuleVorgaenge& e, fb::Statement& zeile, fb::Statement& rechnungsZeile)
{
    e.VorgangsstatusZuruecksetzen();
    e.Vorgangsart = vaRechnung;
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_INVOICES);
    e.RechnungNeuAktiv = true;
    if (e.StandardwerteSetzen_Auftrag(Kunde) != 1 || e.StandardwerteSetzen_Lieferschein() != 1)
        return false;
    fb::Query& auftragsZeilen = e.IBOQueryMOV_ORDERS_POSITIONS;
    auftragsZeilen.close();
    auftragsZeilen.paramByName(QStringLiteral("ORDERID")).setInteger(e.AuftragID);
    auftragsZeilen.open();
    auftragsZeilen.append();
    auto setzen = [&](const char* feld, const QVariant& wert) {
        auftragsZeilen.fieldByName(QString::fromLatin1(feld)).setValue(wert);
    };
    setzen("ORDERID", e.AuftragID);
    setzen("ORDERNO", e.AuftragNr);
    setzen("POSID", 1);
    setzen("ARTID", Artikel);
    setzen("ARTNO", QStringLiteral("A-601"));
    setzen("ARTDESCR", QStringLiteral("Schraube"));
    setzen("AMOUNT", 1);
    setzen("DELAMOUNT", 1);
    setzen("PRICENET", 10.0);
    setzen("TOTALNET", 10.0);
    setzen("VATCODE", 1);
    auftragsZeilen.post();
    const int auftragsZeile = auftragsZeilen.fieldByName(QStringLiteral("ID")).asInteger();

    zeile.setSql(QStringLiteral("insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) "
                                "values (next value for MOV_DELP_PRIMARYKEY, :DELID, 1, :ORDPOSID, :ORDERNO, 1) "
                                "returning ID"));
    zeile.paramByName(QStringLiteral("DELID")).setInteger(e.LieferscheinID);
    zeile.paramByName(QStringLiteral("ORDPOSID")).setInteger(auftragsZeile);
    zeile.paramByName(QStringLiteral("ORDERNO")).setInteger(e.AuftragNr);
    zeile.execute();
    const int lieferZeile = zeile.fields(0).asInteger();

    if (e.StandardwerteSetzen_Rechnung(Kunde) != 1)
        return false;
    rechnungsZeile.setSql(QStringLiteral(
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT) values "
        "(next value for MOV_INVP_PRIMARYKEY, :INVID, 1, :ORDPOSID, :ORDERNO, :DELPOSID, :DELNO, 1)"));
    rechnungsZeile.paramByName(QStringLiteral("INVID")).setInteger(e.RechnungID);
    rechnungsZeile.paramByName(QStringLiteral("ORDPOSID")).setInteger(auftragsZeile);
    rechnungsZeile.paramByName(QStringLiteral("ORDERNO")).setInteger(e.AuftragNr);
    rechnungsZeile.paramByName(QStringLiteral("DELPOSID")).setInteger(lieferZeile);
    rechnungsZeile.paramByName(QStringLiteral("DELNO")).setInteger(e.LieferscheinNr);
    rechnungsZeile.execute();

    e.PositionenBearbeitbar = true;
    if (e.VorgangSpeichern() != 1 || e.VorgangSperren(nullptr, false, false) != 1)
        return false;
    e.IB_TransactionVorgang.commit();
    return true;
}

// user and system seconds of the process (all its threads, the embedded engine's too)
double prozessorSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// the rows this attachment has read so far, per table
std::map<QString, qint64> gelesen(fb::Connection& c)
{
    // the monitoring tables hold one snapshot per transaction: a new one each time
    fb::Transaction t(c);
    fb::Cursor q(c, &t);
    q.setSql(QStringLiteral("select trim(T.MON$TABLE_NAME), R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS "
                            "from MON$TABLE_STATS T join MON$RECORD_STATS R on R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                            "join MON$ATTACHMENTS A on A.MON$STAT_ID = T.MON$STAT_ID "
                            "where T.MON$STAT_GROUP = 1 and A.MON$ATTACHMENT_ID = current_connection"));
    std::map<QString, qint64> zeilen;
    for (q.open(); !q.eof(); q.next())
        zeilen[q.fields(0).asString()] = q.fields(1).asInt64();
    q.close();
    t.commit();
    return zeilen;
}

void gelesenZeigen(const std::map<QString, qint64>& vorher, const std::map<QString, qint64>& nachher, long anzahl)
{
    qint64 summe = 0;
    for (const auto& [tabelle, n] : nachher) {
        const auto v = vorher.find(tabelle);
        const qint64 d = n - (v == vorher.end() ? 0 : v->second);
        if (d == 0 || tabelle.startsWith(QLatin1String("RDB$")) || tabelle.startsWith(QLatin1String("MON$")))
            continue;
        summe += d;
        std::printf("%-32s %8.2f rows read per chain\n", qPrintable(tabelle), double(d) / double(anzahl));
    }
    std::printf("%-32s %8.2f rows read per chain\n", "all tables", double(summe) / double(anzahl));
}

int save(const char* path, long anzahl, bool lesungen = false)
{
    if (!bench::programmStarten(path, Mitarbeiter))
        return 1;
    int fehler = 0;
    double sekunden = 0, cpu = 0;
    {
        TDataModuleVorgaenge e(DataModuleMain->IB_ConnectionMain);
        DataModuleVorgaenge = &e;
        fb::Statement zeile(DataModuleMain->IB_ConnectionMain, &e.IB_TransactionVorgang),
            rechnungsZeile(DataModuleMain->IB_ConnectionMain, &e.IB_TransactionVorgang);
        const std::map<QString, qint64> vorher
            = lesungen ? gelesen(DataModuleMain->IB_ConnectionMain) : std::map<QString, qint64>();
        QElapsedTimer uhr;
        uhr.start();
        const double cpuVorher = prozessorSekunden();
        for (long i = 0; i < anzahl; ++i) {
            try {
                if (!kette(e, zeile, rechnungsZeile)) {
                    ++fehler;
                    e.IB_TransactionVorgang.rollback();
                }
            } catch (const std::exception& x) {
                std::fprintf(stderr, "chain %ld: %s\n", i, x.what());
                ++fehler;
                e.IB_TransactionVorgang.rollback();
            }
        }
        sekunden = double(uhr.nsecsElapsed()) / 1e9;
        cpu = prozessorSekunden() - cpuVorher;
        if (lesungen)
            gelesenZeigen(vorher, gelesen(DataModuleMain->IB_ConnectionMain), anzahl);
        DataModuleVorgangsFunktionenFreigeben();
        DataModuleVorgaenge = nullptr;
    }
    bench::programmBeenden();
    std::printf("%ld chains, %d failed, cpu %.3f s, in %.3f s\n", anzahl, fehler, cpu, sekunden);
    return fehler == 0 ? 0 : 1;
}

} // namespace

// A command-line tool: the engine saves and issues without a window, a wait cursor or an
// event loop, so the process makes no application object (no window system, fonts or
// platform plug-in loaded at start and torn down at exit). The messages go to stderr.
int main(int argc, char** argv)
{
    const std::string was = argc > 1 ? argv[1] : "";
    if (was == "create" && argc == 3)
        return create(argv[2]);
    if (was == "script" && argc == 5)
        return script(argv[2], argv[3], std::atol(argv[4]));
    if (was == "save" && argc == 4)
        return save(argv[2], std::atol(argv[3]));
    if (was == "reads" && argc == 4)
        return save(argv[2], std::atol(argv[3]), true);
    std::fprintf(stderr, "usage: bench_documents_invoice create DB | script DB SQL N | save DB N | reads DB N\n");
    return 2;
}
