// Direct invoices through the document engine: order, delivery note and invoice with one line
// each from the engine's default routines, saved (the 1:1 chain, the numbers checked under the
// number lock), issued and committed. The database and the same rows as a plain SQL script
// for isql-fb come from bench_documents_invoice_setup; this tool links only what the engine
// needs, as a command-line tool of the program would.
//   bench_documents_invoice save DB N          N chains through the engine; prints the
//                                             processor and wall seconds of the chains alone
//   bench_documents_invoice reads DB N         N chains as save does; prints the rows each
//                                             chain reads per table (the monitoring tables)
//   bench_documents_invoice steps DB N STEP    N chains as save does; after every STEP chains
//                                             the milliseconds per chain of that block and
//                                             the database's transaction markers
#include "bench/BenchStart.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

namespace {

// the customer, article and clerk bench_documents_invoice_setup makes
constexpr int Kunde = 501, Artikel = 601, Mitarbeiter = 7;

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

// the database's oldest interesting, oldest active and oldest snapshot transaction and the next
// one, the statements the engine holds on all attachments and its memory, as text
QString transaktionsMarken(fb::Connection& c)
{
    fb::Transaction t(c);
    fb::Cursor q(c, &t);
    q.setSql(QStringLiteral("select D.MON$OLDEST_TRANSACTION, D.MON$OLDEST_ACTIVE, D.MON$OLDEST_SNAPSHOT, "
                            "D.MON$NEXT_TRANSACTION, (select count(*) from MON$STATEMENTS), M.MON$MEMORY_USED "
                            "from MON$DATABASE D join MON$MEMORY_USAGE M on M.MON$STAT_ID = D.MON$STAT_ID"));
    q.open();
    const QString marken = QStringLiteral("oldest %1 active %2 snapshot %3 next %4; statements %5, memory %6 KiB")
                               .arg(q.fields(0).asInt64())
                               .arg(q.fields(1).asInt64())
                               .arg(q.fields(2).asInt64())
                               .arg(q.fields(3).asInt64())
                               .arg(q.fields(4).asInt64())
                               .arg(q.fields(5).asInt64() / 1024);
    q.close();
    // the oldest transaction still open and what ran in it last
    q.setSql(QStringLiteral(
        "select first 1 T.MON$TRANSACTION_ID, T.MON$ISOLATION_MODE, T.MON$READ_ONLY, "
        "(select list(cast(substring(S.MON$SQL_TEXT from 1 for 60) as varchar(60)), ' | ') from "
        "MON$STATEMENTS S where S.MON$TRANSACTION_ID = T.MON$TRANSACTION_ID) from MON$TRANSACTIONS T "
        "where T.MON$TRANSACTION_ID <> current_transaction and T.MON$READ_ONLY = 0 order by T.MON$TRANSACTION_ID"));
    q.open();
    const QString aelteste = q.eof() ? QString()
                                     : QStringLiteral("; oldest open %1 (isolation %2, read only %3: %4)")
                                           .arg(q.fields(0).asInt64())
                                           .arg(q.fields(1).asInteger())
                                           .arg(q.fields(2).asInteger())
                                           .arg(q.fields(3).asString());
    q.close();
    t.commit();
    return marken + aelteste;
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

int save(const char* path, long anzahl, bool lesungen = false, long schritt = 0)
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
        QElapsedTimer block;
        block.start();
        for (long i = 0; i < anzahl; ++i) {
            if (schritt > 0 && i > 0 && i % schritt == 0) {
                std::printf("%8ld chains: %.3f ms per chain; %s\n", i,
                    double(block.nsecsElapsed()) / 1e6 / double(schritt),
                    qPrintable(transaktionsMarken(DataModuleMain->IB_ConnectionMain)));
                std::fflush(stdout);
                block.restart();
            }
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
    if (was == "save" && argc == 4)
        return save(argv[2], std::atol(argv[3]));
    if (was == "reads" && argc == 4)
        return save(argv[2], std::atol(argv[3]), true);
    if (was == "steps" && argc == 5 && std::atol(argv[4]) > 0)
        return save(argv[2], std::atol(argv[3]), false, std::atol(argv[4]));
    std::fprintf(stderr, "usage: bench_documents_invoice save DB N | reads DB N | steps DB N STEP\n");
    return 2;
}
