// The stock levels list on many stock-keeping articles, and the same select as a script.
//   bench_purchasing_stocklist create DB N   a copy of the client database with N stock-keeping
//                                            articles, two movements, an open order line and an
//                                            open purchase-order line each
//   bench_purchasing_stocklist script SQL    the frame's select as an isql-fb script
//   bench_purchasing_stocklist list DB       the frame activated on the database, every row
//                                            fetched and its real, reserved and ordered
//                                            quantities read; prints the seconds
#include "bench/BenchDokumente.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/FrameHost.h"
#include "velmaro/purchasing/screens/uFrameLagerbestaende.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// ID of the first generated article; article i gets 100000 + i, and its order line and purchase
// line take the same number in their own tables. The two stock movements share one table, so they
// get 2 * ID and 2 * ID + 1: article 3 has ID 100003 and movements 200006 and 200007, which no
// other article can produce.
constexpr long ArtikelBasis = 100000;

int create(const char* path, long anzahl)
{
    // Order 9003 and purchase 9004 are the parents of every line the block inserts, and the block
    // repeats their IDs and numbers as literals. Change them in both places.
    bench::clientKopieFuellen(path,
        {
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (9001, 9001, 'Bench Kunde')",
            "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (9002, 9002, 'Bench Lieferant')",
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, NAME1, ORDERDATE, LOCATION) values (9003, "
            "99003, 2, 9001, 'Bench Kunde', 'today', 1)",
            "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, "
            "PURCHASEDATE) values (9004, 99004, 9002, 'Bench Lieferant', 10, 1, 1, 'today')",
        },
        QStringLiteral(
            "execute block as declare i integer = 0; begin while (i < %1) do begin insert into BAS_ARTICLES (ID, "
            "ARTNO, DESCRIPTION, STOCKKIND, PURCHASEPRICE, DEFAULTPRICE, VATCODE, STOCK_MINIMUM) values (%2 + :i, 'L-' "
            "|| lpad(:i, 7, '0'), 'Lagerartikel ' || :i, 2, 1 + mod(:i, 50), 2 + mod(:i, 70), 1, mod(:i, 10)); insert "
            "into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values (2 * (%2 + :i), 1, %2 "
            "+ :i, 'today', 10 + mod(:i, 7), 'Anfang'); insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, "
            "AMOUNT, DESCRIPTION) values (2 * (%2 + :i) + 1, 1, %2 + :i, 'today', -mod(:i, 3), 'Abgang'); insert into "
            "MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT, DELINPUTAMOUNT, AMOUNT, "
            "DELCOMPLETE) values (%2 + :i, 9003, 99003, :i + 1, %2 + :i, 3, 1, 3, 0); insert into "
            "MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) values "
            "(%2 + :i, 9004, 99004, :i + 1, %2 + :i, 5, 2, 0); i = i + 1; end end")
            .arg(anzahl)
            .arg(ArtikelBasis));
    // Comes after the load because Firebird does not update index selectivity on insert; the
    // optimizer would otherwise plan the select with figures from before it.
    bench::statistikenErneuern(path);
    std::printf("created %ld articles\n", anzahl);
    return 0;
}

int script(const char* ausgabe)
{
    QString sql = LagerbestaendeListenSql(false);
    // A plain isql script has no value to bind to a named parameter, so the literal goes into the
    // text. The replacement is textual and hits every occurrence.
    sql.replace(QStringLiteral(":ARCHIVIERT"), QStringLiteral("1"));
    std::ofstream out(ausgabe);
    out << "set heading off;\n" << sql.toStdString() << ";\ncommit;\n";
    return 0;
}

// the main window as the frame sees it: a panel, no events, no grid mode
class Host : public ui::FrameHost
{
public:
    // The panel is borrowed, not owned, and must outlive the host.
    explicit Host(QWidget* panel, QString ordner)
        : panel_(panel)
        , ordner_(std::move(ordner))
    {
    }
    QWidget* mainPanel() override { return panel_; }
    void publish(const ui::PublishedList&) override { }
    void setTitle(const QString&) override { }
    ui::GridSwitches gridSwitches() const override { return {}; }
    bool archiveMode() const override { return false; }
    int optimizeRecordCount() const override { return 0; }
    void refreshEvents() override { }
    void registerEvent(const QString&) override { }
    void storeGridView(ui::GridView&, const QString&) override { }
    // Points at the temporary folder made in list(), which keeps the run apart from the settings
    // of a real user.
    QString settingsFolder() const override { return ordner_; }
    void brand(QWidget*, bool) override { }

private:
    QWidget* panel_;
    QString ordner_;
};

// Starts the program environment, activates the frame in a panel that is never shown, reads its
// row source to the end and tears everything down in reverse. A failed start returns 1 before
// anything is built.
int list(const char* path)
{
    if (!bench::programmStarten(path, 0))
        return 1;
    QTemporaryDir einstellungen;
    QWidget panel;
    // Passing the panel as parent installs the layout on it and hands over ownership, so the
    // pointer need not be kept.
    new QVBoxLayout(&panel);
    panel.resize(1200, 700);
    Host host(&panel, einstellungen.path());
    double summe = 0;
    long zeilen = 0;
    QElapsedTimer uhr;
    // The clock starts before activation, so the frame's own setup counts, while the program start
    // above does not.
    uhr.start();
    FrameLagerbestaendeActivate(&panel, &host);
    TFrameLagerbestaende* f = FrameLagerbestaende();
    ui::RowSource* q = f->DataSourceBestaende->source();
    // rowCount() covers the whole list only once everything is fetched, so the reading loop has to
    // wait for this one.
    while (!q->allFetched())
        q->fetchMore(10000);
    // The columns are looked up once here, which keeps the search by name out of the measured loop
    // over the rows.
    const int real = q->fieldIndex(QStringLiteral("STOCK_REAL"));
    const int reserviert = q->fieldIndex(QStringLiteral("STOCK_RESERVED"));
    const int bestellt = q->fieldIndex(QStringLiteral("STOCK_PURCHASED"));
    for (int r = 0; r < q->rowCount(); ++r, ++zeilen)
        summe += q->value(r, real).toDouble() + q->value(r, reserviert).toDouble() + q->value(r, bestellt).toDouble();
    // Taken before the teardown, which is therefore not part of the printed time.
    const double sekunden = uhr.nsecsElapsed() / 1e9;
    FrameLagerbestaendeDeactivate();
    // f and q must not be used from here on. The frame goes before the program environment ends,
    // and before panel and host are destroyed on return.
    FrameLagerbestaendeFreigeben();
    bench::programmBeenden();
    std::printf("%ld rows, figures %.2f, listed in %.3f s\n", zeilen, summe, sekunden);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform plugin on construction; set later,
    // it would have no effect and a display would be needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    // atol yields 0 for text that is no number; the block's loop then inserts no articles.
    if (a.size() == 4 && a[1] == QLatin1String("create"))
        return create(argv[2], std::atol(argv[3]));
    if (a.size() == 3 && a[1] == QLatin1String("script"))
        return script(argv[2]);
    if (a.size() == 3 && a[1] == QLatin1String("list"))
        return list(argv[2]);
    std::fputs("usage: bench_purchasing_stocklist create DB N | script SQL | list DB\n", stderr);
    return 2;
}
